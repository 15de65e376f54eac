// The editor's toolbar, each figure beside a reference in the same run:
// - bold over 20,000 selected characters of a cell's text pressed on the toolbar's bold control (the selection
//   formatted, the shown value refreshed and the editor's event made), beside the rich-text controller alone
//   formatting the same selection of the same text;
// - the filter dialog's load over a view whose table relates to 39 others (the view fetched, the 40 tables offered
//   with their columns and the view's filters), beside the data source's own schema and neighbour queries;
// - a 10-page export from the toolbar's export button (the notice, the page captures with their progress, the PDF
//   written), beside the export service alone capturing the same pages and the PDF written the same way.
// ratio: our speed as a fraction of the reference's (1 = as fast). Run under a display (xvfb-run).

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/fixed.h>
#include <gtkmm/label.h>
#include <gtkmm/main.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "toolkit_bench_support.h"
#include "documents_bench_support.h"
#include "veltra/document_manager/document_service/document_service.h"
#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/service/export_pdf/export_pdf_window.h"
#include "veltra/document_manager/free_document/widgets/filter_configuration/data_view_filter_configuration_bloc.h"
#include "veltra/document_manager/free_document/widgets/filter_configuration/data_view_filters_service.h"
#include "veltra/document_manager/free_document/widgets/toolbar/pdf_actions_widget.h"
#include "veltra/document_manager/free_document/widgets/toolbar/toolbar_widget.h"

namespace {

using namespace veltra::bench::documents;
using veltra::bench::SideBySide;
namespace rich_text = veltra::platform::ui::rich_text;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void toolkit() { veltra::bench::toolkit::start(); }

using veltra::bench::toolkit::settle;

bool iterateUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(120)) {
  return veltra::bench::toolkit::iterateUntil(done, limit);
}

// ---- Bold over 20,000 characters ----

constexpr std::size_t kLines = 400, kLineLength = 50;

// 400 lines of 49 characters and a line break, every third line italic and every fifth underlined, so the
// selection crosses runs of several styles as a typed text does.
rich_text::Delta longText() {
  rich_text::Delta delta;
  for (std::size_t line = 0; line < kLines; ++line) {
    std::string text = "Line " + std::to_string(line) + " of the week plan, warm-up and drills ";
    text.resize(kLineLength - 1, '.');
    rich_text::Attributes attributes = nullptr;
    if (line % 3 == 0) attributes = {{"italic", true}};
    if (line % 5 == 0) attributes = {{"underline", true}};
    delta.insert(text, attributes);
    delta.insert("\n");
  }
  return delta;
}

bool allBold(const rich_text::Delta& document) {
  const auto ops = document.toJson();
  for (const auto& op : ops) {
    const std::string text = op.value("insert", std::string());
    if (text.empty() || text == "\n") continue;
    if (!op.contains("attributes") || !op["attributes"].value("bold", false)) return false;
  }
  return true;
}

void BM_BoldOverTwentyThousandCharacters(benchmark::State& state) {
  toolkit();
  const rich_text::Delta text = longText();
  const std::size_t characters = kLines * kLineLength;
  auto controller = std::make_shared<FilteredQuillController>();
  auto cell = std::make_shared<const CellElement>(
      CellElement::init({.containerId = Tsid(10), .id = Tsid(101), .rect = Rect::fromLTWH(20, 20, 400, 600),
                         .pageIndex = 0}));
  std::shared_ptr<const TemplateFormatEvent> sent;
  ToggleButton bold("bold", [&sent](std::shared_ptr<const TemplateFormatEvent> e) { sent = std::move(e); });
  TextControlInputs inputs;
  inputs.controller = controller;
  inputs.element = cell;
  inputs.configs = toolbarConfigsOf(cell);
  inputs.disableTextFeatures = false;
  bold.update(inputs);
  rich_text::RichTextController bare;

  SideBySide timing;
  bool formatted = true;
  for (auto _ : state) {
    controller->setDocument(text);
    controller->updateSelection({0, characters});
    sent.reset();
    timing.engine(state, [&] { bold.press(); });
    formatted = formatted && sent && bold.currentValue() && allBold(controller->document());
    bare.setDocument(text);
    bare.updateSelection({0, characters});
    timing.bare([&] { bare.formatText(0, characters, "bold", true); });
    formatted = formatted && allBold(bare.document());
  }
  if (!formatted) state.SkipWithError("the selection was not made bold, or no event was sent");
  timing.report(state, static_cast<double>(characters), "characters/s");
}
BENCHMARK(BM_BoldOverTwentyThousandCharacters)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1);

// ---- The filter dialog over 40 related tables ----

constexpr int kRelatedTables = 40;

void BM_FilterDialogLoadOverFortyTables(benchmark::State& state) {
  DocumentsFile env("toolbar-filters");
  async::Loop::Scope scope(env.db.loop);
  auto& tables = *env.squad.service;
  // 38 tables hung off the players, each with a text and a number column: with the clubs, the players' table
  // relates to 39 others.
  for (int t = 0; t < kRelatedTables - 2; ++t) {
    const Tsid table(700 + t);
    const std::string name = "Sessions " + std::to_string(t);
    env.await(env.squad.repository->manager()->createTable(name, table, Tsid(3)));
    for (auto [column, type] : {std::pair{"notes", veltra::persistence::DynamicColumnType::text},
                                std::pair{"minutes", veltra::persistence::DynamicColumnType::number}}) {
      veltra::persistence::DynamicColumnProperty c(veltra::persistence::ColumnStatus::active, type,
                                                   veltra::core::currentDateTime(), Tsid(1), true, false, column, false,
                                                   table, Tsid(1));
      env.await(tables.addColumn(c));
    }
    env.await(tables.addRelation(true, veltra::persistence::RelationType::manyToOne, "player" + std::to_string(t),
                                 table, "sessions" + std::to_string(t), ddmb::kPlayersTable));
  }
  auto stored = env.await(env.source->createDataView({}, {env.squad.columns.nick, env.squad.columns.goals}, Tsid(9),
                                                     "Doc", false, false));
  const Tsid coordinate = *env.await(stored->getArtifactCoordinateId());
  DMDataSource dm;
  dm.sourceName = env.source->dataSourceName();
  dm.tables = {ddmb::kPlayersTable};
  auto service = std::make_shared<DocumentManagerServiceDataViewFiltersServiceAdapter>(
      async::Future<lds::DataSourcePtr>::value(env.source), dm, nullptr);

  SideBySide timing;
  std::size_t offered = 0, neighbours = 0;
  for (auto _ : state) {
    timing.engine(state, [&] {
      DataViewFilterConfigurationBloc::Inputs in;
      in.dataViewCoordinateId = coordinate;
      in.service = service;
      in.resolvers = [](const std::string&) { return nullptr; };
      auto bloc = DataViewFilterConfigurationBloc::create(std::move(in));
      bloc->add<filter_configuration::LoadDataViewData>();
      env.db.loop.runUntil(
          [&] {
            const auto kind = bloc->state().kind;
            return kind == DataViewFilterConfigurationStateKind::dataViewDataLoaded ||
                   kind == DataViewFilterConfigurationStateKind::unableToLoadDataViewData;
          },
          std::chrono::minutes(1));
      // Counted on the model's map: the load is measured, not a copy of the tables into a list.
      offered = bloc->state().kind == DataViewFilterConfigurationStateKind::dataViewDataLoaded
                    ? bloc->state().m().tables.size()
                    : 0;
      env.await(bloc->close());
    });
    timing.bare([&] {
      auto schema = env.await(env.source->getSchemaTables());
      auto found = env.await(env.source->getTableNeighbours(ddmb::kPlayersTable));
      neighbours = found.tableIds.size();
      benchmark::DoNotOptimize(schema);
    });
  }
  stored->close();
  state.counters["tables_offered"] = static_cast<double>(offered);
  state.counters["neighbours"] = static_cast<double>(neighbours);
  if (offered != static_cast<std::size_t>(kRelatedTables) || neighbours + 1 < offered)
    state.SkipWithError("the dialog did not offer the 40 related tables");
  timing.report(state, 1, "loads/s");
}
BENCHMARK(BM_FilterDialogLoadOverFortyTables)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

// ---- A 10-page export ----

constexpr int kPages = 10, kDocumentId = 4242;

// Puts every PDF into one folder, under the name it is given.
class FolderSaver final : public ExportPdfFileSaver {
 public:
  explicit FolderSaver(fs::path dir) : dir_(std::move(dir)) {}
  async::Future<std::optional<std::string>> choosePath(std::string fileName) override {
    ++saved;
    return async::Future<std::optional<std::string>>::value((dir_ / fileName).string());
  }
  int saved = 0;  // paths given; the export writes each before the button is free again

 private:
  fs::path dir_;
};

struct EditorShow final : TemplateFormatEvent {
  explicit EditorShow(TemplateFormatState s) : state(std::move(s)) {}
  TemplateFormatState state;
  std::string name() const override { return "EditorShow"; }
};

// An editor that only shows the state it is given: the export reads nothing else of it.
class ShownEditor : public TemplateFormatBloc {
 public:
  ShownEditor()
      : TemplateFormatBloc({}, {}, Tsid(kDocumentId), {.documentService = std::make_shared<DocumentService>()}) {
    onSync<EditorShow>([](const EditorShow& e, TemplateFormatEmitter& emit) { emit(e.state); });
  }
};

// An A4 document of ten pages, alternately portrait and landscape.
FreeDocument tenPages() {
  FreeDocument d;
  d.id = Tsid(kDocumentId);
  d.ownerId = Tsid(3);
  d.name = "Season plan";
  d.format = veltra::persistence::FormatType::a4;
  d.width = 210;
  d.height = 297;
  d.units = veltra::persistence::Units::mm;
  d.rootContainerId = Tsid(10);
  for (int p = 0; p < kPages; ++p) {
    d.pagesPortrait.push_back(p % 2 == 0);
    d.pagesStructure.push_back(veltra::persistence::StructureValue::fixed);
  }
  return d.updateLogicalPixelsSize();
}

// A page as the canvas holds it: a header band, a grid of 24 labelled boxes and a footer.
std::unique_ptr<Gtk::Fixed> pageContent(int page, int width, int height) {
  auto fixed = std::make_unique<Gtk::Fixed>();
  fixed->set_size_request(width, height);
  auto* header = Gtk::make_managed<Gtk::Label>("Season plan, page " + std::to_string(page + 1));
  fixed->put(*header, 40, 30);
  for (int k = 0; k < 24; ++k) {
    auto* box = Gtk::make_managed<Gtk::Label>("Drill " + std::to_string(k + 1) + ": passing in threes, 12 min");
    box->set_size_request((width - 100) / 3, 40);
    fixed->put(*box, 40 + (k % 3) * ((width - 80) / 3), 90 + (k / 3) * ((height - 180) / 8));
  }
  fixed->put(*Gtk::make_managed<Gtk::Label>("Coach: A. Silva"), 40, height - 50);
  return fixed;
}

void BM_TenPageExportFromTheButton(benchmark::State& state) {
  toolkit();
  async::Loop loop;
  loop.attach();
  {
    async::Loop::Scope scope(loop);
    const fs::path dir = fs::temp_directory_path() / ("veltra_bench_toolbar_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    auto saver = std::make_shared<FolderSaver>(dir);
    Gtk::Window window;
    ExportPdfWindowService::Options options;
    options.window = [&window] { return &window; };
    options.currentProfile = [] {
      return async::Future<std::optional<veltra::authentication_controller::UserProfile>>::value(
          veltra::authentication_controller::UserProfile{Tsid(1), "Ana", "Silva", "ana@example.org", std::nullopt,
                                                         std::nullopt});
    };
    options.worker = std::make_shared<async::Worker>("bench_export");
    options.saver = saver;
    auto exporting = ExportPdfWindowService::create(std::move(options));

    const FreeDocument document = tenPages();
    OrderedMap<ElementContainer> containers;
    ElementContainer root;
    root.id = Tsid(10);
    containers.put(root.id, root);
    auto model = std::make_shared<const FormatBlocModel>(
        FormatBlocModel::withMigration({}, containers, {}, {}, root.id, document, {}));
    ShownEditor editor;
    editor.add<EditorShow>(TemplateFormatState::formatting(model));
    loop.runUntil([&] { return editor.state().isFormatting(); }, std::chrono::seconds(10));
    const std::vector<ExportPage> pages = exportPagesOf(editor.state().model());

    Gtk::Box column(Gtk::ORIENTATION_VERTICAL, 16);
    Gtk::ScrolledWindow scroller;
    std::vector<std::unique_ptr<Gtk::Fixed>> contents;
    std::vector<std::unique_ptr<ExportPdfPageWidget>> pageWidgets;
    for (int p = 0; p < static_cast<int>(pages.size()); ++p) {
      const int w = static_cast<int>(pages[p].width), h = static_cast<int>(pages[p].height);
      contents.push_back(pageContent(p, w, h));
      pageWidgets.push_back(std::make_unique<ExportPdfPageWidget>(exporting, buildPageExportKey(document.id, p), w, h,
                                                                  *contents.back()));
      column.pack_start(pageWidgets.back()->widget(), Gtk::PACK_SHRINK);
    }
    PdfActionsWidget actions(editor, PdfOperations::of(exporting), nullptr, false, false);
    Gtk::Box shell(Gtk::ORIENTATION_VERTICAL, 0);
    shell.pack_start(actions, Gtk::PACK_SHRINK);
    scroller.add(column);
    shell.pack_start(scroller, true, true);
    window.add(shell);
    window.set_default_size(1200, 900);
    window.show_all();
    iterateUntil([&] { return window.get_mapped(); });
    settle();

    SideBySide timing;
    int ours = 0, bare = 0;
    bool pdfs = true;
    for (auto _ : state) {
      timing.engine(state, [&] {
        const int before = saver->saved;
        actions.exportButton().clicked();
        iterateUntil([&] { return saver->saved > before && !actions.running(); });
        ours += saver->saved - before;
      });
      settle();
      timing.bare([&] {
        auto building = exporting->service().buildPdfBytes(pages, PdfBuildStrategy::export_, document);
        iterateUntil([&] { return building.isCompleted(); });
        auto bytes = building.result();
        if (bytes) {
          writeFileReplacing((dir / "reference.pdf").string(), *bytes);
          ++bare;
        }
      });
      settle();
    }
    for (const auto& entry : fs::directory_iterator(dir)) pdfs = pdfs && fs::file_size(entry.path()) > 10000;
    if (ours != static_cast<int>(state.iterations()) || bare != ours || !pdfs || pages.size() != kPages)
      state.SkipWithError("an export did not write its PDF");
    state.counters["pdf_kb"] = static_cast<double>(fs::file_size(dir / "reference.pdf")) / 1024;
    timing.report(state, kPages, "pages/s");
    window.remove();
    pageWidgets.clear();
    window.hide();
    settle();
    fs::remove_all(dir);
  }
  loop.detach();
}
BENCHMARK(BM_TenPageExportFromTheButton)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
