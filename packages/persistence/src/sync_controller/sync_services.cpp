#include "veltra/persistence/sync_controller/sync_services.h"

#include "veltra/persistence/http_requests/backend_http_requests.h"
#include "veltra/persistence/tables/persistence__change_logs.h"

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

 private:
  std::shared_ptr<DatabaseConnections> connections_;
};

class RequestsBackend final : public SyncBackend {
 public:
  explicit RequestsBackend(std::shared_ptr<BackendHttpRequests> requests) : requests_(std::move(requests)) {}
  Future<SendOutcome> sendOnlineChanges(std::vector<ChangeLog> changeLogs,
                                        platform::http::CancelToken cancelToken) override {
    auto requests = requests_;
    bool alreadyAccepted = false;
    try {
      co_await requests->sendOnlineChanges(std::move(changeLogs), cancelToken);
    } catch (const TransactionAlreadyAcceptedException&) {
      alreadyAccepted = true;
    }
    co_return alreadyAccepted ? SendOutcome::alreadyAccepted : SendOutcome::accepted;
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

}  // namespace veltra::persistence
