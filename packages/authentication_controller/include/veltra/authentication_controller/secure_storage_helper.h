#pragma once
// The signed-in session in the desktop's secret store: session token, database key, selected tenant, user profile
// (with the PIN hash), the client's log level and each tenant's support contacts. Values are never logged, only
// whether they are present and how long they are. The OpenID Connect client keeps its own entries ("oidc.*").

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/authentication_controller/models.h"
#include "veltra/platform/async/future.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::platform::secrets {
class SecretStore;
}

namespace veltra::authentication_controller {

class SecureStorageHelper {
 public:
  static constexpr const char* kSessionToken = "sessionToken";
  static constexpr const char* kDbEncryptionKey = "dbEncryptionKey";
  static constexpr const char* kSelectedTenant = "selectedTenant";
  static constexpr const char* kUserProfile = "userProfile";
  static constexpr const char* kClientLogLevel = "clientLogLevel";
  static constexpr const char* kSupportContact = "supportContact";

  explicit SecureStorageHelper(std::shared_ptr<platform::secrets::SecretStore> store,
                               platform::logging::Logger logger = platform::logging::Logger("Secure Storage Helper"));

  // Called with the message of every failure of the store that is not passed on to the caller, so that the user
  // hears of it even where the session goes on.
  void setFailureListener(std::function<void(const std::string&)> listener) { onFailure_ = std::move(listener); }

  platform::async::Future<void> setSessionToken(std::string token);
  platform::async::Future<std::optional<std::string>> getSessionToken();
  platform::async::Future<void> clearSessionToken();

  platform::async::Future<void> setDbEncryptionKey(std::string key);
  platform::async::Future<std::optional<std::string>> getDbEncryptionKey();
  platform::async::Future<void> clearDbEncryptionKey();

  platform::async::Future<void> setSelectedTenant(Tenant tenant);
  platform::async::Future<std::optional<Tenant>> getSelectedTenant();
  platform::async::Future<void> clearSelectedTenant();

  platform::async::Future<bool> updateUserProfile(UserProfile profile);
  platform::async::Future<std::optional<UserProfile>> getUserProfile();
  platform::async::Future<void> deleteUserProfile();

  platform::async::Future<void> setClientLogLevel(core::ClientLogLevel level);
  platform::async::Future<std::optional<core::ClientLogLevel>> getClientLogLevel();
  platform::async::Future<void> clearClientLogLevel();

  platform::async::Future<void> setSupportContactsForTenant(std::vector<SupportContact> contacts, Tenant tenant);
  platform::async::Future<std::vector<SupportContact>> getSupportContactsForTenant(std::optional<Tenant> tenant = std::nullopt);
  platform::async::Future<void> clearSupportContactsForTenant(std::optional<Tenant> tenant = std::nullopt);

  const std::optional<Tenant>& rememberedTenant() const { return remembered_; }
  static std::string supportContactKey(const Tenant& tenant);

 private:
  platform::async::Future<void> write(std::string key, std::string value);
  platform::async::Future<std::optional<std::string>> read(std::string key);
  platform::async::Future<void> remove(std::string key);
  platform::async::Future<std::optional<std::string>> readReporting(std::string key, std::string message);
  platform::async::Future<void> removeReporting(std::string key, std::string message);
  void reportSwallowed(const std::string& message);

  std::shared_ptr<platform::secrets::SecretStore> store_;
  platform::logging::Logger logger_;
  std::optional<Tenant> remembered_;
  std::function<void(const std::string&)> onFailure_;
};

}  // namespace veltra::authentication_controller
