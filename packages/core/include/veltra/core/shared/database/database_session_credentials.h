#pragma once
// What the local databases are opened with for the signed-in user. The key is a secret: it lives only in this
// record in memory (authentication keeps it in the desktop's secret store) and is never printed.

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

#include "veltra/platform/async/future.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::core {

struct DatabaseSessionCredentials {
  platform::tsid::Tsid userId;
  std::string databaseKey;

  friend bool operator==(const DatabaseSessionCredentials&, const DatabaseSessionCredentials&) = default;
  // The user only; the key shows as "***".
  std::string toString() const;
};

std::ostream& operator<<(std::ostream& out, const DatabaseSessionCredentials& credentials);

class DatabaseSessionCredentialsNotAvailableException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  static DatabaseSessionCredentialsNotAvailableException noUserProfile();
  static DatabaseSessionCredentialsNotAvailableException noEncryptionKey();
};

// Implemented by authentication; the database connections ask it when a user signs in.
class DatabaseSessionCredentialsProvider {
 public:
  virtual ~DatabaseSessionCredentialsProvider() = default;
  // Fails with DatabaseSessionCredentialsNotAvailableException when the user or the key is missing.
  virtual platform::async::Future<DatabaseSessionCredentials> getSessionCredentials() = 0;
};

}  // namespace veltra::core
