#pragma once
// The synchronisation's bookkeeping: the change logs the triggers record and the identifier of the last backend
// user event applied locally. Neither table has change-log triggers, so nothing here is change logged.

#include "veltra/persistence/database/daos/database_accessor.h"
#include "veltra/persistence/sync_controller/refused_resend.h"
#include "veltra/persistence/tables/last_user_sync_events.h"
#include "veltra/persistence/tables/persistence__change_logs.h"

namespace veltra::persistence {

class PersistenceDao : public DatabaseAccessor {
 public:
  using DatabaseAccessor::DatabaseAccessor;

  static constexpr int kUpdatesBatch = 1000;

  std::shared_ptr<const ChangeLogsTable> changeLogs() const { return tables().changeLogs(); }
  std::shared_ptr<const LastUserSyncEventsTable> lastUserSyncEvents() const { return tables().lastUserSyncEvents(); }

  // Fails when the one row is missing.
  Future<std::int64_t> getLastUserSyncEventId() const;
  Future<void> updateLastUserEventId(std::int64_t userEventId) const;
  Future<void> insertDefaultIfNotExists() const;

  Future<void> deleteChangeLogsByIds(std::vector<std::int64_t> ids) const;
  Future<void> deleteChangeLogsByTransactionIds(std::vector<Tsid> transactionIds) const;
  Future<std::int64_t> updateChangeLogChangesAndVersionHash(std::int64_t id, Json changes,
                                                            std::optional<std::string> versionHash,
                                                            std::optional<core::DateTime> squashedAt) const;
  // Committed updates after `id`, oldest first, at most kUpdatesBatch.
  Future<std::vector<ChangeLog>> getUpdatesAfterId(std::int64_t id) const;
  Future<std::optional<ChangeLog>> getLastUpdateChangeLogSquashed() const;
  // The primary key is compared by its stored JSON text.
  Future<std::optional<ChangeLog>> getLastRecordUpdateBeforeId(std::string table, Json primaryKey,
                                                               std::int64_t schemaVersion, std::int64_t id) const;
  // Every change log of the `pageSize` earliest committed transactions, in the order they were written. Commit
  // order is row order, not identifier order: the identifiers come from a clock that may have been set back.
  Future<std::vector<ChangeLog>> fetchChangeLogsByTransactionPage(std::int64_t pageSize) const;
  Future<std::int64_t> countDistinctTransactions() const;

  // The backend received these transactions: their change logs leave the pending ones and are kept, in one
  // step, so that a device stopped before the backend's word on them still has them to send again what survives
  // a refusal. Only the latest kSentKept transactions are kept.
  static constexpr int kSentKept = 256;
  static const char* const kSentChangeLogsTable;
  Future<void> moveChangeLogsToSent(std::vector<Tsid> transactionIds, std::int64_t resends) const;
  // None when nothing is kept for it.
  Future<std::optional<SentChangeLogs>> getSentChangeLogs(Tsid transactionId) const;
  // Drops the kept copies and the pending re-sends' counts of these transactions.
  Future<void> deleteSentChangeLogs(std::vector<Tsid> transactionIds) const;
  // The refusals behind a re-send written as pending; markSent takes it over into the kept copy.
  static const char* const kResendCountsTable;
  Future<void> keepResendCount(Tsid transactionId, std::int64_t resends) const;
  // The refusals behind the transaction, pending or kept as sent; 0 when none is known.
  Future<std::int64_t> getResendCount(Tsid transactionId) const;
  // The tables of the kept copies and counts, for rows carried into a new file.
  Future<void> createSentTables() const;
};

}  // namespace veltra::persistence
