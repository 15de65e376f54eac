#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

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
