#pragma once
// Events of the user's sequence are missing before the one at hand: first and last missing identifiers, both
// included.

#include <cstdint>
#include <string>

#include "veltra/persistence/database/exceptions/exceptions.h"

namespace veltra::persistence {

class MissingEventsException : public PersistenceException {
 public:
  MissingEventsException(std::int64_t firstMissingId, std::int64_t lastMissingId)
      : PersistenceException("Missing user events " + std::to_string(firstMissingId) + " to " +
                             std::to_string(lastMissingId)),
        firstMissingId_(firstMissingId),
        lastMissingId_(lastMissingId) {}
  std::int64_t firstMissingId() const { return firstMissingId_; }
  std::int64_t lastMissingId() const { return lastMissingId_; }

 private:
  std::int64_t firstMissingId_;
  std::int64_t lastMissingId_;
};

}  // namespace veltra::persistence
