#include "veltra/persistence/database/daos/persistence/persistence_dao.h"
#include "veltra/platform/sql/table.h"

#include <algorithm>

namespace veltra::persistence {

Future<std::int64_t> PersistenceDao::getLastUserSyncEventId() const {
  return single(query<std::int64_t>("SELECT user_event_id FROM last_user_sync_events WHERE id = 1", {},
                                    {"last_user_sync_events"},
                                    [](SqlRowRef r) { return r.readInt("user_event_id"); }));
}

Future<void> PersistenceDao::updateLastUserEventId(std::int64_t userEventId) const {
  return update(lastUserSyncEvents(), LastUserSyncEventsCompanion{.userEventId = userEventId}, where("id = 1"))
      .then([](std::int64_t) {});
}

Future<void> PersistenceDao::insertDefaultIfNotExists() const {
  return execute("INSERT INTO last_user_sync_events (id, user_event_id) VALUES (1, 0) ON CONFLICT (id) DO NOTHING", {})
      .then([](std::int64_t) {});
}

Future<void> PersistenceDao::deleteChangeLogsByIds(std::vector<std::int64_t> ids) const {
  if (ids.empty()) return Future<void>::value();
  return remove(changeLogs(), isIn("id", ids)).then([](std::int64_t) {});
}

Future<void> PersistenceDao::deleteChangeLogsByTransactionIds(std::vector<Tsid> transactionIds) const {
  if (transactionIds.empty()) return Future<void>::value();
  return remove(changeLogs(), isIn("transaction_id", transactionIds)).then([](std::int64_t) {});
}

Future<std::int64_t> PersistenceDao::updateChangeLogChangesAndVersionHash(std::int64_t id, Json changes,
                                                                          std::optional<std::string> versionHash,
                                                                          std::optional<core::DateTime> squashedAt) const {
  ChangeLogsCompanion values{.changes = std::move(changes), .versionHash = std::move(versionHash),
                             .squashedAt = squashedAt};
  return update(changeLogs(), std::move(values), where("id = ?", id));
}

Future<std::vector<ChangeLog>> PersistenceDao::getUpdatesAfterId(std::int64_t id) const {
  return list(selectWhere(changeLogs(),
                          where("transaction_id IS NOT NULL AND lower(kind) = 'update' AND id > ?", id),
                          "ORDER BY id ASC LIMIT " + std::to_string(kUpdatesBatch)));
}

Future<std::optional<ChangeLog>> PersistenceDao::getLastUpdateChangeLogSquashed() const {
  return singleOrNull(selectWhere(changeLogs(), where("lower(kind) = 'update' AND squashed_at IS NOT NULL"),
                                  "ORDER BY id DESC LIMIT 1"));
}

Future<std::optional<ChangeLog>> PersistenceDao::getLastRecordUpdateBeforeId(std::string table, Json primaryKey,
                                                                             std::int64_t schemaVersion,
                                                                             std::int64_t id) const {
  auto key = ChangeLogsTable::converterobjectPrimaryKey().toSql(primaryKey);
  return singleOrNull(selectWhere(
      changeLogs(),
      where("transaction_id IS NOT NULL AND lower(kind) = 'update' AND \"table\" = ? AND object_primary_key = ? AND "
            "schema_version = ? AND id < ?",
            std::move(table), key, schemaVersion, id),
      "ORDER BY id DESC LIMIT 1"));
}

Future<std::vector<ChangeLog>> PersistenceDao::fetchChangeLogsByTransactionPage(std::int64_t pageSize) const {
  auto table = changeLogs();
  // Pages follow commit order (the change logs' row numbers), not the transaction identifiers: those come from the
  // device's clock, which may have been set back between two sessions, and a later change sent first would be
  // undone by the earlier one at the backend.
  return list(query<ChangeLog>(
      "SELECT * FROM persistence__change_logs\n"
      "WHERE transaction_id IN (\n"
      "  SELECT transaction_id\n"
      "  FROM persistence__change_logs\n"
      "  WHERE transaction_id IS NOT NULL\n"
      "  GROUP BY transaction_id\n"
      "  ORDER BY MIN(id) ASC\n"
      "  LIMIT ? OFFSET ?\n"
      ")\n"
      "ORDER BY id ASC",
      bound(pageSize, 0), {"persistence__change_logs"}, [table](SqlRowRef r) { return table->map(r); }));
}

namespace {

// Made on first use, not with the schema: the device's own bookkeeping, never in a snapshot or an event. `seq`
// keeps the order they were written in; the change log's own id may be reused once its row is gone.
void createSentTable(platform::sql::QueryExecutor& q) {
  q.runCustom(
      "CREATE TABLE IF NOT EXISTS persistence__sent_change_logs (seq INTEGER PRIMARY KEY, id INTEGER NOT NULL, "
      "creation_date INTEGER NOT NULL, kind TEXT NOT NULL, \"table\" TEXT NOT NULL, transaction_id INTEGER NOT NULL, "
      "object_primary_key TEXT NOT NULL, changes TEXT NOT NULL, version_hash TEXT, schema_version INTEGER NOT NULL, "
      "squashed_at INTEGER, resends INTEGER NOT NULL DEFAULT 0)",
      {});
  q.runCustom("CREATE INDEX IF NOT EXISTS idx_sent_change_logs_transaction ON persistence__sent_change_logs "
              "(transaction_id)",
              {});
  // The refusals behind a re-send still pending: a device stopped before it went out goes on counting from there.
  q.runCustom("CREATE TABLE IF NOT EXISTS persistence__resend_counts (transaction_id INTEGER PRIMARY KEY, "
              "resends INTEGER NOT NULL)",
              {});
}

bool hasTable(platform::sql::QueryExecutor& q, const char* name) {
  return !q.runSelect("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?",
                      {platform::sql::SqlValue(std::string(name))})
              .empty();
}

bool hasSentTable(platform::sql::QueryExecutor& q) { return hasTable(q, "persistence__sent_change_logs"); }
bool hasCountTable(platform::sql::QueryExecutor& q) { return hasTable(q, "persistence__resend_counts"); }

using platform::sql::placeholders;

platform::sql::Args idArgs(const std::vector<Tsid>& ids) {
  platform::sql::Args args;
  for (const auto& id : ids) args.emplace_back(id.toLong());
  return args;
}

}  // namespace

const char* const PersistenceDao::kSentChangeLogsTable = "persistence__sent_change_logs";
const char* const PersistenceDao::kResendCountsTable = "persistence__resend_counts";

Future<void> PersistenceDao::moveChangeLogsToSent(std::vector<Tsid> transactionIds, std::int64_t resends) const {
  if (transactionIds.empty()) return Future<void>::value();
  auto kept = write<void>([transactionIds, resends](Executor& q) {
    createSentTable(q);
    const auto in = "transaction_id IN (" + placeholders(transactionIds.size()) + ")";
    auto args = idArgs(transactionIds);
    args.insert(args.begin(), platform::sql::SqlValue(resends));
    q.runInsert(
        "INSERT INTO persistence__sent_change_logs (id, creation_date, kind, \"table\", transaction_id, "
        "object_primary_key, changes, version_hash, schema_version, squashed_at, resends) SELECT id, creation_date, "
        "kind, \"table\", transaction_id, object_primary_key, changes, version_hash, schema_version, squashed_at, "
        "MAX(?, COALESCE((SELECT r.resends FROM persistence__resend_counts r WHERE r.transaction_id = "
        "persistence__change_logs.transaction_id), 0)) FROM persistence__change_logs WHERE " + in + " ORDER BY id",
        args);
    // The count now travels with the copy.
    q.runUpdate("DELETE FROM persistence__resend_counts WHERE " + in, idArgs(transactionIds));
    q.runUpdate("DELETE FROM persistence__sent_change_logs WHERE transaction_id NOT IN (SELECT transaction_id FROM "
                "persistence__sent_change_logs GROUP BY transaction_id ORDER BY MAX(seq) DESC LIMIT " +
                    std::to_string(kSentKept) + ")",
                {});
  });
  // The pending ones go through the table's own delete, so that what watches them hears of it.
  auto ids = std::move(transactionIds);
  return kept.then([self = *this, ids]() { return self.deleteChangeLogsByTransactionIds(ids); });
}

Future<std::optional<SentChangeLogs>> PersistenceDao::getSentChangeLogs(Tsid transactionId) const {
  auto table = changeLogs();
  return read<std::optional<SentChangeLogs>>([table, transactionId](Executor& q) -> std::optional<SentChangeLogs> {
    if (!hasSentTable(q)) return std::nullopt;
    auto rows = q.runSelect("SELECT * FROM persistence__sent_change_logs WHERE transaction_id = ? ORDER BY seq",
                            {platform::sql::SqlValue(transactionId.toLong())});
    if (rows.empty()) return std::nullopt;
    SentChangeLogs out;
    for (const auto& row : rows) {
      out.changeLogs.push_back(table->map(row));
      out.resends = std::max(out.resends, row.readInt("resends"));
    }
    return out;
  });
}

Future<void> PersistenceDao::deleteSentChangeLogs(std::vector<Tsid> transactionIds) const {
  if (transactionIds.empty()) return Future<void>::value();
  return write<void>([transactionIds](Executor& q) {
    const auto in = "transaction_id IN (" + placeholders(transactionIds.size()) + ")";
    if (hasSentTable(q)) q.runUpdate("DELETE FROM persistence__sent_change_logs WHERE " + in, idArgs(transactionIds));
    if (hasCountTable(q)) q.runUpdate("DELETE FROM persistence__resend_counts WHERE " + in, idArgs(transactionIds));
  });
}

Future<void> PersistenceDao::keepResendCount(Tsid transactionId, std::int64_t resends) const {
  return write<void>([transactionId, resends](Executor& q) {
    createSentTable(q);
    q.runInsert("INSERT OR REPLACE INTO persistence__resend_counts (transaction_id, resends) VALUES (?, ?)",
                {platform::sql::SqlValue(transactionId.toLong()), platform::sql::SqlValue(resends)});
  });
}

Future<std::int64_t> PersistenceDao::getResendCount(Tsid transactionId) const {
  return read<std::int64_t>([transactionId](Executor& q) {
    std::int64_t out = 0;
    const platform::sql::Args id{platform::sql::SqlValue(transactionId.toLong())};
    if (hasCountTable(q)) {
      for (const auto& row :
           q.runSelect("SELECT resends FROM persistence__resend_counts WHERE transaction_id = ?", id)) {
        out = std::max(out, row.readInt("resends"));
      }
    }
    if (hasSentTable(q)) {
      for (const auto& row : q.runSelect("SELECT MAX(resends) AS resends FROM persistence__sent_change_logs WHERE "
                                         "transaction_id = ? GROUP BY transaction_id",
                                         id)) {
        out = std::max(out, row.readInt("resends"));
      }
    }
    return out;
  });
}

Future<void> PersistenceDao::createSentTables() const {
  return write<void>([](Executor& q) { createSentTable(q); });
}

Future<std::int64_t> PersistenceDao::countDistinctTransactions() const {
  return single(query<std::int64_t>("SELECT COUNT(DISTINCT transaction_id) as count FROM persistence__change_logs", {},
                                    {"persistence__change_logs"}, [](SqlRowRef r) { return r.readInt("count"); }));
}

}  // namespace veltra::persistence
