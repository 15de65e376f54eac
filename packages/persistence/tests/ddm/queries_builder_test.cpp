#include <gtest/gtest.h>

#include "veltra/persistence/database/dynamic_database_manager/dynamic_database_queries_builder.h"
#include "veltra/persistence/database/dynamic_database_manager/host_sql_types_mapper.h"
#include "veltra/persistence/database/dynamic_database_manager/system_columns.h"
#include "veltra/persistence/views/dynamic_database/dynamic_metadata_views.h"
#include "veltra/platform/sql/connection.h"

namespace veltra::persistence {
namespace {

namespace sql = platform::sql;

DynamicColumnProperty column(std::int64_t id, std::int64_t table, const std::string& name, DynamicColumnType type,
                             bool nullable = true, bool unique = false, std::optional<std::int64_t> multiple = {}) {
  return DynamicColumnProperty(ColumnStatus::active, type, core::DateTime{}, Tsid(id), nullable, unique, name, false,
                               Tsid(table), Tsid(id + 1000), multiple);
}

std::vector<DynamicColumnProperty> systemColumns(std::int64_t table, std::int64_t firstId) {
  std::vector<DynamicColumnProperty> out;
  for (const auto& c : kSystemColumns)
    out.push_back(column(firstId++, table, c.columnName, c.columnType, c.isNullable, c.isUnique));
  return out;
}

sql::Args toArgs(const SqlArgs& args) {
  sql::Args out;
  for (const auto& a : args)
    out.push_back(std::visit(
        [](const auto& v) -> sql::SqlValue {
          if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::nullptr_t>) return std::monostate{};
          else return v;
        },
        a));
  return out;
}

SqlRow toRow(const sql::Row& r) {
  SqlRow out{std::make_shared<const std::vector<std::string>>(r.names()), {}};
  for (const auto& v : r.values())
    out.values.push_back(std::visit(
        [](const auto& x) -> SqlValue {
          if constexpr (std::is_same_v<std::decay_t<decltype(x)>, std::monostate>) return nullptr;
          else return x;
        },
        v));
  return out;
}

JoinNode node(std::int64_t source, std::int64_t target, std::int64_t sourceProperty, std::int64_t targetProperty) {
  return JoinNode{Tsid(1), Tsid(2), Tsid(source), Tsid(target), Tsid(sourceProperty), Tsid(targetProperty), {}};
}

TEST(DynamicQueriesBuilderTest, SelectsJoinTablesBreadthFirstWithOneLinePerTable) {
  DynamicDatabaseQueriesBuilder b;
  auto [tables, text] = b.selectRowsQuery(Tsid(11), {node(22, 11, 44, 33)}, std::string("WHERE x = ?"),
                                          std::vector<Tsid>{Tsid(11), Tsid(22)}, SortBy::fromColumnsAsc({Tsid(55)}));
  EXPECT_EQ(text,
            "SELECT a0.*, a1.*\nFROM 'dynamic_database__dynamic_11' a0\nLEFT JOIN 'dynamic_database__dynamic_22' 'a1' "
            "ON 'a1'.column_44 = 'a0'.column_33\nWHERE x = ?\nORDER BY column_55 ASC;");
  EXPECT_EQ(tables, (std::vector<Tsid>{Tsid(11), Tsid(22)}));

  // Two relations between the same tables share one line; a node away from the root adds nothing.
  auto [tables2, text2] = b.selectRowsQuery(Tsid(11), {node(22, 11, 44, 33), node(11, 22, 66, 77), node(88, 99, 1, 2)},
                                            std::nullopt, std::nullopt, SortBy{});
  EXPECT_EQ(text2,
            "SELECT *\nFROM 'dynamic_database__dynamic_11' a0\nLEFT JOIN 'dynamic_database__dynamic_22' 'a1' ON "
            "'a1'.column_44 = 'a0'.column_33 OR 'a0'.column_66 = 'a1'.column_77\n;");
  EXPECT_EQ(tables2.size(), 2u);

  auto [_, byIndex] = b.buildSelectQuery(Tsid(11), {}, RowByIndexProjection{3, std::vector<Tsid>{Tsid(99)}},
                                         std::nullopt, SortBy::fromColumnsAsc({Tsid(5)}));
  EXPECT_EQ(byIndex, "SELECT *\nFROM 'dynamic_database__dynamic_11' a0\n\nORDER BY column_5 ASC\nLIMIT 1 OFFSET 3;");
  auto [__, values] = b.buildSelectQuery(Tsid(11), {}, ColumnValuesProjection{Tsid(5)}, std::nullopt,
                                         SortBy::fromColumnsAsc({Tsid(5)}));
  EXPECT_EQ(values, "SELECT column_5\nFROM 'dynamic_database__dynamic_11' a0\n;");
}

TEST(DynamicQueriesBuilderTest, NamesOutsideTheSafeAlphabetNeverReachTheText) {
  DynamicDatabaseQueriesBuilder b;
  EXPECT_THROW(dynamicTableName(Tsid(-1)), std::invalid_argument);
  EXPECT_THROW(b.insertRowQuery(Tsid(5), {Tsid(-2)}), std::invalid_argument);
  EXPECT_THROW(b.renameRealTableNameQuery("a'; DROP TABLE b; --", "c"), std::invalid_argument);
  EXPECT_THROW(b.createTableQuery({column(1, 5, "id", DynamicColumnType::tsid)}, false, {}, {}, std::string("x y")),
               std::invalid_argument);
  EXPECT_THROW(b.addColumnQuery(Tsid(5), column(1, 5, "n", DynamicColumnType::text, true, false, -1), std::nullopt),
               DynamicArgumentError);
  // The guard's key literal is quoted even when it holds a quote.
  EXPECT_EQ(b.buildPrimaryKeyWhereClause({{Tsid(3), Tsid(7)}, {Tsid(4), DynamicValue{}}, {Tsid(5), "a'b"}}),
            "WHERE column_3 = '7' AND column_5 = 'a''b'");
}

// The texts run on a real connection: create, add a column, write, read through a join, rebuild, delete.
TEST(DynamicQueriesBuilderTest, TextsRunOnTheEngineEndToEnd) {
  DynamicDatabaseQueriesBuilder b;
  auto db = sql::Connection::openInMemory();
  auto people = systemColumns(10, 1);
  auto clubs = systemColumns(20, 11);
  db->executeScript(b.createDefaultTableQuery(Tsid(10), people).query);
  db->executeScript(b.createDefaultTableQuery(Tsid(20), clubs).query);
  auto info = db->select("SELECT name, \"notnull\", pk FROM pragma_table_info('dynamic_database__dynamic_10')");
  ASSERT_EQ(info.size(), 4u);
  EXPECT_EQ(info[0].readString("name"), "column_1");
  EXPECT_EQ(info[0].readInt("pk"), 1);
  EXPECT_EQ(info[0].readInt("notnull") + info[1].readInt("notnull") + info[2].readInt("notnull") +
                info[3].readInt("notnull"),
            2);
  auto club = column(30, 10, "club", DynamicColumnType::tsid);
  auto name = column(31, 20, "name", DynamicColumnType::text);
  db->executeScript(b.addColumnQuery(Tsid(10), club, std::pair{Tsid(20), Tsid(11)}));
  db->executeScript(b.addColumnQuery(Tsid(20), name, std::nullopt));
  auto insert = [&](Tsid table, std::vector<std::pair<Tsid, DynamicValue>> values) {
    std::vector<Tsid> ids;
    SqlArgs args;
    for (auto& [id, v] : values) {
      ids.push_back(id);
      args.push_back(HostSqlTypesMapper::mapToSqlVariable(v));
    }
    db->execute(b.insertRowQuery(table, ids), toArgs(args));
  };
  core::DateTime now(std::chrono::microseconds(1'000'000));
  insert(Tsid(20), {{Tsid(11), Tsid(500)}, {Tsid(12), now}, {Tsid(13), now}, {Tsid(31), "It's FC"}});
  insert(Tsid(10), {{Tsid(1), Tsid(900)}, {Tsid(2), now}, {Tsid(3), now}, {Tsid(30), Tsid(500)}});
  insert(Tsid(10), {{Tsid(1), Tsid(901)}, {Tsid(2), now}, {Tsid(3), now}});

  auto [tables, text] = b.selectRowsQuery(Tsid(10), {node(10, 20, 30, 11)}, std::nullopt,
                                          std::vector<Tsid>{Tsid(10), Tsid(20)}, SortBy::fromColumnsAsc({Tsid(1)}));
  DynamicColumnsById byId;
  for (auto& c : people) byId.emplace(c.id, c);
  for (auto& c : clubs) byId.emplace(c.id, c);
  byId.emplace(club.id, club);
  byId.emplace(name.id, name);
  auto rows = db->select(text);
  ASSERT_EQ(rows.size(), 2u);
  auto first = HostSqlTypesMapper::mapToDynamicTableRow(toRow(rows[0]), byId);
  EXPECT_EQ(first.read(Tsid(10), Tsid(1)), DynamicValue(Tsid(900)));
  EXPECT_EQ(first.read(Tsid(20), Tsid(31)), DynamicValue("It's FC"));
  EXPECT_EQ(first.read(Tsid(10), Tsid(2)), DynamicValue(now));
  auto second = HostSqlTypesMapper::mapToDynamicTableRow(toRow(rows[1]), byId);
  EXPECT_TRUE(second.read(Tsid(20), Tsid(31)).isNull());

  auto hasAny = [&](const std::string& q) { return db->select(q).at(0).values().at(0) != sql::SqlValue(std::int64_t{0}); };
  EXPECT_TRUE(hasAny(b.hasRowsQuery(Tsid(10))));
  EXPECT_TRUE(hasAny(b.existsDataInColumnQuery(Tsid(10), Tsid(30))));
  EXPECT_TRUE(hasAny(b.existsNullValueInColumnQuery(Tsid(10), Tsid(30))));
  EXPECT_FALSE(hasAny(b.existsDuplicateValuesInColumnQuery(Tsid(10), Tsid(30))));
  EXPECT_EQ(db->select(b.tableExistsQuery(Tsid(10))).size(), 1u);
  EXPECT_EQ(db->select(b.tableExistsQuery(Tsid(77))).size(), 0u);
  auto keys = db->select(b.getPrimaryKeyQuery(Tsid(10)));
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].values().at(0), sql::SqlValue(std::string("1")));
  EXPECT_EQ(db->select(b.columnExistsQuery(Tsid(10), Tsid(30))).size(), 1u);

  // A rebuild that makes the club column unique keeps the rows.
  auto rebuilt = people;
  auto uniqueClub = club;
  uniqueClub.isUnique = true;
  rebuilt.push_back(uniqueClub);
  db->executeScript(b.createTableQuery(rebuilt, false, {{club.id, {Tsid(11), Tsid(20)}}}, {Tsid(1)}, std::string("new")));
  db->executeScript(b.moveRowsQuery(rebuilt, "new", Tsid(10)));
  db->executeScript(b.deleteTableQuery(Tsid(10)));
  db->executeScript(b.renameRealTableNameQuery("dynamic_database__dynamic_10_new", "dynamic_database__dynamic_10"));
  EXPECT_EQ(db->select(text).size(), 2u);
  EXPECT_THROW(insert(Tsid(10), {{Tsid(1), Tsid(902)}, {Tsid(2), now}, {Tsid(3), now}, {Tsid(30), Tsid(500)}}),
               sql::SqlError);

  // Upsert replaces the given columns of an existing key; delete returns the row.
  db->select(b.upsertRowQuery(Tsid(20), {Tsid(11), Tsid(12), Tsid(13), Tsid(31)}, {Tsid(11)}),
             toArgs({std::string("500"), std::int64_t{1}, std::int64_t{1}, std::string("Renamed")}));
  EXPECT_EQ(db->select("SELECT column_31 FROM dynamic_database__dynamic_20").at(0).readString("column_31"), "Renamed");
  db->executeScript(b.deleteColumnQuery(Tsid(20), Tsid(31)));
  EXPECT_EQ(db->select(b.columnExistsQuery(Tsid(20), Tsid(31))).size(), 0u);
  auto deleted = db->select(b.deleteRowQuery(Tsid(10), {Tsid(1)}), toArgs({std::string("901")}));
  EXPECT_EQ(deleted.size(), 1u);
}

}  // namespace
}  // namespace veltra::persistence
