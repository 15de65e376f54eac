#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "veltra/core/events_broker/event_broker.h"
#include "veltra/persistence/database/converters/digested_jsonb.h"
#include "veltra/persistence/database/daos/persistence/persistence_dao.h"
#include "veltra/persistence/sync_controller/data_sync_processor.h"
#include "veltra/persistence/sync_controller/exceptions/missing_events_exception.h"
#include "veltra/persistence/testing/dao_test_support.h"
#include "veltra/persistence/utils/exact_json.h"

namespace veltra::persistence::testing {
namespace {

constexpr const char* kDevice = "device-A";

std::string tagRecord(const std::string& action, std::int64_t id, const std::string& name) {
  return R"({"table":"tags__tags","action":")" + action + R"(","primaryKey":{"id":)" + std::to_string(id) +
         R"(},"fields":{"display_name":")" + name + R"(","normalized_name":")" + name +
         R"(","color_r_g_b":1,"creation_date":5,"owner_id":9},"artifactCoordinateIds":[)" + std::to_string(id + 100) +
         "]}";
}

std::shared_ptr<const DatabaseUserTransactionChangesEvent> eventOf(std::int64_t id, std::vector<std::string> records,
                                                                   const std::string& source = "USER",
                                                                   const std::string& device = "other") {
  std::string payload;
  for (std::size_t i = 0; i < records.size(); ++i) {
    payload += (i ? "," : "") + std::string(R"({"header":{"generationSource":")") + source + R"("},"payload":)" +
               records[i] + "}";
  }
  auto json = parseExactJson(R"({"header":{"originUserId":)" + std::to_string(kUser) + R"(,"originDeviceId":")" +
                             device + R"("},"userEventId":)" + std::to_string(id) +
                             R"(,"eventType":"DATABASE_CHANGES","payload":[)" + payload + "]}");
  return DatabaseUserTransactionChangesEvent::fromJson(json);
}

class DataSyncProcessorTest : public DaoTest {
 protected:
  DataSyncProcessorTest() {
    async::Loop::Scope scope(host.loop);
    DataSyncProcessor::Dependencies deps;
    deps.eventBroker = host.broker;
    deps.databaseExecutor = host.unlogged;
    deps.userId = [] { return std::optional<Tsid>(Tsid(kUser)); };
    deps.deviceId = kDevice;
    processor = std::make_shared<DataSyncProcessor>(deps);
    auto seen = notices;
    subscription = host.broker->subscribe("Test", "notices", std::vector<std::type_index>{typeid(TableUpdateEvent)})
                       .listen([seen](core::EventPtr e) {
                         auto t = std::dynamic_pointer_cast<const TableUpdateEvent>(e);
                         if (t && t->payload) seen->push_back(*t->payload);
                       });
  }
  ~DataSyncProcessorTest() override {
    async::Loop::Scope scope(host.loop);
    subscription.cancel().ignore();
  }

  void process(std::shared_ptr<const DatabaseUserTransactionChangesEvent> e) {
    inWindow(host, all(), [&] { return processor->processDatabaseUserChangesEvent(e); });
  }
  std::exception_ptr failureOf(std::shared_ptr<const DatabaseUserTransactionChangesEvent> e) {
    try {
      process(std::move(e));
    } catch (...) {
      return std::current_exception();
    }
    return nullptr;
  }
  std::int64_t lastEventId() {
    return read<PersistenceDao>([](auto dao) { return dao->getLastUserSyncEventId(); });
  }
  std::vector<std::string> tagNames() {
    std::vector<std::string> out;
    for (const auto& r : sql("SELECT display_name FROM tags__tags ORDER BY id").rows) out.push_back(*r.text("display_name"));
    return out;
  }

  std::shared_ptr<DataSyncProcessor> processor;
  std::shared_ptr<std::vector<TableUpdateEventData>> notices = std::make_shared<std::vector<TableUpdateEventData>>();
  async::StreamSubscription subscription;
};

TEST_F(DataSyncProcessorTest, EventsApplyInSequenceAndEachIdIsStoredOnce) {
  const auto start = lastEventId();
  process(eventOf(start + 1, {tagRecord("UPSERT", 1, "a"), tagRecord("UPSERT", 2, "b")}));
  EXPECT_EQ(tagNames(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(lastEventId(), start + 1);

  // Applied before: ignored, even with other contents.
  process(eventOf(start + 1, {tagRecord("DELETE", 1, "a")}));
  EXPECT_EQ(count("tags__tags"), 2);

  // A gap fails before anything is written, naming the missing range.
  auto gap = failureOf(eventOf(start + 4, {tagRecord("DELETE", 1, "a")}));
  try {
    std::rethrow_exception(gap);
  } catch (const MissingEventsException& e) {
    EXPECT_EQ(e.firstMissingId(), start + 2);
    EXPECT_EQ(e.lastMissingId(), start + 3);
  }
  EXPECT_EQ(count("tags__tags"), 2);

  // An event without changes still takes its place in the sequence, so the next one is not reported missing.
  process(eventOf(start + 2, {}));
  EXPECT_EQ(lastEventId(), start + 2);
  // Upsert of an existing row updates it, then a delete removes the other; order within the event holds.
  process(eventOf(start + 3, {tagRecord("UPSERT", 1, "a2"), tagRecord("DELETE", 2, "b"), tagRecord("UPSERT", 2, "b2")}));
  EXPECT_EQ(tagNames(), (std::vector<std::string>{"a2", "b2"}));
  auto error = DatabaseUserErrorEvent::fromJson(
      parseExactJson(R"({"header":{},"userEventId":)" + std::to_string(start + 4) + R"(,"eventType":"GENERAL_ERROR"})"));
  inWindow(host, all(), [&] { return processor->saveDatabaseErrorUserEventId(error); });
  EXPECT_EQ(lastEventId(), start + 4);
  // Nothing the backend sends is recorded to be sent back.
  EXPECT_TRUE(changeLogs("tags__tags").empty());
}

TEST_F(DataSyncProcessorTest, AFailingChangeRollsBackItsWholeEvent) {
  const auto start = lastEventId();
  struct Case {
    std::string record;
    std::string why;
    std::string key = R"({"id":1})";
  };
  const std::vector<Case> cases = {
      {R"({"table":"persistence__change_logs","action":"UPSERT","primaryKey":{"id":1},"fields":{"kind":"INSERT"}})",
       "change-log table"},
      {R"({"table":"tags__tags","action":"UPSERT","primaryKey":{"id":"abc"},"fields":{"display_name":"x",)"
       R"("normalized_name":"x","color_r_g_b":1,"creation_date":5,"owner_id":9}})",
       "a key that is no identifier", R"({"id":"abc"})"},
      {R"({"table":"last_user_sync_events","action":"UPSERT","primaryKey":{"id":1},"fields":{"last_user_event_id":99}})",
       "sync-state table"},
      {R"({"table":"xdynamic_database__dynamic_12","action":"DELETE","primaryKey":{"id":1},"fields":{}})",
       "name that only contains a user-table name"},
      {R"({"table":"tags__tags\"; DROP TABLE tags__tags; --","action":"DELETE","primaryKey":{"id":1},"fields":{}})",
       "injected table name"},
      {R"({"table":"tags__tags","action":"UPSERT","primaryKey":{"id":1},"fields":{"display_name\" = 'x' --":"y"}})",
       "injected column name"},
      {R"({"table":"tags__tags","action":"UPSERT","primaryKey":{"id":1},"fields":{"no_such_column":1}})",
       "unknown column"},
      {R"({"table":"tags__tags","action":"upsert","primaryKey":{"id":1},"fields":{}})", "action in lower case"},
      {R"({"table":"tags__tags","action":"DELETE","primaryKey":{"id":1}})", "no fields"},
      {R"({"table":"settings_manager__module_settings","action":"UPSERT","primaryKey":{"id":1},)"
       R"("fields":{"module_name":"m","key":"k","value":"{not json","creation_date":1,"update_date":1}})",
       "invalid JSON for a JSONB column"},
      {R"({"table":"dynamic_database__dynamic_77","action":"UPSERT","primaryKey":{"id":1},"fields":{}})",
       "user table that does not exist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    auto failure = failureOf(eventOf(start + 1, {tagRecord("UPSERT", 5, "kept-out"), c.record}));
    ASSERT_TRUE(failure);
    try {
      std::rethrow_exception(failure);
    } catch (const ServerChangeException& e) {
      EXPECT_EQ(e.index(), 1u);
      // The record itself is at fault: the controller sets such an event aside instead of retrying it.
      EXPECT_TRUE(e.refused());
      EXPECT_EQ(e.primaryKey(), c.key);
    }
    EXPECT_EQ(count("tags__tags"), 0);
    EXPECT_EQ(lastEventId(), start);
  }
  EXPECT_EQ(count("persistence__change_logs"), 0);
  EXPECT_EQ(count("sqlite_master", "name = 'tags__tags'"), 1);
}

// A key that is not the table's own would match every row sharing its value: such an event is refused whole
// and no row changes.
TEST_F(DataSyncProcessorTest, AKeyOtherThanTheTablesPrimaryKeyIsRefused) {
  const auto start = lastEventId();
  process(eventOf(start + 1, {tagRecord("UPSERT", 1, "a"), tagRecord("UPSERT", 2, "b")}));
  sql("CREATE TABLE dynamic_database__dynamic_5 (id INTEGER PRIMARY KEY, label TEXT, owner INTEGER)");
  sql("INSERT INTO dynamic_database__dynamic_5 (id, label, owner) VALUES (1, 'x', 3), (2, 'y', 3)");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"table":"tags__tags","action":"DELETE","primaryKey":{"owner_id":9},"fields":{}})", "another column"},
      {R"({"table":"tags__tags","action":"UPSERT","primaryKey":{"owner_id":9},"fields":{"display_name":"z"}})",
       "another column, upsert"},
      {R"({"table":"tags__tags","action":"DELETE","primaryKey":{"id":1,"owner_id":9},"fields":{}})",
       "the key and one more column"},
      {R"({"table":"dynamic_database__dynamic_5","action":"DELETE","primaryKey":{"owner":3},"fields":{}})",
       "another column of a user table"},
      {R"({"table":"dynamic_database__dynamic_5","action":"UPSERT","primaryKey":{"id":1,"label":"x"},)"
       R"("fields":{"owner":4}})",
       "a user table's key and one more column"},
  };
  for (const auto& [record, why] : cases) {
    SCOPED_TRACE(why);
    auto failure = failureOf(eventOf(start + 2, {record}));
    ASSERT_TRUE(failure);
    try {
      std::rethrow_exception(failure);
    } catch (const ServerChangeException& e) {
      EXPECT_EQ(e.index(), 0u);
    }
    EXPECT_EQ(tagNames(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(count("dynamic_database__dynamic_5", "owner = 3"), 2);
    EXPECT_EQ(lastEventId(), start + 1);
  }
  // Keyed by the primary key, the same changes apply to their one row.
  process(eventOf(start + 2, {R"({"table":"tags__tags","action":"DELETE","primaryKey":{"id":1},"fields":{}})",
                              R"({"table":"dynamic_database__dynamic_5","action":"DELETE","primaryKey":{"id":1},)"
                              R"("fields":{}})"}));
  EXPECT_EQ(tagNames(), (std::vector<std::string>{"b"}));
  EXPECT_EQ(count("dynamic_database__dynamic_5", "owner = 3"), 1);
}

TEST_F(DataSyncProcessorTest, JsonbTextIsStoredAsJsonbAndNumbersAsGiven) {
  const auto start = lastEventId();
  process(eventOf(start + 1, {R"({"table":"settings_manager__module_settings","action":"UPSERT","primaryKey":{"id":3},)"
                               R"("fields":{"module_name":"m","key":"k","value":"{\"digest\":\"d\",\"value\":{\"a\":[1,2]}}",)"
                               R"("creation_date":1,"update_date":2}})"}));
  auto rows = sql("SELECT typeof(value) AS t, json(value) AS j FROM settings_manager__module_settings WHERE id = 3");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(*rows.rows[0].text("t"), "blob");
  EXPECT_EQ(*rows.rows[0].text("j"), R"({"digest":"d","value":{"a":[1,2]}})");
  process(eventOf(start + 2, {R"({"table":"settings_manager__module_settings","action":"UPSERT","primaryKey":{"id":3},)"
                               R"("fields":{"value":7}})"}));
  rows = sql("SELECT typeof(value) AS t FROM settings_manager__module_settings WHERE id = 3");
  EXPECT_EQ(*rows.rows[0].text("t"), "integer");
}

// An event of many rows (an import) is applied in order, in steps of many rows each; a change that fails,
// wherever it stands among them and whether it fails before or while running, is the one named, and nothing of
// the event is kept.
TEST_F(DataSyncProcessorTest, ALargeEventAppliesInOrderAndAFailureAnywhereNamesItsChange) {
  const auto start = lastEventId();
  processor->setInitialSyncCompleted(true);
  constexpr int kRows = 1100;
  std::vector<std::string> rows;
  for (int i = 1; i <= kRows; ++i) rows.push_back(tagRecord("UPSERT", i, "n" + std::to_string(i)));
  rows[600] = tagRecord("UPSERT", 1, "renamed");  // the first row, written again further on
  rows[1000] = tagRecord("DELETE", 2, "n2");
  const std::string failsWhileRunning =
      R"({"table":"dynamic_database__dynamic_77","action":"UPSERT","primaryKey":{"id":1},"fields":{}})";
  const std::string failsBeforeRunning =
      R"({"table":"tags__tags","action":"UPSERT","primaryKey":{"id":1},"fields":{"no_such_column":1}})";
  const std::vector<std::pair<std::size_t, std::string>> failures = {
      {0, failsWhileRunning}, {511, failsWhileRunning}, {512, failsWhileRunning}, {kRows, failsWhileRunning},
      {700, failsBeforeRunning}, {kRows, failsBeforeRunning}};
  for (const auto& [at, record] : failures) {
    SCOPED_TRACE("failing change at " + std::to_string(at) + ": " + record);
    auto records = rows;
    records.insert(records.begin() + static_cast<std::ptrdiff_t>(at), record);
    auto failure = failureOf(eventOf(start + 1, records));
    ASSERT_TRUE(failure);
    try {
      std::rethrow_exception(failure);
    } catch (const ServerChangeException& e) {
      EXPECT_EQ(e.index(), at);
    }
    EXPECT_EQ(count("tags__tags"), 0);
    EXPECT_EQ(lastEventId(), start);
  }
  {
    // A change that fails while running comes before one that cannot be planned: the first is named.
    auto records = rows;
    records.insert(records.begin() + 700, failsBeforeRunning);
    records.insert(records.begin() + 300, failsWhileRunning);
    auto failure = failureOf(eventOf(start + 1, records));
    ASSERT_TRUE(failure);
    try {
      std::rethrow_exception(failure);
    } catch (const ServerChangeException& e) {
      EXPECT_EQ(e.index(), 300u);
    }
  }
  settle();
  EXPECT_TRUE(notices->empty()) << "a failed event announces nothing";

  process(eventOf(start + 1, rows));
  settle();
  EXPECT_EQ(lastEventId(), start + 1);
  EXPECT_EQ(count("tags__tags"), kRows - 3);  // 601 and 1001 were given other changes, 2 deleted
  EXPECT_EQ(tagNames().front(), "renamed");
  EXPECT_EQ(count("tags__tags", "id = 2"), 0);
  ASSERT_EQ(notices->size(), static_cast<std::size_t>(kRows));
  EXPECT_EQ((*notices)[0].action, TableUpdateAction::insert);
  EXPECT_EQ((*notices)[600].action, TableUpdateAction::update);
  EXPECT_EQ((*notices)[1000].action, TableUpdateAction::delete_);
  EXPECT_EQ((*notices)[kRows - 1].primaryKey.at("id"), Tsid(kRows));
}

TEST_F(DataSyncProcessorTest, NoticesAndSkipsFollowThePassAndTheOrigin) {
  const auto start = lastEventId();
  // Online pass: written, nothing announced.
  host.unlogged->databaseMode = DatabaseMode::online;
  inWindow(host, all(), [&] { return host.connections->createDatabaseConnection(DatabaseMode::online); });
  processor->setInitialSyncCompleted(true);
  process(eventOf(1, {tagRecord("UPSERT", 1, "mine")}, "USER", kDevice));
  settle();
  EXPECT_TRUE(notices->empty());

  host.unlogged->databaseMode = DatabaseMode::offline;
  // This device's own user change is already in the offline database: skipped; a system change is applied.
  process(eventOf(start + 1, {tagRecord("UPSERT", 1, "mine")}, "USER", kDevice));
  EXPECT_EQ(count("tags__tags"), 0);
  process(eventOf(start + 2, {tagRecord("UPSERT", 1, "sys")}, "SYSTEM", kDevice));
  process(eventOf(start + 3, {tagRecord("UPSERT", 1, "other"), tagRecord("DELETE", 1, "other")}, "USER", "other"));
  settle();
  ASSERT_EQ(notices->size(), 3u);
  EXPECT_EQ((*notices)[0].action, TableUpdateAction::insert);
  EXPECT_EQ((*notices)[1].action, TableUpdateAction::update);
  EXPECT_EQ((*notices)[2].action, TableUpdateAction::delete_);
  EXPECT_EQ((*notices)[0].schemaEntity, SchemaEntity::tags);
  EXPECT_EQ((*notices)[0].moduleName, "tags");
  EXPECT_EQ((*notices)[0].primaryKey.at("id"), Tsid(1));
  EXPECT_EQ((*notices)[0].artifactCoordinateIds, std::vector<Tsid>{Tsid(101)});

  // Before the initial sync has finished the offline pass announces nothing.
  processor->setInitialSyncCompleted(false);
  notices->clear();
  process(eventOf(start + 4, {tagRecord("UPSERT", 1, "again")}, "USER", kDevice));
  settle();
  EXPECT_TRUE(notices->empty());
  EXPECT_EQ(tagNames(), std::vector<std::string>{"again"});
}

// What a notice and a written row take from their record: a key repeated among the fields is written once, with
// the key's value; an empty list of coordinates gives a notice without any; a data view's change is announced
// under its own entity.
TEST_F(DataSyncProcessorTest, ARowAndItsNoticeFollowTheirRecord) {
  const auto start = lastEventId();
  processor->setInitialSyncCompleted(true);
  process(eventOf(start + 1,
                  {R"({"table":"tags__tags","action":"UPSERT","primaryKey":{"id":7},"fields":{"id":8,)"
                   R"("display_name":"a","normalized_name":"a","color_r_g_b":1,"creation_date":5,"owner_id":9},)"
                   R"("artifactCoordinateIds":[]})",
                   R"({"table":"dynamic_database__dynamic_table_data_views","action":"UPSERT","primaryKey":{"id":3},)"
                   R"("fields":{"filter_by_created_by_artifact_coordinate_id":0,"columns":"[]","relation_ids":"[]",)"
                   R"("read_only":0,"created_by_artifact_coordinate_id":5,"is_exported":0,"name":"v","owner_id":9}})"}));
  settle();
  EXPECT_EQ(count("tags__tags"), 1);
  EXPECT_EQ(count("tags__tags", "id = 7"), 1);
  EXPECT_EQ(count("dynamic_database__dynamic_table_data_views", "id = 3"), 1);
  ASSERT_EQ(notices->size(), 2u);
  EXPECT_EQ((*notices)[0].primaryKey.at("id"), Tsid(7));
  EXPECT_FALSE((*notices)[0].artifactCoordinateIds.has_value());
  EXPECT_EQ((*notices)[1].schemaEntity, SchemaEntity::dataViews);
  EXPECT_EQ((*notices)[1].action, TableUpdateAction::insert);
}

}  // namespace
}  // namespace veltra::persistence::testing
