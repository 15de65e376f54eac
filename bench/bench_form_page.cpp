// A form's page over user-defined tables of one encrypted file: teams (the form's root) with three related tables
// of 8 columns, 200 rows each per team. Each round navigates to the next team, one no round showed before, so our
// path reads that team's related rows as a user waits on a record opened for the first time (a record seen again is
// served from what it kept). The figure runs from the form's first state after the navigation (which comes at once,
// so the record's load counts too) to the page drawn off screen with the new team's rows, beside a floor that does
// the same work bare: it reads the new team's 3 x 200 related rows, every column, from the same encrypted file
// through a bare connection, then a Cairo and Pango loop draws the same texts and their borders at the same places
// on a surface of the same size, in the same run. Both draw into a surface like the window's and wait until the
// display has drawn it. The page is drawn once a round, off screen: the window's own paint on the screen is held
// while rounds run. navigation_ms counts from the event on. ratio = reference time / our time (1: as fast). Run
// under a display (xvfb-run). VELTRA_BENCH_PICTURES=<folder>: each round's page written as a PNG file, untimed.

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <gtk/gtk.h>
#include <gtkmm/label.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>
#include <pango/pangocairo.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "toolkit_bench_support.h"
#include "ddm_view_bench_support.h"
#include "veltra/document_manager/form_document/table/form_table_view.h"
#include "veltra/document_manager/form_document/working_area/form_page.h"

namespace {

using namespace veltra::bench::ddm;
namespace ddm = veltra::dynamic_database_manager;
namespace ds = veltra::persistence::data_sources;
namespace dm = veltra::document_manager;
using Clock = std::chrono::steady_clock;

// A table's rows are read on their own, not joined to its siblings' (that would give 200^3 rows a team), and its
// columns build only the rows in view.
constexpr int kRelatedRows = 200, kColumns = 8, kRounds = 20;
// The first team is shown before the rounds; each round opens one more.
constexpr int kTeams = kRounds + 1;
constexpr int kWidth = 1280, kHeight = 1000;
const std::int64_t kNow = 1700000000000000;
const Tsid kTeamsTable(801);
const std::array<Tsid, 3> kRelatedTables{Tsid(802), Tsid(803), Tsid(804)};
const std::array<const char*, 3> kRelatedNames{"Squad", "Sessions", "Injuries"};
const std::array<const char*, kColumns> kColumnNames{"Name", "Position", "Minutes", "Goals",
                                                     "Notes", "Rating", "Foot", "Shirt"};

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
bool isText(int column) { return column % 2 == 0 || column == 1; }
std::string sqlName(Tsid column) { return "column_" + column.toDecimal(); }

void toolkit() { veltra::bench::toolkit::start(); }

using veltra::bench::toolkit::settle;

bool iterateUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
  return veltra::bench::toolkit::iterateUntil(done, limit);
}

// The text a related row's text column holds: the team first, so a page tells one team's rows from the other's.
std::string cellText(int team, int table, int row, int column) {
  return "T" + std::to_string(team) + " " + kRelatedNames[table] + " " + std::to_string(row) + " " +
         kColumnNames[column];
}

// Teams and their three related tables, filled straight through a connection; a view over all their columns.
struct TeamForm {
  BenchDatabase db{Medium::tmpfs, "form-page"};
  std::shared_ptr<ddm::DynamicTablesRepository> repository;
  std::shared_ptr<ddm::DynamicTablesService> service;
  std::shared_ptr<ddm::DynamicTablesDataSource> source;
  Tsid teamName;
  std::vector<Tsid> viewColumns;
  // One team's rows of each related table, every column, as the form reads them.
  std::vector<std::string> relatedSelects;

  TeamForm() {
    auto& loop = db.loop;
    async::Loop::Scope scope(loop);
    auto next = std::make_shared<std::int64_t>(10000);
    repository = std::make_shared<ddm::DynamicTablesRepository>(
        db.executor, [next](std::optional<IdentityValues>) { return Future<Tsid>::value(Tsid((*next)++)); });
    service = std::make_shared<ddm::DynamicTablesService>(repository);
    wait(loop, repository->manager()->createTable("Teams", kTeamsTable, Tsid(3)));
    teamName = addColumn(loop, *service, kTeamsTable, "Team", DynamicColumnType::text);
    viewColumns.push_back(teamName);
    // Every table, column and relation first; their names are read once all are made.
    std::vector<std::vector<Tsid>> columnsOf;
    std::vector<Tsid> relations;
    for (int t = 0; t < static_cast<int>(kRelatedTables.size()); ++t) {
      const Tsid table = kRelatedTables[t];
      wait(loop, repository->manager()->createTable(kRelatedNames[t], table, Tsid(3)));
      std::vector<Tsid> columns;
      for (int k = 0; k < kColumns; ++k)
        columns.push_back(addColumn(loop, *service, table, kColumnNames[k],
                                    isText(k) ? DynamicColumnType::text : DynamicColumnType::number));
      relations.push_back(wait(loop, service->addRelation(true, RelationType::manyToOne, "team", table,
                                                          std::string(kRelatedNames[t]) + "s", kTeamsTable))
                              .id);
      columnsOf.push_back(columns);
      viewColumns.insert(viewColumns.end(), columns.begin(), columns.end());
    }
    auto own = [&](Tsid table, const char* name) { return sqlName(columnNamed(loop, *service, table, name)); };
    const std::string teamInsert = "INSERT INTO " + dynamicTableName(kTeamsTable) + " (" + own(kTeamsTable, "id") +
                                   ", " + own(kTeamsTable, "created_at") + ", " + own(kTeamsTable, "updated_at") +
                                   ", " + sqlName(teamName) + ") VALUES (?, ?, ?, ?)";
    std::vector<std::string> inserts;
    for (int t = 0; t < static_cast<int>(kRelatedTables.size()); ++t) {
      const Tsid table = kRelatedTables[t];
      const Tsid key = wait(loop, service->getTableJoins(table, {relations[t]})).nodes.at(0).sourceProperty;
      std::string insert = "INSERT INTO " + dynamicTableName(table) + " (" + own(table, "id") + ", " +
                           own(table, "created_at") + ", " + own(table, "updated_at") + ", " + sqlName(key);
      std::string marks = "?, ?, ?, ?";
      for (Tsid column : columnsOf[t]) {
        insert += ", " + sqlName(column);
        marks += ", ?";
      }
      inserts.push_back(insert + ") VALUES (" + marks + ")");
      std::string select = "SELECT " + own(table, "id") + ", " + own(table, "created_at") + ", " +
                           own(table, "updated_at") + ", " + sqlName(key);
      for (Tsid column : columnsOf[t]) select += ", " + sqlName(column);
      relatedSelects.push_back(select + " FROM " + dynamicTableName(table) + " WHERE " + sqlName(key) + " = ? ORDER BY " +
                               own(table, "id"));
    }
    auto c = sql::Connection::open(db.file.string(), sql::OpenOptions{veltra::bench::kBenchKey});
    c->execute("BEGIN");
    for (int team = 1; team <= kTeams; ++team)
      c->execute(teamInsert, {std::int64_t{team}, kNow, kNow, "Team " + std::to_string(team)});
    std::int64_t rowId = 100000;
    for (int t = 0; t < static_cast<int>(inserts.size()); ++t) {
      for (int team = 1; team <= kTeams; ++team) {
        for (int r = 0; r < kRelatedRows; ++r) {
          std::vector<veltra::platform::sql::SqlValue> values{rowId++, kNow, kNow, std::int64_t{team}};
          for (int k = 0; k < kColumns; ++k) {
            if (isText(k)) {
              values.emplace_back(cellText(team, t, r, k));
            } else {
              values.emplace_back(std::int64_t{r * 10 + k});
            }
          }
          c->execute(inserts[static_cast<std::size_t>(t)], values);
        }
      }
    }
    c->execute("DELETE FROM persistence__change_logs");
    c->execute("COMMIT");
    c->close();
    auto services = squadSourceServices(Squad{repository, service, {}, {}, {}, {}}, db.broker);
    source = std::make_shared<ddm::DynamicTablesDataSource>(services);
  }
};

class StillFormService final : public dm::FormServicePrivate {
 public:
  Future<bool> updateFormName(Tsid, std::string) override { return Future<bool>::value(true); }
  async::Stream<dm::FormDataViewUpdate> dataViewUpdates() override { return updates.stream(); }
  Future<std::optional<ds::DataViewPtr>> updateFormTemplateDataView(ds::DataViewPtr view, Tsid, Tsid,
                                                                     dm::FormColumnsByTable) override {
    return Future<std::optional<ds::DataViewPtr>>::value(std::move(view));
  }
  async::StreamController<dm::FormDataViewUpdate> updates =
      async::StreamController<dm::FormDataViewUpdate>::broadcast();
};

template <class T>
void collect(Gtk::Widget& root, std::vector<T*>& out) {
  if (auto* found = dynamic_cast<T*>(&root)) out.push_back(found);
  if (auto* container = dynamic_cast<Gtk::Container*>(&root))
    for (Gtk::Widget* child : container->get_children()) collect(*child, out);
}

// The page's table views, walked for again only when one of them went or left the screen: the walk through every
// widget of the page is the bench's own looking, not the page's work, and would weigh on the figure.
class TableViews {
 public:
  explicit TableViews(Gtk::Widget& root) : root_(root) {}
  TableViews(const TableViews&) = delete;
  TableViews& operator=(const TableViews&) = delete;
  ~TableViews() { forget(); }
  const std::vector<dm::FormTableView*>& get() {
    // A view that went took its watch's flag with it; only live views are asked whether they are shown.
    for (std::size_t i = 0; !stale_ && i < tables_.size(); ++i)
      if (!tables_[i]->get_mapped()) stale_ = true;
    if (stale_ || tables_.size() != kRelatedTables.size()) {
      forget();
      collect(root_, tables_);
      for (auto* table : tables_) {
        watches_.push_back(std::make_unique<Watch>(Watch{this, table}));
        table->add_destroy_notify_callback(watches_.back().get(), &TableViews::gone);
      }
      stale_ = false;
    }
    return tables_;
  }

 private:
  struct Watch {
    TableViews* owner;
    dm::FormTableView* table;
    bool alive = true;
  };
  static void* gone(void* data) {
    auto* watch = static_cast<Watch*>(data);
    watch->alive = false;
    watch->owner->stale_ = true;
    return nullptr;
  }
  void forget() {
    for (auto& watch : watches_)
      if (watch->alive) watch->table->remove_destroy_notify_callback(watch.get());
    watches_.clear();
    tables_.clear();
  }
  Gtk::Widget& root_;
  std::vector<dm::FormTableView*> tables_;
  std::vector<std::unique_ptr<Watch>> watches_;
  bool stale_ = true;
};

// Whether every related table shows a row of that team.
bool showsTeam(const std::vector<dm::FormTableView*>& tables, int team) {
  if (tables.size() != kRelatedTables.size()) return false;
  const std::string prefix = "T" + std::to_string(team) + " ";
  for (auto* table : tables) {
    auto* grid = table->columnCount() > 0 ? table->column(0) : nullptr;
    if (!grid || grid->rowCount() != static_cast<std::size_t>(kRelatedRows)) return false;
    // A shown cell is painted by its column with its text, or is a widget that paints it or holds it in a label.
    std::string text = grid->paintedText(0, 0).value_or("");
    if (Gtk::Widget* cell = grid->cellContent(0, 0)) {
      std::vector<dm::FormCellText*> painted;
      std::vector<Gtk::Label*> labels;
      collect(*cell, painted);
      if (painted.empty()) collect(*cell, labels);
      text = !painted.empty()  ? std::string(painted.front()->get_text())
             : !labels.empty() ? std::string(labels.front()->get_text())
                               : std::string();
    }
    if (text.rfind(prefix, 0) != 0) return false;
  }
  return true;
}

// A surface like the window's own, as a frame on the screen is drawn into. Drawn into an image instead, the page
// repaints the scrolling caches of its tables (kept in the window's kind of surface) and then passes them over, so
// every table in view would be painted twice, which no frame on the screen does.
cairo_surface_t* frameSurface(GdkWindow* window) {
  return gdk_window_create_similar_surface(window, CAIRO_CONTENT_COLOR_ALPHA, kWidth, kHeight);
}

// Drawn, with the display done with it.
void finishFrame(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  gdk_display_sync(gdk_display_get_default());
  cairo_surface_destroy(surface);
}

// The page as a frame shows it, drawn off screen once the layout is done.
void drawFrame(Gtk::Window& window) {
  for (int pass = 0; pass < 2; ++pass) {
    settle();
    gtk_container_check_resize(GTK_CONTAINER(window.gobj()));
  }
  cairo_surface_t* surface = frameSurface(window.get_window()->gobj());
  cairo_t* cr = cairo_create(surface);
  gtk_widget_draw(GTK_WIDGET(window.gobj()), cr);
  cairo_destroy(cr);
  finishFrame(surface);
}

// The page as drawFrame drew it, copied out of the window's kind of surface into a PNG file.
void writeFrame(Gtk::Window& window, const std::string& path) {
  cairo_surface_t* surface = frameSurface(window.get_window()->gobj());
  cairo_t* cr = cairo_create(surface);
  gtk_widget_draw(GTK_WIDGET(window.gobj()), cr);
  cairo_destroy(cr);
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  cr = cairo_create(image);
  cairo_set_source_surface(cr, surface, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_write_to_png(image, path.c_str());
  cairo_surface_destroy(image);
  finishFrame(surface);
}

// A text on the page with its box, in the window's coordinates.
struct ShownText {
  std::string text;
  int x = 0, y = 0, width = 0, height = 0;
};

// Labels, the cells that paint their own text, and the cells the tables' grids paint with theirs.
std::vector<ShownText> shownTexts(Gtk::Window& window) {
  std::vector<Gtk::Label*> labels;
  std::vector<dm::FormCellText*> painted;
  std::vector<veltra::platform::ui::DataGrid*> grids;
  collect(window, labels);
  collect(window, painted);
  collect(window, grids);
  std::vector<ShownText> out;
  auto add = [&](Gtk::Widget& widget, const std::string& text, int left, int top, int width, int height) {
    if (!widget.get_mapped() || text.empty()) return;
    int x = 0, y = 0;
    if (!widget.translate_coordinates(window, left, top, x, y)) return;
    if (x >= kWidth || y >= kHeight || x + width <= 0 || y + height <= 0) return;
    out.push_back({text, x, y, width, height});
  };
  auto addWidget = [&](Gtk::Widget& widget, const std::string& text) {
    const auto a = widget.get_allocation();
    add(widget, text, 0, 0, a.get_width(), a.get_height());
  };
  for (auto* label : labels) addWidget(*label, label->get_text());
  for (auto* cell : painted) addWidget(*cell, cell->get_text());
  for (auto* grid : grids)
    for (const auto& cell : grid->paintedCells()) add(grid->body(), cell.text, cell.x, cell.y, cell.w, cell.h);
  return out;
}

// The same texts with a one-pixel border each, laid out by Pango and drawn by Cairo on a white page.
void bareDraw(const std::vector<ShownText>& texts, PangoFontDescription* font, GdkWindow* window) {
  cairo_surface_t* surface = frameSurface(window);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_line_width(cr, 1);
  for (const auto& t : texts) {
    cairo_set_source_rgb(cr, 0.85, 0.85, 0.88);
    cairo_rectangle(cr, t.x + 0.5, t.y + 0.5, t.width - 1, t.height - 1);
    cairo_stroke(cr);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_width(layout, t.width * PANGO_SCALE);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    pango_layout_set_text(layout, t.text.c_str(), -1);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.12);
    cairo_move_to(cr, t.x, t.y);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
  }
  cairo_destroy(cr);
  finishFrame(surface);
}

dm::FormDocument a4Document(Tsid id) {
  dm::FormDocument document;
  document.id = id;
  document.format = veltra::persistence::FormatType::a4;
  const auto dims = dm::formatDimensions(veltra::persistence::FormatType::a4);
  document.width = static_cast<std::int64_t>(dims.width);
  document.height = static_cast<std::int64_t>(dims.height);
  document.units = dims.units;
  return document.updateLogicalPixelsSize();
}

void BM_FormPageAfterNavigation(benchmark::State& state) {
  toolkit();
  TeamForm env;
  auto& loop = env.db.loop;
  loop.attach();
  {
    async::Loop::Scope scope(loop);
    env.source->watch();
    ddm::DynamicDataViewDefinition d;
    d.id = Tsid(72000000);
    d.columnIds = env.viewColumns;
    d.transient = true;
    auto view = wait(loop, ddm::DynamicTableDataView::build(env.source, d, true));
    auto schema = wait(loop, view->schemaGraph());
    auto graph = std::make_shared<const dm::FormPathGraph>(dm::toFormPathGraph(*schema, kTeamsTable));

    const Tsid formId(5252);
    dm::FormBlocArgs args;
    args.formId = formId;
    args.name = "Teams";
    args.dataView = view;
    args.rootTableId = kTeamsTable;
    args.tableIds = {kTeamsTable, kRelatedTables[0], kRelatedTables[1], kRelatedTables[2]};
    args.graph = graph;
    args.mode = dm::FormMode::presentation;
    args.relations = wait(loop, env.source->schemaRelations());
    auto formService = std::make_shared<StillFormService>();
    dm::FormBlocServices services;
    services.formService = formService;
    auto form = dm::FormBloc::create(args, services);
    auto modes = async::StreamController<dm::FormVisualizationMode>::broadcast();
    dm::WorkingAreaServices w;
    w.visualizationModeChanges = [&modes] { return modes.stream(); };
    w.dataViewUpdates = [formService] { return formService->updates.stream(); };
    w.updateFormTemplateUiConfigs = [](Tsid, dm::FormUiConfigs) { return Future<void>::value(); };
    auto area = std::make_shared<dm::WorkingAreaBloc>(a4Document(formId), *graph, w);
    auto layout = dm::UiConfigsBloc::readOnly(dm::FormUiConfigs{});
    iterateUntil([&] { return !form->state().isLoadingRecords && form->state().currentRecord; });

    // Heard before any view hears it: when the state after a navigation came.
    dm::RecordPtr shown = form->state().currentRecord;
    Clock::time_point arrived{};
    auto states = form->stream().listen([&](dm::FormState s) {
      if (s.currentRecord && s.currentRecord != shown && arrived == Clock::time_point{}) arrived = Clock::now();
    });

    dm::FormViewContext context;
    context.form = form;
    context.workingArea = area;
    context.uiConfigs = layout;
    context.updateFormTemplateUiConfigs = [](Tsid, dm::FormUiConfigs) { return Future<void>::value(); };
    Gtk::Window window;
    window.set_default_size(kWidth, kHeight);
    auto working = std::make_unique<dm::FormWorkingArea>(context);
    window.add(*working);
    window.show_all();
    auto tables = std::make_unique<TableViews>(*working);
    const bool opened = iterateUntil([&] { return showsTeam(tables->get(), 1); });
    drawFrame(window);
    // The window is shown, so its frame clock would also paint the page on the screen while a round is timed: a
    // second draw of the same page besides the one off screen that the figure counts and the reference matches.
    // Layout still runs in drawFrame; only the on-screen paint waits until the rounds are over.
    gdk_window_freeze_updates(window.get_window()->gobj());
    PangoFontDescription* font = pango_font_description_from_string("Sans 10");
    auto bareFile = sql::Connection::open(env.db.file.string(), sql::OpenOptions{veltra::bench::kBenchKey});
    double ours = 0, bare = 0, navigation = 0, rowsShown = 0;
    std::size_t texts = 0, bareRows = 0;
    bool bareReadsTheTeam = true;
    const char* pictures = std::getenv("VELTRA_BENCH_PICTURES");
    int team = 1;
    bool followed = opened;
    for (auto _ : state) {
      const int to = team + 1;
      if (to > kTeams) {
        state.SkipWithError("more rounds than teams not shown before");
        break;
      }
      shown = form->state().currentRecord;
      arrived = Clock::time_point{};
      const auto sent = Clock::now();
      form->add<dm::NavigateToFormRecord>(dm::NavigationOperation::next);
      followed = followed && iterateUntil([&] {
                   if (arrived == Clock::time_point{}) return false;
                   return showsTeam(tables->get(), to);
                 });
      rowsShown += seconds(Clock::now() - arrived);
      drawFrame(window);
      const auto drawn = Clock::now();
      const double engine = seconds(drawn - arrived);
      state.SetIterationTime(engine);
      ours += engine;
      navigation += seconds(drawn - sent);
      team = to;
      if (pictures) writeFrame(window, std::string(pictures) + "/form-page-" + std::to_string(to) + ".png");

      const auto page = shownTexts(window);
      texts = page.size();
      std::vector<std::vector<veltra::platform::sql::Row>> read;
      const auto t0 = Clock::now();
      for (const auto& select : env.relatedSelects) read.push_back(bareFile->select(select, {std::int64_t{to}}));
      bareDraw(page, font, window.get_window()->gobj());
      bare += seconds(Clock::now() - t0);
      bareRows = 0;
      for (std::size_t t = 0; t < read.size(); ++t) {
        bareRows += read[t].size();
        bareReadsTheTeam = bareReadsTheTeam && !read[t].empty() &&
                           veltra::platform::sql::asString(read[t].front()[4], "text") == cellText(to, static_cast<int>(t), 0, 0);
      }
    }
    bareFile->close();
    gdk_window_thaw_updates(window.get_window()->gobj());
    pango_font_description_free(font);
    if (!followed) state.SkipWithError("the page did not show the other team's rows");
    if (bareRows != kRelatedTables.size() * kRelatedRows || !bareReadsTheTeam)
      state.SkipWithError("the floor did not read the team's related rows");
    const double n = static_cast<double>(state.iterations());
    state.counters["bare_us"] = bare / n * 1e6;
    state.counters["ratio"] = ours > 0 ? bare / ours : 0;
    state.counters["navigation_ms"] = navigation / n * 1e3;
    // Of our time, how much passed before every table showed the new team's rows; the rest is layout and drawing.
    state.counters["rows_ms"] = rowsShown / n * 1e3;
    state.counters["navigation_ratio"] = navigation > 0 ? bare / navigation : 0;
    state.counters["texts"] = static_cast<double>(texts);
    state.counters["bare_rows"] = static_cast<double>(bareRows);
    state.counters["pages/s"] = ours > 0 ? n / ours : 0;

    states.cancel().ignore();
    tables.reset();
    window.remove();
    working.reset();
    settle();
    wait(loop, area->close());
    wait(loop, layout->close());
    wait(loop, form->close());
    settle();
    view->close();
  }
  loop.detach();
}
BENCHMARK(BM_FormPageAfterNavigation)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kRounds);

}  // namespace

BENCHMARK_MAIN();
