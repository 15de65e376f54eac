// Large saves through the backend stand-in: a page of twelve text boxes near the stored-text bound saved at once,
// and tens of thousands of rows written in one transaction, reach the other device, and a small change made after
// each still travels at once. While a device replaces its offline file at the end of a restarted run, the modules'
// reads of that database wait for the new file instead of failing.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "veltra/persistence/database/converters/digested_jsonb.h"
#include "veltra/persistence/database/exceptions/exceptions.h"
#include "veltra/persistence/http_requests/transaction_bounds.h"
#include "veltra/persistence/testing/stand_in_devices.h"

namespace veltra::persistence::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr std::int64_t kLargeDocument = 100, kLargePage = 110;
constexpr const char* kLargeCreated = "1767323045000";

std::string quotedSql(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// A JSON column's value as the application stores it: the value and its digest, as JSONB.
std::string digestedSql(const Json& value) {
  return "jsonb(" + quotedSql(DigestedValue::fromValue(value).toJson().dump()) + ")";
}

Future<std::int64_t> runAll(std::shared_ptr<DatabaseHandle> db, std::vector<std::string> statements) {
  std::int64_t changed = 0;
  for (const auto& statement : statements) changed += co_await db->update(statement);
  co_return changed;
}

class LargeTransactionsTest : public TwoSyncedDevicesTest {
 protected:
  explicit LargeTransactionsTest(std::vector<std::string> backendFlags = {})
      : TwoSyncedDevicesTest(false, {}, std::move(backendFlags)) {}

  std::int64_t commit(SyncedDevice& d, std::vector<std::string> statements) {
    std::function<Future<std::int64_t>(std::shared_ptr<DatabaseHandle>)> write =
        [statements](std::shared_ptr<DatabaseHandle> db) { return runAll(std::move(db), statements); };
    return await<std::int64_t>(d, [&] { return d.logged->transaction<std::int64_t>(write); });
  }
  std::int64_t count(SyncedDevice& d, const std::string& query) {
    auto db = d.connections->offlineDatabase;
    if (!db) return -1;
    auto rows = await<SqlRows>(d, [&] { return db->select(query, {}); });
    return rows.rows.empty() ? -1 : rows.rows.front().integer("n").value_or(-1);
  }
  // The small change made after a large one: it reaches the other device within the bound users notice.
  void expectSmallChangeTravels(std::int64_t id, const std::string& name) {
    commit(*a, {"INSERT INTO tags__tags (id, display_name, normalized_name, color_r_g_b, creation_date, owner_id) "
                "VALUES (" + std::to_string(id) + ", " + quotedSql(name) + ", " + quotedSql(name) + ", 1, " + kLargeCreated + ", 7)"});
    const auto query = "SELECT COUNT(*) AS n FROM tags__tags WHERE display_name = " + quotedSql(name);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(readUntil(*b, [&] { return count(*b, query); }, [](std::int64_t n) { return n == 1; }, 10s), 1)
        << "a small change after the large one did not reach the other device within 10 s";
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  }
};

TEST_F(LargeTransactionsTest, TwelveFullTextBoxesAndFortyThousandRowsReachTheOtherDeviceAndLaterChangesFollow) {
  // The stand-in is busy for seconds with each large request and pings no stream meanwhile: on clocks that ran
  // ahead of real time while the loops wait for it, every device would take its streams for silent, restart its
  // run and apply the large event again, for as long as a loaded machine keeps the stand-in that slow.
  clockStep_ = 20ms;
  goLive();
  if (HasFatalFailure()) return;
  commit(*a, {"INSERT INTO document_manager__free_documents (id, name, owner_id, creation_date, "
              "last_modification_date, format, units, size, pages, artifact_type) VALUES (" +
                  std::to_string(kLargeDocument) + ", 'Large', 7, " + kLargeCreated + ", " + kLargeCreated + ", 'A4', 'MM', " +
                  digestedSql({{"width", 210}, {"height", 297}}) + ", " + digestedSql(Json::array({kLargePage})) +
                  ", 'FREE_DOCUMENT')",
              "INSERT INTO document_manager__free_containers (id, document_id, type, ordered_ids, rect) VALUES (" +
                  std::to_string(kLargePage) + ", " + std::to_string(kLargeDocument) + ", 'PAGE', " +
                  digestedSql(Json::array()) + ", " + digestedSql(Json::object()) + ")"});

  // Twelve boxes of 0.9 MiB each, saved at once: one event of about 11 MB, past what the stream once read.
  std::vector<std::string> boxes;
  Json order = Json::array();
  for (int i = 0; i < 12; ++i) {
    const std::int64_t id = 5000 + i;
    order.push_back(id);
    std::string text(921 * 1024, static_cast<char>('a' + i));
    boxes.push_back("INSERT INTO document_manager__free_doc_elements (id, rect, type, config, container_id, metadata) "
                    "VALUES (" + std::to_string(id) + ", " + digestedSql({{"x", 10}, {"y", 10 + i}, {"w", 80}, {"h", 20}}) +
                    ", 'TEXT', " + digestedSql({{"text", text}}) + ", " + std::to_string(kLargePage) + ", " +
                    digestedSql(Json::object()) + ")");
  }
  boxes.push_back("UPDATE document_manager__free_containers SET ordered_ids = " + digestedSql(order) +
                  " WHERE id = " + std::to_string(kLargePage));
  ASSERT_EQ(commit(*a, boxes), 13);
  const std::string boxesQuery =
      "SELECT COUNT(*) AS n FROM document_manager__free_doc_elements WHERE id BETWEEN 5000 AND 5011 AND "
      "length(json(config)) > 921 * 1024";
  EXPECT_EQ(readUntil(*b, [&] { return count(*b, boxesQuery); }, [](std::int64_t n) { return n == 12; }), 12)
      << "the twelve boxes did not reach the other device";
  expectSmallChangeTravels(900001, "after the boxes");

  // Forty thousand rows in one transaction, as an import makes them.
  ASSERT_EQ(commit(*a, {"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000) "
                        "INSERT INTO tags__tags (id, display_name, normalized_name, color_r_g_b, creation_date, "
                        "owner_id) SELECT 1000000 + i, 'imported ' || i, 'imported ' || i, 1, " +
                        std::string(kLargeCreated) + ", 7 FROM n"}),
            40000);
  const std::string rowsQuery = "SELECT COUNT(*) AS n FROM tags__tags WHERE id > 1000000 AND id <= 1040000";
  // Applying them takes the other device (two sanitized databases) longer than a small change's bound.
  EXPECT_EQ(readUntil(*b, [&] { return count(*b, rowsQuery); }, [](std::int64_t n) { return n == 40000; }, 240s), 40000)
      << "the imported rows did not reach the other device";
  expectSmallChangeTravels(900002, "after the import");
  EXPECT_TRUE(a->controller->tooLargeToSend().empty());
}

// The stand-in takes transactions of at most 64 KiB here, so that one too large to send stays small.
class TooLargeToSendTest : public LargeTransactionsTest {
 protected:
  TooLargeToSendTest() : LargeTransactionsTest({"--max-transaction-bytes", "65536"}) {}
  long told(SyncedDevice& d) { return std::count(d.notices->begin(), d.notices->end(), core::SyncEvent::changeTooLargeToSend); }
};

// The sender is told once, keeps the change, and later changes travel; a restarted run, whose initial sync
// replaces the offline file with the online one, keeps it still, pending and unsent.
TEST_F(TooLargeToSendTest, AChangeTooLargeToSendStaysOnTheDeviceThroughANewOfflineFileAndLaterChangesFollow) {
  // Each refusal of the transaction, by the device's own measure or the stand-in's answer, is logged.
  auto refusals = std::make_shared<int>(0);
  auto listener = platform::logging::LogHub::instance().addListener([refusals](const platform::logging::LogRecord& r) {
    if (r.message.find("is too large to send") != std::string::npos) ++*refusals;
  });
  struct Unlisten {
    platform::logging::ListenerId id;
    ~Unlisten() { platform::logging::LogHub::instance().removeListener(id); }
  } unlisten{listener};
  goLive();
  if (HasFatalFailure()) return;
  const std::string large(80 * 1024, 'L');
  commit(*a, {"INSERT INTO tags__tags (id, display_name, normalized_name, color_r_g_b, creation_date, owner_id) "
              "VALUES (700, " + quotedSql(large) + ", 'large', 1, " + kLargeCreated + ", 7)"});
  ASSERT_TRUE(until([&] { return !a->controller->tooLargeToSend().empty(); })) << a->describe();
  const auto transaction = *a->controller->tooLargeToSend().begin();
  EXPECT_EQ(told(*a), 1);
  expectSmallChangeTravels(900003, "after the large one");
  const int refused = *refusals;

  const std::string keptRow = "SELECT COUNT(*) AS n FROM tags__tags WHERE id = 700 AND length(display_name) = " +
                              std::to_string(large.size());
  const std::string pendingLogs = "SELECT COUNT(*) AS n FROM persistence__change_logs WHERE transaction_id = " +
                                  transaction.toDecimal();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("run " + std::to_string(round + 1));
    const auto noticesBefore = a->notices->size();
    {
      async::Loop::Scope scope(a->loop);
      a->controller->sync().ignore();
    }
    ASSERT_TRUE(until([&] { return a->notices->size() > noticesBefore && a->live(); })) << a->describe();
    EXPECT_EQ(count(*a, keptRow), 1) << "the change too large to send went with the old offline file";
    EXPECT_EQ(count(*a, pendingLogs), 1) << "it is no longer pending";
    EXPECT_EQ(told(*a), 1);
    EXPECT_EQ(*refusals, refused) << "it was sent again";
  }
  EXPECT_EQ(count(*b, "SELECT COUNT(*) AS n FROM tags__tags WHERE id = 700"), 0);
  expectSmallChangeTravels(900004, "after the new offline file");
}

// Reads the tags through the change-logging executor, as a module's service does, until told to stop.
Future<void> readUntilStopped(std::shared_ptr<DatabaseExecutor> executor, std::shared_ptr<bool> stop,
                              std::shared_ptr<int> reads, std::shared_ptr<std::vector<std::string>> failures) {
  std::function<Future<SqlRows>(std::shared_ptr<DatabaseHandle>)> read = [](std::shared_ptr<DatabaseHandle> db) {
    return db->select("SELECT COUNT(*) AS n FROM tags__tags", {});
  };
  while (!*stop) {
    try {
      co_await executor->select<SqlRows>(read);
      ++*reads;
    } catch (const std::exception& e) {
      failures->push_back(e.what());
      co_return;
    }
  }
}

TEST_F(LargeTransactionsTest, ReadsWhileARestartedRunReplacesTheOfflineFileWaitForIt) {
  goLive();
  if (HasFatalFailure()) return;
  auto stop = std::make_shared<bool>(false);
  auto reads = std::make_shared<int>(0);
  auto failures = std::make_shared<std::vector<std::string>>();
  std::optional<Future<void>> reading;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    *stop = false;
    {
      async::Loop::Scope scope(a->loop);
      reading.emplace(readUntilStopped(a->logged, stop, reads, failures));
    }
    // A whole run again, as a restart makes it: its initial sync ends by replacing the offline file.
    const auto noticesBefore = a->notices->size();
    const auto readsBefore = *reads;
    {
      async::Loop::Scope scope(a->loop);
      a->controller->sync().ignore();
    }
    EXPECT_TRUE(until([&] { return a->notices->size() > noticesBefore && a->live(); })) << a->describe();
    *stop = true;
    EXPECT_TRUE(until([&] { return reading->isCompleted(); }));
    EXPECT_GT(*reads, readsBefore) << "the reads went on through the run";
  }
  EXPECT_EQ(*failures, std::vector<std::string>{}) << "a read found no offline database";
}

}  // namespace
}  // namespace veltra::persistence::testing
