#include "veltra/dossier/destination_divider_view.h"

#include <gtkmm/spinner.h>

#include <algorithm>
#include <set>
#include <utility>

#include "veltra/core/shared/widgets/form_sheets.h"

namespace veltra::dossier::destination_divider {

namespace {

constexpr int kPickerProgressHeight = 80;

bool newErrorIn(const std::optional<core::ErrorMessage>& previous, const std::optional<core::ErrorMessage>& next) {
  return next && (!previous || previous->time != next->time || previous->message != next->message);
}

}  // namespace

std::vector<core::ManageAssociatedItemAdapterModel> dividerSelectionRows(const std::vector<DividerDto>& adhocDividers) {
  std::vector<const DividerDto*> sorted;
  for (const auto& divider : adhocDividers) sorted.push_back(&divider);
  // Byte order of UTF-8 is code-point order: upper case before lower case, no locale collation.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const DividerDto* a, const DividerDto* b) { return a->displayName() < b->displayName(); });
  std::vector<core::ManageAssociatedItemAdapterModel> rows;
  std::set<Tsid> seen;
  for (const auto* divider : sorted) {
    if (!seen.insert(divider->artifactCoordinateId).second) continue;
    rows.push_back({divider->id, divider->displayName(), std::nullopt, std::nullopt});
  }
  return rows;
}

DestinationDividerSelectionWidget::DestinationDividerSelectionWidget(
    std::shared_ptr<DossierServicePrivate> service, ArtifactSelectionParameters selectionParameters,
    std::shared_ptr<const core::LoadedLocalizations> texts, std::shared_ptr<platform::bloc::HydratedStorage> storage,
    core::LocationActionsManualPersistenceBroker& broker)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), texts_(std::move(texts)) {
  set_name("dossier_divider_selection");
  // The page's snapshot is not this container's to write.
  dossier_ = DossierBloc::provide(service, nullptr, true);
  // Without the window's storage the pending ticks live as long as the view.
  if (!storage) storage = std::make_shared<platform::bloc::MemoryHydratedStorage>();
  selection_ = std::make_shared<DestinationDividerSelectionBloc>(service, std::move(storage), broker);
  selectionState_ = selection_->state();
  dossierState_ = dossier_->state();
  std::weak_ptr<bool> alive = alive_;
  selectionStates_ = selection_->stream().listen([this, alive](DestinationDividerSelectionState next) {
    if (!alive.expired()) showSelection(next);
  });
  dossierStates_ = dossier_->stream().listen([this, alive](DossierState next) {
    if (!alive.expired()) showDossier(next);
  });
  selection_->add<DestinationDividerSelectionInitializer>(std::move(selectionParameters));
  render(true);
}

DestinationDividerSelectionWidget::~DestinationDividerSelectionWidget() {
  alive_.reset();
  selectionStates_.cancel().ignore();
  dossierStates_.cancel().ignore();
  selection_->close().ignore();
  dossier_->close().ignore();
}

core::ManageAssociatedItemsOptions DestinationDividerSelectionWidget::options() const {
  const auto& model = selectionState_.model;
  core::ManageAssociatedItemsOptions o;
  o.items = dividerSelectionRows(dossierState_.model.adhocDividers);
  for (const auto& [dividerId, action] : model.dividerActionsByDividerId) o.initialSelectedIds.push_back(dividerId);
  o.changedIds = model.pendingDividerIds;
  o.associateTitle = editorTextsOf(*texts_).associateDivider;
  std::weak_ptr<DestinationDividerSelectionBloc> selection = selection_;
  o.onItemToggled = [selection](const core::ManageAssociatedItemAdapterModel& item, bool) {
    if (auto bloc = selection.lock(); bloc && !bloc->isClosed()) bloc->add<ChangedDividerSelection>(item.id);
  };
  std::weak_ptr<DossierBloc> dossier = dossier_;
  o.onCreate = [dossier](const std::string& name) {
    if (auto bloc = dossier.lock(); bloc && !bloc->isClosed()) bloc->add<CreateDivider>(name);
  };
  return o;
}

void DestinationDividerSelectionWidget::showSelection(const DestinationDividerSelectionState& next) {
  auto previous = std::exchange(selectionState_, next);
  bool newError = newErrorIn(previous.errorMessage, next.errorMessage);
  if (newError) core::showErrorSnackBar(*this, next.errorMessage->message);
  // After a refused change the list shows the stored ticks again.
  render(newError);
}

void DestinationDividerSelectionWidget::showDossier(const DossierState& next) {
  auto previous = std::exchange(dossierState_, next);
  if (newErrorIn(previous.errorMessage, next.errorMessage)) core::showErrorSnackBar(*this, next.errorMessage->message);
  render(false);
}

void DestinationDividerSelectionWidget::render(bool recreate) {
  if (!selectionState_.isLoaded() || !dossierState_.isLoaded()) {
    if (!progress_) {
      for (auto* child : get_children()) remove(*child);
      list_ = nullptr;
      listKey_.reset();
      auto* spinner = Gtk::manage(new Gtk::Spinner());
      spinner->set_name("dossier_divider_selection_loading");
      spinner->set_size_request(32, kPickerProgressHeight);
      spinner->set_halign(Gtk::ALIGN_CENTER);
      spinner->start();
      pack_start(*spinner, true, true);
      progress_ = spinner;
      show_all();
    }
    return;
  }
  // A list of another mode starts afresh.
  std::string key = std::string("divider-selection:") +
                    (selectionState_.model.selectionParameters.isManual() ? "persistChangesManually"
                                                                          : "persistChangesAutomatically");
  if (list_ && listKey_ == key && !recreate) {
    list_->update(options());
    return;
  }
  for (auto* child : get_children()) remove(*child);
  progress_ = nullptr;
  list_ = Gtk::manage(new core::ManageAssociatedItemsWidget(options(), texts_));
  list_->set_name(key);
  listKey_ = key;
  pack_start(*list_, true, true);
  show_all();
}

}  // namespace veltra::dossier::destination_divider
