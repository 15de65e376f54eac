#include "veltra/persistence/database/database_connection/database_connector.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>

#include "veltra/persistence/database/database_connection/shared_database.h"
#include "veltra/platform/async/loop.h"
#include "veltra/platform/async/worker.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/sql/connection.h"
#include "veltra/platform/sql/raw_key.h"
#include "helpers.h"

namespace veltra::persistence {

namespace fs = std::filesystem;
using platform::async::Loop;
using platform::async::Worker;
using platform::logging::Logger;

namespace {

constexpr auto kPortTimeout = std::chrono::seconds(30);


void removeIfExists(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

void removeDatabaseFiles(const std::string& file) {
  removeIfExists(file);
  removeIfExists(file + "-wal");
  removeIfExists(file + "-shm");
}

// Runs fn on a worker of its own, beside the shared workers, so the loop never blocks on file work.
template <class F>
auto onOwnWorker(F fn) -> Future<std::invoke_result_t<F&>> {
  using R = std::invoke_result_t<F&>;
  auto worker = std::make_shared<Worker>("db direct");
  if constexpr (std::is_void_v<R>) {
    co_await worker->run(std::move(fn));
  } else {
    co_return co_await worker->run(std::move(fn));
  }
}

void ensureFileExists(const std::string& file) {
  if (!fs::exists(file)) throw DatabaseFileException("Database file does not exist");
}

std::string fileOf(const std::string& dir, const std::string& name) { return (fs::path(dir) / (name + ".sqlite")).string(); }

}  // namespace

SharedDatabasePortUnavailableException::SharedDatabasePortUnavailableException(std::string port, int attempts,
                                                                               std::int64_t timeout)
    : std::runtime_error("SharedDatabasePortUnavailableException: shared database port " + inQuotes(port) +
                         " was not registered by the host window after " + std::to_string(attempts) +
                         " attempts over " + std::to_string(timeout) + "s"),
      portName(std::move(port)),
      attempts(attempts),
      timeoutSeconds(timeout) {}

std::string writePortName(const std::string& name) { return "veltra_drift_" + name + "_write"; }
std::string readerPortName(const std::string& name, int index) {
  return "veltra_drift_" + name + "_reader_" + std::to_string(index);
}

struct DatabaseConnector::Impl : std::enable_shared_from_this<DatabaseConnector::Impl> {
  std::shared_ptr<DatabaseFileStorage> storage;
  SecondaryWindowCheck isSecondary;
  std::map<std::string, std::vector<std::shared_ptr<DatabasePort>>> hostWorkers;
  // Openings whose workers are still starting, and who waits for them to end: a shutdown that missed them would
  // leave their workers running past the close, into the exit.
  int openingsUnderWay = 0;
  std::vector<platform::async::Completer<void>> openingsEnded;
  Logger logger{"NativeDatabaseConnector"};

  struct OpeningUnderWay {
    std::shared_ptr<Impl> impl;
    explicit OpeningUnderWay(std::shared_ptr<Impl> i) : impl(std::move(i)) { ++impl->openingsUnderWay; }
    ~OpeningUnderWay() {
      if (--impl->openingsUnderWay > 0) return;
      for (auto& waiter : std::exchange(impl->openingsEnded, {})) waiter.complete();
    }
  };
  Future<void> openingsSettled() {
    auto self = shared_from_this();
    while (self->openingsUnderWay > 0) {
      platform::async::Completer<void> ended;
      self->openingsEnded.push_back(ended);
      co_await ended.future();
    }
  }

  bool secondary() const { return isSecondary && isSecondary(); }

  Future<std::string> fileFor(std::string name) {
    auto self = shared_from_this();
    std::string dir = co_await self->storage->getUserBaseDir();
    co_return fileOf(dir, name);
  }

  static Future<std::shared_ptr<DatabasePort>> spawn(std::string portName, DatabasePort::Role role, std::string file,
                                                     std::string key) {
    auto port = std::make_shared<DatabasePort>(portName, role);
    co_await port->open(file, key);
    co_return port;
  }

  // Opens with the derived key when there is one, else (or when the file refuses it) with the passphrase, which
  // decides. Tells whether the derived key was refused.
  static Future<std::pair<std::shared_ptr<DatabasePort>, bool>> spawnKeyed(std::string portName, DatabasePort::Role role,
                                                                           std::string file,
                                                                           std::optional<std::string> rawKey,
                                                                           std::string key) {
    bool refused = false;
    if (rawKey) {
      std::shared_ptr<DatabasePort> port;
      try {
        port = co_await spawn(portName, role, file, *rawKey);
      } catch (const platform::sql::DatabaseKeyError&) {
        refused = true;
      }
      if (port) co_return std::pair{port, false};
    }
    co_return std::pair{co_await spawn(portName, role, file, key), refused};
  }

  Future<SharedDatabaseConnection::Endpoints> connectAsHost(std::string file, std::string name, std::string key,
                                                            std::optional<std::string> snapshot) {
    auto self = shared_from_this();
    if (snapshot) co_await restoreSnapshot(file, *snapshot, key);
    std::vector<std::shared_ptr<DatabasePort>> ports;
    std::exception_ptr error;
    // The passphrase's key is derived once for the writer and both readers, not by the engine at each open: the
    // derivation is most of an open's time. A file that refuses the derived key is opened with the passphrase.
    std::optional<std::string> rawKey;
    // The job is named before it is awaited: a closure with captures built inside the statement that awaits was
    // destroyed twice by g++ 12 (its captured strings freed once more at the statement's end).
    auto deriveKey = [file, key] { return platform::sql::derivedRawKey(file, key); };
    if (!key.empty()) {
      auto deriving = onOwnWorker(deriveKey);
      rawKey = co_await deriving;
    }
    try {
      const bool made = !rawKey;
      auto [writer, refused] = co_await spawnKeyed(writePortName(name), DatabasePort::Role::writer, file, rawKey, key);
      ports.push_back(writer);
      if (refused) rawKey.reset();
      // A file the writer has just made holds its salt now.
      if (made && !key.empty()) {
        auto deriving = onOwnWorker(deriveKey);
        rawKey = co_await deriving;
      }
      for (int i = 0; i < kReaderWorkers; ++i) {
        auto [reader, readerRefused] =
            co_await spawnKeyed(readerPortName(name, i), DatabasePort::Role::reader, file, rawKey, key);
        ports.push_back(reader);
        if (readerRefused) rawKey.reset();
      }
    } catch (...) {
      error = std::current_exception();
    }
    if (error) {
      for (auto& p : ports) {
        try {
          co_await p->shutdown();
        } catch (...) {
        }
      }
      std::rethrow_exception(error);
    }
    self->hostWorkers[name] = ports;
    auto& registry = PortRegistry::instance();
    for (int i = 0; i < kReaderWorkers; ++i) {
      registry.removePort(readerPortName(name, i));
      registry.registerPort(readerPortName(name, i), ports[static_cast<std::size_t>(i) + 1]);
    }
    registry.removePort(writePortName(name));
    registry.registerPort(writePortName(name), ports[0]);
    self->logger.fine("Hosting shared database " + inQuotes(name) + " on port " + inQuotes(writePortName(name)) + " (+" +
                      std::to_string(kReaderWorkers) + " reader ports)");
    co_return SharedDatabaseConnection::Endpoints{ports[0], {ports.begin() + 1, ports.end()}};
  }

  static Future<std::shared_ptr<DatabasePort>> awaitHostPort(std::string portName) {
    auto& loop = Loop::current();
    auto deadline = loop.now() + kPortTimeout;
    auto delay = std::chrono::milliseconds(50);
    int attempts = 0;
    while (loop.now() < deadline) {
      if (auto port = PortRegistry::instance().lookup(portName)) co_return port;
      co_await platform::async::delay(delay);
      ++attempts;
      delay = std::clamp(delay * 2, std::chrono::milliseconds(50), std::chrono::milliseconds(1000));
    }
    throw SharedDatabasePortUnavailableException(portName, attempts, kPortTimeout.count());
  }

  Future<SharedDatabaseConnection::Endpoints> connectAsSecondary(std::string name) {
    auto self = shared_from_this();
    SharedDatabaseConnection::Endpoints endpoints;
    endpoints.writer = co_await awaitHostPort(writePortName(name));
    for (int i = 0; i < kReaderWorkers; ++i) endpoints.readers.push_back(co_await awaitHostPort(readerPortName(name, i)));
    self->logger.fine("Connecting to shared database " + inQuotes(name) + " as secondary");
    co_return endpoints;
  }

  static Future<void> restoreSnapshot(std::string target, std::string snapshot, std::string key) {
    std::exception_ptr error;
    try {
      auto job = [target, snapshot, key] {
        removeDatabaseFiles(target);
        auto c = openDatabaseFile(snapshot, "", false);
        platform::sql::createPrivateDatabaseFile(target);
        c->run("ATTACH DATABASE ? AS encrypted KEY ?", {target, key});
        c->run("SELECT sqlcipher_export('encrypted')");
        c->run("DETACH DATABASE encrypted");
        c->run("select count(*) from sqlite_master");
      };
      co_await onOwnWorker(std::move(job));
    } catch (...) {
      error = std::current_exception();
    }
    // The plaintext snapshot never stays on disk, whatever happened.
    removeDatabaseFiles(snapshot);
    if (error) std::rethrow_exception(error);
  }

  Future<void> shutdown(std::string name) {
    auto self = shared_from_this();
    if (self->secondary()) co_return;
    std::vector<std::shared_ptr<DatabasePort>> ports;
    if (auto it = self->hostWorkers.find(name); it != self->hostWorkers.end()) {
      ports = std::move(it->second);
      self->hostWorkers.erase(it);
    }
    for (auto& port : ports) {
      try {
        co_await port->shutdown();
      } catch (...) {
        self->logger.warning("Failed to shut down shared database " + inQuotes(name),
                             platform::logging::errorText(std::current_exception()));
      }
    }
    auto& registry = PortRegistry::instance();
    registry.removePort(writePortName(name));
    for (int i = 0; i < kReaderWorkers; ++i) registry.removePort(readerPortName(name, i));
  }
};

namespace {
Future<SharedDatabaseConnection::Endpoints> connectFile(std::weak_ptr<DatabaseConnector::Impl> weak, std::string name,
                                                        std::string key, std::optional<std::string> snapshotFile) {
  auto impl = weak.lock();
  if (!impl) throw DatabaseFileException("The database connector is gone");
  DatabaseConnector::Impl::OpeningUnderWay underWay(impl);
  std::string file = co_await impl->fileFor(name);
  if (impl->secondary()) co_return co_await impl->connectAsSecondary(name);
  co_return co_await impl->connectAsHost(file, name, key, snapshotFile);
}
}  // namespace

DatabaseConnector::DatabaseConnector(std::shared_ptr<DatabaseFileStorage> storage, SecondaryWindowCheck isSecondary)
    : impl_(std::make_shared<Impl>()) {
  impl_->storage = std::move(storage);
  impl_->isSecondary = std::move(isSecondary);
}

DatabaseConnector::~DatabaseConnector() = default;

std::shared_ptr<SharedDatabaseConnection> DatabaseConnector::createDatabaseConnection(
    const std::string& name, const std::string& key, std::optional<std::string> snapshotFile) {
  std::weak_ptr<Impl> weak = impl_;
  auto connect = [weak, name, key, snapshotFile]() { return connectFile(weak, name, key, snapshotFile); };
  return std::make_shared<SharedDatabaseConnection>(std::move(connect));
}

Future<void> DatabaseConnector::shutdownSharedDatabase(std::string name) { return impl_->shutdown(std::move(name)); }

Future<void> DatabaseConnector::shutdownAllSharedDatabases() {
  auto impl = impl_;
  if (impl->secondary()) co_return;
  co_await impl->openingsSettled();
  std::vector<std::string> names;
  for (auto& [name, ports] : impl->hostWorkers) names.push_back(name);
  for (auto& name : names) co_await impl->shutdown(name);
}

Future<void> DatabaseConnector::deleteDatabase(std::string name) {
  auto impl = impl_;
  co_await impl->shutdown(name);
  std::string file = co_await impl->fileFor(name);
  removeDatabaseFiles(file);
}

Future<void> DatabaseConnector::duplicateDatabase(std::string from, std::string to, std::string key,
                                                 bool intoOpenTarget) {
  auto impl = impl_;
  std::string source = co_await impl->fileFor(from);
  std::string target = co_await impl->fileFor(to);
  if (!fs::exists(source)) co_return;
  if (auto hosted = impl->hostWorkers.find(to); hosted != impl->hostWorkers.end()) {
    if (!intoOpenTarget || hosted->second.empty()) {
      throw DatabaseFileException("The database " + to + " is open; close it before replacing it", target);
    }
    // Windows hold the target: its writer takes the copy into the open database, so the file never changes
    // under their connections.
    auto writer = hosted->second.front();
    co_await writer->restoreFrom(source, key);
    co_return;
  }
  // A consistent copy of the committed state, WAL included, written encrypted under the same key.
  auto job = [source, target, key] {
    std::string partial = target + ".partial";
    removeDatabaseFiles(partial);
    try {
      auto c = openDatabaseFile(source, key);
      platform::sql::createPrivateDatabaseFile(partial);
      c->run("VACUUM INTO ?", {partial});
    } catch (...) {
      removeDatabaseFiles(partial);
      throw;
    }
    removeDatabaseFiles(target);
    fs::rename(partial, target);
  };
  co_await onOwnWorker(std::move(job));
}

Future<DatabaseExport> DatabaseConnector::exportDatabase(std::string name, std::string key, std::string exportPath) {
  auto impl = impl_;
  std::string file = co_await impl->fileFor(name);
  ensureFileExists(file);
  removeIfExists(exportPath);
  auto job = [file, key, exportPath] {
    // Owner-only from the first byte.
    int fd = ::open(exportPath.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) throw DatabaseFileException("Cannot create the export file", exportPath);
    ::close(fd);
    DatabaseExport out;
    try {
      auto c = openDatabaseFile(file, key, false);
      c->run("ATTACH DATABASE ? AS plaintext KEY ''", {exportPath});
      c->run("SELECT sqlcipher_export('plaintext')");
      auto rows = c->select("SELECT COALESCE(MAX(transaction_id), 0) AS id FROM plaintext.persistence__change_logs");
      if (!rows.empty()) {
        if (auto id = rows[0].readNullableInt("id")) out.lastTransactionId = std::to_string(*id);
      }
      c->run("DETACH DATABASE plaintext");
      out.contentLength = static_cast<std::int64_t>(fs::file_size(exportPath));
    } catch (...) {
      removeDatabaseFiles(exportPath);
      throw;
    }
    out.path = exportPath;
    return out;
  };
  auto result = co_await onOwnWorker(std::move(job));
  std::string path = result.path;
  result.fileGuard = std::shared_ptr<void>(nullptr, [path](void*) { removeDatabaseFiles(path); });
  co_return result;
}

Future<std::optional<std::int64_t>> DatabaseConnector::readSchemaVersion(std::string name, std::string key) {
  auto impl = impl_;
  std::string file = co_await impl->fileFor(name);
  ensureFileExists(file);
  auto job = [file, key]() -> std::optional<std::int64_t> {
    auto c = openDatabaseFile(file, key, false);
    auto rows = c->select("SELECT MAX(CAST(TAG AS INTEGER)) AS version FROM DATABASECHANGELOG WHERE TAG IS NOT NULL");
    if (rows.empty()) return std::nullopt;
    return rows[0].readNullableInt("version");
  };
  co_return co_await onOwnWorker(std::move(job));
}

Future<bool> DatabaseConnector::databaseExists(std::string name) {
  auto impl = impl_;
  std::string file = co_await impl->fileFor(name);
  co_return fs::exists(file);
}

bool DatabaseConnector::isSecondary() const { return impl_->secondary(); }

std::vector<std::string> DatabaseConnector::hostedNames() const {
  std::vector<std::string> names;
  for (auto& [name, ports] : impl_->hostWorkers) names.push_back(name);
  return names;
}

std::shared_ptr<DatabaseHandle> DatabaseBridge::createDatabase(
    const std::string& name, const std::string& key, std::optional<std::string> snapshotFile,
    std::function<Future<void>(std::shared_ptr<QueryExecutor>)> openSetup) {
  auto connection = connector_->createDatabaseConnection(name, key, std::move(snapshotFile));
  // A secondary window finds the file set up by its host.
  if (openSetup && !connector_->isSecondary()) connection->setOpenHook(std::move(openSetup));
  return std::make_shared<DatabaseHandle>(std::move(connection));
}

}  // namespace veltra::persistence
