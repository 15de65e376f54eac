// The tables and columns service over a real encrypted database file: columns added, changed and converted, and
// every change that the stored values do not allow refused before anything is written.

#include <gtest/gtest.h>

#include <veltra/persistence/tables/dynamic_column_properties.h>
#include <veltra/persistence/tables/dynamic_columns_with_foreign_keys.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_columns.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_references_mapping.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_relations.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_table_foreign_keys.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_table_properties.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_tables.h>
#include <veltra/persistence/tables/dynamic_relation_properties.h>

#include "veltra/dynamic_database_manager/dynamic_tables_service.h"
#include "veltra/persistence/testing/database_windows.h"

namespace veltra::dynamic_database_manager {
namespace {

using namespace persistence::testing;
using persistence::DynamicColumnValues;
using persistence::DynamicValue;
using persistence::QueryExecutor;
using T = DynamicColumnType;
using E = InvalidUpdateColumnErrorType;

Future<void> dynamicSchema(std::shared_ptr<QueryExecutor> db) {
  co_await createChangeLogTable(db);
  std::vector<std::string> statements{persistence::DynamicTablesTable().createStatement(),
                                      persistence::DynamicTablePropertiesTable().createStatement(),
                                      persistence::DynamicColumnsTable().createStatement(),
                                      persistence::DynamicRelationsTable().createStatement(),
                                      persistence::DynamicColumnPropertiesView().createStatement(),
                                      persistence::DynamicTableForeignKeysTable().createStatement(),
                                      persistence::DynamicReferencesMappingTable().createStatement(),
                                      persistence::DynamicColumnsWithForeignKeysView().createStatement(),
                                      persistence::DynamicRelationPropertiesView().createStatement()};
  for (auto& s : statements) co_await db->runCustom(s, {});
}

const Tsid kTable(10);

class ColumnsServiceTest : public ::testing::Test {
 protected:
  template <class F>
  auto run(F f) {
    return inWindow(host, std::vector<Window*>{&host}, f);
  }
  ColumnsServiceTest() {
    platform::async::testing::failOnUnhandledErrors();
    host.connections->setSessionCredentials(host.credentials->value);
    run([&] { return host.connections->createDatabaseConnection(persistence::DatabaseMode::offline); });
    auto next = std::make_shared<std::int64_t>(1000);
    auto repository = std::make_shared<DynamicTablesRepository>(
        host.logged, [next](std::optional<persistence::IdentityValues>) { return Future<Tsid>::value(Tsid((*next)++)); });
    service = std::make_shared<DynamicTablesService>(repository, [this] { return portuguese; });
    run([&] { return repository->manager()->createTable("Players", kTable, Tsid(77)); });
  }
  ~ColumnsServiceTest() override { platform::async::Zone::setRootErrorHandler({}); }
  // The failure type of a change, or "accepted".
  template <class F>
  std::string outcome(F change) {
    try {
      run(change);
      return "accepted";
    } catch (const InvalidUpdateColumnException& e) {
      return toString(e.type);
    }
  }

  DynamicColumnProperty add(const std::string& name, T type, std::optional<std::int64_t> multiple = std::nullopt,
                            bool unique = false, std::optional<DynamicReferencesMappingData> mapping = std::nullopt) {
    DynamicColumnProperty column(persistence::ColumnStatus::active, type, core::currentDateTime(), Tsid(1), true, unique,
                                 name, false, kTable, Tsid(1), multiple);
    return run([&] { return service->addColumn(column, mapping); });
  }
  void insert(DynamicColumnValues values) {
    run([&] { return service->repository()->manager()->insertRowIntoOneTable(kTable, std::nullopt, values, false); });
  }
  DynamicColumnProperty column(Tsid id) {
    return run([&] { return service->getColumnById(id); });
  }

  TempDir dir;
  Window host{dir.path(), false, dynamicSchema};
  std::shared_ptr<DynamicTablesService> service;
  bool portuguese = false;
};

TEST_F(ColumnsServiceTest, TypeChangesKeepDataOnlyWhereTheValuesConvert) {
  struct Case {
    const char* name;
    T from;
    std::optional<std::int64_t> multiple;
    DynamicValue stored;  // null: the column holds no value
    T to;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"number to text", T::number, std::nullopt, DynamicValue(std::int64_t(5)), T::text, "accepted"},
      {"number to decimal", T::number, std::nullopt, DynamicValue(std::int64_t(5)), T::decimalNumber, "accepted"},
      {"decimal to text", T::decimalNumber, std::nullopt, DynamicValue(2.5), T::text, "accepted"},
      {"text to number", T::text, std::nullopt, DynamicValue(std::string("five")), T::number,
       "InvalidUpdateColumnErrorType.cannotUpdateColumnType"},
      {"decimal to number", T::decimalNumber, std::nullopt, DynamicValue(2.5), T::number,
       "InvalidUpdateColumnErrorType.cannotUpdateColumnType"},
      {"boolean to date", T::boolean, std::nullopt, DynamicValue(true), T::date,
       "InvalidUpdateColumnErrorType.cannotUpdateColumnType"},
      {"a multi-value number column to text", T::number, 3,
       DynamicValue(persistence::DynamicList{DynamicValue(std::int64_t(1))}), T::text,
       "InvalidUpdateColumnErrorType.cannotUpdateColumnType"},
      {"text without values to number", T::text, std::nullopt, DynamicValue(), T::number, "accepted"},
      {"date without values to boolean", T::date, std::nullopt, DynamicValue(), T::boolean, "accepted"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto created = add("c" + std::to_string(n++), c.from, c.multiple);
    if (!c.stored.isNull()) insert({{created.id, c.stored}});
    EXPECT_EQ(outcome([&] { return service->updateColumn(created.id, c.to, std::nullopt); }), c.expected);
    EXPECT_EQ(column(created.id).columnType, c.expected == "accepted" ? c.to : c.from)
        << "a refused change writes nothing";
  }
  // Rows survive the rebuild of an accepted conversion.
  EXPECT_TRUE(run([&] { return service->tableHasRows(kTable); }));
}

TEST_F(ColumnsServiceTest, NullabilityUniquenessAndListSizesFollowTheStoredValues) {
  auto name = add("name", T::text);
  auto tags = add("tags", T::text, 3);
  auto score = add("score", T::number);
  insert({{name.id, DynamicValue(std::string("Ana"))},
          {tags.id, DynamicValue(persistence::DynamicList{DynamicValue(std::string("a")), DynamicValue(std::string("b")),
                                                          DynamicValue(std::string("c"))})}});
  insert({{name.id, DynamicValue(std::string("Ana"))}});

  struct Case {
    const char* name;
    Tsid column;
    UpdateColumnArguments change;
    std::string expected;
  };
  auto args = [](std::optional<bool> nullable, std::optional<bool> unique,
                 std::optional<std::optional<std::int64_t>> multiple = std::nullopt) {
    UpdateColumnArguments a;
    a.isNullable = nullable;
    a.isUnique = unique;
    a.multipleValues = multiple;
    return a;
  };
  const std::vector<Case> cases = {
      {"not null over a null", score.id, args(false, std::nullopt), "InvalidUpdateColumnErrorType.cannotUpdateColumnToNotNull"},
      {"not null without nulls", name.id, args(false, std::nullopt), "accepted"},
      {"unique over repeated values", name.id, args(std::nullopt, true), "InvalidUpdateColumnErrorType.cannotUpdateColumnToUnique"},
      {"unique over nulls only", score.id, args(std::nullopt, true), "accepted"},
      {"a list column made single", tags.id, args(std::nullopt, std::nullopt, std::optional<std::int64_t>()),
       "InvalidUpdateColumnErrorType.cannotUpdateMultipleValues"},
      {"a single column made a list", name.id, args(std::nullopt, std::nullopt, std::optional<std::int64_t>(4)),
       "InvalidUpdateColumnErrorType.cannotUpdateMultipleValues"},
      {"a list limit below its longest cell", tags.id, args(std::nullopt, std::nullopt, std::optional<std::int64_t>(2)),
       "InvalidUpdateColumnErrorType.cannotDecreaseMultipleValues"},
      {"a larger list limit", tags.id, args(std::nullopt, std::nullopt, std::optional<std::int64_t>(5)), "accepted"},
      {"a smaller limit its cells fit", tags.id, args(std::nullopt, std::nullopt, std::optional<std::int64_t>(3)), "accepted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto before = column(c.column);
    EXPECT_EQ(outcome([&] { return service->updateColumn(c.column, std::nullopt, std::nullopt, c.change); }), c.expected);
    auto after = column(c.column);
    if (c.expected != "accepted") {
      EXPECT_EQ(after, before) << "a refused change writes nothing";
    } else {
      if (c.change.isNullable) EXPECT_EQ(after.isNullable, *c.change.isNullable);
      if (c.change.isUnique) EXPECT_EQ(after.isUnique, *c.change.isUnique);
      if (c.change.multipleValues) EXPECT_EQ(after.multipleValues, *c.change.multipleValues);
    }
  }
  // The unique column is unique in the physical table too, and the name column now refuses nulls.
  insert({{name.id, DynamicValue(std::string("Bia"))}, {score.id, DynamicValue(std::int64_t(9))}});
  EXPECT_ANY_THROW(insert({{name.id, DynamicValue(std::string("Caio"))}, {score.id, DynamicValue(std::int64_t(9))}}));
  EXPECT_ANY_THROW(insert({{score.id, DynamicValue(std::int64_t(10))}}));
}

TEST_F(ColumnsServiceTest, ReferenceColumnsKeepTheirKindOfArtifactWhileTheyHoldValues) {
  const DynamicReferencesMappingData players{Tsid(0), "dossier", "player", "ARTIFACT"};
  const DynamicReferencesMappingData clubs{Tsid(0), "dossier", "club", "ARTIFACT"};
  auto ref = add("ref", T::artifactReferenceId, std::nullopt, false, players);
  auto stored = run([&] { return service->getColumnReferenceByColumnId(ref.id); });
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->columnId, ref.id);
  EXPECT_EQ(stored->artifactType, "player");

  // Without values the kind may change; with values it may not.
  run([&] { return service->linkColumnToReference(DynamicReferencesMappingData{ref.id, "dossier", "club", "ARTIFACT"}); });
  EXPECT_EQ(run([&] { return service->getColumnReferenceByColumnId(ref.id); })->artifactType, "club");
  insert({{ref.id, DynamicValue(Tsid(4242))}});
  EXPECT_EQ(outcome([&] { return service->linkColumnToReference(DynamicReferencesMappingData{ref.id, "dossier", "player", "ARTIFACT"}); }),
            "InvalidUpdateColumnErrorType.cannotUpdateColumnTypeReference");
  EXPECT_EQ(outcome([&] { return service->updateColumn(ref.id, std::nullopt, players); }),
            "InvalidUpdateColumnErrorType.cannotUpdateColumnTypeReference");
  EXPECT_EQ(run([&] { return service->getColumnReferenceByColumnId(ref.id); })->artifactType, "club");
  EXPECT_EQ(outcome([&] { return service->updateColumn(ref.id, std::nullopt, clubs); }), "accepted")
      << "the same kind is no change";

  // A reference column that becomes another type loses its link (it holds values: only an empty one converts).
  auto other = add("other", T::artifactReferenceId, std::nullopt, false, players);
  run([&] { return service->updateColumn(other.id, T::text, std::nullopt); });
  EXPECT_FALSE(run([&] { return service->getColumnReferenceByColumnId(other.id); }));
  EXPECT_EQ(column(other.id).columnType, T::text);
}

TEST_F(ColumnsServiceTest, DefaultNamesTakeTheFirstFreeNumberInTheUsersLanguage) {
  auto first = run([&] { return service->addDefaultColumn(kTable); });
  auto second = run([&] { return service->addDefaultColumn(kTable); });
  EXPECT_EQ(first.name, "Column 1");
  EXPECT_EQ(second.name, "Column 2");
  EXPECT_EQ(first.columnType, T::text);
  EXPECT_TRUE(first.isNullable);
  EXPECT_FALSE(first.multipleValues);
  auto deleted = run([&] { return service->softDeleteColumn(first.id); });
  EXPECT_EQ(deleted.columnStatus, persistence::ColumnStatus::deleted);
  EXPECT_EQ(run([&] { return service->addDefaultColumn(kTable); }).name, "Column 3") << "a deleted column's name counts";
  run([&] { return service->updateColumn(second.id, std::nullopt, std::nullopt, UpdateColumnArguments{std::nullopt, std::nullopt, std::nullopt, "Goals"}); });
  EXPECT_EQ(column(second.id).name, "Goals");
  EXPECT_EQ(run([&] { return service->addDefaultColumn(kTable); }).name, "Column 2") << "a renamed column frees its name";
  portuguese = true;
  EXPECT_EQ(run([&] { return service->addDefaultColumn(kTable); }).name, "Coluna 1");
}

TEST_F(ColumnsServiceTest, NewColumnsTakeTheirOwnIdsAndUniquenessAndOptionTypesTakeOneValue) {
  auto unique = add("code", T::text, std::nullopt, true);
  EXPECT_NE(unique.id, Tsid(1)) << "the given id is not used";
  EXPECT_TRUE(column(unique.id).isUnique);
  insert({{unique.id, DynamicValue(std::string("A1"))}});
  EXPECT_ANY_THROW(insert({{unique.id, DynamicValue(std::string("A1"))}}));

  auto list = add("list", T::text, 4);
  run([&] { return service->updateColumn(list.id, T::multiSelect, std::nullopt); });
  EXPECT_EQ(column(list.id).columnType, T::multiSelect);
  EXPECT_FALSE(column(list.id).multipleValues) << "option columns keep their choices in their option set";

  EXPECT_ANY_THROW(run([&] { return service->getColumnById(Tsid(424242)); }));
}

TEST_F(ColumnsServiceTest, TablesAreRenamedSoftDeletedAndToldApartByTheirRows) {
  run([&] { return service->repository()->manager()->createTable("Clubs", Tsid(20), Tsid(77)); });
  insert({});
  EXPECT_EQ(run([&] { return service->tablesHaveRows(); }), (std::map<Tsid, bool>{{kTable, true}, {Tsid(20), false}}));
  EXPECT_EQ(run([&] { return service->updateTableName(Tsid(20), "Teams"); }).name, "Teams");
  EXPECT_EQ(run([&] { return service->deleteTable(Tsid(20)); }), persistence::Errors::none);
  auto active = run([&] { return service->getNonSystemTables(); });
  ASSERT_EQ(active.size(), 1u);
  EXPECT_EQ(active[0].id, kTable);
  EXPECT_EQ(run([&] { return service->getNonSystemTables(false); }).size(), 2u);
  EXPECT_ANY_THROW(run([&] { return service->deleteTable(Tsid(99)); })) << "exactly one table must change";
}

}  // namespace
}  // namespace veltra::dynamic_database_manager
