#pragma once
// Writes the backend's changes into the local database of the executor's mode, without change logging, in
// the order of the user's event sequence, and announces the rows written to the offline database once the
// initial sync has finished.
//
// Only synchronised tables are written: the tables of the schema-entity map and the physical user-defined
// tables ("dynamic_database__dynamic_<digits>", the whole name). The change-log and sync-state tables, and any
// other name, fail the change. Identifiers are quoted and every value is bound. The queries watched on any
// connection of the file run again when the pass commits, so no write notifies a connection of its own.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "veltra/persistence/database/converters/json.h"
#include "veltra/persistence/database/exceptions/exceptions.h"
#include "veltra/persistence/sync_controller/events/database_user_event.h"
#include "veltra/persistence/sync_controller/refused_resend.h"
#include "veltra/persistence/database/database_connection/database_connections.h"
#include "veltra/persistence/sync_controller/table_update_event.h"
#include "veltra/platform/async/future.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::core {
class EventBroker;
}

namespace veltra::persistence {

class DatabaseExecutor;
class DatabaseHandle;
class DynamicDatabaseManager;

// A change record that cannot be applied: names the change's position in its event, its table, its key and the
// cause. `refused` when the record itself cannot be stored (malformed, unknown names, a value its column cannot
// hold): applying it again fails the same way, unlike a failure of the database.
class ServerChangeException : public PersistenceException {
 public:
  ServerChangeException(std::size_t index, std::string table, const std::string& cause, std::string primaryKey = "null",
                        bool refused = false)
      : PersistenceException("Change[" + std::to_string(index) + "] of table " + table + ": " + cause),
        index_(index),
        table_(std::move(table)),
        primaryKey_(std::move(primaryKey)),
        refused_(refused) {}
  std::size_t index() const { return index_; }
  const std::string& table() const { return table_; }
  // The record's "primaryKey" as JSON text.
  const std::string& primaryKey() const { return primaryKey_; }
  bool refused() const { return refused_; }

 private:
  std::size_t index_;
  std::string table_;
  std::string primaryKey_;
  bool refused_;
};

// Whether server changes may write this table at all.
bool isSynchronisedTable(const std::string& tableName);

class DataSyncProcessor : public std::enable_shared_from_this<DataSyncProcessor> {
 public:
  struct Dependencies {
    std::shared_ptr<core::EventBroker> eventBroker;
    // Change logging off; the controller sets its mode before each pass.
    std::shared_ptr<DatabaseExecutor> databaseExecutor;
    // Creates, alters and drops the physical user-defined tables that design changes describe, over the same
    // executor; without it those changes write their metadata rows only.
    std::shared_ptr<DynamicDatabaseManager> dynamicDatabaseManager;
    std::function<std::optional<Tsid>()> userId;
    std::string deviceId;
  };

  explicit DataSyncProcessor(Dependencies dependencies,
                             platform::logging::LogHub& logHub = platform::logging::LogHub::instance());

  const std::shared_ptr<DatabaseExecutor>& databaseExecutor() const { return deps_.databaseExecutor; }
  std::optional<Tsid> userId() const { return deps_.userId ? deps_.userId() : std::nullopt; }
  const std::string& deviceId() const { return deps_.deviceId; }

  // While set, every server change is also written to the offline database and announced there.
  bool initialSyncCompleted() const { return initialSyncCompleted_; }
  void setInitialSyncCompleted(bool completed) { initialSyncCompleted_ = completed; }

  // The controller's forms: the executor is set to `mode` first.
  Future<void> inTransactionWithoutForeignKeys(DatabaseMode mode, std::function<Future<void>()> body);
  Future<void> processDatabaseUserChangesEvent(DatabaseMode mode, DatabaseUserEventPtr event);
  // The row as the database of `mode` holds it, with its version; none when it holds no such row.
  Future<std::optional<HeldRow>> getHeldRow(DatabaseMode mode, std::string table, Json primaryKey);
  Future<std::optional<std::string>> getCurrentRecordVersionHash(DatabaseMode mode, std::string table,
                                                                 Json primaryKey);
  Future<void> saveDatabaseErrorUserEventId(DatabaseMode mode, DatabaseUserEventPtr event);
  // Stores the id of a changes event that is not applied (one of its changes was refused) as the last applied one,
  // after the same order checks: the events after it still apply.
  Future<void> setAsideUserEvent(DatabaseMode mode, DatabaseUserEventPtr event);

  // Applies the event to the database of the executor's mode, in one transaction (nested in the caller's when
  // there is one): an event already applied is ignored, a gap fails with MissingEventsException before anything
  // is written, a failing change fails the whole event. An event with no changes is still stored as applied.
  platform::async::Future<void> processDatabaseUserChangesEvent(
      std::shared_ptr<const DatabaseUserTransactionChangesEvent> event);

  // True for a change this user made on this device, in the offline pass after the initial sync: the offline
  // database has it already.
  bool shouldSkipChange(const DatabaseUserTransactionChangesEvent& event, const DatabaseUserChangesEvent& change) const;

  // The version hash of the local row, or nothing when there is none or it cannot be read.
  platform::async::Future<std::optional<std::string>> getCurrentRecordVersionHash(std::string tableName,
                                                                                   Json primaryKey);

  // Stores the error event's id as the last applied one (after the same order checks as a changes event).
  platform::async::Future<void> saveDatabaseErrorUserEventId(std::shared_ptr<const DatabaseUserErrorEvent> event);

 private:
  platform::async::Future<void> apply(std::shared_ptr<DatabaseHandle> db,
                                      std::shared_ptr<const DatabaseUserTransactionChangesEvent> event);
  // A change of the user-defined database's design: the metadata row and the physical table it describes.
  // `later` holds the records of the event's changes after it. Nothing (no notice) for a change left to a later
  // table deletion or whose parent rows this device does not have.
  platform::async::Future<std::optional<TableUpdateAction>> applyMetadataChange(std::shared_ptr<DatabaseHandle> db,
                                                                                Json record, std::vector<Json> later);
  bool offlinePass() const;

  Dependencies deps_;
  platform::logging::Logger logger_;
  bool initialSyncCompleted_ = false;
};

}  // namespace veltra::persistence
