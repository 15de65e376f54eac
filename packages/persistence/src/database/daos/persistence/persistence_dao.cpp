#include "veltra/persistence/database/daos/persistence/persistence_dao.h"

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

Future<std::int64_t> PersistenceDao::countDistinctTransactions() const {
  return single(query<std::int64_t>("SELECT COUNT(DISTINCT transaction_id) as count FROM persistence__change_logs", {},
                                    {"persistence__change_logs"}, [](SqlRowRef r) { return r.readInt("count"); }));
}

}  // namespace veltra::persistence
