#include "veltra/persistence/sync_controller/sync_registration.h"

#include <set>

#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/application_mode/application_modes.h"
#include "veltra/core/shared/configs/configurations_service.h"
#include "veltra/core/shared/configs/device_id.h"
#include "veltra/core/shared/http_client/http_clients.h"
#include "veltra/core/shared/services/locator_names.h"
#include "veltra/persistence/database/database_connection/database_executor.h"
#include "veltra/persistence/database/dynamic_database_manager/dynamic_database_manager.h"
#include "veltra/persistence/http_requests/backend_http_requests.h"
#include "veltra/persistence/id_generator/id_generator.h"
#include "veltra/persistence/sync_controller/data_sync_processor.h"
#include "veltra/persistence/sync_controller/exceptions/sync_run_exceptions.h"
#include "veltra/persistence/sync_controller/squash/change_log_squash.h"
#include "veltra/persistence/sync_controller/sync_services.h"
#include "veltra/persistence/http_requests/transaction_bounds.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/logging/logging.h"

// The generated change-log row type.
#include "veltra/persistence/tables/persistence__change_logs.h"

namespace veltra::persistence {

using platform::locator::Locator;
using platform::logging::errorText;

namespace {

class ReplayingInitializer final : public SyncInitializer, public std::enable_shared_from_this<ReplayingInitializer> {
 public:
  ReplayingInitializer(std::shared_ptr<SyncDatabaseFiles> databases, std::shared_ptr<SyncChangeStore> changes,
                       std::shared_ptr<SyncBackend> backend, std::shared_ptr<SentTransactions> sent)
      : databases_(std::move(databases)), changes_(std::move(changes)), backend_(std::move(backend)),
        sent_(std::move(sent)) {}

  Future<std::optional<std::int64_t>> initializeSync() override { return run(shared_from_this()); }
  void stopPolling() override {}
  bool restoredSnapshot() const override { return false; }
  std::set<Tsid> tooLargeToSend() const override { return tooLarge_; }
  void leaveUnsent(const std::set<Tsid>& transactions) override { tooLarge_.insert(transactions.begin(), transactions.end()); }

 private:
  static Future<std::optional<std::int64_t>> run(std::shared_ptr<ReplayingInitializer> self) {
    std::optional<std::int64_t> lastSent;
    bool offlineExists = co_await self->databases_->databaseExists(DatabaseMode::offline);
    if (offlineExists) {
      std::exception_ptr failure;
      try {
        co_await self->databases_->createDatabaseConnection(DatabaseMode::offline);
        lastSent = co_await sendPending(self);
      } catch (...) {
        failure = std::current_exception();
      }
      if (failure) throw SendOfflineChangesException(failure, errorText(failure));
    }
    co_await self->databases_->createDatabaseConnection(DatabaseMode::online);
    co_return lastSent;
  }

  static Future<std::optional<std::int64_t>> sendPending(std::shared_ptr<ReplayingInitializer> self) {
    std::optional<std::int64_t> lastSent;
    std::set<Tsid> kept = self->tooLarge_;
    for (;;) {
      auto pending = co_await self->changes_->oldestPendingTransaction(kept);
      if (!pending) co_return lastSent;
      if (lastSent && *lastSent == pending->transactionId.toLong()) {
        throw platform::async::StateError("Transaction " + pending->transactionId.toDecimal() +
                                          " was sent but is still pending");
      }
      auto outcome = co_await self->backend_->sendOnlineChanges(pending->changeLogs, platform::http::CancelToken());
      if (outcome == SendOutcome::alreadyAccepted) {
        // The identifier may be another device's transaction: only this device's own event for it may remove
        // the change logs, so they stay for the controller, which waits for that event.
        self->logger_.severe("Transaction " + pending->transactionId.toDecimal() +
                             " was ignored by the backend as already accepted (20180) while the offline changes were "
                             "sent; its change logs are kept until its event confirms it");
        kept.insert(pending->transactionId);
        continue;
      }
      if (outcome == SendOutcome::tooLarge) {
        // Kept unsent, as the online sending keeps it; the transactions after it still go.
        self->logger_.severe("Transaction " + pending->transactionId.toDecimal() +
                             " is too large to send; it stays on this device and the changes after it are sent");
        self->tooLarge_.insert(pending->transactionId);
        kept.insert(pending->transactionId);
        continue;
      }
      if (self->sent_) self->sent_->keep(pending->changeLogs);
      co_await self->changes_->markSent(pending->transactionId, 0);
      lastSent = pending->transactionId.toLong();
    }
  }

  std::shared_ptr<SyncDatabaseFiles> databases_;
  std::shared_ptr<SyncChangeStore> changes_;
  std::shared_ptr<SyncBackend> backend_;
  std::shared_ptr<SentTransactions> sent_;
  platform::logging::Logger logger_{"sync_controller"};
  std::set<Tsid> tooLarge_;
};

// The initializer registered in the persistence locator at the moment of each call, this fallback otherwise.
class LocatorInitializer final : public SyncInitializer {
 public:
  LocatorInitializer(std::weak_ptr<Locator> persistence, std::shared_ptr<SyncInitializer> fallback)
      : persistence_(std::move(persistence)), fallback_(std::move(fallback)) {}
  Future<std::optional<std::int64_t>> initializeSync() override { return current()->initializeSync(); }
  void stopPolling() override { current()->stopPolling(); }
  bool restoredSnapshot() const override { return current()->restoredSnapshot(); }
  std::set<Tsid> tooLargeToSend() const override { return current()->tooLargeToSend(); }
  void leaveUnsent(const std::set<Tsid>& transactions) override { current()->leaveUnsent(transactions); }
  std::int64_t lastEventBeforeSnapshot() const override { return current()->lastEventBeforeSnapshot(); }
  std::int64_t offlineTransactionsSent() const override { return current()->offlineTransactionsSent(); }

 private:
  std::shared_ptr<SyncInitializer> current() const {
    auto locator = persistence_.lock();
    if (locator && locator->isRegistered<SyncInitializer>()) return locator->get<SyncInitializer>();
    return fallback_;
  }
  std::weak_ptr<Locator> persistence_;
  std::shared_ptr<SyncInitializer> fallback_;
};

}  // namespace

std::shared_ptr<SyncInitializer> replayingSyncInitializer(std::shared_ptr<SyncDatabaseFiles> databases,
                                                          std::shared_ptr<SyncChangeStore> changes,
                                                          std::shared_ptr<SyncBackend> backend,
                                                          std::shared_ptr<SentTransactions> sent) {
  return std::make_shared<ReplayingInitializer>(std::move(databases), std::move(changes), std::move(backend),
                                                std::move(sent));
}

std::shared_ptr<SyncController> registerSyncController(Locator& main, const std::shared_ptr<Locator>& persistence) {
  platform::logging::Logger logger("sync_controller");
  if (!main.isRegistered<core::ApplicationModes>() || !main.isRegistered<core::EventBroker>() ||
      !main.isRegistered<core::AuthenticatedHttpClientManager>(core::kAuthenticatedHttpClientName) ||
      !main.isRegistered<platform::http::HttpClient>(core::kUnauthenticatedHttpClientName)) {
    logger.info("No synchronisation in this window: its application modes or backend clients are not registered");
    return nullptr;
  }
  auto connections = persistence->get<DatabaseConnections>();
  auto broker = main.get<core::EventBroker>();
  std::string deviceId = main.isRegistered<core::DeviceId>() ? main.get<core::DeviceId>()->id() : std::string();

  // Server changes and the controller's own reads and deletions go through one executor without change logging.
  auto unlogged = std::make_shared<DatabaseExecutor>(false, persistence);
  DataSyncProcessor::Dependencies processorDeps;
  processorDeps.eventBroker = broker;
  processorDeps.databaseExecutor = unlogged;
  std::weak_ptr<DatabaseConnections> weakConnections = connections;
  processorDeps.userId = [weakConnections]() -> std::optional<Tsid> {
    auto c = weakConnections.lock();
    return c ? c->userId() : std::nullopt;
  };
  processorDeps.deviceId = deviceId;
  // The physical user-defined tables follow the design changes, with the schema's change-log triggers.
  if (main.isRegistered<IdGenerator>()) {
    auto ids = main.get<IdGenerator>();
    processorDeps.dynamicDatabaseManager = std::make_shared<DynamicDatabaseManager>(
        [ids](std::optional<IdentityValues> values) { return ids->getTsid(std::move(values)); }, unlogged);
  }
  auto processor = std::make_shared<DataSyncProcessor>(processorDeps);
  persistence->registerSingleton<DataSyncProcessor>(processor);

  auto requests = BackendHttpRequests::fromLocator(main);
  auto manager = main.get<core::AuthenticatedHttpClientManager>(core::kAuthenticatedHttpClientName);
  std::weak_ptr<core::AuthenticatedHttpClientManager> weakManager = manager;
  auto authenticated = [weakManager]() -> std::shared_ptr<platform::http::HttpClient> {
    auto m = weakManager.lock();
    if (!m) throw std::runtime_error("The authenticated HTTP client is gone");
    return m->httpClient();
  };

  SyncController::Dependencies deps;
  deps.broker = broker;
  deps.modes = main.get<core::ApplicationModes>();
  deps.databases = syncDatabaseFiles(connections);
  deps.changes = syncChangeStore(unlogged);
  deps.backend = syncBackend(requests);
  deps.events = syncEventSource(platform::http::SseClient::create(kMaxStreamEventBytes), authenticated);
  // Shared by the controller and the sender of the offline changes (the initializer made from the locator).
  if (!persistence->isRegistered<SentTransactions>()) {
    persistence->registerSingleton<SentTransactions>(std::make_shared<SentTransactions>());
  }
  deps.sent = persistence->get<SentTransactions>();
  deps.initializer = std::make_shared<LocatorInitializer>(
      persistence, replayingSyncInitializer(deps.databases, deps.changes, deps.backend, deps.sent));
  deps.processor = syncEventProcessor(processor);
  if (persistence->isRegistered<ChangeLogSquashScheduler>()) deps.scheduler = persistence->get<ChangeLogSquashScheduler>();
  // Recorded by the application modes whenever the user goes offline; a window without the configuration service
  // has nothing recorded to compare, and its files carry the application's schema.
  Locator* mainPtr = &main;
  deps.localSchemaVersion = [mainPtr]() -> Future<std::optional<std::int64_t>> {
    if (!mainPtr->isRegistered<core::ConfigurationsService>()) {
      return Future<std::optional<std::int64_t>>::value(kDatabaseSchemaVersion);
    }
    return mainPtr->get<core::ConfigurationsService>()->getSchemaVersion();
  };
  deps.deviceId = deviceId;
  auto controller = SyncController::create(std::move(deps));
  persistence->registerSingleton<SyncController>(controller);
  persistence->registerSingleton<ChangeLogsIntake>(controller);
  return controller;
}

}  // namespace veltra::persistence
