#include "veltra/document_manager/free_document/widgets/create_dv_dialogs/ds_dialog.h"

#include <algorithm>

#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include "veltra/core/shared/models/formulas/formula_values.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/module_pieces.h"
#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/document_manager/document_setup/columns_body.h"
#include "veltra/document_manager/document_setup/create_data_view_dialog.h"
#include "veltra/persistence/data_sources/formulas/data_view_data_reference_path_resolver.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/ui/signal_handlers.h"

namespace veltra::document_manager {

namespace async = platform::async;
using platform::ui::connectHandler;

namespace {

const char* dsText(bool pt, const char* en, const char* ptText) { return pt ? ptText : en; }

void dsStyle(Gtk::Widget& widget, const std::string& css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

// ---- the choices ----

void DsDialogChoices::chooseDisplay(DataViewDisplayType display) {
  display_ = display;
  if (display == DataViewDisplayType::list && related_) {
    if (action_ == DataViewActionType::readAndWrite) action_ = DataViewActionType::readOnly;
    if (source_ == DataViewSourceType::single) source_ = DataViewSourceType::all;
  }
  fixDataRowAction();
}

void DsDialogChoices::chooseSource(DataViewSourceType source) {
  source_ = source;
  fixDataRowAction();
}

void DsDialogChoices::chooseAction(std::optional<DataViewActionType> action) {
  if (action) action_ = action;
}

void DsDialogChoices::fixDataRowAction() {
  // A single entry of this document's rows writes them; of all data it only reads.
  if (display_ == DataViewDisplayType::entry && source_)
    action_ = *source_ == DataViewSourceType::all ? DataViewActionType::readOnly : DataViewActionType::readAndWrite;
}

bool DsDialogChoices::readEnabled() const {
  return !(display_ == DataViewDisplayType::entry && source_ == DataViewSourceType::single);
}

bool DsDialogChoices::writeEnabled() const {
  if (display_ == DataViewDisplayType::entry && source_ == DataViewSourceType::all) return false;
  return !(display_ == DataViewDisplayType::list && related_);
}

std::string dsDialogTitle(DsSteps step, std::optional<DataViewDisplayType> display, bool pt) {
  if (step == DsSteps::types) return dsText(pt, "Data source", "Fonte de dados");
  if (display == DataViewDisplayType::entry) return dsText(pt, "Column", "Coluna");
  return dsText(pt, "List", "Listagem");
}

DataViewActionType dsColumnsAccess(std::optional<DataViewActionType> chosen, const std::optional<DMDataView>& existing) {
  if (chosen) return *chosen;
  return existing && existing->readOnly() ? DataViewActionType::readOnly : DataViewActionType::readAndWrite;
}

std::shared_ptr<const TemplateFormatEvent> dsCreateEvent(const DsDialogChoices& choices, const FieldSelection& columns,
                                                         const VirtualColumnsSelection& virtuals,
                                                         const DMDataSource& source, Point position) {
  if (!choices.nextEnabled()) return nullptr;
  auto event = std::make_shared<CreateDMDataView>();
  event->selectedColumns = columns;
  event->virtualColumns = virtuals;
  event->sourceType = *choices.source();
  event->actionType = *choices.action();
  event->dataSource = source;
  event->displayType = *choices.display();
  event->position = position;
  return event;
}

std::shared_ptr<const TemplateFormatEvent> dsUpdateEvent(Tsid dmDataViewId, const FieldSelection& columns,
                                                         const VirtualColumnsSelection& virtuals) {
  auto event = std::make_shared<UpdateDMDataView>();
  event->dmDataViewId = dmDataViewId;
  event->selectedColumns = columns;
  event->virtualColumns = virtuals;
  event->selectUpdatedElements = true;
  return event;
}

// ---- the dialog ----

namespace {

struct DsRun : std::enable_shared_from_this<DsRun> {
  TemplateFormatBloc* bloc = nullptr;
  DsDialogInputs inputs;
  DsDialogServices services;
  DsDialogChoices choices{false};
  DsSteps step = DsSteps::types;
  std::shared_ptr<core::DialogWithScaffoldMessager> dialog;
  Gtk::Box* frame = nullptr;
  Gtk::Label* title = nullptr;
  Gtk::Box* body = nullptr;
  std::shared_ptr<FieldSelection> selected = std::make_shared<FieldSelection>();
  std::shared_ptr<VirtualColumnsSelection> virtuals = std::make_shared<VirtualColumnsSelection>();
  flows::FormulaContexts contexts;
  async::Completer<void> done;
  bool finished = false;
  // The types step's widgets, refreshed after every choice.
  std::vector<std::pair<DataViewDisplayType, Gtk::ToggleButton*>> displayCards;
  Gtk::RadioButton *single = nullptr, *all = nullptr, *read = nullptr, *write = nullptr;
  Gtk::Button* next = nullptr;
  bool filling = false;

  void finish() {
    if (finished) return;
    finished = true;
    if (dialog) dialog->hide();
    done.complete();
  }
};

void dsRefreshTypes(DsRun& r) {
  r.filling = true;
  const auto& c = r.choices;
  for (auto& [value, card] : r.displayCards) {
    card->set_active(c.display() == value);
    dsStyle(*card, c.display() == value ? "button { border: 2px solid #1B6BB8; background: rgba(27,107,184,0.08); }"
                                        : "button { border: 1px solid #C4C6D0; }");
  }
  if (c.source()) (*c.source() == DataViewSourceType::single ? r.single : r.all)->set_active(true);
  if (c.action()) (*c.action() == DataViewActionType::readOnly ? r.read : r.write)->set_active(true);
  r.read->set_sensitive(c.readEnabled());
  r.write->set_sensitive(c.writeEnabled());
  r.read->set_opacity(c.readEnabled() ? 1.0 : 0.4);
  r.write->set_opacity(c.writeEnabled() ? 1.0 : 0.4);
  r.next->set_sensitive(c.nextEnabled());
  r.filling = false;
}

Gtk::Label* dsLabel(const std::string& text, bool bold = false) {
  auto* l = Gtk::manage(new Gtk::Label());
  if (bold) l->set_markup("<b>" + Glib::Markup::escape_text(text).raw() + "</b>");
  else l->set_text(text);
  l->set_xalign(0);
  return l;
}

void dsShowColumns(std::shared_ptr<DsRun> run);

void dsBuildTypes(std::shared_ptr<DsRun> run) {
  auto& r = *run;
  const bool pt = r.services.portuguese;
  std::weak_ptr<DsRun> weak = run;
  auto* scroller = Gtk::manage(new Gtk::ScrolledWindow());
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12));
  box->pack_start(*dsLabel(dsText(pt, "Data display type", "Tipo de apresentação dos seus dados"), true), Gtk::PACK_SHRINK);
  auto* cards = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
  cards->set_homogeneous(true);
  for (auto value : {DataViewDisplayType::list, DataViewDisplayType::entry}) {
    auto* card = Gtk::manage(new Gtk::ToggleButton());
    card->set_size_request(-1, 150);
    card->set_name(value == DataViewDisplayType::list ? "dm_dataview_display_list" : "dm_dataview_display_entry");
    auto* inner = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
    inner->set_valign(Gtk::ALIGN_CENTER);
    inner->pack_start(*Gtk::manage(new core::IconLabel(value == DataViewDisplayType::list ? 0xE896 : 0xE8F4, 40)),
                      Gtk::PACK_SHRINK);
    inner->pack_start(*Gtk::manage(new Gtk::Label(value == DataViewDisplayType::list ? dsText(pt, "List", "Listagem")
                                                                                     : dsText(pt, "Single entry", "Entrada única"))),
                      Gtk::PACK_SHRINK);
    card->add(*inner);
    connectHandler(card->signal_clicked(), [weak, value] {
      auto r = weak.lock();
      if (!r || r->filling) return;
      r->choices.chooseDisplay(value);
      dsRefreshTypes(*r);
    });
    cards->pack_start(*card, true, true);
    r.displayCards.emplace_back(value, card);
  }
  box->pack_start(*cards, Gtk::PACK_SHRINK);
  box->pack_start(*dsLabel(dsText(pt, "What filter do you want to apply to the data", "Que filtro quer aplicar aos dados"), true),
                  Gtk::PACK_SHRINK);
  Gtk::RadioButton::Group sources, modes;
  r.single = Gtk::manage(new Gtk::RadioButton(sources, dsText(pt, "Created from document", "Criados a partir do documento")));
  r.all = Gtk::manage(new Gtk::RadioButton(sources, dsText(pt, "All data", "Todos os dados")));
  r.single->set_name("dm_dataview_source_single");
  r.all->set_name("dm_dataview_source_all");
  // No choice until the user makes one: a hidden member of the group holds it.
  auto* noSource = Gtk::manage(new Gtk::RadioButton(sources));
  noSource->set_active(true);
  box->pack_start(*r.single, Gtk::PACK_SHRINK);
  box->pack_start(*r.all, Gtk::PACK_SHRINK);
  box->pack_start(*dsLabel(dsText(pt, "Template type", "Tipo de modelo"), true), Gtk::PACK_SHRINK);
  r.read = Gtk::manage(new Gtk::RadioButton(modes, dsText(pt, "Read", "Leitura")));
  r.write = Gtk::manage(new Gtk::RadioButton(modes, dsText(pt, "Write", "Escrita")));
  r.read->set_name("dm_dataview_mode_view");
  r.write->set_name("dm_dataview_mode_write");
  auto* noMode = Gtk::manage(new Gtk::RadioButton(modes));
  noMode->set_active(true);
  box->pack_start(*r.read, Gtk::PACK_SHRINK);
  box->pack_start(*r.write, Gtk::PACK_SHRINK);
  for (auto [radio, value] : {std::pair{r.single, DataViewSourceType::single}, std::pair{r.all, DataViewSourceType::all}})
    connectHandler(radio->signal_toggled(), [weak, radio = radio, value = value] {
      auto r = weak.lock();
      if (!r || r->filling || !radio->get_active()) return;
      r->choices.chooseSource(value);
      dsRefreshTypes(*r);
    });
  for (auto [radio, value] : {std::pair{r.read, DataViewActionType::readOnly}, std::pair{r.write, DataViewActionType::readAndWrite}})
    connectHandler(radio->signal_toggled(), [weak, radio = radio, value = value] {
      auto r = weak.lock();
      if (!r || r->filling || !radio->get_active()) return;
      r->choices.chooseAction(value);
      dsRefreshTypes(*r);
    });
  scroller->add(*box);
  r.body->pack_start(*scroller, true, true);
  auto* bar = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  auto* cancel = Gtk::manage(new Gtk::Button(dsText(pt, "Cancel", "Cancelar")));
  cancel->set_name("dm_dataview_cancel");
  r.next = Gtk::manage(new Gtk::Button(dsText(pt, "Next", "Seguinte")));
  r.next->set_name("dm_dataview_next");
  r.next->get_style_context()->add_class("suggested-action");
  bar->pack_end(*r.next, Gtk::PACK_SHRINK);
  bar->pack_end(*cancel, Gtk::PACK_SHRINK);
  r.body->pack_end(*bar, Gtk::PACK_SHRINK);
  connectHandler(cancel->signal_clicked(), [weak] {
    if (auto r = weak.lock()) r->finish();
  });
  connectHandler(r.next->signal_clicked(), [weak] {
    auto r = weak.lock();
    if (!r || !r->choices.nextEnabled()) return;
    dsShowColumns(r);
  });
  r.next->set_can_default(true);
  r.dialog->set_default(*r.next);
  r.body->show_all();
  noSource->hide();
  noMode->hide();
  dsRefreshTypes(r);
}

// The columns step is designed 808 tall, more than the default 720 window: over a shorter window it takes the
// window's height less a margin, so that Add stays on the screen; its lists scroll.
int dsColumnsHeight(Gtk::Window& dialog) {
  constexpr int kDesigned = 808, kLeast = 480, kAround = 48;
  int height = kDesigned;
  if (auto* parent = dialog.get_transient_for(); parent && parent->get_height() >= kLeast + kAround)
    height = std::min(height, parent->get_height() - kAround);
  return height;
}

void dsShowColumns(std::shared_ptr<DsRun> run) {
  auto& r = *run;
  const bool pt = r.services.portuguese;
  r.step = DsSteps::columns;
  const int height = dsColumnsHeight(*r.dialog);
  r.dialog->set_size_request(1145, height);
  r.frame->set_size_request(1145 - 32, height - 32);
  r.title->set_text(dsDialogTitle(DsSteps::columns, r.choices.display(), pt));
  for (auto* child : r.body->get_children()) {
    r.body->remove(*child);
    delete child;
  }
  // The write and view cards under the header, as wide as the step's content.
  constexpr int kHeaderWidth = 1097;
  auto* cards = Gtk::manage(new core::ActionTypeCards(kHeaderWidth, *core::lookupCoreLocalizations(core::Locale(pt ? "pt" : "en"))));
  r.body->pack_start(*cards, Gtk::PACK_SHRINK);
  std::weak_ptr<DsRun> weak = run;
  ColumnsBodyInputs in;
  in.width = kHeaderWidth;
  in.dmDataSource = r.inputs.dataSource;
  in.bottomBarHeight = 48;
  in.selectedColumns = r.selected;
  in.virtualColumns = r.virtuals;
  in.onSelectionChanged = [weak](const FieldSelection& selection) {
    if (auto rr = weak.lock()) *rr->selected = selection;
    return true;
  };
  in.onApply = [weak] {
    auto rr = weak.lock();
    if (!rr || rr->finished) return;
    std::shared_ptr<const TemplateFormatEvent> event =
        rr->inputs.existing ? dsUpdateEvent(rr->inputs.existing->id, *rr->selected, *rr->virtuals)
                            : dsCreateEvent(rr->choices, *rr->selected, *rr->virtuals, rr->inputs.dataSource,
                                            rr->inputs.position);
    if (event) rr->bloc->add(std::move(event));
  };
  in.onClose = [weak] {
    if (auto rr = weak.lock()) rr->finish();
  };
  in.actionType = dsColumnsAccess(r.choices.action(), r.inputs.existing);
  in.cancelLabel = dsText(pt, "Cancel", "Cancelar");
  in.applyLabel = r.inputs.existing ? dsText(pt, "Save", "Guardar") : dsText(pt, "Add", "Adicionar");
  in.closeOnApply = true;
  in.mainTableOnly = false;
  in.displayType = r.choices.display();
  in.dataView = r.inputs.dataView;
  in.initialTableId = r.inputs.sourceTableId;
  if (r.inputs.existing)
    for (const auto& tableId : r.inputs.existing->selectedColumns.keys())
      in.initialSelectedColumnIds[tableId] = *r.inputs.existing->selectedColumns.find(tableId);
  in.formulaContexts = r.contexts;
  in.dataSourceService = r.services.dataSources;
  in.formulaFields = r.services.formulaFields;
  in.portuguese = pt;
  auto* columns = Gtk::manage(new ColumnsBody(std::move(in)));
  r.body->pack_start(*columns, true, true);
  r.body->show_all();
  columns->applyButton().set_can_default(true);
  r.dialog->set_default(columns->applyButton());
}

async::Future<void> dsPrepare(std::weak_ptr<DsRun> weak) {
  auto r = weak.lock();
  if (!r) co_return;
  const bool pt = r->services.portuguese;
  flows::FormulaContexts contexts;
  if (r->inputs.documentCoordinateId)
    contexts.push_back(std::make_shared<const core::FormulaContext>(*r->inputs.documentCoordinateId,
                                                                   dsText(pt, "Document", "Documento")));
  bool failed = false;
  auto dataView = r->inputs.dataView;
  auto services = r->services;
  auto source = r->inputs.dataSource;
  r.reset();
  if (dataView) {
    try {
      if (services.dataViewCoordinateId) {
        auto finding = services.dataViewCoordinateId(dataView);
        auto coordinate = co_await finding;
        if (!coordinate) throw std::runtime_error("the data view has no artifact coordinate");
        contexts.push_back(std::make_shared<const persistence::data_sources::DataViewFormulaContext>(
            *coordinate, dsText(pt, "Data view", "Visualização de dados")));
      }
      auto preparing = prepareDataViewFields(services.dataSources, source, dataView, services.references, services.formulas);
      auto prepared = co_await preparing;
      if (auto rr = weak.lock(); rr && !rr->finished) *rr->virtuals = std::move(prepared.virtualColumns);
    } catch (...) {
      failed = true;
      platform::logging::Logger("DsDialog").warning("The data view's columns could not be prepared",
                                                    platform::logging::errorText(std::current_exception()));
    }
  }
  auto rr = weak.lock();
  // A dialog closed meanwhile keeps nothing.
  if (!rr || rr->finished) co_return;
  rr->contexts = std::move(contexts);
  if (rr->step == DsSteps::columns) dsShowColumns(rr);
  if (failed)
    Glib::signal_idle().connect_once([weak, pt] {
      auto r3 = weak.lock();
      if (!r3 || r3->finished || !r3->dialog) return;
      core::FloatingSnackBar::showOn(r3->dialog->messageHost(), dsText(pt, "An error occurred.", "Ocorreu um erro."),
                                     core::SnackBarType::error);
    });
}

}  // namespace

async::Future<void> showDsDialog(Gtk::Widget& context, TemplateFormatBloc& bloc, DsDialogInputs inputs,
                                 DsDialogServices services) {
  auto run = std::make_shared<DsRun>();
  run->bloc = &bloc;
  run->inputs = std::move(inputs);
  run->services = std::move(services);
  run->choices = DsDialogChoices(!run->inputs.dataSource.relatedTables().empty());
  if (run->inputs.existing && run->inputs.initialDisplayType)
    run->choices.chooseDisplay(*run->inputs.initialDisplayType);
  run->step = run->inputs.initialStep.value_or(DsSteps::types);
  const bool pt = run->services.portuguese;

  auto* frame = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
  frame->set_name("dm_ds_dialog");
  frame->set_margin_start(16);
  frame->set_margin_end(16);
  frame->set_margin_top(16);
  frame->set_margin_bottom(16);
  frame->set_size_request(620 - 32, 671 - 32);
  auto* header = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0));
  header->set_size_request(-1, 48);
  run->title = Gtk::manage(new Gtk::Label(dsDialogTitle(run->step, run->choices.display(), pt)));
  run->title->set_xalign(0);
  dsStyle(*run->title, "label { font-size: 22px; font-weight: 500; }");
  header->pack_start(*run->title, true, true);
  auto* close = Gtk::manage(new Gtk::Button());
  close->set_name("dm_ds_dialog_close");
  close->set_relief(Gtk::RELIEF_NONE);
  close->add(*Gtk::manage(new core::IconLabel(0xE5CD, 24)));
  header->pack_end(*close, Gtk::PACK_SHRINK);
  frame->pack_start(*header, Gtk::PACK_SHRINK);
  run->body = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12));
  frame->pack_start(*run->body, true, true);
  run->frame = frame;

  run->dialog = std::make_shared<core::DialogWithScaffoldMessager>(frame);
  auto& dialog = *run->dialog;
  dialog.set_name("dm_ds_dialog_window");
  dialog.set_title(run->title->get_text());
  dialog.set_modal(true);
  dialog.set_resizable(false);
  dsStyle(dialog, "dialog, window { background-color: #FFFFFF; }");
  if (auto* top = dynamic_cast<Gtk::Window*>(context.get_toplevel()); top && top->get_is_toplevel())
    dialog.set_transient_for(*top);
  std::weak_ptr<DsRun> weak = run;
  connectHandler(close->signal_clicked(), [weak] {
    if (auto r = weak.lock()) r->finish();
  });
  // Escape and the window's close send nothing.
  connectHandler(dialog.signal_response(), [weak](int) {
    if (auto r = weak.lock()) r->finish();
  });
  connectHandler(dialog.signal_hide(), [run] {
    Glib::signal_idle().connect_once([run] { run->dialog.reset(); });
  });
  if (run->step == DsSteps::types) {
    dsBuildTypes(run);
  } else {
    auto* spinner = Gtk::manage(new Gtk::Spinner());
    spinner->set_size_request(33, 33);
    spinner->start();
    run->body->pack_start(*spinner, true, true);
    run->dialog->set_size_request(1145, dsColumnsHeight(*run->dialog));
  }
  dialog.show_all();
  dialog.present();
  auto answer = run->done.future();
  if (run->step == DsSteps::columns) {
    async::unawaited(dsPrepare(weak));
  } else {
    // A new data view offers only the document's context.
    if (run->inputs.documentCoordinateId)
      run->contexts.push_back(std::make_shared<const core::FormulaContext>(*run->inputs.documentCoordinateId,
                                                                          dsText(pt, "Document", "Documento")));
  }
  return answer;
}

OpenDataSourceEditor dataSourceEditorOf(TemplateFormatBloc& bloc, DsDialogServices services) {
  TemplateFormatBloc* editor = &bloc;
  return [editor, services](Gtk::Widget& context, Tsid dmDataViewId, std::optional<DataViewDisplayType> display,
                            std::optional<Tsid> sourceTableId) {
    const auto& state = editor->state();
    if (!state.isFormatting() && !state.isPresentation()) return;
    const auto& model = state.model();
    const auto* view = model.templateDocument.dmDataViews.find(dmDataViewId);
    if (!view) return;
    const auto* source = model.templateDocument.dmDataSources.find(view->dmDataSourceId);
    if (!source) return;
    const auto* open = model.dataViewsByDMDataViewId.find(dmDataViewId);
    if (!open || !*open) return;
    DsDialogInputs inputs;
    inputs.documentCoordinateId = model.documentArtifactCoordinateId;
    inputs.dataSource = *source;
    inputs.existing = *view;
    inputs.initialStep = DsSteps::columns;
    inputs.dataView = *open;
    inputs.initialDisplayType = display;
    inputs.sourceTableId = display == DataViewDisplayType::list ? sourceTableId : std::nullopt;
    async::unawaited(showDsDialog(context, *editor, std::move(inputs), services));
  };
}

}  // namespace veltra::document_manager
