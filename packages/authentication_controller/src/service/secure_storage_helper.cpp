#include "veltra/authentication_controller/secure_storage_helper.h"

#include <nlohmann/json.hpp>

#include "veltra/platform/secrets/secret_store.h"

namespace veltra::authentication_controller {

using platform::async::Future;
using platform::secrets::SecretStoreException;
using nlohmann::json;

namespace {
std::string utf8Length(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return std::to_string(n);
}
}  // namespace

SecureStorageHelper::SecureStorageHelper(std::shared_ptr<platform::secrets::SecretStore> store,
                                         platform::logging::Logger logger)
    : store_(std::move(store)), logger_(std::move(logger)) {}

std::string SecureStorageHelper::supportContactKey(const Tenant& tenant) {
  return std::string(kSupportContact) + "_" + tenant.id.toDecimal();
}

void SecureStorageHelper::reportSwallowed(const std::string& message) {
  if (onFailure_) onFailure_(message);
}

Future<void> SecureStorageHelper::write(std::string key, std::string value) {
  std::string length = utf8Length(value);
  co_await store_->write(key, std::move(value));
  logger_.fine("wrote \"" + key + "\" to secure storage (" + length + " chars)");
}

Future<std::optional<std::string>> SecureStorageHelper::read(std::string key) {
  auto value = co_await store_->read(key);
  logger_.fine("read \"" + key + "\" from secure storage -> " +
               (value ? "present (" + utf8Length(*value) + " chars)" : std::string("absent")));
  co_return value;
}

Future<void> SecureStorageHelper::remove(std::string key) {
  co_await store_->remove(key);
  logger_.fine("deleted \"" + key + "\" from secure storage");
}

Future<std::optional<std::string>> SecureStorageHelper::readReporting(std::string key, std::string message) {
  try {
    co_return co_await read(key);
  } catch (const SecretStoreException& e) {
    logger_.severe(message + e.what());
    reportSwallowed(e.what());
  }
  co_return std::nullopt;
}

Future<void> SecureStorageHelper::removeReporting(std::string key, std::string message) {
  try {
    co_await remove(key);
  } catch (const SecretStoreException& e) {
    logger_.severe(message + e.what());
    reportSwallowed(e.what());
  }
}

// Writes that pass the store's failure on; reads that give nothing; deletes that report and go on.
#define VELTRA_STORE_WRITE(expr, message)               \
  try {                                                 \
    co_await (expr);                                    \
  } catch (const SecretStoreException& e) {             \
    logger_.severe(std::string(message) + e.what());    \
    throw;                                              \
  }

Future<void> SecureStorageHelper::setSessionToken(std::string token) {
  VELTRA_STORE_WRITE(write(kSessionToken, std::move(token)), "Error writing session token to secure storage: ")
}

Future<std::optional<std::string>> SecureStorageHelper::getSessionToken() {
  return readReporting(kSessionToken, "Error reading session token from secure storage: ");
}

Future<void> SecureStorageHelper::clearSessionToken() {
  return removeReporting(kSessionToken, "Error deleting session token from secure storage: ");
}

Future<void> SecureStorageHelper::setDbEncryptionKey(std::string key) {
  VELTRA_STORE_WRITE(write(kDbEncryptionKey, std::move(key)), "Error writing database encryption key to secure storage: ")
}

Future<std::optional<std::string>> SecureStorageHelper::getDbEncryptionKey() {
  return readReporting(kDbEncryptionKey, "Error reading database encryption key from secure storage: ");
}

Future<void> SecureStorageHelper::clearDbEncryptionKey() {
  return removeReporting(kDbEncryptionKey, "Error deleting database encryption key from secure storage: ");
}

Future<void> SecureStorageHelper::setSelectedTenant(Tenant tenant) {
  std::string text = tenant.toJson().dump();
  VELTRA_STORE_WRITE(write(kSelectedTenant, std::move(text)), "Error writing selected tenant to secure storage: ")
  remembered_ = std::move(tenant);
}

Future<std::optional<Tenant>> SecureStorageHelper::getSelectedTenant() {
  std::optional<std::string> text;
  try {
    text = co_await read(kSelectedTenant);
  } catch (const SecretStoreException& e) {
    logger_.severe(std::string("Error reading selected tenant from secure storage: ") + e.what());
    reportSwallowed(e.what());
    co_return std::nullopt;
  }
  if (!text) co_return std::nullopt;
  try {
    auto tenant = Tenant::fromJson(readJsonText(*text, "Tenant"));
    remembered_ = tenant;
    co_return tenant;
  } catch (const std::exception& e) {
    logger_.severe(std::string("Error parsing selected tenant JSON: ") + e.what());
  }
  co_return std::nullopt;
}

Future<void> SecureStorageHelper::clearSelectedTenant() {
  return removeReporting(kSelectedTenant, "Error deleting selected tenant from secure storage: ");
}

Future<bool> SecureStorageHelper::updateUserProfile(UserProfile profile) {
  std::string text = profile.toJson().dump();
  try {
    co_await write(kUserProfile, std::move(text));
    co_return true;
  } catch (const SecretStoreException& e) {
    logger_.severe(std::string("Error saving user profile in secure storage: ") + e.what());
    reportSwallowed(e.what());
  }
  co_return false;
}

Future<std::optional<UserProfile>> SecureStorageHelper::getUserProfile() {
  std::optional<std::string> text;
  try {
    text = co_await read(kUserProfile);
  } catch (const SecretStoreException& e) {
    logger_.severe(std::string("Error getting user profile from secure storage: ") + e.what());
    reportSwallowed(e.what());
    co_return std::nullopt;
  }
  if (!text) co_return std::nullopt;
  // A stored profile that does not read fails the read.
  co_return UserProfile::fromJson(readJsonText(*text, "UserProfile"));
}

Future<void> SecureStorageHelper::deleteUserProfile() { return remove(kUserProfile); }

Future<void> SecureStorageHelper::setClientLogLevel(core::ClientLogLevel level) {
  try {
    co_await write(kClientLogLevel, std::string(core::client_log_level::wireName(level)));
  } catch (const SecretStoreException& e) {
    logger_.severe(std::string("Error writing client log level to secure storage: ") + e.what());
    reportSwallowed(e.what());
  }
}

Future<std::optional<core::ClientLogLevel>> SecureStorageHelper::getClientLogLevel() {
  try {
    auto text = co_await read(kClientLogLevel);
    if (!text) co_return std::nullopt;
    co_return core::client_log_level::tryParse(json(*text));
  } catch (const SecretStoreException& e) {
    logger_.severe(std::string("Error reading client log level from secure storage: ") + e.what());
    reportSwallowed(e.what());
  }
  co_return std::nullopt;
}

Future<void> SecureStorageHelper::clearClientLogLevel() {
  return removeReporting(kClientLogLevel, "Error deleting client log level from secure storage: ");
}

Future<void> SecureStorageHelper::setSupportContactsForTenant(std::vector<SupportContact> contacts, Tenant tenant) {
  json list = json::array();
  for (const auto& c : contacts) list.push_back(c.toJson());
  std::string key = supportContactKey(tenant);
  try {
    co_await write(key, list.dump());
  } catch (const SecretStoreException& e) {
    logger_.severe(std::string("Error writing support contacts for tenant to secure storage: ") + e.what());
    reportSwallowed(e.what());
  }
}

Future<std::vector<SupportContact>> SecureStorageHelper::getSupportContactsForTenant(std::optional<Tenant> tenant) {
  if (!tenant) tenant = remembered_;
  if (!tenant) {
    logger_.warning("Could not get selected tenant to read the support contacts");
    co_return std::vector<SupportContact>{};
  }
  std::optional<std::string> text;
  try {
    text = co_await read(supportContactKey(*tenant));
  } catch (const SecretStoreException& e) {
    logger_.severe(std::string("Error reading support contacts from secure storage: ") + e.what());
    reportSwallowed(e.what());
    co_return std::vector<SupportContact>{};
  }
  if (!text) co_return std::vector<SupportContact>{};
  json parsed;
  try {
    parsed = readJsonText(*text, "SupportContact");
  } catch (const AuthFormatException& e) {
    logger_.severe(std::string("Error reading cached support contacts: ") + e.what());
    co_return std::vector<SupportContact>{};
  }
  co_return SupportContact::listFromJson(parsed);
}

Future<void> SecureStorageHelper::clearSupportContactsForTenant(std::optional<Tenant> tenant) {
  if (!tenant) tenant = remembered_;
  if (!tenant) {
    logger_.warning("Could not get selected tenant to delete the support contacts");
    co_return;
  }
  try {
    co_await remove(supportContactKey(*tenant));
  } catch (const SecretStoreException& e) {
    logger_.severe(std::string("Error deleting support contacts for tenant from secure storage: ") + e.what());
    reportSwallowed(e.what());
  }
}

}  // namespace veltra::authentication_controller
