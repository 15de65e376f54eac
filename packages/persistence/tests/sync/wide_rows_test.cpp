// A peer's row of a million columns, applied on a real encrypted file with the whole schema: it arrives whole, and a
// document table's lists past their bound are refused from the stored bytes when it is read.

#include <gtest/gtest.h>

#include "veltra/persistence/database/converters/stored_json.h"
#include "veltra/persistence/models/documents/element_metadata.h"
#include "veltra/persistence/sync_controller/data_sync_processor.h"
#include "veltra/persistence/sync_controller/events/database_user_event.h"
#include "veltra/persistence/testing/dao_test_support.h"
#include "veltra/persistence/utils/exact_json.h"

namespace veltra::persistence::testing {
namespace {

constexpr std::size_t kColumns = 1000000;

class WideRowsTest : public DaoTest {
 protected:
  WideRowsTest() {
    async::Loop::Scope scope(host.loop);
    DataSyncProcessor::Dependencies deps;
    deps.eventBroker = host.broker;
    deps.databaseExecutor = host.unlogged;
    deps.userId = [] { return std::optional<Tsid>(Tsid(kUser)); };
    deps.deviceId = "device-A";
    processor = std::make_shared<DataSyncProcessor>(deps);
    processor->setInitialSyncCompleted(true);
  }
  // The document and page a table element stands on.
  void storePage() {
    sql("INSERT INTO document_manager__free_documents (id, name, owner_id, creation_date, last_modification_date, "
        "format, units, size, pages, artifact_type) VALUES (60, 'Squad', 9, 0, 0, 'A4', 'PIXELS', "
        "jsonb('{\"width\":794,\"height\":1123}'), jsonb('{\"portrait\":true}'), 'TEMPLATE')");
    sql("INSERT INTO document_manager__free_containers (id, document_id, type, ordered_ids, rect) VALUES (70, 60, "
        "'PAGE', jsonb('[]'), jsonb('{\"x\":0,\"y\":0,\"width\":794,\"height\":1123}'))");
  }

  // One event of one change, as the event stream's text brings it.
  void apply(const std::string& table, std::int64_t id, const std::string& fields) {
    const std::string record = R"({"table":")" + table + R"(","action":"UPSERT","primaryKey":{"id":)" +
                               std::to_string(id) + R"(},"fields":)" + fields + "}";
    auto json = parseExactJson(R"({"header":{"originUserId":1,"originDeviceId":"other"},"userEventId":)" +
                               std::to_string(++lastEvent) +
                               R"(,"eventType":"DATABASE_CHANGES","payload":[{"header":{"generationSource":"SYSTEM"},"payload":)" +
                               record + "}]}");
    auto event = DatabaseUserTransactionChangesEvent::fromJson(json);
    inWindow(host, all(), [&] {
      return processor->inTransactionWithoutForeignKeys(
          DatabaseMode::offline, [p = processor, event] { return p->processDatabaseUserChangesEvent(event); });
    });
    settle();
  }
  // The stored value as the column's reader takes it.
  platform::sql::SqlValue stored(const std::string& table, const std::string& column, std::int64_t id) {
    auto rows = sql("SELECT " + column + " FROM " + table + " WHERE id = ?", sqlArgs(id)).rows;
    if (rows.empty()) return {};
    const auto& value = rows[0].values.at(0);
    if (const auto* bytes = std::get_if<SqlBlob>(&value)) return platform::sql::Blob(bytes->begin(), bytes->end());
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    return {};
  }

  std::int64_t lastEvent = 0;
  std::shared_ptr<DataSyncProcessor> processor;
};

// A JSON text quoted as a change carries a JSON column's value.
std::string quoted(const std::string& json) { return Json(json).dump(); }

// {"1000000": 40, "1000001": 40, ...}: `n` members keyed by column id.
std::string widths(std::size_t n) {
  std::string out = "{";
  for (std::size_t i = 0; i < n; ++i) out += (i ? ",\"" : "\"") + std::to_string(1000000 + i) + "\":40";
  return out + "}";
}

// The row is applied as the event stream brings it (its JSON column as text inside the event's text), and stored
// whole; the open document's reading of it refuses it from the stored bytes' headers.
TEST_F(WideRowsTest, ADocumentTableOfAMillionColumnsFromAPeerIsStoredAndRefusedOnRead) {
  storePage();
  const std::string metadata = R"({"headersWidths":)" + widths(kColumns) + "}";
  apply("document_manager__free_doc_elements", 8001,
        R"({"rect":"{\"left\":0,\"top\":0,\"width\":300,\"height\":90}","type":"table","config":"{}",)"
        R"("container_id":70,"metadata":)" + quoted(metadata) + "}");
  const platform::sql::SqlValue value = stored("document_manager__free_doc_elements", "metadata", 8001);
  const auto* bytes = std::get_if<platform::sql::Blob>(&value);
  ASSERT_TRUE(bytes) << "the row was not stored as JSONB";
  EXPECT_EQ(storedJsonbListSizes(*bytes, {"headersWidths"}).at(0).entries, kColumns) << "the row was not stored whole";
  try {
    (void)modelFromStoredJson<ElementMetadata>(value);
    ADD_FAILURE() << "a table of a million columns was read";
  } catch (const JsonRangeError& e) {
    EXPECT_NE(std::string(e.what()).find("holds 1000000 column widths"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace veltra::persistence::testing
