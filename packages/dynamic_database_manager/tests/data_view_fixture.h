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
  DataViewTest();
  ~DataViewTest() override;
  // The foreign-key column a relation put into its source table.
  Tsid keyColumn(Tsid table, Tsid relation);
  Tsid addRow(Tsid table, DynamicColumnValues values);
  Tsid club(const std::string& name);
  Tsid player(const std::string& name, Tsid clubId, std::int64_t goals);
  Tsid contract(Tsid playerId, const std::string& term);
  DynamicTableDataViewPtr view(std::vector<Tsid> columns, bool watching = true);
  std::vector<std::string> column(const std::vector<ds::DataViewTabularRowPtr>& rows, Tsid table, Tsid columnId);
  std::vector<std::pair<Op, std::string>> rowEvents(const Watched<ds::DataViewEventPtr>& w, std::size_t from = 0);
  // n players of one club straight into the file (ids 100000 + i, i % 40 goals), each with a contract
  // (ids 200000 + i).
  void fillPlayers(std::int64_t n, Tsid clubId);
  // One statement in a transaction of its own.
  void execute(const std::string& statement);
  // The SQL name of a table's column.
  std::string sqlColumn(Tsid table, const std::string& name);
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
  StoredDataViewTest();
  ~StoredDataViewTest() override;
  std::shared_ptr<DataViewsRepository> repository;
};

}  // namespace veltra::dynamic_database_manager::test_support
