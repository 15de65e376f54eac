// The sync controller's handling of the lists of database user events that the event stream delivers.

#include <algorithm>
#include <chrono>
#include <set>
#include <string>

#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/models/artifact_enums.h"
#include "veltra/persistence/database/database_connection/database_executor.h"
#include "veltra/persistence/sync_controller/events/database_user_event.h"
#include "veltra/persistence/sync_controller/data_sync_processor.h"
#include "veltra/persistence/sync_controller/events/transaction_refused_event.h"
#include "veltra/persistence/sync_controller/exceptions/database_user_error_exception.h"
#include "veltra/persistence/sync_controller/exceptions/missing_events_exception.h"
#include "veltra/persistence/sync_controller/sync_controller.h"
#include "veltra/persistence/http_requests/transaction_bounds.h"
#include "veltra/persistence/utils/exact_json.h"
#include "veltra/persistence/utils/sse_events.h"
#include "veltra/platform/tsid/tsid_generator.h"

namespace veltra::persistence {

using platform::logging::errorText;

namespace {

constexpr auto kQueueSilence = std::chrono::seconds(1);
constexpr auto kQueueSearchLimit = std::chrono::seconds(3);

// What an event is in log lines: its identifiers and kind, never the rows it carries.
std::string describeEvent(const DatabaseUserEvent& event) {
  const auto& header = event.header();
  return "{userEventId: " + std::to_string(event.userEventId()) + ", eventType: " + logText(event.eventType()) +
         ", originDeviceId: " + header.originDeviceId.value_or("null") +
         ", originTransactionId: " + (header.originTransactionId ? header.originTransactionId->toDecimal() : "null") +
         "}";
}

std::string describeKey(const Json& primaryKey) {
  std::string out;
  for (auto it = primaryKey.begin(); it != primaryKey.end(); ++it) {
    if (!out.empty()) out += ", ";
    out += it.key();
  }
  return "[" + out + "]";
}

template <class E>
bool isA(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const E&) {
    return true;
  } catch (...) {
    return false;
  }
}

// The change that failed, when the failure lies in the event's own record rather than in the database.
std::optional<ServerChangeException> refusedChange(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const ServerChangeException& e) {
    if (e.refused()) return e;
  } catch (...) {
  }
  return std::nullopt;
}

std::vector<DatabaseUserEventPtr> decodeEventList(const std::string& data) {
  // The stream's reader bounds what it hands over; an event of another source is held to the same bound.
  if (data.size() > kMaxStreamEventBytes) {
    throw JsonFormatError("An event list of " + std::to_string(data.size()) + " bytes is larger than " +
                          std::to_string(kMaxStreamEventBytes) + " bytes");
  }
  return DatabaseUserEvent::listFromJson(parseExactJson(data));
}

}  // namespace

Future<void> SyncController::handleEventData(std::string data) {
  auto self = shared_from_this();
  auto events = decodeEventList(data);
  // Handled in the order of their identifiers, whatever the list's order: a later one first would report the
  // earlier as missing and fetch it again.
  std::stable_sort(events.begin(), events.end(),
                   [](const DatabaseUserEventPtr& a, const DatabaseUserEventPtr& b) { return a->userEventId() < b->userEventId(); });
  // The backend has decided on this device's transactions the list names: change logs still held for them go
  // before the online database takes their events, so that a stop in between cannot leave them to be sent again
  // (the backend counts them once and sends no new event for them).
  for (const auto& event : events) {
    const auto& header = event->header();
    if (header.originTransactionId && header.originDeviceId && *header.originDeviceId == deps_.deviceId) {
      if (const auto* mismatch = event->as<DatabaseUserVersionHashMismatchErrorEvent>()) {
        // A refusal replaces them with what survives it, on top of the rows the events before it left.
        if (!mismatch->payload().ignorable) continue;
        // An ignorable one may still fail against the row: they are kept for that.
        auto logs = co_await deps_.changes->transactionChangeLogs(*header.originTransactionId);
        if (logs.empty()) {
          if (auto stored = co_await deps_.changes->sentChangeLogs(*header.originTransactionId)) logs = stored->changeLogs;
        }
        deps_.sent->keep(logs);
      }
      co_await forgetDecidedTransaction(*header.originTransactionId);
    }
  }
  std::vector<DatabaseMode> targets{DatabaseMode::online};
  if (deps_.processor->initialSyncCompleted()) targets.push_back(DatabaseMode::offline);
  for (auto mode : targets) {
    logger_.info(std::string("Writing in database ") + toString(mode));
    co_await handleDatabaseUserEvents(mode, events);
  }
}

Future<void> SyncController::handleDatabaseUserEvents(DatabaseMode mode, std::vector<DatabaseUserEventPtr> events) {
  auto self = shared_from_this();
  auto current = std::make_shared<DatabaseUserEventPtr>();
  auto body = [self, mode, events, current]() -> Future<void> {
    for (const auto& event : events) {
      *current = event;
      co_await self->processDatabaseUserEventWithFallback(mode, event);
    }
  };
  std::exception_ptr failure;
  try {
    co_await deps_.processor->inTransactionWithoutForeignKeys(mode, body);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  std::string which = *current ? describeEvent(**current) : std::string("null");
  if (isA<InconsistentForeignKeysException>(failure)) {
    logger_.severe("Error '" + errorText(failure) + "' while processing event: " + which);
  } else if (isA<VersionHashMismatchErrorException>(failure)) {
    logger_.warning("Error while processing event: " + which + " " + errorText(failure));
  } else {
    logger_.severe("Error while processing event: " + which + " " + errorText(failure));
  }
  std::rethrow_exception(failure);
}

Future<void> SyncController::processDatabaseUserEventWithFallback(DatabaseMode mode, DatabaseUserEventPtr event) {
  auto self = shared_from_this();
  std::optional<std::pair<std::int64_t, std::int64_t>> missing;
  try {
    co_await processDatabaseUserEvent(mode, event);
    co_return;
  } catch (const MissingEventsException& e) {
    missing.emplace(e.firstMissingId(), e.lastMissingId());
  }
  auto events = co_await getMissingEvents(missing->first, missing->second);
  events.push_back(event);
  for (const auto& each : events) co_await processDatabaseUserEvent(mode, each);
}

Future<void> SyncController::processDatabaseUserEvent(DatabaseMode mode, DatabaseUserEventPtr event) {
  auto self = shared_from_this();
  logger_.info("Event " + describeEvent(*event) + " in database " + toString(mode));
  co_await checkIfReceivedLastTransactionIdSent(mode, event);
  const auto& header = event->header();
  if (header.originTransactionId && header.originDeviceId && *header.originDeviceId == deps_.deviceId) {
    const auto* mismatch = event->as<DatabaseUserVersionHashMismatchErrorEvent>();
    noteOwnTransaction(*header.originTransactionId, !mismatch || mismatch->payload().ignorable);
  }
  if (event->isError()) {
    co_await handleDatabaseUserErrorEvent(mode, event);
    co_return;
  }
  std::exception_ptr failure;
  try {
    co_await deps_.processor->processDatabaseUserChangesEvent(mode, event);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  if (auto refused = refusedChange(failure)) {
    // The event's transaction rolled back whole. Retrying it would fail the same way on every restart and hold
    // back every later event: it is set aside, logged with its row, and the stream goes on.
    logger_.severe("Event " + describeEvent(*event) + " set aside in database " + toString(mode) + ": change[" +
                   std::to_string(refused->index()) + "] of table " + refused->table() + ", primaryKey " +
                   refused->primaryKey() + " was refused: " + errorText(failure));
    co_await deps_.processor->setAsideUserEvent(mode, event);
    co_return;
  }
  if (!isA<MissingEventsException>(failure)) {
    logger_.warning("Error while processing event: " + describeEvent(*event) + " " + errorText(failure));
  }
  std::rethrow_exception(failure);
}

Future<std::vector<DatabaseUserEventPtr>> SyncController::getMissingEvents(std::int64_t startId, std::int64_t endId) {
  auto self = shared_from_this();
  auto found = co_await searchEventsInEventQueue(startId, endId);
  if (static_cast<std::int64_t>(found.size()) == endId - startId + 1) co_return found;
  co_return co_await deps_.backend->getMissingEvents(startId, endId);
}

Future<std::vector<DatabaseUserEventPtr>> SyncController::searchEventsInEventQueue(std::int64_t startId,
                                                                                   std::int64_t endId) {
  auto self = shared_from_this();
  std::vector<DatabaseUserEventPtr> events;
  auto queue = queue_;
  if (queue) {
    for (const auto& each : queue->eventsWaitingForProcessing()) {
      if (each.event != sseEventName(SseEvents::databaseUser)) continue;
      for (auto& event : decodeEventList(each.data)) events.push_back(std::move(event));
    }
    // The identifiers of the range found so far: once all are in, nothing more is awaited.
    auto found = std::make_shared<std::set<std::int64_t>>();
    auto note = [found, startId, endId](const DatabaseUserEventPtr& event) {
      if (event->userEventId() >= startId && event->userEventId() <= endId) found->insert(event->userEventId());
    };
    for (const auto& event : events) note(event);
    const auto wanted = static_cast<std::size_t>(endId - startId + 1);
    if (found->size() < wanted) {
      // New arrivals are collected until the stream stays silent for a second, the range is complete, or a few
      // seconds have passed: under a steady flow of other devices' changes the stream is never silent, and the
      // event in hand holds the database until the backend is asked.
      auto arrived = std::make_shared<std::vector<DatabaseUserEventPtr>>();
      auto quiet = std::make_shared<platform::async::Completer<void>>();
      auto timer = std::make_shared<platform::async::Timer>();
      auto limit = std::make_shared<platform::async::Timer>();
      auto finish = [quiet, timer, limit] {
        timer->cancel();
        limit->cancel();
        if (!quiet->isCompleted()) quiet->complete();
      };
      *timer = platform::async::Timer::run(kQueueSilence, finish);
      *limit = platform::async::Timer::run(kQueueSearchLimit, finish);
      auto subscription = queue->stream().listen(
          [arrived, timer, finish, note, found, wanted](StreamEvent event) {
            if (event.event == sseEventName(SseEvents::databaseUser)) {
              try {
                for (auto& each : decodeEventList(event.data)) {
                  note(each);
                  arrived->push_back(std::move(each));
                }
              } catch (...) {
                // Not readable: its own turn in the queue fails it.
              }
            }
            if (found->size() >= wanted) {
              finish();
              return;
            }
            timer->cancel();
            *timer = platform::async::Timer::run(kQueueSilence, finish);
          },
          {}, finish);
      co_await quiet->future();
      co_await subscription.cancel();
      events.insert(events.end(), arrived->begin(), arrived->end());
    }
  }
  std::stable_sort(events.begin(), events.end(),
                   [](const DatabaseUserEventPtr& a, const DatabaseUserEventPtr& b) {
                     return a->userEventId() < b->userEventId();
                   });
  std::vector<DatabaseUserEventPtr> inRange;
  for (auto& event : events) {
    auto id = event->userEventId();
    if (id < startId || id > endId) continue;
    // An event delivered twice counts once.
    if (!inRange.empty() && inRange.back()->userEventId() == id) continue;
    inRange.push_back(std::move(event));
  }
  co_return inRange;
}

Future<void> SyncController::handleDatabaseUserErrorEvent(DatabaseMode mode, DatabaseUserEventPtr event) {
  auto self = shared_from_this();
  const auto& header = event->header();
  bool ownDevice = header.originDeviceId && *header.originDeviceId == deps_.deviceId;
  if (!initialSyncInProgress_ && ownDevice) {
    if (auto mismatch = event->as<DatabaseUserVersionHashMismatchErrorEvent>()) {
      if (mismatch->payload().ignorable) {
        co_await validateVersionHashMismatch(mode, event);
        co_return;
      }
      co_await resendSurvivors(mode, event);
      logger_.warning(
          "Receive a non ignorable version hash mismatch error from  backend in transaction with id " +
          (header.originTransactionId ? header.originTransactionId->toDecimal() : std::string("null")));
      throw VersionHashMismatchErrorException(header.originTransactionId);
    }
    logger_.warning("Receive an error from backend in transaction with id " +
                    (header.originTransactionId ? header.originTransactionId->toDecimal() : std::string("null")));
    tellRefused(header.originTransactionId);
    throw DatabaseUserErrorException(event->eventType(), header.originTransactionId);
  }
  if (const auto* mismatch = ownDevice ? event->as<DatabaseUserVersionHashMismatchErrorEvent>() : nullptr) {
    // The initial sync then replaces the offline database with the backend's rows; an ignorable one left the row
    // as the backend holds it, and lost nothing.
    if (!mismatch->payload().ignorable) co_await resendSurvivors(mode, event);
  } else if (ownDevice) {
    // Rejections of this device's transactions during the initial sync are not ignored silently.
    logger_.severe("The backend rejected transaction " +
                   (header.originTransactionId ? header.originTransactionId->toDecimal() : std::string("null")) +
                   " of this device during the initial sync (" + logText(event->eventType()) + ")");
    if (!event->as<DatabaseUserVersionHashMismatchErrorEvent>()) tellRefused(header.originTransactionId);
  }
  co_await deps_.processor->saveDatabaseErrorUserEventId(mode, event);
}

void SyncController::tellRefused(const std::optional<Tsid>& transactionId) {
  // Once per transaction: the restart that follows delivers its event again.
  if (!transactionId || !toldRefused_.insert(*transactionId).second) return;
  deps_.broker->publish<TransactionRefusedEvent>(*transactionId);
}

Future<void> SyncController::validateVersionHashMismatch(DatabaseMode mode, DatabaseUserEventPtr event) {
  auto self = shared_from_this();
  const auto& payload = event->as<DatabaseUserVersionHashMismatchErrorEvent>()->payload();
  auto transactionId = event->header().originTransactionId;
  std::string where = "table=" + payload.tableName + ", primaryKey=" + describeKey(payload.primaryKey);
  std::optional<std::string> current;
  std::exception_ptr failure;
  try {
    current = co_await deps_.processor->getCurrentRecordVersionHash(mode, payload.tableName, payload.primaryKey);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    logger_.severe("Error during version hash validation: " + where + ", error=" + errorText(failure));
    std::rethrow_exception(failure);
  }
  if (!current) {
    logger_.severe("Record not found in database for version hash validation: " + where);
    co_await resendSurvivors(mode, event, true);
    throw VersionHashMismatchErrorException(transactionId);
  }
  if (*current != payload.versionHash) {
    logger_.warning("Version hash mismatch detected: " + where + ", expected=" + payload.versionHash +
                    ", current=" + *current);
    co_await resendSurvivors(mode, event, true);
    throw VersionHashMismatchErrorException(transactionId);
  }
  co_await deps_.processor->saveDatabaseErrorUserEventId(mode, event);
}

void SyncController::noteRefusedTransaction(const DatabaseUserEvent& event, bool editLost) {
  const auto* mismatch = event.as<DatabaseUserVersionHashMismatchErrorEvent>();
  const auto& transaction = event.header().originTransactionId;
  if (!mismatch || !transaction || !refused_.insert(*transaction).second) return;
  // The row by its table and key (identifiers only, never its values).
  const auto& payload = mismatch->payload();
  if (!editLost) {
    logger_.info("The backend refused transaction " + transaction->toDecimal() + " of this device: its write of " +
                 payload.tableName + " " + payload.primaryKey.dump() +
                 " was made against a version another device had changed; none of its changes conflicted");
    return;
  }
  ++refusalsLosingEdits_;
  logger_.warning("The backend refused transaction " + transaction->toDecimal() + " of this device: its write of " +
                  payload.tableName + " " + payload.primaryKey.dump() +
                  " was made against a version another device had changed; that device's change is kept");
  publish(core::SyncEvent::otherDeviceChangeKept);
}

Future<void> SyncController::resendSurvivors(DatabaseMode mode, DatabaseUserEventPtr event, bool ignoredByTheBackend) {
  auto self = shared_from_this();
  // A chain of refusals of re-sent changes ends here: the backend's rows then stand.
  constexpr int kResendsPerEdit = 3;
  static platform::tsid::TsidGenerator ids = platform::tsid::TsidGenerator::randomLowBits();
  const auto& transaction = event->header().originTransactionId;
  // Only the online database holds the backend's rows; the offline one holds this device's own.
  if (!transaction || mode != DatabaseMode::online) {
    noteRefusedTransaction(*event);
    co_return;
  }
  auto logs = co_await deps_.changes->transactionChangeLogs(*transaction);
  if (auto kept = deps_.sent->take(*transaction); logs.empty() && kept) logs = std::move(*kept);
  // Sent by this device before it was stopped: the copy kept on it since the backend received the transaction.
  if (logs.empty()) {
    if (auto stored = co_await deps_.changes->sentChangeLogs(*transaction)) logs = std::move(stored->changeLogs);
  }
  if (logs.empty()) {
    // Replaced before (the event came again after a restart), or never held here: nothing more to send.
    noteRefusedTransaction(*event, ignoredByTheBackend || !changeLogsGone_.count(*transaction));
    co_return;
  }
  HeldRows held;
  for (const auto& log : logs) {
    auto key = rowKey(log.table, log.objectPrimaryKey);
    if (held.count(key)) continue;
    held[key] = co_await deps_.processor->getHeldRow(mode, log.table, log.objectPrimaryKey);
  }
  // The count is kept with the change logs too, so that a re-send made before a stop goes on counting after it.
  const auto stored = static_cast<int>(co_await deps_.changes->resendsBehind(*transaction));
  const auto depth = std::max(resendDepth_.count(*transaction) ? resendDepth_[*transaction] : 0, stored);
  const Tsid resendId = ids.next();
  auto resend = rebaseRefusedTransaction(logs, held, resendId, insertedByResends_);
  for (const auto& log : resend.changeLogs) {
    if (log.kind == core::UpdateKind::insert) insertedByResends_.insert(rowKey(log.table, log.objectPrimaryKey));
  }
  if (depth >= kResendsPerEdit && !resend.changeLogs.empty()) {
    logger_.warning("Transaction " + transaction->toDecimal() + " was refused after " + std::to_string(depth) +
                    " sends of its changes; they are not sent again");
    resend.changeLogs.clear();
    resend.lost.push_back("all of it");
  }
  auto changes = deps_.changes;
  auto replacing = [changes, refused = *transaction, survivors = resend.changeLogs, depth]() {
    return changes->replaceTransaction(refused, survivors, depth + 1);
  };
  co_await sendLock_.synchronized(replacing);
  rememberDeleted(*transaction);
  for (const auto& row : resend.lost) {
    logger_.warning("Transaction " + transaction->toDecimal() + " of this device lost its change of " + row +
                    " to another device's");
  }
  if (!resend.changeLogs.empty()) {
    ++resendsMade_;
    resendDepth_[resendId] = depth + 1;
    logger_.info("Transaction " + transaction->toDecimal() + " of this device is sent again as transaction " +
                 resendId.toDecimal() + " with the " + std::to_string(resend.changeLogs.size()) +
                 " changes no other device's change decided");
    // The initial sync's copy of the online database over the offline one waits for it, as for any send.
    if (!offlineCopied_) sentBeforeCopy_.insert(resendId);
    std::weak_ptr<SyncController> weak = self;
    platform::async::Zone::Enter outside(homeZone_);
    platform::async::Loop::current().scheduleTask([weak] {
      if (auto self = weak.lock()) platform::async::unawaited(self->sendPendingChangeLogs());
    });
  }
  noteRefusedTransaction(*event, !resend.lost.empty());
}

Future<void> SyncController::noteRefusalsInsideSnapshot(std::int64_t lastSent) {
  auto self = shared_from_this();
  // This device's own events are the latest of its own before the snapshot's end (nothing else of it went out
  // while the offline changes did): read back page by page until each transaction sent is accounted for.
  constexpr std::int64_t kPage = 100;
  const std::int64_t sent = deps_.initializer->offlineTransactionsSent();
  const std::int64_t floor = deps_.initializer->lastEventBeforeSnapshot() + 1;
  if (sent <= 0) co_return;
  std::int64_t end = 0;
  std::int64_t seen = 0;
  std::exception_ptr failure;
  std::vector<DatabaseUserEventPtr> refusals;
  try {
    end = co_await deps_.changes->lastUserSyncEventId(DatabaseMode::online);
    while (seen < sent && end >= floor) {
      const std::int64_t start = std::max(floor, end - kPage + 1);
      auto events = co_await deps_.backend->getMissingEvents(start, end);
      std::stable_sort(events.begin(), events.end(), [](const DatabaseUserEventPtr& a, const DatabaseUserEventPtr& b) {
        return a->userEventId() > b->userEventId();
      });
      for (const auto& event : events) {
        const auto& header = event->header();
        if (!header.originTransactionId || !header.originDeviceId || *header.originDeviceId != deps_.deviceId ||
            header.originTransactionId->toLong() > lastSent) {
          continue;
        }
        if (seen++ >= sent) break;
        if (const auto* mismatch = event->as<DatabaseUserVersionHashMismatchErrorEvent>()) {
          if (!mismatch->payload().ignorable) refusals.push_back(event);
        } else if (event->isError()) {
          logger_.severe("The backend rejected transaction " + header.originTransactionId->toDecimal() +
                         " of this device during the initial sync (" + logText(event->eventType()) + ")");
          tellRefused(header.originTransactionId);
        }
      }
      end = start - 1;
    }
    // The snapshot holds the backend's rows up to here: what of each refused transaction no other change decided
    // is sent again on top of them, as for a refusal the stream brings, in the order the transactions were made,
    // so that a later one follows what an earlier one's re-send inserts.
    std::reverse(refusals.begin(), refusals.end());
    for (const auto& event : refusals) co_await resendSurvivors(DatabaseMode::online, event);
  } catch (...) {
    failure = std::current_exception();
  }
  // The rows themselves are the backend's in the snapshot; only the notice is missing.
  if (failure) logger_.warning("The refusals of the offline changes inside the snapshot could not be read: " + errorText(failure));
}

Future<void> SyncController::checkIfReceivedLastTransactionIdSent(DatabaseMode mode, DatabaseUserEventPtr event) {
  auto self = shared_from_this();
  if (!initialSyncInProgress_) co_return;
  if (!lastTransactionIdSent_) {
    if (!hasReceivedLastTransactionIdSent_) {
      logger_.info("_hasReceivedLastTransactionIdSent -> true (path: no offline changes were sent)");
    }
    hasReceivedLastTransactionIdSent_ = true;
    co_return;
  }
  const auto& header = event->header();
  if (!header.originTransactionId || !header.originDeviceId || *header.originDeviceId != deps_.deviceId) co_return;
  if (header.originTransactionId->toLong() != *lastTransactionIdSent_) co_return;
  auto last = co_await deps_.changes->lastUserSyncEventId(mode);
  if (last < event->userEventId()) {
    logger_.info("_hasReceivedLastTransactionIdSent -> true (path: matched txnId=" +
                 std::to_string(*lastTransactionIdSent_) + " on event userEventId=" +
                 std::to_string(event->userEventId()) + ")");
    hasReceivedLastTransactionIdSent_ = true;
  }
}

}  // namespace veltra::persistence
