// A derived view over 10,000 base rows: building it (first read of its rows) and applying one base change (a row
// inserted into the base, reconciled into the view's cache), each beside the same rows read by one SELECT on a
// bare in-memory connection, measured in the same run.

#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>

#include "memory_view.h"
#include "veltra/persistence/data_sources/derived/derived_data_view.h"
#include "veltra/platform/async/async.h"

using namespace veltra::persistence;
using namespace veltra::persistence::data_sources;
using namespace veltra::persistence::data_sources::testing;
namespace async = veltra::platform::async;

namespace {

constexpr int kRows = 10000;
const Tsid kId(1), kTeam(2), kGoals(3);

class NullRepository : public DerivedDataViewRepository {
 public:
  std::map<Tsid, DerivedDataViewRecord> rows;
  Future<std::optional<DerivedDataViewRecord>> getById(Tsid id) override {
    auto it = rows.find(id);
    return Future<std::optional<DerivedDataViewRecord>>::value(it == rows.end() ? std::nullopt : std::optional(it->second));
  }
  Future<std::optional<Tsid>> getDataViewIdByArtifactCoordinateId(Tsid) override { return Future<std::optional<Tsid>>::value(std::nullopt); }
  Future<void> create(DerivedDataViewRecord r) override {
    rows[r.id] = r;
    return Future<void>::value();
  }
  Future<void> updateDataView(DerivedDataViewRecord r) override {
    rows[r.id] = r;
    return Future<void>::value();
  }
  Future<void> exportDataViewById(Tsid) override { return Future<void>::value(); }
  Future<void> softDeleteDataView(Tsid) override { return Future<void>::value(); }
  Future<std::optional<Tsid>> getArtifactCoordinateIdByDataViewId(Tsid) override { return Future<std::optional<Tsid>>::value(std::nullopt); }
  Future<std::vector<ExportedDataViewMetadata>> getExportedDataViewsMetadata() override {
    return Future<std::vector<ExportedDataViewMetadata>>::value({});
  }
  Future<void> transaction(std::function<Future<void>()> body) override { return body(); }
  Future<VirtualColumnData> createVirtualColumn(Tsid, Tsid, Tsid, std::string, Tsid) override {
    return Future<VirtualColumnData>::value({});
  }
  Future<void> updateVirtualColumn(Tsid, std::optional<Tsid>, std::string) override { return Future<void>::value(); }
  Future<void> deleteVirtualColumn(Tsid) override { return Future<void>::value(); }
  Future<std::vector<VirtualColumnData>> getVirtualColumnsByDataViewId(Tsid) override {
    return Future<std::vector<VirtualColumnData>>::value({});
  }
  Future<void> insertArtifactReference(Tsid, Tsid, Tsid) override { return Future<void>::value(); }
  Future<void> deleteArtifactReference(Tsid) override { return Future<void>::value(); }
  Future<std::map<Tsid, Tsid>> getReferenceDestinations(std::vector<Tsid>) override {
    return Future<std::map<Tsid, Tsid>>::value({});
  }
};

class Names : public DataSourcesRepository {
 public:
  Names() : DataSourcesRepository(nullptr) {}
  Future<std::vector<DataViewNameAndCreator>> getAllDataViewsNamesAndCreatedByArtifactCoordinateId() override {
    return Future<std::vector<DataViewNameAndCreator>>::value({});
  }
};

class Base : public BaseDataSource {
 public:
  std::shared_ptr<MemoryView> view;
  Stream<DataSourceEventPtr> watch() override { return events.stream(); }
  Future<std::optional<QueryDataResult>> queryDataFromText(std::string) override { return no<std::optional<QueryDataResult>>(); }
  Future<std::vector<ExportedDataViewMetadata>> getExportedDataViewsMetadata() override { return no<std::vector<ExportedDataViewMetadata>>(); }
  Future<CategorizedTables> categorizedSchemaTables() override { return no<CategorizedTables>(); }
  Future<std::vector<DisplayableConditionalFilterPtr>> getDisplayableFiltersForDataView(Tsid) override {
    return no<std::vector<DisplayableConditionalFilterPtr>>();
  }
  Future<std::vector<ConditionalFilterExpressionPtr>> createFiltersFromText(std::string, std::vector<DataSourceColumnPtr>) override {
    return no<std::vector<ConditionalFilterExpressionPtr>>();
  }
  Future<std::vector<DataSourceColumnPtr>> getColumnsByIds(std::vector<Tsid>) override { return no<std::vector<DataSourceColumnPtr>>(); }
  Future<std::vector<DataSourceTablePtr>> getMandatoryRelationships(DataSourceTablePtr) override { return no<std::vector<DataSourceTablePtr>>(); }
  Future<std::vector<FlatDataViewColumn>> getFlatColumns(Tsid, std::optional<std::vector<Tsid>>) override { return no<std::vector<FlatDataViewColumn>>(); }
  Future<std::vector<Tsid>> getTablesIdsReachableFrom(Tsid) override { return no<std::vector<Tsid>>(); }
  Future<void> softDeleteDataView(Tsid) override { return no<void>(); }
  std::string moduleName() const override { return "dynamic_database"; }
  Future<DataViewPtr> createDataView(std::vector<Tsid>, std::vector<Tsid>, Tsid, std::string, bool, bool) override { return no<DataViewPtr>(); }
  Future<std::vector<DataSourceRelation>> schemaRelations() override { return Future<std::vector<DataSourceRelation>>::value({}); }
  Future<std::vector<DataSourceTablePtr>> getSchemaTables() override { return Future<std::vector<DataSourceTablePtr>>::value({}); }
  Future<DataViewPtr> getDataViewByCoordinateId(Tsid, bool) override { return Future<DataViewPtr>::value(view); }
  std::string dataSourceName() const override { return kDynamicTablesDataSourceName; }
  async::StreamController<DataSourceEventPtr> events = async::StreamController<DataSourceEventPtr>::broadcast();

 private:
  template <class T>
  static Future<T> no() {
    return Future<T>::failWith(UnsupportedError("bench"));
  }
};

class Registry : public DataSourceService {
 public:
  std::vector<DataSourcePtr> sources;
  DataSourcePtr getDataSource(const std::string&) override { return sources.front(); }
  std::vector<std::pair<std::string, std::vector<DataSourcePtr>>> getAllDataSources() override {
    return {{"all", sources}};
  }
  std::vector<DataSourcePtr> getDataSourcesByModule(const std::string&) override { return sources; }
};

DataSourceColumnPtr col(std::int64_t id, const char* name, ColumnType type = ColumnType::text) {
  return std::make_shared<DataSourceColumn>(Tsid(id), Tsid(50), DataSourceColumnType{type, {}, std::nullopt}, name);
}

struct World {
  async::Loop loop;
  async::Loop::Scope scope{loop};
  std::shared_ptr<Base> base = std::make_shared<Base>();
  std::shared_ptr<DerivedDataViewDataSource> source;
  std::int64_t ids = 1000000;

  World() {
    base->view = std::make_shared<MemoryView>(base, Tsid(50),
                                              std::vector<DataSourceColumnPtr>{col(1, "id", ColumnType::tsid), col(2, "team"), col(3, "goals")});
    for (int i = 0; i < kRows; ++i)
      base->view->rows.push_back(base->view->row({{kId, DynamicValue(Tsid(i + 1))},
                                                  {kTeam, DynamicValue(std::string(i % 2 ? "A" : "B"))},
                                                  {kGoals, DynamicValue(std::int64_t(i))}}));
    auto registry = std::make_shared<Registry>();
    DerivedDataViewServices s;
    s.repository = std::make_shared<NullRepository>();
    s.virtualColumns = std::make_shared<DerivedDataViewVirtualColumnService>(s.repository, [this] { return next(); });
    s.names = std::make_shared<Names>();
    s.registry = registry;
    s.broker = veltra::core::makeEventBroker();
    s.newId = [this] { return next(); };
    source = std::make_shared<DerivedDataViewDataSource>(s);
    registry->sources = {base, source};
  }
  Future<Tsid> next() { return Future<Tsid>::value(Tsid(++ids)); }
  template <class T>
  T await(Future<T> f) {
    loop.runUntil([&] { return f.isCompleted(); }, std::chrono::seconds(60));
    return f.result();
  }
  void await(Future<void> f) {
    loop.runUntil([&] { return f.isCompleted(); }, std::chrono::seconds(60));
    f.result();
  }
  DerivedDataViewPtr derived() {
    auto view = await(source->createDataView({Tsid(900)}, {kId, kTeam}, Tsid(70), "Bench", false, true));
    return std::static_pointer_cast<DerivedDataView>(view);
  }
};

// The derived view's first read of its rows, from creation on.
void BM_BuildDerivedView(benchmark::State& state) {
  World w;
  for (auto _ : state) {
    auto view = w.derived();
    auto rows = w.await(view->getTabularRows());
    benchmark::DoNotOptimize(rows.size());
    view->close();
    w.loop.runUntilIdle();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_BuildDerivedView)->Unit(benchmark::kMillisecond);

// One row inserted into the base and reconciled into a listening view holding all rows.
void BM_ApplyOneBaseChange(benchmark::State& state) {
  World w;
  auto view = w.derived();
  std::size_t events = 0;
  auto subscription = view->watch().listen([&](DataViewEventPtr) { ++events; });
  w.await(view->getTabularRows());
  w.loop.runUntilIdle();
  std::int64_t next = kRows + 1;
  for (auto _ : state) {
    std::size_t before = events;
    w.base->view->insert({{kId, DynamicValue(Tsid(next++))}, {kTeam, DynamicValue(std::string("A"))}});
    w.loop.runUntil([&] { return events > before; }, std::chrono::seconds(60));
  }
  state.counters["rows"] = static_cast<double>(w.base->view->rows.size());
  subscription.cancel().ignore();
  view->close();
}
BENCHMARK(BM_ApplyOneBaseChange)->Unit(benchmark::kMillisecond);

// Reference: the same 10,000 rows of three columns read by one SELECT on a bare in-memory connection.
void BM_ReferenceSelectOnBareConnection(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  sqlite3_exec(db, "CREATE TABLE players (id INTEGER PRIMARY KEY, team TEXT, goals INTEGER)", nullptr, nullptr, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO players VALUES (?, ?, ?)", -1, &insert, nullptr);
  for (int i = 0; i < kRows; ++i) {
    sqlite3_bind_int64(insert, 1, i + 1);
    sqlite3_bind_text(insert, 2, i % 2 ? "A" : "B", -1, SQLITE_STATIC);
    sqlite3_bind_int64(insert, 3, i);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  for (auto _ : state) {
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT id, team, goals FROM players", -1, &select, nullptr);
    std::vector<DynamicColumnValues> rows;
    rows.reserve(kRows);
    while (sqlite3_step(select) == SQLITE_ROW) {
      DynamicColumnValues values;
      values[kId] = DynamicValue(Tsid(sqlite3_column_int64(select, 0)));
      values[kTeam] = DynamicValue(std::string(reinterpret_cast<const char*>(sqlite3_column_text(select, 1))));
      values[kGoals] = DynamicValue(std::int64_t(sqlite3_column_int64(select, 2)));
      rows.push_back(std::move(values));
    }
    sqlite3_finalize(select);
    benchmark::DoNotOptimize(rows.size());
  }
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ReferenceSelectOnBareConnection)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
