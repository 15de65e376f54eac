#include "navigation_entry_form.h"

#include <gtkmm.h>

#include "veltra/apps_builder/navigation_bar/entry_tree.h"
#include "veltra/apps_builder/navigation_bar/navigation_bar_drawing.h"
#include "veltra/apps_builder/screens/screen_elements.h"
#include "veltra/artifacts_references/references.h"
#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/persistence/sync_controller/table_update_event.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/ui/signal_handlers.h"

namespace veltra::apps_builder {

using platform::ui::connectHandler;
using platform::ui::onIdleOnce;

namespace {

using Alive = std::weak_ptr<bool>;

Gtk::Label* formLabel(const std::string& text, const char* style = nullptr) {
  auto* l = Gtk::make_managed<Gtk::Label>(text);
  l->set_halign(Gtk::ALIGN_START);
  l->set_xalign(0);
  l->set_line_wrap(true);
  if (style) l->get_style_context()->add_class(style);
  return l;
}

Color schemeColor(core::Color c) { return Color::fromArgb(c.value); }

template <class T, class F>
Future<void> whenDone(Future<T> running, Alive alive, F then) {
  std::optional<T> value;
  std::string error;
  try {
    value = co_await running;
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "unknown error";
  }
  if (alive.lock()) then(std::move(value), error);
}

}  // namespace

// ---- icon grid -----------------------------------------------------------------------------------------------

IconSelection::IconSelection(std::optional<std::string> description, std::function<void(std::optional<Tsid>)> onChanged,
                             std::optional<Tsid> initial, std::shared_ptr<NavigationBarBloc> bloc, AddIcons addIcons,
                             const AppsBuilderLocalizations& texts)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8),
      onChanged_(std::move(onChanged)),
      selected_(initial),
      bloc_(std::move(bloc)),
      addIcons_(std::move(addIcons)) {
  set_name("icon_selection");
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* titles = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  titles->pack_start(*formLabel(texts.icon, "title-small"), Gtk::PACK_SHRINK);
  if (description) {
    auto* d = formLabel(*description, "body-small");
    d->set_lines(3);
    d->set_ellipsize(Pango::ELLIPSIZE_END);
    titles->pack_start(*d, Gtk::PACK_SHRINK);
  }
  header->pack_start(*titles, Gtk::PACK_EXPAND_WIDGET);
  add_ = Gtk::make_managed<Gtk::Button>();
  add_->set_name("icon_selection_add");
  add_->set_relief(Gtk::RELIEF_NONE);
  add_->set_valign(Gtk::ALIGN_CENTER);
  auto* plus = Gtk::make_managed<core::IconLabel>(core::outlinedIcon(0xE145), 22, core::mainTheme().colorScheme.primary);
  plus->show();
  add_->add(*plus);
  add_->set_no_show_all(true);
  connectHandler(add_->signal_clicked(), [this] {
    if (!addIcons_) return;
    error_->set_text("");
    addIcons_(*this, [this, weak = Alive(alive_)](std::string problem) {
      if (weak.lock()) error_->set_text(problem);
    });
  });
  header->pack_end(*add_, Gtk::PACK_SHRINK);
  pack_start(*header, Gtk::PACK_SHRINK);

  auto* frame = Gtk::make_managed<Gtk::ScrolledWindow>();
  frame->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  frame->set_min_content_height(static_cast<int>(kIconGridHeight));
  frame->set_max_content_height(static_cast<int>(kIconGridHeight));
  frame->get_style_context()->add_class("icon-selection-box");
  auto css = Gtk::CssProvider::create();
  const auto& scheme = core::mainTheme().colorScheme;
  css->load_from_data(".icon-selection-box { border: 1px solid " + core::cssColor(scheme.outlineVariant) +
                      "; border-radius: 12px; }");
  frame->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  grid_ = Gtk::make_managed<Gtk::DrawingArea>();
  grid_->set_name("icon_selection_grid");
  grid_->set_hexpand(true);
  grid_->add_events(Gdk::BUTTON_PRESS_MASK);
  grid_->signal_draw().connect(sigc::mem_fun(*this, &IconSelection::draw));
  connectHandler(grid_->signal_button_press_event(), [this](GdkEventButton* e) {
    if (e->type == GDK_BUTTON_PRESS && e->button == 1) tapped(e->x, e->y);
    return true;
  });
  connectHandler(grid_->signal_size_allocate(), [this](Gtk::Allocation& a) {
    if (a.get_width() == gridWidth_) return;
    gridWidth_ = a.get_width();
    // A new width gives the cells a new height; asked once the allocation is over.
    onIdleOnce([this, weak = Alive(alive_)] {
      if (weak.lock()) refresh();
    });
  });
  frame->add(*grid_);
  pack_start(*frame, Gtk::PACK_SHRINK);
  error_ = formLabel("", "error");
  error_->set_name("icon_selection_error");
  pack_start(*error_, Gtk::PACK_SHRINK);

  if (bloc_) {
    subscription_ = bloc_->stream().listen([this, weak = Alive(alive_)](NavigationBarState) {
      if (weak.lock()) refresh();
    });
  }
  refresh();
}

IconSelection::~IconSelection() {
  alive_.reset();
  subscription_.cancel().ignore();
}

void IconSelection::refresh() {
  const auto* model = bloc_ ? bloc_->currentModel() : nullptr;
  if (model) {
    iconsCopy_ = model->icons;
    icons_ = &iconsCopy_;
  } else {
    icons_ = nullptr;
  }
  add_->set_visible(icons_ != nullptr);
  auto count = icons_ ? icons_->size() : 0;
  int height = static_cast<int>(std::ceil(iconGridContentHeight(gridWidth_, count)));
  int requested = 0;
  grid_->get_size_request(requested, requested);
  if (requested != height) grid_->set_size_request(-1, height);
  grid_->queue_draw();
}

bool IconSelection::draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (!icons_) return true;
  const auto& scheme = core::mainTheme().colorScheme;
  double cell = grid_->get_allocated_width() / static_cast<double>(kIconGridColumns);
  std::size_t i = 0;
  for (const auto& [id, data] : *icons_) {
    double x = static_cast<double>(i % kIconGridColumns) * cell, y = static_cast<double>(i / kIconGridColumns) * cell;
    if (selected_ == id) {
      auto c = scheme.onSurface.withAlpha(31);
      cr->set_source_rgba(c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0, c.alpha() / 255.0);
      cr->rectangle(x, y, cell, cell);
      cr->fill();
    }
    paintEntryIcon(cr->cobj(), EntryIconDto{data.asset.extension, data.bytes}, x + (cell - 24) / 2,
                   y + (cell - 24) / 2, 24, schemeColor(scheme.onSurfaceVariantOrOnSurface()));
    ++i;
  }
  return true;
}

void IconSelection::tapped(double x, double y) {
  if (!icons_) return;
  auto index = iconGridIndexAt(x, y, grid_->get_allocated_width(), icons_->size());
  if (!index) return;
  auto it = icons_->begin();
  std::advance(it, static_cast<std::ptrdiff_t>(*index));
  Tsid id = it->first;
  if (selected_ == id) {
    selected_.reset();
  } else {
    selected_ = id;
  }
  grid_->queue_draw();
  if (onChanged_) onChanged_(selected_);
}

// ---- the entry form ------------------------------------------------------------------------------------------

NavigationEntryForm::NavigationEntryForm(NavigationEntryFormInputs inputs, const AppsBuilderLocalizations& t)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16), inputs_(std::move(inputs)), texts_(t) {
  set_name("navigation_entry_form");
  set_border_width(4);
  if (inputs_.start && inputs_.start->action && inputs_.start->action->action) {
    actionType_ = inputs_.start->action->action->type;
  }
  auto alive = Alive(token_);

  auto* name = Gtk::make_managed<Gtk::Entry>(inputs_.name);
  name->set_name("navigation_entry_name");
  name->set_placeholder_text(t.name + "*");
  connectHandler(name->signal_changed(), [this] {
    if (inputs_.onName) inputs_.onName(inputs_.name->get_text());
    validate();
  });
  nameError_ = formLabel("", "error");
  nameError_->set_name("navigation_entry_name_error");
  auto* nameColumn = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  nameColumn->pack_start(*name, Gtk::PACK_SHRINK);
  nameColumn->pack_start(*nameError_, Gtk::PACK_SHRINK);
  pack_start(*nameColumn, Gtk::PACK_SHRINK);

  // The details of the two cards.
  screensLoading_ = Gtk::make_managed<Gtk::Spinner>();
  screensLoading_->start();
  screenChoice_ = Gtk::make_managed<Gtk::ComboBoxText>();
  screenChoice_->set_name("navigation_entry_screen_dropdown");
  screenChoice_->set_tooltip_text(t.selectScreen);
  screenDetails_.pack_start(*formLabel(t.selectScreen, "body-small"), Gtk::PACK_SHRINK);
  screenDetails_.pack_start(*screensLoading_, Gtk::PACK_SHRINK);
  screenDetails_.pack_start(*screenChoice_, Gtk::PACK_SHRINK);
  connectHandler(screenChoice_->signal_changed(), [this] {
    int row = screenChoice_->get_active_row_number();
    if (filling_ || row < 0 || row >= static_cast<int>(screens_.size())) return;
    if (inputs_.onKind) inputs_.onKind(ActionType::screen);
    if (inputs_.onAction) {
      inputs_.onAction(ActionWithCoordinate{Action{ActionType::screen, screens_[static_cast<std::size_t>(row)].id,
                                                   std::nullopt}});
    }
  });
  documentsLoading_ = Gtk::make_managed<Gtk::Spinner>();
  documentsLoading_->start();
  documentsFailed_ = formLabel(t.documentsNotLoaded, "error");
  documentsFailed_->set_name("navigation_entry_documents_failed");
  documentsFailed_->set_no_show_all(true);
  documentChoice_ = Gtk::make_managed<Gtk::ComboBoxText>();
  documentChoice_->set_name("navigation_entry_document_dropdown");
  documentChoice_->set_tooltip_text(t.selectDocument);
  {
    // Each document's icon in front of its name: the row's id holds the glyph and its font.
    auto* symbol = Gtk::manage(new Gtk::CellRendererText());
    documentChoice_->pack_start(*symbol, false);
    documentChoice_->reorder(*symbol, 0);
    documentChoice_->set_cell_data_func(*symbol, [symbol](const Gtk::TreeModel::const_iterator& it) {
      Glib::ustring id;
      it->get_value(1, id);
      std::string value = id;
      auto cut = value.find('\n');
      symbol->property_text() = cut == std::string::npos ? "" : value.substr(0, cut);
      symbol->property_family() = cut == std::string::npos ? "" : value.substr(cut + 1);
    });
  }
  documentDetails_.pack_start(*formLabel(t.selectDocument, "body-small"), Gtk::PACK_SHRINK);
  documentDetails_.pack_start(*documentsLoading_, Gtk::PACK_SHRINK);
  documentDetails_.pack_start(*documentsFailed_, Gtk::PACK_SHRINK);
  documentDetails_.pack_start(*documentChoice_, Gtk::PACK_SHRINK);
  connectHandler(documentChoice_->signal_changed(), [this] {
    int row = documentChoice_->get_active_row_number();
    if (filling_ || !documents_ || row < 0 || row >= static_cast<int>(documents_->size())) return;
    if (inputs_.onKind) inputs_.onKind(ActionType::template_);
    if (inputs_.onAction) {
      inputs_.onAction(ActionWithCoordinate{
          Action{ActionType::template_, (*documents_)[static_cast<std::size_t>(row)].coordinate.artifactId,
                 std::nullopt}});
    }
  });
  // Each drop-down takes 90 % of its card's width.
  for (auto [details, choice] : {std::pair{&screenDetails_, screenChoice_}, std::pair{&documentDetails_, documentChoice_}}) {
    choice->set_halign(Gtk::ALIGN_START);
    connectHandler(details->signal_size_allocate(), [choice, alive = Alive(token_)](Gtk::Allocation& a) {
      const int wanted = static_cast<int>(a.get_width() * 0.9);
      int width = 0, height = 0;
      choice->get_size_request(width, height);
      if (width == wanted) return;
      // Asked once the allocation is over.
      onIdleOnce([choice, wanted, alive] {
        if (alive.lock()) choice->set_size_request(wanted, -1);
      });
    });
  }
  screenDetails_.show_all();
  documentDetails_.show_all();
  screenChoice_->hide();
  documentChoice_->hide();

  ListSelectionEntry screen(t.screenKind, t.screenKindDescription);
  screen.symbol = 0xE30C;
  screen.showDetailsWhenSelected = true;
  screen.details = &screenDetails_;
  screen.disabled = inputs_.kindsDisabled;
  ListSelectionEntry document(t.templateKind, t.templateKindDescription);
  document.symbol = 0xE873;
  document.showDetailsWhenSelected = true;
  document.details = &documentDetails_;
  document.disabled = inputs_.kindsDisabled;
  kinds_ = Gtk::make_managed<ListSelection>(
      t.behavior, -1, std::vector<ListSelectionEntry>{screen, document}, [this](int i) { tappedKind(i); },
      "navigation_entry_kind");
  pack_start(*kinds_, Gtk::PACK_SHRINK);
  pack_start(*Gtk::make_managed<IconSelection>(std::nullopt, inputs_.onIcon,
                                               inputs_.start ? inputs_.start->icon : std::nullopt, inputs_.bloc,
                                               inputs_.addIcons, t),
             Gtk::PACK_SHRINK);
  pack_start(*formLabel("* " + t.requiredFields, "body-small"), Gtk::PACK_SHRINK);

  // The documents are read once for the form's life; the screens whenever their card opens or they change.
  whenDone(loadNavigationDocuments(inputs_.locator), alive, [this](std::optional<std::vector<NavigationDocument>> d,
                                                                                  std::string error) {
    if (!d) {
      platform::logging::Logger("NavigationEntryForm").warning("Could not load the documents", error);
      documentsFailedToLoad_ = true;
    } else {
      documents_ = std::move(*d);
    }
    showDocuments();
  }).ignore();
  if (inputs_.locator && inputs_.locator->isRegistered<core::EventBroker>()) {
    broker_ = inputs_.locator->get<core::EventBroker>();
    brokerName_ = "navigation-entry-form-" + std::to_string(reinterpret_cast<std::uintptr_t>(this));
    tables_ = broker_->subscribe(kNavigationBarModule, brokerName_, core::eventTypes<persistence::TableUpdateEvent>())
                  .listen([this, alive](core::EventPtr e) {
                    if (!alive.lock()) return;
                    auto* update = dynamic_cast<const persistence::TableUpdateEvent*>(e.get());
                    if (update && update->payload && update->payload->tableName == "screens__screens") loadScreens();
                  });
  }
  int highlighted = actionType_ == ActionType::screen ? 0 : actionType_ == ActionType::template_ ? 1 : -1;
  kinds_->setSelected(highlighted);
  loadScreens();
  show_all();
  documentsFailed_->set_visible(false);
}

NavigationEntryForm::~NavigationEntryForm() {
  token_.reset();
  tables_.cancel().ignore();
  if (broker_) broker_->unsubscribe(kNavigationBarModule, brokerName_);
  // The cards' details are this form's members: out of the cards before they go.
  if (kinds_) kinds_->releaseDetails();
}

void NavigationEntryForm::validate() {
  auto error = entryNameError(inputs_.name->get_text(), texts_);
  nameError_->set_text(error.value_or(""));
}

void NavigationEntryForm::tappedKind(int index) {
  auto kind = index == 0 ? ActionType::screen : ActionType::template_;
  actionType_ = apps_builder::tappedKind(actionType_, kind);
  // Cleared: a submenu at once; chosen: the kind reaches the host with a target.
  if (!actionType_ && inputs_.onKind) inputs_.onKind(std::nullopt);
  kinds_->setSelected(actionType_ == ActionType::screen ? 0 : actionType_ == ActionType::template_ ? 1 : -1);
  if (actionType_ == ActionType::screen) loadScreens();
}

std::optional<Tsid> NavigationEntryForm::startTarget(ActionType kind) const {
  if (!inputs_.start || !inputs_.start->action || !inputs_.start->action->action) return std::nullopt;
  if (inputs_.start->action->action->type != kind) return std::nullopt;
  return inputs_.start->action->action->artifactId;
}

void NavigationEntryForm::loadScreens() {
  if (!inputs_.locator || !inputs_.locator->isRegistered<ScreensService>()) return;
  int request = ++screensRequest_;
  whenDone(inputs_.locator->get<ScreensService>()->getAvailableScreensDetails(), Alive(token_),
           [this, request](std::optional<std::vector<ScreenDto>> screens, const std::string&) {
             // A failed read keeps the progress ring; a later answer wins over an earlier one.
             if (!screens || request != screensRequest_) return;
             showScreens(*screens);
           })
      .ignore();
}

void NavigationEntryForm::showScreens(const std::vector<ScreenDto>& screens) {
  std::optional<Tsid> chosen;
  int row = screenChoice_->get_active_row_number();
  if (row >= 0 && row < static_cast<int>(screens_.size())) chosen = screens_[static_cast<std::size_t>(row)].id;
  if (!chosen) chosen = startTarget(ActionType::screen);
  filling_ = true;
  screens_ = screens;
  screenChoice_->remove_all();
  int active = -1;
  for (std::size_t i = 0; i < screens_.size(); ++i) {
    screenChoice_->append(screens_[i].name);
    if (chosen && screens_[i].id == *chosen) active = static_cast<int>(i);
  }
  screenChoice_->set_active(active);
  filling_ = false;
  screensLoading_->stop();
  screensLoading_->hide();
  screenChoice_->show();
}

void NavigationEntryForm::showDocuments() {
  documentsLoading_->stop();
  documentsLoading_->hide();
  if (documentsFailedToLoad_) {
    documentsFailed_->show();
    return;
  }
  auto target = startTarget(ActionType::template_);
  filling_ = true;
  documentChoice_->remove_all();
  int active = -1;
  for (std::size_t i = 0; i < documents_->size(); ++i) {
    const auto& icon = (*documents_)[i].metadata.icon();
    std::string glyph = icon.codePoint ? std::string(Glib::ustring(1, static_cast<gunichar>(icon.codePoint))) : "";
    documentChoice_->append(glyph + "\n" + icon.fontFamily, (*documents_)[i].metadata.name());
    if (active < 0 && target && (*documents_)[i].coordinate.artifactId == *target) active = static_cast<int>(i);
  }
  documentChoice_->set_active(active);
  filling_ = false;
  documentChoice_->show();
}

}  // namespace veltra::apps_builder
