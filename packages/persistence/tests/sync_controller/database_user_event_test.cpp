#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "veltra/persistence/models/json_model_reading.h"
#include "veltra/persistence/sync_controller/events/database_user_event.h"
#include "veltra/persistence/sync_controller/exceptions/database_user_error_exception.h"
#include "veltra/persistence/utils/exact_json.h"

namespace veltra::persistence {
namespace {

// 2^62 + 1: loses its last digit as a double.
constexpr const char* kBigId = "4611686018427387905";

TEST(DatabaseUserEventTest, ChangesEventKeepsOrderAndExactValuesAndWritesItBack) {
  const std::string text = std::string(R"({"header":{"originUserId":")") + kBigId +
                           R"(","originDeviceId":"dev-1","originTransactionId":)" + kBigId +
                           R"(},"userEventId":12.0,"eventType":"DATABASE_CHANGES","extra":true,"payload":[)"
                           R"({"header":{"generationSource":"USER"},"payload":{"table":"tags__tags","action":"UPSERT",)"
                           R"("primaryKey":{"id":)" + kBigId + R"(},"fields":{"name":"A"}}},)"
                           R"({"header":{"generationSource":"SYSTEM"},"payload":{"table":"tags__tags","action":"DELETE",)"
                           R"("primaryKey":{"id":2},"fields":{}}}]})";
  auto event = DatabaseUserEvent::fromJson(parseExactJson(text));
  const auto* changes = event->as<DatabaseUserTransactionChangesEvent>();
  ASSERT_NE(changes, nullptr);
  EXPECT_EQ(event->userEventId(), 12);
  EXPECT_FALSE(event->isError());
  // The same identifier given as text and as a number.
  ASSERT_TRUE(event->header().originUserId && event->header().originTransactionId);
  EXPECT_EQ(*event->header().originUserId, *event->header().originTransactionId);
  EXPECT_EQ(event->header().originUserId->toDecimal(), kBigId);
  ASSERT_EQ(changes->payload().size(), 2u);
  EXPECT_EQ(changes->payload()[0].header.generationSource, DatabaseUserChangesEventGenerationSource::user);
  EXPECT_EQ(changes->payload()[1].payload["action"], "DELETE");
  EXPECT_EQ(changes->payload()[0].payload["primaryKey"]["id"].dump(), kBigId);

  // Written back: identifiers as numbers, keys in their fixed order, the record as received.
  const std::string expected = std::string(R"({"header":{"originUserId":)") + kBigId +
                               R"(,"originDeviceId":"dev-1","originTransactionId":)" + kBigId +
                               R"(},"userEventId":12,"eventType":"DATABASE_CHANGES","payload":[)"
                               R"({"header":{"generationSource":"USER"},"payload":{"table":"tags__tags","action":"UPSERT",)"
                               R"("primaryKey":{"id":)" + kBigId + R"(},"fields":{"name":"A"}}},)"
                               R"({"header":{"generationSource":"SYSTEM"},"payload":{"table":"tags__tags","action":"DELETE",)"
                               R"("primaryKey":{"id":2},"fields":{}}}]})";
  EXPECT_EQ(event->toJson().dump(), expected);
  // And read again to the same values.
  auto again = DatabaseUserEvent::fromJson(parseExactJson(expected));
  EXPECT_EQ(again->toJson().dump(), expected);
}

TEST(DatabaseUserEventTest, ErrorEventsDispatchOnTheirType) {
  auto general = DatabaseUserEvent::fromJson(
      parseExactJson(R"({"header":{},"userEventId":3,"eventType":"GENERAL_ERROR"})"));
  EXPECT_EQ(general->eventType(), DatabaseUserEventType::generalError);
  EXPECT_NE(general->as<DatabaseUserErrorEvent>(), nullptr);
  EXPECT_EQ(general->as<DatabaseUserVersionHashMismatchErrorEvent>(), nullptr);
  EXPECT_EQ(general->header(), DatabaseUserEventHeader{});
  EXPECT_EQ(general->toJson().dump(),
            R"({"header":{"originUserId":null,"originDeviceId":null,"originTransactionId":null},)"
            R"("userEventId":3,"eventType":"GENERAL_ERROR"})");

  auto mismatch = DatabaseUserEvent::fromJson(parseExactJson(
      R"({"header":{"originTransactionId":"77"},"userEventId":4,"eventType":"VERSION_HASH_MISMATCH_ERROR",)"
      R"("payload":{"tableName":"tags__tags","primaryKey":{"id":5},"versionHash":"ab","ignorable":true}})"));
  const auto* m = mismatch->as<DatabaseUserVersionHashMismatchErrorEvent>();
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(mismatch->isError());
  EXPECT_NE(mismatch->as<DatabaseUserErrorEvent>(), nullptr);
  EXPECT_EQ(m->payload().tableName, "tags__tags");
  EXPECT_TRUE(m->payload().ignorable);
  EXPECT_EQ(m->header().originTransactionId, Tsid(77));
  EXPECT_EQ(m->toJson()["payload"].dump(),
            R"({"tableName":"tags__tags","primaryKey":{"id":5},"versionHash":"ab","ignorable":true})");

  auto empty = DatabaseUserEvent::fromJson(
      parseExactJson(R"({"header":{},"userEventId":5,"eventType":"DATABASE_CHANGES","payload":[]})"));
  ASSERT_NE(empty->as<DatabaseUserTransactionChangesEvent>(), nullptr);
  EXPECT_TRUE(empty->as<DatabaseUserTransactionChangesEvent>()->payload().empty());
}

TEST(DatabaseUserEventTest, StrictReadersNameTheClassAndTheKeyAtFault) {
  const std::string changes = R"("header":{},"userEventId":1,"eventType":"DATABASE_CHANGES")";
  const std::string mismatch = R"("header":{},"userEventId":1,"eventType":"VERSION_HASH_MISMATCH_ERROR")";
  struct Case {
    std::string json;
    std::string model;
    std::string key;
  };
  const std::vector<Case> cases = {
      {R"({"header":{},"userEventId":1})", "DatabaseUserEvent", "eventType"},
      {R"({"header":{},"userEventId":1,"eventType":"database_changes","payload":[]})", "DatabaseUserEvent", "eventType"},
      {R"({"header":{},"userEventId":1,"eventType":7})", "DatabaseUserEvent", "eventType"},
      {"{" + changes + "}", "DatabaseUserTransactionChangesEvent", "payload"},
      {"{" + changes + R"(,"payload":{}})", "DatabaseUserTransactionChangesEvent", "payload"},
      {R"({"userEventId":1,"eventType":"GENERAL_ERROR"})", "DatabaseUserErrorEvent", "header"},
      {R"({"header":[],"userEventId":1,"eventType":"GENERAL_ERROR"})", "DatabaseUserErrorEvent", "header"},
      {R"({"header":{},"userEventId":"1","eventType":"GENERAL_ERROR"})", "DatabaseUserErrorEvent", "userEventId"},
      {R"({"header":{},"eventType":"GENERAL_ERROR"})", "DatabaseUserErrorEvent", "userEventId"},
      {R"({"header":{"originTransactionId":"x1"},"userEventId":1,"eventType":"GENERAL_ERROR"})",
       "DatabaseUserEventHeader", "originTransactionId"},
      {R"({"header":{"originDeviceId":5},"userEventId":1,"eventType":"GENERAL_ERROR"})", "DatabaseUserEventHeader",
       "originDeviceId"},
      {"{" + changes + R"(,"payload":[{"header":{"generationSource":"user"},"payload":{}}]})",
       "DatabaseUserChangesEventHeader", "generationSource"},
      {"{" + changes + R"(,"payload":[{"header":{},"payload":{}}]})", "DatabaseUserChangesEventHeader",
       "generationSource"},
      {"{" + changes + R"(,"payload":[{"header":{"generationSource":"USER"},"payload":"x"}]})",
       "DatabaseUserChangesEvent", "payload"},
      {"{" + changes + R"(,"payload":[{"payload":{}}]})", "DatabaseUserChangesEvent", "header"},
      {"{" + mismatch + "}", "DatabaseUserVersionHashMismatchErrorEvent", "payload"},
      {"{" + mismatch + R"(,"payload":{"tableName":"t","primaryKey":{"id":null},"versionHash":"h","ignorable":false}})",
       "DatabaseUserVersionHashMismatchErrorPayloadEvent", "primaryKey"},
      {"{" + mismatch + R"(,"payload":{"tableName":"t","primaryKey":{"id":1},"versionHash":"h"}})",
       "DatabaseUserVersionHashMismatchErrorPayloadEvent", "ignorable"},
      {"{" + mismatch + R"(,"payload":{"primaryKey":{"id":1},"versionHash":"h","ignorable":true}})",
       "DatabaseUserVersionHashMismatchErrorPayloadEvent", "tableName"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    try {
      DatabaseUserEvent::fromJson(parseExactJson(c.json));
      ADD_FAILURE() << "decoded";
    } catch (const JsonModelError& e) {
      EXPECT_EQ(e.model(), c.model);
      EXPECT_EQ(e.key(), c.key);
      EXPECT_NE(std::string(e.what()).find(c.model), std::string::npos);
    }
  }
}

TEST(DatabaseUserEventTest, OneBadElementFailsTheWholeList) {
  const std::string good = R"({"header":{},"userEventId":1,"eventType":"GENERAL_ERROR"})";
  EXPECT_EQ(DatabaseUserEvent::listFromJson(parseExactJson("[" + good + "," + good + "]")).size(), 2u);
  EXPECT_THROW(DatabaseUserEvent::listFromJson(parseExactJson("[" + good + R"(,{"eventType":"GENERAL_ERROR"}])")),
               JsonModelError);
  EXPECT_THROW(DatabaseUserEvent::listFromJson(parseExactJson(good)), JsonTypeError);
}

// Read keeping the unreadable: an element that is no event stands in its place when its identifier can be read,
// is left out with its reason otherwise, and the events around it are read as they are.
TEST(DatabaseUserEventTest, AnUnreadableElementKeepsItsPlaceByItsIdentifierAndTheOthersAreRead) {
  const std::string before = R"({"header":{},"userEventId":1,"eventType":"GENERAL_ERROR"})";
  const std::string after = R"({"header":{"originDeviceId":"dev-2"},"userEventId":3,"eventType":"DATABASE_CHANGES","payload":[]})";
  struct Case {
    const char* name;
    std::string element;
    std::optional<std::int64_t> placeholderId;  // none: left out
    std::optional<DatabaseUserEventType> type;
    std::string reasonHas;
  };
  const Case cases[] = {
      {"unknown type", R"({"header":{},"userEventId":2,"eventType":"ROW_LOCKED"})", 2,
       DatabaseUserEventType::databaseChanges, "ROW_LOCKED"},
      {"malformed change", R"({"header":{},"userEventId":2.0,"eventType":"DATABASE_CHANGES","payload":[{"header":{}}]})",
       2, DatabaseUserEventType::databaseChanges, "DatabaseUserChangesEventHeader"},
      {"malformed mismatch payload",
       R"({"header":{},"userEventId":2,"eventType":"VERSION_HASH_MISMATCH_ERROR","payload":{"tableName":"t"}})", 2,
       DatabaseUserEventType::versionHashMismatchError, "DatabaseUserVersionHashMismatchErrorPayloadEvent"},
      {"header not an object", R"({"header":7,"userEventId":2,"eventType":"GENERAL_ERROR"})", 2,
       DatabaseUserEventType::generalError, "header"},
      {"missing id", R"({"header":{},"eventType":"GENERAL_ERROR"})", std::nullopt, std::nullopt, "userEventId"},
      {"id as text", R"({"header":{},"userEventId":"2","eventType":"ROW_LOCKED"})", std::nullopt, std::nullopt,
       "ROW_LOCKED"},
      {"not an object", R"("event 2")", std::nullopt, std::nullopt, "DatabaseUserEvent"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto list = DatabaseUserEvent::listFromJsonKeepingUnreadable(
        parseExactJson("[" + before + "," + c.element + "," + after + "]"));
    std::vector<std::int64_t> ids;
    for (const auto& event : list.events) ids.push_back(event->userEventId());
    ASSERT_EQ(ids, c.placeholderId ? (std::vector<std::int64_t>{1, *c.placeholderId, 3})
                                   : (std::vector<std::int64_t>{1, 3}));
    EXPECT_NE(list.events.front()->as<DatabaseUserErrorEvent>(), nullptr);
    EXPECT_EQ(list.events.back()->header().originDeviceId, "dev-2");
    std::string reason;
    if (c.placeholderId) {
      EXPECT_TRUE(list.unreadable.empty());
      const auto* placeholder = list.events[1]->as<UndecodableDatabaseUserEvent>();
      ASSERT_NE(placeholder, nullptr);
      EXPECT_EQ(placeholder->eventType(), *c.type);
      // Nothing of an element that could not be read is trusted, its origin least of all.
      EXPECT_EQ(placeholder->header(), DatabaseUserEventHeader{});
      EXPECT_EQ(placeholder->toJson(), parseExactJson(c.element));
      reason = placeholder->reason();
    } else {
      ASSERT_EQ(list.unreadable.size(), 1u);
      reason = list.unreadable.front();
    }
    EXPECT_NE(reason.find(c.reasonHas), std::string::npos) << reason;
    // The strict reader still fails the whole list on it.
    EXPECT_THROW(DatabaseUserEvent::listFromJson(parseExactJson("[" + before + "," + c.element + "," + after + "]")),
                 std::exception);
  }
  EXPECT_THROW(DatabaseUserEvent::listFromJsonKeepingUnreadable(parseExactJson(before)), JsonTypeError);
}

// An answer to a range of identifiers: elements whose identifier cannot be read take the ones their place leaves
// free when those are exactly as many, and are left out when their place does not tell.
TEST(DatabaseUserEventTest, InAnAnsweredRangeAnElementWithoutAReadableIdentifierTakesTheOneItsPlaceLeaves) {
  auto event = [](std::int64_t id) {
    return R"({"header":{},"userEventId":)" + std::to_string(id) + R"(,"eventType":"GENERAL_ERROR"})";
  };
  const std::string bad = R"({"header":{},"userEventId":"x","eventType":"VERSION_HASH_MISMATCH_ERROR"})";
  struct Case {
    const char* name;
    std::vector<std::string> elements;
    std::pair<std::int64_t, std::int64_t> range;
    std::vector<std::int64_t> ids;  // in list order; placeholders included
    std::size_t leftOut;
  };
  const std::vector<Case> cases = {
      {"alone in a range of one", {bad}, {7, 7}, {7}, 0},
      {"first of the range", {bad, event(8)}, {7, 8}, {7, 8}, 0},
      {"last of the range", {event(7), bad}, {7, 8}, {7, 8}, 0},
      {"two between", {event(7), bad, bad, event(10)}, {7, 10}, {7, 8, 9, 10}, 0},
      {"one for two free places", {event(7), bad, event(10)}, {7, 10}, {7, 10}, 1},
      {"two for one free place", {event(7), bad, bad, event(9)}, {7, 9}, {7, 9}, 2},
      {"out of order", {event(9), bad, event(7)}, {7, 9}, {9, 7}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = "[";
    for (const auto& e : c.elements) text += (text.size() > 1 ? "," : "") + e;
    text += "]";
    auto list = DatabaseUserEvent::listFromJsonKeepingUnreadable(parseExactJson(text), c.range);
    std::vector<std::int64_t> ids;
    for (const auto& e : list.events) {
      ids.push_back(e->userEventId());
      if (const auto* placeholder = e->as<UndecodableDatabaseUserEvent>()) {
        EXPECT_EQ(placeholder->eventType(), DatabaseUserEventType::versionHashMismatchError);
        EXPECT_EQ(placeholder->toJson(), parseExactJson(bad));
      }
    }
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(list.unreadable.size(), c.leftOut);
    // Without the range, nothing tells an unreadable identifier.
    EXPECT_EQ(DatabaseUserEvent::listFromJsonKeepingUnreadable(parseExactJson(text)).unreadable.size(),
              static_cast<std::size_t>(std::count(c.elements.begin(), c.elements.end(), bad)));
  }
}

TEST(DatabaseUserEventTest, RejectionTextsNameTheTransactionAndTheType) {
  const Tsid id = Tsid::fromDecimal("389594212254842880");
  DatabaseUserErrorException general(DatabaseUserEventType::generalError, id);
  EXPECT_EQ(std::string(general.what()), "The backend rejected transaction " + id.toString() + " (generalError)");
  VersionHashMismatchErrorException mismatch(std::nullopt);
  EXPECT_EQ(std::string(mismatch.what()), "The backend rejected transaction null (versionHashMismatchError)");
  EXPECT_EQ(mismatch.eventType(), DatabaseUserEventType::versionHashMismatchError);
  EXPECT_EQ(logText(DatabaseUserEventType::generalError), "DatabaseUserEventType.generalError");
}

}  // namespace
}  // namespace veltra::persistence
