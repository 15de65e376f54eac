#pragma once

// Three joined user-defined tables on a real encrypted file (Contracts -> Players -> Clubs), views over them, and
// the same with views kept in the file.

#include <veltra/persistence/tables/dynamic_database__dynamic_table_data_views.h>

#include <algorithm>

#include "data_source_fixture.h"
#include "veltra/dynamic_database_manager/data_source/data_views_repository.h"
#include "veltra/dynamic_database_manager/data_source/dynamic_data_view.h"

namespace veltra::dynamic_database_manager::test_support {

using Op = ds::DataViewOperationType;

// Contracts -> Players -> Clubs (each key on the left table), rows inserted straight into each table.
class DataViewTest : public DataSourceTest {
 protected:
  DataViewTest() {
    services.newId = [this] { return Future<Tsid>::value(Tsid(nextRowId++)); };
    source = std::make_shared<DynamicTablesDataSource>(services);
    toPlayers = relate(RelationType::manyToOne, contracts, players, true, "player").id;
    toClubs = relate(RelationType::manyToOne, players, clubs, true, "club").id;
    playerKey = keyColumn(contracts, toPlayers);
    clubKey = keyColumn(players, toClubs);
  }
  // The foreign-key column a relation put into its source table.
  Tsid keyColumn(Tsid table, Tsid relation) {
    auto joins = run([&] { return service->getTableJoins(table, {relation}); });
    return joins.nodes.at(0).sourceProperty;
  }
  Tsid addRow(Tsid table, DynamicColumnValues values) {
    const Tsid id(nextRowId++);
    values[idColumnOf(table)] = DynamicValue(id);
    run([&] { return service->repository()->manager()->insertRowIntoOneTable(table, std::nullopt, values, false); });
    return id;
  }
  Tsid club(const std::string& name) { return addRow(clubs, {{clubName, DynamicValue(name)}}); }
  Tsid player(const std::string& name, Tsid clubId, std::int64_t goals) {
    return addRow(players, {{playerName, DynamicValue(name)}, {goalsColumn, DynamicValue(goals)}, {clubKey, clubId}});
  }
  Tsid contract(Tsid playerId, const std::string& term) {
    return addRow(contracts, {{termColumn, DynamicValue(term)}, {playerKey, playerId}});
  }
  DynamicTableDataViewPtr view(std::vector<Tsid> columns, bool watching = true) {
    DynamicDataViewDefinition d;
    d.id = Tsid(nextRowId++);
    d.columnIds = std::move(columns);
    d.name = "squad";
    d.transient = true;
    return run([&] { return DynamicTableDataView::build(source, d, watching); });
  }
  std::vector<std::string> column(const std::vector<ds::DataViewTabularRowPtr>& rows, Tsid table, Tsid columnId) {
    std::vector<std::string> out;
    for (const auto& r : rows) {
      auto v = std::static_pointer_cast<DynamicDataViewTabularRow>(r)->read(table, columnId);
      out.push_back(v.is<std::string>() ? v.get<std::string>() : persistence::describe(v));
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<std::pair<Op, std::string>> rowEvents(const Watched<ds::DataViewEventPtr>& w, std::size_t from = 0) {
    std::vector<std::pair<Op, std::string>> out;
    for (std::size_t i = from; i < w.values->size(); ++i)
      if (auto e = std::dynamic_pointer_cast<const ds::RowsUpdatedDataViewEvent>((*w.values)[i]))
        out.emplace_back(e->operationType, e->rowId.value_or(""));
    return out;
  }
  // n players of one club straight into the file (ids 100000 + i, i % 40 goals), each with a contract
  // (ids 200000 + i).
  void fillPlayers(std::int64_t n, Tsid clubId) {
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
  // One statement in a transaction of its own.
  void execute(const std::string& statement) {
    run([&] {
      std::function<Future<void>(std::shared_ptr<persistence::DatabaseHandle>)> write =
          [statement](std::shared_ptr<persistence::DatabaseHandle> db) { return db->customStatement(statement); };
      return host.logged->transaction<void>(std::move(write));
    });
  }
  // The SQL name of a table's column.
  std::string sqlColumn(Tsid table, const std::string& name) {
    for (const auto& c : run([&] { return service->getColumnsByTableIds({table}); }))
      if (c.name == name) return "column_" + c.id.toDecimal();
    ADD_FAILURE() << "no column " << name;
    return std::string();
  }
  static ds::FilterValuePtr literal(ds::FilterRawValue value) {
    return ds::LiteralFilterValue::fromObject(std::move(value));
  }

  Tsid clubs = newTable("Clubs"), players = newTable("Players2"), contracts = newTable("Contracts");
  Tsid clubName = textColumn(clubs, "club");
  Tsid playerName = textColumn(players, "player");
  Tsid goalsColumn = textColumn(players, "goals", DynamicColumnType::number);
  Tsid termColumn = textColumn(contracts, "term");
  Tsid toPlayers, toClubs, playerKey, clubKey;
  std::int64_t nextRowId = 5000;
};

// Views kept in the file with their coordinates; the coordinate lookup reads the coordinates table.
class StoredDataViewTest : public DataViewTest {
 protected:
  StoredDataViewTest() {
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
  std::shared_ptr<DataViewsRepository> repository;
};

}  // namespace veltra::dynamic_database_manager::test_support
