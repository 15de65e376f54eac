#pragma once
// The sync controller's collaborators over the window's services: the database connections, the backend's
// database requests, the shared event-stream client, the change logs and the data sync processor.

#include <functional>
#include <memory>

#include "veltra/persistence/sync_controller/sync_controller.h"

namespace veltra::persistence {

class BackendHttpRequests;
class DatabaseExecutor;
class DataSyncProcessor;

std::shared_ptr<SyncDatabaseFiles> syncDatabaseFiles(std::shared_ptr<DatabaseConnections> connections);
// 20180 becomes SendOutcome::alreadyAccepted; every other failure is passed on.
std::shared_ptr<SyncBackend> syncBackend(std::shared_ptr<BackendHttpRequests> requests);
// Connects through the authenticated client of the moment (asked at each connection).
std::shared_ptr<SyncEventSource> syncEventSource(
    std::shared_ptr<platform::http::SseClient> client,
    std::function<std::shared_ptr<platform::http::HttpClient>()> authenticatedClient);

// Over an executor without change logging (the data sync processor's): every call names its database, so the
// mode the processor last set on the shared executor does not matter. Pending transactions are read and deleted
// in the offline database.
std::shared_ptr<SyncChangeStore> syncChangeStore(std::shared_ptr<DatabaseExecutor> unlogged);
std::shared_ptr<SyncEventProcessor> syncEventProcessor(std::shared_ptr<DataSyncProcessor> processor);

}  // namespace veltra::persistence
