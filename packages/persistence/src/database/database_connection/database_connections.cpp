#include "veltra/persistence/database/database_connection/database_connections.h"

#include <filesystem>

#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/database/database_session_credentials.h"
#include "veltra/persistence/database/interceptors/interceptors.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::persistence {

namespace fs = std::filesystem;
using platform::async::Completer;
using platform::async::StreamSubscription;

const char* modeName(DatabaseMode mode) {
  switch (mode) {
    case DatabaseMode::online:
      return "online";
    case DatabaseMode::offline:
      return "offline";
    default:
      return "futureWebOffline";
  }
}
const char* statusName(DatabaseStatus status) { return status == DatabaseStatus::open ? "open" : "close"; }
std::string toString(DatabaseMode mode) { return std::string("DatabaseMode.") + modeName(mode); }
std::string toString(DatabaseStatus status) { return std::string("DatabaseStatus.") + statusName(status); }

std::string DatabaseConnections::generateDatabaseName(platform::tsid::Tsid userId, const std::string& suffix) {
  return std::to_string(userId.toLong()) + "-" + suffix;
}

namespace {
// Files of another schema version are refused: nothing here migrates them, and stamping them as current would
// hide the missing or extra columns.
Future<void> versionCheckedSetup(std::function<Future<void>(std::shared_ptr<QueryExecutor>)> setup,
                                 std::shared_ptr<QueryExecutor> db) {
  auto rows = co_await db->runSelect("PRAGMA user_version", {});
  std::int64_t version = 0;
  if (!rows.empty() && !rows.rows[0].values.empty()) {
    if (auto v = std::get_if<std::int64_t>(&rows.rows[0].values[0])) version = *v;
  }
  if (version != 0 && version != kDatabaseSchemaVersion) {
    throw UnsupportedSchemaVersionError("The database file has schema version " + std::to_string(version) +
                                        "; only version " + std::to_string(kDatabaseSchemaVersion) +
                                        " can be opened");
  }
  if (setup) co_await setup(db);
  if (version == 0) co_await db->runCustom("PRAGMA user_version = 19", {});
}
}  // namespace

std::shared_ptr<DatabaseConnections> DatabaseConnections::create(Dependencies dependencies) {
  auto setup = std::move(dependencies.openSetup);
  dependencies.openSetup = [setup](std::shared_ptr<QueryExecutor> db) { return versionCheckedSetup(setup, std::move(db)); };
  std::shared_ptr<DatabaseConnections> connections(new DatabaseConnections(std::move(dependencies)));
  connections->subscribe();
  return connections;
}

DatabaseConnections::DatabaseConnections(Dependencies dependencies)
    : deps_(std::move(dependencies)),
      bridge_(std::make_unique<DatabaseBridge>(
          std::make_shared<DatabaseConnector>(deps_.fileStorage, deps_.isSecondary))),
      logger_(std::make_unique<platform::logging::Logger>("DatabaseConnections")) {}

DatabaseConnections::~DatabaseConnections() {
  if (authSubscription_) authSubscription_.cancel().ignore();
}

void DatabaseConnections::subscribe() {
  if (!deps_.eventBroker) return;
  auto events = deps_.eventBroker->subscribe("persistence", "database-connections-authentication",
                                             core::eventTypes<core::LoggedInEvent, core::LoggedOutEvent>(), false);
  std::weak_ptr<DatabaseConnections> weak = shared_from_this();
  authSubscription_ = events.listen([weak](core::EventPtr event) {
    auto self = weak.lock();
    if (!self) return;
    if (core::isA<core::LoggedInEvent>(*event)) {
      platform::async::unawaited(self->afterSessionChange([self] { return self->onLoggedIn(); }));
    } else {
      platform::async::unawaited(self->afterSessionChange([self] { return self->onLoggedOut(); }));
    }
  });
}

bool DatabaseConnections::isSecondaryWindow() const { return deps_.isSecondary && deps_.isSecondary(); }

std::optional<platform::tsid::Tsid> DatabaseConnections::userId() const {
  if (!credentials_) return std::nullopt;
  return credentials_->userId;
}

void DatabaseConnections::setSessionCredentials(const core::DatabaseSessionCredentials& credentials) {
  credentials_ = std::make_unique<core::DatabaseSessionCredentials>(credentials);
}

Future<void> DatabaseConnections::loadSessionCredentials() {
  auto self = shared_from_this();
  if (!self->provider_ && self->deps_.credentialsProvider) self->provider_ = self->deps_.credentialsProvider();
  if (!self->provider_) throw core::DatabaseSessionCredentialsNotAvailableException::noUserProfile();
  auto credentials = co_await self->provider_->getSessionCredentials();
  self->setSessionCredentials(credentials);
}

Future<void> DatabaseConnections::afterSessionChange(std::function<Future<void>()> change) {
  auto self = shared_from_this();
  Completer<void> done;
  auto previous = std::exchange(self->sessionChange_, done.future());
  try {
    co_await previous;
  } catch (...) {
    // The previous change reported its own failure.
  }
  try {
    co_await change();
  } catch (...) {
    done.complete();
    throw;
  }
  done.complete();
}

Future<void> DatabaseConnections::onLoggedOut() {
  auto self = shared_from_this();
  co_await self->closeDatabases();
  self->credentials_.reset();
}

Future<void> DatabaseConnections::onLoggedIn() {
  auto self = shared_from_this();
  try {
    co_await self->loadSessionCredentials();
  } catch (const core::DatabaseSessionCredentialsNotAvailableException& e) {
    self->logger_->warning("Database session credentials are not available", e.what());
    co_return;
  }
  if (self->isSecondaryWindow()) {
    try {
      co_await self->createDatabaseConnection(DatabaseMode::offline);
    } catch (...) {
      self->logger_->severe("Opening the offline database failed", platform::logging::errorText(std::current_exception()));
      co_return;
    }
  }
  self->emitStatus(DatabaseStatus::open);
}

std::string DatabaseConnections::databaseNameOf(DatabaseMode mode) const {
  if (mode == DatabaseMode::futureWebOffline) throw DatabaseAssertionError(kFutureWebOfflineMessage);
  if (!credentials_) throw DatabaseAssertionError("No session credentials: nobody is logged in");
  return generateDatabaseName(credentials_->userId,
                              mode == DatabaseMode::online ? "online-database" : "offline-database");
}

const std::string& DatabaseConnections::key() const {
  if (!credentials_) throw DatabaseAssertionError("No session credentials: nobody is logged in");
  return credentials_->databaseKey;
}

void DatabaseConnections::emitStatus(DatabaseStatus status) {
  logger_->info(std::string("Emitting DatabaseStatus.") + statusName(status) +
                " (role: " + (isSecondaryWindow() ? "secondary" : "host") +
                ", offlineReady: " + (offlineLoggingDatabase ? "true" : "false") + ")");
  status_.add(status);
}

platform::async::Lock& DatabaseConnections::lockFor(DatabaseMode mode) {
  switch (mode) {
    case DatabaseMode::online:
      return onlineLock_;
    case DatabaseMode::offline:
      return offlineLock_;
    default:
      return futureOfflineLock_;
  }
}

std::vector<std::shared_ptr<QueryInterceptor>> DatabaseConnections::offlineLoggingInterceptors() {
  std::vector<std::shared_ptr<QueryInterceptor>> stack;
  stack.push_back(std::make_shared<QueryLogInterceptor>(std::make_shared<ColumnTypeMetadataService>(),
                                                        deps_.changeLogsIntake, deps_.transactionIds));
  if (deps_.updateMonitor) {
    if (auto monitor = deps_.updateMonitor()) stack.push_back(std::move(monitor));
  }
  stack.push_back(std::make_shared<TransactionEventScopeInterceptor>(deps_.eventBroker));
  return stack;
}

Future<void> DatabaseConnections::whenOpen() {
  auto self = shared_from_this();
  if (self->offlineLoggingDatabase) co_return;
  Completer<void> done;
  auto subscription = std::make_shared<StreamSubscription>();
  std::weak_ptr<DatabaseConnections> weak = self;
  *subscription = self->status_.stream().listen([weak, done, subscription](DatabaseStatus) mutable {
    auto s = weak.lock();
    if (!s || !s->offlineLoggingDatabase || done.isCompleted()) return;
    done.complete();
    subscription->cancel().ignore();
  });
  co_await done.future();
  subscription->cancel().ignore();
}

Future<void> DatabaseConnections::openDatabase(std::shared_ptr<DatabaseHandle> database) {
  return database->ensureOpen();
}

Future<void> DatabaseConnections::createDatabaseConnection(DatabaseMode mode, std::optional<std::string> snapshot) {
  auto self = shared_from_this();
  if (mode == DatabaseMode::futureWebOffline) throw DatabaseAssertionError(kFutureWebOfflineMessage);
  if (mode == DatabaseMode::offline) {
    if (self->offlineDatabase) co_return;
    std::string name = self->databaseNameOf(mode);
    auto plain = self->bridge_->createDatabase(name, self->key(), snapshot, self->deps_.openSetup);
    self->offlineDatabase = plain;
    std::exception_ptr error;
    try {
      co_await self->openDatabase(plain);
      if (self->offlineDatabase != plain) throw SqlError("The offline database was closed while it opened");
      auto logging = DatabaseHandle::intercepts(*plain, self->offlineLoggingInterceptors());
      co_await self->openDatabase(logging);
      std::vector<std::shared_ptr<QueryInterceptor>> unloggedStack;
      unloggedStack.push_back(std::make_shared<QueryUnlogInterceptor>("DBUnlogInterceptor"));
      unloggedStack.push_back(std::make_shared<TransactionEventScopeInterceptor>(self->deps_.eventBroker));
      auto unlogged = DatabaseHandle::intercepts(*plain, std::move(unloggedStack));
      co_await self->openDatabase(unlogged);
      if (self->offlineDatabase != plain) throw SqlError("The offline database was closed while it opened");
      self->offlineLoggingDatabase = logging;
      self->offlineUnloggedDatabase = unlogged;
    } catch (...) {
      error = std::current_exception();
    }
    if (error) {
      // A failed opening leaves nothing behind, so the next call tries again.
      if (self->offlineDatabase == plain) {
        self->offlineDatabase.reset();
        self->offlineLoggingDatabase.reset();
        self->offlineUnloggedDatabase.reset();
      }
      co_await plain->close();
      std::rethrow_exception(error);
    }
    self->emitStatus(DatabaseStatus::open);
    co_return;
  }
  if (self->onlineDatabase) co_return;
  std::string name = self->databaseNameOf(mode);
  auto plain = self->bridge_->createDatabase(name, self->key(), snapshot, self->deps_.openSetup);
  self->onlineDatabase = plain;
  std::exception_ptr error;
  try {
    co_await self->openDatabase(plain);
    if (self->onlineDatabase != plain) throw SqlError("The online database was closed while it opened");
    self->onlineUnloggedDatabase =
        DatabaseHandle::intercept(*plain, std::make_shared<QueryUnlogInterceptor>("DBUnlogInterceptor"));
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    if (self->onlineDatabase == plain) {
      self->onlineDatabase.reset();
      self->onlineUnloggedDatabase.reset();
    }
    co_await plain->close();
    std::rethrow_exception(error);
  }
}

Future<void> DatabaseConnections::closeOfflineDatabase() {
  auto self = shared_from_this();
  auto logging = std::exchange(self->offlineLoggingDatabase, nullptr);
  auto unlogged = std::exchange(self->offlineUnloggedDatabase, nullptr);
  auto plain = std::exchange(self->offlineDatabase, nullptr);
  std::exception_ptr error;
  std::vector<std::shared_ptr<DatabaseHandle>> all{logging, unlogged, plain};
  for (auto& db : all) {
    if (!db) continue;
    try {
      co_await db->close();
    } catch (...) {
      if (!error) error = std::current_exception();
    }
  }
  if (error) std::rethrow_exception(error);
}

Future<void> DatabaseConnections::closeOnlineDatabase() {
  auto self = shared_from_this();
  if (self->onlineUnloggedDatabase) co_await self->onlineUnloggedDatabase->close();
  if (self->onlineDatabase) co_await self->onlineDatabase->close();
  self->onlineUnloggedDatabase.reset();
  self->onlineDatabase.reset();
}

Future<void> DatabaseConnections::closeDatabases() {
  auto self = shared_from_this();
  // Nothing waits for a new offline file once the files close: a swap stopped half-way (its run stopped with the
  // window) would otherwise hold every waiting read and write, and what holds them, for good.
  if (!self->isSecondaryWindow()) self->releaseOfflineAfterSwap();
  self->emitStatus(DatabaseStatus::close);
  if (self->offlineDatabase) co_await self->closeOfflineDatabase();
  if (self->onlineDatabase) co_await self->closeOnlineDatabase();
  if (!self->isSecondaryWindow()) co_await self->bridge_->shutdownAllSharedDatabases();
}

Future<bool> DatabaseConnections::databaseExists(DatabaseMode mode) {
  return bridge_->databaseExists(databaseNameOf(mode));
}

Future<void> DatabaseConnections::deleteDatabase(DatabaseMode mode) {
  auto self = shared_from_this();
  std::string name = self->databaseNameOf(mode);
  if (!co_await self->bridge_->databaseExists(name)) co_return;
  if (mode == DatabaseMode::online) {
    co_await self->closeOnlineDatabase();
  } else {
    co_await self->closeOfflineDatabase();
  }
  co_await self->bridge_->deleteDatabaseByName(name);
}

Future<void> DatabaseConnections::duplicateDatabase(DuplicateOperation operation) {
  if (operation == DuplicateOperation::onlineToOffline) {
    // The offline database may be open in this and other windows: the copy then goes into the open database.
    return bridge_->duplicateDatabase(databaseNameOf(DatabaseMode::online), databaseNameOf(DatabaseMode::offline),
                                      key(), true);
  }
  return bridge_->duplicateDatabase(databaseNameOf(DatabaseMode::offline), "backup", key());
}

Future<std::optional<std::int64_t>> DatabaseConnections::readSchemaVersion() {
  return bridge_->readSchemaVersion(databaseNameOf(DatabaseMode::offline), key());
}

Future<OfflineMigrationFiles> DatabaseConnections::offlineMigrationFiles() {
  auto self = shared_from_this();
  std::string name = self->databaseNameOf(DatabaseMode::offline);
  fs::path dir = co_await self->deps_.fileStorage->getUserBaseDir();
  co_return OfflineMigrationFiles{(dir / (name + "-export.sqlite")).string(),
                                  (dir / (name + "-migrated.sqlite")).string()};
}

Future<DatabaseExport> DatabaseConnections::exportDatabase() {
  auto self = shared_from_this();
  auto files = co_await self->offlineMigrationFiles();
  co_return co_await self->bridge_->exportDatabase(self->databaseNameOf(DatabaseMode::offline), self->key(),
                                                   files.exportPath);
}

Future<void> DatabaseConnections::backupOfflineDatabase(int n) {
  return bridge_->duplicateDatabase(databaseNameOf(DatabaseMode::offline), offlineBackupName(n), key());
}

Future<void> DatabaseConnections::restoreOfflineDatabase(int n) {
  return bridge_->duplicateDatabase(offlineBackupName(n), databaseNameOf(DatabaseMode::offline), key());
}

Future<void> DatabaseConnections::deleteOfflineBackup(int n) { return bridge_->deleteDatabaseByName(offlineBackupName(n)); }

Future<void> DatabaseConnections::closeAllDatabases() {
  auto self = shared_from_this();
  auto online = self->closeOnlineDatabase();
  auto offline = self->closeOfflineDatabase();
  std::exception_ptr error;
  std::vector<Future<void>> closing{online, offline};
  for (auto& f : closing) {
    try {
      co_await f;
    } catch (...) {
      if (!error) error = std::current_exception();
    }
  }
  if (error) std::rethrow_exception(error);
}

Future<void> DatabaseConnections::deleteAllDatabaseFilesByPattern() {
  auto self = shared_from_this();
  platform::logging::Logger io("DatabaseIOOperationsNative");
  fs::path base = co_await self->deps_.fileStorage->getBaseDir();
  std::error_code ec;
  if (!fs::exists(base, ec)) co_return;
  bool failed = false;
  std::string firstFailure;
  for (auto& entry : fs::directory_iterator(base)) {
    if (!entry.is_directory()) continue;
    std::string name = entry.path().filename().string();
    long long id = 0;
    bool numeric = !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
    if (numeric) {
      try {
        id = std::stoll(name);
      } catch (...) {
        numeric = false;
      }
    }
    if (!numeric || id < 1) {
      io.info("Skipping non-user directory: " + name);
      continue;
    }
    std::error_code removeError;
    fs::remove_all(entry.path(), removeError);
    if (removeError) {
      io.warning("Failed to delete directory " + entry.path().string() + ": " + removeError.message());
      if (!failed) firstFailure = entry.path().string() + ": " + removeError.message();
      failed = true;
      continue;
    }
    io.info("Deleted user directory: " + name);
  }
  if (failed) throw DatabaseFileException("Failed to delete directory " + firstFailure);
}

Future<void> DatabaseConnections::deleteAllDatabasesForReset() {
  auto self = shared_from_this();
  std::exception_ptr error;
  try {
    co_await self->closeAllDatabases();
    if (!self->isSecondaryWindow()) co_await self->bridge_->shutdownAllSharedDatabases();
    co_await self->deleteAllDatabaseFilesByPattern();
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    // The caller must learn that data may be left behind.
    self->logger_->warning("Failed to delete databases for reset: " + platform::logging::errorText(error));
    std::rethrow_exception(error);
  }
}

Future<void> DatabaseConnections::closeForHostSwap() {
  auto self = shared_from_this();
  self->hostSwapCompleter.emplace();
  try {
    co_await self->closeOfflineDatabase();
  } catch (...) {
    self->logger_->severe("Secondary offline close failed; handles dropped",
                          platform::logging::errorText(std::current_exception()));
  }
}

void DatabaseConnections::holdOfflineForSwap() {
  if (!hostSwapCompleter) hostSwapCompleter.emplace();
}

void DatabaseConnections::releaseOfflineAfterSwap() {
  if (!hostSwapCompleter) return;
  auto pending = std::move(*hostSwapCompleter);
  hostSwapCompleter.reset();
  pending.complete();
}

Future<void> DatabaseConnections::closeSecondaryOfflineDatabase() {
  auto self = shared_from_this();
  if (!self->isSecondaryWindow() || !self->offlineDatabase || self->hostSwapCompleter) co_return;
  self->logger_->fine("Closing secondary offline database for the host swap");
  auto locked = [self]() { return self->closeForHostSwap(); };
  co_await self->offlineLock_.synchronized(std::move(locked));
  self->emitStatus(DatabaseStatus::close);
}

Future<void> DatabaseConnections::openSecondaryOfflineDatabase() {
  auto self = shared_from_this();
  if (!self->isSecondaryWindow() || !self->hostSwapCompleter || self->reopening_) co_return;
  self->reopening_ = true;
  self->logger_->fine("Reopening secondary offline database after the host swap");
  std::exception_ptr error;
  try {
    co_await self->createDatabaseConnection(DatabaseMode::offline);
  } catch (...) {
    error = std::current_exception();
  }
  self->reopening_ = false;
  auto pending = std::move(*self->hostSwapCompleter);
  self->hostSwapCompleter.reset();
  pending.complete();
  if (error) std::rethrow_exception(error);
}

}  // namespace veltra::persistence
