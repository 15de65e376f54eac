#pragma once
// Raised when the backend rejected a transaction that this device sent.

#include <optional>

#include "veltra/persistence/database/exceptions/exceptions.h"
#include "veltra/persistence/sync_controller/events/database_user_event.h"

namespace veltra::persistence {

// "The backend rejected transaction <13-character id or null> (<type name>)".
class DatabaseUserErrorException : public PersistenceException {
 public:
  DatabaseUserErrorException(DatabaseUserEventType eventType, std::optional<Tsid> transactionId);

  DatabaseUserEventType eventType() const { return eventType_; }
  const std::optional<Tsid>& transactionId() const { return transactionId_; }

 private:
  DatabaseUserEventType eventType_;
  std::optional<Tsid> transactionId_;
};

// A version-hash mismatch that may not be ignored, or whose row check failed.
class VersionHashMismatchErrorException : public DatabaseUserErrorException {
 public:
  explicit VersionHashMismatchErrorException(std::optional<Tsid> transactionId)
      : DatabaseUserErrorException(DatabaseUserEventType::versionHashMismatchError, transactionId) {}
};

}  // namespace veltra::persistence
