#pragma once
// The first step of every online sync, run under the controller's send lock: the backend must speak this
// schema version; the changes made offline go out in pages; and the online database is brought close to the
// backend's state from the snapshot the backend recommends for the last event it applied (waiting, on the
// loop's clock, while the snapshot is being made). The event stream then brings what happened since.
//
// A snapshot that cannot be had, does not pass its check or cannot be encrypted leaves the online database as it
// was: the new file is complete before it replaces the old one.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "veltra/core/shared/configs/configurations_service.h"
#include "veltra/core/shared/database/database_session_credentials.h"
#include "veltra/persistence/snapshot.h"
#include "veltra/persistence/sync_controller/initial_sync/polling_service.h"
#include "veltra/persistence/sync_controller/sync_controller.h"

namespace veltra::platform::locator {
class Locator;
}

namespace veltra::persistence {

class BackendHttpRequests;
class DatabaseExecutor;
class OfflineChangesSender;
class SentTransactions;

class OnlineSyncInitializer : public SyncInitializer, public std::enable_shared_from_this<OnlineSyncInitializer> {
 public:
  struct Dependencies {
    std::shared_ptr<DatabaseConnections> connections;
    // Change logging off.
    std::shared_ptr<DatabaseExecutor> executor;
    std::shared_ptr<BackendHttpRequests> requests;
    // The backend's database configuration (the configuration service's fetch in the application).
    std::function<platform::async::Future<core::BackendDatabaseConfig>()> databaseConfig;
    // The signed-in user's database key and folder: a restored snapshot is encrypted beside the online file and
    // swapped in only once it is complete.
    std::function<platform::async::Future<core::DatabaseSessionCredentials>()> sessionCredentials;
    std::function<platform::async::Future<std::string>()> userBaseDir;
    // Made from the executor and the requests when null.
    std::shared_ptr<OfflineChangesSender> offlineChangesSender;
    // Given to the sender of the offline changes, which keeps what it sent there.
    std::shared_ptr<SentTransactions> sent;
    PollingConfig snapshotPolling{std::chrono::seconds(3), std::chrono::seconds(600)};
    platform::logging::LogHub* logHub = nullptr;
  };

  static std::shared_ptr<OnlineSyncInitializer> create(Dependencies dependencies);
  // Over the window's services: the persistence locator's DatabaseConnections, the backend requests of the main
  // locator and its configuration service.
  static std::shared_ptr<OnlineSyncInitializer> fromLocator(platform::locator::Locator& main,
                                                            std::shared_ptr<platform::locator::Locator> persistence);

  // The identifier of the last transaction sent with the offline changes, or none when nothing was sent.
  platform::async::Future<std::optional<std::int64_t>> initializeSync() override;
  // Ends a wait for a snapshot (the sync run that waits then fails with PollingStoppedException).
  void stopPolling() override;
  bool restoredSnapshot() const override { return restoredSnapshot_; }
  std::set<platform::tsid::Tsid> tooLargeToSend() const override;
  void leaveUnsent(const std::set<platform::tsid::Tsid>& transactions) override;
  std::int64_t lastEventBeforeSnapshot() const override { return lastEventBeforeSnapshot_; }
  std::int64_t offlineTransactionsSent() const override { return offlineTransactionsSent_; }

 private:
  explicit OnlineSyncInitializer(Dependencies dependencies);

  platform::async::Future<std::optional<std::int64_t>> sendChangesMadeOffline(std::int64_t pageSize);
  // True when the online database was replaced by a snapshot.
  platform::async::Future<bool> downloadRecommendedSnapshot(std::int64_t lastUserEventId);
  platform::async::Future<SnapshotDownloadDto> waitForSnapshotReady(std::int64_t lastUserEventId);
  platform::async::Future<void> replaceOnlineDatabaseBySnapshot(Snapshot snapshot);
  platform::async::Future<void> initDatabases();

  Dependencies deps_;
  platform::logging::Logger logger_;
  std::shared_ptr<PollingService<SnapshotDownloadDto>> pollingService_;
  bool restoredSnapshot_ = false;
  std::int64_t lastEventBeforeSnapshot_ = 0;
  std::int64_t offlineTransactionsSent_ = 0;
};

// Registers the initializer in the persistence locator as the sync controller's SyncInitializer, made at its
// first use (the backend clients and the configuration service are registered by then).
void registerOnlineSyncInitializer(platform::locator::Locator& main,
                                   const std::shared_ptr<platform::locator::Locator>& persistence);

}  // namespace veltra::persistence
