#pragma once
// The user's folders on disk: the application-support folder, and below it (and below the temporary folder) one
// folder per signed-in user and chosen tenant, made private and created whenever asked for.

#include <memory>
#include <optional>
#include <string>

#include "veltra/persistence/database/database_connection/database_connector.h"

namespace veltra::platform::locator {
class Locator;
}

namespace veltra::persistence {

class FileStorageApp final : public DatabaseFileStorage {
 public:
  // The user comes from the persistence locator's DatabaseConnections, the tenant from the main locator; both
  // are read at each call, so a call without a session fails.
  FileStorageApp(platform::locator::Locator& mainLocator, std::weak_ptr<platform::locator::Locator> persistence);

  Future<std::string> getBaseDir() override;
  Future<std::string> getUserBaseDir() override;
  Future<std::string> getTempDir();

 private:
  std::string userRelatedPath(const std::string& root) const;

  platform::locator::Locator* main_;
  std::weak_ptr<platform::locator::Locator> persistence_;
  // The two platform folders, looked up on first use.
  mutable std::optional<std::string> baseDir_;
  mutable std::optional<std::string> tempDir_;
};

}  // namespace veltra::persistence
