#pragma once
// The database files of the signed-in user: the host window runs each file it opens on one writer and two
// reader workers and publishes their ports; secondary windows connect to those ports. Also snapshot restore,
// plaintext export, the backend migration version, copies and deletion.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "veltra/persistence/database/database_connection/query_executor.h"

namespace veltra::persistence {

class DatabasePort;
class SharedDatabaseConnection;

// The user's folders (the synchronisation's file storage).
class DatabaseFileStorage {
 public:
  virtual ~DatabaseFileStorage() = default;
  // The application-support folder.
  virtual Future<std::string> getBaseDir() = 0;
  // The signed-in user's folder for the chosen tenant, created when missing.
  virtual Future<std::string> getUserBaseDir() = 0;
};

// Whether this window is a secondary one (the host window opens files, secondary windows connect).
using SecondaryWindowCheck = std::function<bool()>;

class SharedDatabasePortUnavailableException : public std::runtime_error {
 public:
  SharedDatabasePortUnavailableException(std::string portName, int attempts, std::int64_t timeoutSeconds);
  const std::string portName;
  const int attempts;
  const std::int64_t timeoutSeconds;
};

class DatabaseFileException : public std::runtime_error {
 public:
  DatabaseFileException(const std::string& message, std::string path = {})
      : std::runtime_error(message), path(std::move(path)) {}
  const std::string path;
};

// A plaintext export. The file is readable by the owner only and is deleted when the last copy of this record
// goes away, so it never outlives its use.
struct DatabaseExport {
  std::string path;
  std::int64_t contentLength = 0;
  // Decimal text of the highest exported transaction identifier, "0" when there is none.
  std::string lastTransactionId = "0";
  std::shared_ptr<void> fileGuard;
};

std::string writePortName(const std::string& name);
std::string readerPortName(const std::string& name, int index);
inline constexpr int kReaderWorkers = 2;

class DatabaseConnector {
 public:
  DatabaseConnector(std::shared_ptr<DatabaseFileStorage> storage, SecondaryWindowCheck isSecondary);
  ~DatabaseConnector();

  // A connection that opens on its first statement or ensureOpen: as host it restores the snapshot first
  // (when given), starts the workers and publishes their ports; as secondary it connects to the host's ports.
  std::shared_ptr<SharedDatabaseConnection> createDatabaseConnection(const std::string& name, const std::string& key,
                                                                     std::optional<std::string> snapshotFile);

  Future<void> shutdownSharedDatabase(std::string name);
  Future<void> shutdownAllSharedDatabases();
  Future<void> deleteDatabase(std::string name);
  // Copies a consistent image of one name's database to another name (never the raw files of a live database).
  // A target this window hosts is refused, unless intoOpenTarget: then its writer takes the copy in place.
  Future<void> duplicateDatabase(std::string from, std::string to, std::string key, bool intoOpenTarget = false);
  Future<DatabaseExport> exportDatabase(std::string name, std::string key, std::string exportPath);
  Future<std::optional<std::int64_t>> readSchemaVersion(std::string name, std::string key);
  Future<bool> databaseExists(std::string name);
  bool isSecondary() const;
  // The names hosted by this window.
  std::vector<std::string> hostedNames() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

// The seam between the connection sets and the connector.
class DatabaseBridge {
 public:
  explicit DatabaseBridge(std::shared_ptr<DatabaseConnector> connector) : connector_(std::move(connector)) {}

  std::shared_ptr<DatabaseHandle> createDatabase(const std::string& name, const std::string& key,
                                                 std::optional<std::string> snapshotFile,
                                                 std::function<Future<void>(std::shared_ptr<QueryExecutor>)> openSetup);
  Future<void> duplicateDatabase(std::string from, std::string to, std::string key, bool intoOpenTarget = false) {
    return connector_->duplicateDatabase(std::move(from), std::move(to), std::move(key), intoOpenTarget);
  }
  Future<void> deleteDatabaseByName(std::string name) { return connector_->deleteDatabase(std::move(name)); }
  Future<std::optional<std::int64_t>> readSchemaVersion(std::string name, std::string key) {
    return connector_->readSchemaVersion(std::move(name), std::move(key));
  }
  Future<DatabaseExport> exportDatabase(std::string name, std::string key, std::string path) {
    return connector_->exportDatabase(std::move(name), std::move(key), std::move(path));
  }
  Future<bool> databaseExists(std::string name) { return connector_->databaseExists(std::move(name)); }
  Future<void> shutdownAllSharedDatabases() { return connector_->shutdownAllSharedDatabases(); }
  const std::shared_ptr<DatabaseConnector>& connector() const { return connector_; }

 private:
  std::shared_ptr<DatabaseConnector> connector_;
};

}  // namespace veltra::persistence
