#pragma once
// The sync controller's collaborators over the window's services: the database connections, the backend's
// database requests and the shared event-stream client.

#include <functional>
#include <memory>

#include "veltra/persistence/sync_controller/sync_controller.h"

namespace veltra::persistence {

class BackendHttpRequests;

std::shared_ptr<SyncDatabaseFiles> syncDatabaseFiles(std::shared_ptr<DatabaseConnections> connections);
// 20180 becomes SendOutcome::alreadyAccepted; every other failure is passed on.
std::shared_ptr<SyncBackend> syncBackend(std::shared_ptr<BackendHttpRequests> requests);
// Connects through the authenticated client of the moment (asked at each connection).
std::shared_ptr<SyncEventSource> syncEventSource(
    std::shared_ptr<platform::http::SseClient> client,
    std::function<std::shared_ptr<platform::http::HttpClient>()> authenticatedClient);

}  // namespace veltra::persistence
