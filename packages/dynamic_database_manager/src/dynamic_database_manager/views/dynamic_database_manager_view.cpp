#include "veltra/dynamic_database_manager/designer/dynamic_database_manager_view.h"

#include <gtkmm/checkbutton.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/image.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/spinbutton.h>
#include <gtkmm/stylecontext.h>
#include <glibmm/main.h>
#include <pangomm/layout.h>

#include <veltra/core/shared/l10n/core_localizations.h>
#include <veltra/core/shared/theme/app_theme.h>
#include <veltra/core/shared/widgets/dialogs.h>
#include <veltra/persistence/models/dynamic_database/column_types.h>
#include <veltra/platform/locator/locator.h>
#include <veltra/platform/logging/logging.h>

#include "veltra/dynamic_database_manager/designer/option_set_dialog.h"
#include "veltra/dynamic_database_manager/designer/relation_dialog.h"
#include "veltra/dynamic_database_manager/designer/table_graph_painting.h"
#include "veltra/dynamic_database_manager/l10n/designer_dialog_texts.h"
#include "veltra/dynamic_database_manager/dynamic_database_manager_registration.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <regex>
#include <set>

namespace veltra::dynamic_database_manager {

namespace {

template <class E, class... A>
void send(const std::shared_ptr<DynamicDatabaseManagerBloc>& bloc, A&&... args) {
  if (!bloc->isClosed()) bloc->add<E>(std::forward<A>(args)...);
}

std::string keyFor(const char* control, Tsid id) { return std::string("ddm_column_") + control + ":" + id.toDecimal(); }

// What a column's name field keeps of typed text: at most 30 characters, and only a text that begins with an
// ASCII letter or "_".
std::string columnNameInput(std::string text) {
  if (text.size() > 30) text.resize(30);
  static const std::regex pattern("^[a-zA-Z_].*");
  return std::regex_match(text, pattern) ? text : std::string();
}

}  // namespace

// ---- the graph ----

TableGraphArea::TableGraphArea(std::shared_ptr<DynamicDatabaseManagerBloc> bloc) : bloc_(std::move(bloc)) {
  set_name("ddm_graph");
  set_size_request(240, 360);
  // Takes the focus when pressed, so Delete reaches it.
  set_can_focus(true);
  add_events(Gdk::KEY_PRESS_MASK);
  // The open-details glyph; the open-form one waits for the documents module's transient form.
  icons_ = create_pango_layout("\xee\xa2\xb8");  // U+E8B8
  Pango::FontDescription iconFont("Material Symbols Outlined");
  iconFont.set_absolute_size(24 * PANGO_SCALE);
  icons_->set_font_description(iconFont);
  controller()->addListener([this] { relayout(); });
  controller()->setScaleChanged([this](double scale) {
    if (onScaleChanged) onScaleChanged(scale);
  });
  setNodePainter([this](const Cairo::RefPtr<Cairo::Context>& cr, const platform::ui::ForceGraphNode& n) {
    auto id = tables_.tableOf(n.key);
    if (!id) return;
    auto& name = names_[n.key];
    if (!name) name = nameLayout(tables_.table(*id)->name);
    paintTableCard(cr, name, icons_, n.width, selected_ == id);
  });
  setEdgePainter([this](const Cairo::RefPtr<Cairo::Context>& cr, const platform::ui::ForceGraphEdge& e,
                        GraphPoint from, GraphPoint to) {
    const bool highlighted = selected_ && (tables_.tableOf(e.a) == selected_ || tables_.tableOf(e.b) == selected_);
    paintConnector(cr, from, to, highlighted);
  });
  setNodePressed([this](GraphNodeKey key, GraphPoint) {
    selected_ = tables_.tableOf(key);
    queue_draw();
  });
  setNodeTapped([this](GraphNodeKey key, GraphPoint) {
    auto id = tables_.tableOf(key);
    if (!id) return;
    if (onTablePicked) onTablePicked(*id);
    else send<SelectTable>(bloc_, *id);
  });
}

Glib::RefPtr<Pango::Layout> TableGraphArea::nameLayout(const std::string& name) {
  auto layout = create_pango_layout(name);
  const auto& style = core::mainTheme().textTheme.titleMedium;
  Pango::FontDescription font(style.fontFamily.empty() ? std::string(core::kFontFamily) : style.fontFamily);
  font.set_absolute_size(style.fontSize * PANGO_SCALE);
  font.set_weight(static_cast<Pango::Weight>(style.fontWeight));
  layout->set_font_description(font);
  return layout;
}

double TableGraphArea::cardWidth(const DynamicTable& table) {
  int w = 0, h = 0;
  nameLayout(table.name)->get_pixel_size(w, h);
  return tableCardWidth(w);
}

void TableGraphArea::showModel(const DDMBlocModel& model) {
  tables_.sync(*controller(), model, [this](const DynamicTable& t) { return cardWidth(t); });
  std::erase_if(names_, [&](const auto& entry) { return !controller()->node(entry.first); });
  modelShown_ = true;
  applySaved();
  relayout();
}

void TableGraphArea::showPositions(const GraphViewerState& state) {
  if (state.status != GraphViewerStateStatus::loaded) return;
  saved_ = state;
  applySaved();
}

void TableGraphArea::applySaved() {
  if (!saved_ || !modelShown_) return;
  if (!positionsApplied_ && !saved_->nodePositions.empty()) {
    positionsApplied_ = true;
    applyNodePositions(*controller(), tables_, saved_->nodePositions);
  }
  if (!scaleApplied_) {
    scaleApplied_ = true;
    controller()->setScale(saved_->scale);
  }
}

void TableGraphArea::on_size_allocate(Gtk::Allocation& allocation) {
  platform::ui::ForceGraphView::on_size_allocate(allocation);
  relayout();
}

void TableGraphArea::relayout() {
  layout_ = screenLayout(*controller(), tables_, get_allocated_width(), get_allocated_height(), selected_);
}

bool TableGraphArea::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  cr->set_source_rgb(0.97, 0.97, 0.98);
  cr->paint();
  if (modelShown_ && controller()->nodes().empty()) {
    // No table yet: the canvas says how to make one rather than stay blank.
    auto hint = create_pango_layout(bloc_->texts()->texts().noTablesYet);
    hint->set_width(std::max(0, get_allocated_width() - 48) * PANGO_SCALE);
    hint->set_alignment(Pango::ALIGN_CENTER);
    hint->set_wrap(Pango::WRAP_WORD);
    int w = 0, h = 0;
    hint->get_pixel_size(w, h);
    cr->set_source_rgb(0.42, 0.45, 0.52);
    cr->move_to(24, (get_allocated_height() - h) / 2.0);
    hint->show_in_cairo_context(cr);
  }
  return platform::ui::ForceGraphView::on_draw(cr);
}

void TableGraphArea::clearSelection() {
  selected_.reset();
  relayout();
  queue_draw();
}

bool TableGraphArea::on_key_press_event(GdkEventKey* event) {
  const auto modifiers = event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SHIFT_MASK);
  if (modifiers == GDK_CONTROL_MASK && (event->keyval == GDK_KEY_n || event->keyval == GDK_KEY_N)) {
    if (onCreateRequested) onCreateRequested();
    return true;
  }
  const bool remove = event->keyval == GDK_KEY_Delete || event->keyval == GDK_KEY_KP_Delete ||
                      event->keyval == GDK_KEY_BackSpace;
  if (!remove || (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK))) return platform::ui::ForceGraphView::on_key_press_event(event);
  // Without a selection the key does nothing.
  if (selected_ && onDeleteRequested) onDeleteRequested(*selected_);
  return true;
}

bool TableGraphArea::on_button_press_event(GdkEventButton* event) {
  if (event->button == 1) grab_focus();
  bool handled = platform::ui::ForceGraphView::on_button_press_event(event);
  controller()->parkAll();
  return handled;
}

bool TableGraphArea::on_button_release_event(GdkEventButton* event) {
  const bool dragged = controller()->held().has_value();
  bool handled = platform::ui::ForceGraphView::on_button_release_event(event);
  controller()->parkAll();
  if (dragged && onPositionsChanged) onPositionsChanged(positions());
  return handled;
}

bool TableGraphArea::on_scroll_event(GdkEventScroll* event) {
  // A notch of the wheel counts as 50 pixels of scrolling, as a smooth scroll step does.
  constexpr double kStep = 50;
  double dx = 0, dy = 0;
  if (event->direction == GDK_SCROLL_UP) dy = -kStep;
  else if (event->direction == GDK_SCROLL_DOWN) dy = kStep;
  else if (event->direction == GDK_SCROLL_SMOOTH) {
    dx = event->delta_x * kStep;
    dy = event->delta_y * kStep;
  } else {
    return false;
  }
  GdkDevice* device = gdk_event_get_source_device(reinterpret_cast<GdkEvent*>(event));
  if (device && gdk_device_get_source(device) == GDK_SOURCE_TOUCHPAD) {
    controller()->panBy(dx, dy);
    return true;
  }
  if (dy == 0 || get_allocated_width() <= 0) return true;
  controller()->wheelZoom({event->x - get_allocated_width() / 2.0, event->y - get_allocated_height() / 2.0}, dy);
  return true;
}

// ---- the screen ----

DynamicDatabaseManagerView::DynamicDatabaseManagerView(std::shared_ptr<DynamicDatabaseManagerBloc> bloc,
                                                       std::shared_ptr<GraphViewerStateCubit> graph,
                                                       DesignerPageOptions options)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL),
      bloc_(std::move(bloc)),
      graphState_(std::move(graph)),
      graph_(bloc_),
      options_(std::move(options)) {
  set_name("ddm_designer");
  message_.set_name("ddm_message");
  message_.set_halign(Gtk::ALIGN_START);
  message_.set_line_wrap(true);
  message_.set_no_show_all(true);
  message_.get_style_context()->add_class("error");
  if (showsGraph()) {
    // Beside the details, these take the width their rows need and the graph the rest.
    auto* left = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
    left->set_border_width(12);
    createTable_.set_label(t().newTable);
    createTable_.set_name("ddm_create_table");
    createTable_.set_halign(Gtk::ALIGN_START);
    createTable_.signal_clicked().connect([this] {
      if (options_.openNewTable) moveOn(options_.openNewTable);
      else send<CreateTable>(bloc_);
    });
    left->pack_start(createTable_, false, false);
    if (!showsDetails()) left->pack_start(message_, false, false);
    left->pack_start(graph_, true, true);
    graph_.onDeleteRequested = [this](Tsid id) { confirmDeleteTable(id); };
    // As the "New table" button, which waits until the designer has loaded.
    graph_.onCreateRequested = [this] {
      if (createTable_.get_sensitive()) createTable_.clicked();
    };
    pack_start(*left, true, true);
    if (options_.openDetails) {
      // A picked table opens once the state has it selected; the open one opens at once.
      graph_.onTablePicked = [this](Tsid id) {
        const auto& now = bloc_->state();
        if (now.isLoaded() && now.model->selectedTableId() == id) return moveOn(options_.openDetails);
        opening_ = id;
        send<SelectTable>(bloc_, id);
      };
    }
  }
  if (showsDetails()) buildDetails();
  if (options_.awaitNewTable) {
    tablesBefore_.emplace();
    if (bloc_->state().isLoaded())
      for (const auto& [id, table] : bloc_->state().model->tables()) tablesBefore_->insert(id);
  }
  listen();
}

void DynamicDatabaseManagerView::buildDetails() {
  if (showsGraph()) pack_start(*Gtk::manage(new Gtk::Separator(Gtk::ORIENTATION_VERTICAL)), false, false);
  details_.set_spacing(8);
  details_.set_border_width(12);
  // Narrow windows scroll the rows rather than cut them off.
  details_.set_size_request(300, -1);
  title_.set_name("ddm_table_name");
  title_.set_halign(Gtk::ALIGN_START);
  title_.get_style_context()->add_class("title-large");
  addColumn_.set_label(t().newColumn);
  addColumn_.set_name("ddm_add_column");
  addColumn_.set_halign(Gtk::ALIGN_START);
  // Shown with a table's details only.
  addColumn_.set_no_show_all(true);
  addColumn_.signal_clicked().connect([this] { send<AddColumn>(bloc_); });
  rows_.set_name("ddm_rows");
  rows_.set_row_spacing(6);
  rows_.set_column_spacing(12);
  auto* scroll = Gtk::manage(new Gtk::ScrolledWindow());
  scroll->set_name("ddm_rows_scroll");
  scroll->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
  scroll->set_propagate_natural_width(true);
  scroll->add(rows_);
  settingsToggle_.set_name("ddm_table_settings");
  settingsToggle_.set_image_from_icon_name("emblem-system-symbolic");
  settingsToggle_.set_relief(Gtk::RELIEF_NONE);
  settingsToggle_.set_tooltip_text(t().tableSettings);
  settingsToggle_.set_no_show_all(true);
  settingsToggle_.signal_clicked().connect([this] { send<ChangeSideSheetVisibility>(bloc_, true); });
  auto* heading = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
  if (options_.closeDetails) {
    back_.set_name("ddm_details_back");
    back_.set_image_from_icon_name("go-previous-symbolic");
    back_.set_relief(Gtk::RELIEF_NONE);
    back_.set_valign(Gtk::ALIGN_CENTER);
    back_.set_tooltip_text(t().backToTables);
    back_.signal_clicked().connect([this] {
      movedOn_ = true;
      moveOn(options_.closeDetails);
    });
    heading->pack_start(back_, false, false);
  }
  heading->pack_start(title_, false, false);
  heading->pack_start(settingsToggle_, false, false);
  details_.pack_start(*heading, false, false);
  details_.pack_start(message_, false, false);
  details_.pack_start(addColumn_, false, false);
  // A table with nothing of its own yet says how to begin; the draft row below it stays.
  emptyTable_.set_name("ddm_empty_table");
  emptyTable_.set_spacing(4);
  emptyTable_.set_margin_top(8);
  emptyTable_.set_margin_bottom(8);
  auto* emptyTitle = Gtk::manage(new Gtk::Label(t().emptyTableTitle));
  emptyTitle->set_halign(Gtk::ALIGN_START);
  emptyTitle->get_style_context()->add_class("title-medium");
  auto* emptyHint = Gtk::manage(new Gtk::Label(t().emptyTableHint));
  emptyHint->set_halign(Gtk::ALIGN_START);
  emptyHint->set_xalign(0);
  emptyHint->set_line_wrap(true);
  emptyHint->get_style_context()->add_class("dim-label");
  emptyTable_.pack_start(*emptyTitle, false, false);
  emptyTable_.pack_start(*emptyHint, false, false);
  emptyTitle->show();
  emptyHint->show();
  emptyTable_.set_no_show_all(true);
  details_.pack_start(emptyTable_, false, false);
  details_.pack_start(*scroll, true, true);

  // The table settings side sheet: its title, a close button and the table's own settings.
  auto* sheet = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
  sheet->set_name("ddm_table_settings_sheet");
  sheet->set_border_width(12);
  sheet->set_size_request(240, -1);
  auto* sheetHeading = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
  auto* sheetTitle = Gtk::manage(new Gtk::Label(t().tableSettings));
  sheetTitle->set_halign(Gtk::ALIGN_START);
  sheetTitle->get_style_context()->add_class("title-medium");
  auto* close = Gtk::manage(new Gtk::Button());
  close->set_name("ddm_table_settings_close");
  close->set_image_from_icon_name("window-close-symbolic");
  close->set_relief(Gtk::RELIEF_NONE);
  close->signal_clicked().connect([this] { send<ChangeSideSheetVisibility>(bloc_, false); });
  sheetHeading->pack_start(*sheetTitle, true, true);
  sheetHeading->pack_end(*close, false, false);
  sheet->pack_start(*sheetHeading, false, false);
  settingsBody_.set_spacing(6);
  sheet->pack_start(settingsBody_, false, false);
  settings_.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_LEFT);
  settings_.set_reveal_child(false);
  auto* sheetSide = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL));
  sheetSide->pack_start(*Gtk::manage(new Gtk::Separator(Gtk::ORIENTATION_VERTICAL)), false, false);
  sheetSide->pack_start(*sheet, true, true);
  settings_.add(*sheetSide);
  auto* right = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL));
  right->pack_start(details_, true, true);
  right->pack_start(settings_, false, false);
  // A page of their own, the details take the whole width.
  const bool alone = !showsGraph();
  pack_start(*right, alone, alone);
}

void DynamicDatabaseManagerView::listen() {
  std::weak_ptr<bool> alive = alive_;
  states_ = bloc_->stream().listen([this, alive](DynamicDatabaseManagerState s) {
    if (alive.lock()) render(s);
  });
  if (graphState_) {
    graph_.showPositions(graphState_->state());
    graphStates_ = graphState_->stream().listen([this, alive](GraphViewerState s) {
      if (alive.lock()) graph_.showPositions(s);
    });
    // What the user moved or zoomed is kept at once, once what was stored has been read (else it would be lost).
    auto saving = [graph = graphState_] {
      if (graph->isClosed() || graph->state().status != GraphViewerStateStatus::loaded) return;
      graph->saveCurrentState().onComplete([](const Future<void>& done) {
        if (auto error = done.errorPtr()) {
          try {
            std::rethrow_exception(error);
          } catch (const std::exception& e) {
            platform::logging::Logger("DynamicDatabaseManagerView")
                .warning("The graph's positions could not be stored", std::string(e.what()));
          } catch (...) {
            platform::logging::Logger("DynamicDatabaseManagerView").warning("The graph's positions could not be stored");
          }
        }
      });
    };
    graph_.onPositionsChanged = [graph = graphState_, saving](NodePositions positions) {
      if (graph->isClosed()) return;
      graph->updateNodePositions(std::move(positions));
      saving();
    };
    graph_.onScaleChanged = [graph = graphState_, saving](double scale) {
      if (graph->isClosed()) return;
      graph->updateScale(scale);
      saving();
    };
  }
  render(bloc_->state());
}

void DynamicDatabaseManagerView::confirmDeleteTable(Tsid tableId) {
  const auto& texts = designerDialogTexts(bloc_->texts()->localeName());
  std::string name;
  if (const auto& state = bloc_->state(); state.isLoaded()) {
    auto it = state.model->tables().find(tableId);
    if (it != state.model->tables().end()) name = it->second.name;
  }
  core::ConfirmDialogOptions options;
  options.title = texts.deleteTable;
  options.message = std::string(texts.deleteTableQuestion) + " \"" + name + "\"?";
  options.cancelLabel = core::lookupCoreLocalizations(core::Locale(bloc_->texts()->localeName()))->cancel();
  options.confirmLabel = texts.remove;
  options.isDanger = true;
  options.cancelButtonKey = "ddm_delete_table_cancel";
  options.confirmButtonKey = "ddm_delete_table_confirm";
  std::weak_ptr<bool> alive = alive_;
  core::showConfirmDialog(*this, options).onComplete([this, alive, tableId](const Future<std::optional<bool>>& answer) {
    if (!alive.lock() || answer.errorPtr() || answer.result() != std::optional<bool>(true)) return;
    send<DeleteTable>(bloc_, tableId);
    graph_.clearSelection();
  });
}

DynamicDatabaseManagerView::~DynamicDatabaseManagerView() {
  // Where the tables stand now is kept for the next opening, also what the layout placed since the last drag.
  if (showsGraph() && graph_.onPositionsChanged) {
    auto positions = graph_.positions();
    if (!positions.empty()) graph_.onPositionsChanged(std::move(positions));
  }
  *alive_ = false;
  states_.cancel().ignore();
  graphStates_.cancel().ignore();
  // A shared container is closed by the last page that uses it.
  if (!options_.containerUse && !bloc_->isClosed()) bloc_->close().ignore();
  if (graphState_ && !graphState_->isClosed()) graphState_->close().ignore();
}

void DynamicDatabaseManagerView::render(const DynamicDatabaseManagerState& state) {
  const bool firstError = state.kind == DDMStateKind::error && (!shown_ || !(*shown_ == state));
  const bool sameModel = shown_ && shown_->model && state.model && *shown_->model == *state.model;
  shown_ = state;
  if (firstError || state.kind == DDMStateKind::tableDeletedDuringSync) {
    message_.set_text(state.message);
    message_.show();
  } else if (state.kind == DDMStateKind::loaded) {
    message_.hide();
  }
  if (!state.isLoaded()) {
    createTable_.set_sensitive(false);
    addColumn_.hide();
    return;
  }
  createTable_.set_sensitive(true);
  const auto& model = *state.model;
  graph_.showModel(model);
  follow(state);
  if (!showsDetails()) return;
  const bool tableOpen = model.loadedTable().has_value();
  settings_.set_reveal_child(tableOpen && state.showSideSheet);
  settingsToggle_.set_visible(tableOpen && !state.showSideSheet);
  // A refused edit leaves the model as it was, but the control the user changed must show it again.
  if (sameModel && state.kind != DDMStateKind::error) return;
  // Rows are rebuilt after the handler that changed them returns: a row's own signal may have sent the event.
  std::weak_ptr<bool> alive = alive_;
  Glib::signal_idle().connect_once([this, alive, model] {
    if (!alive.lock()) return;
    rebuildRows(model);
    rebuildSettings(model);
  });
}

void DynamicDatabaseManagerView::follow(const DynamicDatabaseManagerState& state) {
  const auto selected = state.model->selectedTableId();
  if (options_.layout == DesignerLayout::graph) {
    if (opening_ && selected == opening_) {
      opening_.reset();
      moveOn(options_.openDetails);
    }
    return;
  }
  if (options_.layout != DesignerLayout::details || !options_.closeDetails || movedOn_) return;
  if (tablesBefore_) {
    // The new table comes selected; a refusal ends the wait.
    const bool arrived = selected && !tablesBefore_->count(*selected);
    if (!arrived && state.kind != DDMStateKind::error) return;
    tablesBefore_.reset();
  }
  if (state.kind == DDMStateKind::popDetailsView || state.kind == DDMStateKind::tableDeletedDuringSync || !selected) {
    movedOn_ = true;
    moveOn(options_.closeDetails);
  }
}

void DynamicDatabaseManagerView::moveOn(const std::function<void()>& go) {
  if (!go) return;
  std::weak_ptr<bool> alive = alive_;
  Glib::signal_idle().connect_once([alive, go] {
    if (alive.lock()) go();
  });
}

namespace {

bool hasUserColumns(const DDMBlocModel& model) {
  const auto* columns = model.columnsFromLoadedTable();
  if (!model.selectedTableId() || !columns) return false;
  for (const auto& [id, column] : *columns)
    if (!column.system) return true;
  return false;
}

bool modelShowsEmptyTable(const DDMBlocModel& model) {
  if (!model.loadedTable() || hasUserColumns(model)) return false;
  const auto* relations = model.relationsFromLoadedTable();
  return !relations || relations->empty();
}

}  // namespace

bool selectedTableHasUserColumns(const DynamicDatabaseManagerState& state) {
  return state.isLoaded() && hasUserColumns(*state.model);
}

bool showsEmptyTable(const DynamicDatabaseManagerState& state) {
  return state.isLoaded() && modelShowsEmptyTable(*state.model);
}

void DynamicDatabaseManagerView::rebuildRows(const DDMBlocModel& model) {
  // Deleting a made widget takes it out of the grid.
  for (auto* child : rows_.get_children()) delete child;
  const auto table = model.loadedTable();
  addColumn_.set_visible(table.has_value());
  title_.set_text(table ? table->name : "");
  emptyTable_.set_visible(modelShowsEmptyTable(model));
  if (!table) return;
  int column = 0;
  for (const char* heading : {t().nameHeading, t().typeHeading, t().uniqueHeading, t().mandatoryHeading,
                              t().multipleHeading}) {
    auto* label = Gtk::manage(new Gtk::Label(heading));
    label->set_halign(Gtk::ALIGN_START);
    label->get_style_context()->add_class("dim-label");
    rows_.attach(*label, column, 0, column == 4 ? 2 : 1, 1);
    ++column;
  }
  int row = 1;
  if (const auto* columns = model.columnsFromLoadedTable())
    for (const auto& [id, c] : *columns)
      if (!c.system) columnRow(row++, model, c);
  if (const auto* relations = model.relationsFromLoadedTable())
    for (const auto& [id, r] : *relations) relationRow(row++, model, r);
  if (auto draft = model.fakeEntity()) draftRow(row++, model, *draft);
  rows_.show_all();
}

namespace {

struct RowCells {
  Gtk::Grid* grid;
  int row;
  Gtk::Entry* name;
  Gtk::ComboBoxText* type;
  Gtk::Box* typeCell;  // the picker, and for a reference column the kind of artifact it points to
  Gtk::CheckButton* unique;
  Gtk::CheckButton* mandatory;
  Gtk::CheckButton* multiple;
  Gtk::SpinButton* count;
};

// The six cells of a row, in the order of the headings.
RowCells cells(Gtk::Grid& grid, int row, Tsid id, const std::string& name, bool isUnique, bool isNullable,
               std::optional<std::int64_t> multiple) {
  RowCells c{};
  c.grid = &grid;
  c.row = row;
  c.name = Gtk::manage(new Gtk::Entry());
  c.name->set_name(keyFor("name", id));
  c.name->set_text(name);
  c.name->set_width_chars(14);
  c.type = Gtk::manage(new Gtk::ComboBoxText());
  c.type->set_name(keyFor("type", id));
  c.typeCell = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
  // Every row's picker takes the width of the widest, so the kinds line up.
  c.typeCell->pack_start(*c.type, true, true);
  c.unique = Gtk::manage(new Gtk::CheckButton());
  c.unique->set_name(keyFor("unique", id));
  c.unique->set_active(isUnique);
  c.mandatory = Gtk::manage(new Gtk::CheckButton());
  c.mandatory->set_name(keyFor("mandatory", id));
  c.mandatory->set_active(!isNullable);
  c.multiple = Gtk::manage(new Gtk::CheckButton());
  c.multiple->set_name(keyFor("multiple", id));
  c.multiple->set_active(multiple.has_value());
  c.count = Gtk::manage(
      new Gtk::SpinButton(Gtk::Adjustment::create(static_cast<double>(multiple.value_or(0)), 0, 1e6, 1)));
  c.count->set_width_chars(4);
  c.count->set_sensitive(multiple.has_value());
  int column = 0;
  for (Gtk::Widget* cell : std::initializer_list<Gtk::Widget*>{c.name, c.typeCell, c.unique, c.mandatory, c.multiple,
                                                              c.count}) {
    cell->set_valign(Gtk::ALIGN_CENTER);
    grid.attach(*cell, column++, row, 1, 1);
  }
  return c;
}

bool isReferenceType(DynamicColumnType type) {
  return type == DynamicColumnType::artifactReferenceId || type == DynamicColumnType::artifactCoordinateId;
}

// The picker's entries; answers the list they stand for.
std::vector<DynamicColumnType> fillPicker(Gtk::ComboBoxText& box, const DDMBlocModel& model,
                                          std::optional<DynamicColumnType> current, const core::Locale& locale) {
  auto types = ColumnTypeLogic::pickableTypes(!model.availableReferenceColumnTypes().empty());
  for (auto type : types) box.append(ColumnTypeLogic::typeName(type, locale));
  if (current) {
    if (auto index = ColumnTypeLogic::pickerIndex(types, *current)) {
      box.set_active(static_cast<int>(*index));
    } else if (*current != DynamicColumnType::tsid) {
      // A type not offered (a reference column while no reference type is registered) still shows its name.
      box.append(ColumnTypeLogic::typeName(*current, locale));
      box.set_active(static_cast<int>(types.size()));
    }
  }
  return types;
}

// The relation kind, after the column types; answers its index.
int appendRelationEntry(Gtk::ComboBoxText& box, const std::string& label) {
  const int index = static_cast<int>(box.get_model()->children().size());
  box.append(label);
  return index;
}

// What kind of artifact the reference column points to; pressing it asks again.
Gtk::Button* referenceButton(Tsid id, const ReferenceColumnType& type, const std::string& fallback,
                             std::function<void()> onClick) {
  auto* b = Gtk::manage(new Gtk::Button(type ? type->artifactDisplayName() : fallback));
  b->set_name(keyFor("reference", id));
  b->set_relief(Gtk::RELIEF_NONE);
  b->set_valign(Gtk::ALIGN_CENTER);
  b->get_style_context()->add_class("text-button");
  b->signal_clicked().connect(std::move(onClick));
  return b;
}

ReferenceColumnType referenceOf(const DDMBlocModel& model, Tsid id) {
  auto found = model.dynamicColumnReferences().find(id);
  return found == model.dynamicColumnReferences().end() ? nullptr : found->second;
}

Gtk::Button* deleteButton(Tsid id, std::function<void()> onClick) {
  auto* b = Gtk::manage(new Gtk::Button());
  b->set_name(keyFor("delete", id));
  b->set_image_from_icon_name("user-trash-symbolic");
  b->set_relief(Gtk::RELIEF_NONE);
  b->get_style_context()->add_class("destructive-action");
  b->signal_clicked().connect(std::move(onClick));
  return b;
}

// Names used in the loaded table, but the row's own.
std::set<std::string> namesInTable(const DDMBlocModel& model, std::optional<Tsid> own) {
  std::set<std::string> names;
  const auto table = model.selectedTableId();
  if (!table) return names;
  if (const auto* columns = model.columnsFromLoadedTable())
    for (const auto& [id, c] : *columns)
      if (id != own) names.insert(c.name);
  if (const auto* relations = model.relationsFromLoadedTable())
    for (const auto& [id, r] : *relations) {
      if (id == own) continue;
      if (r.sourceTableId == *table) names.insert(r.sourceName);
      if (r.targetTableId == *table) names.insert(r.targetName);
    }
  return names;
}

// On leaving the field: the trimmed text when it changed and is valid, else the starting text comes back.
void commitOnFocusOut(Gtk::Entry* entry, std::string start, std::set<std::string> taken, bool columnInput,
                      std::function<void(std::string)> commit) {
  if (columnInput) {
    entry->signal_changed().connect([entry] {
      const auto kept = columnNameInput(entry->get_text());
      if (kept != entry->get_text()) entry->set_text(kept);
    });
  }
  entry->signal_focus_out_event().connect(
      [entry, start, taken, commit](GdkEventFocus*) {
        std::string text = entry->get_text();
        const auto first = text.find_first_not_of(" \t");
        const auto last = text.find_last_not_of(" \t");
        text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
        if (text.empty() || taken.count(text)) entry->set_text(start);
        else if (text != start) commit(text);
        return false;
      },
      false);
  entry->signal_activate().connect([entry] { entry->get_toplevel()->grab_focus(); });
}

}  // namespace

void DynamicDatabaseManagerView::rebuildSettings(const DDMBlocModel& model) {
  for (auto* child : settingsBody_.get_children()) delete child;
  const auto table = model.loadedTable();
  if (!table) return;
  auto* label = Gtk::manage(new Gtk::Label(t().nameHeading));
  label->set_halign(Gtk::ALIGN_START);
  label->get_style_context()->add_class("dim-label");
  auto* name = Gtk::manage(new Gtk::Entry());
  name->set_name("ddm_table_settings_name");
  name->set_text(table->name);
  commitOnFocusOut(name, table->name, {}, false, [bloc = bloc_](std::string text) { send<RenameTable>(bloc, std::move(text)); });
  auto* remove = deleteButton(table->id, [bloc = bloc_, id = table->id] { send<DeleteTable>(bloc, id); });
  remove->set_name("ddm_table_delete");
  remove->set_halign(Gtk::ALIGN_START);
  settingsBody_.pack_start(*label, false, false);
  settingsBody_.pack_start(*name, false, false);
  settingsBody_.pack_start(*remove, false, false);
  settingsBody_.show_all();
}

void DynamicDatabaseManagerView::columnRow(int row, const DDMBlocModel& model, const DynamicColumnProperty& column) {
  const Tsid id = column.id;
  auto c = cells(rows_, row, id, column.name, column.isUnique, column.isNullable, column.multipleValues);
  const auto locale = core::Locale(bloc_->texts()->localeName());
  const auto types = fillPicker(*c.type, model, column.columnType, locale);
  const int relationEntry = appendRelationEntry(*c.type, t().relationKind);
  auto bloc = bloc_;
  const SelectedEntity self{id, EntityType::column};
  c.type->signal_changed().connect([this, bloc, id, self, box = c.type, types, relationEntry] {
    const int chosen = box->get_active_row_number();
    if (chosen == relationEntry) return chooseRelation(self);
    if (chosen < 0 || chosen >= static_cast<int>(types.size())) return;
    const auto type = types[static_cast<std::size_t>(chosen)];
    // A reference column is made by choosing what it points to.
    if (type == DynamicColumnType::artifactReferenceId) return chooseReferenceType(self);
    UpdateColumn e;
    e.columnId = id;
    e.columnType = type;
    send<UpdateColumn>(bloc, e);
  });
  if (persistence::isAOption(column.columnType))
    c.typeCell->pack_start(*optionSetButton(model, id, bloc_->texts()->localeName(), [this, self] { chooseOptionSet(self); }), false, false);
  if (isReferenceType(column.columnType)) {
    c.typeCell->pack_start(*referenceButton(id, referenceOf(model, id), ColumnTypeLogic::typeName(column.columnType, locale),
                                            [this, self] { chooseReferenceType(self); }),
                           false, false);
  }
  commitOnFocusOut(c.name, column.name, namesInTable(model, id), true, [bloc, id](std::string name) {
    UpdateColumn e;
    e.columnId = id;
    e.newName = std::move(name);
    send<UpdateColumn>(bloc, e);
  });
  c.unique->signal_toggled().connect([bloc, id, box = c.unique] {
    UpdateColumn e;
    e.columnId = id;
    e.isUnique = box->get_active();
    send<UpdateColumn>(bloc, e);
  });
  c.mandatory->signal_toggled().connect([bloc, id, box = c.mandatory] {
    UpdateColumn e;
    e.columnId = id;
    e.isNullable = !box->get_active();
    send<UpdateColumn>(bloc, e);
  });
  const bool option = persistence::isAOption(column.columnType);
  c.multiple->set_sensitive(!option);
  c.count->set_sensitive(!option && column.multipleValues.has_value());
  c.multiple->signal_toggled().connect([bloc, id, box = c.multiple] {
    UpdateColumn e;
    e.columnId = id;
    // Present in both cases: an empty inner value asks for a single value per cell.
    e.multipleValues.emplace(box->get_active() ? std::optional<std::int64_t>(0) : std::nullopt);
    send<UpdateColumn>(bloc, e);
  });
  c.count->signal_value_changed().connect([bloc, id, spin = c.count] {
    UpdateColumn e;
    e.columnId = id;
    e.multipleValues = std::optional<std::int64_t>(spin->get_value_as_int());
    send<UpdateColumn>(bloc, e);
  });
  rows_.attach(*deleteButton(id, [bloc, id] { send<DeleteColumn>(bloc, id); }), 6, row, 1, 1);
}

void DynamicDatabaseManagerView::relationRow(int row, const DDMBlocModel& model,
                                             const DynamicRelationProperty& relation) {
  const Tsid id = relation.id;
  const Tsid table = *model.selectedTableId();
  const bool fromSource = table == relation.sourceTableId;
  const std::string name = fromSource ? relation.sourceName : relation.targetName;
  const bool unique = RelationFlags::calculateIsUnique(table, relation);
  const bool multi = RelationFlags::calculateMultiValue(table, relation);
  auto c = cells(rows_, row, id, name, unique, relation.isNullable, multi ? std::optional<std::int64_t>(0) : std::nullopt);
  // The kind picker turns the relation into a plain column, or into another relation described in the dialog.
  const auto locale = core::Locale(bloc_->texts()->localeName());
  const auto types = ColumnTypeLogic::pickableTypes(false);
  for (auto type : types) c.type->append(ColumnTypeLogic::typeName(type, locale));
  const int relationEntry = appendRelationEntry(*c.type, t().relationKind);
  c.type->set_active(relationEntry);
  c.count->set_visible(false);
  c.count->set_no_show_all(true);
  auto bloc = bloc_;
  const SelectedEntity self{id, EntityType::relation};
  // Where a column's number of values goes, the relation names its other table; pressing it edits the relation.
  rows_.remove(*c.count);
  auto* other = relationButton(model, relation, [this, self] { chooseRelation(self); });
  other->set_halign(Gtk::ALIGN_START);
  rows_.attach(*other, 5, row, 1, 1);
  c.type->signal_changed().connect([this, bloc, self, box = c.type, types, locale, relationEntry] {
    const int chosen = box->get_active_row_number();
    if (chosen == relationEntry) return chooseRelation(self);
    if (chosen < 0 || chosen >= static_cast<int>(types.size())) return;
    const auto type = types[static_cast<std::size_t>(chosen)];
    send<SelectEntity>(bloc, self.id, self.type);
    UpdateEntityType e;
    e.data = EntityData::column(type, ColumnTypeLogic::typeName(type, locale));
    send<UpdateEntityType>(bloc, e);
  });
  commitOnFocusOut(c.name, name, namesInTable(model, id), false, [bloc, id](std::string text) {
    UpdateRelation e;
    e.relationId = id;
    e.name = std::move(text);
    send<UpdateRelation>(bloc, e);
  });
  // The kind follows the unique and multiple-values cells as seen from this table.
  auto flags = [bloc, id, table, source = relation.sourceTableId, u = c.unique, m = c.multiple] {
    UpdateRelation e;
    e.relationId = id;
    e.relationType = RelationPropertiesCalculator::determineRelationTypeFromProperties(table, u->get_active(),
                                                                                      m->get_active(), source);
    send<UpdateRelation>(bloc, e);
  };
  c.unique->signal_toggled().connect(flags);
  c.multiple->signal_toggled().connect(flags);
  c.mandatory->set_sensitive(relation.relationType != persistence::RelationType::manyToMany);
  c.mandatory->signal_toggled().connect([bloc, id, box = c.mandatory] {
    UpdateRelation e;
    e.relationId = id;
    e.isNullable = !box->get_active();
    send<UpdateRelation>(bloc, e);
  });
  rows_.attach(*deleteButton(id, [bloc, relation] { send<DeleteRelation>(bloc, relation); }), 6, row, 1, 1);
}

void DynamicDatabaseManagerView::draftRow(int row, const DDMBlocModel& model, const FakeEntity& draft) {
  const Tsid id = FakeEntity::fakeId;
  auto c = cells(rows_, row, id, draft.name, draft.isUnique, draft.isNullable,
                 draft.multiValue ? std::optional<std::int64_t>(draft.numberSelector) : std::nullopt);
  const auto locale = core::Locale(bloc_->texts()->localeName());
  const auto* draftType = draft.data.columnType();
  const auto types =
      fillPicker(*c.type, model, draftType ? std::optional<DynamicColumnType>(*draftType) : std::nullopt, locale);
  const int relationEntry = appendRelationEntry(*c.type, t().relationKind);
  if (draft.data.type == EntityType::relation) c.type->set_active(relationEntry);
  c.name->set_placeholder_text(t().newColumn);
  auto bloc = bloc_;
  const SelectedEntity self{id, draft.data.type};
  c.type->signal_changed().connect([this, bloc, self, box = c.type, types, locale, relationEntry] {
    const int chosen = box->get_active_row_number();
    if (chosen == relationEntry) return chooseRelation(self);
    if (chosen < 0 || chosen >= static_cast<int>(types.size())) return;
    const auto type = types[static_cast<std::size_t>(chosen)];
    if (type == DynamicColumnType::artifactReferenceId) return chooseReferenceType(self);
    UpdateFakeEntity e;
    e.data = EntityData::column(type, ColumnTypeLogic::typeName(type, locale));
    send<UpdateFakeEntity>(bloc, e);
  });
  if (draftType && persistence::isAOption(*draftType))
    c.typeCell->pack_start(*optionSetButton(model, id, bloc_->texts()->localeName(), [this, self] { chooseOptionSet(self); }), false, false);
  if (draft.data.columnType() && isReferenceType(*draft.data.columnType())) {
    c.typeCell->pack_start(*referenceButton(id, referenceOf(model, id),
                                            ColumnTypeLogic::typeName(*draft.data.columnType(), locale),
                                            [this, self] { chooseReferenceType(self); }),
                           false, false);
  }
  commitOnFocusOut(c.name, draft.name, namesInTable(model, std::nullopt), true, [bloc](std::string name) {
    UpdateFakeEntity e;
    e.name = std::move(name);
    send<UpdateFakeEntity>(bloc, e);
  });
  c.unique->signal_toggled().connect([bloc, box = c.unique] {
    UpdateFakeEntity e;
    e.isUnique = box->get_active();
    send<UpdateFakeEntity>(bloc, e);
  });
  c.mandatory->signal_toggled().connect([bloc, box = c.mandatory] {
    UpdateFakeEntity e;
    e.isNullable = !box->get_active();
    send<UpdateFakeEntity>(bloc, e);
  });
  c.multiple->signal_toggled().connect([bloc, box = c.multiple] {
    UpdateFakeEntity e;
    e.multiValue = box->get_active();
    send<UpdateFakeEntity>(bloc, e);
  });
  c.count->signal_value_changed().connect([bloc, spin = c.count] {
    UpdateFakeEntity e;
    e.numberSelector = spin->get_value_as_int();
    send<UpdateFakeEntity>(bloc, e);
  });
}

void DynamicDatabaseManagerView::chooseReferenceType(SelectedEntity row) {
  const auto& state = bloc_->state();
  if (!state.isLoaded()) return;
  const auto& types = state.model->availableReferenceColumnTypes();
  if (types.empty()) return;
  const auto current = referenceOf(*state.model, row.id);
  auto chosen = std::make_shared<ReferenceColumnType>(types.front());
  for (const auto& type : types)
    if (current && sameReferenceColumnType(type, current)) *chosen = type;
  auto* list = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6));
  list->set_name("ddm_reference_types");
  Gtk::RadioButton::Group group;
  for (const auto& type : types) {
    auto* choice = Gtk::manage(new Gtk::RadioButton(group, type->artifactDisplayName()));
    choice->set_name("ddm_reference_type:" + type->getLocatorInstanceName());
    choice->set_active(type == *chosen);
    choice->signal_toggled().connect([choice, type, chosen] {
      if (choice->get_active()) *chosen = type;
    });
    list->pack_start(*choice, false, false);
  }
  const auto locale = core::Locale(bloc_->texts()->localeName());
  const auto common = core::lookupCoreLocalizations(locale);
  core::ConfirmDialogOptions options;
  options.title = ColumnTypeLogic::typeName(DynamicColumnType::artifactReferenceId, locale);
  options.cancelLabel = common->cancel();
  options.confirmLabel = common->apply();
  options.messageWidget = list;
  options.cancelButtonKey = "ddm_reference_cancel";
  options.confirmButtonKey = "ddm_reference_confirm";
  auto bloc = bloc_;
  std::weak_ptr<bool> alive = alive_;
  core::showConfirmDialog(*this, std::move(options))
      .onComplete([this, alive, bloc, row, chosen](const Future<std::optional<bool>>& answer) {
        if (!answer.errorPtr() && answer.result() == std::optional<bool>(true)) {
          // The reference goes to the selected row.
          send<SelectEntity>(bloc, row.id, row.type);
          send<LinkColumnToReference>(bloc, *chosen);
        } else if (alive.lock() && bloc->state().model) {
          // The picker shows the stored type again.
          rebuildRows(*bloc->state().model);
        }
      });
}

void DynamicDatabaseManagerView::chooseRelation(SelectedEntity row) {
  const auto& state = bloc_->state();
  if (!state.isLoaded() || !state.model->selectedTableId()) return;
  const DDMBlocModel model = *state.model;
  const Tsid table = *model.selectedTableId();
  std::weak_ptr<bool> alive = alive_;
  if (relationDestinations(model, table).empty()) {
    message_.set_text(t().twoTablesRequired);
    message_.show();
    Glib::signal_idle().connect_once([this, alive, model] {
      if (alive.lock()) rebuildRows(model);
    });
    return;
  }
  std::optional<DynamicRelationProperty> editing;
  if (row.type == EntityType::relation)
    if (const auto* relations = model.relationsFromLoadedTable(); relations && relations->count(row.id))
      editing = relations->at(row.id);
  auto bloc = bloc_;
  const std::string kind = t().relationKind;
  showRelationDialog(*this, model, bloc_->texts()->localeName(), editing)
      .onComplete([this, alive, bloc, row, table, kind](const Future<std::optional<DynamicRelationProperty>>& answer) {
        if (answer.errorPtr() || !answer.result()) {
          // The picker shows the row's kind again.
          if (alive.lock() && bloc->state().model) rebuildRows(*bloc->state().model);
          return;
        }
        const auto& relation = *answer.result();
        send<SelectEntity>(bloc, row.id, row.type);
        if (row.id == FakeEntity::fakeId) {
          // The draft's flags describe the relation as the open table sees it.
          UpdateFakeEntity e;
          e.data = EntityData::relation(relation, kind);
          e.isNullable = relation.isNullable;
          e.isUnique = RelationFlags::calculateIsUnique(table, relation);
          e.multiValue = RelationFlags::calculateMultiValue(table, relation);
          send<UpdateFakeEntity>(bloc, e);
        } else {
          UpdateEntityType e;
          e.data = EntityData::relation(relation, kind);
          send<UpdateEntityType>(bloc, e);
        }
      });
}

void DynamicDatabaseManagerView::chooseOptionSet(SelectedEntity row) {
  if (!bloc_->state().isLoaded()) return;
  send<SelectEntity>(bloc_, row.id, row.type);
  showOptionSetDialog(*this, bloc_, row);
}

}  // namespace veltra::dynamic_database_manager
