#include "veltra/persistence/sync_controller/file_storage_app.h"

#include <glib.h>

#include <filesystem>

#include "veltra/core/shared/services/locator_names.h"
#include "veltra/persistence/database/database_connection/database_connections.h"
#include "veltra/platform/locator/locator.h"

namespace veltra::persistence {

namespace fs = std::filesystem;

namespace {

// The user's files are the user's alone.
void makePrivateFolder(const fs::path& dir) {
  fs::create_directories(dir);
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
}

}  // namespace

FileStorageApp::FileStorageApp(platform::locator::Locator& mainLocator,
                               std::weak_ptr<platform::locator::Locator> persistence)
    : main_(&mainLocator), persistence_(std::move(persistence)) {}

Future<std::string> FileStorageApp::getBaseDir() {
  if (!baseDir_) baseDir_ = (fs::path(g_get_user_data_dir()) / "veltra").string();
  return Future<std::string>::value(*baseDir_);
}

std::string FileStorageApp::userRelatedPath(const std::string& root) const {
  auto persistence = persistence_.lock();
  if (!persistence || !persistence->isRegistered<DatabaseConnections>()) {
    throw DatabaseFileException("No database connections: nobody is logged in");
  }
  auto user = persistence->get<DatabaseConnections>()->userId();
  if (!user) throw DatabaseFileException("No session credentials: nobody is logged in");
  auto tenant = core::currentTenantIdFrom(*main_);
  auto dir = fs::path(root) / user->toDecimal() / tenant.toDecimal();
  makePrivateFolder(dir);
  return dir.string();
}

Future<std::string> FileStorageApp::getUserBaseDir() {
  try {
    if (!baseDir_) baseDir_ = (fs::path(g_get_user_data_dir()) / "veltra").string();
    return Future<std::string>::value(userRelatedPath(*baseDir_));
  } catch (...) {
    return Future<std::string>::error(std::current_exception());
  }
}

Future<std::string> FileStorageApp::getTempDir() {
  try {
    if (!tempDir_) tempDir_ = std::string(g_get_tmp_dir());
    return Future<std::string>::value(userRelatedPath(*tempDir_));
  } catch (...) {
    return Future<std::string>::error(std::current_exception());
  }
}

}  // namespace veltra::persistence
