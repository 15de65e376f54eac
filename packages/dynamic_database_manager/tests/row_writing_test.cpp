// The write side of data-view rows on a real encrypted file: values checked against their columns, what an
// auto-saved change does when the save fails (duplicates named, values restored, new rows filled in first), the
// written form, deletion alone and in one transaction, the order of dependants, and row identity.

#include "data_source_fixture.h"

#include <veltra/persistence/database/dynamic_database_manager/dynamic_database_queries_builder.h>
#include <veltra/platform/sql/value.h>

#include <veltra/persistence/data_sources/filters/filter_builder.h>
#include <veltra/persistence/data_sources/filters/filter_expression.h>

#include "veltra/dynamic_database_manager/data_source/dynamic_data_view.h"
#include "veltra/dynamic_database_manager/data_source/row_writing.h"

namespace veltra::dynamic_database_manager {
namespace {

using namespace test_support;
using persistence::DynamicList;
using Json = nlohmann::ordered_json;

// What a call threw: "accepted", or the exception's kind and message.
template <class F>
std::string failureOf(F f) {
  try {
    f();
    return "accepted";
  } catch (const ds::InvalidNullableValueException& e) {
    return std::string("nullable: ") + e.what();
  } catch (const ds::InvalidValueTypeException& e) {
    return std::string("type: ") + e.what();
  } catch (const ds::InvalidDataViewException& e) {
    return std::string("view: ") + e.what();
  } catch (const std::exception& e) {
    return std::string("other: ") + e.what();
  }
}

TEST(RowValidation, ValuesAreCheckedAgainstTheKindsTheirColumnsHold) {
  const Tsid table(7);
  auto col = [&](std::int64_t id, T type, std::string name, std::optional<std::int64_t> multiple = std::nullopt,
                 bool nullable = true, bool system = false) {
    return std::make_shared<DynamicDataSourceColumn>(Tsid(id), table, type, std::move(name), multiple, nullable,
                                                     system);
  };
  const auto goals = col(1, T::number, "goals"), tags = col(2, T::text, "tags", 3),
             kinds = col(3, T::multiSelect, "kinds"), side = col(4, T::singleSelect, "side"),
             name = col(5, T::text, "name", std::nullopt, false), id = col(6, T::tsid, "id", std::nullopt, false, true);
  const std::vector<DataSourceColumnPtr> columns{goals, tags, kinds, side, name, id};
  const DynamicValue entry(Json{{"id", "11"}, {"value", "Left"}});
  const std::string head = "Column with id ";
  auto named = [&](const DataSourceColumnPtr& c) { return head + c->id.toString() + " and name " + c->name; };
  struct Case {
    const char* label;
    DataSourceColumnPtr column;
    DynamicValue value;
    std::string outcome;
  };
  const std::vector<Case> cases{
      {"a number", goals, DynamicValue(std::int64_t(3)), "accepted"},
      {"text in a number column", goals, DynamicValue("three"),
       "type: " + named(goals) + " is definedwith type int but contains the type: string"},
      {"an empty list", tags, DynamicValue(DynamicList{}),
       "type: " + named(tags) + " is definedwith multiple values but contains an empty list"},
      {"two empty values", tags, DynamicValue(DynamicList{DynamicValue(), DynamicValue()}),
       "type: " + named(tags) + " is definedwith multiple values but contains only null values"},
      {"an empty value and a text", tags, DynamicValue(DynamicList{DynamicValue(), DynamicValue("a")}), "accepted"},
      {"a single value in a list column", tags, DynamicValue("a"),
       "type: " + named(tags) + " is definedwith multiple values but contains the type: string"},
      {"a number among texts", tags, DynamicValue(DynamicList{DynamicValue("a"), DynamicValue(std::int64_t(1))}),
       "type: " + named(tags) + " is definedwith multiple values but contains the type: list"},
      {"multiple select, no entry", kinds, DynamicValue(DynamicList{}), "accepted"},
      {"multiple select, entries", kinds, DynamicValue(DynamicList{entry, entry}), "accepted"},
      {"multiple select, one entry alone", kinds, entry,
       "type: " + named(kinds) + " is definedwith type ColumnType.multiSelect but contains the type: json"},
      {"single select, an entry", side, entry, "accepted"},
      {"single select, a list", side, DynamicValue(DynamicList{entry}),
       "type: " + named(side) + " is definedwith type ColumnType.singleSelect but contains the type: list"},
      {"single select, an id", side, DynamicValue(Tsid(11)),
       "type: " + named(side) + " is definedwith type ColumnType.singleSelect but contains the type: tsid"},
  };
  for (const auto& c : cases) {
    DynamicColumnValues values{{name->id, DynamicValue("Ana")}, {c.column->id, c.value}};
    EXPECT_EQ(failureOf([&] { validateColumnsData(table, columns, values); }), c.outcome) << c.label;
  }

  // Required values: a user column must hold one, a system column may wait for the database.
  EXPECT_EQ(failureOf([&] { validateColumnsData(table, columns, {{goals->id, DynamicValue(std::int64_t(1))}}); }),
            "nullable: " + named(name) + " is not nullable and contains a null value");
  EXPECT_EQ(failureOf([&] { validateColumnsData(table, columns, {{name->id, DynamicValue("Ana")}}); }), "accepted");
  EXPECT_EQ(failureOf([&] { validateColumnsData(table, {}, {}); }),
            "view: Columns does not exist for table with id 7");
  EXPECT_EQ(failureOf([&] {
              validateColumnsData(table, {name}, {{name->id, DynamicValue("Ana")}, {goals->id, DynamicValue()}});
            }),
            "view: Too many columns for table with id 7");
}

TEST(RowValidation, UniqueConstraintMessagesNameTheColumnAfterTheLastDot) {
  struct Case {
    std::string message;
    std::optional<std::string> column;
  };
  const std::vector<Case> cases{
      {"UNIQUE constraint failed: dynamic_database__dynamic_5.column_42", "column_42"},
      {"unique CONSTRAINT failed:dynamic_database__dynamic_5.column_7 (19)", "column_7"},
      {"UNIQUE constraint failed: main.t.column_3, t.column_4", "column_3,"},
      {"UNIQUE constraint failed: column_42", std::nullopt},
      {"NOT NULL constraint failed: t.column_42", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(extractColumnNameFromUniqueConstraintMessage(c.message), c.column) << c.message;

  auto failure = [](auto e) { return std::make_exception_ptr(e); };
  EXPECT_TRUE(isUniqueConstraintFailure(failure(platform::sql::SqlError("m", 2067))));
  EXPECT_TRUE(isUniqueConstraintFailure(failure(platform::sql::SqlError("m", 1555))));
  EXPECT_FALSE(isUniqueConstraintFailure(failure(platform::sql::SqlError("m", 787)))) << "a foreign key";
  EXPECT_FALSE(isUniqueConstraintFailure(failure(std::runtime_error("UNIQUE constraint failed: t.column_1"))));
}

TEST(RowValidation, DependantsComeBeforeWhatTheyDependOnEachOnce) {
  // Each entry: a row and the rows that point to it.
  using Graph = std::map<int, std::vector<int>>;
  struct Case {
    const char* label;
    Graph incoming;
    std::vector<int> order;
  };
  const std::vector<Case> cases{
      {"alone", {}, {1}},
      {"a chain", {{1, {2}}, {2, {3}}}, {3, 2, 1}},
      {"two rows and a junction pointing to both", {{1, {2, 3}}, {2, {4}}, {3, {4}}}, {4, 3, 2, 1}},
      {"a ring", {{1, {2}}, {2, {3}}, {3, {1}}}, {3, 2, 1}},
  };
  for (const auto& c : cases) {
    auto incoming = [&](int row) {
      auto found = c.incoming.find(row);
      return found == c.incoming.end() ? std::vector<int>{} : found->second;
    };
    EXPECT_EQ(dependantsFirst(1, incoming), c.order) << c.label;
  }
}

TEST(RowValidation, OptionCellsAreWrittenAsTheIdsOfTheirEntries) {
  const Tsid table(7), column(8);
  const DynamicValue red(Json{{"id", "11"}, {"value", "Red"}}), blue(Json{{"id", "12"}, {"value", "Blue"}});
  const DynamicValue id11(Tsid(11)), id12(Tsid(12));
  struct Case {
    const char* label;
    DynamicValue cell;
    DynamicValue written;
  };
  const std::vector<Case> cases{
      {"one entry", red, DynamicValue(DynamicList{id11})},
      {"entries", DynamicValue(DynamicList{blue, red}), DynamicValue(DynamicList{id12, id11})},
      {"an entry after something else", DynamicValue(DynamicList{DynamicValue("x"), red}),
       DynamicValue(DynamicList{id11})},
      {"no entry at all", DynamicValue(DynamicList{}), DynamicValue(DynamicList{})},
      {"ids already", DynamicValue(DynamicList{id11}), DynamicValue(DynamicList{id11})},
      {"plain text", DynamicValue("Red"), DynamicValue("Red")},
  };
  for (const auto& c : cases) {
    DynamicTableValues values;
    values[table] = DynamicColumnValues{{column, c.cell}};
    const persistence::DynamicTableRow row(values);
    EXPECT_EQ(stripOptionEntries(row).read(table, column), c.written) << c.label;
    EXPECT_EQ(row.read(table, column), c.cell) << "the given row stays as it was";
  }
}

// One table "Clubs" with a name, a unique code, a founding year and a required city, shown by a view.
class RowWritingTest : public DataSourceTest {
 protected:
  RowWritingTest() {
    services.newId = [this] { return Future<Tsid>::value(Tsid(nextRowId++)); };
    source = std::make_shared<DynamicTablesDataSource>(services);
  }
  Tsid addColumn(const std::string& name, T type, bool nullable, bool unique) {
    DynamicColumnProperty c(persistence::ColumnStatus::active, type, core::currentDateTime(), Tsid(1), nullable, unique,
                            name, false, clubs, Tsid(1));
    return run([&] { return service->addColumn(c); }).id;
  }
  DynamicTableDataViewPtr view() {
    DynamicDataViewDefinition d;
    d.id = Tsid(nextRowId++);
    d.columnIds = {nameColumn, codeColumn, foundedColumn, cityColumn};
    d.name = "clubs";
    d.transient = true;
    return run([&] { return DynamicTableDataView::build(source, d, false); });
  }
  std::shared_ptr<DynamicDataViewTableRow> newRow(const DynamicTableDataViewPtr& v) {
    return std::static_pointer_cast<DynamicDataViewTableRow>(run([&] { return v->createTableDataRow(clubs); }));
  }
  std::int64_t stored() { return count("SELECT COUNT(*) FROM " + persistence::dynamicTableName(clubs)); }
  std::int64_t storedWhere(const std::string& condition) {
    return count("SELECT COUNT(*) FROM " + persistence::dynamicTableName(clubs) + " WHERE " + condition);
  }
  std::string col(Tsid id) { return persistence::dynamicColumnName(id); }
  template <class F>
  std::string thrown(F f) {
    try {
      run(f);
      return "accepted";
    } catch (const ds::UniqueConstraintViolationException& e) {
      return std::string("unique: ") + e.what();
    } catch (const ds::InvalidNullableValueException& e) {
      return std::string("nullable: ") + e.what();
    } catch (const ds::InvalidUpdateCellException& e) {
      return std::string("cell: ") + e.what();
    } catch (const std::exception& e) {
      return std::string("other: ") + e.what();
    }
  }
  // A row filled in through its cells' columns and stored.
  std::shared_ptr<DynamicDataViewTableRow> club(const DynamicTableDataViewPtr& v, const std::string& name,
                                                const std::string& code) {
    auto row = newRow(v);
    run([&] { return row->updateValue(cityColumn, DynamicValue("Lisbon")); });
    run([&] { return row->updateValue(nameColumn, DynamicValue(name)); });
    run([&] { return row->updateValue(codeColumn, DynamicValue(code)); });
    return row;
  }

  Tsid clubs = newTable("Clubs");
  Tsid nameColumn = addColumn("name", T::text, true, false);
  Tsid codeColumn = addColumn("code", T::text, true, true);
  Tsid foundedColumn = addColumn("founded", T::number, true, false);
  Tsid cityColumn = addColumn("city", T::text, false, false);
  std::int64_t nextRowId = 7000;
};

TEST_F(RowWritingTest, ANewRowWaitsForItsRequiredValuesThenKeepsItsIds) {
  auto v = view();
  auto row = newRow(v);
  EXPECT_TRUE(row->transient());
  // The required city is still missing: nothing is stored, nothing thrown, the value stays.
  EXPECT_EQ(thrown([&] { return row->updateValue(nameColumn, DynamicValue("Benfica")); }), "accepted");
  EXPECT_TRUE(row->transient());
  EXPECT_EQ(stored(), 0);
  EXPECT_EQ(row->read(nameColumn), DynamicValue("Benfica"));

  run([&] { return row->updateValue(cityColumn, DynamicValue("Lisbon")); });
  EXPECT_FALSE(row->transient());
  EXPECT_EQ(storedWhere(col(nameColumn) + " = 'Benfica' AND " + col(cityColumn) + " = 'Lisbon'"), 1);
  const auto id = row->rowId();
  EXPECT_NE(id, "{}");
  run([&] { return row->updateValue(foundedColumn, DynamicValue(std::int64_t(1904))); });
  EXPECT_EQ(stored(), 1) << "the next save updated the same row";
  EXPECT_EQ(storedWhere(col(foundedColumn) + " = 1904"), 1);
  EXPECT_EQ(row->rowId(), id);

  // A stored row that loses a required value hears of it and shows its stored value again.
  EXPECT_EQ(thrown([&] { return row->updateValue(cityColumn, DynamicValue()); }).rfind("nullable: ", 0), 0u);
  EXPECT_EQ(row->read(cityColumn), DynamicValue("Lisbon"));
  EXPECT_EQ(storedWhere(col(cityColumn) + " = 'Lisbon'"), 1);
}

TEST_F(RowWritingTest, ADuplicateIsNamedAndTheRowShowsItsStoredValuesAgain) {
  auto v = view();
  auto benfica = club(v, "Benfica", "SLB");
  auto porto = club(v, "Porto", "FCP");
  ASSERT_EQ(stored(), 2);
  auto heard = watch<DynamicColumnValues>([&] { return porto->watchRowDataChanges(); });

  const std::string expected = "unique: UniqueConstraintViolationException: Duplicate value \"SLB\" in column "
                               "\"code\" of table \"Clubs\"";
  EXPECT_EQ(thrown([&] { return porto->updateValue(codeColumn, DynamicValue("SLB")); }), expected);
  EXPECT_EQ(porto->read(codeColumn), DynamicValue("FCP"));
  EXPECT_EQ(storedWhere(col(codeColumn) + " = 'FCP'"), 1);
  ASSERT_FALSE(heard.values->empty()) << "the restored values are announced";
  EXPECT_EQ(heard.values->back().at(codeColumn), DynamicValue("FCP"));
  cancel(heard);

  try {
    run([&] { return porto->updateValue(codeColumn, DynamicValue("SLB")); });
    ADD_FAILURE() << "accepted";
  } catch (const ds::UniqueConstraintViolationException& e) {
    EXPECT_EQ(e.tableId, clubs);
    EXPECT_EQ(e.columnId, codeColumn);
    EXPECT_EQ(e.tableName, std::optional<std::string>("Clubs"));
    EXPECT_EQ(e.columnName, std::optional<std::string>("code"));
    EXPECT_EQ(e.columnType, persistence::ColumnType::text);
    EXPECT_EQ(e.value, std::optional<std::string>("SLB"));
  }

  // A new row whose insert meets a duplicate stays new and out of the view's rows.
  auto third = newRow(v);
  run([&] { return third->updateValue(cityColumn, DynamicValue("Braga")); });
  ASSERT_FALSE(third->transient());
  auto fourth = newRow(v);
  run([&] { return fourth->updateValue(cityColumn, DynamicValue("Faro")); });
  EXPECT_EQ(thrown([&] { return fourth->updateValue(codeColumn, DynamicValue("SLB")); }), expected);
  EXPECT_EQ(fourth->read(codeColumn), DynamicValue());
  EXPECT_EQ(stored(), 4);
  EXPECT_EQ(benfica->read(codeColumn), DynamicValue("SLB"));
}

// What the engine's message names decides what the exception can tell: a column of the view gives everything, a
// message without a dot nothing, a column the view does not show only its id and the row's value.
TEST_F(RowWritingTest, AUniqueFailureTellsWhatItsMessageAndTheViewKnow) {
  auto v = view();
  const Tsid hidden(987654);
  const DynamicColumnValues values{{codeColumn, DynamicValue("SLB")}, {hidden, DynamicValue("x1")}};
  struct Case {
    const char* what;
    std::string message;
    std::optional<Tsid> tableId, columnId;
    std::optional<std::string> tableName, columnName;
    std::optional<persistence::ColumnType> columnType;
    std::optional<std::string> value;
  };
  const std::string table = persistence::dynamicTableName(clubs);
  const std::vector<Case> cases{
      {"a column of the view", "UNIQUE constraint failed: " + table + "." + col(codeColumn), clubs, codeColumn,
       "Clubs", "code", persistence::ColumnType::text, "SLB"},
      {"no dot", "UNIQUE constraint failed: " + col(codeColumn), std::nullopt, std::nullopt, std::nullopt,
       std::nullopt, std::nullopt, std::nullopt},
      {"a column the view does not show", "UNIQUE constraint failed: " + table + "." + col(hidden), std::nullopt,
       hidden, std::nullopt, std::nullopt, std::nullopt, "x1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UniqueConstraintExceptionFactory factory(v, values);
    auto e = run([&] { return factory.create(std::make_exception_ptr(platform::sql::SqlError(c.message, 2067))); });
    EXPECT_EQ(e.tableId, c.tableId);
    EXPECT_EQ(e.columnId, c.columnId);
    EXPECT_EQ(e.tableName, c.tableName);
    EXPECT_EQ(e.columnName, c.columnName);
    EXPECT_EQ(e.columnType, c.columnType);
    EXPECT_EQ(e.value, c.value);
  }
}

TEST_F(RowWritingTest, ATabularRowFollowsTheSameRulesOverItsTables) {
  auto v = view();
  club(v, "Benfica", "SLB");
  auto row = std::static_pointer_cast<DynamicDataViewTabularRow>(run([&] { return v->createTabularRow(); }));
  EXPECT_EQ(thrown([&] { return row->updateValue(clubs, nameColumn, DynamicValue("Porto")); }), "accepted");
  EXPECT_TRUE(row->transient());
  EXPECT_EQ(row->read(clubs, nameColumn), DynamicValue("Porto")) << "kept while the city is missing";
  EXPECT_EQ(stored(), 1);
  run([&] { return row->updateValue(clubs, cityColumn, DynamicValue("Porto")); });
  EXPECT_FALSE(row->transient());
  EXPECT_EQ(stored(), 2);
  run([&] { return row->updateValue(clubs, codeColumn, DynamicValue("FCP")); });

  EXPECT_EQ(thrown([&] { return row->updateValue(clubs, codeColumn, DynamicValue("SLB")); }).rfind("unique: ", 0), 0u);
  EXPECT_EQ(row->read(clubs, codeColumn), DynamicValue("FCP")) << "the stored value again";
  EXPECT_EQ(thrown([&] { return row->updateValue(clubs, cityColumn, DynamicValue()); }).rfind("nullable: ", 0), 0u);
  EXPECT_EQ(row->read(clubs, cityColumn), DynamicValue("Porto"));
  EXPECT_EQ(thrown([&] { return row->updateValue(clubs, foundedColumn, DynamicValue(1.5)); }),
            "cell: Failed to update cell in column '" + foundedColumn.toDecimal() + "' in row '" + row->rowId() + "'");
  EXPECT_EQ(storedWhere(col(codeColumn) + " = 'FCP' AND " + col(foundedColumn) + " IS NULL"), 1);

  // A value for a table the view does not show is not taken.
  run([&] { return row->updateValue(Tsid(31337), nameColumn, DynamicValue("x")); });
  EXPECT_FALSE(row->dirty().count(Tsid(31337)));

  // A new row whose insert meets a duplicate stays new: once mended, its next save inserts it.
  auto fresh = std::static_pointer_cast<DynamicDataViewTabularRow>(run([&] { return v->createTabularRow({}, false); }));
  run([&] { return fresh->updateValue(clubs, cityColumn, DynamicValue("Faro")); });
  run([&] { return fresh->updateValue(clubs, codeColumn, DynamicValue("SLB")); });
  EXPECT_EQ(thrown([&] { return fresh->save(); }).rfind("unique: ", 0), 0u);
  EXPECT_TRUE(fresh->transient());
  EXPECT_EQ(stored(), 2);
  run([&] { return fresh->updateValue(clubs, codeColumn, DynamicValue("SCF")); });
  run([&] { return fresh->save(); });
  EXPECT_FALSE(fresh->transient());
  EXPECT_EQ(storedWhere(col(codeColumn) + " = 'SCF'"), 1);
}

TEST_F(RowWritingTest, OtherFailuresOfAStoredRowBecomeACellFailureAndRestoreTheValue) {
  auto v = view();
  auto row = club(v, "Benfica", "SLB");
  EXPECT_EQ(thrown([&] { return row->updateValue(foundedColumn, DynamicValue("long ago")); }),
            "cell: Failed to update cell in column '" + foundedColumn.toDecimal() + "' in row '" + row->rowId() + "'");
  EXPECT_EQ(row->read(foundedColumn), DynamicValue());
  EXPECT_EQ(storedWhere(col(foundedColumn) + " IS NULL"), 1);

}

TEST_F(RowWritingTest, TheWrittenFormFillsKeysInTheCopyAndLeavesFormulasOut) {
  auto v = view();
  const Tsid id = idColumnOf(clubs);
  // A formula column of the view: its values are never written.
  const Tsid formula(999);
  v->allColumns.push_back(std::make_shared<ds::DataSourceColumn>(formula, clubs, ds::DataSourceColumnType{},
                                                                 "ratio", true, std::nullopt, false, true, true));
  const DynamicColumnValues values{{nameColumn, DynamicValue("Benfica")}, {formula, DynamicValue(std::int64_t(2))}};
  auto written = run([&] { return tableRowToWrite(v, clubs, values); });
  const auto& table = written.values.at(clubs);
  ASSERT_TRUE(table.count(id));
  EXPECT_TRUE(table.at(id).is<Tsid>()) << "a fresh id";
  EXPECT_FALSE(table.count(formula));
  EXPECT_EQ(table.at(nameColumn), DynamicValue("Benfica"));
  EXPECT_TRUE(written.primaryKeys->at(clubs).empty()) << "the keys are those the row itself holds";
  EXPECT_EQ(written.createdByArtifactCoordinateId, v->createdByArtifactCoordinateId);
  EXPECT_EQ(values.size(), 2u);
  EXPECT_THROW(run([&] { return tableRowToWrite(v, clubs, values, true); }), std::invalid_argument)
      << "a graph's table row must hold its keys";

  const DynamicColumnValues withId{{id, DynamicValue(Tsid(5))}, {nameColumn, DynamicValue("Porto")}};
  written = run([&] { return tableRowToWrite(v, clubs, withId, true); });
  EXPECT_EQ(written.values.at(clubs).at(id), DynamicValue(Tsid(5)));
  EXPECT_EQ(written.primaryKeys->at(clubs), (std::map<Tsid, Tsid>{{id, Tsid(5)}}));

  // A row written once takes its stored form and the formula value leaves the row itself.
  auto row = newRow(v);
  run([&] { return row->updateValue(formula, DynamicValue(std::int64_t(3))); });
  run([&] { return row->updateValue(cityColumn, DynamicValue("Porto")); });
  EXPECT_FALSE(row->transient());
  EXPECT_TRUE(row->read(formula).isNull());
}

TEST_F(RowWritingTest, DeletedRowsGoAloneOrAllTogether) {
  auto v = view();
  auto a = club(v, "A", "A"), b = club(v, "B", "B"), c = club(v, "C", "C");
  ASSERT_EQ(stored(), 3);
  bool closed = false;
  std::optional<platform::async::StreamSubscription> listening;
  {
    platform::async::Loop::Scope scope(host.loop);
    listening = a->watchRowDataChanges().listen([](DynamicColumnValues) {}, {}, [&closed] { closed = true; });
  }
  run([&] { return a->remove(); });
  EXPECT_EQ(stored(), 2);
  settle();
  EXPECT_TRUE(closed) << "a deleted row's changes end";

  // A row never stored (its id exists nowhere) fails the batch: the deletions before it come back.
  auto ghost = std::make_shared<DynamicDataViewTableRow>(
      clubs, DynamicColumnValues{{idColumnOf(clubs), DynamicValue(Tsid(424242))}}, v, false);
  EXPECT_ANY_THROW(run([&] { return v->deleteRows({b, ghost, c}); }));
  EXPECT_EQ(stored(), 2);
  run([&] { return v->deleteRows({c, b}); });
  EXPECT_EQ(stored(), 0);

  // A row that was never stored is only let go of.
  auto fresh = newRow(v);
  run([&] { return fresh->remove(); });
  EXPECT_EQ(stored(), 0);
}

TEST_F(RowWritingTest, RowsPointingToARowAreDeletedBeforeItInOneTransaction) {
  const Tsid squad = newTable("Squad");
  const Tsid playerName = column(squad, "player");
  const Tsid toClub = relate(RelationType::manyToOne, squad, clubs, true, "club").id;
  const Tsid clubKey = run([&] { return service->getTableJoins(squad, {toClub}); }).nodes.at(0).sourceProperty;
  auto clubsOnly = view();
  const DynamicValue benfica = club(clubsOnly, "Benfica", "SLB")->read(idColumnOf(clubs));
  ASSERT_TRUE(benfica.is<Tsid>());
  for (const char* name : {"Ana", "Rui"})
    run([&] {
      return service->repository()->manager()->insertRowIntoOneTable(
          squad, std::nullopt,
          {{idColumnOf(squad), DynamicValue(Tsid(nextRowId++))}, {playerName, DynamicValue(name)}, {clubKey, benfica}},
          false);
    });
  DynamicDataViewDefinition d;
  d.id = Tsid(nextRowId++);
  d.columnIds = {playerName, nameColumn};
  d.name = "squad";
  d.transient = true;
  auto v = run([&] { return DynamicTableDataView::build(source, d, false); });
  auto tableRows = [&](Tsid table) {
    std::vector<std::shared_ptr<DynamicDataViewTableRow>> out;
    for (const auto& r : run([&] { return v->getTableData(table); }))
      out.push_back(std::static_pointer_cast<DynamicDataViewTableRow>(r));
    return out;
  };
  auto root = tableRows(clubs).at(0);
  auto players = tableRows(squad);
  ASSERT_EQ(players.size(), 2u);
  const auto squadRows = [&] { return count("SELECT COUNT(*) FROM " + persistence::dynamicTableName(squad)); };

  // The club first: its players still point to it, so nothing at all is deleted and no row is let go of.
  bool closed = false;
  std::optional<platform::async::StreamSubscription> listening;
  {
    platform::async::Loop::Scope scope(host.loop);
    listening = players[0]->watchRowDataChanges().listen([](DynamicColumnValues) {}, {}, [&closed] { closed = true; });
  }
  EXPECT_ANY_THROW(run([&] { return v->deleteRows({players[0], root, players[1]}); }));
  EXPECT_EQ(stored(), 1);
  EXPECT_EQ(squadRows(), 2);
  settle();
  EXPECT_FALSE(closed) << "the rolled-back deletion left the row as it was";

  using Row = std::shared_ptr<DynamicDataViewTableRow>;
  auto pointingTo = [&](const Row& row) {
    std::vector<Row> out;
    for (const auto& p : players)
      if (row == root && p->read(clubKey) == benfica) out.push_back(p);
    return out;
  };
  const auto order = dependantsFirst(root, pointingTo);
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order.back(), root);
  run([&] { return v->deleteRows({order.begin(), order.end()}); });
  EXPECT_EQ(stored(), 0);
  EXPECT_EQ(squadRows(), 0);
  settle();
  EXPECT_TRUE(closed);
}

TEST_F(RowWritingTest, RowsAreEqualByTableAndRowIdNotByValues) {
  auto v = view();
  const Tsid id = idColumnOf(clubs);
  auto make = [&](Tsid table, std::int64_t rowId, const std::string& name) {
    return std::make_shared<DynamicDataViewTableRow>(
        table, DynamicColumnValues{{id, DynamicValue(Tsid(rowId))}, {nameColumn, DynamicValue(name)}}, v, false);
  };
  auto one = make(clubs, 1, "A"), sameId = make(clubs, 1, "B"), other = make(clubs, 2, "A"),
       otherTable = make(Tsid(31337), 1, "A");
  EXPECT_TRUE(*one == *sameId);
  EXPECT_EQ(one->hashCode(), sameId->hashCode());
  EXPECT_FALSE(*one == *other);
  EXPECT_FALSE(*one == *otherTable) << "the same id in another table is another row";

  auto tabular = [&](std::int64_t rowId, const std::string& name) {
    DynamicTableValues values;
    values[clubs] = DynamicColumnValues{{id, DynamicValue(Tsid(rowId))}, {nameColumn, DynamicValue(name)}};
    return std::make_shared<DynamicDataViewTabularRow>(v, values, true, false);
  };
  EXPECT_TRUE(*tabular(1, "A") == *tabular(1, "B"));
  EXPECT_EQ(tabular(1, "A")->hashCode(), tabular(1, "B")->hashCode());
  EXPECT_FALSE(*tabular(1, "A") == *tabular(2, "A"));
}

TEST_F(RowWritingTest, HostileNamesValuesAndPatternsLeaveTheDatabaseAsItWas) {
  const std::string physical = persistence::dynamicTableName(clubs);
  const std::vector<std::string> attempts{
      "x' OR '1'='1",
      "a'; DROP TABLE " + physical + "; --",
      "\" ); DELETE FROM " + physical + "; --",
      "` ; UPDATE " + physical + " SET " + col(nameColumn) + " = NULL; --",
      "%' OR 1=1 --",
      "50% _off_ \\",
      "]) OR (1=1",
  };
  auto v = view();
  auto control = club(v, "Benfica", "SLB");
  std::vector<std::shared_ptr<DynamicDataViewTableRow>> held;
  for (std::size_t i = 0; i < attempts.size(); ++i) held.push_back(club(v, attempts[i], "C" + std::to_string(i)));
  const auto schema = [&] {
    return run([&] {
      std::function<Future<std::string>(std::shared_ptr<persistence::DatabaseHandle>)> read =
          [](std::shared_ptr<persistence::DatabaseHandle> db) {
            return db->select("SELECT group_concat(name || ':' || coalesce(sql, ''), '|') FROM "
                              "(SELECT name, sql FROM sqlite_master ORDER BY name)",
                              {})
                .then([](persistence::SqlRows rows) {
                  return std::get<std::string>(rows.rows.front().values.at(0));
                });
          };
      return host.logged->select<std::string>(std::move(read));
    });
  };
  const auto before = schema();
  const auto rowsBefore = stored();
  std::vector<std::string> names{"Benfica"};
  names.insert(names.end(), attempts.begin(), attempts.end());

  ds::BaseFilterExpressionBuilder b;
  auto text = [](const std::string& t) { return ds::LiteralFilterValue::fromObject(ds::FilterRawValue(t)); };
  auto matching = [&](ds::FilterExpressionPtr filter) {
    std::multiset<std::string> out;
    for (const auto& r : run([&] { return v->fetchTabularRows(filter); })) {
      auto value = std::static_pointer_cast<DynamicDataViewTabularRow>(r)->read(clubs, nameColumn);
      out.insert(value.is<std::string>() ? value.get<std::string>() : "<not text>");
    }
    return out;
  };
  for (std::size_t i = 0; i < attempts.size(); ++i) {
    const auto& attempt = attempts[i];
    SCOPED_TRACE(attempt);
    // A table and a column named by it.
    run([&] { return service->updateTableName(clubs, attempt); });
    UpdateColumnArguments rename;
    rename.newName = attempt;
    run([&] { return service->updateColumn(nameColumn, std::nullopt, std::nullopt, rename); });
    source->invalidateCaches();
    std::string tableName, columnName;
    for (const auto& t : schemaTables())
      if (t->id() == clubs) {
        tableName = t->name();
        for (const auto& c : t->columns())
          if (c->id == nameColumn) columnName = c->name;
      }
    EXPECT_EQ(tableName, attempt);
    EXPECT_EQ(columnName, attempt);

    // A cell holding it, written through its row and read back as it was written.
    run([&] { return held[i]->updateValue(foundedColumn, DynamicValue(std::int64_t(i))); });
    EXPECT_EQ(held[i]->read(nameColumn), DynamicValue(attempt));

    // Filters by it: only the rows holding the very text.
    EXPECT_EQ(matching(b.equals(nameColumn, text(attempt))), std::multiset<std::string>{attempt});
    std::multiset<std::string> containing;
    for (const auto& n : names)
      if (n.find(attempt) != std::string::npos) containing.insert(n);
    EXPECT_EQ(matching(b.like(nameColumn, text(attempt))), containing);
  }
  EXPECT_EQ(schema(), before);
  EXPECT_EQ(stored(), rowsBefore);
  std::multiset<std::string> all(names.begin(), names.end());
  EXPECT_EQ(matching(nullptr), all) << "every name as it was written";
  EXPECT_EQ(control->read(codeColumn), DynamicValue("SLB"));
}

}  // namespace
}  // namespace veltra::dynamic_database_manager
