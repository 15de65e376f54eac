#pragma once
// What the authentication package puts into a window's locator: its texts, the authentication service (started
// at once), the session's interceptors on the authenticated client, the signed-in user's and tenant's ids, and the
// providers of session headers and database credentials.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "veltra/authentication_controller/auth_controller.h"
#include "veltra/authentication_controller/authentication_service.h"
#include "veltra/core/shared/database/database_session_credentials.h"
#include "veltra/core/shared/http_client/http_clients.h"
#include "veltra/core/shared/l10n/locale.h"
#include "veltra/core/shared/models/navigation_entries.h"

namespace veltra::platform::locator {
class Locator;
}

namespace veltra::authentication_controller {

inline constexpr const char* kModuleName = "authentication_controller";
inline constexpr const char* kTsidsGeneratorNodeIdName = "TsidsGeneratorNodeId";
// The window's AuthenticationManagementServicePrivate.
inline constexpr const char* kManagementPrivateName = "authentication_controller-private-service";
// The user menu's entry of the management view.
inline constexpr const char* kManagementRailEntryId = "authenticationController";

// Gives the headers of the signed-in session (never the session token) while a session is active.
class SessionHeadersProviderImpl : public core::SessionHeadersProvider {
 public:
  SessionHeadersProviderImpl(std::shared_ptr<AuthenticationService> service, std::string deviceId,
                             std::shared_ptr<core::EventBroker> broker);
  ~SessionHeadersProviderImpl() override;
  core::SessionHeaders sessionHeaders() const override;
  bool sessionActive() const { return *active_; }

 private:
  std::shared_ptr<AuthenticationService> service_;
  std::string deviceId_;
  std::shared_ptr<core::EventBroker> broker_;
  std::shared_ptr<bool> active_ = std::make_shared<bool>(false);
  std::optional<platform::async::StreamSubscription> subscription_;
};

class DatabaseSessionCredentialsProviderImpl : public core::DatabaseSessionCredentialsProvider {
 public:
  explicit DatabaseSessionCredentialsProviderImpl(std::shared_ptr<AuthenticationService> service);
  platform::async::Future<core::DatabaseSessionCredentials> getSessionCredentials() override;

 private:
  std::shared_ptr<AuthenticationService> service_;
  platform::logging::Logger logger_{"DatabaseSessionCredentialsProvider"};
};

struct AuthenticationPackageOptions {
  std::shared_ptr<platform::secrets::SecretStore> secretStore;  // the session's Secret Service when absent
  platform::oidc::BrowserOpener opener = platform::oidc::gioBrowserOpener();
  std::function<void()> bringWindowToFront;
  // This installation's device id; the locator's DeviceId when absent.
  std::function<std::string()> deviceId;
  core::AssetReader assets = core::installedAssetReader();
};

void registerPackage(platform::locator::Locator& locator, AuthenticationPackageOptions options = {});

// The user menu's entry of "/auth-manager"; the package offers it while the signed-in user administers the tenant.
core::NavigationRailEntry managementRailEntry(const core::Locale& locale);

// The users, roles and permissions management: the window's private service (kManagementPrivateName), its public
// face ("service-authentication_controller") and the owners' permissions of new artifacts ("createPermissions"),
// over the window's database and the given authentication service.
void registerManagementServices(platform::locator::Locator& locator, std::weak_ptr<AuthenticationService> service);

}  // namespace veltra::authentication_controller
