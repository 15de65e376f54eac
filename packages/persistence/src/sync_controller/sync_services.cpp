#include "veltra/persistence/sync_controller/sync_services.h"

#include "veltra/persistence/database/daos/database_accessor.h"
#include "veltra/persistence/database/daos/persistence/persistence_dao.h"
#include "veltra/persistence/database/database_connection/database_executor.h"
#include "veltra/persistence/http_requests/backend_http_requests.h"
#include "veltra/persistence/sync_controller/data_sync_processor.h"
#include "veltra/persistence/tables/persistence__change_logs.h"
#include "veltra/platform/sql/table.h"

namespace veltra::persistence {

namespace {

class ConnectionsFiles final : public SyncDatabaseFiles {
 public:
  explicit ConnectionsFiles(std::shared_ptr<DatabaseConnections> connections) : connections_(std::move(connections)) {}
  platform::async::Stream<DatabaseStatus> statusStream() override { return connections_->stream(); }
  Future<bool> databaseExists(DatabaseMode mode) override { return connections_->databaseExists(mode); }
  Future<void> duplicateDatabase(DuplicateOperation operation) override {
    return connections_->duplicateDatabase(operation);
  }
  Future<void> createDatabaseConnection(DatabaseMode mode) override {
    return connections_->createDatabaseConnection(mode);
  }
  Future<void> deleteDatabase(DatabaseMode mode) override { return connections_->deleteDatabase(mode); }
  bool isOfflineOpen() const override { return connections_->offlineDatabase != nullptr; }
  void holdOfflineForSwap() override { connections_->holdOfflineForSwap(); }
  void releaseOfflineAfterSwap() override { connections_->releaseOfflineAfterSwap(); }

 private:
  std::shared_ptr<DatabaseConnections> connections_;
};

class RequestsBackend final : public SyncBackend {
 public:
  explicit RequestsBackend(std::shared_ptr<BackendHttpRequests> requests) : requests_(std::move(requests)) {}
  Future<SendOutcome> sendOnlineChanges(std::vector<ChangeLog> changeLogs,
                                        platform::http::CancelToken cancelToken) override {
    auto requests = requests_;
    auto outcome = SendOutcome::accepted;
    try {
      co_await requests->sendOnlineChanges(std::move(changeLogs), cancelToken);
    } catch (const TransactionAlreadyAcceptedException&) {
      outcome = SendOutcome::alreadyAccepted;
    } catch (const TransactionTooLargeException& e) {
      // An answer, not a failure to retry: the same transaction is as large the next time.
      platform::logging::Logger("BackendHttpRequests").severe(e.what());
      outcome = SendOutcome::tooLarge;
    }
    co_return outcome;
  }
  Future<std::vector<DatabaseUserEventPtr>> getMissingEvents(std::int64_t startId, std::int64_t endId) override {
    return requests_->getMissingEvents(startId, endId);
  }

 private:
  std::shared_ptr<BackendHttpRequests> requests_;
};

class SseEventSource final : public SyncEventSource {
 public:
  SseEventSource(std::shared_ptr<platform::http::SseClient> client,
                 std::function<std::shared_ptr<platform::http::HttpClient>()> authenticated)
      : client_(std::move(client)), authenticated_(std::move(authenticated)) {}
  Future<void> connect(std::string pathAndQuery, platform::http::SseClient::Handlers handlers) override {
    auto adapter = platform::http::clientAdapter(authenticated_());
    return client_->connect(std::move(pathAndQuery), std::move(adapter), std::move(handlers));
  }
  Future<void> disconnect() override { return client_->disconnect(); }

 private:
  std::shared_ptr<platform::http::SseClient> client_;
  std::function<std::shared_ptr<platform::http::HttpClient>()> authenticated_;
};

// The two reads of the oldest pending transaction, added to the change-log access object's frame.
class PendingTransactionQueries final : public DatabaseAccessor {
 public:
  using DatabaseAccessor::DatabaseAccessor;

  // The earliest committed, by the change logs' row numbers: a transaction writes all its rows before the next one
  // can write, so the first row names it. Its identifier cannot tell: it is made from the device's clock, which
  // may have been set back between two sessions, and a later change sent first would be undone by the earlier.
  Future<std::optional<Tsid>> oldestTransactionId(std::vector<Tsid> excluded) const {
    Condition condition = where("transaction_id IS NOT NULL");
    if (!excluded.empty()) condition = condition && !isIn("transaction_id", excluded);
    return singleOrNull(query<Tsid>("SELECT transaction_id FROM persistence__change_logs WHERE " + condition.sql +
                                        " ORDER BY id ASC LIMIT 1",
                                    condition.args, {"persistence__change_logs"},
                                    [](SqlRowRef r) { return Tsid(r.readInt("transaction_id")); }));
  }
  // Creation order, then identifier: two change logs of one statement share their creation time.
  Future<std::vector<ChangeLog>> transactionChangeLogs(Tsid transactionId) const {
    return list(selectWhere(tables().changeLogs(), where("transaction_id = ?", transactionId),
                            "ORDER BY creation_date ASC, id ASC"));
  }
};

Future<std::optional<PendingTransaction>> readOldestPending(std::shared_ptr<DatabaseHandle> db,
                                                            std::vector<Tsid> excluded) {
  auto queries = db->accessObject<PendingTransactionQueries>();
  auto id = co_await queries->oldestTransactionId(std::move(excluded));
  if (!id) co_return std::nullopt;
  auto logs = co_await queries->transactionChangeLogs(*id);
  co_return PendingTransaction{*id, std::move(logs)};
}

}  // namespace

struct KeptTransactions {
  // One row a kept transaction wrote, as the offline database held it; none: the transaction deleted it.
  struct Row {
    std::string table;
    std::vector<std::string> keyColumns;
    SqlArgs key;
    std::shared_ptr<const std::vector<std::string>> columns;
    std::optional<SqlRow> values;
  };
  std::vector<Row> rows;
  SqlRows changeLogs;
  // The device's copies of what it sent and the refusals behind its pending re-sends: its own bookkeeping, which
  // no other file holds, still needed by a refusal that comes after the new file.
  SqlRows sent;
  SqlRows resendCounts;
};

namespace {

std::string quotedName(const std::string& name) { return platform::sql::quoteIdentifier(name); }

SqlValue keyValue(const Json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number()) return value.get<double>();
  if (value.is_null()) return nullptr;
  return value.dump();
}

std::string keyCondition(const std::vector<std::string>& columns) {
  std::string out;
  for (const auto& c : columns) out += (out.empty() ? "" : " AND ") + quotedName(c) + " = ?";
  return out;
}

using platform::sql::placeholders;

// A table made on first use, whole, in the order it was written; no rows when it was never made.
Future<SqlRows> readBookkeeping(std::shared_ptr<DatabaseHandle> db, std::string table) {
  auto made = co_await db->select("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", sqlArgs(table));
  if (made.empty()) co_return SqlRows{};
  co_return co_await db->select("SELECT * FROM " + quotedName(table) + " ORDER BY rowid ASC");
}

// Writes the rows into the table, leaving out the column `skipped` (given again by the table).
Future<void> writeBookkeeping(std::shared_ptr<DatabaseHandle> db, std::string table, const SqlRows& rows,
                              std::string skipped) {
  if (rows.empty()) co_return;
  const auto& columns = *rows.columns;
  std::string into;
  std::size_t count = 0;
  for (const auto& c : columns) {
    if (c == skipped) continue;
    into += (into.empty() ? "" : ", ") + quotedName(c);
    ++count;
  }
  // One round trip: a large transaction's copy holds as many rows as it changed.
  const auto statement = "INSERT OR REPLACE INTO " + quotedName(table) + " (" + into + ") VALUES (" +
                         placeholders(count) + ")";
  SqlBatch inserts;
  inserts.reserve(rows.size());
  for (const auto& row : rows.rows) {
    SqlArgs values;
    for (std::size_t i = 0; i < columns.size() && i < row.values.size(); ++i) {
      if (columns[i] != skipped) values.push_back(row.values[i]);
    }
    inserts.push_back(BatchStatement{statement, std::move(values)});
  }
  co_await db->batch(std::move(inserts));
}

Future<std::shared_ptr<KeptTransactions>> readKeptRows(std::shared_ptr<DatabaseHandle> db, std::vector<Tsid> ids) {
  auto kept = std::make_shared<KeptTransactions>();
  SqlArgs idArgs;
  for (const auto& id : ids) idArgs.push_back(id.toLong());
  if (!ids.empty()) {
    kept->changeLogs = co_await db->select("SELECT * FROM persistence__change_logs WHERE transaction_id IN (" +
                                               placeholders(ids.size()) + ") ORDER BY id ASC",
                                           idArgs);
  }
  kept->sent = co_await readBookkeeping(db, PersistenceDao::kSentChangeLogsTable);
  kept->resendCounts = co_await readBookkeeping(db, PersistenceDao::kResendCountsTable);
  if (kept->changeLogs.empty() && kept->sent.empty() && kept->resendCounts.empty()) co_return nullptr;
  auto queries = db->accessObject<PendingTransactionQueries>();
  std::set<std::string> seen;
  for (const auto& id : ids) {
    for (const auto& log : co_await queries->transactionChangeLogs(id)) {
      if (!log.objectPrimaryKey.is_object() || log.objectPrimaryKey.empty()) continue;
      if (!seen.insert(log.table + "\n" + log.objectPrimaryKey.dump()).second) continue;
      KeptTransactions::Row row;
      row.table = log.table;
      for (const auto& [column, value] : log.objectPrimaryKey.items()) {
        row.keyColumns.push_back(column);
        row.key.push_back(keyValue(value));
      }
      auto now = co_await db->select("SELECT * FROM " + quotedName(row.table) + " WHERE " + keyCondition(row.keyColumns),
                                     row.key);
      row.columns = now.columns;
      if (!now.rows.empty()) row.values = now.rows.front();
      kept->rows.push_back(std::move(row));
    }
  }
  co_return kept;
}

Future<void> writeKeptRows(std::shared_ptr<DatabaseHandle> db, std::shared_ptr<KeptTransactions> kept) {
  // Rows of one transaction may refer to each other in any order; the commit checks them all.
  co_await db->customStatement("PRAGMA defer_foreign_keys = ON");
  for (const auto& row : kept->rows) {
    const auto where = keyCondition(row.keyColumns);
    if (!row.values) {
      co_await db->update("DELETE FROM " + quotedName(row.table) + " WHERE " + where, row.key);
      continue;
    }
    const auto& columns = *row.columns;
    std::string sets;
    for (const auto& c : columns) sets += (sets.empty() ? "" : ", ") + quotedName(c) + " = ?";
    SqlArgs args = row.values->values;
    args.insert(args.end(), row.key.begin(), row.key.end());
    auto changed = co_await db->update("UPDATE " + quotedName(row.table) + " SET " + sets + " WHERE " + where, args);
    if (changed > 0) continue;
    std::string names;
    for (const auto& c : columns) names += (names.empty() ? "" : ", ") + quotedName(c);
    co_await db->update("INSERT INTO " + quotedName(row.table) + " (" + names + ") VALUES (" +
                            placeholders(columns.size()) + ")",
                        row.values->values);
  }
  // The new file numbers its own change logs: the kept ones take the next numbers, in their order.
  static const std::vector<std::string> none;
  const auto& logColumns = kept->changeLogs.columns ? *kept->changeLogs.columns : none;
  std::string names;
  std::size_t taken = 0;
  for (const auto& c : logColumns) {
    if (c == "id") continue;
    names += (names.empty() ? "" : ", ") + quotedName(c);
    ++taken;
  }
  for (const auto& log : kept->changeLogs.rows) {
    SqlArgs values;
    for (std::size_t i = 0; i < logColumns.size() && i < log.values.size(); ++i) {
      if (logColumns[i] != "id") values.push_back(log.values[i]);
    }
    co_await db->update("INSERT INTO persistence__change_logs (" + names + ") VALUES (" + placeholders(taken) + ")",
                        values);
  }
  if (kept->sent.empty() && kept->resendCounts.empty()) co_return;
  co_await db->accessObject<PersistenceDao>()->createSentTables();
  // The copies in their order; `seq` is given again by the new table.
  co_await writeBookkeeping(db, PersistenceDao::kSentChangeLogsTable, kept->sent, "seq");
  co_await writeBookkeeping(db, PersistenceDao::kResendCountsTable, kept->resendCounts, "");
}

// A change log's row as the INSERT below binds it. Braced lists are kept out of the coroutine below: GCC 12 cannot
// keep the array behind one in a coroutine's frame ("array used as initializer").
SqlArgs changeLogArgs(const ChangeLog& log) {
  const char* kind = log.kind == core::UpdateKind::insert ? "INSERT"
                     : log.kind == core::UpdateKind::update ? "UPDATE"
                                                            : "DELETE";
  return SqlArgs{SqlValue(std::string(kind)), SqlValue(log.table),
                 log.transactionId ? SqlValue(log.transactionId->toLong()) : SqlValue(nullptr),
                 SqlValue(log.objectPrimaryKey.dump()), SqlValue(log.changes.dump()),
                 log.versionHash ? SqlValue(*log.versionHash) : SqlValue(nullptr), SqlValue(log.schemaVersion)};
}

// The refused transaction's change logs out, the re-sent ones in, in the order given (their row numbers are the
// order they are sent in).
Future<void> replaceLogs(std::shared_ptr<DatabaseHandle> db, Tsid refused, std::vector<ChangeLog> resend,
                         std::int64_t resends) {
  co_await db->accessObject<PersistenceDao>()->deleteChangeLogsByTransactionIds(std::vector<Tsid>(1, refused));
  co_await db->accessObject<PersistenceDao>()->deleteSentChangeLogs(std::vector<Tsid>(1, refused));
  for (const auto& log : resend) {
    co_await db->insert("INSERT INTO persistence__change_logs (kind, \"table\", transaction_id, object_primary_key, "
                        "changes, version_hash, schema_version) VALUES (?, ?, ?, ?, ?, ?, ?)",
                        changeLogArgs(log));
  }
  if (!resend.empty() && resend.front().transactionId) {
    co_await db->accessObject<PersistenceDao>()->keepResendCount(*resend.front().transactionId, resends);
  }
}

Future<void> deleteDecided(std::shared_ptr<DatabaseHandle> db, Tsid transactionId) {
  co_await db->accessObject<PersistenceDao>()->deleteChangeLogsByTransactionIds(std::vector<Tsid>(1, transactionId));
  co_await db->accessObject<PersistenceDao>()->deleteSentChangeLogs(std::vector<Tsid>(1, transactionId));
}

class UnloggedChangeStore final : public SyncChangeStore {
 public:
  explicit UnloggedChangeStore(std::shared_ptr<DatabaseExecutor> executor) : executor_(std::move(executor)) {}

  Future<std::optional<PendingTransaction>> oldestPendingTransaction(std::set<Tsid> excluded) override {
    std::vector<Tsid> ids(excluded.begin(), excluded.end());
    return executor_->selectByDatabaseMode<std::optional<PendingTransaction>>(
        [ids](std::shared_ptr<DatabaseHandle> db) { return readOldestPending(std::move(db), ids); },
        DatabaseMode::offline);
  }
  Future<void> deleteTransaction(Tsid transactionId) override {
    return executor_->transactionByDatabaseMode<void>([transactionId](std::shared_ptr<DatabaseHandle> db) {
      return deleteDecided(std::move(db), transactionId);
    });
  }
  Future<void> markSent(Tsid transactionId, std::int64_t resends) override {
    return executor_->transactionByDatabaseMode<void>([transactionId, resends](std::shared_ptr<DatabaseHandle> db) {
      return db->accessObject<PersistenceDao>()->moveChangeLogsToSent({transactionId}, resends);
    });
  }
  Future<void> forgetSent(std::vector<Tsid> transactionIds) override {
    return executor_->transactionByDatabaseMode<void>([transactionIds](std::shared_ptr<DatabaseHandle> db) {
      return db->accessObject<PersistenceDao>()->deleteSentChangeLogs(transactionIds);
    });
  }
  Future<std::optional<SentChangeLogs>> sentChangeLogs(Tsid transactionId) override {
    return executor_->selectByDatabaseMode<std::optional<SentChangeLogs>>(
        [transactionId](std::shared_ptr<DatabaseHandle> db) {
          return db->accessObject<PersistenceDao>()->getSentChangeLogs(transactionId);
        },
        DatabaseMode::offline);
  }
  Future<std::shared_ptr<KeptTransactions>> readKept(std::set<Tsid> transactions) override {
    std::vector<Tsid> ids(transactions.begin(), transactions.end());
    // On the writer, in one transaction: the rows and their change logs as of one moment.
    return executor_->transactionByDatabaseMode<std::shared_ptr<KeptTransactions>>(
        [ids](std::shared_ptr<DatabaseHandle> db) { return readKeptRows(std::move(db), ids); });
  }
  Future<void> writeKept(std::shared_ptr<KeptTransactions> kept) override {
    return executor_->transactionByDatabaseMode<void>(
        [kept](std::shared_ptr<DatabaseHandle> db) { return writeKeptRows(std::move(db), kept); });
  }
  Future<std::vector<ChangeLog>> transactionChangeLogs(Tsid transactionId) override {
    return executor_->selectByDatabaseMode<std::vector<ChangeLog>>(
        [transactionId](std::shared_ptr<DatabaseHandle> db) {
          return db->accessObject<PendingTransactionQueries>()->transactionChangeLogs(transactionId);
        },
        DatabaseMode::offline);
  }
  Future<void> replaceTransaction(Tsid refused, std::vector<ChangeLog> resend, std::int64_t resends) override {
    return executor_->transactionByDatabaseMode<void>([refused, resend, resends](std::shared_ptr<DatabaseHandle> db) {
      return replaceLogs(std::move(db), refused, resend, resends);
    });
  }
  Future<std::int64_t> resendsBehind(Tsid transactionId) override {
    return executor_->selectByDatabaseMode<std::int64_t>(
        [transactionId](std::shared_ptr<DatabaseHandle> db) {
          return db->accessObject<PersistenceDao>()->getResendCount(transactionId);
        },
        DatabaseMode::offline);
  }
  Future<std::int64_t> lastUserSyncEventId(DatabaseMode mode) override {
    return executor_->selectByDatabaseMode<std::int64_t>(
        [](std::shared_ptr<DatabaseHandle> db) { return db->accessObject<PersistenceDao>()->getLastUserSyncEventId(); },
        mode);
  }

 private:
  std::shared_ptr<DatabaseExecutor> executor_;
};

class ProcessorBinding final : public SyncEventProcessor {
 public:
  explicit ProcessorBinding(std::shared_ptr<DataSyncProcessor> processor) : processor_(std::move(processor)) {}
  bool initialSyncCompleted() const override { return processor_->initialSyncCompleted(); }
  void setInitialSyncCompleted(bool completed) override { processor_->setInitialSyncCompleted(completed); }
  Future<void> inTransactionWithoutForeignKeys(DatabaseMode mode, std::function<Future<void>()> body) override {
    return processor_->inTransactionWithoutForeignKeys(mode, std::move(body));
  }
  Future<void> processDatabaseUserChangesEvent(DatabaseMode mode, DatabaseUserEventPtr event) override {
    return processor_->processDatabaseUserChangesEvent(mode, std::move(event));
  }
  Future<std::optional<std::string>> getCurrentRecordVersionHash(DatabaseMode mode, std::string table,
                                                                 Json primaryKey) override {
    return processor_->getCurrentRecordVersionHash(mode, std::move(table), std::move(primaryKey));
  }
  Future<void> saveDatabaseErrorUserEventId(DatabaseMode mode, DatabaseUserEventPtr event) override {
    return processor_->saveDatabaseErrorUserEventId(mode, std::move(event));
  }
  Future<void> setAsideUserEvent(DatabaseMode mode, DatabaseUserEventPtr event) override {
    return processor_->setAsideUserEvent(mode, std::move(event));
  }
  Future<std::optional<HeldRow>> getHeldRow(DatabaseMode mode, std::string table, Json primaryKey) override {
    return processor_->getHeldRow(mode, std::move(table), std::move(primaryKey));
  }

 private:
  std::shared_ptr<DataSyncProcessor> processor_;
};

}  // namespace

std::shared_ptr<SyncDatabaseFiles> syncDatabaseFiles(std::shared_ptr<DatabaseConnections> connections) {
  return std::make_shared<ConnectionsFiles>(std::move(connections));
}

std::shared_ptr<SyncBackend> syncBackend(std::shared_ptr<BackendHttpRequests> requests) {
  return std::make_shared<RequestsBackend>(std::move(requests));
}

std::shared_ptr<SyncEventSource> syncEventSource(
    std::shared_ptr<platform::http::SseClient> client,
    std::function<std::shared_ptr<platform::http::HttpClient>()> authenticatedClient) {
  return std::make_shared<SseEventSource>(std::move(client), std::move(authenticatedClient));
}

std::shared_ptr<SyncChangeStore> syncChangeStore(std::shared_ptr<DatabaseExecutor> unlogged) {
  if (!unlogged || unlogged->withLog) throw std::invalid_argument("The change store needs an executor without change logging");
  return std::make_shared<UnloggedChangeStore>(std::move(unlogged));
}

std::shared_ptr<SyncEventProcessor> syncEventProcessor(std::shared_ptr<DataSyncProcessor> processor) {
  return std::make_shared<ProcessorBinding>(std::move(processor));
}

}  // namespace veltra::persistence
