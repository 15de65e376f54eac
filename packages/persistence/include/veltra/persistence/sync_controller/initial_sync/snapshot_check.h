#pragma once
// A downloaded snapshot comes from outside storage: nothing of its schema is run. It is checked (a database,
// undamaged, this schema version, exactly the application's tables with known columns, user-defined tables only
// as its design rows define them, rows that keep their foreign keys, the last applied event recorded) and its
// rows are copied into a new plaintext file built from the application's own schema and, for user-defined
// tables, the table manager's statements; that file is what gets encrypted into the local database. Views, triggers and
// indexes of the snapshot are left behind, and so are its change logs: they would go out as this user's own.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "veltra/persistence/database/exceptions/exceptions.h"
#include "veltra/platform/async/future.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::platform::sql {
class Connection;
}

namespace veltra::persistence {

class SnapshotRejectedException : public PersistenceException {
 public:
  explicit SnapshotRejectedException(const std::string& reason)
      : PersistenceException("SnapshotRejectedException: " + reason) {}
};

// Checks `snapshotPath` and writes the checked copy to `checkedPath` (readable by its owner only). Fails with
// SnapshotRejectedException for a snapshot that does not pass; no checked file is left behind on failure.
// Returns the identifier of the last event the snapshot says it holds. Blocking: call it on a worker.
std::int64_t copyCheckedSnapshot(const std::string& snapshotPath, const std::string& checkedPath);

// The same on a worker of its own. The plaintext snapshot is deleted afterwards whatever happened.
platform::async::Future<std::int64_t> checkSnapshotInto(std::string snapshotPath, std::string checkedPath);

// Encrypts the checked copy with `key` into `targetPath` (readable by its owner only) and opens the result once
// with that key to see that it reads as this schema version. The checked copy is deleted afterwards whatever
// happened, and so is the target on failure. On a worker of its own.
platform::async::Future<void> encryptCheckedSnapshot(std::string checkedPath, std::string targetPath, std::string key);

// A user-defined table as the design rows in the main database of `connection` describe it: its physical
// column names and the table manager's statement that makes it (columns, key and references as a rebuild makes
// them), named with "_" and `suffix` after its own name when one is given. None when the design holds no such
// table or no column of it. `withDefaults` gives the non-null columns their type's default, for rows that were
// written before a column came.
struct UserTableDesign {
  std::vector<std::string> columns;
  std::string createStatement;
};
std::optional<UserTableDesign> userTableDesign(platform::sql::Connection& connection, platform::tsid::Tsid tableId,
                                               bool withDefaults = false,
                                               const std::optional<std::string>& suffix = std::nullopt);

// Deletes a database file with its journal, "-wal" and "-shm" companions; missing files are no failure.
void removeDatabaseFileSet(const std::string& path);

}  // namespace veltra::persistence
