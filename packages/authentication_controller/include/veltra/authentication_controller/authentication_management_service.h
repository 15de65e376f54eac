#pragma once
// The users, roles and groups of the tenant as the local database keeps them, and the owner's permission of a new
// artifact. Every change of roles and groups is refused unless the signed-in user administers the tenant; the
// backend still authorises each change when it arrives there.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/authentication_controller/models.h"
#include "veltra/persistence/database/daos/authentication_controller/authentication_controller_dao.h"
#include "veltra/persistence/database/daos/authentication_controller/permissions_dao.h"
#include "veltra/platform/async/future.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::persistence {
class DatabaseExecutor;
}

namespace veltra::authentication_controller {

using persistence::FunctionalGroup;
using persistence::FunctionalRole;
using persistence::UserToFunctionalRole;
using persistence::UserToFunctionalRoleToFunctionalGroup;

struct User {
  Tsid id;
  std::string email;
  std::string firstName;
  std::string lastName;
  // The identity provider's subject ("sub"); empty when unknown.
  std::string sub;

  std::string fullName() const { return firstName + " " + lastName; }
  friend bool operator==(const User&, const User&) = default;
};

class ArtifactPermissionException : public AuthenticationException {
 public:
  ArtifactPermissionException() : AuthenticationException("Error creating artifact permission.") {}
};

// What other modules may ask of the users and permissions management.
class AuthenticationManagementService {
 public:
  static constexpr const char* serviceName = "service-authentication_controller";

  virtual ~AuthenticationManagementService() = default;
  virtual platform::async::Future<std::optional<UserProfile>> getCurrentUserProfile() = 0;
  virtual platform::async::Future<std::optional<User>> getCurrentUser() = 0;
  virtual platform::async::Future<std::optional<User>> getUser(Tsid id) = 0;
  // The user's permission to view, edit and share the artifact; ArtifactPermissionException when not stored.
  virtual platform::async::Future<persistence::ArtifactPermission> createOwnerPermission(Tsid artifactCoordinateId,
                                                                                         Tsid userId) = 0;
};

class AuthenticationManagementServicePrivate final
    : public AuthenticationManagementService,
      public std::enable_shared_from_this<AuthenticationManagementServicePrivate> {
 public:
  struct Dependencies {
    std::shared_ptr<persistence::DatabaseExecutor> executor;
    std::function<platform::async::Future<Tsid>()> newId;
    // The stored profile of the signed-in user.
    std::function<platform::async::Future<std::optional<UserProfile>>()> userProfile;
    // The identity provider's signed-in user's subject ("" when it has none); none when nobody is signed in there.
    std::function<std::optional<std::string>()> identitySubject;
    // Whether the signed-in user administers the selected tenant.
    std::function<bool()> isAdministrator;
  };

  explicit AuthenticationManagementServicePrivate(Dependencies dependencies);

  platform::async::Future<std::optional<UserProfile>> getCurrentUserProfile() override;
  platform::async::Future<std::optional<User>> getCurrentUser() override;
  platform::async::Future<std::optional<User>> getUser(Tsid id) override;
  platform::async::Future<persistence::ArtifactPermission> createOwnerPermission(Tsid artifactCoordinateId,
                                                                                 Tsid userId) override;

  // Whether the signed-in user may change roles, groups and other users' PIN codes.
  bool mayManage() const;

  // The directory (the administrator role left out of the lists of roles and of role links).
  platform::async::Future<std::vector<User>> getAllUsers();
  platform::async::Future<std::vector<FunctionalRole>> getAllFunctionalRoles();
  platform::async::Future<std::vector<FunctionalGroup>> getAllFunctionalGroups();
  platform::async::Future<std::vector<UserToFunctionalRole>> getAllUserToFunctionalRoles();
  platform::async::Future<std::vector<UserToFunctionalRoleToFunctionalGroup>> getAllUserToFunctionalRoleToFunctionalGroups();

  // Changes; none (or false) when refused or when the database did not take them.
  platform::async::Future<std::optional<UserToFunctionalRole>> assignFunctionalRoleToUser(Tsid userId, Tsid roleId);
  // Also ends the user's memberships held through that role.
  platform::async::Future<bool> removeFunctionalRoleFromUser(Tsid userId, Tsid roleId);
  // A role held in a group goes through the user's link to the role, made when missing.
  platform::async::Future<std::optional<UserToFunctionalRoleToFunctionalGroup>> assignFunctionalRoleInFunctionalGroupToUser(
      Tsid userId, Tsid groupId, Tsid roleId);
  // The user keeps the role itself.
  platform::async::Future<bool> removeFunctionalRoleInFunctionalGroupFromUser(Tsid userId, Tsid groupId, Tsid roleId);
  platform::async::Future<std::optional<FunctionalRole>> createFunctionalRole(std::string name);
  platform::async::Future<std::optional<FunctionalGroup>> createFunctionalGroup(std::string name);

 private:
  bool refused(const char* what) const;

  Dependencies deps_;
  platform::logging::Logger logger_{"AuthenticationManagementService"};
};

// Forwards every call to the window's private instance.
class AuthenticationManagementServicePublic final : public AuthenticationManagementService {
 public:
  explicit AuthenticationManagementServicePublic(std::shared_ptr<AuthenticationManagementServicePrivate> service)
      : service_(std::move(service)) {}
  platform::async::Future<std::optional<UserProfile>> getCurrentUserProfile() override {
    return service_->getCurrentUserProfile();
  }
  platform::async::Future<std::optional<User>> getCurrentUser() override { return service_->getCurrentUser(); }
  platform::async::Future<std::optional<User>> getUser(Tsid id) override { return service_->getUser(id); }
  platform::async::Future<persistence::ArtifactPermission> createOwnerPermission(Tsid artifactCoordinateId,
                                                                                 Tsid userId) override {
    return service_->createOwnerPermission(artifactCoordinateId, userId);
  }

 private:
  std::shared_ptr<AuthenticationManagementServicePrivate> service_;
};

}  // namespace veltra::authentication_controller
