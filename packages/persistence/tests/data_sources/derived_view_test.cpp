// A derived view over an in-memory base view: it follows the base rows and its own filter, announces each change
// once, keeps its stored row in step, learns of its own soft deletion, and computes its formula columns through
// the resolver registered for them.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "memory_view.h"
#include "schema_source.h"
#include "veltra/core/shared/interfaces/module_services.h"
#include "veltra/persistence/data_sources/derived/derived_data_view.h"
#include "veltra/persistence/models/references_manager/artifact_coordinate_dto.h"
#include "veltra/platform/async/test_support.h"

namespace veltra::persistence::data_sources::testing {
namespace {

using platform::async::testing::LoopFixture;

constexpr std::int64_t kBaseCoordinate = 900;
const Tsid kId(1), kTeam(2), kGoals(3), kTable(50);

// Stored derived views in memory; updates and soft deletes announced on the broker as the database one does.
class MemoryRepository : public DerivedDataViewRepository {
 public:
  explicit MemoryRepository(std::shared_ptr<core::EventBroker> broker) : broker_(std::move(broker)) {}
  std::map<Tsid, DerivedDataViewRecord> rows;
  std::map<Tsid, VirtualColumnData> columns;
  std::map<Tsid, std::pair<Tsid, Tsid>> references;
  int updates = 0;
  bool failNextUpdate = false;

  static Tsid coordinateOf(Tsid viewId) { return Tsid(viewId.toLong() + 100000); }

  Future<std::optional<DerivedDataViewRecord>> getById(Tsid id) override {
    auto it = rows.find(id);
    return Future<std::optional<DerivedDataViewRecord>>::value(it == rows.end() ? std::nullopt : std::optional(it->second));
  }
  Future<std::optional<Tsid>> getDataViewIdByArtifactCoordinateId(Tsid c) override {
    Tsid id(c.toLong() - 100000);
    return Future<std::optional<Tsid>>::value(rows.count(id) ? std::optional(id) : std::nullopt);
  }
  Future<void> create(DerivedDataViewRecord r) override {
    rows[r.id] = r;
    return Future<void>::value();
  }
  Future<void> updateDataView(DerivedDataViewRecord r) override {
    if (failNextUpdate) {
      failNextUpdate = false;
      return Future<void>::failWith(DataSourceStateError("disk full"));
    }
    ++updates;
    auto status = rows.count(r.id) ? rows[r.id].status : std::string(kActiveStatus);
    r.status = status;
    rows[r.id] = r;
    announce(r.id);
    return Future<void>::value();
  }
  Future<void> exportDataViewById(Tsid id) override {
    rows[id].isExported = true;
    rows[id].isExportedByModule = std::string(kDerivedDataSourceModule);
    return Future<void>::value();
  }
  Future<void> softDeleteDataView(Tsid id) override {
    rows[id].status = kDeletedStatus;
    announce(id);
    return Future<void>::value();
  }
  Future<std::optional<Tsid>> getArtifactCoordinateIdByDataViewId(Tsid id) override {
    return Future<std::optional<Tsid>>::value(rows.count(id) ? std::optional(coordinateOf(id)) : std::nullopt);
  }
  std::vector<ArtifactCoordinate> coordinates;
  Future<std::vector<ArtifactCoordinate>> getArtifactCoordinatesByIds(std::vector<Tsid> ids) override {
    std::vector<ArtifactCoordinate> out;
    for (const auto& c : coordinates)
      if (std::find(ids.begin(), ids.end(), c.id) != ids.end()) out.push_back(c);
    return Future<std::vector<ArtifactCoordinate>>::value(out);
  }
  Future<std::vector<ExportedDataViewMetadata>> getExportedDataViewsMetadata() override {
    return Future<std::vector<ExportedDataViewMetadata>>::value({});
  }
  Future<void> transaction(std::function<Future<void>()> body) override { return body(); }
  Future<VirtualColumnData> createVirtualColumn(Tsid ref, Tsid id, Tsid view, std::string name, Tsid table) override {
    VirtualColumnData d{id, view, table, name, ColumnType::dynamic, kFormulaVirtualColumnResolverName, ref};
    columns[id] = d;
    return Future<VirtualColumnData>::value(d);
  }
  Future<void> updateVirtualColumn(Tsid id, std::optional<Tsid> ref, std::string name) override {
    columns[id].name = name;
    if (ref) columns[id].artifactReferenceId = ref;
    return Future<void>::value();
  }
  Future<void> deleteVirtualColumn(Tsid id) override {
    columns.erase(id);
    return Future<void>::value();
  }
  Future<std::vector<VirtualColumnData>> getVirtualColumnsByDataViewId(Tsid view) override {
    std::vector<VirtualColumnData> out;
    for (auto& [id, d] : columns)
      if (d.dataViewId == view) out.push_back(d);
    return Future<std::vector<VirtualColumnData>>::value(out);
  }
  Future<void> insertArtifactReference(Tsid id, Tsid source, Tsid destination) override {
    references[id] = {source, destination};
    return Future<void>::value();
  }
  Future<void> deleteArtifactReference(Tsid id) override {
    references.erase(id);
    return Future<void>::value();
  }
  Future<std::map<Tsid, Tsid>> getReferenceDestinations(std::vector<Tsid> ids) override {
    std::map<Tsid, Tsid> out;
    for (auto id : ids)
      if (references.count(id)) out[id] = references[id].second;
    return Future<std::map<Tsid, Tsid>>::value(out);
  }

 private:
  void announce(Tsid id) {
    broker_->notify(std::make_shared<TableUpdateEvent>(
        TableUpdateEventData::forTable(kDerivedDataViewTableName, TableUpdateAction::update, {{"id", id}})));
  }
  std::shared_ptr<core::EventBroker> broker_;
};

class MemoryNames : public DataSourcesRepository {
 public:
  MemoryNames() : DataSourcesRepository(nullptr) {}
  std::shared_ptr<MemoryRepository> repository;
  Future<std::vector<DataViewNameAndCreator>> getAllDataViewsNamesAndCreatedByArtifactCoordinateId() override {
    std::vector<DataViewNameAndCreator> out;
    for (auto& [id, r] : repository->rows)
      if (r.status == kActiveStatus) out.push_back({r.createdByArtifactCoordinateId, r.name});
    return Future<std::vector<DataViewNameAndCreator>>::value(out);
  }
};

class BaseSource : public SchemaSource {
 public:
  BaseSource() : SchemaSource(kDynamicTablesDataSourceName, "dynamic_database") {}
  std::shared_ptr<MemoryView> view;
  std::vector<ExportedDataViewMetadata> exported;
  Future<DataViewPtr> getDataViewByCoordinateId(Tsid c, bool) override {
    return Future<DataViewPtr>::value(c == Tsid(kBaseCoordinate) ? view : nullptr);
  }
  Future<std::vector<ExportedDataViewMetadata>> getExportedDataViewsMetadata() override {
    return Future<std::vector<ExportedDataViewMetadata>>::value(exported);
  }
  Future<std::vector<DataSourceColumnPtr>> getColumnsByIds(std::vector<Tsid> ids) override {
    std::vector<DataSourceColumnPtr> out;
    for (auto id : ids) out.push_back(column(id.toLong(), kTable.toLong(), "c" + id.toDecimal()));
    return Future<std::vector<DataSourceColumnPtr>>::value(out);
  }
};

// A module whose artifacts have the names given; one that fails when `fails`.
class NamedArtifacts final : public core::BaseServiceWithArtifacts {
 public:
  NamedArtifacts(std::string module, std::map<Tsid, std::string> names, bool fails = false)
      : module_(std::move(module)), names_(std::move(names)), fails_(fails) {}
  std::string moduleName() const override { return module_; }
  std::string getModuleShortName(const core::Locale&) const override { return module_; }
  std::vector<std::string> handledArtifactTypes() const override { return {"thing"}; }
  Future<std::optional<core::ArtifactMetadata>> getArtifactMetadataByCoordinate(ArtifactCoordinateDto) override {
    return Future<std::optional<core::ArtifactMetadata>>::value(std::nullopt);
  }
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinates(std::vector<ArtifactCoordinateDto> group) override {
    if (fails_) return Future<core::ArtifactMetadataById>::failWith(std::runtime_error("offline"));
    core::ArtifactMetadataById out;
    for (const auto& c : group) {
      auto name = names_.find(c.id);
      if (name != names_.end()) out.emplace(c.id, core::ArtifactMetadata(c.id, name->second, module_, core::IconData{}));
    }
    return Future<core::ArtifactMetadataById>::value(out);
  }
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinatesIds(std::vector<Tsid>) override {
    return Future<core::ArtifactMetadataById>::value({});
  }

 private:
  std::string module_;
  std::map<Tsid, std::string> names_;
  bool fails_;
};

// Formula values that the test sets.
class StandInResolver : public VirtualColumnResolver {
 public:
  std::map<Tsid, std::vector<VirtualColumnResult>> results;
  Future<std::vector<VirtualColumnResult>> resolve(Tsid formula) override {
    return Future<std::vector<VirtualColumnResult>>::value(results[formula]);
  }
  Stream<std::vector<VirtualColumnResult>> watch(Tsid formula) override { return Stream<std::vector<VirtualColumnResult>>::value(results[formula]); }
  Future<Tsid> clone(Tsid formula, std::map<Tsid, Tsid>) override { return Future<Tsid>::value(formula); }
};

class FixedRegistry : public DataSourceService {
 public:
  std::vector<DataSourcePtr> sources;
  DataSourcePtr getDataSource(const std::string& name) override {
    for (auto& s : sources)
      if (s->dataSourceName() == name) return s;
    throw DataSourceStateError(name);
  }
  std::vector<std::pair<std::string, std::vector<DataSourcePtr>>> getAllDataSources() override {
    std::vector<std::pair<std::string, std::vector<DataSourcePtr>>> out;
    for (auto& s : sources) out.push_back({s->moduleName(), {s}});
    return out;
  }
  std::vector<DataSourcePtr> getDataSourcesByModule(const std::string& m) override {
    std::vector<DataSourcePtr> out;
    for (auto& s : sources)
      if (s->moduleName() == m) out.push_back(s);
    return out;
  }
};

class DerivedViewTest : public LoopFixture {
 protected:
  DerivedViewTest() {
    useBaseView(ColumnType::tsid);
    names->repository = repository;
    DerivedDataViewServices s;
    s.repository = repository;
    s.virtualColumns = std::make_shared<DerivedDataViewVirtualColumnService>(repository, [this] { return nextId(); });
    s.names = names;
    s.registry = registry;
    s.broker = broker;
    s.newId = [this] { return nextId(); };
    s.currentUserId = [] { return Tsid(77); };
    s.virtualColumnResolver = [this](const std::string& n) -> std::shared_ptr<VirtualColumnResolver> {
      return n == kFormulaVirtualColumnResolverName ? resolver : nullptr;
    };
    s.moduleService = [this](const std::string& module) -> std::shared_ptr<core::BaseServiceWithArtifacts> {
      auto found = services.find(module);
      return found == services.end() ? nullptr : found->second;
    };
    source = std::make_shared<DerivedDataViewDataSource>(s);
    registry->sources = {base, source};
  }
  ~DerivedViewTest() override {
    for (auto& v : opened) v->close();
    loop.runUntilIdle();
    registry->sources.clear();  // the derived source holds the registry
  }

  // A fresh base view of three rows whose id column has the given type.
  void useBaseView(ColumnType idType) {
    base->view = std::make_shared<MemoryView>(
        base, kTable,
        std::vector<DataSourceColumnPtr>{column(1, 50, "id", true, false, idType), column(2, 50, "team"),
                                         column(3, 50, "goals")});
    for (int i = 1; i <= 3; ++i) add(i, i == 3 ? "B" : "A");
  }
  Future<Tsid> nextId() { return Future<Tsid>::value(Tsid(++ids)); }
  void add(int id, const char* team) {
    base->view->rows.push_back(base->view->row({{kId, DynamicValue(Tsid(id))}, {kTeam, DynamicValue(std::string(team))},
                                                {kGoals, DynamicValue(std::int64_t(id))}}));
  }
  static std::string rowIdOf(int id) { return DynamicDataViewRowId::fromValues({{kId, DynamicValue(Tsid(id))}}).toJsonString(); }
  FilterExpressionPtr teamIs(const char* team) {
    return BaseFilterExpressionBuilder().equals(kTeam, LiteralFilterValue::fromObject(FilterRawValue(std::string(team))));
  }
  DerivedDataViewPtr create(std::vector<Tsid> columns = {kId, kTeam}) {
    auto view = await(source->createDataView({Tsid(kBaseCoordinate)}, columns, Tsid(70), "Players", false));
    auto derived = std::static_pointer_cast<DerivedDataView>(view);
    opened.push_back(derived);
    loop.runUntilIdle();
    return derived;
  }
  std::vector<std::string> listen(const DerivedDataViewPtr& view) {
    subscriptions.push_back(view->watch().listen([this](DataViewEventPtr e) { seen.push_back(describe(*e)); }));
    return {};
  }
  static std::string describe(const DataViewEvent& e) {
    if (auto* r = dynamic_cast<const RowsUpdatedDataViewEvent*>(&e))
      return std::string(valueName(r->operationType)) + " " + r->rowId.value_or("-");
    if (auto* u = dynamic_cast<const DataViewUpdatedDataViewEvent*>(&e)) {
      std::string out = "updated";
      for (auto& f : u->fields) out += std::string(" ") + valueName(f.kind);
      return out;
    }
    if (dynamic_cast<const InvalidDataViewStateEvent*>(&e)) return "invalid";
    return "other";
  }
  std::vector<std::string> cachedIds(const DerivedDataViewPtr& view) {
    std::vector<std::string> out;
    auto rows = await(view->getTabularRows());
    for (auto& r : rows) out.push_back(r->rowId());
    return out;
  }

  std::shared_ptr<core::EventBroker> broker = core::makeEventBroker();
  std::shared_ptr<MemoryRepository> repository = std::make_shared<MemoryRepository>(broker);
  std::shared_ptr<MemoryNames> names = std::make_shared<MemoryNames>();
  std::shared_ptr<FixedRegistry> registry = std::make_shared<FixedRegistry>();
  std::shared_ptr<BaseSource> base = std::make_shared<BaseSource>();
  std::shared_ptr<StandInResolver> resolver = std::make_shared<StandInResolver>();
  std::map<std::string, std::shared_ptr<core::BaseServiceWithArtifacts>> services;
  std::shared_ptr<DerivedDataViewDataSource> source;
  std::vector<DerivedDataViewPtr> opened;
  std::vector<platform::async::StreamSubscription> subscriptions;
  std::vector<std::string> seen;
  std::int64_t ids = 1000;
};

TEST_F(DerivedViewTest, FollowsBaseRowsAndAnnouncesEachChangeOnce) {
  auto view = create();
  await(view->setFilter(teamIs("A")));
  listen(view);
  EXPECT_EQ(cachedIds(view), (std::vector<std::string>{rowIdOf(1), rowIdOf(2)}));
  int fetchesBefore = base->view->fetches;
  EXPECT_EQ(cachedIds(view).size(), 2u);
  EXPECT_EQ(base->view->fetches, fetchesBefore) << "a second read comes from the cache";

  base->view->insert({{kId, DynamicValue(Tsid(4))}, {kTeam, DynamicValue(std::string("A"))}});
  loop.runUntilIdle();
  base->view->insert({{kId, DynamicValue(Tsid(5))}, {kTeam, DynamicValue(std::string("B"))}});
  loop.runUntilIdle();
  base->view->update(0, kGoals, DynamicValue(std::int64_t(9)));  // stays in the view
  loop.runUntilIdle();
  base->view->update(1, kTeam, DynamicValue(std::string("B")));  // leaves the view
  loop.runUntilIdle();
  base->view->erase(0);
  loop.runUntilIdle();
  base->view->erase(1);  // row 3, never in the view
  loop.runUntilIdle();
  EXPECT_EQ(seen, (std::vector<std::string>{"insert " + rowIdOf(4), "update " + rowIdOf(1), "delete " + rowIdOf(2),
                                            "delete " + rowIdOf(1)}));
  EXPECT_EQ(cachedIds(view), std::vector<std::string>{rowIdOf(4)});
}

// A long run of base changes against a model of the view: each change gives exactly the model's event and the
// cache keeps the model's rows in the model's order. With an identifier-typed id column only the changed row is
// fetched; with an id column of a type that equality cannot select on, the whole row set is compared; both must agree
// with the model.
TEST_F(DerivedViewTest, BaseChangesKeepTheCacheInStepWithTheRowsOfTheView) {
  for (ColumnType idType : {ColumnType::tsid, ColumnType::dynamic}) {
    SCOPED_TRACE(toString(idType));
    useBaseView(idType);
    seen.clear();
    auto view = create();
    await(view->setFilter(teamIs("A")));
    listen(view);
    std::vector<std::string> model = {rowIdOf(1), rowIdOf(2)};
    ASSERT_EQ(cachedIds(view), model);
    std::vector<std::string> expected;
    auto drop = [&](const std::string& id) { model.erase(std::find(model.begin(), model.end(), id)); };
    auto inModel = [&](const std::string& id) { return std::find(model.begin(), model.end(), id) != model.end(); };

    std::mt19937 random(20261217);
    int nextRow = 4;
    const std::size_t returnedBefore = base->view->rowsReturned;
    const int changes = 300;
    for (int step = 0; step < changes; ++step) {
      const auto& rows = base->view->rows;
      const int kind = rows.empty() ? 0 : static_cast<int>(random() % 4);
      const std::string team = random() % 2 ? "A" : "B";
      if (kind == 0) {
        const std::string id = rowIdOf(nextRow);
        base->view->insert({{kId, DynamicValue(Tsid(nextRow++))}, {kTeam, DynamicValue(team)}});
        if (team == "A") {
          model.push_back(id);
          expected.push_back("insert " + id);
        }
      } else {
        const std::size_t index = random() % rows.size();
        const std::string id = rows[index]->rowId();
        const bool was = inModel(id);
        if (kind == 3) {
          base->view->erase(index);
          if (was) {
            drop(id);
            expected.push_back("delete " + id);
          }
        } else {
          // kind 1 changes the team, kind 2 another column.
          if (kind == 1) base->view->update(index, kTeam, DynamicValue(team));
          else base->view->update(index, kGoals, DynamicValue(std::int64_t(step)));
          const auto& values = base->view->rows[index]->values;
          const bool is = values.at(kTeam).get<std::string>() == "A";
          if (was && is) expected.push_back("update " + id);
          if (was && !is) {
            drop(id);
            expected.push_back("delete " + id);
          }
          if (!was && is) {
            model.push_back(id);
            expected.push_back("insert " + id);
          }
        }
      }
      loop.runUntilIdle();
    }
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(cachedIds(view), model);
    if (idType == ColumnType::tsid) {
      EXPECT_LE(base->view->rowsReturned - returnedBefore, static_cast<std::size_t>(changes))
          << "each change fetches at most its own row";
    }
    for (auto& s : subscriptions) s.cancel().ignore();
    subscriptions.clear();
  }
}

TEST_F(DerivedViewTest, WithoutListenerOrCacheBaseEventsFetchNothing) {
  auto view = create();
  int before = base->view->fetches;
  base->view->insert({{kId, DynamicValue(Tsid(4))}, {kTeam, DynamicValue(std::string("A"))}});
  base->view->erase(0);
  loop.runUntilIdle();
  EXPECT_EQ(base->view->fetches, before);
  listen(view);
  base->view->insert({{kId, DynamicValue(Tsid(6))}, {kTeam, DynamicValue(std::string("A"))}});
  loop.runUntilIdle();
  EXPECT_EQ(seen.size(), 4u) << "with a listener and no cache every current row is reported as inserted";
}

TEST_F(DerivedViewTest, OwnChangesAreStoredAndAnnouncedOnce) {
  auto view = create();
  listen(view);
  await(view->setFilter(teamIs("B")));
  EXPECT_EQ(cachedIds(view), std::vector<std::string>{rowIdOf(3)});
  ASSERT_TRUE(repository->rows.at(view->id).filter);
  EXPECT_EQ(repository->rows.at(view->id).filter->toJson().dump(), teamIs("B")->toJson().dump());

  await(view->setColumns({kTeam, kId, kTeam}));
  EXPECT_EQ(repository->rows.at(view->id).columnIds, (std::vector<Tsid>{kTeam, kId}));
  await(view->setName("Renamed"));
  loop.runUntilIdle();
  EXPECT_EQ(seen, (std::vector<std::string>{"updated filter", "updated columns", "updated name"}))
      << "the stored row's own announcements add nothing";
  EXPECT_EQ(view->name, "Renamed");

  // A failed store leaves the old filter in place.
  repository->failNextUpdate = true;
  auto failing = view->setFilter(teamIs("A"));
  loop.runUntil([&] { return failing.isCompleted(); });
  EXPECT_TRUE(failing.hasError());
  failing.ignore();
  EXPECT_EQ(view->filter->toJson().dump(), teamIs("B")->toJson().dump());

  auto invalid = view->setColumns({Tsid(99)});
  loop.runUntil([&] { return invalid.isCompleted(); });
  EXPECT_TRUE(invalid.hasError());
  invalid.ignore();
  loop.runUntilIdle();
  EXPECT_EQ(seen.back(), "invalid");
}

TEST_F(DerivedViewTest, DefaultNamesTakeTheNextFreeNumberAndCopiesAreExported) {
  auto first = create();
  auto second = create();
  EXPECT_EQ(first->name, "Players-1");
  EXPECT_EQ(second->name, "Players-2");
  await(first->setFilter(teamIs("A")));
  auto copied = std::static_pointer_cast<DerivedDataView>(await(first->copy(Tsid(70), "document_manager", {})));
  opened.push_back(copied);
  EXPECT_EQ(copied->name, "Players-3");
  EXPECT_TRUE(repository->rows.at(copied->id).isExported);
  ASSERT_TRUE(copied->filter);
  EXPECT_EQ(copied->filter->toJson().dump(), first->filter->toJson().dump());
  EXPECT_TRUE(await(copied->tablesSchema()).size() == 1u);
}

TEST_F(DerivedViewTest, ASoftDeletedViewIsAnnouncedAndRefusesWrites) {
  auto view = create();
  listen(view);
  await(source->softDeleteDataView(view->id));
  loop.runUntilIdle();
  EXPECT_EQ(seen, std::vector<std::string>{"invalid"});
  EXPECT_FALSE(view->isValid());
  auto removing = view->remove(rowIdOf(1));
  loop.runUntil([&] { return removing.isCompleted(); });
  EXPECT_TRUE(removing.hasError());
  removing.ignore();
  EXPECT_EQ(base->view->rows.size(), 3u);
}

TEST_F(DerivedViewTest, StoredRowChangedElsewhereIsTakenOver) {
  auto view = create();
  listen(view);
  auto stored = repository->rows.at(view->id);
  stored.name = "Elsewhere";
  await(repository->updateDataView(stored));
  loop.runUntilIdle();
  EXPECT_TRUE(seen.empty()) << "a rename alone emits nothing";
  EXPECT_EQ(view->name, "Players-1");
  stored.columnIds = {kId};
  await(repository->updateDataView(stored));
  loop.runUntilIdle();
  EXPECT_EQ(seen, std::vector<std::string>{"updated columns"});
  EXPECT_EQ(view->columnIds, std::vector<Tsid>{kId});
}

TEST_F(DerivedViewTest, VirtualColumnsComputeThroughTheirResolver) {
  auto view = create();
  resolver->results[Tsid(555)] = {VirtualColumnResult{VirtualColumnValue{ColumnType::number, DynamicValue(std::int64_t(7))}},
                                  VirtualColumnResult{VirtualColumnError{"division by zero"}}};
  auto column = await(view->createVirtualColumn(VirtualColumnDefinition{"Score", kTable, Tsid(555), resolver}));
  ASSERT_TRUE(column->isVirtual);
  EXPECT_EQ(column->name, "Score");
  ASSERT_EQ(repository->references.size(), 1u);
  EXPECT_EQ(repository->references.begin()->second,
            (std::pair<Tsid, Tsid>{MemoryRepository::coordinateOf(view->id), Tsid(555)}));
  auto shown = view->columns();
  EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const auto& c) { return c->id == column->id; }))
      << "virtual columns are shown whatever the column ids";

  auto values = await(view->fetchColumnValues(column->id));
  ASSERT_EQ(values.size(), 2u);
  auto firstResult = std::get<std::shared_ptr<const VirtualColumnResult>>(values[0]);
  EXPECT_EQ(firstResult->toString(), "VirtualColumnValue(ColumnType.number, 7)");
  EXPECT_EQ(std::get<std::shared_ptr<const VirtualColumnResult>>(values[1])->toString(),
            "VirtualColumnError(division by zero)");

  await(view->editVirtualColumn(column->id, VirtualColumnDefinition{"Score 2", kTable, Tsid(555), resolver}));
  EXPECT_EQ(repository->references.size(), 1u) << "same formula: only renamed";
  await(view->editVirtualColumn(column->id, VirtualColumnDefinition{"Score 2", kTable, Tsid(556), resolver}));
  ASSERT_EQ(repository->references.size(), 1u);
  EXPECT_EQ(repository->references.begin()->second.second, Tsid(556));
  await(view->deleteVirtualColumn(column->id));
  EXPECT_TRUE(repository->references.empty());
  EXPECT_EQ(findVirtualColumn(*view, column->id), nullptr);
  auto missing = view->deleteVirtualColumn(column->id);
  loop.runUntil([&] { return missing.isCompleted(); });
  try {
    missing.result();
    ADD_FAILURE();
  } catch (const DataSourceArgumentError& e) {
    EXPECT_EQ(std::string(e.what()), "Virtual column with id " + column->id.toDecimal() + " not found");
  }
}

TEST_F(DerivedViewTest, CreationRefusesBadTableIdsAndMissingColumns) {
  for (auto tables : {std::vector<Tsid>{}, std::vector<Tsid>{Tsid(kBaseCoordinate), Tsid(1)}}) {
    auto f = source->createDataView(tables, {kId}, Tsid(70), "P", false);
    loop.runUntil([&] { return f.isCompleted(); });
    try {
      f.result();
      ADD_FAILURE();
    } catch (const DataSourceArgumentError& e) {
      EXPECT_STREQ(e.what(), "Table ids to create a Derived Data View should be 1");
    }
  }
  auto f = source->createDataView({Tsid(kBaseCoordinate)}, {Tsid(99)}, Tsid(70), "P", false);
  loop.runUntil([&] { return f.isCompleted(); });
  EXPECT_THROW(f.result(), InvalidDataViewException);
  EXPECT_TRUE(repository->rows.empty());
}

TEST_F(DerivedViewTest, ExportedViewsAreGroupedByTheNameOfTheArtifactThatCreatedThem) {
  EXPECT_EQ(await(source->categorizedSchemaTables()), (CategorizedTables{{std::nullopt, {}}})) << "no exported view";

  // Creators 71 and 72 are documents both named "Report", 73 a document without a name, 74 an artifact of a module
  // whose service fails, 75 a coordinate that does not exist.
  auto coordinate = [](std::int64_t id, std::string module) {
    ArtifactCoordinateDto c(Tsid(id + 1000), std::move(module), "thing", "/");
    c.id = Tsid(id);
    return ArtifactCoordinate(c);
  };
  repository->coordinates = {coordinate(71, "docs"), coordinate(72, "docs"), coordinate(73, "docs"),
                             coordinate(74, "shots")};
  services["docs"] = std::make_shared<NamedArtifacts>("docs", std::map<Tsid, std::string>{{Tsid(71), "Report"},
                                                                                           {Tsid(72), "Report"}});
  services["shots"] = std::make_shared<NamedArtifacts>("shots", std::map<Tsid, std::string>{{Tsid(74), "Shot"}}, true);
  auto exported = [](std::int64_t coordinateId, std::int64_t creator) {
    return ExportedDataViewMetadata{"view " + std::to_string(coordinateId), Tsid(coordinateId + 1000), Tsid(coordinateId),
                                    Tsid(creator), {kTeam}, kActiveStatus};
  };
  base->exported = {exported(801, 73), exported(802, 71), exported(803, 74), exported(804, 72), exported(805, 71),
                    exported(806, 75)};

  std::vector<std::pair<std::optional<std::string>, std::vector<std::int64_t>>> shown;
  const CategorizedTables categorized = await(source->categorizedSchemaTables());
  for (const auto& [name, tables] : categorized) {
    shown.emplace_back(name, std::vector<std::int64_t>{});
    for (const auto& t : tables) shown.back().second.push_back(t->id().toLong());
  }
  EXPECT_EQ(shown, (std::vector<std::pair<std::optional<std::string>, std::vector<std::int64_t>>>{
                       {std::nullopt, {801, 803, 806}}, {std::string("Report"), {802, 805, 804}}}));
}

}  // namespace
}  // namespace veltra::persistence::data_sources::testing
