#pragma once
// Keeps the user's local databases in step with the backend. Each application-mode change runs a sync run under
// the sync lock: offline, the offline database is prepared; online, the offline changes go out, the event stream
// is opened and the online database follows it, local commits are sent as they happen, and the offline database
// is rebuilt from the online one once the initial sync has ended. Every timer is on the window's loop.

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "veltra/persistence/database/converters/json.h"
#include "veltra/persistence/database/database_connection/database_connections.h"
#include "veltra/persistence/database/interceptors/interceptors.h"
#include "veltra/persistence/sync_controller/consolidation_scheduler.h"
#include "veltra/persistence/sync_controller/ping_watchdog.h"
#include "veltra/persistence/sync_controller/refused_resend.h"
#include "veltra/persistence/sync_controller/send_session.h"
#include "veltra/persistence/utils/sync_stream_queue.h"
#include "veltra/platform/async/future.h"
#include "veltra/platform/async/lock.h"
#include "veltra/platform/async/stream.h"
#include "veltra/platform/http/sse_client.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::core {
class EventBroker;
class ApplicationModes;
enum class SyncEvent;
}  // namespace veltra::core

namespace veltra::persistence {

struct ChangeLog;
class DatabaseUserEvent;
using DatabaseUserEventPtr = std::shared_ptr<const DatabaseUserEvent>;

using StreamEvent = platform::http::ServerSentEvent;

// The database files as the controller needs them (the window's DatabaseConnections in the application).
class SyncDatabaseFiles {
 public:
  virtual ~SyncDatabaseFiles() = default;
  virtual platform::async::Stream<DatabaseStatus> statusStream() = 0;
  virtual Future<bool> databaseExists(DatabaseMode mode) = 0;
  virtual Future<void> duplicateDatabase(DuplicateOperation operation) = 0;
  virtual Future<void> createDatabaseConnection(DatabaseMode mode) = 0;
  virtual Future<void> deleteDatabase(DatabaseMode mode) = 0;
  virtual bool isOfflineOpen() const = 0;
  // Reads and writes of the offline database wait from the first to the second, so that the replacement of its
  // file is never seen as a database that is not there.
  virtual void holdOfflineForSwap() {}
  virtual void releaseOfflineAfterSwap() {}
};

// One committed local transaction waiting to be sent: its change logs in creation order.
struct PendingTransaction {
  Tsid transactionId;
  std::vector<ChangeLog> changeLogs;
};

// The controller's reads and deletions in the local databases, never change-logged.
// Some of this device's pending transactions as the offline database holds them: their change logs and the rows
// they wrote, read before its file is replaced, to be written into the new one.
struct KeptTransactions;

class SyncChangeStore {
 public:
  virtual ~SyncChangeStore() = default;
  // What the transactions wrote, as the offline database holds it now, with the device's copies of what it sent
  // and the refusals behind its re-sends; null when there is nothing of either.
  virtual Future<std::shared_ptr<KeptTransactions>> readKept(std::set<Tsid> transactions);
  // Writes it into the offline database in one transaction: the rows as they were, and their change logs, pending.
  virtual Future<void> writeKept(std::shared_ptr<KeptTransactions> kept);
  // The earliest committed pending transaction in the offline database, leaving out `excluded`.
  virtual Future<std::optional<PendingTransaction>> oldestPendingTransaction(std::set<Tsid> excluded) = 0;
  // The backend's word on the transaction is in: its change logs, pending or kept as sent, go from the offline
  // database in one transaction.
  virtual Future<void> deleteTransaction(Tsid transactionId) = 0;
  // The backend received the transaction: its change logs leave the pending ones and are kept until its word on
  // it, in one transaction. `resends`: the refusals behind them.
  virtual Future<void> markSent(Tsid transactionId, std::int64_t resends) {
    (void)resends;
    return deleteTransaction(transactionId);
  }
  // Drops what markSent kept of transactions the backend accepted, in one transaction.
  virtual Future<void> forgetSent(std::vector<Tsid> transactionIds) {
    (void)transactionIds;
    return Future<void>::value();
  }
  // What markSent kept of the transaction; none when nothing is.
  virtual Future<std::optional<SentChangeLogs>> sentChangeLogs(Tsid transactionId) {
    (void)transactionId;
    return Future<std::optional<SentChangeLogs>>::value(std::nullopt);
  }
  virtual Future<std::int64_t> lastUserSyncEventId(DatabaseMode mode) = 0;
  // The transaction's change logs in the offline database, in the order they were made; empty when none is left.
  virtual Future<std::vector<ChangeLog>> transactionChangeLogs(Tsid transactionId) {
    (void)transactionId;
    return Future<std::vector<ChangeLog>>::value({});
  }
  // In one transaction of the offline database: the refused transaction's change logs (pending or kept as sent)
  // go, the re-sent ones come, with `resends`, the refusals behind them, kept until markSent takes it over.
  virtual Future<void> replaceTransaction(Tsid refused, std::vector<ChangeLog> resend, std::int64_t resends) {
    (void)resend;
    (void)resends;
    return deleteTransaction(refused);
  }
  // The refusals behind the transaction as the offline database keeps them, pending or sent; 0 when none.
  virtual Future<std::int64_t> resendsBehind(Tsid transactionId) {
    (void)transactionId;
    return Future<std::int64_t>::value(0);
  }
};

// tooLarge: the transaction is past the size the backend takes (kMaxTransactionBytes), so no attempt can succeed.
enum class SendOutcome { accepted, alreadyAccepted, tooLarge };

// The backend's database requests the controller makes.
class SyncBackend {
 public:
  virtual ~SyncBackend() = default;
  // One online transaction; alreadyAccepted for the backend's code 20180.
  virtual Future<SendOutcome> sendOnlineChanges(std::vector<ChangeLog> changeLogs,
                                                platform::http::CancelToken cancelToken) = 0;
  // The events from startId to endId, both included.
  virtual Future<std::vector<DatabaseUserEventPtr>> getMissingEvents(std::int64_t startId, std::int64_t endId) = 0;
};

// The backend's event stream, reached through the shared event-stream client and the authenticated client.
class SyncEventSource {
 public:
  virtual ~SyncEventSource() = default;
  // pathAndQuery: "/sse/v1/database/events?sinceId=<n>". Returns once the request is under way.
  virtual Future<void> connect(std::string pathAndQuery, platform::http::SseClient::Handlers handlers) = 0;
  virtual Future<void> disconnect() = 0;
};

// The first step of the initial online sync (offline changes sent, online database restored when needed).
class SyncInitializer {
 public:
  virtual ~SyncInitializer() = default;
  // The identifier of the last transaction sent with the offline changes, or none.
  virtual Future<std::optional<std::int64_t>> initializeSync() = 0;
  virtual void stopPolling() = 0;
  // The last first step replaced the online database by a snapshot, asked for after the offline changes went out.
  virtual bool restoredSnapshot() const = 0;
  // The offline changes passed over as too large to send; they stay pending in the offline database.
  virtual std::set<Tsid> tooLargeToSend() const { return {}; }
  // Transactions already found too large to send: the offline changes leave them out.
  virtual void leaveUnsent(const std::set<Tsid>& transactions) { (void)transactions; }
  // The online database's last applied event before that snapshot, and how many offline transactions the backend
  // received in the last first step: their events lie between the two.
  virtual std::int64_t lastEventBeforeSnapshot() const { return 0; }
  virtual std::int64_t offlineTransactionsSent() const { return 0; }
};

// What the handling of user events needs of the data sync processor.
class SyncEventProcessor {
 public:
  virtual ~SyncEventProcessor() = default;
  virtual bool initialSyncCompleted() const = 0;
  virtual void setInitialSyncCompleted(bool completed) = 0;
  // Runs body in one transaction of `mode` with foreign keys checked at its end (InconsistentForeignKeysException).
  virtual Future<void> inTransactionWithoutForeignKeys(DatabaseMode mode, std::function<Future<void>()> body) = 0;
  // Applies one changes event to `mode`; throws MissingEventsException on a gap, skips an event already applied.
  virtual Future<void> processDatabaseUserChangesEvent(DatabaseMode mode, DatabaseUserEventPtr event) = 0;
  virtual Future<std::optional<std::string>> getCurrentRecordVersionHash(DatabaseMode mode, std::string table,
                                                                         Json primaryKey) = 0;
  virtual Future<void> saveDatabaseErrorUserEventId(DatabaseMode mode, DatabaseUserEventPtr event) = 0;
  // A changes event none of whose changes stay (one was refused): stored as applied so that the later ones apply.
  virtual Future<void> setAsideUserEvent(DatabaseMode mode, DatabaseUserEventPtr event) {
    return saveDatabaseErrorUserEventId(mode, std::move(event));
  }
  // The row as `mode` holds it, with its version hash; none when it holds no such row.
  virtual Future<std::optional<HeldRow>> getHeldRow(DatabaseMode mode, std::string table, Json primaryKey) {
    (void)mode, (void)table, (void)primaryKey;
    return Future<std::optional<HeldRow>>::value(std::nullopt);
  }
};

class SyncController : public ChangeLogsIntake, public std::enable_shared_from_this<SyncController> {
 public:
  struct Dependencies {
    std::shared_ptr<core::EventBroker> broker;
    std::shared_ptr<core::ApplicationModes> modes;
    std::shared_ptr<SyncDatabaseFiles> databases;
    std::shared_ptr<SyncChangeStore> changes;
    std::shared_ptr<SyncBackend> backend;
    std::shared_ptr<SyncEventSource> events;
    std::shared_ptr<SyncInitializer> initializer;
    std::shared_ptr<SyncEventProcessor> processor;
    std::shared_ptr<ConsolidationScheduler> scheduler;  // may be null
    // The offline database's recorded schema version.
    std::function<Future<std::optional<std::int64_t>>()> localSchemaVersion;
    std::string deviceId;
    platform::logging::LogHub* logHub = nullptr;
    // The wait before a restart of the run; restartBackoff() when empty. Tests that drive a backend stand-in
    // through many restarts shorten it.
    std::function<platform::async::Duration(int restartAttempts, int sameCauseRepeats)> restartBackoff;
    // This device's transactions as sent, shared with the sender of the offline changes; made when null.
    std::shared_ptr<SentTransactions> sent;
  };

  // Subscribes to mode changes and database status at once.
  static std::shared_ptr<SyncController> create(Dependencies dependencies);
  ~SyncController() override;

  void addChangeLogs(Tsid transactionId) override;
  void addToEventQueue(StreamEvent event);
  Future<void> handleSseEvent(StreamEvent event);
  Future<void> onEventError(std::exception_ptr error);
  Future<void> finishInitialSync();
  Future<std::vector<DatabaseUserEventPtr>> getMissingEvents(std::int64_t startId, std::int64_t endId);
  Future<std::vector<DatabaseUserEventPtr>> searchEventsInEventQueue(std::int64_t startId, std::int64_t endId);

  // A whole sync run, under the sync lock.
  Future<void> sync();
  // Stops whatever runs (log-out, window close).
  Future<void> stop();

  bool onlineSyncRunning() const { return onlineSyncRunning_; }
  bool initialSyncInProgress() const { return initialSyncInProgress_; }
  // A sync run holds its lock (its lock notice may still be on its way to the views).
  bool runUnderWay() const { return syncLock_.locked(); }
  int restartAttempts() const { return restartAttempts_; }
  int connectionFailures() const { return connectionFailures_; }
  int sameCauseRestarts() const { return sameCauseRestarts_; }
  // Transactions the backend called already accepted and whose echo has not come yet.
  const std::set<Tsid>& awaitingEcho() const { return awaitingEcho_; }
  // This device's transactions too large to send: kept where they are, passed over by the sending.
  const std::set<Tsid>& tooLargeToSend() const { return tooLarge_; }
  // Restarts made since the controller was made, and this device's transactions the backend refused because
  // another device had changed their rows first.
  int restartsMade() const { return restartsMade_; }
  std::size_t refusedTransactions() const { return refused_.size(); }
  // Transactions sent again with what survived a refusal, and refusals that cost the user an edit.
  int resendsMade() const { return resendsMade_; }
  int refusalsLosingEdits() const { return refusalsLosingEdits_; }

 private:
  explicit SyncController(Dependencies dependencies);
  void start();
  void onDatabaseStatus(DatabaseStatus status);
  Future<void> onStatusChange();
  void drainPendingSync();
  Future<void> syncLocked();
  Future<void> stopOnlineSync();
  void stopConsolidationScheduler();
  Future<void> prepareOfflineDatabase();
  Future<void> startOnlineSync();
  Future<void> connectToBackend();
  Future<void> disconnectToBackend();
  Future<void> reconnectToBackend(std::uint64_t generation, std::uint64_t attempt, std::string why);
  // `cause` names the failure; the same one again right after a restart makes the wait grow.
  Future<void> restart(std::string cause);
  void handlePingEvent();
  void handleMaintenanceEvent();
  Future<void> sendPendingChangeLogs();
  Future<void> sendPendingLocked();
  void noteOwnTransaction(Tsid transactionId, bool deleteChangeLogs = true);
  // The initial sync's copy of the online database over the offline one, under the send lock; false when it
  // must wait for this device's own transactions to reach the online database first.
  Future<bool> copyOnlineOverOffline();
  Future<void> deleteConfirmed(Tsid transactionId);
  // Drops, in one step, the kept copies of the sent transactions whose acceptance came since the last one.
  Future<void> forgetAcceptedCopies();
  void rememberDeleted(Tsid transactionId);
  // Deletes the change logs of a transaction of this device the backend has decided on, unless they are gone.
  Future<void> forgetDecidedTransaction(Tsid transactionId);

  // Handling of the lists of user events.
  Future<void> handleEventData(std::string data);
  Future<void> handleDatabaseUserEvents(DatabaseMode mode, std::vector<DatabaseUserEventPtr> events);
  Future<void> processDatabaseUserEventWithFallback(DatabaseMode mode, DatabaseUserEventPtr event);
  Future<void> processDatabaseUserEvent(DatabaseMode mode, DatabaseUserEventPtr event);
  Future<void> handleDatabaseUserErrorEvent(DatabaseMode mode, DatabaseUserEventPtr event);
  Future<void> validateVersionHashMismatch(DatabaseMode mode, DatabaseUserEventPtr event);
  // Tells the window once that the backend refused one of this device's transactions.
  void tellRefused(const std::optional<Tsid>& transactionId);
  Future<void> checkIfReceivedLastTransactionIdSent(DatabaseMode mode, DatabaseUserEventPtr event);
  // A transaction of this device refused as made against a version of its row that another device's change had
  // replaced: logged with the row and told to the user, once per transaction whatever the events' replays.
  void noteRefusedTransaction(const DatabaseUserEvent& event, bool editLost = true);
  // Sends again, as one new transaction on top of the rows `mode` holds (the backend's, up to the refusal), what
  // of a refused transaction of this device another device's change did not decide; the user is told when
  // something was lost.
  // `ignoredByTheBackend`: an ignorable mismatch the row does not satisfy; its change logs went with its event, so
  // finding none left means the edit was lost, not that it was decided before.
  Future<void> resendSurvivors(DatabaseMode mode, DatabaseUserEventPtr event, bool ignoredByTheBackend = false);
  // A restored snapshot already holds the events of the offline transactions just sent, so the stream never
  // delivers them: their refusals are read from the backend's events instead.
  Future<void> noteRefusalsInsideSnapshot(std::int64_t lastSent);

  void publish(core::SyncEvent event);
  void publishDatabaseUpdate();

  Dependencies deps_;
  platform::logging::Logger logger_;
  // The zone the controller was made in: work it starts from inside a database transaction runs there.
  platform::async::ZonePtr homeZone_;
  platform::async::FifoLock syncLock_;
  platform::async::FifoLock sendLock_;
  std::shared_ptr<SendSession> session_;
  platform::async::StreamSubscription modeSubscription_;
  platform::async::StreamSubscription statusSubscription_;
  std::optional<platform::async::StreamController<Tsid>> committed_;
  platform::async::StreamSubscription committedSubscription_;
  platform::async::StreamSubscription eventSubscription_;
  std::shared_ptr<SyncStreamQueue<StreamEvent>> queue_;
  // The events the online sync's queue is handling; stopping it waits for them.
  struct EventsInHand;
  std::shared_ptr<EventsInHand> hand_;
  std::unique_ptr<PingWatchdog> watchdog_;
  bool onlineSyncRunning_ = false;
  bool sessionActive_ = false;
  bool syncDeferred_ = false;
  bool initialSyncInProgress_ = false;
  bool hasReceivedFinishSyncEvent_ = false;
  bool hasReceivedLastTransactionIdSent_ = false;
  std::optional<std::int64_t> lastTransactionIdSent_;
  int restartAttempts_ = 0;
  // The cause of the last restart and how many restarts in a row had it.
  std::string restartCause_;
  int sameCauseRestarts_ = 0;
  // Since when the stream has run without a restart; the back-off starts again only after a stretch of it.
  std::optional<platform::async::TimePoint> healthySince_;
  int connectionFailures_ = 0;
  // Grows at every start and stop of the online sync, so that a reconnection planned for an earlier online
  // sync does nothing in a later one.
  std::uint64_t generation_ = 0;
  // Grows at every connection attempt and every disconnection: only the attempt that is current may reconnect, so
  // a failure reported late, or a watchdog that fires while a reconnection is planned, never adds a second one.
  std::uint64_t streamAttempt_ = 0;
  bool reconnecting_ = false;
  // This device's transactions seen in the events of this online sync, and those the backend called already
  // accepted before their event was seen: their change logs are kept until the event confirms them.
  std::set<Tsid> echoed_;
  // This device's transactions that the backend refused and the user was told of.
  std::set<Tsid> toldRefused_;
  std::set<Tsid> awaitingEcho_;
  std::set<Tsid> tooLarge_;
  // Until the initial sync copies the online database over the offline one, the transactions sent meanwhile
  // are in the offline database only. The copy waits for their echoes: made before them, it would drop them
  // from the offline database, where their echoes are then skipped as this device's own.
  bool offlineCopied_ = false;
  std::set<Tsid> sentBeforeCopy_;
  int restartsMade_ = 0;
  std::set<Tsid> refused_;
  // How many refusals lie behind each re-sent transaction: a chain of them ends, so nothing is re-sent forever.
  std::map<Tsid, int> resendDepth_;
  // Rows (by rowKey) that this device's re-sends insert: a later transaction of it that changed such a row was
  // refused only because the insert had not yet been taken, and goes again after it.
  std::set<std::string> insertedByResends_;
  int resendsMade_ = 0;
  int refusalsLosingEdits_ = 0;
  // The latest transactions whose change logs were deleted, after their send or at their event: an event
  // deletes the change logs of its transaction when nothing did yet.
  std::set<Tsid> changeLogsGone_;
  std::deque<Tsid> deletedOrder_;
  // Accepted transactions of this device whose copy as sent is still kept, and whether their removal is planned.
  std::vector<Tsid> acceptedCopies_;
  bool forgettingCopies_ = false;
};

}  // namespace veltra::persistence
