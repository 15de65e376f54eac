// Document data. (1) A presented table of a data view over 1,000 user-defined rows follows a record changed
// elsewhere: the write, its notice, the view's comparison, the editor's refresh of the row and the state shown,
// beside the same change followed by the landed view alone over a file of its own, in the same run.
// (2) The formulas a removal of a data view would break, searched among 5,000 stored formulas of which 50 read the
// view, beside a bare SELECT of the formula texts with the same substring test (the document module's paths taken
// as given: the search's share is finding the texts that hold the view's token, which it asks of the file, and
// decoding each of them). ratio = reference / our time.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "ddm_view_bench_support.h"
#include "veltra/artifacts_references/references.h"
#include "veltra/document_manager/free_document/bloc/data_view_refresh_follower.h"
#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/repository/free_document_repository.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/document_manager/free_document/utils/reconstruct_table.h"
#include "veltra/document_manager/free_document/utils/static_cell_formula_dependents.h"
#include "veltra/dynamic_database_manager/data_source/dynamic_data_view.h"
#include "veltra/flows/formulas/flows_localizations.h"
#include "veltra/flows/formulas/formula_resolution.h"
#include "veltra/flows/formulas/formula_service.h"
#include "veltra/platform/locator/locator.h"

namespace {

using namespace veltra::bench::ddm;
namespace dm = veltra::document_manager;
namespace ds = veltra::persistence::data_sources;
namespace refs = veltra::artifacts_references;

constexpr std::int64_t kRows = 1000, kRowClubs = 50;
const Tsid kDoc(1), kRoot(10), kSource(20), kView(30), kTable(900);

// The squad of 1,000 players in a file of its own, a data source over it watching its notices, and an open view of
// the players' nicks and goals, its rows read.
struct SquadFile {
  BenchDatabase db;
  Squad squad;
  dd::DynamicDataSourceServices services;
  std::shared_ptr<dd::DynamicTablesDataSource> source;
  dd::DynamicTableDataViewPtr view;

  explicit SquadFile(const std::string& what) : db(Medium::tmpfs, what) {
    async::Loop::Scope scope(db.loop);
    squad = makeSquad(db, kRows, kRowClubs);
    services = squadSourceServices(squad, db.broker);
    source = std::make_shared<dd::DynamicTablesDataSource>(services);
    source->watch();
    dd::DynamicDataViewDefinition d;
    d.id = Tsid(700);
    d.columnIds = {squad.columns.nick, squad.columns.goals};
    d.transient = true;
    view = wait(db.loop, dd::DynamicTableDataView::build(source, d, true));
    wait(db.loop, view->getTabularRows());
  }
  ~SquadFile() {
    async::Loop::Scope scope(db.loop);
    view->close();
    source->onLoggedOut();
  }
  // Player k's nick and goals rewritten, as another window writes them.
  void change(std::int64_t k, const std::string& nick) {
    DynamicColumnValues values;
    const Tsid id(1000000 + k);
    values[squad.columns.playerId] = DynamicValue(id);
    values[squad.columns.nick] = DynamicValue(nick);
    values[squad.columns.goals] = DynamicValue(k);
    DynamicTableValues tables;
    tables[kPlayersTable] = std::move(values);
    DynamicTableRow row(tables, std::nullopt, DynamicPrimaryKeys{{kPlayersTable, {{squad.columns.playerId, id}}}});
    wait(db.loop, services.rows->updateRow(row, JoinMetadata{{}, {kPlayersTable}}));
  }
};

struct Present final : dm::TemplateFormatEvent {
  explicit Present(std::shared_ptr<const dm::FormatBlocModel> m) : model(std::move(m)) {}
  std::shared_ptr<const dm::FormatBlocModel> model;
  std::string name() const override { return "Present"; }
};

class Presenter : public dm::TemplateFormatBloc {
 public:
  Presenter(std::shared_ptr<dm::DocumentService> window, std::shared_ptr<dm::FreeDocumentServicePrivate> service)
      : TemplateFormatBloc({}, {}, kDoc, {.documentService = std::move(window), .service = std::move(service)}) {
    onSync<Present>([](const Present& e, dm::TemplateFormatEmitter& emit) {
      emit(dm::TemplateFormatState::presentation(e.model, {}, std::nullopt));
    });
  }
};

std::shared_ptr<refs::ReferencesService> referencesOver(BenchDatabase& db, veltra::platform::locator::Locator& locator,
                                                        std::shared_ptr<std::int64_t> ids) {
  return std::make_shared<refs::ReferencesServiceImplementation>(
      std::make_shared<refs::ReferencesRepository>(
          db.executor, db.broker, [ids](IdentityValues, bool) { return async::Future<Tsid>::value(Tsid((*ids)++)); }),
      &locator);
}

// An instance presenting the view as a table of its 1,000 records, its views followed as the editor's view does.
struct PresentedTable : SquadFile {
  veltra::platform::locator::Locator locator;
  std::shared_ptr<std::int64_t> ids = std::make_shared<std::int64_t>(80000000);
  std::shared_ptr<dm::FreeDocumentServicePrivate> service;
  std::shared_ptr<dm::DocumentService> window = std::make_shared<dm::DocumentService>();
  std::unique_ptr<Presenter> editor;
  std::unique_ptr<dm::DataViewRefreshFollower> follower;
  // Player k's nick cell in the table.
  std::map<std::int64_t, Tsid> nickCells;

  PresentedTable() : SquadFile("document-data-table") {
    async::Loop::Scope scope(db.loop);
    auto references = referencesOver(db, locator, ids);
    dm::FreeDocumentServicePrivate::Dependencies deps;
    auto next = ids;
    deps.repository = std::make_shared<dm::FreeDocumentRepository>(
        dm::FreeDocumentRepository::Dependencies{db.executor, &locator, references, nullptr, db.broker, std::nullopt});
    deps.references = references;
    deps.broker = db.broker;
    deps.newId = [next] { return async::Future<Tsid>::value(Tsid((*next)++)); };
    deps.permissions = [](std::vector<Tsid>) { return async::Future<dm::PermissionsByCoordinate>::value({}); };
    deps.actions = std::make_shared<dm::FreeDocumentActionsDependencies>();
    service = std::make_shared<dm::FreeDocumentServicePrivate>(std::move(deps));

    dm::DMDataSource source;
    source.id = kSource;
    source.name = "Squad";
    source.mainTable = kPlayersTable;
    source.tables = {kPlayersTable};
    dm::DMDataView dmView;
    dmView.id = kView;
    dmView.dmDataSourceId = kSource;
    dmView.selectedColumns.put(kPlayersTable, {squad.columns.nick, squad.columns.goals});
    dm::FreeDocument d;
    d.id = kDoc;
    d.ownerId = Tsid(3);
    d.name = "Squad sheet";
    d.artifactType = dm::FreeDocumentArtifactType::instance;
    d.format = veltra::persistence::FormatType::a4;
    d.width = 210;
    d.height = 297;
    d.units = veltra::persistence::Units::mm;
    d.rootContainerId = kRoot;
    d.pagesPortrait = {true};
    d.pagesStructure = {veltra::persistence::StructureValue::fixed};
    d.dmDataSources.put(source.id, source);
    d.dmDataViews.put(dmView.id, dmView);
    d.logicalPixelsSize = d.computedLogicalPixelsSize();

    dm::TableElement empty;
    empty.id = kTable;
    empty.containerId = kRoot;
    empty.configs = dm::GeneralConfigs::table(false);
    empty.dmDataViewIdField = kView;
    empty.maxNumberOfVisibleRows = 5;
    empty.rect = dm::Rect::fromLTWH(20, 30, 400, 30);
    dm::NewTsid newId = [next] { return async::Future<Tsid>::value(Tsid((*next)++)); };
    auto table = std::make_shared<const dm::TableElement>(wait(
        db.loop, dm::reconstructTable(view, dmView, kPlayersTable, empty, newId, newId, dm::FreeDocumentArtifactType::instance)));
    dm::NestedElements cells;
    for (const auto& c : table->cellMap.values()) cells.put(c->id, c);
    for (const auto& c : table->headersMap.values()) cells.put(c->id, c);
    for (const auto& row : table->rows) {
      if (!row.dataViewRow || row.dataViewRow->transient()) continue;
      const auto key = ds::DynamicDataViewRowId::fromJsonString(row.dataViewRow->rowId());
      const std::int64_t k = std::stoll(key.idByColumn.begin()->second.get<std::string>()) - 1000000;
      for (const auto& cell : row.cells)
        if (const auto* element = table->cellMap.find(cell.id);
            element && (*element)->dataViewDetails && (*element)->dataViewDetails->dataViewColumnId == squad.columns.nick)
          nickCells[k] = cell.id;
    }
    dm::ElementContainer root;
    root.id = kRoot;
    dm::OrderedMap<dm::ElementContainer> containers;
    containers.put(root.id, root);
    auto model = std::make_shared<const dm::FormatBlocModel>(
        dm::FormatBlocModel::withMigration({}, containers, {}, {}, kRoot, d, {})
            .addDataViewsByDMDataViewIdEntry(view, kView)
            .addTable(table, cells));
    editor = std::make_unique<Presenter>(window, service);
    editor->add<Present>(model);
    db.loop.runUntil([&] { return editor->state().isPresentation(); }, std::chrono::minutes(1));
    follower = std::make_unique<dm::DataViewRefreshFollower>(*editor);
  }
  ~PresentedTable() {
    async::Loop::Scope scope(db.loop);
    follower.reset();
    editor.reset();
  }
  bool shows(std::int64_t k, const std::string& nick) {
    const auto* cell = editor->state().model().nestedOrHiddenElements.find(nickCells.at(k));
    return cell && dm::plainText(**cell) == nick;
  }
  std::size_t rows() {
    const auto* t = editor->state().model().topLevelElements.find(kTable);
    return t ? static_cast<const dm::TableElement&>(**t).rows.size() : 0;
  }
};

void BM_TableFollowsARecordChangedElsewhere(benchmark::State& state) {
  PresentedTable table;
  SquadFile alone("document-data-view");
  std::size_t heard = 0;
  veltra::platform::async::StreamSubscription listening;
  {
    async::Loop::Scope scope(alone.db.loop);
    listening = alone.view->watch().listen([&](ds::DataViewEventPtr e) {
      if (auto r = std::dynamic_pointer_cast<const ds::RowsUpdatedDataViewEvent>(e);
          r && r->operationType == ds::DataViewOperationType::update)
        ++heard;
    });
  }
  if (table.nickCells.size() != static_cast<std::size_t>(kRows)) state.SkipWithError("the table does not show every record");
  veltra::bench::SideBySide timing;
  std::int64_t round = 0;
  bool followed = true;
  for (auto _ : state) {
    ++round;
    const std::int64_t k = 1 + (round * 37) % kRows;
    const std::string nick = "Renamed " + std::to_string(round);
    timing.engine(state, [&] {
      async::Loop::Scope scope(table.db.loop);
      table.change(k, nick);
      table.db.loop.runUntil([&] { return table.shows(k, nick); }, std::chrono::minutes(2));
      followed = table.shows(k, nick) && followed;
    });
    timing.bare([&] {
      async::Loop::Scope scope(alone.db.loop);
      const auto before = heard;
      alone.change(k, nick);
      alone.db.loop.runUntil([&] { return heard > before; }, std::chrono::minutes(2));
      followed = heard > before && followed;
    });
  }
  {
    async::Loop::Scope scope(alone.db.loop);
    listening.cancel().ignore();
  }
  if (!followed) state.SkipWithError("a change was not followed");
  if (table.rows() != static_cast<std::size_t>(kRows) + 1) state.SkipWithError("the table lost or gained rows");
  timing.report(state, 1.0, "changes/s");
}

constexpr int kFormulas = 5000, kReading = 50;

namespace fl = veltra::flows;

// The document module's prefix, every path it is given taken as it is: what decoding a stored formula asks of the
// module whose paths it names, without the module's own lookups.
class DocumentPrefix final : public fl::DataReferencePathResolver {
 public:
  async::Future<fl::AutocompleteOptions> supportedInitialPaths() override {
    return async::Future<fl::AutocompleteOptions>::value({});
  }
  async::Future<fl::AutocompleteOptions> supportedSubPathsForPath(fl::FormulaPath, fl::FormulaContexts,
                                                                  std::shared_ptr<fl::PathOverrides>, bool) override {
    return async::Future<fl::AutocompleteOptions>::value({});
  }
  async::Future<std::optional<std::string>> validatePath(fl::FormulaPath, bool) override {
    return async::Future<std::optional<std::string>>::value(std::nullopt);
  }
  async::Future<fl::FormulaPath> resolveToTsidPath(fl::FormulaPath path, fl::FormulaContexts, bool,
                                                   std::shared_ptr<fl::PathOverrides>) override {
    return async::Future<fl::FormulaPath>::value(std::move(path));
  }
  async::Future<fl::FormulaPath> resolveFromTsidPath(fl::FormulaPath path, fl::FormulaContexts, bool,
                                                     std::shared_ptr<fl::PathOverrides>) override {
    return async::Future<fl::FormulaPath>::value(std::move(path));
  }
  async::Future<fl::FormulaValue> getValueForPath(fl::FormulaPath) override {
    return async::Future<fl::FormulaValue>::value(fl::FormulaValue());
  }
  async::Future<fl::FormulaValue> resolveAggregate(fl::FormulaPath) override {
    return async::Future<fl::FormulaValue>::value(fl::FormulaValue());
  }
  async::Future<bool> supportsAggregate(fl::FormulaPath) override { return async::Future<bool>::value(false); }
  async::Stream<fl::PathResolverEventPtr> watchPathComponent(fl::FormulaPath) override {
    return async::Stream<fl::PathResolverEventPtr>::empty();
  }
  async::Future<fl::FormulaPath> replaceTsidPathComponents(fl::FormulaPath path, std::map<Tsid, Tsid>) override {
    return async::Future<fl::FormulaPath>::value(std::move(path));
  }
  async::Future<std::optional<Tsid>> getFormulaArtifactCoordinateIdForPath(fl::FormulaPath) override {
    return async::Future<std::optional<Tsid>>::value(std::nullopt);
  }
  std::shared_ptr<const veltra::core::NamedPathComponent> getLocalizedFormOfPrefix(const veltra::core::Locale&) override {
    return std::make_shared<const veltra::core::NamedPathComponent>("Document");
  }
  std::vector<std::shared_ptr<const veltra::core::NamedPathComponent>> allSupportedLocalizedFormsOfPrefix() override {
    return {std::make_shared<const veltra::core::NamedPathComponent>("Document")};
  }
  std::string referenceName(const veltra::core::Locale&) override { return "Document"; }
  async::Future<void> close() override { return async::Future<void>::value(); }
};

// 5,000 stored formulas, every hundredth reading the DM data view's view, the others other views or plain numbers;
// the formula service over the file and the references that lead from the DM data view to its view's coordinate.
struct StoredFormulas {
  BenchDatabase db{Medium::tmpfs, "document-data-formulas"};
  veltra::platform::locator::Locator locator;
  std::shared_ptr<std::int64_t> ids = std::make_shared<std::int64_t>(90000000);
  std::shared_ptr<refs::ReferencesService> references;
  std::shared_ptr<veltra::flows::FormulaServicePrivate> formulas;
  dm::OrderedMap<dm::DMDataView> views;
  std::string token;

  StoredFormulas() {
    async::Loop::Scope scope(db.loop);
    references = referencesOver(db, locator, ids);
    auto next = ids;
    auto repository = std::make_shared<veltra::flows::FormulaRepository>(
        db.executor, [next] { return async::Future<Tsid>::value(Tsid((*next)++)); }, &locator);
    veltra::flows::TextsSource texts = []() -> const veltra::flows::FlowsLocalizations& {
      return veltra::flows::flowsLocalizationsEn();
    };
    auto orchestrator = veltra::flows::FormulaResolutionOrchestrator::create(
        [texts](Tsid scope) {
          return veltra::flows::makeDataReferenceResolver(
              scope,
              [](Tsid) {
                return std::vector<std::shared_ptr<veltra::flows::DataReferencePathResolver>>{
                    std::make_shared<DocumentPrefix>()};
              },
              {}, texts);
        },
        texts);
    formulas = std::make_shared<veltra::flows::FormulaServicePrivate>(veltra::flows::FormulaServicePrivate::Dependencies{
        repository, references, orchestrator, [] { return Tsid(3); }, [next] { return Tsid((*next)++); }, texts, {}, {},
        {}});
    auto viewCoordinate =
        wait(db.loop, references->createArtifactCoordinate(Tsid(600), "dynamic_database", "data_view_dynamic_table", "/", false));
    auto documentCoordinate =
        wait(db.loop, references->createArtifactCoordinate(kDoc, "document_manager", "free_document_template", "/", false));
    auto reference = wait(db.loop, references->createReference(viewCoordinate.id, documentCoordinate.id, std::nullopt, false));
    dm::DMDataView view;
    view.id = kView;
    view.artifactReferenceId = reference.id;
    view.dmDataSourceId = kSource;
    view.selectedColumns.put(kPlayersTable, {Tsid(11), Tsid(12)});
    views.put(view.id, view);
    token = "ac_id:" + viewCoordinate.id.toDecimal();

    auto c = sql::Connection::open(db.file.string(), sql::OpenOptions{veltra::bench::kBenchKey});
    c->execute("BEGIN");
    const std::string insert =
        "INSERT INTO flows__formulas (id, name, formula, owner_id, creation_date, status) VALUES (?, ?, ?, 3, ?, 'ACTIVE')";
    for (int i = 0; i < kFormulas; ++i) {
      std::string text;
      if (i % (kFormulas / kReading) == 0) text = "=SUM(Document." + token + ".id:502.id:11) + " + std::to_string(i);
      else if (i % 3 == 0) text = "=Document.ac_id:" + std::to_string(5000000 + i) + ".id:502.id:11 * 2";
      else text = "=" + std::to_string(i) + " * 2 + 1";
      c->execute(insert, {std::int64_t(70000000 + i), "F" + std::to_string(i), text, std::int64_t(1700000000000000)});
    }
    c->execute("COMMIT");
    c->close();
  }
};

void BM_DependentsOfAViewRemoval(benchmark::State& state) {
  StoredFormulas stored;
  async::Loop::Scope scope(stored.db.loop);
  auto bare = sql::Connection::open(stored.db.file.string(), sql::OpenOptions{veltra::bench::kBenchKey});
  dm::RemovalScope removal;
  removal.dmDataViewIdsToDelete = {kView};
  veltra::bench::SideBySide timing;
  std::size_t found = 0, bareFound = 0;
  for (auto _ : state) {
    timing.engine(state, [&] {
      auto dependents = wait(stored.db.loop, dm::removalFormulaDependents(removal, stored.views, stored.formulas,
                                                                          stored.references));
      found = dependents.size();
      benchmark::DoNotOptimize(dependents);
    });
    timing.bare([&] {
      auto rows = bare->select("SELECT id, name, formula FROM flows__formulas WHERE status = 'ACTIVE'");
      std::size_t hits = 0;
      for (const auto& row : rows)
        if (row.readString("formula").find(stored.token) != std::string::npos) ++hits;
      bareFound = hits;
      benchmark::DoNotOptimize(rows);
    });
  }
  bare->close();
  if (found != static_cast<std::size_t>(kReading) || bareFound != found)
    state.SkipWithError(("found " + std::to_string(found) + " of " + std::to_string(kReading)).c_str());
  timing.report(state, static_cast<double>(kFormulas), "formulas/s");
}

BENCHMARK(BM_TableFollowsARecordChangedElsewhere)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DependentsOfAViewRemoval)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
