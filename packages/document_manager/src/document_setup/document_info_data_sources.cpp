#include "veltra/document_manager/document_setup/document_info_data_sources.h"

#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/separator.h>
#include <gtkmm/stylecontext.h>

#include <set>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/document_manager/document_manager_localizations.h"
#include "veltra/document_manager/document_setup/document_setup_bloc.h"
#include "veltra/document_manager/document_setup/document_setup_service.h"
#include "veltra/document_manager/free_document/widgets/dependent_formulas_warning.h"
#include "veltra/document_manager/utils/data_source_editing.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::document_manager {

namespace async = platform::async;

namespace {

constexpr std::uint32_t kDidTableCodePoint = 0xF191;  // table
constexpr std::uint32_t kDidEditCodePoint = 0xE3C9;
constexpr std::uint32_t kDidAddCodePoint = 0xE145;

const platform::logging::Logger& didLogger() {
  static const platform::logging::Logger logger("DeleteDataSourceActions");
  return logger;
}

void didStyle(Gtk::Widget& widget, const std::string& css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

Gtk::Label* didLabel(const std::string& text) {
  auto* label = Gtk::manage(new Gtk::Label(text));
  label->set_xalign(0);
  return label;
}

struct DidTexts {
  std::string title, mandatory, optional, emptyTitle, emptyText, oneTable, tables, failed;
};

DidTexts didTexts(bool pt) {
  if (pt)
    return {"Fonte de dados", "Obrigatório", "Opcional", "Sem fonte dados", "Por favor adicione uma fonte de dados",
            "tabela", "tabelas", "Ocorreu um erro na operação pretendida."};
  return {"Data source", "Mandatory", "Optional", "No data source", "Please add a data source", "table", "tables",
          "An error occurred in the intended operation."};
}

bool didPortuguese(const DocumentSetupBloc& bloc) { return bloc.texts().portuguese; }

// One removal at a time per setup; a failure is logged and shown, and the setup is free again in every case.
std::set<const DocumentSetupBloc*>& didRunning() {
  static std::set<const DocumentSetupBloc*> running;
  return running;
}

// Whether a removal flow may go on: the view is shown, the setup open, and the template (being created, or the
// stored one the flow started with) still holds the data source.
bool didStillOnScreen(const DocumentSetupBloc& bloc, const std::shared_ptr<bool>& shown, bool creating, Tsid dsId,
                      std::optional<Tsid> templateId) {
  if (!*shown || bloc.isClosed()) return false;
  const auto& state = bloc.state();
  if (creating) {
    return state.isCreation() && state.model.documentBeingCreated &&
           state.model.documentBeingCreated->dmDataSources.contains(dsId);
  }
  if (state.kind != DocumentSetupStateKind::documentEdition || state.model.selectedDocumentId != templateId) return false;
  if (!templateId || !state.model.cachedDocuments.count(*templateId)) return false;
  const auto current = state.model.currentDocument();
  return current && current->dmDataSources.contains(dsId);
}

std::shared_ptr<bool> didShownFlag(Gtk::Widget& context) {
  auto shown = std::make_shared<bool>(context.get_realized() || context.get_visible());
  context.signal_unrealize().connect([shown] { *shown = false; });
  context.signal_hide().connect([shown] { *shown = false; });
  return shown;
}

DependentsWarning didWarning(Gtk::Widget& context, std::shared_ptr<bool> shown, bool edit, bool pt) {
  Gtk::Widget* anchor = &context;
  return [anchor, shown, edit, pt](std::vector<DependentFormula> dependents, std::vector<DependentFormulaDocument> documents,
                                   std::set<Tsid> hidden) -> async::Future<bool> {
    if (!*shown) return async::Future<bool>::value(false);
    const auto texts = lookupDocumentManagerLocalizations(core::Locale(pt ? "pt" : "en"));
    auto warning = dataSourceRemovalWarning(dependents, std::move(documents), hidden, edit, *texts);
    return showDependentFormulaLabelsWarning(*anchor, std::move(warning));
  };
}

async::Future<std::optional<bool>> didAskDelete(Gtk::Widget& context, bool pt) {
  const auto texts = DataSourceEditingTexts::forLocale(core::Locale(pt ? "pt" : "en"));
  core::ConfirmDialogOptions options;
  options.title = texts.deleteTitle;
  options.message = texts.deleteQuestion;
  options.cancelLabel = texts.cancel;
  options.confirmLabel = texts.confirm;
  options.isDanger = true;
  options.cancelButtonKey = "dm_datasource_delete_cancel";
  options.confirmButtonKey = "dm_datasource_delete_confirm";
  return core::showConfirmDialog(context, std::move(options));
}

}  // namespace

DataSourceRemovalServices dataSourceRemovalServicesOf(const DocumentSetupServiceImpl& setup,
                                                      std::shared_ptr<flows::FormulaService> formulas) {
  DataSourceRemovalServices services;
  services.documents = setup.dependencies().freeDocumentService;
  services.references = setup.dependencies().references;
  services.permissions = setup.dependencies().permissions;
  services.formulas = std::move(formulas);
  return services;
}

async::Future<void> confirmAndDeleteSetupDMDataSource(std::shared_ptr<DocumentSetupBloc> bloc, Gtk::Widget& context,
                                                      DMDataSource dataSource, DataSourceRemovalServices services) {
  if (!bloc || didRunning().count(bloc.get())) co_return;
  didRunning().insert(bloc.get());
  const bool pt = didPortuguese(*bloc);
  auto shown = didShownFlag(context);
  Gtk::Widget* anchor = &context;
  try {
    const auto& state = bloc->state();
    const bool creating = state.isCreation();
    const std::optional<Tsid> templateId = state.model.selectedDocumentId;
    if (creating || (state.kind == DocumentSetupStateKind::documentEdition && templateId)) {
      auto asking = didAskDelete(context, pt);
      const auto confirmed = co_await asking;
      const Tsid dsId = dataSource.id;
      auto alive = [bloc, shown, creating, dsId, templateId] {
        return didStillOnScreen(*bloc, shown, creating, dsId, templateId);
      };
      if (confirmed.value_or(false) && alive()) {
        bool allowed = true;
        if (!creating) {
          auto checking = checkDataSourceRemoval(didWarning(*anchor, shown, false, pt), dsId, *templateId, alive,
                                                 services);
          allowed = co_await checking;
        }
        if (allowed && alive()) bloc->add<DeleteSetupDMDataSource>(dsId);
      }
    }
  } catch (...) {
    didLogger().severe("Error deleting", platform::logging::errorText(std::current_exception()));
    if (*shown) {
      try {
        core::FloatingSnackBar::showWithType(*anchor, didTexts(pt).failed, core::SnackBarType::error);
      } catch (const std::exception&) {
      }
    }
  }
  didRunning().erase(bloc.get());
}

async::Future<bool> confirmSetupDMDataSourceEdit(std::shared_ptr<DocumentSetupBloc> bloc, Gtk::Widget& context,
                                                 Tsid dsId, std::function<bool()> sheetOpen,
                                                 std::vector<Tsid> tablesAfterEdit, DataSourceRemovalServices services) {
  if (!bloc || didRunning().count(bloc.get())) co_return false;
  didRunning().insert(bloc.get());
  const bool pt = didPortuguese(*bloc);
  auto shown = didShownFlag(context);
  Gtk::Widget* anchor = &context;
  bool result = false;
  try {
    const auto& state = bloc->state();
    const std::optional<Tsid> templateId = state.model.selectedDocumentId;
    if (state.kind == DocumentSetupStateKind::documentEdition) {
      if (templateId) {
        auto alive = [bloc, shown, dsId, templateId, sheetOpen] {
          return (!sheetOpen || sheetOpen()) && didStillOnScreen(*bloc, shown, false, dsId, templateId);
        };
        auto checking = checkDataSourceRemoval(didWarning(*anchor, shown, true, pt), dsId, *templateId, alive,
                                               services, tablesAfterEdit);
        result = co_await checking;
      }
    } else {
      result = true;
    }
  } catch (...) {
    didLogger().severe("Error deleting", platform::logging::errorText(std::current_exception()));
    if (*shown) {
      try {
        core::FloatingSnackBar::showWithType(*anchor, didTexts(pt).failed, core::SnackBarType::error);
      } catch (const std::exception&) {
      }
    }
    result = false;
  }
  didRunning().erase(bloc.get());
  co_return result;
}

// ---- the section -------------------------------------------------------------------------------------------------

struct DocumentInfoDataSources::State : std::enable_shared_from_this<DocumentInfoDataSources::State> {
  DocumentInfoDataSourcesInputs in;
  DocumentInfoDataSources* self = nullptr;
  async::LoopRef loop;
  platform::async::StreamSubscription following;
  std::vector<DMDataSource> shown;
  DocumentType type = DocumentType::free;
  bool first = true;
  bool changeable = true;
  int drawn = 0;
  Gtk::Label* requirement = nullptr;
  Gtk::Button* add = nullptr;
  Gtk::Box* body = nullptr;

  template <class F>
  void inLoop(F f) {
    if (auto* l = loop.get()) {
      async::Loop::Scope scope(*l);
      f();
    } else {
      f();
    }
  }
  bool pt() const { return didPortuguese(*in.bloc); }

  void follow(const DocumentSetupState& state) {
    const auto current = state.model.currentDocument();
    std::vector<DMDataSource> sources;
    DocumentType nextType = DocumentType::free;
    if (current) {
      sources = current->dmDataSources.values();
      nextType = current->type.value_or(DocumentType::free);
    }
    if (!first && sources == shown && nextType == type) return;
    first = false;
    shown = std::move(sources);
    type = nextType;
    std::weak_ptr<State> weak = weak_from_this();
    Glib::signal_idle().connect_once([weak] {
      if (auto s = weak.lock()) s->render();
    });
  }

  EditDataSourceRequest sheetFor(const std::optional<DMDataSource>& edited) {
    EditDataSourceRequest request = in.sheet;
    request.documentType = type;
    describeEditedDataSource(request, shown, edited);
    if (edited) {
      request.follow = in.bloc;
      std::weak_ptr<State> weak = weak_from_this();
      const Tsid dsId = edited->id;
      request.beforeConfirm = [weak, dsId](std::vector<Tsid> tables, std::function<bool()> open) -> async::Future<bool> {
        auto s = weak.lock();
        if (!s || !s->self) return async::Future<bool>::value(false);
        return confirmSetupDMDataSourceEdit(s->in.bloc, *s->self, dsId, std::move(open), std::move(tables), s->in.removal);
      };
    }
    return request;
  }

  void openSheet(std::optional<DMDataSource> edited) {
    if (!self) return;
    auto bloc = in.bloc;
    inLoop([&] {
      editDataSource(*self, sheetFor(edited), [bloc](EditedDataSource result) {
        CreateOrUpdateSetupDMDataSource event;
        event.name = result.name;
        event.tableList = result.tableList;
        event.moduleDSName = result.moduleDSName;
        event.rootTableId = result.rootTableId;
        event.dsId = result.dsId;
        if (!bloc->isClosed()) bloc->add(std::move(event));
      });
    });
  }

  void render() {
    if (!self) return;
    const auto texts = didTexts(pt());
    requirement->set_text(" (" + (type == DocumentType::form ? texts.mandatory : texts.optional) + ")");
    add->set_visible(changeable && (type == DocumentType::free || shown.empty()));
    for (auto* child : body->get_children()) body->remove(*child);
    const auto& scheme = core::mainTheme().colorScheme;
    if (shown.empty()) {
      auto* empty = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
      empty->set_name("dm_datasource_empty");
      empty->set_size_request(-1, static_cast<int>(std::max(199.0, in.minHeight.value_or(0))));
      empty->set_valign(Gtk::ALIGN_CENTER);
      auto* title = didLabel(texts.emptyTitle);
      title->set_xalign(0.5);
      didStyle(*title, "label { font-size: 18px; font-weight: 500; }");
      auto* text = didLabel(texts.emptyText);
      text->set_xalign(0.5);
      didStyle(*text, "label { color: " + core::cssColor(scheme.outline) + "; }");
      empty->pack_start(*title, false, false);
      empty->pack_start(*text, false, false);
      body->pack_start(*empty, true, true);
    } else {
      std::weak_ptr<State> weak = weak_from_this();
      bool firstRow = true;
      for (const auto& source : shown) {
        if (!firstRow) body->pack_start(*Gtk::manage(new Gtk::Separator()), false, false);
        firstRow = false;
        auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
        row->set_name("dm_datasource_row:" + source.id.toString());
        row->set_size_request(-1, 72);
        auto* badge = Gtk::manage(new core::IconLabel(kDidTableCodePoint, 20, scheme.onPrimaryContainer));
        badge->set_size_request(40, 40);
        badge->set_valign(Gtk::ALIGN_CENTER);
        didStyle(*badge, "label { border-radius: 20px; background: " + core::cssColor(scheme.primaryContainer) + "; }");
        row->pack_start(*badge, false, false);
        auto* text = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
        text->set_valign(Gtk::ALIGN_CENTER);
        text->pack_start(*didLabel(source.name), false, false);
        const auto count = static_cast<std::int64_t>(source.tables.size());
        auto* tables = didLabel(std::to_string(count) + "  " + (count == 1 ? texts.oneTable : texts.tables));
        didStyle(*tables, "label { color: " + core::cssColor(scheme.outline) + "; }");
        text->pack_start(*tables, false, false);
        row->pack_start(*text, true, true);
        if (type == DocumentType::free && changeable) {
          auto* edit = Gtk::manage(new Gtk::Button());
          edit->set_name("dm_datasource_edit:" + source.id.toString());
          edit->set_relief(Gtk::RELIEF_NONE);
          edit->set_valign(Gtk::ALIGN_CENTER);
          edit->add(*Gtk::manage(new core::IconLabel(kDidEditCodePoint, 20)));
          const DMDataSource edited = source;
          edit->signal_clicked().connect([weak, edited] {
            if (auto s = weak.lock()) s->openSheet(edited);
          });
          auto* remove = Gtk::manage(new Gtk::Button());
          remove->set_name("dm_datasource_delete:" + source.id.toString());
          remove->set_relief(Gtk::RELIEF_NONE);
          remove->set_valign(Gtk::ALIGN_CENTER);
          remove->add(*Gtk::manage(new core::IconLabel(core::outlinedDeleteIcon(), 20, scheme.error)));
          remove->signal_clicked().connect([weak, edited] {
            auto s = weak.lock();
            if (!s || !s->self) return;
            s->inLoop([&] {
              async::unawaited(confirmAndDeleteSetupDMDataSource(s->in.bloc, *s->self, edited, s->in.removal));
            });
          });
          row->pack_end(*remove, false, false);
          row->pack_end(*edit, false, false);
        }
        body->pack_start(*row, false, false);
      }
    }
    body->show_all();
    ++drawn;
  }
};

DocumentInfoDataSources::DocumentInfoDataSources(DocumentInfoDataSourcesInputs inputs)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), state_(std::make_shared<State>()) {
  auto& s = *state_;
  s.in = std::move(inputs);
  s.self = this;
  if (auto* loop = async::Loop::currentOrNull()) s.loop = loop->ref();
  if (!s.in.sheet.locale) s.in.sheet.locale = core::Locale(s.pt() ? "pt" : "en");
  set_name("dm_datasource_section");
  const auto texts = didTexts(s.pt());
  auto* header = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0));
  auto* title = didLabel(texts.title);
  didStyle(*title, "label { font-weight: bold; }");
  header->pack_start(*title, false, false);
  s.requirement = didLabel("");
  didStyle(*s.requirement, "label { font-style: italic; }");
  header->pack_start(*s.requirement, false, false);
  s.add = Gtk::manage(new Gtk::Button());
  s.add->set_name("dm_datasource_add");
  s.add->set_valign(Gtk::ALIGN_CENTER);
  s.add->set_size_request(40, 40);
  s.add->add(*Gtk::manage(new core::IconLabel(kDidAddCodePoint, 20, core::mainTheme().colorScheme.onPrimary)));
  didStyle(*s.add, "button { border-radius: 20px; min-width: 0; min-height: 0; padding: 0; background: " +
                       core::cssColor(core::mainTheme().colorScheme.primary) + "; }");
  std::weak_ptr<State> weak = state_;
  s.add->signal_clicked().connect([weak] {
    if (auto st = weak.lock()) st->openSheet(std::nullopt);
  });
  header->pack_end(*s.add, false, false);
  pack_start(*header, false, false);
  s.body = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
  pack_start(*s.body, true, true);
  show_all();
  s.follow(s.in.bloc->state());
  s.render();
  s.inLoop([&] {
    s.following = s.in.bloc->stream().listen([weak](DocumentSetupState state) {
      if (auto st = weak.lock()) st->follow(state);
    });
  });
}

DocumentInfoDataSources::~DocumentInfoDataSources() {
  state_->self = nullptr;
  state_->following.cancel().ignore();
}

int DocumentInfoDataSources::drawn() const { return state_->drawn; }

void DocumentInfoDataSources::setMinHeight(std::optional<double> height) {
  auto& s = *state_;
  if (s.in.minHeight == height) return;
  s.in.minHeight = height;
  if (s.shown.empty()) s.inLoop([&] { s.render(); });
}

std::optional<double> DocumentInfoDataSources::minHeight() const { return state_->in.minHeight; }

void DocumentInfoDataSources::setChangeable(bool changeable) {
  auto& s = *state_;
  if (s.changeable == changeable) return;
  s.changeable = changeable;
  s.inLoop([&] { s.render(); });
}

}  // namespace veltra::document_manager
