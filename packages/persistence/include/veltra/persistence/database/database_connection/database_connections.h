#pragma once
// The signed-in user's local databases in one window: the online and the offline file, each reached through
// database objects that share one connection and differ in their interceptors (plain, change-logged, change logs
// discarded). Opens on demand, closes at log-out, announces openings and closings, and offers the file work of
// the synchronisation and of the log-in screen.

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "veltra/persistence/database/database_connection/database_connector.h"
#include "veltra/persistence/database/database_connection/query_executor.h"
#include "veltra/platform/async/future.h"
#include "veltra/platform/async/lock.h"
#include "veltra/platform/async/stream.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::core {
class EventBroker;
class DatabaseSessionCredentialsProvider;
struct DatabaseSessionCredentials;
}  // namespace veltra::core
namespace veltra::platform::logging {
class Logger;
}

namespace veltra::persistence {

class ChangeLogsIntake;

enum class DatabaseMode { online, offline, futureWebOffline };
enum class DatabaseStatus { open, close };
enum class DuplicateOperation { onlineToOffline, offlineToBackup };

std::string toString(DatabaseMode mode);      // "DatabaseMode.offline"
std::string toString(DatabaseStatus status);  // "DatabaseStatus.open"
const char* modeName(DatabaseMode mode);
const char* statusName(DatabaseStatus status);

// Programming errors of the database layer; their texts are fixed.
class DatabaseAssertionError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

inline constexpr std::int64_t kDatabaseSchemaVersion = 19;

class UnsupportedSchemaVersionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kFutureWebOfflineMessage = "Future web offline is not available in native";

struct OfflineMigrationFiles {
  std::string exportPath;
  std::string migratedPath;
};

class DatabaseConnections : public std::enable_shared_from_this<DatabaseConnections> {
 public:
  struct Dependencies {
    std::shared_ptr<core::EventBroker> eventBroker;
    std::shared_ptr<DatabaseFileStorage> fileStorage;
    // True in a secondary window.
    SecondaryWindowCheck isSecondary;
    // Looked up on first use (authentication registers it after the persistence package).
    std::function<std::shared_ptr<core::DatabaseSessionCredentialsProvider>()> credentialsProvider;
    // The open-time setup of a file (schema, triggers, indexes), run once per opening of a connection.
    std::function<Future<void>(std::shared_ptr<QueryExecutor>)> openSetup;
    // The synchronisation's intake of committed transactions, or null.
    std::function<std::shared_ptr<ChangeLogsIntake>()> changeLogsIntake;
    // The update-frequency monitor of the logging connection; absent in the production flavour.
    std::function<std::shared_ptr<QueryInterceptor>()> updateMonitor;
    // Identifiers of committed transactions; empty: the process's own, unique across devices.
    std::function<platform::tsid::Tsid()> transactionIds;
  };

  static std::shared_ptr<DatabaseConnections> create(Dependencies dependencies);
  ~DatabaseConnections();

  platform::async::Stream<DatabaseStatus> stream() const { return status_.stream(); }
  std::optional<platform::tsid::Tsid> userId() const;
  bool isSecondaryWindow() const;

  Future<void> whenOpen();
  Future<void> createDatabaseConnection(DatabaseMode mode, std::optional<std::string> snapshotFile = std::nullopt);
  Future<void> openDatabase(std::shared_ptr<DatabaseHandle> database);
  Future<void> closeDatabases();
  Future<void> deleteDatabase(DatabaseMode mode);
  Future<bool> databaseExists(DatabaseMode mode);
  Future<void> duplicateDatabase(DuplicateOperation operation);
  Future<std::optional<std::int64_t>> readSchemaVersion();
  Future<DatabaseExport> exportDatabase();
  Future<OfflineMigrationFiles> offlineMigrationFiles();
  Future<void> backupOfflineDatabase(int n);
  Future<void> restoreOfflineDatabase(int n);
  Future<void> deleteOfflineBackup(int n);
  // Fails (after logging) when anything could not be deleted.
  Future<void> deleteAllDatabasesForReset();
  Future<void> closeSecondaryOfflineDatabase();
  Future<void> openSecondaryOfflineDatabase();
  // Around the host's own replacement of its offline file: work on the offline database waits from the first
  // until the second, which always follows, the replacement done or failed.
  void holdOfflineForSwap();
  void releaseOfflineAfterSwap();

  static std::string offlineBackupName(int n) { return "backup-v" + std::to_string(n); }
  static std::string generateDatabaseName(platform::tsid::Tsid userId, const std::string& suffix);

  std::shared_ptr<DatabaseHandle> offlineDatabase;
  std::shared_ptr<DatabaseHandle> offlineLoggingDatabase;
  std::shared_ptr<DatabaseHandle> offlineUnloggedDatabase;
  std::shared_ptr<DatabaseHandle> onlineDatabase;
  std::shared_ptr<DatabaseHandle> onlineUnloggedDatabase;

  // Set while a secondary window has closed its offline database for the host's file swap, and while the host
  // replaces its own.
  std::optional<platform::async::Completer<void>> hostSwapCompleter;

  // The window's transaction locks, one per mode, shared by every executor of the window.
  platform::async::Lock& lockFor(DatabaseMode mode);

  // Sets the credentials as log-in does (for callers that already hold them).
  void setSessionCredentials(const core::DatabaseSessionCredentials& credentials);
  const DatabaseBridge& bridge() const { return *bridge_; }

 private:
  explicit DatabaseConnections(Dependencies dependencies);
  void subscribe();
  Future<void> onLoggedIn();
  Future<void> onLoggedOut();
  Future<void> afterSessionChange(std::function<Future<void>()> change);
  Future<void> closeForHostSwap();
  Future<void> loadSessionCredentials();
  std::string databaseNameOf(DatabaseMode mode) const;
  const std::string& key() const;
  void emitStatus(DatabaseStatus status);
  Future<void> closeOfflineDatabase();
  Future<void> closeOnlineDatabase();
  Future<void> closeAllDatabases();
  Future<void> deleteAllDatabaseFilesByPattern();
  std::vector<std::shared_ptr<QueryInterceptor>> offlineLoggingInterceptors();

  Dependencies deps_;
  std::unique_ptr<DatabaseBridge> bridge_;
  std::unique_ptr<platform::logging::Logger> logger_;
  std::unique_ptr<core::DatabaseSessionCredentials> credentials_;
  std::shared_ptr<core::DatabaseSessionCredentialsProvider> provider_;
  platform::async::StreamController<DatabaseStatus> status_ =
      platform::async::StreamController<DatabaseStatus>::broadcast();
  platform::async::StreamSubscription authSubscription_;
  // Log-in and log-out handling, one after the other: a log-out still closing must not wipe a newer log-in.
  Future<void> sessionChange_ = Future<void>::value();
  bool reopening_ = false;
  platform::async::Lock onlineLock_;
  platform::async::Lock offlineLock_;
  platform::async::Lock futureOfflineLock_;
};

}  // namespace veltra::persistence
