#include <gtest/gtest.h>

#include <functional>

#include "schema3/schema3_fixture.h"
#include "veltra/persistence/database/converters/digested_jsonb.h"
#include "veltra/persistence/models/dynamic_database/listing_options_converter.h"

namespace veltra::persistence::testing {
namespace {

using core::ArtifactCoordinateType;
using core::ArtifactReferenceType;

// Inserts the whole row, reads every row of the table back and expects exactly that row.
template <class Table>
void expectRoundTrip(sql::QueryExecutor& db, const typename Table::RowType& row) {
  Table table;
  table.insertRow(db, row);
  auto rows = table.selectAll(db);
  ASSERT_EQ(rows.size(), 1u) << Table::kSqlName;
  EXPECT_EQ(rows[0], row) << Table::kSqlName << "\n read: " << rows[0].toString() << "\n wrote: " << row.toString();
}

class TablesTest : public Schema3Database {};

TEST_F(TablesTest, WholeRowsRoundTripThroughTheFile) {
  const Tsid big(INT64_MAX), negative(-42);
  expectRoundTrip<ArtifactCoordinatesTable>(
      *db, {big, micros(-1), "/", "flows", "formula", ArtifactCoordinateType::system, negative});
  expectRoundTrip<ArtifactReferencesTable>(
      *db, {Tsid(5), micros(1'700'000'000'123'456), big, big, ArtifactReferenceType::association});
  expectRoundTrip<DynamicTablesTable>(*db, {Tsid(10), "Players", Tsid(7), "DELETED", -1, 0, true, micros(3)});
  expectRoundTrip<DynamicTablePropertiesTable>(*db, {Tsid(11), "Name", Tsid(10)});
  expectRoundTrip<DynamicColumnsTable>(*db, {Tsid(12), Tsid(11), DynamicColumnType::decimalNumber, false, true, false,
                                             std::int64_t{0}, micros(4), false, ColumnStatus::deleted});
  expectRoundTrip<DynamicRelationsTable>(*db, {Tsid(13), Tsid(11), Tsid(11), RelationType::manyToOne, micros(5)});
  expectRoundTrip<DynamicTableForeignKeysTable>(*db, {Tsid(14), Tsid(13), Tsid(12), Tsid(12)});
  expectRoundTrip<DynamicMultipleOptionsTable>(
      *db, {Tsid(15), "Positions", Tsid(7), std::string("DELETED"),
            std::vector<ManualListingOption>{{Tsid(2), 1, "Goalkeeper"}, {Tsid(1), 0, "Defender"}}, Tsid(12), Tsid(5)});
  expectRoundTrip<DynamicMultipleOptionsMappingTable>(*db, {Tsid(12), Tsid(5)});
  expectRoundTrip<DynamicReferencesMappingTable>(*db, {Tsid(12), "dossier", "divider", "ASSOCIATION"});
  expectRoundTrip<SchemaDataViewsTable>(*db, {Tsid(16), "SELECT 1", "tags__tags"});
  expectRoundTrip<FormulasTable>(*db, {Tsid(17), "Total", "=SUM(1, 2)", Tsid(7), micros(6), "DELETED"});
  expectRoundTrip<FormulaReferencesTable>(*db, {Tsid(18), Tsid(17), Tsid(5)});
  expectRoundTrip<LastUserSyncEventsTable>(*db, {1, 1234});
  Json key = Json::object();
  key["id"] = INT64_MAX;
  Json changes = Json::parse(R"({"name": {"oldValue": null, "newValue": "x"}, "n": {"oldValue": 1, "newValue": 2.5}})");
  expectRoundTrip<ChangeLogsTable>(*db, {9, micros(7), core::UpdateKind::delete_, "flows__formulas", Tsid(-3), key,
                                         changes, std::string("abc"), 19, micros(8)});
}

TEST_F(TablesTest, PartialRowsTakeTheColumnDefaultsAndNulls) {
  const auto before = core::currentDateTime();
  coordinate(1, 100);
  DynamicTablesTable().insert(*db, DynamicTablesCompanion::insert("T", Tsid(7), -1, 0, false));
  auto table = DynamicTablesTable().selectAll(*db).at(0);
  EXPECT_EQ(table.status, "ACTIVE");
  // A whole row with no status takes the default too; a stored NULL reads as absent, not as the default.
  auto second = [&] {
    return DynamicTablesTable().map(
        db->runSelect("SELECT * FROM dynamic_database__dynamic_tables WHERE id = 99").at(0));
  };
  DynamicTablesTable().insertRow(*db, {Tsid(99), "U", Tsid(7), std::nullopt, -1, 0, false, micros(1)});
  EXPECT_EQ(second().status, "ACTIVE");
  db->runUpdate("UPDATE dynamic_database__dynamic_tables SET status = NULL WHERE id = 99", {});
  EXPECT_EQ(second().status, std::nullopt);
  db->runDelete("DELETE FROM dynamic_database__dynamic_tables WHERE id = 99", {});
  EXPECT_GE(table.creationDate, before - std::chrono::seconds(1));
  EXPECT_LE(table.creationDate, core::currentDateTime() + std::chrono::seconds(1));

  auto property = DynamicTablePropertiesCompanion::insert("c", table.id);
  property.id = Tsid(20);
  DynamicTablePropertiesTable().insert(*db, property);
  auto column = DynamicColumnsCompanion::insert(Tsid(20), DynamicColumnType::number, false, false, true);
  column.id = Tsid(21);
  DynamicColumnsTable().insert(*db, column);
  auto stored = DynamicColumnsTable().selectAll(*db).at(0);
  EXPECT_EQ(stored.columnStatus, ColumnStatus::active);
  EXPECT_FALSE(stored.multipleValues.has_value());
  EXPECT_FALSE(stored.transient.has_value());
  EXPECT_GE(stored.creationDate, before - std::chrono::seconds(1));

  // A present null writes NULL; an absent field leaves the stored value alone.
  DynamicColumnsCompanion update;
  update.isUnique = true;
  update.multipleValues = std::optional<std::int64_t>(3);
  DynamicColumnsTableTableManager columns(db, std::make_shared<DynamicColumnsTable>());
  auto byId = [](const DynamicColumnsTableFilterComposer& f) { return f.id().equals(Tsid(21)); };
  EXPECT_EQ(columns.filter(byId).update(update), 1);
  auto updated = DynamicColumnsTable().selectAll(*db).at(0);
  EXPECT_TRUE(updated.isUnique);
  EXPECT_EQ(updated.multipleValues, std::optional<std::int64_t>(3));
  EXPECT_EQ(updated.columnType, DynamicColumnType::number);
  EXPECT_EQ(updated.creationDate, stored.creationDate);
  DynamicColumnsCompanion clear;
  clear.multipleValues = std::optional<std::int64_t>();
  columns.filter(byId).update(clear);
  EXPECT_FALSE(DynamicColumnsTable().selectAll(*db).at(0).multipleValues.has_value());
  EXPECT_TRUE(DynamicColumnsTable().selectAll(*db).at(0).isUnique);

  FormulasTable().insert(*db, FormulasCompanion::insert("F", "=1", Tsid(7), micros(9)));
  EXPECT_EQ(FormulasTable().selectAll(*db).at(0).status, "ACTIVE");

  auto options = DynamicMultipleOptionsCompanion::insert("O", Tsid(7));
  options.id = Tsid(30);
  DynamicMultipleOptionsTable().insert(*db, options);
  auto set = DynamicMultipleOptionsTable().selectAll(*db).at(0);
  EXPECT_EQ(set.status, std::optional<std::string>("ACTIVE"));
  EXPECT_FALSE(set.listingOptions.has_value());

  ChangeLogsTable().insert(
      *db, ChangeLogsCompanion::insert(core::UpdateKind::insert, "t", Json::object(), Json::object(), 19));
  ChangeLogsTable().insert(
      *db, ChangeLogsCompanion::insert(core::UpdateKind::update, "t", Json::object(), Json::object(), 19));
  auto logs = ChangeLogsTable().selectAll(*db);
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(logs[1].id, logs[0].id + 1);
  EXPECT_FALSE(logs[0].transactionId || logs[0].versionHash || logs[0].squashedAt);
  EXPECT_GE(logs[0].creationDate, before - std::chrono::seconds(1));
}

TEST_F(TablesTest, IntegrityCheckNamesTheMissingPlainColumns) {
  auto missing = [](const std::function<void()>& check) -> std::string {
    try {
      check();
    } catch (const sql::InvalidDataError& e) {
      return e.what();
    }
    return "accepted";
  };
  DynamicColumnsCompanion noSystem;
  noSystem.tablePropertyId = Tsid(1);
  noSystem.columnType = DynamicColumnType::text;
  noSystem.isUnique = false;
  noSystem.isNullable = false;
  auto message = missing([&] { DynamicColumnsTable().validateIntegrity(noSystem, true); });
  EXPECT_NE(message.find("• system: This value was required, but isn't present"), std::string::npos) << message;
  EXPECT_EQ(message.find("• tablePropertyId"), std::string::npos) << message;

  DynamicReferencesMappingCompanion mapping;
  mapping.columnId = Tsid(1);
  message = missing([&] { DynamicReferencesMappingTable().validateIntegrity(mapping, true); });
  auto a = message.find("• moduleName"), b = message.find("• artifactType"), c = message.find("• type");
  EXPECT_TRUE(a != std::string::npos && a < b && b < c && c != std::string::npos) << message;
  EXPECT_EQ(missing([&] { DynamicReferencesMappingTable().validateIntegrity(mapping, false); }), "accepted");

  // Every column of the foreign keys has a converter: nothing is checked, the database refuses instead.
  EXPECT_EQ(
      missing([&] { DynamicTableForeignKeysTable().validateIntegrity(DynamicTableForeignKeysCompanion{}, true); }),
      "accepted");
  EXPECT_NE(
      refusal([&] { DynamicTableForeignKeysTable().insert(*db, DynamicTableForeignKeysCompanion{}); }).find("NOT NULL"),
      std::string::npos);
}

struct RefusalCase {
  const char* name;
  std::function<void(Schema3Database&, sql::QueryExecutor&)> write;
  const char* engineWords;  // part of the engine's message
};

class ConstraintsTest : public Schema3Database {
 protected:
  void SetUp() override {
    Schema3Database::SetUp();
    // Two coordinates with a reference, a table with one property and two columns, a relation and a formula.
    coordinate(1, 100);
    coordinate(2, 200, "dynamic_database", "multiple_options");
    reference(3, Tsid(1), Tsid(2));
    DynamicTablesTable().insertRow(*db, {Tsid(10), "T", Tsid(7), "ACTIVE", -1, 0, false, micros(1)});
    DynamicTablePropertiesTable().insertRow(*db, {Tsid(11), "p", Tsid(10)});
    for (std::int64_t id : {12, 13}) {
      DynamicColumnsTable().insertRow(*db, {Tsid(id), Tsid(11), DynamicColumnType::text, false, false, true,
                                            std::nullopt, micros(1), std::nullopt, ColumnStatus::active});
    }
    DynamicRelationsTable().insertRow(*db, {Tsid(14), Tsid(11), Tsid(11), RelationType::oneToMany, micros(1)});
    DynamicTableForeignKeysTable().insertRow(*db, {Tsid(15), Tsid(14), Tsid(12), Tsid(13)});
    FormulasTable().insertRow(*db, {Tsid(16), "F", "=1", Tsid(7), micros(1), "ACTIVE"});
    DynamicMultipleOptionsTable().insertRow(
        *db, {Tsid(200), "O", Tsid(7), std::nullopt, std::nullopt, std::nullopt, Tsid(3)});
  }
};

TEST_F(ConstraintsTest, TheEngineRefusesRowsThatBreakAConstraint) {
  const std::vector<RefusalCase> cases = {
      {"coordinate of an artifact that has one", [](auto& t, auto&) { t.coordinate(4, 100); }, "UNIQUE"},
      {"reference from a missing coordinate", [](auto& t, auto&) { t.reference(5, Tsid(99), Tsid(2)); }, "FOREIGN KEY"},
      {"second reference of the same type and direction", [](auto& t, auto&) { t.reference(5, Tsid(1), Tsid(2)); },
       "UNIQUE"},
      {"deleting a coordinate that a reference names",
       [](auto&, sql::QueryExecutor& db) {
         db.runDelete("DELETE FROM references_manager__artifact_coordinates WHERE id = 1", {});
       },
       "FOREIGN KEY"},
      {"formula reference to a missing formula",
       [](auto&, sql::QueryExecutor& db) {
         FormulaReferencesTable().insertRow(db, {Tsid(20), Tsid(99), Tsid(3)});
       },
       "FOREIGN KEY"},
      {"formula with a NULL status",
       [](auto&, sql::QueryExecutor& db) {
         db.runInsert(
             "INSERT INTO flows__formulas (id, name, formula, owner_id, creation_date, status) "
             "VALUES (21, 'F', '=1', 7, 0, NULL)",
             {});
       },
       "NOT NULL"},
      {"boolean flag holding 2",
       [](auto&, sql::QueryExecutor& db) {
         db.runUpdate("UPDATE dynamic_database__dynamic_columns SET transient = 2 WHERE id = 12", {});
       },
       "CHECK"},
      {"table flagged system 2",
       [](auto&, sql::QueryExecutor& db) {
         db.runUpdate("UPDATE dynamic_database__dynamic_tables SET system = 2", {});
       },
       "CHECK"},
      {"second foreign key from the same source column",
       [](auto&, sql::QueryExecutor& db) {
         DynamicTableForeignKeysTable().insertRow(db, {Tsid(22), Tsid(14), Tsid(12), Tsid(12)});
       },
       "UNIQUE"},
      {"column of a missing property",
       [](auto&, sql::QueryExecutor& db) {
         DynamicColumnsTable().insertRow(db, {Tsid(23), Tsid(99), DynamicColumnType::text, false, false, true,
                                              std::nullopt, micros(1), std::nullopt, ColumnStatus::active});
       },
       "FOREIGN KEY"},
      {"second option mapping of one column",
       [](auto&, sql::QueryExecutor& db) {
         DynamicMultipleOptionsMappingTable().insertRow(db, {Tsid(12), Tsid(3)});
         DynamicMultipleOptionsMappingTable().insertRow(db, {Tsid(12), Tsid(3)});
       },
       "UNIQUE"},
      {"second reference mapping of one column",
       [](auto&, sql::QueryExecutor& db) {
         DynamicReferencesMappingTable().insertRow(db, {Tsid(12), "m", "a", "t"});
         DynamicReferencesMappingTable().insertRow(db, {Tsid(12), "m", "b", "t"});
       },
       "UNIQUE"},
      {"deleting the reference an option set takes its table from",
       [](auto&, sql::QueryExecutor& db) {
         db.runDelete("DELETE FROM references_manager__artifact_references WHERE id = 3", {});
       },
       "FOREIGN KEY"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto tx = db->beginTransaction();
    std::string message = refusal([&] { c.write(*this, *tx); });
    EXPECT_NE(message.find(c.engineWords), std::string::npos) << message;
    tx->rollback();
  }
  // What the constraints still let through: the other type, or the other direction.
  reference(30, Tsid(1), Tsid(2), ArtifactReferenceType::association);
  reference(31, Tsid(2), Tsid(1));
  coordinate(32, 100, "dynamic_database", "multiple_options_other");
  DynamicTableForeignKeysTable().insertRow(*db, {Tsid(33), Tsid(14), Tsid(13), Tsid(13)});
  EXPECT_EQ(count("references_manager__artifact_references"), 3);
}

TEST_F(ConstraintsTest, DeletionsCascadeAlongTheReferences) {
  FormulaReferencesTable().insertRow(*db, {Tsid(40), Tsid(16), Tsid(3)});
  DynamicMultipleOptionsMappingTable().insertRow(*db, {Tsid(13), Tsid(3)});
  DynamicReferencesMappingTable().insertRow(*db, {Tsid(12), "dossier", "divider", "ASSOCIATION"});

  // A formula's references go with the formula.
  db->runDelete("DELETE FROM flows__formulas WHERE id = 16", {});
  EXPECT_EQ(count("flows__formula_references"), 0);

  // A column takes its foreign keys (as source or target) and mappings with it.
  db->runDelete("DELETE FROM dynamic_database__dynamic_columns WHERE id = 13", {});
  EXPECT_EQ(count("dynamic_database__dynamic_table_foreign_keys"), 0);
  EXPECT_EQ(count("dynamic_database__dynamic_multiple_options_mapping"), 0);
  EXPECT_EQ(count("dynamic_database__dynamic_references_mapping"), 1);

  // A table takes its properties, and through them its columns, relations and the rest.
  db->runDelete("DELETE FROM dynamic_database__dynamic_tables WHERE id = 10", {});
  for (const char* t : {"dynamic_database__dynamic_table_properties", "dynamic_database__dynamic_columns",
                        "dynamic_database__dynamic_relations", "dynamic_database__dynamic_references_mapping"}) {
    EXPECT_EQ(count(t), 0) << t;
  }

  // Once no row names it, the reference and then the coordinate can go.
  db->runDelete("DELETE FROM dynamic_database__dynamic_multiple_options", {});
  db->runDelete("DELETE FROM references_manager__artifact_references WHERE id = 3", {});
  db->runDelete("DELETE FROM references_manager__artifact_coordinates WHERE id = 1", {});
  EXPECT_EQ(count("references_manager__artifact_coordinates"), 1);
}

TEST_F(TablesTest, ListingOptionsAreStoredAsDigestedJsonbWithSortedKeys) {
  DynamicMultipleOptionsTable().insertRow(
      *db, {Tsid(1), "O", Tsid(7), std::nullopt, std::vector<ManualListingOption>{{Tsid(9), 2, "b"}, {Tsid(8), 1, "a"}},
            std::nullopt, std::nullopt});
  auto stored = db->runSelect(
      "SELECT json(listing_options) AS j, typeof(listing_options) AS t "
      "FROM dynamic_database__dynamic_multiple_options")[0];
  EXPECT_EQ(stored.readString("t"), "blob");
  Json wrapper = Json::parse(stored.readString("j"));
  const std::string value = R"([{"id":"9","option":"b","position":2},{"id":"8","option":"a","position":1}])";
  EXPECT_EQ(wrapper["value"].dump(), value);
  EXPECT_EQ(wrapper["digest"], HashUtils::calculateJsonDigest(Json::parse(value)));
  EXPECT_EQ(wrapper["digest"].get<std::string>().size(), 40u);

  // An empty list is stored in the digested form and reads back empty, not absent.
  DynamicMultipleOptionsTable().insertRow(
      *db, {Tsid(2), "E", Tsid(7), std::nullopt, std::vector<ManualListingOption>{}, std::nullopt, std::nullopt});
  auto empty = DynamicMultipleOptionsTable().selectAll(*db).at(1);
  ASSERT_TRUE(empty.listingOptions.has_value());
  EXPECT_TRUE(empty.listingOptions->empty());
}

TEST_F(TablesTest, RowJsonGivesFieldsInColumnOrderWithDatesInMilliseconds) {
  ArtifactCoordinate c{Tsid(1), micros(-1), "/", "flows", "formula", ArtifactCoordinateType::module, Tsid(2)};
  EXPECT_EQ(c.toJson().dump(),
            R"({"id":1,"creationDate":-1,"path":"/","module":"flows","moduleArtifactType":"formula",)"
            R"("type":"MODULE","artifactId":2})");
  DynamicColumn column{Tsid(3),
                       Tsid(4),
                       DynamicColumnType::artifactReferenceId,
                       true,
                       false,
                       true,
                       std::nullopt,
                       micros(1'999),
                       std::nullopt,
                       ColumnStatus::active};
  EXPECT_EQ(column.toJson().dump(),
            R"({"id":3,"tablePropertyId":4,"columnType":"ARTIFACT_REFERENCE_ID","system":true,"isUnique":false,)"
            R"("isNullable":true,"multipleValues":null,"creationDate":1,"transient":null,"columnStatus":"ACTIVE"})");
  LastUserSyncEvent event{1, 0};
  EXPECT_EQ(event.toJson().dump(), R"({"id":1,"userEventId":0})");
}

}  // namespace
}  // namespace veltra::persistence::testing
