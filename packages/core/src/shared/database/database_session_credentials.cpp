#include "veltra/core/shared/database/database_session_credentials.h"

namespace veltra::core {

std::string DatabaseSessionCredentials::toString() const {
  return "DatabaseSessionCredentials(userId: " + userId.toDecimal() + ", databaseKey: ***)";
}

std::ostream& operator<<(std::ostream& out, const DatabaseSessionCredentials& credentials) {
  return out << credentials.toString();
}

DatabaseSessionCredentialsNotAvailableException DatabaseSessionCredentialsNotAvailableException::noUserProfile() {
  return DatabaseSessionCredentialsNotAvailableException("User profile is not available. Ensure the user is logged in.");
}

DatabaseSessionCredentialsNotAvailableException DatabaseSessionCredentialsNotAvailableException::noEncryptionKey() {
  return DatabaseSessionCredentialsNotAvailableException(
      "Database encryption key is not available. Ensure the key is provided by the backend.");
}

}  // namespace veltra::core
