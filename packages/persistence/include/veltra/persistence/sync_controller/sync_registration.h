#pragma once
// The host window's synchronisation services, built in order with the sync controller last: the data sync
// processor, the change store, the backend requests, the initial sync and the change-log consolidation. The
// controller is the intake of committed transactions and lives as long as the window.

#include <memory>

#include "veltra/persistence/sync_controller/sync_controller.h"

namespace veltra::platform::locator {
class Locator;
}

namespace veltra::persistence {

class DataSyncProcessor;

// The first step of the online sync until a snapshot-based one is registered under SyncInitializer in the
// persistence locator: the offline database's pending transactions go out oldest first (their change logs
// deleted once accepted), then the online database is opened, made empty when it is missing, so that the
// event stream replays the user's events into it. Refusals become SendOfflineChangesException.
std::shared_ptr<SyncInitializer> replayingSyncInitializer(std::shared_ptr<SyncDatabaseFiles> databases,
                                                          std::shared_ptr<SyncChangeStore> changes,
                                                          std::shared_ptr<SyncBackend> backend,
                                                          std::shared_ptr<SentTransactions> sent = nullptr);

// Registers DataSyncProcessor and SyncController (also as ChangeLogsIntake) in the persistence locator, which
// must hold DatabaseConnections and the squash scheduler. A window without application modes or the
// authenticated client (a headless test's) gets no controller; the result is then null.
std::shared_ptr<SyncController> registerSyncController(platform::locator::Locator& mainLocator,
                                                       const std::shared_ptr<platform::locator::Locator>& persistence);

}  // namespace veltra::persistence
