// The documents home and its dialogs, each beside a reference in the same run:
// - the home's container started over 2,000 stored templates until its list is built, beside bare SELECTs of the
//   same template and coordinate rows (the cheapest bare form measured: the templates by id and the coordinates of
//   their type by artifact, each an ordered range read; a join, or the coordinates by a list of the ids, cost more);
// - the home opened in a window over 200 templates until its frame clock paints the list with the rows in view,
//   beside a floor that does the same bare (under a display): the same 200 templates and their coordinates read by
//   the bare SELECTs above from the same encrypted file, then a bare window of the same size whose one drawing area
//   paints, with Pango, the list's header and the rows in view (icon, name, menu glyph, separator) at the same
//   heights; every template is listed once the toolkit is idle after our frame;
// - the toolkit's own floor for that home: the tree of toolkit widgets the home's page is made of (its boxes, labels,
//   button, stack, overlay and scrolled list) as plain widgets with no read, its rows (a label each) added once it is
//   shown, until the list is painted, beside the bare window above painting the same rows without the reads: what a
//   page of the toolkit's widgets costs before any work of ours;
// - the record dialog's feed over a view of 10,000 players until its first rows, beside the view's fetch alone;
// - the field selection's choice of a column on the far end of 60 related tables, beside the paths between the two
//   tables alone.
// ratio: our speed as a fraction of the reference's (1 = as fast).

#include <benchmark/benchmark.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/listboxrow.h>
#include <gtkmm/overlay.h>
#include <gtkmm/revealer.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stack.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>
#include <pango/pangocairo.h>

#include <algorithm>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "toolkit_bench_support.h"
#include "documents_bench_support.h"
#include "schema_source.h"
#include "veltra/document_manager/document/record_selection_dialog.h"
#include "veltra/document_manager/document_setup/column_table_selection_manager.h"
#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/document_manager/document_manager_localizations.h"
#include "veltra/document_manager/document_setup/doc_manager_view.h"
#include "veltra/document_manager/document_setup/document_setup_bloc.h"
#include "veltra/document_manager/document_setup/template_list_row.h"
#include "veltra/platform/ui/painted_cells.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/dynamic_database_manager/data_source/dynamic_data_view.h"
#include "veltra/persistence/database/converters/enum_converters.h"
#include "veltra/platform/sql/connection.h"

namespace {

using namespace veltra::bench::documents;
using veltra::bench::SideBySide;
using veltra::persistence::ArtifactPermissionType;
namespace ddm = veltra::dynamic_database_manager;
namespace sqlc = veltra::platform::sql;

// ---- The home over 2,000 templates ----

constexpr std::int64_t kTemplates = 2000;

// The setup service over the file's documents, every template viewable and editable.
std::shared_ptr<DocumentSetupService> homeSetupService(DocumentsFile& env) {
  FreeDocumentServicePrivate::Dependencies fd;
  fd.repository = env.documents;
  fd.references = env.references;
  fd.dataSources = std::make_shared<OneSource>(env.source);
  fd.broker = env.db.broker;
  auto ids = env.ids;
  fd.newId = [ids] { return async::Future<Tsid>::value(Tsid((*ids)++)); };
  fd.permissions = [](std::vector<Tsid> coordinates) {
    std::map<Tsid, std::set<ArtifactPermissionType>> out;
    for (Tsid c : coordinates) out[c] = {ArtifactPermissionType::view, ArtifactPermissionType::edit};
    return async::Future<std::map<Tsid, std::set<ArtifactPermissionType>>>::value(std::move(out));
  };
  fd.actions = std::make_shared<FreeDocumentActionsDependencies>();
  return DocumentSetupServiceImpl::fromServices(std::make_shared<FreeDocumentServicePrivate>(std::move(fd)), nullptr);
}

// The active templates' ids, names and creations by id; the coordinates of their type by artifact.
std::vector<std::string> homeSelects() {
  const std::string templateType = veltra::platform::sql::asString(
      veltra::persistence::EnumConverter<veltra::persistence::FreeDocumentArtifactType>{}.toSql(
          veltra::persistence::FreeDocumentArtifactType::template_),
      "enum");
  return {"SELECT id, name, creation_date FROM document_manager__free_documents WHERE status = 'ACTIVE' AND "
          "artifact_type = '" + templateType + "' ORDER BY id",
          "SELECT artifact_id, id FROM references_manager__artifact_coordinates WHERE module = 'document_manager' AND "
          "module_artifact_type = 'free_template' ORDER BY artifact_id"};
}

void BM_HomeOverTwoThousandTemplates(benchmark::State& state) {
  DocumentsFile env("document-home");
  for (std::int64_t i = 0; i < kTemplates; ++i)
    env.storeDocument(100000 + i, veltra::persistence::FreeDocumentArtifactType::template_);
  async::Loop::Scope scope(env.db.loop);
  auto setup = homeSetupService(env);

  auto bare = sqlc::Connection::open(env.db.file.string(), sqlc::OpenOptions{veltra::bench::kBenchKey});
  const std::vector<std::string> selects = homeSelects();

  SideBySide timing;
  std::size_t listed = 0, read = 0;
  for (auto _ : state) {
    std::shared_ptr<DocumentSetupBloc> bloc;
    timing.engine(state, [&] {
      bloc = std::make_shared<DocumentSetupBloc>(setup, veltra::core::Locale("en"), nullptr);
      bloc->add<DocumentSetupInitialize>();
      env.db.loop.runUntil([&] { return bloc->state().kind != DocumentSetupStateKind::initial; },
                           std::chrono::minutes(1));
      auto list = bloc->state().model.metadataSortedByCreationDate();
      listed = list.size();
      benchmark::DoNotOptimize(list);
    });
    env.await(bloc->close());
    timing.bare([&] {
      read = 0;
      for (const auto& text : selects) read += bare->select(text).size();
      benchmark::DoNotOptimize(read);
    });
  }
  bare->close();
  state.counters["listed"] = static_cast<double>(listed);
  state.counters["rows_read_bare"] = static_cast<double>(read);
  if (listed != static_cast<std::size_t>(kTemplates) || read != 2 * listed)
    state.SkipWithError("the home did not list every template");
  timing.report(state, static_cast<double>(listed), "templates/s");
}
BENCHMARK(BM_HomeOverTwoThousandTemplates)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// ---- The home opened to its first frame ----

constexpr std::int64_t kShownTemplates = 200;
constexpr int kWindowWidth = 1280, kWindowHeight = 800;

void toolkit() { veltra::bench::toolkit::start(); }

using veltra::bench::toolkit::settle;

// Runs the toolkit one source at a time until `painted` holds: the window's first frame is painted by its frame
// clock, as on screen.
bool untilPainted(const std::function<bool()>& painted, const std::function<void()>& turn = [] {}) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!painted()) {
    if (std::chrono::steady_clock::now() >= limit) return false;
    turn();
    gtk_main_iteration_do(false);
  }
  return true;
}

// One line of text at (x, y), `px` tall, in `family`, one line, ellipsized to `w`.
void floorLine(cairo_t* cr, const char* family, double px, int weight, const std::string& text, double x, double y,
               double w, double h) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, family);
  pango_font_description_set_absolute_size(font, px * PANGO_SCALE);
  pango_font_description_set_weight(font, static_cast<PangoWeight>(weight));
  pango_layout_set_font_description(layout, font);
  pango_layout_set_width(layout, static_cast<int>(w * PANGO_SCALE));
  pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
  int tw = 0, th = 0;
  pango_layout_get_pixel_size(layout, &tw, &th);
  cairo_move_to(cr, x, y + std::max(0.0, (h - th) / 2));
  pango_cairo_show_layout(cr, layout);
  pango_font_description_free(font);
  g_object_unref(layout);
}

std::string glyph(gunichar codePoint) {
  char buffer[8] = {0};
  g_unichar_to_utf8(codePoint, buffer);
  return buffer;
}

// The floor's frame: the list's header and `names` as rows of 56 px below it, each with the template's icon, its
// name, the menu's glyph and a separator, as the home shows a row.
void paintHomeFloor(cairo_t* cr, int width, const std::string& header, const std::vector<std::string>& names) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.12);
  floorLine(cr, "Inter", 14, PANGO_WEIGHT_MEDIUM, header, 16, 0, width - 32, 56);
  const std::string page = glyph(0xE873), more = glyph(0xE5D4);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const double y = 56.0 * static_cast<double>(i + 1);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.12);
    floorLine(cr, "Symbols Outlined", 24, PANGO_WEIGHT_NORMAL, page, 8, y, 24, 56);
    floorLine(cr, "Inter", 14, PANGO_WEIGHT_NORMAL, names[i], 44, y, width - 100, 56);
    floorLine(cr, "Symbols Outlined", 20, PANGO_WEIGHT_NORMAL, more, width - 40, y, 20, 56);
    cairo_set_source_rgb(cr, 0.8, 0.8, 0.82);
    cairo_rectangle(cr, 0, y + 55, width, 1);
    cairo_fill(cr);
  }
}

// From the home's construction in a window until its frame clock paints the loaded list, beside the floor: the same
// templates read bare and the same first rows painted in a bare window, until that is painted. Run under a display
// (xvfb-run).
void BM_HomeToFirstFrame(benchmark::State& state) {
  toolkit();
  DocumentsFile env("document-home-frame");
  for (std::int64_t i = 0; i < kShownTemplates; ++i)
    env.storeDocument(200000 + i, veltra::persistence::FreeDocumentArtifactType::template_);
  async::Loop::Scope scope(env.db.loop);
  auto setup = homeSetupService(env);
  const veltra::core::Locale locale("en", "GB");
  auto texts = std::make_shared<veltra::core::LoadedLocalizations>();
  texts->add<veltra::core::CoreLocalizations>(veltra::core::lookupCoreLocalizations(locale));
  texts->add<veltra::document_manager::DocumentManagerLocalizations>(
      veltra::document_manager::lookupDocumentManagerLocalizations(locale));

  auto bareFile = sqlc::Connection::open(env.db.file.string(), sqlc::OpenOptions{veltra::bench::kBenchKey});
  const std::vector<std::string> selects = homeSelects();
  SideBySide timing;
  std::size_t rows = 0, firstFrameRows = 0, bareRead = 0;
  bool painted = true, barePainted = true, sameNames = true;
  int listHeight = 0;
  std::vector<std::string> shownNames;
  for (auto _ : state) {
    auto window = std::make_unique<Gtk::Window>();
    veltra::platform::ui::OverlayHost* host = nullptr;
    veltra::document_manager::DocManagerView* view = nullptr;
    timing.engine(state, [&] {
      window->set_default_size(kWindowWidth, kWindowHeight);
      host = Gtk::make_managed<veltra::platform::ui::OverlayHost>();
      auto bloc = std::make_shared<DocumentSetupBloc>(setup, locale, nullptr);
      view = Gtk::make_managed<veltra::document_manager::DocManagerView>(bloc, texts,
                                                                         veltra::document_manager::DocumentHomeHooks{});
      host->add(*view);
      window->add(*host);
      bool listPainted = false;
      auto painting = view->list()->signal_draw().connect(
          [&](const Cairo::RefPtr<Cairo::Context>&) {
            listPainted = listPainted || !view->list()->get_children().empty();
            return false;
          },
          false);
      window->show_all();
      painted = untilPainted([&] { return listPainted; }, [&] { env.db.loop.runOnce(); }) && painted;
      painting.disconnect();
      firstFrameRows = view->list()->get_children().size();
    });
    // The names ours painted in that frame, in order, for the floor to paint the same.
    shownNames.clear();
    for (Gtk::Widget* row : view->list()->get_children())
      if (auto* painted = dynamic_cast<veltra::document_manager::TemplateListRow*>(row))
        for (const auto& cell : painted->paintedCells())
          if (cell.name == "dm_template_row_title") shownNames.push_back(cell.text);
    listHeight = view->list()->get_parent()->get_allocated_height();
    // The rest of the list, built once the toolkit is idle.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (view->list()->get_children().size() < static_cast<std::size_t>(kShownTemplates) &&
           std::chrono::steady_clock::now() < limit) {
      env.db.loop.runOnce();
      settle();
    }
    rows = view->list()->get_children().size();
    window->hide();
    window.reset();
    settle();
    // The closed home's last work, before the next one opens.
    for (int turns = 0; turns < 1000 && env.db.loop.runOnce(); ++turns) settle();
    std::vector<std::string> floorNames;
    // The same span as ours: the window made before the clock, hidden and destroyed after it.
    auto bare = std::make_unique<Gtk::Window>();
    bool areaPainted = false;
    timing.bare([&] {
      // The templates and their coordinates, read as the bare SELECTs read them; the first rows' names in the
      // order of their creation, as the list shows them.
      auto templates = bareFile->select(selects[0]);
      auto coordinates = bareFile->select(selects[1]);
      bareRead = templates.size() + coordinates.size();
      std::stable_sort(templates.begin(), templates.end(), [](const sqlc::Row& a, const sqlc::Row& b) {
        return a.readInt("creation_date") < b.readInt("creation_date");
      });
      for (std::size_t i = 0; i < templates.size() && i < firstFrameRows; ++i)
        floorNames.push_back(templates[i].readString("name"));
      bare->set_default_size(kWindowWidth, kWindowHeight);
      auto* area = Gtk::make_managed<Gtk::DrawingArea>();
      area->signal_draw().connect([&, area](const Cairo::RefPtr<Cairo::Context>& cr) {
        paintHomeFloor(cr->cobj(), area->get_allocated_width(), "Templates", floorNames);
        areaPainted = true;
        return true;
      });
      bare->add(*area);
      bare->show_all();
      barePainted = untilPainted([&] { return areaPainted; }) && barePainted;
    });
    bare->hide();
    bare.reset();
    settle();
    sameNames = sameNames && floorNames == shownNames;
  }
  bareFile->close();
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["rows_in_first_frame"] = static_cast<double>(firstFrameRows);
  state.counters["rows_read_bare"] = static_cast<double>(bareRead);
  if (!painted || !barePainted) state.SkipWithError("a window was never painted");
  else if (!sameNames || bareRead != 2 * static_cast<std::size_t>(kShownTemplates))
    state.SkipWithError("the floor did not read and paint the rows the home shows");
  // The first frame fills the list's visible height; then every template is listed.
  else if (rows != static_cast<std::size_t>(kShownTemplates) || static_cast<int>(firstFrameRows) * 56 < listHeight)
    state.SkipWithError("the home did not list every template");
  timing.report(state, 1, "frames/s");
}
BENCHMARK(BM_HomeToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// ---- The toolkit's floor for the home's page ----

// The home's page as plain toolkit widgets, in a window of the home's size, shown; `rows` labelled rows added after
// it was shown, as the read's result comes. Answers whether the list painted them.
bool plainHomeTree(int rows) {
  Gtk::Window window;
  window.set_default_size(kWindowWidth, kWindowHeight);
  auto* overlay = Gtk::make_managed<Gtk::Overlay>();
  auto* snack = Gtk::make_managed<Gtk::Revealer>();
  snack->set_no_show_all(true);
  overlay->add_overlay(*snack);
  auto* home = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  auto* guard = Gtk::make_managed<Gtk::Stack>();
  auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  auto* panel = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  auto* title = Gtk::make_managed<Gtk::Label>("Document template");
  title->set_line_wrap(true);
  title->set_lines(2);
  title->set_ellipsize(Pango::ELLIPSIZE_END);
  header->pack_start(*title, true, true);
  auto* create = Gtk::make_managed<Gtk::Button>();
  create->add(*Gtk::make_managed<Gtk::Label>("+"));
  header->pack_start(*create, false, false);
  inner->pack_start(*header, false, false);
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  auto* listBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  auto* listHeader = Gtk::make_managed<Gtk::Label>("Templates");
  listHeader->set_size_request(-1, 56);
  listBox->pack_start(*listHeader, false, false);
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_vexpand(true);
  auto* list = Gtk::make_managed<Gtk::ListBox>();
  scroller->add(*list);
  listBox->pack_start(*scroller, true, true);
  content->pack_start(*listBox, true, true);
  inner->pack_start(*content, true, true);
  panel->pack_start(*inner, true, true);
  panel->set_size_request(388, -1);
  page->pack_start(*panel, false, false);
  auto* main = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  auto* invitation = Gtk::make_managed<Gtk::Label>("Create a template or select an existing one");
  invitation->set_line_wrap(true);
  main->pack_start(*invitation, true, true);
  page->pack_start(*main, true, true);
  guard->add(*page, "child");
  home->pack_start(*guard, true, true);
  overlay->add(*home);
  window.add(*overlay);
  bool painted = false;
  list->signal_draw().connect(
      [&](const Cairo::RefPtr<Cairo::Context>&) {
        painted = painted || !list->get_children().empty();
        return false;
      },
      false);
  window.show_all();
  gtk_main_iteration_do(false);
  for (int i = 0; i < rows; ++i) {
    auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
    row->add(*Gtk::make_managed<Gtk::Label>("Template " + std::to_string(i)));
    list->append(*row);
    row->show_all();
  }
  const bool done = untilPainted([&] { return painted; });
  window.hide();
  settle();
  return done;
}

void BM_HomeTreeFloor(benchmark::State& state) {
  toolkit();
  constexpr int kRows = 12;
  std::vector<std::string> names;
  for (int i = 0; i < kRows; ++i) names.push_back("Template " + std::to_string(i));
  SideBySide timing;
  bool painted = true;
  for (auto _ : state) {
    timing.engine(state, [&] { painted = plainHomeTree(kRows) && painted; });
    timing.bare([&] {
      Gtk::Window bare;
      bare.set_default_size(kWindowWidth, kWindowHeight);
      Gtk::DrawingArea area;
      bool areaPainted = false;
      area.signal_draw().connect([&](const Cairo::RefPtr<Cairo::Context>& cr) {
        paintHomeFloor(cr->cobj(), area.get_allocated_width(), "Templates", names);
        areaPainted = true;
        return true;
      });
      bare.add(area);
      bare.show_all();
      painted = untilPainted([&] { return areaPainted; }) && painted;
      bare.hide();
      settle();
    });
  }
  if (!painted) state.SkipWithError("a window was never painted");
  timing.report(state, 1, "frames/s");
}
BENCHMARK(BM_HomeTreeFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// ---- The record dialog's feed over 10,000 rows ----

constexpr std::int64_t kRecordRows = 10000;

void BM_RecordFeedFirstRows(benchmark::State& state) {
  DocumentsFile env("record-feed", kRecordRows, 100);
  async::Loop::Scope scope(env.db.loop);
  ddm::DynamicDataViewDefinition d;
  d.id = Tsid(80000000);
  d.columnIds = {env.squad.columns.nick, env.squad.columns.goals, env.squad.columns.clubName};
  d.transient = true;
  auto view = env.await(ddm::DynamicTableDataView::build(env.source, d, false));
  std::function<async::Future<std::vector<lds::DataViewTabularRowPtr>>(lds::FilterExpressionPtr)> typed =
      [view](lds::FilterExpressionPtr filter) { return view->fetchFilteredTabularRows(std::move(filter)); };
  RecordRowsFetch fetch = [typed](lds::FilterExpressionPtr filter) {
    return rsd_detail::widenRows<lds::DataViewTabularRow>(typed, std::move(filter));
  };

  SideBySide timing;
  std::size_t shown = 0, fetched = 0;
  for (auto _ : state) {
    timing.engine(state, [&] {
      std::size_t reports = 0;
      auto feed = RecordRowsFeed::create(fetch, std::optional<async::Stream<lds::DataViewEventPtr>>(view->watch()),
                                         [&reports](const RecordRowsState&) { ++reports; });
      feed->start(nullptr);
      env.db.loop.runUntil([&] { return feed->state().kind != RecordRowsState::Kind::loading; },
                           std::chrono::minutes(1));
      shown = feed->state().kind == RecordRowsState::Kind::loaded ? feed->state().rows.size() : 0;
      benchmark::DoNotOptimize(reports);
      feed->close();
    });
    timing.bare([&] {
      auto rows = env.await(view->fetchFilteredTabularRows(nullptr));
      fetched = rows.size();
      benchmark::DoNotOptimize(rows);
    });
  }
  view->close();
  if (shown != static_cast<std::size_t>(kRecordRows) || fetched != shown)
    state.SkipWithError("the feed did not show every row");
  timing.report(state, static_cast<double>(shown), "rows/s");
}
BENCHMARK(BM_RecordFeedFirstRows)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

// ---- The field selection on 60 tables ----

namespace lt = veltra::persistence::data_sources::testing;

constexpr std::int64_t kSelectionTables = 60;

// Tables 1..60 in a chain, each pointing to the one before it, and every tenth also to the one two before it, so
// that 64 paths run from the first to the last. Nothing is mandatory between them.
class ChainSource : public lt::SchemaSource {
 public:
  ChainSource() {
    for (std::int64_t t = 1; t <= kSelectionTables; ++t) {
      tables.push_back(lt::table(t, "Table " + std::to_string(t),
                                 {lt::column(t * 100 + 1, t, "key", false), lt::column(t * 100 + 2, t, "label"),
                                  lt::column(t * 100 + 3, t, "notes")}));
      if (t > 1) relations.push_back(lt::relation(1000 + t, t, t - 1));
      if (t % 10 == 0) relations.push_back(lt::relation(2000 + t, t, t - 2));
    }
  }
  async::Future<std::vector<lds::DataSourceTablePtr>> getMandatoryRelationships(lds::DataSourceTablePtr) override {
    return async::Future<std::vector<lds::DataSourceTablePtr>>::value({});
  }
};

void BM_SelectColumnOverSixtyTables(benchmark::State& state) {
  async::Loop loop;
  async::Loop::Scope scope(loop);
  auto source = std::make_shared<ChainSource>();
  DMDataSource dm;
  dm.sourceName = source->dataSourceName();
  dm.mainTable = Tsid(1);
  for (const auto& t : source->tables) dm.tables.push_back(t->id());
  ColumnTableSelectionManager manager(DataViewActionType::readAndWrite, source->tables, dm, DataViewDisplayType::list,
                                      std::make_shared<OneSource>(source));
  veltra::bench::wait(loop, manager.initializeMandatoryRelationshipsCache());
  const auto first = source->tables.front();
  const auto last = source->tables.back();
  const auto label = last->columns().at(1);
  const FieldSelection start = veltra::bench::wait(loop, manager.preselectColumns()).selection;

  SideBySide timing;
  std::size_t selectedTables = 0, paths = 0;
  for (auto _ : state) {
    timing.engine(state, [&] {
      auto result = veltra::bench::wait(loop, manager.selectColumn(label, last, start));
      selectedTables = result.changed ? result.selection.size() : 0;
      benchmark::DoNotOptimize(result);
    });
    timing.bare([&] {
      auto found = veltra::bench::wait(loop, source->getPathsBetweenTables(first, last));
      paths = found.size();
      benchmark::DoNotOptimize(found);
    });
  }
  // The last table comes with the tables on a way to the main one.
  if (paths != 64 || selectedTables < 2 || selectedTables > static_cast<std::size_t>(kSelectionTables))
    state.SkipWithError("the selection or the paths went wrong");
  state.counters["tables_selected"] = static_cast<double>(selectedTables);
  timing.report(state, 1, "selections/s");
}
BENCHMARK(BM_SelectColumnOverSixtyTables)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1);

}  // namespace

BENCHMARK_MAIN();
