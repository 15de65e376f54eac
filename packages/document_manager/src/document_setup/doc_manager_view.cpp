#include "veltra/document_manager/document_setup/doc_manager_view.h"

#include <atkmm/object.h>
#include <gdkmm/screen.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/scrollbar.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <cstdio>

#include "veltra/core/shared/app_configurations/app_configurations.h"
#include "veltra/core/shared/multi_window/multi_window_hydrated_storage.h"
#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/screens.h"
#include "veltra/document_manager/document_manager_localizations.h"
#include "veltra/document_manager/document_manager_registration.h"
#include "veltra/document_manager/document_setup/create_data_view_dialog.h"
#include "veltra/document_manager/document_setup/document_info_data_sources.h"
#include "veltra/document_manager/document_setup/document_setup_screen.h"
#include "veltra/document_manager/document_setup/template_list_row.h"
#include "veltra/flows/formulas/formula_service.h"
#include "veltra/persistence/data_sources/service.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/platform/ui/widget_probe.h"
#include "veltra/document_manager/document_setup/instantiation_places.h"
#include "veltra/document_manager/free_document/service/document_routes.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/router/router.h"

namespace veltra::document_manager {

namespace {

using HomeKind = DocumentSetupStateKind;

constexpr const char* kNoTemplateSelectedName = "dm_no_template_selected";
constexpr std::uint32_t kFreeTemplateIcon = 0xE873;  // a page
constexpr std::uint32_t kFormTemplateIcon = 0xEF42;  // a form
// Rows are 56 px tall; before the list has a size, enough rows for a 1,600 px tall one.
constexpr int kRowHeight = 56;
constexpr std::size_t kRowsBuiltAtOnce = 30;
// Each batch lays the whole list out again: batches grow with the list, from about a frame's worth of rows.
constexpr std::size_t kRowsPerIdleTurn = 12;
constexpr std::size_t kMostRowsPerIdleTurn = 48;

void homeClass(Gtk::Widget& w, const char* name) { w.get_style_context()->add_class(name); }

std::string homeRgba(core::Color c, double alpha) {
  char out[48];
  std::snprintf(out, sizeof out, "rgba(%d,%d,%d,%.2f)", c.red(), c.green(), c.blue(), alpha);
  return out;
}

// The toolkit's selected row is a strong blue under which the theme's text styles fade to a grey nobody can read:
// the chosen template is filled with the secondary container colour and keeps the on-surface text, which the
// template rows paint in as well (with their rule).
void installTemplateListStyle() {
  static bool installed = false;
  if (installed) return;
  auto screen = Gdk::Screen::get_default();
  if (!screen) return;
  const auto& colours = core::mainTheme().colorScheme;
  const std::string text = homeRgba(colours.onSurface, 1.0);
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data("list.template-list row:selected { background-color: " + homeRgba(colours.secondaryContainer, 1.0) +
                           "; background-image: none; }\n"
                           "list.template-list row label { color: " + text + "; }\n"
                           "list.template-list row:selected label { color: " + text + "; }\n");
  Gtk::StyleContext::add_provider_for_screen(screen, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  installed = true;
}

// Whether the scroller's bars are overlay indicators, as the toolkit decides it: overlay scrolling asked of the
// scroller and of the settings, and not turned off by the environment.
bool usesOverlayIndicators(Gtk::ScrolledWindow& scroller) {
  gboolean overlaid = FALSE;
  g_object_get(gtk_widget_get_settings(GTK_WIDGET(scroller.gobj())), "gtk-overlay-scrolling", &overlaid, nullptr);
  return overlaid && scroller.get_overlay_scrolling() && g_strcmp0(g_getenv("GTK_OVERLAY_SCROLLING"), "0") != 0;
}

// The scroller's bars styled at once as the overlay indicators they become when it is realized: the toolkit styles
// the page before it realizes it and gives the bars that class then, which styled the bars a second time in the
// first frame. Realized without indicators (the settings changed in between), the bars lose the class again.
void styleAsOverlayIndicators(Gtk::ScrolledWindow& scroller) {
  auto mark = [&scroller](bool indicators) {
    for (Gtk::Scrollbar* bar : {scroller.get_vscrollbar(), scroller.get_hscrollbar()}) {
      if (!bar) continue;
      if (indicators) bar->get_style_context()->add_class("overlay-indicator");
      else bar->get_style_context()->remove_class("overlay-indicator");
    }
  };
  if (!usesOverlayIndicators(scroller)) return;
  mark(true);
  scroller.signal_realize().connect([&scroller, mark] {
    if (!usesOverlayIndicators(scroller)) mark(false);
  });
}

Gtk::Label* homeLabel(const std::string& text, const char* cssClass = nullptr) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  if (cssClass) homeClass(*label, cssClass);
  return label;
}

std::vector<TemplateListEntry> entriesOf(const DocumentSetupState& s) { return s.model.metadataSortedByCreationDate(); }

OrderedMap<DMDataSource> currentDataSources(const DocumentSetupState& s) {
  const auto current = s.model.currentDocument();
  return current ? current->dmDataSources : OrderedMap<DMDataSource>{};
}

}  // namespace

bool shouldRebuildMainArea(const DocumentSetupState& previous, const DocumentSetupState& next) {
  if (previous.kind == HomeKind::initial) return true;
  if (previous.kind == HomeKind::noDocumentSelected && next.kind != HomeKind::noDocumentSelected) return true;
  if (previous.isCreation() && next.isEdition()) return true;
  if (previous.isEdition() && next.isCreation()) return true;
  if (previous.model.selectedDocumentId != next.model.selectedDocumentId) return true;
  if (next.kind == HomeKind::noDocumentSelected && previous.kind != HomeKind::noDocumentSelected) return true;
  if (previous.model.documentsMetadata.size() != next.model.documentsMetadata.size()) return true;
  return !(currentDataSources(previous) == currentDataSources(next));
}

Gtk::Widget* buildNoTemplateSelectedWidget(const DocumentSetupTexts& texts) {
  auto* label = Gtk::make_managed<Gtk::Label>(texts.noTemplate);
  label->set_name(kNoTemplateSelectedName);
  label->set_halign(Gtk::ALIGN_CENTER);
  label->set_valign(Gtk::ALIGN_CENTER);
  label->set_hexpand(true);
  label->set_vexpand(true);
  label->set_line_wrap(true);
  label->set_justify(Gtk::JUSTIFY_CENTER);
  homeClass(*label, "title-medium");
  return label;
}

DocManagerView::DocManagerView(std::shared_ptr<DocumentSetupBloc> bloc,
                               std::shared_ptr<const core::LoadedLocalizations> texts, DocumentHomeHooks hooks)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), bloc_(std::move(bloc)), texts_(std::move(texts)), hooks_(std::move(hooks)) {
  set_name("dm_home");
  if (!hooks_.confirm) {
    hooks_.confirm = [](Gtk::Widget& context, core::ConfirmDialogOptions options) {
      return core::showConfirmDialog(context, std::move(options)).then([](std::optional<bool> answer) {
        return answer.value_or(false);
      });
    };
  }
  const auto& t = bloc_->texts();
  panelContent_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  panelContent_->set_vexpand(true);
  main_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  main_->set_hexpand(true);
  main_->set_vexpand(true);

  core::ModuleInitialPageOptions options;
  options.title = t.homeTitle;
  options.createButtonKey = "dm_template_create";
  std::weak_ptr<bool> alive = alive_;
  options.onCreate = [this, alive]() -> platform::async::Future<void> {
    if (alive.lock() && !bloc_->isClosed() && bloc_->state().kind != HomeKind::initial) {
      bloc_->add<StartDocumentCreation>();
    }
    return platform::async::Future<void>::value();
  };
  options.sidePanelContent = panelContent_;
  options.content = main_;
  page_ = Gtk::make_managed<core::ModuleInitialPage>(std::move(options), *texts_);
  auto* guard = Gtk::make_managed<core::AdaptiveScreenSupport>(kDocumentHomeMinWidth, page_, *texts_);
  pack_start(*guard, true, true);
  show_all();

  // The list: its header, then the rows.
  listBox_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  auto* header = homeLabel(t.templatesHeader, "title-small");
  header->set_size_request(-1, 56);
  header->set_valign(Gtk::ALIGN_CENTER);
  listBox_->pack_start(*header, false, false);
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_vexpand(true);
  styleAsOverlayIndicators(*scroller);
  list_ = Gtk::make_managed<Gtk::ListBox>();
  list_->set_name("dm_template_list");
  list_->set_selection_mode(Gtk::SELECTION_SINGLE);
  list_->set_activate_on_single_click(true);
  list_->set_can_focus(true);
  homeClass(*list_, "template-list");
  installTemplateListStyle();
  scroller->add(*list_);
  listBox_->pack_start(*scroller, true, true);
  listBox_->show_all();
  listBox_->set_no_show_all(true);
  panelContent_->pack_start(*listBox_, true, true);
  list_->signal_row_activated().connect([this](Gtk::ListBoxRow* row) {
    const auto found = rowIds_.find(row);
    if (found == rowIds_.end() || bloc_->isClosed()) return;
    list_->grab_focus();
    bloc_->add<DocumentPreview>(found->second);
  });
  list_->signal_key_press_event().connect([this](GdkEventKey* event) { return onListKey(event); }, false);
  list_->signal_map().connect([this, alive] {
    if (!listFocused_) {
      listFocused_ = true;
      list_->grab_focus();
    }
  });

  states_ = bloc_->stream().listen([this, alive](DocumentSetupState next) {
    if (!alive.lock()) return;
    show(next);
  });
  bloc_->add<DocumentSetupInitialize>();
  bloc_->add<ActivateDocumentAutomaticUIUpdates>();
  bloc_->add<ActivateDMDataSourcesAutomaticUIUpdates>();
}

DocManagerView::~DocManagerView() {
  *alive_ = false;
  rowFill_.disconnect();
  states_.cancel().ignore();
  if (!bloc_->isClosed()) bloc_->close().ignore();
}

void DocManagerView::show(const DocumentSetupState& next) {
  const std::optional<DocumentSetupState> previous = shown_;
  shown_ = next;
  // The list, except while a template is being created: the side panel then collapses, and the setup screen has
  // the whole width.
  const bool listShown = !next.isCreation();
  page_->setSidePanelHidden(!listShown);
  if (auto* create = page_->createButton()) create->set_visible(next.kind != HomeKind::initial);
  listBox_->set_visible(listShown);
  if (listShown) {
    const bool listChanged = !previous || entriesOf(*previous) != entriesOf(next) ||
                             previous->model.selectedDocumentId != next.model.selectedDocumentId ||
                             previous->model.documentBeingDuplicatedId != next.model.documentBeingDuplicatedId ||
                             list_->get_children().empty();
    if (listChanged) rebuildList(next);
  }

  // A new creation starts fresh: choices left pending by an earlier one (submitted, abandoned, unticked) are not
  // its own.
  if (next.isCreation() && (!previous || !previous->isCreation()) && hooks_.places) {
    for (auto& place : hooks_.places())
      if (place.clearPendingChoice) place.clearPendingChoice();
  }
  if (!previous || shouldRebuildMainArea(*previous, next)) rebuildMainArea(next);
  // A free template just made opens its editor at once.
  if (next.kind == HomeKind::freeDocumentCreated && (!previous || previous->kind != HomeKind::freeDocumentCreated)) {
    const auto current = next.model.currentDocument();
    if (auto* screen = dynamic_cast<DocumentSetupScreen*>(mainContent_); screen && current && current->canBeOpened()) {
      screen->openEditor(*current);
    }
  }

  if (next.snackbarMessage && (!previous || previous->snackbarMessage != next.snackbarMessage)) {
    const auto id = core::FloatingSnackBar::showWithType(*this, next.snackbarMessage->text, next.snackbarMessage->type);
    if (next.snackbarMessage->type == core::SnackBarType::success && next.model.selectedDocumentId) {
      successNotice_.emplace(id, *next.model.selectedDocumentId);
    }
  }
  // A success told about a template no longer listed (a copy deleted at once) is no longer news.
  if (successNotice_ && !next.model.documentsMetadata.contains(successNotice_->second)) {
    if (auto* host = platform::ui::OverlayHost::of(*this)) host->hideSnackBar(successNotice_->first);
    successNotice_.reset();
  }
}

void DocManagerView::rebuildList(const DocumentSetupState& state) {
  rowFill_.disconnect();
  for (auto* child : list_->get_children()) list_->remove(*child);
  rowIds_.clear();
  listEntries_ = entriesOf(state);
  nextEntry_ = 0;
  duplicatingName_.reset();
  if (const auto duplicating = state.model.documentBeingDuplicatedId) {
    const auto found = state.model.documentsMetadata.find(*duplicating);
    duplicatingName_ = found != state.model.documentsMetadata.end() ? found->second.name : std::string();
  }
  // The rows that fill a tall screen, and the chosen one, are built at once; the rest follow in small batches when the toolkit is idle after drawing the list.
  std::size_t now = std::min(listEntries_.size(), rowsInView());
  for (std::size_t i = now; i < listEntries_.size(); ++i) {
    if (state.model.selectedDocumentId == listEntries_[i].id) now = i + 1;
  }
  appendRows(now);
  list_->show();
  Gtk::ListBoxRow* selected = nullptr;
  for (const auto& [row, id] : rowIds_) {
    if (state.model.selectedDocumentId == id) selected = row;
  }
  if (selected) {
    list_->select_row(*selected);
  } else {
    list_->unselect_all();
  }
  if (nextEntry_ >= listEntries_.size()) return;
  auto fill = [this] {
    rowFill_ = Glib::signal_idle().connect(
        [this] {
          appendRows(std::clamp(nextEntry_, kRowsPerIdleTurn, kMostRowsPerIdleTurn));
          return nextEntry_ < listEntries_.size();
        },
        Glib::PRIORITY_DEFAULT_IDLE);
  };
  // On screen, the first frame is drawn before the rest is built; otherwise there is no frame to wait for.
  if (!list_->get_mapped()) {
    fill();
    return;
  }
  rowFill_ = list_->signal_draw().connect(
      [this, fill](const Cairo::RefPtr<Cairo::Context>&) {
        rowFill_.disconnect();
        fill();
        return false;
      },
      true);
}

std::size_t DocManagerView::rowsInView() const {
  const auto* view = list_->get_parent();
  const int height = view && view->get_mapped() ? view->get_allocated_height() : 0;
  if (height <= kRowHeight) return kRowsBuiltAtOnce;
  // The rows seen, the last one perhaps in part: each costs about a millisecond before the first frame.
  return static_cast<std::size_t>((height + kRowHeight - 1) / kRowHeight);
}

void DocManagerView::appendRows(std::size_t count) {
  const std::size_t end = std::min(listEntries_.size(), nextEntry_ + count);
  for (; nextEntry_ < end; ++nextEntry_) {
    const auto& entry = listEntries_[nextEntry_];
    auto* row = templateRow(entry);
    list_->append(*row);
    row->show();
    rowIds_.emplace(row, entry.id);
  }
  if (nextEntry_ < listEntries_.size() || !duplicatingName_) return;
  const auto& t = bloc_->texts();
  auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
  row->set_name("dm_template_duplicating");
  row->set_selectable(false);
  row->set_activatable(false);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  box->set_size_request(-1, 56);
  box->set_margin_start(8);
  auto* spinner = Gtk::make_managed<Gtk::Spinner>();
  spinner->start();
  box->pack_start(*spinner, false, false);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  texts->set_valign(Gtk::ALIGN_CENTER);
  texts->pack_start(*homeLabel(t.duplicating + " \"" + *duplicatingName_ + "\"...", "body-large"), false, false);
  texts->pack_start(*homeLabel(t.pleaseWait, "body-small"), false, false);
  box->pack_start(*texts, true, true);
  row->add(*box);
  list_->append(*row);
  row->show_all();
  duplicatingName_.reset();
}

Gtk::ListBoxRow* DocManagerView::templateRow(const TemplateListEntry& entry) {
  auto* row = Gtk::make_managed<TemplateListRow>(TemplateListRow::lookFor(*list_),
                                                 entry.type == DocumentType::form ? kFormTemplateIcon : kFreeTemplateIcon,
                                                 entry.name, "dm_template_menu:" + entry.id.toDecimal());
  // Named for the probe only: a toolkit name each would keep the rows from sharing one computed style.
  g_object_set_data_full(G_OBJECT(row->gobj()), platform::ui::kProbeNameKey,
                         g_strdup(("dm_template_row:" + entry.id.toDecimal()).c_str()), g_free);
  row->onMenu([this, row, entry] { openMenu(*row, row->menuArea(), entry); });
  return row;
}

void DocManagerView::openMenu(Gtk::Widget& anchor, const Gdk::Rectangle& at, const TemplateListEntry& entry) {
  const auto& t = bloc_->texts();
  // Managed: a popover goes with the row it points at when the list is built again.
  auto* popover = Gtk::make_managed<Gtk::Popover>(anchor);
  popover->set_pointing_to(at);
  popover->set_name("dm_template_menu_popover");
  for (const char* cssClass : {"menu", "document-menu"}) popover->get_style_context()->add_class(cssClass);
  auto* items = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  items->set_margin_top(4);
  items->set_margin_bottom(4);
  auto item = [&](const std::string& label, const char* key) {
    auto* button = Gtk::make_managed<Gtk::Button>(label);
    button->set_name(key);
    button->set_relief(Gtk::RELIEF_NONE);
    static_cast<Gtk::Label*>(button->get_child())->set_xalign(0);
    items->pack_start(*button, false, false);
    return button;
  };
  const Tsid id = entry.id;
  std::weak_ptr<bool> alive = alive_;
  if (entry.type == DocumentType::free) {
    item(t.duplicate, "dm_template_menu_duplicate")->signal_clicked().connect([this, popover, id, alive] {
      popover->popdown();
      if (alive.lock() && !bloc_->isClosed()) bloc_->add<CloneDocument>(id);
    });
  }
  auto* remove = item(t.deleteLabel, "dm_template_menu_delete");
  remove->signal_clicked().connect([this, popover, id, alive] {
    popover->popdown();
    if (alive.lock()) deleteDocument(id);
  });
  // Deleting is offered only to who may change the template.
  remove->set_no_show_all(true);
  remove->hide();
  bloc_->service()->mayEdit(id, entry.type).onComplete([remove, alive](const platform::async::Future<bool>& f) {
    if (!alive.lock()) return;
    try {
      if (f.result()) remove->show();
    } catch (...) {
      // Without an answer the action stays hidden.
    }
  });
  popover->add(*items);
  menu_ = popover;
  popover->signal_hide().connect([this, popover, alive] {
    if (alive.lock() && menu_ == popover) menu_ = nullptr;
  });
  popover->signal_closed().connect([popover] {
    Glib::signal_idle().connect_once(
        sigc::track_obj([popover] { gtk_widget_destroy(GTK_WIDGET(popover->gobj())); }, *popover));
  });
  items->show_all();
  popover->popup();
}

bool DocManagerView::onListKey(GdkEventKey* event) {
  if (bloc_->isClosed()) return false;
  const auto& state = bloc_->state();
  const bool control = (event->state & GDK_CONTROL_MASK) != 0;
  if (control && (event->keyval == GDK_KEY_n || event->keyval == GDK_KEY_N)) {
    if (state.kind != HomeKind::initial) bloc_->add<StartDocumentCreation>();
    return true;
  }
  if (event->keyval == GDK_KEY_Delete || event->keyval == GDK_KEY_BackSpace) {
    if (state.model.selectedDocumentId) deleteDocument(*state.model.selectedDocumentId);
    return true;
  }
  return false;
}

void DocManagerView::deleteDocument(Tsid id) {
  std::string name;
  DocumentType type = DocumentType::free;
  if (auto found = bloc_->state().model.documentsMetadata.find(id); found != bloc_->state().model.documentsMetadata.end()) {
    name = found->second.name;
    type = found->second.type;
  }
  // Asked only of who may delete: anyone else is told at once why nothing happens (the container checks again).
  std::weak_ptr<bool> alive = alive_;
  bloc_->service()->mayEdit(id, type).onComplete([this, alive, id, name](const platform::async::Future<bool>& f) {
    if (!alive.lock() || bloc_->isClosed()) return;
    bool allowed = false;
    try {
      allowed = f.result();
    } catch (...) {
    }
    if (allowed) {
      askToDelete(id, name);
    } else {
      bloc_->add<DeleteDocument>(id);
    }
  });
}

void DocManagerView::askToDelete(Tsid id, const std::string& name) {
  const auto& t = bloc_->texts();
  core::ConfirmDialogOptions options;
  options.title = t.deleteTitle;
  options.message = t.deleteMessage + " \"" + name + "\"?";
  options.cancelLabel = t.cancel;
  options.confirmLabel = t.confirm;
  options.isDanger = true;
  options.cancelButtonKey = "dm_template_delete_cancel";
  options.confirmButtonKey = "dm_template_delete_confirm";
  std::weak_ptr<bool> alive = alive_;
  hooks_.confirm(*this, std::move(options)).onComplete([this, alive, id](const platform::async::Future<bool>& f) {
    if (!alive.lock() || bloc_->isClosed()) return;
    bool confirmed = false;
    try {
      confirmed = f.result();
    } catch (...) {
    }
    if (confirmed) bloc_->add<DeleteDocument>(id);
  });
}

void DocManagerView::rebuildMainArea(const DocumentSetupState& state) {
  // The invitation shown while the list loads stays once it has loaded with no template open.
  const bool invitation = !(state.isCreation() && state.model.documentBeingCreated) &&
                          (state.kind == HomeKind::noDocumentSelected || state.kind == HomeKind::initial);
  if (invitation && mainContent_ && mainContent_->get_name() == kNoTemplateSelectedName) return;
  ++mainBuilds_;
  if (mainContent_) main_->remove(*mainContent_);
  mainContent_ = nullptr;
  Gtk::Widget* content = nullptr;
  const auto& t = bloc_->texts();
  auto screen = [&](bool creation, std::string name, OrderedMap<DMDataSource> sources) -> Gtk::Widget* {
    if (hooks_.setupScreen) return hooks_.setupScreen(creation, std::move(name), std::move(sources));
    return Gtk::make_managed<DocumentSetupScreen>(bloc_, texts_, hooks_, creation, std::move(name), std::move(sources));
  };
  if (state.isCreation() && state.model.documentBeingCreated) {
    const auto& draft = *state.model.documentBeingCreated;
    content = screen(true, draft.name.value_or(""), draft.dmDataSources);
  } else if (state.kind == HomeKind::noDocumentSelected || state.kind == HomeKind::initial) {
    content = buildNoTemplateSelectedWidget(t);
  } else if (state.isEdition()) {
    if (const auto current = state.model.currentDocument()) {
      content = screen(false, current->name.value_or(""), current->dmDataSources);
    }
  }
  if (!content) return;
  mainContent_ = content;
  main_->pack_start(*content, true, true);
  content->show_all();
}

namespace {

core::Locale homeLocale(platform::locator::Locator& locator) {
  if (locator.isRegistered<core::AppConfigurations>()) {
    if (auto locale = locator.get<core::AppConfigurations>()->locale()) return *locale;
  }
  return core::Locale("en", "GB");
}

// Completes once the editor pushed over the home has gone again: true when it said it changed the template.
platform::async::Future<bool> pushAndWait(std::shared_ptr<platform::router::Router> router, std::string name,
                                          Tsid id) {
  platform::router::Parameters path{{"pid", id.toDecimal()}};
  const std::any result = co_await router->pushNamedForResult(name, path);
  const bool* changed = std::any_cast<bool>(&result);
  co_return changed && *changed;
}

// The form's fields through the create-data-view dialog, over the window's data sources and formulas.
platform::async::Future<std::optional<FormColumnChoice>> chooseFormFields(platform::locator::Locator& main,
                                                                         const core::Locale& locale,
                                                                         Gtk::Widget& context, DMDataSource source) {
  CreateDataViewDialogServices services;
  if (main.isRegistered<persistence::data_sources::DataSourceService>()) {
    services.dataSources = main.get<persistence::data_sources::DataSourceService>();
  }
  if (main.isRegistered<artifacts_references::ReferencesService>()) {
    services.references = main.get<artifacts_references::ReferencesService>();
  }
  if (main.isRegistered<flows::FormulaService>()) services.formulas = main.get<flows::FormulaService>();
  services.portuguese = locale.languageCode == "pt";
  flows::FormulaContexts contexts;
  return showCreateDataViewDialog(context, contexts, std::move(source), std::move(services))
      .then([](std::optional<DataViewFields> fields) -> std::optional<FormColumnChoice> {
        if (!fields) return std::nullopt;
        return FormColumnChoice{std::move(fields->selectedColumns), std::move(fields->virtualColumns)};
      });
}

}  // namespace

Gtk::Widget* buildDocManagerView(platform::locator::Locator& mainLocator) {
  auto& module = dmLocator(mainLocator);
  const core::Locale locale = homeLocale(mainLocator);
  std::shared_ptr<platform::bloc::HydratedStorage> storage;
  if (mainLocator.isRegistered<core::MultiWindowHydratedStorage>()) {
    storage = mainLocator.get<core::MultiWindowHydratedStorage>();
  }
  auto bloc = std::make_shared<DocumentSetupBloc>(module.get<DocumentSetupService>(), locale, storage);
  auto texts = std::make_shared<core::LoadedLocalizations>();
  texts->add<core::CoreLocalizations>(core::lookupCoreLocalizations(locale));
  texts->add<DocumentManagerLocalizations>(lookupDocumentManagerLocalizations(locale));
  DocumentHomeHooks hooks;
  platform::locator::Locator* main = &mainLocator;
  hooks.places = [main, storage, locale] { return windowInstantiationPlaces(*main, storage, locale); };
  // The template's data sources under its base information, with the side sheet and the removal check.
  auto setupService = std::dynamic_pointer_cast<DocumentSetupServiceImpl>(module.get<DocumentSetupService>());
  std::weak_ptr<DocumentSetupBloc> weakBloc = bloc;
  hooks.dataSourceList = [main, weakBloc, setupService, locale](Gtk::Widget&, OrderedMap<DMDataSource>,
                                                                DocumentType) -> Gtk::Widget* {
    auto owner = weakBloc.lock();
    if (!owner || !setupService) return nullptr;
    DocumentInfoDataSourcesInputs inputs;
    inputs.bloc = owner;
    if (main->isRegistered<persistence::data_sources::DataSourceService>()) {
      inputs.sheet.dataSources = main->get<persistence::data_sources::DataSourceService>();
    }
    if (main->isRegistered<platform::router::Router>()) inputs.sheet.router = main->get<platform::router::Router>();
    inputs.sheet.locale = locale;
    std::shared_ptr<flows::FormulaService> formulas;
    if (main->isRegistered<flows::FormulaService>()) formulas = main->get<flows::FormulaService>();
    inputs.removal = dataSourceRemovalServicesOf(*setupService, formulas);
    return Gtk::make_managed<DocumentInfoDataSources>(std::move(inputs));
  };
  hooks.chooseFormColumns = [main, locale](Gtk::Widget& context, DMDataSource source) {
    return chooseFormFields(*main, locale, context, std::move(source));
  };
  hooks.openEditor = [main](std::string routeName, Tsid id) -> platform::async::Future<bool> {
    if (!main->isRegistered<platform::router::Router>()) return platform::async::Future<bool>::value(false);
    return pushAndWait(main->get<platform::router::Router>(), std::move(routeName), id);
  };
  return Gtk::make_managed<DocManagerView>(std::move(bloc), std::move(texts), std::move(hooks));
}

}  // namespace veltra::document_manager
