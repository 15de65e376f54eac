#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "veltra/persistence/fixtures/tables/fx__columns.h"
#include "veltra/persistence/fixtures/tables/fx__documents.h"
#include "veltra/persistence/fixtures/tables/fx__properties.h"
#include "veltra/persistence/fixtures/tables/fx__tables.h"
#include "veltra/persistence/fixtures/tables/fx_column_view.h"
#include "veltra/persistence/fixtures/tables/schema.h"
#include "veltra/platform/sql/connection.h"
#include "veltra/platform/sql/executor.h"

using namespace veltra::persistence;
using namespace veltra::persistence::fixtures;
namespace sql = veltra::platform::sql;

namespace {

DateTime at(std::int64_t us) { return DateTime(std::chrono::microseconds(us)); }

struct Generated : ::testing::Test {
  std::shared_ptr<sql::Connection> c = sql::Connection::openInMemory();
  std::shared_ptr<sql::QueryExecutor> e = sql::connectionExecutor(c);
  fixtures::GeneratedTables tables;
  fixtures::GeneratedManagers managers{e, tables};

  Generated() {
    c->execute("PRAGMA foreign_keys = ON;");
    for (const auto& d : fixtures::generatedSchemaEntities()) e->runCustom(d.make()->createStatement());
    e->runInsert("INSERT INTO fx__tables (id, name, system) VALUES (1, 'T1', 0), (2, 'T2', 0);", {});
    e->runInsert("INSERT INTO fx__properties VALUES (10, 'P1', 1), (20, 'P2', 2);", {});
  }

  FxColumn column(std::int64_t id, std::int64_t property) {
    return FxColumn{.id = Tsid(id),
                    .tablePropertyId = Tsid(property),
                    .columnType = FxColumnType::text,
                    .system = false,
                    .isUnique = true,
                    .isNullable = false,
                    .multipleValues = std::nullopt,
                    .creationDate = at(1'700'000'000'000'999),
                    .transient = std::nullopt,
                    .columnStatus = FxColumnStatus::active};
  }
  sql::Row stored(std::int64_t id) {
    return e->runSelect("SELECT * FROM fx__columns WHERE id = ?;", {std::int64_t{id}}).at(0);
  }
};

}  // namespace

TEST_F(Generated, SchemaListsDescribedEntitiesInOrder) {
  EXPECT_EQ(fixtures::schemaEntityOrder().size(), 6u);
  std::vector<std::string> names;
  for (const auto& d : fixtures::generatedSchemaEntities()) names.push_back(d.sqlName);
  EXPECT_EQ(names, (std::vector<std::string>{"fx__tables", "fx__properties", "fx__columns", "fx__documents",
                                             "fx_column_view"}));
  EXPECT_TRUE(fixtures::generatedSchemaEntities().back().isView);
  EXPECT_FALSE(fixtures::generatedSchemaEntities()[3].logged);
  EXPECT_EQ(tables.fxColumns(), tables.fxColumns()) << "one table object, kept";
  EXPECT_EQ(tables.byName("fx__columns"), tables.fxColumns());
  EXPECT_EQ(tables.byName("nothing"), nullptr);
}

TEST_F(Generated, TableDeclaresColumnsAndAliases) {
  auto t = tables.fxColumns();
  EXPECT_EQ(t->actualTableName(), "fx__columns");
  EXPECT_EQ(t->aliasedName(), "fx__columns");
  std::vector<std::string> names;
  for (const auto& col : t->columns()) names.push_back(col.name());
  EXPECT_EQ(names, (std::vector<std::string>{"id", "table_property_id", "column_type", "system", "is_unique",
                                             "is_nullable", "multiple_values", "creation_date", "transient",
                                             "column_status"}));
  EXPECT_EQ(t->primaryKey(), std::vector<std::string>{"id"});
  auto aliased = t->createAlias("a1");
  EXPECT_EQ(aliased->aliasedName(), "a1");
  EXPECT_EQ(aliased->columns()[1].qualified(), "\"a1\".\"table_property_id\"");
  EXPECT_NE(t->createStatement().find("\"column_status\" TEXT NOT NULL DEFAULT 'ACTIVE'"), std::string::npos);
}

TEST_F(Generated, IntegrityCheckOfInserts) {
  auto t = tables.fxColumns();
  FxColumnsCompanion noSystem{.tablePropertyId = Tsid(10), .columnType = FxColumnType::text, .isUnique = true,
                              .isNullable = false};
  try {
    t->insert(*e, noSystem);
    FAIL();
  } catch (const sql::InvalidDataError& err) {
    EXPECT_EQ(std::string(err.what()),
              "Sorry, " + noSystem.toString() + " cannot be used for that because: \n\u2022 system: This value was "
              "required, but isn't present\n");
  }
  // A converted required column passes the check; the engine refuses the row.
  auto noProperty = FxColumnsCompanion{.columnType = FxColumnType::text, .system = true, .isUnique = true,
                                       .isNullable = false};
  EXPECT_NO_THROW(t->validateIntegrity(noProperty, true));
  EXPECT_THROW(t->insert(*e, noProperty), sql::SqlError);
  EXPECT_EQ(e->runSelect("SELECT count(*) AS n FROM fx__columns;")[0].readInt("n"), 0);

  auto ok = FxColumnsCompanion::insert(Tsid(10), FxColumnType::item2Name, true, false, true);
  ok.id = Tsid(5);
  auto back = t->insertReturning(*e, ok);
  EXPECT_EQ(back.columnStatus, FxColumnStatus::active);
  EXPECT_EQ(back.columnType, FxColumnType::item2Name);
  EXPECT_GT(back.creationDate.time_since_epoch().count(), 1'600'000'000'000'000);
  EXPECT_EQ(stored(5).readString("column_type"), "ITEM2_NAME");
}

TEST_F(Generated, NullsAbsentsAndPartialUpdates) {
  auto t = tables.fxColumns();
  FxColumn row = column(1, 10);
  auto columns = row.toColumns(true);
  EXPECT_EQ(columns.size(), 8u) << "null multipleValues and transient are left out";
  EXPECT_EQ(row.toColumns(false).size(), 10u);
  t->insertRow(*e, row);
  EXPECT_TRUE(sql::isNull(stored(1).at("multiple_values")));
  EXPECT_TRUE(sql::isNull(stored(1).at("transient")));

  auto m = managers.fxColumns().filter([](const auto& f) { return f.id().equals(Tsid(1)); });
  EXPECT_EQ(m.update(FxColumnsCompanion{.multipleValues = std::int64_t{3}}), 1);
  EXPECT_EQ(m.update(FxColumnsCompanion{.isUnique = false}), 1);
  auto after = m.getSingle();
  EXPECT_EQ(after, row.copyWith({}, {}, {}, {}, false, {}, std::optional<std::int64_t>(3)));
  // A present null writes NULL; an absent field keeps the stored value.
  EXPECT_EQ(m.update(FxColumnsCompanion{.multipleValues = std::nullopt, .transient = true}), 1);
  EXPECT_TRUE(sql::isNull(stored(1).at("multiple_values")));
  EXPECT_EQ(stored(1).readInt("transient"), 1);
  EXPECT_EQ(stored(1).readInt("is_unique"), 0);

  // Replacing the whole row clears what the row holds as null.
  EXPECT_TRUE(t->replace(*e, row));
  EXPECT_TRUE(sql::isNull(stored(1).at("transient")));
  EXPECT_EQ(t->map(stored(1)), row);
}

TEST_F(Generated, ReaderTextJsonEqualityHash) {
  auto t = tables.fxColumns();
  FxColumn row = column(7, 20);
  row.transient = false;
  row.columnStatus = FxColumnStatus::deleted;
  t->insertRow(*e, row);
  EXPECT_EQ(stored(7).readString("column_status"), "REMOVED");
  EXPECT_EQ(t->map(stored(7)), row);

  auto prefixed = e->runSelect(
      "SELECT c.id AS \"x.id\", c.table_property_id AS \"x.table_property_id\", c.column_type AS \"x.column_type\","
      " c.system AS \"x.system\", c.is_unique AS \"x.is_unique\", c.is_nullable AS \"x.is_nullable\","
      " c.multiple_values AS \"x.multiple_values\", c.creation_date AS \"x.creation_date\", c.transient AS "
      "\"x.transient\", c.column_status AS \"x.column_status\" FROM fx__columns c;");
  EXPECT_EQ(t->map(prefixed.at(0), "x"), row);

  EXPECT_EQ(row.toString(),
            "FxColumn(id: 7, tablePropertyId: 20, columnType: FxColumnType.text, system: false, isUnique: true, "
            "isNullable: false, multipleValues: null, creationDate: 2023-11-14T22:13:20.000999Z, transient: false, "
            "columnStatus: FxColumnStatus.deleted)");
  EXPECT_EQ(row.toJson().dump(),
            R"({"id":7,"tablePropertyId":20,"columnType":"TEXT","system":false,"isUnique":true,"isNullable":false,)"
            R"("multipleValues":null,"creationDate":1700000000000,"transient":false,"columnStatus":"REMOVED"})");

  FxColumn other = row;
  other.transient = std::nullopt;
  EXPECT_NE(row, other) << "null and false differ";
  EXPECT_NE(row.hashValue(), other.hashValue());
  FxColumn same = row;
  EXPECT_EQ(std::hash<FxColumn>{}(same), std::hash<FxColumn>{}(row));

  FxColumnsCompanion partial{.id = Tsid(3), .multipleValues = std::nullopt};
  EXPECT_EQ(partial.toString(),
            "FxColumnsCompanion(id: Value(3), tablePropertyId: Value.absent(), columnType: Value.absent(), system: "
            "Value.absent(), isUnique: Value.absent(), isNullable: Value.absent(), multipleValues: Value(null), "
            "creationDate: Value.absent(), transient: Value.absent(), columnStatus: Value.absent())");

  // Rows that cannot be read: NULL in a required column, an enum text that names nothing.
  e->runCustom("UPDATE fx__columns SET column_type = 'NO_SUCH' WHERE id = 7;");
  EXPECT_THROW(t->map(stored(7)), NoEnumValueError);
  auto nulls = e->runSelect("SELECT NULL AS id, 1 AS table_property_id;");
  EXPECT_THROW(t->map(nulls[0]), sql::SqlReadError);
}

TEST_F(Generated, NavigationJoinsOnceAndAliasesChain) {
  auto t = tables.fxColumns();
  t->insertRow(*e, column(1, 10));
  t->insertRow(*e, column(2, 20));
  t->insertRow(*e, column(3, 20));

  auto twice = managers.fxColumns().filter([](const FxColumnsTableFilterComposer& f) {
    return f.tablePropertyId().name().equals("P2") && f.tablePropertyId().id().isIn({Tsid(20), Tsid(10)});
  });
  EXPECT_EQ(twice.core().joins().size(), 1u);
  EXPECT_NE(twice.core().joins().sql().find(
                "LEFT OUTER JOIN \"fx__properties\" AS \"fx__columns__table_property_id__fx__properties__id\""),
            std::string::npos);
  EXPECT_EQ(twice.get().size(), 2u);

  auto chained = managers.fxColumns().filter(
      [](const auto& f) { return f.tablePropertyId().tableId().name().equals("T1"); });
  EXPECT_NE(chained.core().joins().sql().find(
                "\"fx__columns__table_property_id__fx__properties__id__table_id__fx__tables__id\""),
            std::string::npos);
  auto only = chained.get();
  ASSERT_EQ(only.size(), 1u);
  EXPECT_EQ(only[0].id, Tsid(1));

  // Writes through a join pick their rows by key.
  EXPECT_EQ(twice.update(FxColumnsCompanion{.isNullable = true}), 2);
  EXPECT_EQ(managers.fxColumns().filter([](const auto& f) { return f.isNullable().equals(true); }).get().size(), 2u);
  EXPECT_THROW(twice.getSingle(), sql::SqlError);
  EXPECT_EQ(chained.getSingleOrNull()->id, Tsid(1));
  EXPECT_THROW(twice.getSingleOrNull(), sql::SqlError);
  EXPECT_EQ(twice.delete_(), 2);
  EXPECT_FALSE(twice.exists());
  EXPECT_TRUE(managers.fxColumns().exists());
}

TEST_F(Generated, DigestedColumnsAndViews) {
  auto docs = tables.fxDocuments();
  FxDocumentData doc{.id = Tsid(1),
                     .options = {{Tsid(2), 0, "x"}},
                     .cloneMetadata = std::nullopt,
                     .colour = Color::fromArgb(0xFF112233u),
                     .ratio = 0.5,
                     .payload = sql::Blob{1, 2}};
  docs->insertRow(*e, doc);
  auto json = e->runSelect("SELECT json(options) AS j, colour FROM fx__documents;")[0];
  auto stored = Json::parse(json.readString("j"));
  EXPECT_EQ(stored["value"], Json::parse(R"([{"id":"2","option":"x","position":0}])"));
  EXPECT_EQ(stored["digest"], HashUtils::calculateJsonDigest(stored["value"]));
  EXPECT_EQ(json.readInt("colour"), 4279312947);
  auto back = docs->selectAll(*e);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0], doc);
  EXPECT_EQ(back[0].toJson()["options"], FxDocumentsTable::converteroptions().toJson(doc.options));

  tables.fxColumns()->insertRow(*e, column(4, 10));
  auto view = tables.fxColumnViews();
  EXPECT_TRUE(view->isView());
  auto rows = view->selectAll(*e);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, "P1");
  EXPECT_EQ(rows[0].tableId, Tsid(1));
  const FxColumn& asColumn = rows[0];
  EXPECT_EQ(asColumn, column(4, 10)) << "a view row compares as the row type it extends";
}

TEST_F(Generated, BackwardReferencesAreManagersOverTheReferencingTable) {
  auto t = tables.fxColumns();
  t->insertRow(*e, column(1, 10));
  t->insertRow(*e, column(2, 20));
  t->insertRow(*e, column(3, 20));
  auto withRefs = managers.fxProperties().filter([](const auto& f) { return f.name().equals("P2"); }).getWithReferences();
  ASSERT_EQ(withRefs.size(), 1u);
  EXPECT_EQ(withRefs[0].first.id, Tsid(20));
  auto refs = withRefs[0].second.fxColumnsRefs();
  std::vector<Tsid> ids;
  for (const auto& c : refs.get()) ids.push_back(c.id);
  EXPECT_EQ(ids, (std::vector<Tsid>{Tsid(2), Tsid(3)}));
  // The reference is a manager: it filters and writes like any other.
  EXPECT_EQ(refs.filter([](const auto& f) { return f.id().equals(Tsid(3)); }).delete_(), 1);
  EXPECT_EQ(managers.fxColumns().get().size(), 2u);
}
