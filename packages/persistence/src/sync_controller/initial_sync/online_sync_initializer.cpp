#include "veltra/persistence/sync_controller/initial_sync/online_sync_initializer.h"
#include "veltra/persistence/sync_controller/refused_resend.h"

#include <filesystem>

#include "veltra/persistence/database/app_database.h"
#include "veltra/persistence/database/database_connection/database_connector.h"
#include "veltra/persistence/database/daos/persistence/persistence_dao.h"
#include "veltra/persistence/database/database_connection/database_executor.h"
#include "veltra/persistence/http_requests/backend_http_requests.h"
#include "veltra/persistence/sync_controller/events/database_user_event.h"
#include "veltra/persistence/sync_controller/exceptions/sync_run_exceptions.h"
#include "veltra/persistence/sync_controller/initial_sync/offline_changes_sender.h"
#include "veltra/persistence/sync_controller/initial_sync/snapshot_check.h"
#include "veltra/platform/locator/locator.h"

namespace veltra::persistence {

namespace {

using platform::logging::errorText;

platform::logging::LogHub& hubOf(const OnlineSyncInitializer::Dependencies& deps) {
  return deps.logHub ? *deps.logHub : platform::logging::LogHub::instance();
}

bool waitsForAddress(const SnapshotDownloadDto& info) { return info.isDownloadRequired && !info.presignedUrl; }

// The snapshot's own bookmark decides which events the stream skips afterwards: one the backend never issued
// (ahead of it) would drop every later event without a word, so the backend must hold that very event. Zero is the
// tenant's file from before its first event.
Future<void> confirmLastEvent(std::shared_ptr<BackendHttpRequests> requests, std::int64_t lastEvent) {
  if (lastEvent == 0) co_return;
  auto fetching = requests->getMissingEvents(lastEvent, lastEvent);
  auto events = co_await fetching;
  for (const auto& event : events) {
    if (event && event->userEventId() == lastEvent) co_return;
  }
  throw SnapshotRejectedException("its last event " + std::to_string(lastEvent) + " is not one the backend holds");
}

}  // namespace

std::shared_ptr<OnlineSyncInitializer> OnlineSyncInitializer::create(Dependencies dependencies) {
  return std::shared_ptr<OnlineSyncInitializer>(new OnlineSyncInitializer(std::move(dependencies)));
}

std::shared_ptr<OnlineSyncInitializer> OnlineSyncInitializer::fromLocator(
    platform::locator::Locator& main, std::shared_ptr<platform::locator::Locator> persistence) {
  Dependencies deps;
  deps.connections = persistence->get<DatabaseConnections>();
  deps.executor = std::make_shared<DatabaseExecutor>(false, persistence);
  deps.requests = BackendHttpRequests::fromLocator(main);
  if (persistence->isRegistered<SentTransactions>()) deps.sent = persistence->get<SentTransactions>();
  auto* mainPtr = &main;
  deps.sessionCredentials = [mainPtr] {
    return mainPtr->get<core::DatabaseSessionCredentialsProvider>()->getSessionCredentials();
  };
  deps.userBaseDir = [mainPtr] { return mainPtr->get<DatabaseFileStorage>()->getUserBaseDir(); };
  deps.databaseConfig = [mainPtr]() -> Future<core::BackendDatabaseConfig> {
    if (!mainPtr->isRegistered<core::ConfigurationsService>()) {
      return Future<core::BackendDatabaseConfig>::failWith(
          core::BackendConfigurationError("Couldn't load database configuration from backend: no configuration service"));
    }
    return mainPtr->get<core::ConfigurationsService>()->fetchBackendDatabaseConfig();
  };
  return create(std::move(deps));
}

void registerOnlineSyncInitializer(platform::locator::Locator& main,
                                   const std::shared_ptr<platform::locator::Locator>& persistence) {
  auto* mainPtr = &main;
  std::weak_ptr<platform::locator::Locator> weak = persistence;
  persistence->registerLazySingleton<SyncInitializer>([mainPtr, weak]() -> std::shared_ptr<SyncInitializer> {
    auto locator = weak.lock();
    if (!locator) throw std::runtime_error("The persistence locator is gone");
    return OnlineSyncInitializer::fromLocator(*mainPtr, locator);
  });
}

OnlineSyncInitializer::OnlineSyncInitializer(Dependencies dependencies)
    : deps_(std::move(dependencies)), logger_("sync_controller", hubOf(deps_)) {
  if (!deps_.offlineChangesSender) {
    deps_.offlineChangesSender = std::make_shared<OfflineChangesSender>(deps_.executor, deps_.requests, hubOf(deps_));
  }
  if (deps_.sent && !deps_.offlineChangesSender->sent) deps_.offlineChangesSender->sent = deps_.sent;
}

Future<std::optional<std::int64_t>> OnlineSyncInitializer::initializeSync() {
  auto self = shared_from_this();
  logger_.info("Online Initial sync is starting");
  restoredSnapshot_ = false;
  lastEventBeforeSnapshot_ = 0;
  offlineTransactionsSent_ = 0;
  const bool onlineExists = co_await deps_.connections->databaseExists(DatabaseMode::online);
  const bool offlineExists = co_await deps_.connections->databaseExists(DatabaseMode::offline);

  auto config = co_await deps_.databaseConfig();
  if (config.schemaVersion != Database::kSchemaVersion) {
    logger_.severe("Schema version mismatch. Backend: " + std::to_string(config.schemaVersion) +
                   ", Local: " + std::to_string(Database::kSchemaVersion));
    throw BESchemaVersionMismatchAppSchemaVersion();
  }

  std::optional<std::int64_t> lastTransactionIdSent;
  if (offlineExists) {
    co_await deps_.connections->createDatabaseConnection(DatabaseMode::offline);
    lastTransactionIdSent = co_await sendChangesMadeOffline(config.offlineTransactionsMaxBatchSize);
    offlineTransactionsSent_ = deps_.offlineChangesSender->lastReceivedCount();
  }

  std::int64_t lastUserEventId = 0;
  if (onlineExists) {
    co_await deps_.connections->createDatabaseConnection(DatabaseMode::online);
    std::function<Future<std::int64_t>(std::shared_ptr<DatabaseHandle>)> read = [](std::shared_ptr<DatabaseHandle> db) {
      return db->accessObject<PersistenceDao>()->getLastUserSyncEventId();
    };
    auto reading = deps_.executor->selectByDatabaseMode<std::int64_t>(std::move(read), DatabaseMode::online);
    lastUserEventId = co_await reading;
  }

  lastEventBeforeSnapshot_ = lastUserEventId;
  restoredSnapshot_ = co_await downloadRecommendedSnapshot(lastUserEventId);
  logger_.info("Online Initial Sync is running");
  co_return lastTransactionIdSent;
}

std::set<platform::tsid::Tsid> OnlineSyncInitializer::tooLargeToSend() const {
  return deps_.offlineChangesSender ? deps_.offlineChangesSender->tooLargeToSend() : std::set<platform::tsid::Tsid>{};
}

void OnlineSyncInitializer::leaveUnsent(const std::set<platform::tsid::Tsid>& transactions) {
  if (deps_.offlineChangesSender) deps_.offlineChangesSender->leaveUnsent(transactions);
}

void OnlineSyncInitializer::stopPolling() {
  if (pollingService_) pollingService_->stop();
}

Future<std::optional<std::int64_t>> OnlineSyncInitializer::sendChangesMadeOffline(std::int64_t pageSize) {
  auto self = shared_from_this();
  std::exception_ptr failure;
  std::optional<std::int64_t> result;
  try {
    auto sent = co_await deps_.offlineChangesSender->sendAllChanges(pageSize);
    if (sent) result = sent->toLong();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    logger_.warning("Sync main process couldn't send offline changes\n" + errorText(failure));
    throw SendOfflineChangesException(failure, errorText(failure));
  }
  co_return result;
}

Future<bool> OnlineSyncInitializer::downloadRecommendedSnapshot(std::int64_t lastUserEventId) {
  auto self = shared_from_this();
  auto info = co_await deps_.requests->getSnapshotDownloadData(lastUserEventId);
  if (waitsForAddress(info)) {
    logger_.info("Snapshot is not ready. Waiting for snapshot to be ready...");
    info = co_await waitForSnapshotReady(lastUserEventId);
  }
  if (!info.isDownloadRequired) {
    logger_.info("No snapshot needed after user event " + std::to_string(lastUserEventId));
    co_await initDatabases();
    co_return false;
  }
  std::optional<Snapshot> snapshot;
  std::exception_ptr failure;
  try {
    auto download = deps_.requests->getSnapshot(*info.presignedUrl);
    snapshot = co_await download;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    logger_.warning("Sync main process couldn't get snapshot\n" + errorText(failure));
    std::rethrow_exception(failure);
  }
  logger_.info("Replacing the online database (last user event " + std::to_string(lastUserEventId) +
               ") by the downloaded snapshot");
  co_await replaceOnlineDatabaseBySnapshot(*snapshot);
  logger_.info("The online database was replaced by the snapshot");
  co_return true;
}

Future<SnapshotDownloadDto> OnlineSyncInitializer::waitForSnapshotReady(std::int64_t lastUserEventId) {
  auto self = shared_from_this();
  auto polling = PollingService<SnapshotDownloadDto>::create(deps_.snapshotPolling, hubOf(deps_));
  pollingService_ = polling;
  auto requests = deps_.requests;
  PollingService<SnapshotDownloadDto>::Check check = [requests, lastUserEventId]() {
    return requests->getSnapshotDownloadData(lastUserEventId)
        .then([](SnapshotDownloadDto info) -> std::optional<SnapshotDownloadDto> {
          if (waitsForAddress(info)) return std::nullopt;
          return info;
        });
  };
  auto logger = logger_;
  auto progress = [logger](platform::async::Duration elapsed) {
    logger.info("Waiting for snapshot to be ready... (elapsed: " +
                std::to_string(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count()) + "s)");
  };
  std::optional<SnapshotDownloadDto> info;
  std::exception_ptr failure;
  try {
    auto waiting = polling->poll(check, progress);
    info = co_await waiting;
  } catch (...) {
    failure = std::current_exception();
  }
  polling->stopTimer();
  if (pollingService_ == polling) pollingService_.reset();
  if (failure) std::rethrow_exception(failure);
  co_return std::move(*info);
}

Future<void> OnlineSyncInitializer::replaceOnlineDatabaseBySnapshot(Snapshot snapshot) {
  auto self = shared_from_this();
  namespace fs = std::filesystem;
  // Named after the download, which is this sync's own: another process's sync checks its own copy beside it.
  const fs::path downloaded(snapshot.path);
  const auto checked =
      (downloaded.parent_path() / (downloaded.stem().string() + "-checked" + downloaded.extension().string())).string();
  // Checked before anything local is touched: a refused snapshot leaves the online database as it was.
  auto checking = checkSnapshotInto(snapshot.path, checked);
  const std::int64_t lastEvent = co_await checking;

  std::string restoring;
  std::string target;
  std::exception_ptr failure;
  try {
    auto confirming = confirmLastEvent(deps_.requests, lastEvent);
    co_await confirming;
    auto credentials = co_await deps_.sessionCredentials();
    if (deps_.connections->userId() != std::optional<Tsid>(credentials.userId)) {
      throw DatabaseAssertionError("The session's user is not the user of the open databases");
    }
    const std::string folder = co_await deps_.userBaseDir();
    target = (fs::path(folder) /
              (DatabaseConnections::generateDatabaseName(credentials.userId, "online-database") + ".sqlite"))
                 .string();
    restoring = target + ".restoring";
    auto encrypting = encryptCheckedSnapshot(checked, restoring, credentials.databaseKey);
    co_await encrypting;
  } catch (...) {
    failure = std::current_exception();
  }
  removeDatabaseFileSet(checked);
  if (failure) std::rethrow_exception(failure);

  // The complete file takes the old one's place in one step.
  try {
    auto closing = deps_.connections->deleteDatabase(DatabaseMode::online);
    co_await closing;
    std::error_code ec;
    fs::rename(restoring, target, ec);
    if (ec) throw DatabaseFileException("The restored online database could not take its place: " + ec.message(), target);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    removeDatabaseFileSet(restoring);
    std::rethrow_exception(failure);
  }
  co_await deps_.connections->createDatabaseConnection(DatabaseMode::online);
}

Future<void> OnlineSyncInitializer::initDatabases() {
  return deps_.connections->createDatabaseConnection(DatabaseMode::online);
}

}  // namespace veltra::persistence
