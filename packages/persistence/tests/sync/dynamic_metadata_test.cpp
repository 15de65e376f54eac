// Server changes of the user-defined database's design, on a real encrypted file with the whole schema: the
// metadata rows and the physical tables they describe move together.

#include <gtest/gtest.h>

#include "veltra/persistence/database/converters/digested_jsonb.h"
#include "veltra/persistence/database/daos/persistence/persistence_dao.h"
#include "veltra/persistence/database/dynamic_database_manager/dynamic_database_manager.h"
#include "veltra/persistence/sync_controller/data_sync_processor.h"
#include "veltra/persistence/sync_controller/initial_sync/snapshot_check.h"
#include "veltra/platform/sql/connection.h"
#include "veltra/persistence/testing/dao_test_support.h"
#include "veltra/persistence/utils/exact_json.h"

namespace veltra::persistence::testing {
namespace {

constexpr std::int64_t kTable = 5001;
constexpr std::int64_t kIdProperty = 6001;
constexpr std::int64_t kNameProperty = 6002;
constexpr std::int64_t kOtherTable = 5002;
constexpr std::int64_t kOtherIdProperty = 6003;

std::string record(const std::string& table, const std::string& action, std::int64_t id, const Json& fields) {
  return Json{{"table", table}, {"action", action}, {"primaryKey", {{"id", id}}}, {"fields", fields}}.dump();
}
std::string tableRow(const std::string& action, std::int64_t id, const std::string& name) {
  return record("dynamic_database__dynamic_tables", action, id, {{"name", name}, {"owner_id", 9}});
}
std::string propertyRow(const std::string& action, std::int64_t id, std::int64_t table, const std::string& name) {
  return record("dynamic_database__dynamic_table_properties", action, id, {{"name", name}, {"table_id", table}});
}
std::string columnRow(const std::string& action, std::int64_t id, const std::string& type, int system, int unique = 0) {
  return record("dynamic_database__dynamic_columns", action, id,
                {{"table_property_id", id}, {"column_type", type}, {"system", system}, {"is_unique", unique},
                 {"is_nullable", system ? 0 : 1}, {"multiple_values", nullptr}, {"creation_date", 1700000000000000},
                 {"transient", 0}, {"column_status", "ACTIVE"}});
}
std::string relationRow(std::int64_t id, std::int64_t source, std::int64_t target) {
  return record("dynamic_database__dynamic_relations", "UPSERT", id,
                {{"source_property_id", source}, {"target_property_id", target}, {"relation_type", "MANY_TO_ONE"},
                 {"creation_date", 1700000000000000}});
}
std::string foreignKeyRow(std::int64_t id, std::int64_t relation, std::int64_t source, std::int64_t target) {
  return record("dynamic_database__dynamic_table_foreign_keys", "UPSERT", id,
                {{"relation_id", relation}, {"source_property_id", source}, {"target_property_id", target}});
}

class DynamicMetadataTest : public DaoTest {
 protected:
  DynamicMetadataTest() {
    async::Loop::Scope scope(host.loop);
    auto next = std::make_shared<std::int64_t>(900000);
    DataSyncProcessor::Dependencies deps;
    deps.eventBroker = host.broker;
    deps.databaseExecutor = host.unlogged;
    ddm = std::make_shared<DynamicDatabaseManager>(
        [next](std::optional<IdentityValues>) { return Future<Tsid>::value(Tsid((*next)++)); }, host.unlogged);
    deps.dynamicDatabaseManager = ddm;
    deps.userId = [] { return std::optional<Tsid>(Tsid(kUser)); };
    deps.deviceId = "device-A";
    processor = std::make_shared<DataSyncProcessor>(deps);
    processor->setInitialSyncCompleted(true);
    auto seen = notices;
    subscription = host.broker->subscribe("Test", "design-notices", std::vector<std::type_index>{typeid(TableUpdateEvent)})
                       .listen([seen](core::EventPtr e) {
                         auto t = std::dynamic_pointer_cast<const TableUpdateEvent>(e);
                         if (t && t->payload) seen->push_back(t->payload->tableName + " " + toString(t->payload->action));
                       });
  }
  ~DynamicMetadataTest() override {
    async::Loop::Scope scope(host.loop);
    subscription.cancel().ignore();
  }

  // The change is refused as the record's own fault, and the device does not count its event as applied.
  void expectRefusedAndNotRecorded(const std::string& record) {
    const auto event = lastEvent;
    try {
      apply({record});
      ADD_FAILURE() << "applied";
    } catch (const ServerChangeException& e) {
      EXPECT_TRUE(e.refused()) << e.what();
    }
    EXPECT_EQ(read<PersistenceDao>([](auto dao) { return dao->getLastUserSyncEventId(); }), event);
  }

  // One event of the given changes, next in the sequence, in a pass of its own as the controller runs it.
  void apply(std::vector<std::string> records) {
    std::string payload;
    for (std::size_t i = 0; i < records.size(); ++i) {
      payload += (i ? "," : "") + std::string(R"({"header":{"generationSource":"SYSTEM"},"payload":)") + records[i] + "}";
    }
    auto json = parseExactJson(R"({"header":{"originUserId":1,"originDeviceId":"other"},"userEventId":)" +
                               std::to_string(++lastEvent) + R"(,"eventType":"DATABASE_CHANGES","payload":[)" + payload +
                               "]}");
    auto event = DatabaseUserTransactionChangesEvent::fromJson(json);
    notices->clear();
    try {
      inWindow(host, all(), [&] {
        return processor->inTransactionWithoutForeignKeys(DatabaseMode::offline,
                                                          [p = processor, event] { return p->processDatabaseUserChangesEvent(event); });
      });
    } catch (...) {
      --lastEvent;
      throw;
    }
    settle();
  }
  // The physical table's columns: name and whether it is (part of) the primary key.
  std::map<std::string, bool> physicalColumns(std::int64_t table) {
    std::map<std::string, bool> out;
    for (const auto& r : sql("SELECT name, pk FROM pragma_table_info(?)", sqlArgs("dynamic_database__dynamic_" + std::to_string(table))).rows) {
      out[*r.text("name")] = *r.integer("pk") > 0;
    }
    return out;
  }
  std::string column(std::int64_t id) { return "column_" + std::to_string(id); }

  std::int64_t lastEvent = 0;
  std::shared_ptr<DynamicDatabaseManager> ddm;
  std::shared_ptr<DataSyncProcessor> processor;
  std::shared_ptr<std::vector<std::string>> notices = std::make_shared<std::vector<std::string>>();
  async::StreamSubscription subscription;
};

TEST_F(DynamicMetadataTest, ATableIsCreatedGivenItsIdKeyThenRenamedAndDroppedWithItsParts) {
  // A new table: the physical table appears and the metadata row holds the backend's values.
  apply({tableRow("UPSERT", kTable, "Players")});
  EXPECT_FALSE(physicalColumns(kTable).empty());
  EXPECT_EQ(*sql("SELECT name FROM dynamic_database__dynamic_tables WHERE id = ?", sqlArgs(kTable)).rows.at(0).text("name"), "Players");
  // The manager made the row first, so the backend's values update it.
  EXPECT_EQ(*notices, std::vector<std::string>{"dynamic_database__dynamic_tables TableUpdateAction.update"});
  // Again: the row only changes.
  apply({tableRow("UPSERT", kTable, "Squad")});
  EXPECT_EQ(*sql("SELECT name FROM dynamic_database__dynamic_tables WHERE id = ?", sqlArgs(kTable)).rows.at(0).text("name"), "Squad");
  EXPECT_EQ(count("dynamic_database__dynamic_tables", "id = " + std::to_string(kTable)), 1);
  EXPECT_EQ(*notices, std::vector<std::string>{"dynamic_database__dynamic_tables TableUpdateAction.update"});

  // A system "id" column makes the table's key; the provisional key column goes. A unique name column follows.
  apply({propertyRow("UPSERT", kIdProperty, kTable, "id"), columnRow("UPSERT", kIdProperty, "TSID", 1),
         propertyRow("UPSERT", kNameProperty, kTable, "name"), columnRow("UPSERT", kNameProperty, "TEXT", 0, 1)});
  auto columns = physicalColumns(kTable);
  EXPECT_EQ(columns, (std::map<std::string, bool>{{column(kIdProperty), true}, {column(kNameProperty), false}}));
  EXPECT_EQ(count("dynamic_database__dynamic_columns", "id = " + std::to_string(kNameProperty) + " AND is_unique = 1"), 1);
  EXPECT_EQ(notices->size(), 4u);

  // One event that deletes the table with its properties and columns, the table last: the parts are left to it.
  apply({columnRow("DELETE", kNameProperty, "TEXT", 0), propertyRow("DELETE", kNameProperty, kTable, "name"),
         columnRow("DELETE", kIdProperty, "TSID", 1), propertyRow("DELETE", kIdProperty, kTable, "id"),
         tableRow("DELETE", kTable, "Squad")});
  EXPECT_TRUE(physicalColumns(kTable).empty());
  EXPECT_EQ(count("dynamic_database__dynamic_tables"), 0);
  EXPECT_EQ(count("dynamic_database__dynamic_table_properties"), 0);
  EXPECT_EQ(count("dynamic_database__dynamic_columns"), 0);
  EXPECT_EQ(*notices, std::vector<std::string>{"dynamic_database__dynamic_tables TableUpdateAction.delete"});
  // Nothing of it is recorded to be sent back.
  EXPECT_EQ(count("persistence__change_logs"), 0);
}

TEST_F(DynamicMetadataTest, ChangesWhoseParentsAreMissingHereAreLeftOutWithoutANotice) {
  apply({tableRow("UPSERT", kTable, "Players"), propertyRow("UPSERT", kIdProperty, kTable, "id"),
         columnRow("UPSERT", kIdProperty, "TSID", 1)});
  const auto before = physicalColumns(kTable);
  struct Case {
    std::string record;
    std::string why;
  };
  const std::vector<Case> cases = {
      {columnRow("UPSERT", 7777, "TEXT", 0), "a column whose property is not here"},
      {relationRow(8001, kIdProperty, 7777), "a relation whose target property is not here"},
      {foreignKeyRow(8101, 8001, 7777, kIdProperty), "a foreign key whose source column is not here"},
  };
  for (const auto& c : cases) {
    apply({c.record});
    EXPECT_TRUE(notices->empty()) << c.why;
    EXPECT_EQ(physicalColumns(kTable), before) << c.why;
    EXPECT_EQ(count("dynamic_database__dynamic_columns"), 1) << c.why;
    EXPECT_EQ(count("dynamic_database__dynamic_relations"), 0) << c.why;
    EXPECT_EQ(count("dynamic_database__dynamic_table_foreign_keys"), 0) << c.why;
  }
  // A foreign key to a column this device lacks: the source column turns transient, no foreign-key row.
  apply({tableRow("UPSERT", kOtherTable, "Teams"), propertyRow("UPSERT", kOtherIdProperty, kOtherTable, "team"),
         columnRow("UPSERT", kOtherIdProperty, "TSID", 0)});
  apply({foreignKeyRow(8102, 8002, kOtherIdProperty, 7778)});
  EXPECT_EQ(*notices, std::vector<std::string>{"dynamic_database__dynamic_table_foreign_keys TableUpdateAction.insert"});
  EXPECT_EQ(count("dynamic_database__dynamic_table_foreign_keys"), 0);
  EXPECT_EQ(count("dynamic_database__dynamic_columns", "id = " + std::to_string(kOtherIdProperty) + " AND transient = 1"), 1);
}

// The manager keeps a table that a relation still names; the deletion changes nothing else and the event goes on:
// failing it would hold back every later event of the stream.
TEST_F(DynamicMetadataTest, ATableStillNamedByARelationIsNotDroppedAndTheEventGoesOn) {
  apply({tableRow("UPSERT", kTable, "Players"), propertyRow("UPSERT", kIdProperty, kTable, "id"),
         columnRow("UPSERT", kIdProperty, "TSID", 1), tableRow("UPSERT", kOtherTable, "Teams"),
         propertyRow("UPSERT", kOtherIdProperty, kOtherTable, "id"), columnRow("UPSERT", kOtherIdProperty, "TSID", 1),
         relationRow(8001, kIdProperty, kOtherIdProperty)});
  ASSERT_EQ(count("dynamic_database__dynamic_relations"), 1);
  auto warnings = std::make_shared<std::vector<std::string>>();
  auto listener = platform::logging::LogHub::instance().addListener([warnings](const platform::logging::LogRecord& r) {
    if (r.level == platform::logging::Level::WARNING && r.loggerName == "Data Sync Processor") warnings->push_back(r.message);
  });
  struct Unlisten {
    platform::logging::ListenerId id;
    ~Unlisten() { platform::logging::LogHub::instance().removeListener(id); }
  } unlisten{listener};
  apply({tableRow("DELETE", kOtherTable, "Teams"), tableRow("UPSERT", kTable, "Squad")});
  EXPECT_EQ(*notices, (std::vector<std::string>{"dynamic_database__dynamic_tables TableUpdateAction.delete",
                                                "dynamic_database__dynamic_tables TableUpdateAction.update"}));
  EXPECT_FALSE(physicalColumns(kOtherTable).empty());
  EXPECT_EQ(count("dynamic_database__dynamic_tables"), 2);
  EXPECT_EQ(count("dynamic_database__dynamic_relations"), 1);
  EXPECT_EQ(count("dynamic_database__dynamic_tables", "name = 'Squad'"), 1);
  EXPECT_EQ(read<PersistenceDao>([](auto dao) { return dao->getLastUserSyncEventId(); }), lastEvent);
  EXPECT_EQ(*warnings, std::vector<std::string>{"Table " + std::to_string(kOtherTable) +
                                                " is still named by a relation and was not deleted"});
}

TEST_F(DynamicMetadataTest, RowsOfAUserTableAreWrittenOnlyUnderTheColumnNamesOfItsDesign) {
  apply({tableRow("UPSERT", kTable, "Players"), propertyRow("UPSERT", kIdProperty, kTable, "id"),
         columnRow("UPSERT", kIdProperty, "TSID", 1), propertyRow("UPSERT", kNameProperty, kTable, "name"),
         columnRow("UPSERT", kNameProperty, "TEXT", 0)});
  const std::string rows = "dynamic_database__dynamic_" + std::to_string(kTable);
  // The refused rows would write "Eve" over the stored "Ada".
  auto row = [&](const std::string& table, const std::string& keyName, const std::string& fieldName,
                 const char* value = "Eve") {
    return Json{{"table", table}, {"action", "UPSERT"}, {"primaryKey", {{keyName, 42}}}, {"fields", {{fieldName, value}}}}
        .dump();
  };
  apply({row(rows, column(kIdProperty), column(kNameProperty), "Ada")});
  ASSERT_EQ(count(rows), 1);
  EXPECT_EQ(*sql("SELECT " + column(kNameProperty) + " FROM " + rows).rows.at(0).text(column(kNameProperty)), "Ada");

  struct Case {
    std::string record;
    std::string why;
  };
  const std::vector<Case> cases = {
      {row(rows, column(kIdProperty), "column_9999"), "a column the table does not have"},
      {row(rows, column(kIdProperty), "Column_" + std::to_string(kNameProperty)), "a name in capitals"},
      {row(rows, column(kIdProperty), column(kNameProperty) + "\" = 'x' --"), "an injected field name"},
      {row(rows, column(kIdProperty) + " OR 1=1", column(kNameProperty)), "an injected key name"},
      {row(rows, "id", column(kNameProperty)), "the property's name instead of its column"},
      {row(rows + " ", column(kIdProperty), column(kNameProperty)), "a table name with a trailing space"},
  };
  for (const auto& c : cases) {
    const auto event = lastEvent;
    EXPECT_THROW(apply({c.record}), ServerChangeException) << c.why;
    EXPECT_EQ(read<PersistenceDao>([](auto dao) { return dao->getLastUserSyncEventId(); }), event) << c.why;
    EXPECT_EQ(count(rows), 1) << c.why;
    EXPECT_EQ(*sql("SELECT " + column(kNameProperty) + " FROM " + rows).rows.at(0).text(column(kNameProperty)), "Ada")
        << c.why;
  }
  EXPECT_EQ(physicalColumns(kTable), (std::map<std::string, bool>{{column(kIdProperty), true}, {column(kNameProperty), false}}));
}

// Another device may send any value for a column. One its column cannot hold would stay in the table and fail every
// read of it that the screens make: the event is refused, and the table still reads.
TEST_F(DynamicMetadataTest, ARowValueItsColumnCannotHoldIsRefusedAndTheTableStillReads) {
  constexpr std::int64_t kScore = 6010, kGoals = 6011, kPicks = 6012;
  apply({tableRow("UPSERT", kTable, "Players"), propertyRow("UPSERT", kIdProperty, kTable, "id"),
         columnRow("UPSERT", kIdProperty, "TSID", 1), propertyRow("UPSERT", kNameProperty, kTable, "name"),
         columnRow("UPSERT", kNameProperty, "TEXT", 0), propertyRow("UPSERT", kScore, kTable, "score"),
         columnRow("UPSERT", kScore, "DECIMAL_NUMBER", 0), propertyRow("UPSERT", kGoals, kTable, "goals"),
         columnRow("UPSERT", kGoals, "NUMBER", 0), propertyRow("UPSERT", kPicks, kTable, "picks"),
         columnRow("UPSERT", kPicks, "MULTI_SELECT", 0)});
  const std::string rows = "dynamic_database__dynamic_" + std::to_string(kTable);
  const Json picks = DigestedJsonb::wrapWithDigest(Json::array({"101", "102"}));
  auto row = [&](const Json& key, const Json& fields) {
    return Json{{"table", rows}, {"action", "UPSERT"}, {"primaryKey", {{column(kIdProperty), key}}}, {"fields", fields}}
        .dump();
  };
  apply({row(42, {{column(kNameProperty), "Ada"}, {column(kScore), 7.5}, {column(kGoals), 3}, {column(kPicks), picks}})});
  // The list column as the manager stores it, JSONB, with the digest it came with.
  EXPECT_EQ(*sql("SELECT typeof(" + column(kPicks) + ") AS t FROM " + rows).rows.at(0).text("t"), "blob");
  auto readAll = [&] {
    return inWindow(host, all(), [&] { return ddm->selectRows(Tsid(kTable), std::nullopt, std::vector<JoinNode>{}); });
  };
  auto stored = readAll();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].read(Tsid(kTable), Tsid(kScore)), DynamicValue(7.5));
  EXPECT_EQ(stored[0].read(Tsid(kTable), Tsid(kPicks)), DynamicValue(DynamicList{Tsid(101), Tsid(102)}));
  EXPECT_EQ(sql("SELECT json(" + column(kPicks) + ") AS j FROM " + rows).rows.at(0).text("j"), picks.dump());

  struct Case {
    std::string record;
    std::string why;
  };
  const std::vector<Case> cases = {
      {row(43, {{column(kScore), "abc"}}), "text for a decimal number"},
      {row(43, {{column(kGoals), "many"}}), "text for a number"},
      {row(43, {{column(kGoals), 2.5}}), "a fraction for a number"},
      {row(43, {{column(kPicks), "not json"}}), "text that is not JSON for a list"},
      {row(43, {{column(kPicks), Json::array({"x"})}}), "a choice that is no identifier"},
      {row(43, {{column(kPicks), 5}}), "a number for a list"},
      {row("abc", {{column(kNameProperty), "Eve"}}), "a key that is no identifier"},
      {row(42, {{column(kScore), "abc"}}), "text for a decimal number over a stored row"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    expectRefusedAndNotRecorded(c.record);
    EXPECT_EQ(count(rows), 1);
    EXPECT_EQ(readAll().size(), 1u);
  }
}

// A design change another device sends may be malformed in any of its values: the change is refused as the record's
// own fault (the controller sets such an event aside instead of retrying it for good) and nothing of the design moves.
TEST_F(DynamicMetadataTest, AMalformedDesignChangeIsRefusedAsTheRecordsFault) {
  apply({tableRow("UPSERT", kTable, "Players"), propertyRow("UPSERT", kIdProperty, kTable, "id"),
         columnRow("UPSERT", kIdProperty, "TSID", 1), propertyRow("UPSERT", 6020, kTable, "extra")});
  const auto before = physicalColumns(kTable);
  auto newColumn = [&](const Json& changed) {
    Json fields{{"table_property_id", 6020}, {"column_type", "TEXT"}, {"system", 0}, {"is_unique", 0},
                {"is_nullable", 1}, {"multiple_values", nullptr}, {"creation_date", 1700000000000000},
                {"transient", 0}, {"column_status", "ACTIVE"}};
    for (auto it = changed.begin(); it != changed.end(); ++it) {
      if (it.value().is_null()) fields.erase(it.key());
      else fields[it.key()] = it.value();
    }
    return record("dynamic_database__dynamic_columns", "UPSERT", 6020, fields);
  };
  struct Case {
    std::string record;
    std::string why;
  };
  const std::vector<Case> cases = {
      {newColumn({{"column_type", "NOPE"}}), "an unknown column type"},
      {newColumn({{"column_type", nullptr}}), "no column type"},
      {newColumn({{"multiple_values", "x"}}), "text for the number of values"},
      {newColumn({{"is_nullable", "yes"}}), "text for a flag"},
      {newColumn({{"table_property_id", "abc"}}), "a property that is no identifier"},
      {record("dynamic_database__dynamic_tables", "UPSERT", 5009, {{"name", 5}, {"owner_id", 9}}), "a number for a name"},
      {record("dynamic_database__dynamic_tables", "UPSERT", 5009, {{"name", "T"}}), "a new table without its owner"},
      {Json{{"table", "dynamic_database__dynamic_columns"}, {"action", "UPSERT"}, {"primaryKey", {{"id", "abc"}}},
            {"fields", Json::object()}}.dump(),
       "a key that is no identifier"},
      {record("dynamic_database__dynamic_table_foreign_keys", "DELETE", 8101, {{"source_property_id", "abc"}}),
       "a source that is no identifier"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    expectRefusedAndNotRecorded(c.record);
    EXPECT_EQ(physicalColumns(kTable), before);
    EXPECT_EQ(count("dynamic_database__dynamic_columns"), 1);
    EXPECT_EQ(count("dynamic_database__dynamic_tables"), 1);
  }
}

// A snapshot of a tenant with a user-defined table: the device's own file with the table its design made, as
// plaintext. The table comes into the checked copy, made from its design, with its rows; a table or a column
// that the design does not account for refuses the snapshot.
TEST_F(DynamicMetadataTest, ASnapshotBringsTheUserDefinedTablesItsDesignDefines) {
  apply({tableRow("UPSERT", kTable, "Players"), propertyRow("UPSERT", kIdProperty, kTable, "id"),
         columnRow("UPSERT", kIdProperty, "TSID", 1), propertyRow("UPSERT", kNameProperty, kTable, "name"),
         columnRow("UPSERT", kNameProperty, "TEXT", 0, 1)});
  const std::string rows = "dynamic_database__dynamic_" + std::to_string(kTable);
  for (auto [id, name] : {std::pair{42, "Ada"}, std::pair{43, "Bea"}}) {
    apply({Json{{"table", rows}, {"action", "UPSERT"}, {"primaryKey", {{column(kIdProperty), id}}},
                {"fields", {{column(kNameProperty), name}}}}
               .dump()});
  }
  ASSERT_EQ(count(rows), 2);
  const auto snapshot = dir.path() / "snapshot.sqlite";
  const auto checked = dir.path() / "checked.sqlite";
  auto exportSnapshot = [&](const std::string& script) {
    fs::remove(snapshot);
    plainStatement("ATTACH DATABASE '" + snapshot.string() + "' AS snapshot KEY ''");
    plainStatement("SELECT sqlcipher_export('snapshot')");
    plainStatement("DETACH DATABASE snapshot");
    platform::sql::OpenOptions plain;
    plain.wal = false;
    auto c = platform::sql::Connection::open(snapshot.string(), plain);
    c->execute("PRAGMA foreign_keys = OFF");
    c->execute("PRAGMA user_version = 19");
    if (!script.empty()) c->executeScript(script);
    c->close();
  };
  auto rejection = [&]() -> std::string {
    try {
      copyCheckedSnapshot(snapshot.string(), checked.string());
    } catch (const SnapshotRejectedException& e) {
      return e.what();
    }
    return {};
  };

  exportSnapshot("");
  ASSERT_EQ(rejection(), "");
  {
    platform::sql::OpenOptions plain;
    plain.wal = false;
    auto c = platform::sql::Connection::open(checked.string(), plain);
    auto names = c->select("SELECT " + column(kNameProperty) + " AS n FROM " + rows + " ORDER BY " + column(kIdProperty));
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].readString("n"), "Ada");
    EXPECT_EQ(names[1].readString("n"), "Bea");
    // Made as the design says: its key, and the unique name the design asks for.
    std::map<std::string, bool> key;
    for (const auto& r : c->select("SELECT name, pk FROM pragma_table_info(?)", {rows})) key[r.readString("name")] = r.readInt("pk") > 0;
    EXPECT_EQ(key, (std::map<std::string, bool>{{column(kIdProperty), true}, {column(kNameProperty), false}}));
    EXPECT_THROW(c->execute("INSERT INTO " + rows + " VALUES (44, 'Ada')"), platform::sql::SqlError) << "the name is unique";
    c->close();
  }

  struct Case {
    std::string script;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"ALTER TABLE " + rows + " ADD COLUMN column_9999 TEXT;", "a column its design does not define: column_9999"},
      {"DELETE FROM dynamic_database__dynamic_columns; DELETE FROM dynamic_database__dynamic_table_properties; "
       "DELETE FROM dynamic_database__dynamic_tables;",
       "the user-defined table " + rows + " has no design"},
      {"CREATE TABLE dynamic_database__dynamic_77 (column_1 INTEGER);", "has no design"},
      {"CREATE TABLE dynamic_database__dynamic_7x (column_1 INTEGER);", "does not know: dynamic_database__dynamic_7x"},
      {"CREATE TABLE Dynamic_Database__Dynamic_7 (column_1 INTEGER);", "does not know: Dynamic_Database__Dynamic_7"},
      {"CREATE TABLE dynamic_database__dynamic_007 (column_1 INTEGER);", "is named after no user-defined table"},
      {"ALTER TABLE " + rows + " ADD COLUMN g INTEGER GENERATED ALWAYS AS (1) VIRTUAL;", "hidden or generated column g"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    exportSnapshot(c.script);
    auto message = rejection();
    EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    EXPECT_FALSE(fs::exists(checked));
  }
}

}  // namespace
}  // namespace veltra::persistence::testing
