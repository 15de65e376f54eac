#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "veltra/persistence/database/converters/digested_jsonb.h"
#include "veltra/persistence/database/database_connection/shared_database.h"
#include "veltra/persistence/database/dynamic_database_manager/host_sql_types_mapper.h"
#include "veltra/persistence/views/dynamic_database/dynamic_metadata_views.h"

namespace veltra::persistence {
namespace {

DynamicColumnProperty column(std::int64_t id, DynamicColumnType type, std::optional<std::int64_t> multiple = {},
                             std::int64_t table = 100) {
  return DynamicColumnProperty(ColumnStatus::active, type, core::DateTime{}, Tsid(id), true, false,
                               "c" + std::to_string(id), false, Tsid(table), Tsid(id + 1000), multiple);
}

SqlRow row(std::vector<std::string> names, std::vector<SqlValue> values) {
  return SqlRow{std::make_shared<const std::vector<std::string>>(std::move(names)), std::move(values)};
}

TEST(HostSqlTypesMapperTest, ReadsStoredValuesByKind) {
  using M = HostSqlTypesMapper;
  struct Case {
    HostSqlType kind;
    SqlValue stored;
    DynamicValue expected;
  };
  const std::vector<Case> cases = {
      {HostSqlType::bool_, std::int64_t{0}, false},
      {HostSqlType::bool_, std::int64_t{1}, true},
      {HostSqlType::bool_, std::int64_t{2}, true},
      {HostSqlType::bool_, std::string("0"), true},  // only the number 0 is false
      {HostSqlType::bool_, 0.0, false},
      {HostSqlType::bool_, 0.5, true},
      {HostSqlType::tsid, std::string("42"), Tsid(42)},
      {HostSqlType::tsid, std::int64_t{-7}, Tsid(-7)},
      {HostSqlType::string, std::int64_t{12}, std::string("12")},
      {HostSqlType::string, 0.1, std::string("0.1")},
      {HostSqlType::string, 2.0, std::string("2.0")},
      {HostSqlType::int_, std::string("-15"), std::int64_t{-15}},
      {HostSqlType::int_, 3.0, std::int64_t{3}},  // a whole real, as a computed value comes
      {HostSqlType::date, 86'400'000'000.0, core::Date(1970, 1, 2)},
      {HostSqlType::double_, std::int64_t{3}, 3.0},
      {HostSqlType::date, std::int64_t{86'400'000'000}, core::Date(1970, 1, 2)},
      {HostSqlType::dateTime, std::int64_t{5}, core::DateTime(std::chrono::microseconds(5))},
      {HostSqlType::int_, nullptr, DynamicValue{}},
  };
  for (const auto& c : cases) EXPECT_EQ(M::read(c.kind, c.stored), c.expected) << sqlValueText(c.stored);
}

TEST(HostSqlTypesMapperTest, RefusesValuesThatAreNotOfTheKind) {
  try {
    HostSqlTypesMapper::read(HostSqlType::tsid, 1.5);
    FAIL() << "a real is not an identifier";
  } catch (const DynamicArgumentError& e) {
    EXPECT_EQ(e.name(), "sqlValue");
    EXPECT_EQ(e.message(), "Invalid tsid value");
  }
  EXPECT_THROW(HostSqlTypesMapper::read(HostSqlType::tsid, std::string("4x")), DynamicArgumentError);
  EXPECT_THROW(HostSqlTypesMapper::read(HostSqlType::int_, std::string("3.0")), DynamicFormatError);
  EXPECT_THROW(HostSqlTypesMapper::read(HostSqlType::int_, 2.5), DynamicFormatError);
  EXPECT_THROW(HostSqlTypesMapper::read(HostSqlType::int_, 1e300), DynamicFormatError);
  EXPECT_THROW(HostSqlTypesMapper::read(HostSqlType::double_, std::string("x")), DynamicFormatError);
}

TEST(HostSqlTypesMapperTest, OptionColumnsReadAsIdentifierListsWrappedOrNot) {
  auto options = column(5, DynamicColumnType::multiSelect);
  Json ids = Json::array({"1", "2"});
  const DynamicValue expected = DynamicList{Tsid(1), Tsid(2)};
  EXPECT_EQ(HostSqlTypesMapper::mapToHostSqlType(encodeJsonb(DigestedJsonb::wrapWithDigest(ids)), options), expected);
  EXPECT_EQ(HostSqlTypesMapper::mapToHostSqlType(encodeJsonb(ids), options), expected);
  EXPECT_EQ(HostSqlTypesMapper::mapToHostSqlType(std::string(ids.dump()), options), expected);
  EXPECT_TRUE(HostSqlTypesMapper::mapToHostSqlType(nullptr, options).isNull());
  EXPECT_THROW(HostSqlTypesMapper::mapToHostSqlType(std::int64_t{3}, options), DynamicFormatError);
  EXPECT_THROW(HostSqlTypesMapper::mapToHostSqlType(encodeJsonb(Json::array({nullptr})), options), DynamicFormatError);
}

TEST(HostSqlTypesMapperTest, MultiValueColumnsHoldListsOfTheirKind) {
  auto texts = column(6, DynamicColumnType::text, 0);
  auto v = HostSqlTypesMapper::mapToHostSqlType(encodeJsonb(Json::array({"a", nullptr})), texts);
  EXPECT_EQ(v, DynamicValue(DynamicList{std::string("a"), DynamicValue{}}));
  try {
    HostSqlTypesMapper::mapToHostSqlType(encodeJsonb(Json::object({{"a", 1}})), texts);
    FAIL();
  } catch (const DynamicFormatError& e) {
    EXPECT_EQ(e.message(), "Expecting a encoded json");
  }
  try {
    HostSqlTypesMapper::mapToHostSqlType(encodeJsonb(Json::array()), column(6, DynamicColumnType::text, -1));
    FAIL();
  } catch (const DynamicFormatError& e) {
    EXPECT_EQ(e.message(), "Invalid multiple values metadata");
  }
  // A stored list round-trips through the bound form.
  auto numbers = column(7, DynamicColumnType::number, 3);
  DynamicValue list = DynamicList{std::int64_t{4}, std::int64_t{-2}};
  EXPECT_EQ(HostSqlTypesMapper::mapToHostSqlType(HostSqlTypesMapper::mapToSqlVariable(list), numbers), list);
  EXPECT_THROW(HostSqlTypesMapper::castListToColumnType(DynamicList{std::string("x")}, DynamicColumnType::number),
               DynamicFormatError);
}

TEST(HostSqlTypesMapperTest, LiteralsAndVariables) {
  using M = HostSqlTypesMapper;
  struct Case {
    DynamicValue value;
    std::string literal;
  };
  const std::vector<Case> cases = {
      {DynamicValue{}, "NULL"},
      {std::string("O'Brien"), "'O''Brien'"},
      {std::string("'); DROP TABLE x; --"), "'''); DROP TABLE x; --'"},
      {Tsid(7), "'7'"},
      {true, "1"},
      {std::int64_t{-3}, "-3"},
      {core::Date(1970, 1, 2), "'86400000000'"},
      {0.1, "0.1"},
  };
  for (const auto& c : cases) EXPECT_EQ(M::mapToSqlLiteral(c.value), c.literal);
  EXPECT_EQ(M::mapToSqlVariable(Tsid(9)), SqlValue(std::string("9")));
  EXPECT_EQ(M::mapToSqlVariable(false), SqlValue(std::int64_t{0}));
  EXPECT_EQ(M::mapToSqlVariable(core::DateTime(std::chrono::microseconds(11))), SqlValue(std::int64_t{11}));
  EXPECT_TRUE(std::holds_alternative<std::nullptr_t>(M::mapToJsonB(DynamicValue{})));
  // A JSON literal stays one quoted text, whatever its content.
  std::string jsonLiteral = M::mapToSqlLiteral(Json::object({{"k", "it's"}}));
  EXPECT_EQ(jsonLiteral.front(), '\'');
  EXPECT_NE(jsonLiteral.find("it''s"), std::string::npos);
}

TEST(HostSqlTypesMapperTest, ResultRowsGroupByTableAndLaterColumnsWin) {
  DynamicColumnsById columns;
  columns.emplace(Tsid(5), column(5, DynamicColumnType::number, {}, 100));
  columns.emplace(Tsid(8), column(8, DynamicColumnType::tsid, {}, 200));
  EXPECT_EQ(HostSqlTypesMapper::extractColumnIdFromName("count(column_5)"), Tsid(5));
  EXPECT_FALSE(HostSqlTypesMapper::extractColumnIdFromName("id"));
  EXPECT_EQ(HostSqlTypesMapper::extractColumnIdFromName("column_x_column_12_total"), Tsid(12));
  EXPECT_EQ(HostSqlTypesMapper::extractColumnIdFromName("a0.column_77"), Tsid(77));
  EXPECT_FALSE(HostSqlTypesMapper::extractColumnIdFromName("column_"));

  auto aggregateLast = HostSqlTypesMapper::mapToDynamicTableRow(
      row({"id", "column_5", "column_5_total", "column_8"},
          {std::int64_t{1}, std::int64_t{2}, std::int64_t{30}, std::string("44")}),
      columns);
  EXPECT_EQ(aggregateLast.values,
            (DynamicTableValues{{Tsid(100), {{Tsid(5), std::int64_t{30}}}}, {Tsid(200), {{Tsid(8), Tsid(44)}}}}));
  auto plainLast = HostSqlTypesMapper::mapToDynamicTableRow(
      row({"column_5_total", "column_5"}, {std::int64_t{30}, std::int64_t{2}}), columns);
  EXPECT_EQ(plainLast.read(Tsid(100), Tsid(5)), DynamicValue(std::int64_t{2}));
  EXPECT_THROW(HostSqlTypesMapper::mapToDynamicTableRow(row({"column_9"}, {std::int64_t{1}}), columns),
               DynamicFormatError);
}

// A read row's maps share one block: whatever is done to them, in whichever order and on whichever thread they go,
// each keeps its own values (the sanitizers see a map that outlives its memory or memory freed twice).
TEST(HostSqlTypesMapperTest, ReadRowsKeepTheirValuesWhateverIsDoneToTheirMaps) {
  DynamicColumnsById columns;
  columns.emplace(Tsid(5), column(5, DynamicColumnType::number, {}, 100));
  columns.emplace(Tsid(6), column(6, DynamicColumnType::text, {}, 100));
  columns.emplace(Tsid(8), column(8, DynamicColumnType::tsid, {}, 200));
  columns.emplace(Tsid(9), column(9, DynamicColumnType::number, {}, 300));
  // Columns out of table order, a null, and a last column the row has no value for: its table gets no map.
  auto read = [&] {
    return HostSqlTypesMapper::mapToDynamicTableRow(
        row({"column_8", "column_6", "column_5", "column_9"},
            {std::string("44"), std::string("a text too long to be kept inside the string"), nullptr}),
        columns);
  };
  const DynamicTableValues asRead{
      {Tsid(100), {{Tsid(5), DynamicValue()}, {Tsid(6), std::string("a text too long to be kept inside the string")}}},
      {Tsid(200), {{Tsid(8), Tsid(44)}}}};

  struct Case {
    const char* name;
    std::function<DynamicTableValues()> result;
    DynamicTableValues expected;
  };
  DynamicTableValues grown = asRead;
  for (std::int64_t c = 10; c < 20; ++c) grown[Tsid(200)][Tsid(c)] = DynamicValue(c);
  grown[Tsid(100)][Tsid(5)] = DynamicValue(std::int64_t{7});
  const std::vector<Case> cases{
      {"as read", [&] { return read().values; }, asRead},
      {"grown past its room and changed",
       [&] {
         auto r = read();
         for (std::int64_t c = 10; c < 20; ++c) r.values[Tsid(200)][Tsid(c)] = DynamicValue(c);
         r.values[Tsid(100)][Tsid(5)] = DynamicValue(std::int64_t{7});
         return r.values;
       },
       grown},
      {"one table's map taken out of a row that then goes",
       [&] {
         DynamicColumnValues kept;
         {
           auto r = read();
           kept = std::move(r.values.at(Tsid(100)));
         }
         return DynamicTableValues{{Tsid(100), std::move(kept)}};
       },
       DynamicTableValues{{Tsid(100), asRead.at(Tsid(100))}}},
      {"a table erased, then a copy outliving the row",
       [&] {
         std::optional<DynamicTableRow> copy;
         {
           auto r = read();
           r.values.erase(Tsid(100));
           copy = r.copy();
         }
         return copy->values;
       },
       DynamicTableValues{{Tsid(200), asRead.at(Tsid(200))}}},
      {"read on one thread, its maps let go of on another, one after the row",
       [&] {
         std::vector<DynamicTableRow> rows;
         std::thread reader([&] {
           for (int i = 0; i < 50; ++i) rows.push_back(read());
         });
         reader.join();
         std::vector<DynamicColumnValues> tables;
         std::thread other([&] {
           for (auto& r : rows) tables.push_back(std::move(r.values.at(Tsid(200))));
           rows.clear();
         });
         other.join();
         for (const auto& t : tables)
           if (t != tables.front()) return DynamicTableValues{};
         return DynamicTableValues{{Tsid(200), tables.front()}};
       },
       DynamicTableValues{{Tsid(200), asRead.at(Tsid(200))}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.result(), c.expected);
  }

  // The rows of one result share blocks: most of them let go of on another thread, in another order, the others
  // (and maps taken out of some) keep their own values.
  std::vector<DynamicTableRow> rows;
  {
    DynamicRowMapper mapper(columns);
    for (std::int64_t i = 0; i < 3000; ++i)
      rows.push_back(mapper.map(row({"column_5", "column_6", "column_8"},
                                    {i, "text of row " + std::to_string(i) + " too long to be kept inside", i + 1})));
  }
  std::vector<std::pair<std::int64_t, DynamicTableRow>> keptRows;
  std::vector<std::pair<std::int64_t, DynamicColumnValues>> keptMaps;
  for (std::int64_t i = 0; i < 3000; ++i) {
    if (i % 7 == 0) keptRows.emplace_back(i, std::move(rows[i]));
    else if (i % 11 == 0) keptMaps.emplace_back(i, std::move(rows[i].values.at(Tsid(100))));
  }
  std::thread([&] {
    for (std::size_t k = 0; k < rows.size(); ++k) rows[(k * 7919) % rows.size()] = DynamicTableRow();
  }).join();

  // So do the rows of results of wide rows: wider than the first blocks, and too wide to share one.
  for (std::int64_t width : {250, 400}) {
    SCOPED_TRACE(width);
    DynamicColumnsById wideColumns;
    std::vector<std::string> names;
    for (std::int64_t c = 0; c < width; ++c) {
      wideColumns.emplace(Tsid(1000 + c), column(1000 + c, DynamicColumnType::number, {}, 400));
      names.push_back("column_" + std::to_string(1000 + c));
    }
    auto values = [&](std::int64_t r) {
      DynamicColumnValues out;
      for (std::int64_t c = 0; c < width; ++c) out[Tsid(1000 + c)] = DynamicValue(r * 1000 + c);
      return DynamicTableValues{{Tsid(400), std::move(out)}};
    };
    std::vector<DynamicTableRow> wideRows;
    {
      DynamicRowMapper mapper(wideColumns);
      for (std::int64_t r = 0; r < 4; ++r) {
        std::vector<SqlValue> cells;
        for (std::int64_t c = 0; c < width; ++c) cells.emplace_back(r * 1000 + c);
        wideRows.push_back(mapper.map(row(names, std::move(cells))));
      }
    }
    for (std::int64_t r = 0; r < 4; ++r) EXPECT_EQ(wideRows[r].values, values(r)) << r;
  }
  auto ownRow = [](std::int64_t i) {
    return DynamicColumnValues{{Tsid(5), i}, {Tsid(6), "text of row " + std::to_string(i) + " too long to be kept inside"}};
  };
  for (const auto& [i, r] : keptRows) {
    ASSERT_EQ(r.values, (DynamicTableValues{{Tsid(100), ownRow(i)}, {Tsid(200), {{Tsid(8), Tsid(i + 1)}}}})) << i;
  }
  for (const auto& [i, m] : keptMaps) ASSERT_EQ(m, ownRow(i)) << i;
}

// Rows mapped straight from the engine's cells are the rows the whole way makes of the same result, whatever each
// column stores (its own kind, another one the reading converts, null), and a cell the whole way refuses is refused.
TEST(HostSqlTypesMapperTest, RowsFromTheEnginesCellsAreTheRowsOfTheWholeWay) {
  auto db = platform::sql::Connection::openInMemory();
  DynamicColumnsById columns;
  const std::vector<std::pair<std::int64_t, DynamicColumnType>> kinds{
      {1, DynamicColumnType::text},     {2, DynamicColumnType::number},  {3, DynamicColumnType::decimalNumber},
      {4, DynamicColumnType::boolean},  {5, DynamicColumnType::tsid},    {6, DynamicColumnType::date},
      {7, DynamicColumnType::dateTime}, {8, DynamicColumnType::multiSelect}};
  std::string create = "CREATE TABLE t (";
  for (const auto& [id, type] : kinds) {
    columns.emplace(Tsid(id), column(id, type, {}, id % 2 ? 100 : 200));
    create += (id == 1 ? "column_" : ", column_") + std::to_string(id);
  }
  db->executeScript(create + ")");
  // Each row stores every column one way: as its kind, as a text or real the reading converts, as null.
  db->executeScript(R"(
    INSERT INTO t VALUES ('a text too long to be kept inside the string', 7, 2.5, 0, 42, 86400000000, 5, '["1","2"]');
    INSERT INTO t VALUES (12, '-15', 3, 2, '43', '172800000000', '6', NULL);
    INSERT INTO t VALUES (1.5, NULL, NULL, '0', NULL, NULL, NULL, '[]');
    INSERT INTO t VALUES (NULL, 0, -1, NULL, -7, -86400000000, 0, NULL);
  )");
  auto whole = [&](const std::string& select) {
    auto rows = db->select(select);
    auto names = std::make_shared<const std::vector<std::string>>(rows.at(0).names());
    return HostSqlTypesMapper::mapToDynamicTableRows(toSqlRows(names, std::move(rows)), columns);
  };
  auto fromCells = [&](const std::string& select) {
    std::vector<DynamicTableRow> out;
    DynamicRowMapper mapper(columns);
    db->each(select, {}, [&](const platform::sql::Connection::Cells& cells) { out.push_back(mapper.map(cells)); });
    return out;
  };
  const std::string all = "SELECT * FROM t ORDER BY rowid";
  const auto expected = whole(all);
  ASSERT_EQ(expected.size(), 4u);
  EXPECT_EQ(expected[1].read(Tsid(100), Tsid(7)), DynamicValue(core::DateTime(std::chrono::microseconds(6))));
  EXPECT_EQ(expected[3].read(Tsid(200), Tsid(6)), DynamicValue(core::Date(1969, 12, 31)));
  const auto read = fromCells(all);
  ASSERT_EQ(read.size(), expected.size());
  for (std::size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i].values, expected[i].values) << "row " << i;

  for (const char* refused : {"SELECT 'x' AS column_6", "SELECT 'soon' AS column_7", "SELECT 1.5 AS column_5",
                              "SELECT 2.5 AS column_2"}) {
    SCOPED_TRACE(refused);
    EXPECT_ANY_THROW(whole(refused));
    EXPECT_ANY_THROW(fromCells(refused));
  }
}

TEST(DynamicTableRowTest, EqualityIsOverValuesOnly) {
  DynamicTableRow a({{Tsid(1), {{Tsid(2), std::string("x")}}}}, Tsid(10));
  DynamicTableRow b({{Tsid(1), {{Tsid(2), std::string("x")}}}}, Tsid(11));
  DynamicTableRow c({{Tsid(1), {{Tsid(2), std::string("y")}}}}, Tsid(10));
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_NE(a, c);
  EXPECT_TRUE(a.read(Tsid(1), Tsid(3)).isNull());
  EXPECT_FALSE(a.readTable(Tsid(4)));
  auto copy = a.copy();
  copy.values[Tsid(1)][Tsid(2)] = std::string("z");
  EXPECT_EQ(a.read(Tsid(1), Tsid(2)), DynamicValue(std::string("x")));
}

}  // namespace
}  // namespace veltra::persistence
