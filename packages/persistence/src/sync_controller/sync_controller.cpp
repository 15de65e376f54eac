#include "veltra/persistence/sync_controller/sync_controller.h"

#include <algorithm>
#include <string>
#include <typeinfo>

#include "veltra/core/events_broker/event.h"
#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/application_mode/application_modes.h"
#include "veltra/persistence/database/database_connection/database_executor.h"
#include "veltra/persistence/sync_controller/exceptions/database_user_error_exception.h"
#include "veltra/persistence/sync_controller/exceptions/sync_run_exceptions.h"
#include "veltra/persistence/utils/retry.h"
#include "veltra/persistence/utils/sse_events.h"
#include "veltra/platform/tsid/tsid.h"

// The generated change-log row type.
#include "veltra/persistence/tables/persistence__change_logs.h"

namespace veltra::persistence {

using core::SyncEvent;
using platform::async::unawaited;
using platform::logging::errorText;

namespace {

constexpr std::int64_t kAppSchemaVersion = 19;

std::string describeType(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return typeid(e).name();
  } catch (...) {
    return "unknown";
  }
}

template <class E>
bool holds(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const E&) {
    return true;
  } catch (...) {
    return false;
  }
}

RetryOptions threeAttempts() {
  RetryOptions options;
  options.maxAttempts = 3;
  return options;
}

}  // namespace

// The events the stream queue of one online sync is handling. Stopping that sync waits for them to end: one left
// behind would await a database closed after the stop, and stay suspended for good.
struct SyncController::EventsInHand {
  int count = 0;
  std::vector<platform::async::Completer<void>> idle;

  void ended() {
    if (--count > 0) return;
    auto waiting = std::move(idle);
    idle.clear();
    for (auto& each : waiting) each.complete();
  }
  Future<void> whenIdle() {
    if (count == 0) return Future<void>::value();
    idle.emplace_back();
    return idle.back().future();
  }

  static Future<void> handle(std::shared_ptr<EventsInHand> hand, std::shared_ptr<SyncController> controller,
                             StreamEvent event) {
    ++hand->count;
    std::exception_ptr failure;
    try {
      auto handling = controller->handleSseEvent(std::move(event));
      co_await handling;
    } catch (...) {
      failure = std::current_exception();
    }
    hand->ended();
    if (failure) std::rethrow_exception(failure);
  }
};

std::shared_ptr<SyncController> SyncController::create(Dependencies dependencies) {
  auto controller = std::shared_ptr<SyncController>(new SyncController(std::move(dependencies)));
  controller->start();
  return controller;
}

SyncController::SyncController(Dependencies dependencies)
    : deps_(std::move(dependencies)),
      logger_("sync_controller", deps_.logHub ? *deps_.logHub : platform::logging::LogHub::instance()),
      homeZone_(platform::async::Zone::current()) {
  if (!deps_.sent) deps_.sent = std::make_shared<SentTransactions>();
}

SyncController::~SyncController() {
  modeSubscription_.cancel().ignore();
  statusSubscription_.cancel().ignore();
  committedSubscription_.cancel().ignore();
  eventSubscription_.cancel().ignore();
  if (session_) session_->stop();
}

// ---- lifecycle -------------------------------------------------------------------------------------------

void SyncController::start() {
  std::weak_ptr<SyncController> weak = shared_from_this();
  auto modeEvents = deps_.broker->subscribe("persistence", "status", core::eventTypes<core::ApplicationModeEvent>(),
                                            false);
  modeSubscription_ = modeEvents.listen([weak](core::EventPtr) {
    if (auto self = weak.lock()) unawaited(self->onStatusChange());
  });
  statusSubscription_ = deps_.databases->statusStream().listen([weak](DatabaseStatus status) {
    if (auto self = weak.lock()) self->onDatabaseStatus(status);
  });
  watchdog_ = std::make_unique<PingWatchdog>(
      [weak] {
        if (auto self = weak.lock()) {
          unawaited(self->reconnectToBackend(self->generation_, self->streamAttempt_, "no ping"));
        }
      },
      &logger_);
}

void SyncController::onDatabaseStatus(DatabaseStatus status) {
  if (status == DatabaseStatus::open) {
    sessionActive_ = true;
    drainPendingSync();
  } else {
    sessionActive_ = false;
    syncDeferred_ = false;
    stopConsolidationScheduler();
    unawaited(stopOnlineSync());
  }
}

Future<void> SyncController::onStatusChange() {
  auto self = shared_from_this();
  if (!sessionActive_) {
    logger_.info("Deferring sync - no active session yet");
    syncDeferred_ = true;
    co_return;
  }
  try {
    co_await sync();
  } catch (...) {
    // The run has published its notice already; the failure is only recorded here.
    logger_.severe("Sync run failed", errorText(std::current_exception()));
  }
}

void SyncController::drainPendingSync() {
  if (!syncDeferred_) return;
  syncDeferred_ = false;
  logger_.info("Running sync deferred until the database was open");
  auto run = sync();
  std::weak_ptr<SyncController> weak = shared_from_this();
  run.onComplete([weak](const Future<void>& done) {
    if (!done.hasError()) return;
    done.ignore();
    if (auto self = weak.lock()) self->logger_.severe("Deferred sync failed", errorText(done.errorPtr()));
  });
}

void SyncController::publish(SyncEvent event) { deps_.broker->publish<core::SyncAppEvent>(event); }

void SyncController::publishDatabaseUpdate() { deps_.broker->publish<core::DatabaseUpdateEvent>(); }

Future<void> SyncController::stop() {
  // Whoever signs in next starts without the last session's run of failures.
  restartCause_.clear();
  sameCauseRestarts_ = 0;
  return stopOnlineSync();
}

// ---- the sync run ----------------------------------------------------------------------------------------

Future<void> SyncController::sync() {
  auto self = shared_from_this();
  auto body = [self]() { return self->syncLocked(); };
  co_await syncLock_.synchronized(body);
}

Future<void> SyncController::syncLocked() {
  auto self = shared_from_this();
  logger_.info("emit SyncEvent.lock (path: _sync entry)");
  publish(SyncEvent::lock);
  stopConsolidationScheduler();
  co_await stopOnlineSync();

  std::exception_ptr failure;
  bool wentOnline = false;
  try {
    if (deps_.modes->isOffline()) {
      auto local = co_await deps_.localSchemaVersion();
      if (local && *local == kAppSchemaVersion) {
        co_await prepareOfflineDatabase();
        co_return;
      }
      std::string message = "Schema version mismatch. Local: " + (local ? std::to_string(*local) : "null") +
                            ", App: " + std::to_string(kAppSchemaVersion);
      logger_.severe(message);
      if (!local || *local < kAppSchemaVersion) throw LocalSchemaVersionMismatchAppSchemaVersion();
      throw std::runtime_error(message);
    }
    wentOnline = true;
    co_await startOnlineSync();
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }

  if (holds<SendOfflineChangesException>(failure)) {
    std::string cause;
    std::string stack;
    try {
      std::rethrow_exception(failure);
    } catch (const SendOfflineChangesException& e) {
      cause = e.errorText();
      stack = e.stackTrace();
    }
    logger_.severe("Forcing offline mode: the changes made offline could not be sent", cause, stack);
    // A mode that cannot be stored raises no mode change, so no run would follow to unlock: the run fails instead.
    std::exception_ptr modeFailure;
    try {
      co_await deps_.modes->enableOfflineMode(true);
    } catch (...) {
      modeFailure = std::current_exception();
    }
    if (!modeFailure) {
      logger_.info("emit SyncEvent.unableToSendOfflineChanges (path: _sync catch SendOfflineChangesException) -- NO "
                   "UNLOCK EMITTED");
      publish(SyncEvent::unableToSendOfflineChanges);
      co_return;
    }
    logger_.severe("Offline mode could not be forced", errorText(modeFailure));
    failure = modeFailure;
  }
  if (holds<BESchemaVersionMismatchAppSchemaVersion>(failure)) {
    // The online sync had started when the backend's schema was read: nothing of it may outlive this run.
    co_await stopOnlineSync();
    co_await prepareOfflineDatabase();
    publish(SyncEvent::needsUpdate);
    co_return;
  }
  if (holds<LocalSchemaVersionMismatchAppSchemaVersion>(failure)) {
    logger_.info("_sync caught LocalSchemaVersionMismatch -- calling enableOnlineMode, NO UNLOCK EMITTED");
    bool modeStored = true;
    try {
      co_await deps_.modes->enableOnlineMode();
    } catch (...) {
      modeStored = false;
      logger_.severe("Online mode could not be entered", errorText(std::current_exception()));
    }
    // Online mode starts the run that rebuilds the offline database. When the backend cannot be reached the
    // mode stays offline and no run follows: the views get an error they can leave instead of a lock forever.
    if (!modeStored || deps_.modes->isOffline()) {
      logger_.warning("Online mode could not be entered to rebuild the offline database");
      publish(SyncEvent::error);
    }
    co_return;
  }

  co_await stopOnlineSync();
  if (deps_.databases->isOfflineOpen()) {
    try {
      co_await deps_.databases->duplicateDatabase(DuplicateOperation::offlineToBackup);
    } catch (...) {
      logger_.severe("The offline database could not be copied to the backup", errorText(std::current_exception()));
    }
  }
  // A backend that does not answer is no error of the synchronisation: the mode turns offline on the check's
  // answer, and the run that mode change starts prepares the offline database and unlocks the window.
  if (wentOnline && !co_await deps_.modes->recheckBackend()) {
    logger_.warning("The sync run could not reach the backend; the application goes offline - ", errorText(failure));
    co_return;
  }
  publish(SyncEvent::error);
  logger_.warning("Initial Sync has failed - ", errorText(failure));
  std::rethrow_exception(failure);
}

void SyncController::stopConsolidationScheduler() {
  if (deps_.scheduler) deps_.scheduler->stop();
  logger_.info("Change log consolidation scheduler stopped");
}

Future<void> SyncController::stopOnlineSync() {
  auto self = shared_from_this();
  if (!onlineSyncRunning_) co_return;
  ++generation_;
  reconnecting_ = false;
  auto hand = std::move(hand_);
  if (session_) {
    session_->stop();
    session_.reset();
  }
  if (deps_.initializer) deps_.initializer->stopPolling();
  co_await disconnectToBackend();
  if (committedSubscription_) {
    auto subscription = committedSubscription_;
    committedSubscription_ = {};
    co_await subscription.cancel();
  }
  if (committed_) {
    auto committed = *committed_;
    committed_.reset();
    committed.close().ignore();
  }
  if (queue_) {
    auto queue = queue_;
    queue_.reset();
    co_await queue->stopProcessing();
  }
  // The event being applied ends before the databases may close; the rest stay on the backend, where the next
  // online sync starts after the last one applied.
  if (hand) co_await hand->whenIdle();
  onlineSyncRunning_ = false;
  initialSyncInProgress_ = false;
  logger_.info("Online sync stopped");
}

Future<void> SyncController::prepareOfflineDatabase() {
  auto self = shared_from_this();
  logger_.info("Preparing offline database");
  bool offline = co_await deps_.databases->databaseExists(DatabaseMode::offline);
  bool online = co_await deps_.databases->databaseExists(DatabaseMode::online);
  if (!offline && !online) {
    logger_.warning("User is in offline mode and does not exist online and offline database");
    publish(SyncEvent::error);
    co_return;
  }
  if (!offline) co_await deps_.databases->duplicateDatabase(DuplicateOperation::onlineToOffline);
  co_await deps_.databases->createDatabaseConnection(DatabaseMode::offline);
  if (deps_.scheduler) deps_.scheduler->start();
  logger_.info("Change log consolidation scheduler started");
  publish(SyncEvent::unlock);
  publishDatabaseUpdate();
  logger_.info("Offline database is prepared");
}

Future<void> SyncController::finishInitialSync() {
  auto self = shared_from_this();
  const auto generation = generation_;
  auto copy = [self]() { return self->copyOnlineOverOffline(); };
  if (!co_await sendLock_.synchronized(copy)) {
    // A transaction committed after the last send goes out now; its echo ends the wait.
    logger_.info("The offline database still holds change logs to send before the online database replaces it");
    unawaited(sendPendingChangeLogs());
    co_return;
  }
  // A newer run stopped this one while the copy waited or ran: the window stays locked until that run ends.
  if (generation != generation_ || !onlineSyncRunning_) {
    logger_.info("The online sync was stopped while its initial sync ended; the newer run unlocks");
    co_return;
  }
  logger_.info("Online Initial Sync is complete");
  // Not yet a reason to forget the restarts: a poison event may stop the stream again at once.
  healthySince_ = platform::async::Loop::current().now();
  deps_.processor->setInitialSyncCompleted(true);
  initialSyncInProgress_ = false;
  publish(SyncEvent::unlock);
  publishDatabaseUpdate();
}

Future<bool> SyncController::copyOnlineOverOffline() {
  auto self = shared_from_this();
  if (!sentBeforeCopy_.empty()) co_return false;
  // Change logs still waiting would be lost with the offline file, unless their echo is in the online one.
  auto settled = awaitingEcho_;
  settled.insert(echoed_.begin(), echoed_.end());
  // One the backend cannot take would hold the initial sync back for good; it is carried into the new file.
  settled.insert(tooLarge_.begin(), tooLarge_.end());
  if (deps_.databases->isOfflineOpen() && co_await deps_.changes->oldestPendingTransaction(settled)) co_return false;
  // So are the copies of sent transactions still awaiting the backend's word: a refusal after the copy sends
  // again what survives it from them.
  std::shared_ptr<KeptTransactions> kept;
  if (deps_.databases->isOfflineOpen()) kept = co_await deps_.changes->readKept(tooLarge_);
  // The modules' reads and writes meanwhile wait for the new file instead of finding no database.
  deps_.databases->holdOfflineForSwap();
  std::exception_ptr failure;
  try {
    co_await deps_.databases->deleteDatabase(DatabaseMode::offline);
    co_await deps_.databases->duplicateDatabase(DuplicateOperation::onlineToOffline);
    co_await deps_.databases->createDatabaseConnection(DatabaseMode::offline);
  } catch (...) {
    failure = std::current_exception();
  }
  deps_.databases->releaseOfflineAfterSwap();
  if (failure) std::rethrow_exception(failure);
  if (kept) {
    // The user's change too large to send stays on this device, pending, across the new file; the window is still
    // locked, and the views read it again at the unlock.
    std::exception_ptr lost;
    try {
      co_await deps_.changes->writeKept(kept);
    } catch (...) {
      lost = std::current_exception();
    }
    if (lost) {
      logger_.severe("The changes too large to send and the copies of sent ones could not be kept in the new offline "
                     "database",
                     errorText(lost));
    }
  }
  offlineCopied_ = true;
  co_return true;
}

Future<std::shared_ptr<KeptTransactions>> SyncChangeStore::readKept(std::set<Tsid>) {
  return Future<std::shared_ptr<KeptTransactions>>::value(nullptr);
}

Future<void> SyncChangeStore::writeKept(std::shared_ptr<KeptTransactions>) { return Future<void>::value(); }

// ---- sending local changes -------------------------------------------------------------------------------

void SyncController::addChangeLogs(Tsid transactionId) {
  if (committed_) committed_->add(transactionId);
}

Future<void> SyncController::sendPendingChangeLogs() {
  auto self = shared_from_this();
  auto body = [self]() { return self->sendPendingLocked(); };
  co_await sendLock_.synchronized(body);
}

Future<void> SyncController::sendPendingLocked() {
  auto self = shared_from_this();
  auto session = session_;
  if (!session) co_return;
  std::optional<Tsid> lastSent;
  RetryIf notStopped = [session](const std::exception_ptr&) { return !session->isStopped(); };
  const RetryOptions attempts = threeAttempts();
  while (!session->isStopped()) {
    std::optional<Tsid> current;
    std::exception_ptr failure;
    try {
      auto excluded = awaitingEcho_;
      excluded.insert(tooLarge_.begin(), tooLarge_.end());
      auto read = [self, session, excluded]() {
        auto action = [self, excluded]() { return self->deps_.changes->oldestPendingTransaction(excluded); };
        return session->run(action);
      };
      auto pending = co_await retry(read, attempts, notStopped);
      if (!pending) co_return;
      current = pending->transactionId;
      if (lastSent && *lastSent == *current) {
        throw platform::async::StateError("Transaction " + current->toDecimal() + " was sent but is still pending");
      }
      auto logs = std::make_shared<std::vector<ChangeLog>>(std::move(pending->changeLogs));
      auto send = [self, session, logs]() {
        auto action = [self, session, logs]() {
          return self->deps_.backend->sendOnlineChanges(*logs, session->cancelToken());
        };
        return session->run(action);
      };
      auto outcome = co_await retry(send, attempts, notStopped);
      if (outcome == SendOutcome::tooLarge) {
        // Sent again it would be refused again, and the changes after it would wait for good: it stays in the
        // offline database, unsent, and the user is told.
        logger_.severe("Transaction " + current->toDecimal() +
                       " is too large to send; it stays on this device and the changes after it are sent");
        tooLarge_.insert(*current);
        publish(SyncEvent::changeTooLargeToSend);
        continue;
      }
      bool remove = true;
      // Kept until the backend's word on it: a refusal sends again what survives it.
      if (outcome == SendOutcome::accepted) deps_.sent->keep(*logs);
      if (outcome == SendOutcome::alreadyAccepted) {
        if (echoed_.count(*current)) {
          logger_.info("Transaction " + current->toDecimal() +
                       " was reported as already accepted (20180); its event has been received");
        } else {
          // Either it was applied (its reply was lost) or it was lost for good: keep its change logs until its
          // event confirms it; unconfirmed, it goes out again with the offline changes of the next online sync.
          logger_.severe("Transaction " + current->toDecimal() +
                         " was ignored by the backend as already accepted (20180): its change logs are kept until "
                         "its event confirms that it was applied");
          awaitingEcho_.insert(*current);
          remove = false;
        }
      }
      if (session == session_ && !offlineCopied_ && !echoed_.count(*current)) sentBeforeCopy_.insert(*current);
      if (remove && outcome == SendOutcome::accepted) {
        // Received, not yet decided: a copy stays on the device until the backend's word on it, so that a stop
        // before it leaves what a refusal spares to be sent again.
        const auto resends = resendDepth_.count(*current) ? resendDepth_[*current] : 0;
        co_await deps_.changes->markSent(*current, resends);
        rememberDeleted(*current);
        logger_.info("Transaction " + current->toDecimal() + " was received by the backend; its changes are kept until "
                     "its verdict");
      } else if (remove) {
        co_await deps_.changes->deleteTransaction(*current);
        rememberDeleted(*current);
      }
      lastSent = current;
    } catch (...) {
      failure = std::current_exception();
    }
    if (!failure) continue;
    if (session->isStopped()) {
      logger_.info("Transaction " + (current ? current->toDecimal() : std::string("null")) +
                   " left to the next sync session: " + errorText(failure));
      co_return;
    }
    if (!current) {
      logger_.severe("Forcing offline mode: the pending change logs could not be read", errorText(failure));
    } else {
      logger_.severe("Forcing offline mode: transaction " + current->toDecimal() + " could not be sent",
                     errorText(failure));
    }
    std::exception_ptr modeFailure;
    try {
      co_await deps_.modes->enableOfflineMode(true);
    } catch (...) {
      modeFailure = std::current_exception();
    }
    // Not stored, the mode raises no change: the user is told all the same that the changes are not going out.
    if (modeFailure) logger_.severe("Offline mode could not be forced", errorText(modeFailure));
    logger_.info("emit SyncEvent.unableToSendOnlineChanges (path: _sendPendingChangeLogs catch) -- NO UNLOCK EMITTED");
    publish(SyncEvent::unableToSendOnlineChanges);
    co_return;
  }
}

void SyncController::noteOwnTransaction(Tsid transactionId, bool deleteChangeLogs) {
  echoed_.insert(transactionId);
  sentBeforeCopy_.erase(transactionId);
  const bool awaited = awaitingEcho_.erase(transactionId) > 0;
  // A refusal replaces its change logs with what is sent again, in one step of its own.
  if (!deleteChangeLogs) return;
  deps_.sent->forget(transactionId);
  // Its event is the backend's word on it, taken or refused: change logs still held for it (an answer lost, a
  // send given up) would go out again with the offline changes, where the backend counts it once and sends no
  // event the initial sync could wait for.
  if (!awaited && changeLogsGone_.count(transactionId)) {
    // Only the copy kept as sent is left; the acceptances of a burst drop theirs in one step.
    if (std::find(acceptedCopies_.begin(), acceptedCopies_.end(), transactionId) != acceptedCopies_.end()) return;
    acceptedCopies_.push_back(transactionId);
    if (forgettingCopies_) return;
    forgettingCopies_ = true;
    std::weak_ptr<SyncController> weak = shared_from_this();
    platform::async::Zone::Enter outside(homeZone_);
    platform::async::Loop::current().scheduleTask([weak] {
      if (auto self = weak.lock()) unawaited(self->forgetAcceptedCopies());
    });
    return;
  }
  rememberDeleted(transactionId);
  logger_.info("Transaction " + transactionId.toDecimal() + " confirmed by its event; its change logs are deleted");
  // This runs inside the event's database transaction: the deletion waits for the send lock outside it.
  std::weak_ptr<SyncController> weak = shared_from_this();
  platform::async::Zone::Enter outside(homeZone_);
  platform::async::Loop::current().scheduleTask([weak, transactionId] {
    if (auto self = weak.lock()) unawaited(self->deleteConfirmed(transactionId));
  });
}

Future<void> SyncController::forgetDecidedTransaction(Tsid transactionId) {
  auto self = shared_from_this();
  if (changeLogsGone_.count(transactionId)) co_return;
  rememberDeleted(transactionId);
  co_await deleteConfirmed(transactionId);
}

void SyncController::rememberDeleted(Tsid transactionId) {
  // The latest few are enough: an echo comes soon after its send.
  constexpr std::size_t kRemembered = 256;
  if (changeLogsGone_.insert(transactionId).second) deletedOrder_.push_back(transactionId);
  while (deletedOrder_.size() > kRemembered) {
    changeLogsGone_.erase(deletedOrder_.front());
    deletedOrder_.pop_front();
  }
}

Future<void> SyncController::forgetAcceptedCopies() {
  auto self = shared_from_this();
  auto ids = std::move(acceptedCopies_);
  acceptedCopies_.clear();
  forgettingCopies_ = false;
  auto body = [self, ids]() { return self->deps_.changes->forgetSent(ids); };
  try {
    co_await sendLock_.synchronized(body);
  } catch (...) {
    // Closed meanwhile: a copy left behind is only sent again if its transaction is refused, which it was not.
    logger_.info("The kept copies of " + std::to_string(ids.size()) + " accepted transactions were not dropped: " +
                 errorText(std::current_exception()));
  }
}

Future<void> SyncController::deleteConfirmed(Tsid transactionId) {
  auto self = shared_from_this();
  auto body = [self, transactionId]() { return self->deps_.changes->deleteTransaction(transactionId); };
  try {
    co_await sendLock_.synchronized(body);
  } catch (...) {
    // The databases closed meanwhile (log-out, window closed): the change logs stay and go out with the offline
    // changes, which the backend counts once.
    logger_.info("The change logs of transaction " + transactionId.toDecimal() + " were not deleted: " +
                 errorText(std::current_exception()));
  }
}

// ---- the event stream ------------------------------------------------------------------------------------

Future<void> SyncController::startOnlineSync() {
  auto self = shared_from_this();
  logger_.info("Online Initial sync is starting");
  connectionFailures_ = 0;
  onlineSyncRunning_ = true;
  ++generation_;
  reconnecting_ = false;
  hasReceivedFinishSyncEvent_ = false;
  hasReceivedLastTransactionIdSent_ = false;
  echoed_.clear();
  awaitingEcho_.clear();
  offlineCopied_ = false;
  sentBeforeCopy_.clear();

  const auto generation = generation_;
  deps_.initializer->leaveUnsent(tooLarge_);
  auto initialize = [self]() { return self->deps_.initializer->initializeSync(); };
  auto lastSent = co_await sendLock_.synchronized(initialize);
  // The offline changes too large to send were passed over and kept: the user hears of each once.
  for (const auto& id : deps_.initializer->tooLargeToSend()) {
    if (tooLarge_.insert(id).second) publish(SyncEvent::changeTooLargeToSend);
  }
  // Stopped while the first step ran (log-out, window close): nothing of this online sync may start now.
  if (generation != generation_ || !onlineSyncRunning_) {
    logger_.info("Online sync was stopped during its first step");
    co_return;
  }
  lastTransactionIdSent_ = lastSent;
  if (lastSent && deps_.initializer->restoredSnapshot()) {
    // The snapshot holds the offline changes and the event stream starts after them: their echo never comes.
    logger_.info("The restored snapshot holds the offline transactions up to " + std::to_string(*lastSent) +
                 "; the initial sync does not wait for their echo");
    lastTransactionIdSent_.reset();
    co_await noteRefusalsInsideSnapshot(*lastSent);
    if (generation != generation_ || !onlineSyncRunning_) co_return;
  }
  logger_.info("_startOnlineSync: _lastTransactionIdSent=" +
               (lastTransactionIdSent_ ? std::to_string(*lastTransactionIdSent_) : std::string("null")) +
               " (null means no offline changes pending)");

  committed_.emplace();
  std::weak_ptr<SyncController> weak = self;
  auto hand = std::make_shared<EventsInHand>();
  hand_ = hand;
  queue_ = SyncStreamQueue<StreamEvent>::create(
      [weak, hand](StreamEvent event) -> Future<void> {
        auto self = weak.lock();
        if (!self) return Future<void>::value();
        return EventsInHand::handle(hand, self, std::move(event));
      },
      [weak, generation](std::exception_ptr error) -> Future<void> {
        auto self = weak.lock();
        if (!self) return Future<void>::value();
        if (generation != self->generation_ || !self->onlineSyncRunning_) {
          // Failed as the online sync stopped (its databases closing): nothing restarts for it, and the event is
          // applied again at the next start.
          self->logger_.info("An event failed after its online sync stopped: " + errorText(error));
          return Future<void>::value();
        }
        return self->onEventError(std::move(error));
      });
  queue_->startProcessing();
  session_ = std::make_shared<SendSession>();
  committedSubscription_ = committed_->stream().listen([weak](Tsid) {
    if (auto self = weak.lock()) unawaited(self->sendPendingChangeLogs());
  });
  if (deps_.databases->isOfflineOpen()) unawaited(sendPendingChangeLogs());
  deps_.processor->setInitialSyncCompleted(false);
  co_await connectToBackend();
  if (generation != generation_ || !onlineSyncRunning_) co_return;
  initialSyncInProgress_ = true;
  logger_.info("Online Database loaded");
}

Future<void> SyncController::connectToBackend() {
  auto self = shared_from_this();
  auto generation = generation_;
  const auto attempt = ++streamAttempt_;
  // Watched from the start of the attempt: one that never gets its request out (its read waits on a database
  // held by an event), or whose request is never answered, is noticed as a silent stream is.
  watchdog_->start();
  auto last = co_await deps_.changes->lastUserSyncEventId(DatabaseMode::online);
  if (generation != generation_ || !onlineSyncRunning_ || attempt != streamAttempt_) co_return;
  std::string url = "/sse/v1/database/events?sinceId=" + std::to_string(last);
  std::weak_ptr<SyncController> weak = self;
  platform::http::SseClient::Handlers handlers;
  handlers.onSuccess = [weak, generation, attempt](platform::async::Stream<StreamEvent> events) {
    auto self = weak.lock();
    if (!self || self->generation_ != generation || self->streamAttempt_ != attempt) return;
    self->eventSubscription_ = events.listen([weak](StreamEvent event) {
      auto self = weak.lock();
      if (!self) return;
      if (event.event == sseEventName(SseEvents::ping)) {
        self->handlePingEvent();
      } else {
        self->addToEventQueue(std::move(event));
      }
    });
    // What failed to go out while the stream was away goes now: without a new commit nothing else would send it.
    if (self->session_ && self->deps_.databases->isOfflineOpen()) unawaited(self->sendPendingChangeLogs());
  };
  handlers.onError = [weak, generation, attempt](std::string message) {
    auto self = weak.lock();
    if (!self) return;
    self->logger_.warning("Error in SSE connection with backend " + message);
    unawaited(self->reconnectToBackend(generation, attempt, message));
  };
  handlers.onClose = [weak, generation, attempt]() {
    if (auto self = weak.lock()) unawaited(self->reconnectToBackend(generation, attempt, "closed"));
  };
  // An event the size of a large import takes longer than a ping's period to arrive; while its bytes come, the
  // stream is alive. They do not count as a ping for the connection failures.
  handlers.onBytes = [weak, generation, attempt]() {
    auto self = weak.lock();
    if (self && self->generation_ == generation && self->streamAttempt_ == attempt) self->watchdog_->streamAlive();
  };
  co_await deps_.events->connect(url, handlers);
}

Future<void> SyncController::disconnectToBackend() {
  auto self = shared_from_this();
  ++streamAttempt_;
  watchdog_->stop();
  logger_.info("Disconnecting from backend");
  co_await deps_.events->disconnect();
  if (eventSubscription_) {
    auto subscription = eventSubscription_;
    eventSubscription_ = {};
    co_await subscription.cancel();
  }
}

Future<void> SyncController::reconnectToBackend(std::uint64_t generation, std::uint64_t attempt, std::string why) {
  auto self = shared_from_this();
  // A failure reported for a connection of an online sync that has since stopped, for an attempt already given
  // up, or while a reconnection is planned, changes nothing: one attempt at a time.
  if (generation != generation_ || !onlineSyncRunning_ || attempt != streamAttempt_ || reconnecting_) co_return;
  reconnecting_ = true;
  // Cleared on the way out unless a newer online sync owns the flag by then.
  struct Planned {
    SyncController* controller;
    std::uint64_t generation;
    bool keep = false;
    ~Planned() {
      if (!keep && controller->generation_ == generation) controller->reconnecting_ = false;
    }
  } planned{this, generation};
  co_await disconnectToBackend();
  if (generation != generation_) co_return;
  ++connectionFailures_;
  // A lost stream is the first sign of a backend gone away: its status is checked now, so the mode turns offline
  // at once instead of at the next poll, and that mode change stops these attempts.
  if (connectionFailures_ == 1) unawaited(deps_.modes->recheckBackend());
  if (connectionFailures_ >= kFailuresBeforeRestart) {
    logger_.warning(std::to_string(connectionFailures_) + " failed connections to the backend events");
    // Nothing reconnects until the restart's run has stopped this online sync.
    planned.keep = true;
    unawaited(restart("event stream: " + why));
    co_return;
  }
  if (!onlineSyncRunning_) co_return;
  co_await platform::async::delay(kReconnectDelay);
  if (onlineSyncRunning_ && generation == generation_) {
    reconnecting_ = false;
    planned.keep = true;
    logger_.info("Attempting to connect to the backend using SSE");
    co_await connectToBackend();
  }
}

Future<void> SyncController::restart(std::string cause) {
  auto self = shared_from_this();
  int n = restartAttempts_;
  sameCauseRestarts_ = n > 0 && cause == restartCause_ ? sameCauseRestarts_ + 1 : 0;
  restartCause_ = cause;
  logger_.info("Sync restart " + std::to_string(n + 1) + " starts");
  auto backoff = deps_.restartBackoff ? deps_.restartBackoff(n, sameCauseRestarts_) : restartBackoff(n, sameCauseRestarts_);
  auto backoffMs = std::chrono::duration_cast<std::chrono::milliseconds>(backoff).count();
  if (sameCauseRestarts_ == 0) {
    logger_.info("_restart() begin -- attempt=" + std::to_string(n) + ", backoff=" + std::to_string(backoffMs) +
                 "ms -- DIALOG REMAINS OPEN during this wait");
  } else {
    // Too long a wait to keep the window locked: the user is told that sync stopped, and why.
    logger_.warning("Sync stopped: the same failure came back after " + std::to_string(sameCauseRestarts_) +
                    " restart(s) (" + cause + "); the next attempt is in " + std::to_string(backoffMs / 1000) + " s");
    publish(SyncEvent::retryLater);
  }
  co_await platform::async::delay(backoff);
  logger_.info("_restart() backoff done, calling _sync() again");
  ++restartAttempts_;
  ++restartsMade_;
  healthySince_.reset();
  std::exception_ptr failure;
  try {
    co_await sync();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // The run has published its error notice; nobody waits for a restart, so the failure ends here.
    logger_.severe("Sync restart " + std::to_string(n + 1) + " was interrupted", errorText(failure));
    co_return;
  }
  logger_.info("Sync restart " + std::to_string(n + 1) + " completed; online sync is " +
               (onlineSyncRunning_ ? "running" : "not running"));
  logger_.info("_restart() finished (_sync returned)");
}

void SyncController::handlePingEvent() {
  connectionFailures_ = 0;
  watchdog_->ping();
}

void SyncController::addToEventQueue(StreamEvent event) {
  if (queue_) queue_->addEvent(std::move(event));
}

Future<void> SyncController::handleSseEvent(StreamEvent event) {
  auto self = shared_from_this();
  auto kind = findSseEvent(event.event);
  if (!kind) {
    logger_.warning("Receive an unexpected event: EventName: " + event.event + ", data: " +
                    std::to_string(event.data.size()) + " bytes");
    co_return;
  }
  if (healthySince_ && restartAttempts_ > 0 &&
      platform::async::Loop::current().now() - *healthySince_ >= kHealthyStreamStretch) {
    logger_.info("The event stream has run without a restart for a while; the restart back-off starts again");
    restartAttempts_ = 0;
    sameCauseRestarts_ = 0;
    restartCause_.clear();
  }
  switch (*kind) {
    case SseEvents::finishSync:
      logger_.info("received SSE finishSync event");
      hasReceivedFinishSyncEvent_ = true;
      break;
    case SseEvents::databaseUser:
      co_await handleEventData(event.data);
      break;
    case SseEvents::ping:
      break;
    case SseEvents::maintenance:
      handleMaintenanceEvent();
      break;
  }
  if (!initialSyncInProgress_) co_return;
  bool condition = hasReceivedFinishSyncEvent_ && (!lastTransactionIdSent_ || hasReceivedLastTransactionIdSent_) &&
                   sentBeforeCopy_.empty();
  if (hasReceivedFinishSyncEvent_ && !condition) {
    logger_.info("!!! finishSync received but condition NOT met -- waiting for last txn confirmation. eventType=" +
                 toString(*kind) + ", _hasReceivedFinishSyncEvent=true, _hasReceivedLastTransactionIdSent=" +
                 (hasReceivedLastTransactionIdSent_ ? "true" : "false") + ", _lastTransactionIdSent=" +
                 (lastTransactionIdSent_ ? std::to_string(*lastTransactionIdSent_) : std::string("null")) +
                 " -- DIALOG STAYS OPEN");
    if (!sentBeforeCopy_.empty()) {
      logger_.info("The initial sync waits for the echoes of " + std::to_string(sentBeforeCopy_.size()) +
                   " transactions of this device sent during it");
    }
  } else if (condition) {
    logger_.info("condition reached after eventType=" + toString(*kind) + " -- calling finishInitialSync");
    co_await finishInitialSync();
  }
}

void SyncController::handleMaintenanceEvent() {
  if (deps_.modes->isOnline()) {
    logger_.info("emit SyncEvent.maintenanceMode (path: _handleMaintenanceEvent) -- NO UNLOCK EMITTED");
    publish(SyncEvent::maintenanceMode);
    logger_.severe("Forcing offline mode: the backend is in maintenance");
    unawaited(deps_.modes->enableOfflineMode(true));
    unawaited(deps_.modes->activateMaintenanceMode());
  } else if (deps_.modes->inMaintenance()) {
    unawaited(deps_.modes->activateMaintenanceMode());
  }
}

Future<void> SyncController::onEventError(std::exception_ptr error) {
  auto self = shared_from_this();
  bool mismatch = holds<VersionHashMismatchErrorException>(error);
  logger_.log(mismatch ? platform::logging::Level::WARNING : platform::logging::Level::SEVERE, "Error on a sync event",
              errorText(error));
  logger_.info("onEventError entered: ex=" + describeType(error) + ", attempts=" + std::to_string(restartAttempts_) +
               " -- DIALOG STILL OPEN");
  unawaited(stopOnlineSync());
  if (restartAttempts_ >= 1 && holds<InconsistentForeignKeysException>(error)) {
    logger_.info("emit SyncEvent.error (path: onEventError max retries reached for InconsistentForeignKeys) -- NO "
                 "UNLOCK EMITTED");
    publish(SyncEvent::error);
    co_return;
  }
  unawaited(restart("event: " + describeType(error) + ": " + errorText(error)));
}

}  // namespace veltra::persistence
