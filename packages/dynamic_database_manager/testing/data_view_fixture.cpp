// The data source and data view fixtures' members, compiled once for every test program that uses them.

#include "formula_view_fixture.h"

namespace veltra::dynamic_database_manager::test_support {

DataSourceTest::DataSourceTest() {
  services.tables = service;
  services.options = options;
  services.rows = rowOperations;
  services.broker = host.broker;
  services.coordinateById = [this](Tsid id) {
    auto found = coordinates.find(id);
    return Future<std::optional<persistence::ArtifactCoordinateDto>>::value(
        found == coordinates.end() ? std::nullopt : std::optional<persistence::ArtifactCoordinateDto>(found->second));
  };
  source = std::make_shared<DynamicTablesDataSource>(services);
}

DataSourceTest::~DataSourceTest() {
  platform::async::Loop::Scope scope(host.loop);
  // Shared views hold their data source; log-out lets go of them, as at the end of a session.
  source->onLoggedOut();
  source.reset();
}

void DataSourceTest::settle(std::chrono::milliseconds time) {
  auto until = std::chrono::steady_clock::now() + time;
  platform::async::testing::IdlePause pause;
  while (std::chrono::steady_clock::now() < until) pause.after(host.loop.runOnce());
}

Tsid DataSourceTest::newTable(const std::string& name) {
  const Tsid id(nextTable++);
  run([&] { return service->repository()->manager()->createTable(name, id, Tsid(77)); });
  return id;
}

Tsid DataSourceTest::column(Tsid tableId, const std::string& name, DynamicColumnType type) {
  return textColumn(tableId, name, type);
}

Tsid DataSourceTest::idColumnOf(Tsid tableId) {
  for (const auto& c : run([&] { return service->getColumnsByTableIds({tableId}); }))
    if (c.system && c.name == "id") return c.id;
  ADD_FAILURE() << "no id column";
  return Tsid(0);
}

persistence::DynamicRelationProperty DataSourceTest::relate(RelationType type, Tsid source, Tsid target, bool nullable,
                                                            const std::string& sourceName) {
  return run([&] { return service->addRelation(nullable, type, sourceName, source, "t", target); });
}

std::vector<ds::DataSourceTablePtr> DataSourceTest::schemaTables(bool activeOnly) {
  return run([&] { return source->getSchemaTables(activeOnly); });
}

std::vector<std::string> DataSourceTest::namesOf(const std::vector<ds::DataSourceTablePtr>& tables) {
  std::vector<std::string> out;
  for (const auto& t : tables) out.push_back(t->name());
  return out;
}

DataViewTest::~DataViewTest() = default;

DataViewTest::DataViewTest() {
  services.newId = [this] { return Future<Tsid>::value(Tsid(nextRowId++)); };
  source = std::make_shared<DynamicTablesDataSource>(services);
  toPlayers = relate(RelationType::manyToOne, contracts, players, true, "player").id;
  toClubs = relate(RelationType::manyToOne, players, clubs, true, "club").id;
  playerKey = keyColumn(contracts, toPlayers);
  clubKey = keyColumn(players, toClubs);
}

Tsid DataViewTest::keyColumn(Tsid table, Tsid relation) {
  auto joins = run([&] { return service->getTableJoins(table, {relation}); });
  return joins.nodes.at(0).sourceProperty;
}

Tsid DataViewTest::addRow(Tsid table, DynamicColumnValues values) {
  const Tsid id(nextRowId++);
  values[idColumnOf(table)] = DynamicValue(id);
  run([&] { return service->repository()->manager()->insertRowIntoOneTable(table, std::nullopt, values, false); });
  return id;
}

Tsid DataViewTest::club(const std::string& name) { return addRow(clubs, {{clubName, DynamicValue(name)}}); }

Tsid DataViewTest::player(const std::string& name, Tsid clubId, std::int64_t goals) {
  return addRow(players, {{playerName, DynamicValue(name)}, {goalsColumn, DynamicValue(goals)}, {clubKey, clubId}});
}

Tsid DataViewTest::contract(Tsid playerId, const std::string& term) {
  return addRow(contracts, {{termColumn, DynamicValue(term)}, {playerKey, playerId}});
}

DynamicTableDataViewPtr DataViewTest::view(std::vector<Tsid> columns, bool watching) {
  DynamicDataViewDefinition d;
  d.id = Tsid(nextRowId++);
  d.columnIds = std::move(columns);
  d.name = "squad";
  d.transient = true;
  return run([&] { return DynamicTableDataView::build(source, d, watching); });
}

std::vector<std::string> DataViewTest::column(const std::vector<ds::DataViewTabularRowPtr>& rows, Tsid table,
                                              Tsid columnId) {
  std::vector<std::string> out;
  for (const auto& r : rows) {
    auto v = std::static_pointer_cast<DynamicDataViewTabularRow>(r)->read(table, columnId);
    out.push_back(v.is<std::string>() ? v.get<std::string>() : persistence::describe(v));
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::pair<Op, std::string>> DataViewTest::rowEvents(const Watched<ds::DataViewEventPtr>& w,
                                                                std::size_t from) {
  std::vector<std::pair<Op, std::string>> out;
  for (std::size_t i = from; i < w.values->size(); ++i)
    if (auto e = std::dynamic_pointer_cast<const ds::RowsUpdatedDataViewEvent>((*w.values)[i]))
      out.emplace_back(e->operationType, e->rowId.value_or(""));
  return out;
}

void DataViewTest::fillPlayers(std::int64_t n, Tsid clubId) {
  auto columnNamed = [&](Tsid table, const std::string& name) { return sqlColumn(table, name); };
  auto col = [](Tsid c) { return "column_" + c.toDecimal(); };
  const std::string series = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                             std::to_string(n) + ") ";
  const std::string fill =
      "INSERT INTO " + persistence::dynamicTableName(players) + " (" + col(idColumnOf(players)) + ", " +
      columnNamed(players, "created_at") + ", " + columnNamed(players, "updated_at") + ", " + col(playerName) + ", " +
      col(goalsColumn) + ", " + col(clubKey) + ") " + series + "SELECT 100000 + i, 0, 0, 'P' || i, i % 40, " +
      clubId.toDecimal() + " FROM n";
  const std::string contractsFill =
      "INSERT INTO " + persistence::dynamicTableName(contracts) + " (" + col(idColumnOf(contracts)) + ", " +
      columnNamed(contracts, "created_at") + ", " + columnNamed(contracts, "updated_at") + ", " + col(termColumn) +
      ", " + col(playerKey) + ") " + series + "SELECT 200000 + i, 0, 0, 'T' || i, 100000 + i FROM n";
  for (const auto& statement : {fill, contractsFill}) execute(statement);
}

void DataViewTest::execute(const std::string& statement) {
  run([&] {
    std::function<Future<void>(std::shared_ptr<persistence::DatabaseHandle>)> write =
        [statement](std::shared_ptr<persistence::DatabaseHandle> db) { return db->customStatement(statement); };
    return host.logged->transaction<void>(std::move(write));
  });
}

std::string DataViewTest::sqlColumn(Tsid table, const std::string& name) {
  for (const auto& c : run([&] { return service->getColumnsByTableIds({table}); }))
    if (c.name == name) return "column_" + c.id.toDecimal();
  ADD_FAILURE() << "no column " << name;
  return std::string();
}

StoredDataViewTest::StoredDataViewTest() {
  execute(persistence::DynamicTableDataViewsTable().createStatement());
  services.coordinateById = [this](Tsid id) {
    std::function<Future<std::optional<persistence::ArtifactCoordinateDto>>(std::shared_ptr<persistence::DatabaseHandle>)>
        read = [id](std::shared_ptr<persistence::DatabaseHandle> db) -> Future<std::optional<persistence::ArtifactCoordinateDto>> {
      auto rows = co_await db->select(
          "SELECT module, module_artifact_type, artifact_id FROM references_manager__artifact_coordinates WHERE id = ?",
          persistence::sqlArgs(id.toLong()));
      if (rows.rows.empty()) co_return std::nullopt;
      const auto& r = rows.rows.front().values;
      co_return persistence::ArtifactCoordinateDto(Tsid(std::get<std::int64_t>(r.at(2))), std::get<std::string>(r.at(0)),
                                                   std::get<std::string>(r.at(1)), "");
    };
    return host.logged->select<std::optional<persistence::ArtifactCoordinateDto>>(std::move(read));
  };
  services.currentUserId = [] { return Tsid(77); };
  source = std::make_shared<DynamicTablesDataSource>(services);
  repository = std::make_shared<DataViewsRepository>(host.logged, host.broker, &locator);
  useDataViewsRepository(source, repository);
}

StoredDataViewTest::~StoredDataViewTest() = default;

std::int64_t asInt(const DynamicValue& v) {
  if (v.is<std::int64_t>()) return v.get<std::int64_t>();
  if (v.is<double>()) return static_cast<std::int64_t>(v.get<double>());
  ADD_FAILURE() << "not a number: " << persistence::describe(v);
  return -1;
}

Result number(std::int64_t n) {
  return Result{ds::VirtualColumnValue{persistence::ColumnType::number, DynamicValue(n)}};
}

Future<std::vector<Result>> FormulaStandIn::resolve(Tsid formula) {
  ++evaluations;
  auto found = formulas.find(formula);
  if (found == formulas.end()) return Future<std::vector<Result>>::failWith(std::runtime_error("no such formula"));
  return found->second();
}

Stream<std::vector<Result>> FormulaStandIn::watch(Tsid formula) {
  auto found = watches.find(formula);
  if (found == watches.end())
    found = watches.emplace(formula, platform::async::StreamController<std::vector<Result>>::broadcast()).first;
  return found->second.stream();
}

Future<Tsid> FormulaStandIn::clone(Tsid formula, std::map<Tsid, Tsid> idMap) {
  clones.emplace_back(formula, std::move(idMap));
  return Future<Tsid>::value(cloneTargets.at(formula));
}

FormulaViewTest::~FormulaViewTest() = default;

FormulaViewTest::FormulaViewTest() {
  execute(persistence::DynamicTableDataViewVirtualColumnsTable().createStatement());
  auto ids = std::make_shared<std::int64_t>(70000);
  services.virtualColumns = std::make_shared<DynamicTableVirtualColumnService>(
      [ids] { return Future<Tsid>::value(Tsid((*ids)++)); },
      std::make_shared<DynamicTableVirtualColumnRepository>(repository), references);
  auto resolver = formulas;
  services.virtualColumnResolver = [resolver](const std::string& name) -> std::shared_ptr<ds::VirtualColumnResolver> {
    return name == ds::kFormulaVirtualColumnResolverName ? resolver : nullptr;
  };
  source = std::make_shared<DynamicTablesDataSource>(services);
  useDataViewsRepository(source, repository);
}

Tsid FormulaViewTest::formulaCoordinate() {
  const Tsid id(nextFormula++);
  run([&] {
    std::function<Future<std::int64_t>(std::shared_ptr<persistence::DatabaseHandle>)> write =
        [id](std::shared_ptr<persistence::DatabaseHandle> db) {
          return db->insert("INSERT INTO references_manager__artifact_coordinates "
                            "(id, creation_date, path, module, module_artifact_type, type, artifact_id) "
                            "VALUES (?, 0, '/', 'flows', 'formula', 'module', ?)",
                            persistence::sqlArgs(id.toLong(), id.toLong() + 1));
        };
    return host.logged->transaction<std::int64_t>(std::move(write));
  });
  return id;
}

Tsid FormulaViewTest::goalsTimes(std::int64_t k) {
  const Tsid formula = formulaCoordinate();
  formulas->formulas[formula] = [this, k]() -> Future<std::vector<Result>> {
    auto values = co_await subject->fetchColumnValues(goalsColumn);
    std::vector<Result> out;
    for (const auto& v : values) out.push_back(number(asInt(std::get<DynamicValue>(v)) * k));
    co_return out;
  };
  return formula;
}

DynamicTableDataViewPtr FormulaViewTest::storedView(std::vector<Tsid> columns, Tsid creator) {
  return std::static_pointer_cast<DynamicTableDataView>(
      run([&] { return source->createDataView({}, std::move(columns), creator, "Squad", false, false); }));
}

DataSourceColumnPtr FormulaViewTest::addColumn(const DynamicTableDataViewPtr& v, const std::string& name,
                                               Tsid formula) {
  return run([&] { return v->createVirtualColumn({name, players, formula, formulas}); });
}

ResultPtr FormulaViewTest::cellResult(const std::shared_ptr<ds::DataViewRow>& row, Tsid column) {
  for (const auto& c : row->cells())
    if (c->columnId() == column) {
      auto value = c->value();
      if (auto* r = std::get_if<ResultPtr>(&value)) return *r;
      return nullptr;
    }
  ADD_FAILURE() << "no cell for the column";
  return nullptr;
}

}  // namespace veltra::dynamic_database_manager::test_support
