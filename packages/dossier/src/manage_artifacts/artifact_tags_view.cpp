#include "veltra/dossier/artifact_tags_view.h"

#include <glibmm/main.h>
#include <gtkmm/popover.h>
#include <gtkmm/spinner.h>
#include <gtkmm/window.h>

#include <utility>

#include "veltra/core/shared/widgets/form_sheets.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/platform/ui/signal_handlers.h"

namespace veltra::dossier::manage_artifacts {

using platform::ui::connectHandler;

namespace {

constexpr std::uint32_t kLabelIcon = 0xE892;
constexpr int kTagsProgressHeight = 80;

}  // namespace

std::string artifactTagsEditorKey(const ManageArtifactsState& state) {
  const auto& model = state.model;
  return (model.artifactCoordinateId ? model.artifactCoordinateId->toDecimal() : std::string("null")) + ":" +
         std::to_string(model.artifactInitialTagsCoordinateIds.size());
}

ArtifactTagsMenuOption::ArtifactTagsMenuOption(std::shared_ptr<DossierServicePrivate> service, Tsid artifactCoordinateId,
                                               std::set<Tsid> tagCoordinateIds,
                                               std::shared_ptr<const core::LoadedLocalizations> texts,
                                               std::function<void()> onApplied)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      service_(std::move(service)),
      bloc_(std::make_shared<ManageArtifactsBloc>(service_)),
      texts_(std::move(texts)),
      onApplied_(std::move(onApplied)) {
  set_name("dossier_artifact_tags");
  set_size_request(kArtifactTagsPanelWidth, -1);
  std::weak_ptr<bool> alive = alive_;
  states_ = bloc_->stream().listen([this, alive](ManageArtifactsState next) {
    if (!alive.expired()) show(next);
  });
  show(bloc_->state());
  bloc_->add<ManageArtifactsInitializer>(artifactCoordinateId, std::move(tagCoordinateIds));
  bloc_->add<ActivateAutomaticUIUpdates>(artifactCoordinateId);
}

ArtifactTagsMenuOption::~ArtifactTagsMenuOption() {
  alive_.reset();
  states_.cancel().ignore();
  bloc_->close().ignore();
}

core::ManageAssociatedItemsOptions ArtifactTagsMenuOption::options(const ManageArtifactsState& state) const {
  const auto& texts = editorTextsOf(*texts_);
  core::ManageAssociatedItemsOptions o;
  for (const auto& tag : state.model.allTags) {
    o.items.push_back({tag.artifactCoordinateId, tag.displayName,
                       core::IconData{kLabelIcon, core::kOutlinedSymbolsFont, std::nullopt}, tag.color});
  }
  o.initialSelectedIds.assign(state.model.artifactInitialTagsCoordinateIds.begin(),
                              state.model.artifactInitialTagsCoordinateIds.end());
  o.changedIds.assign(state.model.changedTagsCoordinateIds.begin(), state.model.changedTagsCoordinateIds.end());
  o.associateTitle = texts.associateTag;
  o.applyLabel = texts.apply;
  std::weak_ptr<ManageArtifactsBloc> weak = bloc_;
  o.onItemToggled = [weak](const core::ManageAssociatedItemAdapterModel& item, bool) {
    if (auto bloc = weak.lock(); bloc && !bloc->isClosed()) bloc->add<AddOrRemoveChangedTag>(item.id);
  };
  auto onApplied = onApplied_;
  o.onApply = [weak, onApplied](const std::vector<Tsid>&, const std::vector<Tsid>&) {
    if (auto bloc = weak.lock(); bloc && !bloc->isClosed()) bloc->add<ApplyChangedTags>(onApplied);
  };
  o.onCreate = [weak](const std::string& name) {
    if (auto bloc = weak.lock(); bloc && !bloc->isClosed()) bloc->add<CreateTag>(name);
  };
  o.inputFormatters.push_back([](const std::string&, const std::string& proposed) { return tags::limitTagName(proposed); });
  const auto& lookup = service_->dependencies().tags;
  if (auto tagsService = lookup ? lookup() : nullptr) {
    auto validate = tagsService->validateTagName();
    o.nameValidator = [validate](const std::string& text) { return validate(text); };
  }
  return o;
}

void ArtifactTagsMenuOption::show(const ManageArtifactsState& next) {
  ManageArtifactsState previous = std::exchange(state_, next);
  if (!next.isLoaded()) {
    if (!progress_) {
      for (auto* child : get_children()) remove(*child);
      editor_ = nullptr;
      editorKey_.reset();
      auto* spinner = Gtk::manage(new Gtk::Spinner());
      spinner->set_name("dossier_artifact_tags_loading");
      spinner->set_size_request(32, kTagsProgressHeight);
      spinner->start();
      pack_start(*spinner, false, false);
      progress_ = spinner;
      show_all();
    }
    return;
  }
  std::string key = artifactTagsEditorKey(next);
  if (editor_ && editorKey_ == key) {
    editor_->update(options(next));
  } else {
    for (auto* child : get_children()) remove(*child);
    progress_ = nullptr;
    editor_ = Gtk::manage(new core::ManageAssociatedItemsWidget(options(next), texts_));
    editor_->set_name("dossier_artifact_tags_editor:" + key);
    editorKey_ = key;
    pack_start(*editor_, true, true);
    show_all();
  }
  bool newError = next.errorMessage &&
                  (!previous.errorMessage || previous.errorMessage->time != next.errorMessage->time ||
                   previous.errorMessage->message != next.errorMessage->message);
  if (newError) core::showErrorSnackBar(*this, next.errorMessage->message);
}

std::unique_ptr<Gtk::Popover> openArtifactTagsPopover(Gtk::Widget& relativeTo, const Gdk::Rectangle& pointingTo,
                                                      std::shared_ptr<DossierServicePrivate> service,
                                                      Tsid artifactCoordinateId, std::set<Tsid> tagCoordinateIds,
                                                      std::shared_ptr<const core::LoadedLocalizations> texts,
                                                      std::function<void()> onApplied) {
  auto popover = std::make_unique<Gtk::Popover>(relativeTo);
  popover->set_name("dossier_artifact_tags_popover");
  popover->get_style_context()->add_class("menu");
  popover->set_pointing_to(pointingTo);
  popover->set_position(Gtk::POS_LEFT);
  popover->set_modal(true);
  auto* option = Gtk::manage(new ArtifactTagsMenuOption(std::move(service), artifactCoordinateId,
                                                        std::move(tagCoordinateIds), std::move(texts),
                                                        std::move(onApplied)));
  option->set_margin_top(8);
  option->set_margin_bottom(8);
  popover->add(*option);
  Gtk::Popover* shown = popover.get();
  connectHandler(popover->signal_closed(), [shown] {
    // The search field stops taking keys once the editor is out of sight.
    if (auto* window = dynamic_cast<Gtk::Window*>(shown->get_toplevel())) window->unset_focus();
  });
  popover->show_all();
  popover->popup();
  return popover;
}

}  // namespace veltra::dossier::manage_artifacts
