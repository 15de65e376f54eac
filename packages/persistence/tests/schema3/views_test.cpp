#include <gtest/gtest.h>

#include <algorithm>

#include "schema3/schema3_fixture.h"
#include "veltra/persistence/views/dynamic_database/dynamic_metadata_views.h"

namespace veltra::persistence::testing {
namespace {

// Tables A (10) and B (20) and the junction J (30). A has "name" (column 111) and "id" (112); B has "id" (121) and
// "team" (122), the source of a many-to-one relation to A's id. A one-to-one relation without foreign key, and a
// many-to-many relation carried by the junction's two columns (131, 132).
class ViewsTest : public Schema3Database {
 protected:
  void SetUp() override {
    Schema3Database::SetUp();
    table(10, "A", false);
    table(20, "B", false);
    table(30, "J", true);
    column(11, 10, "name", 111, DynamicColumnType::text, true);
    column(12, 10, "id", 112, DynamicColumnType::tsid, false);
    column(21, 20, "id", 121, DynamicColumnType::tsid, false);
    column(22, 20, "team", 122, DynamicColumnType::tsid, true);
    column(31, 30, "a", 131, DynamicColumnType::tsid, false);
    column(32, 30, "b", 132, DynamicColumnType::tsid, false);
    relation(40, 22, 12, RelationType::manyToOne);
    foreignKey(41, 40, 122, 112);
    relation(50, 11, 21, RelationType::oneToOne);
    relation(60, 12, 21, RelationType::manyToMany);
    foreignKey(61, 60, 131, 112);
    foreignKey(62, 60, 132, 121);
    // The target of the many-to-one foreign key is not present locally yet.
    db->runUpdate("UPDATE dynamic_database__dynamic_columns SET transient = 1 WHERE id = 112", {});
  }

  void table(std::int64_t id, const std::string& name, bool system) {
    DynamicTablesTable().insertRow(*db, {Tsid(id), name, Tsid(7), "ACTIVE", -1, 0, system, micros(id)});
  }
  void column(std::int64_t property, std::int64_t table, const std::string& name, std::int64_t id,
              DynamicColumnType type, bool nullable) {
    DynamicTablePropertiesTable().insertRow(*db, {Tsid(property), name, Tsid(table)});
    DynamicColumnsTable().insertRow(*db, {Tsid(id), Tsid(property), type, false, false, nullable, std::nullopt,
                                          micros(id), false, ColumnStatus::active});
  }
  void relation(std::int64_t id, std::int64_t source, std::int64_t target, RelationType type) {
    DynamicRelationsTable().insertRow(*db, {Tsid(id), Tsid(source), Tsid(target), type, micros(id)});
  }
  void foreignKey(std::int64_t id, std::int64_t relation, std::int64_t source, std::int64_t target) {
    DynamicTableForeignKeysTable().insertRow(*db, {Tsid(id), Tsid(relation), Tsid(source), Tsid(target)});
  }
  std::vector<sql::Row> rows(const std::string& view, const std::string& order) {
    return db->runSelect("SELECT * FROM \"" + view + "\" ORDER BY " + order);
  }
};

TEST_F(ViewsTest, ColumnPropertiesCarryTheirPropertyNameAndTable) {
  auto all = rows("dynamic_column_properties", "id");
  ASSERT_EQ(all.size(), 6u);
  auto team = DynamicColumnProperty::fromDatabase(all[3]);
  EXPECT_EQ(team.id, Tsid(122));
  EXPECT_EQ(team.tablePropertyId, Tsid(22));
  EXPECT_EQ(team.name, "team");
  EXPECT_EQ(team.tableId, Tsid(20));
  EXPECT_EQ(team.columnType, DynamicColumnType::tsid);
  EXPECT_TRUE(team.isNullable);
  EXPECT_EQ(team.creationDate, micros(122));
  EXPECT_EQ(team.toProperty(), (DynamicTableProperty{Tsid(22), "team", Tsid(20)}));
  // Its JSON is the column's: no name, no table.
  auto json = team.toJson();
  EXPECT_FALSE(json.contains("name"));
  EXPECT_FALSE(json.contains("tableId"));

  // Equality leaves out the property, the system flag, the creation date and the status.
  auto other = team;
  other.columnStatus = ColumnStatus::deleted;
  other.creationDate = micros(1);
  EXPECT_EQ(other, team);
  EXPECT_EQ(other.hash(), team.hash());
  other.transient = std::nullopt;
  EXPECT_NE(other, team);
}

TEST_F(ViewsTest, RelationPropertiesHaveOneRowPerForeignKey) {
  auto all = rows("dynamic_relation_properties", "id, status");
  ASSERT_EQ(all.size(), 4u);
  std::vector<DynamicRelationProperty> read;
  for (const auto& r : all) read.push_back(DynamicRelationProperty::fromDatabase(r));

  EXPECT_EQ(read[0].id, Tsid(40));
  EXPECT_EQ(read[0].sourceName, "team");
  EXPECT_EQ(read[0].sourceTableId, Tsid(20));
  EXPECT_EQ(read[0].targetTableId, Tsid(10));
  EXPECT_TRUE(read[0].isNullable);
  EXPECT_EQ(read[0].status, ColumnStatus::active);

  // Without a foreign key the relation reads as deleted and not nullable.
  EXPECT_EQ(read[1].id, Tsid(50));
  EXPECT_TRUE(all[1].find("status") && sql::isNull(*all[1].find("status")));
  EXPECT_EQ(read[1].status, ColumnStatus::deleted);
  EXPECT_FALSE(read[1].isNullable);

  // Many-to-many: one row per junction column, both live and not nullable.
  EXPECT_EQ(read[2].id, Tsid(60));
  EXPECT_EQ(read[3].id, Tsid(60));
  for (int i : {2, 3}) {
    EXPECT_EQ(read[i].status, ColumnStatus::active);
    EXPECT_FALSE(read[i].isNullable);
    EXPECT_EQ(read[i].relationType, RelationType::manyToMany);
  }

  auto [source, target] = read[0].toProperties();
  EXPECT_EQ(source, (DynamicTableProperty{Tsid(22), "team", Tsid(20)}));
  EXPECT_EQ(target, (DynamicTableProperty{Tsid(12), "id", Tsid(10)}));

  auto renamed = read[1].copyWith({.creationDate = std::nullopt, .sourceName = std::string("renamed")});
  EXPECT_EQ(renamed.sourceName, "renamed");
  EXPECT_EQ(renamed.status, ColumnStatus::deleted);
  EXPECT_NE(renamed, read[1]);
  EXPECT_EQ(read[1].copyWith({.creationDate = micros(999)}), read[1]);
}

TEST_F(ViewsTest, ColumnsWithForeignKeysListEveryColumnOnce) {
  auto all = DynamicColumnsWithForeignKeysView().mapAll(rows("dynamic_columns_with_foreign_keys", "source_column_id"));
  ASSERT_EQ(all.size(), 6u);
  const auto& name = all[0];
  EXPECT_EQ(name.sourceColumnId, std::optional<std::int64_t>(111));
  EXPECT_EQ(name.sourceTableId, std::optional<std::int64_t>(10));
  EXPECT_FALSE(name.foreignKeyId || name.relationId || name.targetColumnId || name.targetTableId || name.transient);

  const auto& team = all[3];
  EXPECT_EQ(team.sourceColumnId, std::optional<std::int64_t>(122));
  EXPECT_EQ(team.foreignKeyId, std::optional<std::int64_t>(41));
  EXPECT_EQ(team.relationId, std::optional<std::int64_t>(40));
  EXPECT_EQ(team.targetColumnId, std::optional<std::int64_t>(112));
  EXPECT_EQ(team.targetTableId, std::optional<std::int64_t>(10));
  EXPECT_EQ(team.transient, std::optional<bool>(true));   // the target column's flag
  EXPECT_EQ(team.isNullable, std::optional<bool>(true));  // the source column's flag
  EXPECT_EQ(sourceColumnTsid(team), std::optional<Tsid>(Tsid(122)));
  EXPECT_EQ(targetTableTsid(name), std::nullopt);

  // A table's live foreign keys: its source columns whose target is not transient.
  auto live =
      db->runSelect("SELECT * FROM dynamic_columns_with_foreign_keys WHERE source_table_id = 30 AND transient = 0");
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(live[0].readInt("source_column_id"), 132);
  EXPECT_TRUE(db->runSelect("SELECT * FROM dynamic_columns_with_foreign_keys WHERE source_table_id = 20 "
                            "AND transient = 0")
                  .empty());
}

TEST_F(ViewsTest, MultipleOptionsFollowTheReferencesToLiveOptionSets) {
  // Coordinates: table A, and four option sets: a manual list, one backed by table A, a deleted one and one
  // whose status is NULL.
  coordinate(1, 10, "dynamic_database", "dynamic_table");
  for (std::int64_t set : {70, 71, 72, 73}) coordinate(set, set, "dynamic_database", "multiple_options");
  reference(81, Tsid(71), Tsid(1));
  const std::vector<ManualListingOption> manual{{Tsid(2), 1, "Midfielder"}, {Tsid(1), 0, "Defender"}};
  DynamicMultipleOptionsTable().insertRow(
      *db, {Tsid(70), "Positions", Tsid(7), "ACTIVE", manual, std::nullopt, std::nullopt});
  DynamicMultipleOptionsTable().insertRow(*db,
                                          {Tsid(71), "Teams", Tsid(7), "ACTIVE", std::nullopt, Tsid(111), Tsid(81)});
  DynamicMultipleOptionsTable().insertRow(*db,
                                          {Tsid(72), "Old", Tsid(7), "DELETED", manual, std::nullopt, std::nullopt});
  DynamicMultipleOptionsTable().insertRow(
      *db, {Tsid(73), "Legacy", Tsid(7), std::nullopt, manual, std::nullopt, std::nullopt});
  db->runUpdate("UPDATE dynamic_database__dynamic_multiple_options SET status = NULL WHERE id = 73", {});
  const std::vector<std::pair<std::int64_t, std::int64_t>> mapped{{111, 70}, {112, 71}, {121, 72}, {122, 73}};
  for (auto [columnId, set] : mapped) {
    reference(90 + set, Tsid(1), Tsid(set));
    DynamicMultipleOptionsMappingTable().insertRow(*db, {Tsid(columnId), Tsid(90 + set)});
  }
  // A mapping whose reference leads to no option set gives no row.
  reference(99, Tsid(70), Tsid(1));
  DynamicMultipleOptionsMappingTable().insertRow(*db, {Tsid(131), Tsid(99)});

  std::vector<DynamicColumnMultipleOption> read;
  for (const auto& r : rows("dynamic_columns_multiple_options", "source_column_id")) {
    read.push_back(DynamicColumnMultipleOption::fromDatabase(r));
  }
  ASSERT_EQ(read.size(), 3u);

  EXPECT_EQ(read[0].optionsId, Tsid(70));
  EXPECT_EQ(read[0].sourceColumnId, std::optional<Tsid>(Tsid(111)));
  EXPECT_EQ(read[0].sourceTableId, std::optional<Tsid>(Tsid(10)));
  EXPECT_EQ(read[0].sourceMultipleOptionsReferenceId, std::optional<Tsid>(Tsid(160)));
  EXPECT_EQ(read[0].optionsList, std::optional<std::vector<ManualListingOption>>(manual));
  EXPECT_EQ(read[0].targetTableId, std::nullopt);
  EXPECT_EQ(read[0].columnType, std::optional<DynamicColumnType>(DynamicColumnType::text));

  EXPECT_EQ(read[1].optionsId, Tsid(71));
  EXPECT_EQ(read[1].optionsList, std::nullopt);
  EXPECT_EQ(read[1].targetTableId, std::optional<Tsid>(Tsid(10)));
  EXPECT_EQ(read[1].targetColumnId, std::optional<Tsid>(Tsid(111)));

  // The set whose status is NULL reads as active from its table, and so it is listed here too.
  EXPECT_EQ(read[2].optionsId, Tsid(73));
  EXPECT_EQ(read[2].sourceColumnId, std::optional<Tsid>(Tsid(122)));
}

}  // namespace
}  // namespace veltra::persistence::testing
