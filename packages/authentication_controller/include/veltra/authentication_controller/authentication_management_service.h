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
#include "veltra/authentication_controller/permission_models.h"
#include "veltra/core/shared/l10n/locale.h"
#include "veltra/persistence/database/daos/authentication_controller/authentication_controller_dao.h"
#include "veltra/persistence/database/daos/authentication_controller/permissions_dao.h"
#include "veltra/platform/async/future.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::persistence {
class DatabaseExecutor;
}
namespace veltra::core {
class EventBroker;
}

namespace veltra::authentication_controller {

using persistence::FunctionalGroup;
using persistence::FunctionalGroupToFunctionalRole;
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

// A write of the management that did not happen; the message says why, in fixed English.
class AuthenticationManagementException : public AuthenticationException {
 public:
  using AuthenticationException::AuthenticationException;
};

// The signed-in user may not make this change; nothing was written.
class ManagementAccessDeniedException : public AuthenticationManagementException {
 public:
  using AuthenticationManagementException::AuthenticationManagementException;
  static constexpr const char* kNotAdministrator =
      "Only an administrator of the tenant may change roles, groups and memberships.";
  static constexpr const char* kAdministratorRole = "The administrator role cannot be given here.";
  static constexpr const char* kNoShare = "Changing who may use this artifact needs the share permission on it.";
  static constexpr const char* kNotHeld = "Only permissions that you hold yourself can be given or taken away.";
  static constexpr const char* kEveryone = "Only a user with the share permission may grant or withdraw access for everyone.";
  static constexpr const char* kNoUser = "Nobody is signed in.";
};

// Role and group names: 3 to 255 characters, letters of any alphabet, digits, blanks, "_" and "-", not taken by
// another one in any letter case. Answers the reason a name is refused, or none.
enum class NameRefusal { tooShort, tooLong, badCharacter, taken };
std::optional<NameRefusal> checkManagedName(const std::string& name, const std::vector<std::string>& takenNames);
// Whether a name may hold the character.
bool isManagedNameCharacter(char32_t c);
// Length in UTF-16 units, as the name limits count.
std::size_t utf16Length(const std::string& text);

// What a receiver of a stored permission row is, for showing it.
struct TargetRelatedToFunctionalRoleModel {
  ReceiverId id;
  PermissionTargetType targetType = PermissionTargetType::user;
  std::string name;
  std::optional<std::string> extraInformation;
  std::optional<Tsid> roleId;
  std::optional<Tsid> groupId;
  friend bool operator==(const TargetRelatedToFunctionalRoleModel&, const TargetRelatedToFunctionalRoleModel&) = default;
};

// The artifacts associated with an artifact, given by the opener of the permissions manager.
using AssociatedArtifactsLoader = std::function<platform::async::Future<std::vector<core::ArtifactMetadata>>(Tsid)>;
using MetadataById = std::map<Tsid, core::ArtifactMetadata>;
using ReceiversByType = std::vector<std::pair<PermissionTargetType, std::vector<PermissionReceiverModel>>>;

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
  virtual platform::async::Future<bool> isCurrentUserAdmin() = 0;
  virtual std::string getModuleShortName(const core::Locale& locale) = 0;
  // What the signed-in user may do on the artifact: everything as an administrator or its owner (when the caller
  // knows the owner), else what the user's own rows, roles, memberships and the grant to everyone give. Nothing
  // without a signed-in user. Other modules ask this before they show or change an artifact.
  virtual platform::async::Future<PermissionSet> getEffectivePermissions(Tsid artifactCoordinateId,
                                                                         std::optional<Tsid> ownerId = std::nullopt) = 0;
  virtual platform::async::Future<std::map<Tsid, PermissionSet>> getEffectivePermissionsForArtifacts(
      std::vector<Tsid> artifactCoordinateIds) = 0;
};

// What loading the permissions of an artifact and of those it uses reads ahead.
struct PermissionsReadAhead;
struct PermissionReceiverDirectory;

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
    // What modules tell about their artifacts, and the artifacts an artifact uses internally.
    std::function<platform::async::Future<MetadataById>(std::vector<Tsid>)> artifactMetadata;
    std::function<platform::async::Future<std::map<Tsid, std::vector<Tsid>>>(std::vector<Tsid>)> internalUsages;
    // The configured language of texts made outside a view; English (United Kingdom) when absent.
    std::function<core::Locale()> locale;
    // Announces changes synchronised from the backend; optional.
    std::shared_ptr<core::EventBroker> broker;
  };

  explicit AuthenticationManagementServicePrivate(Dependencies dependencies);

  platform::async::Future<std::optional<UserProfile>> getCurrentUserProfile() override;
  platform::async::Future<std::optional<User>> getCurrentUser() override;
  platform::async::Future<std::optional<User>> getUser(Tsid id) override;
  platform::async::Future<persistence::ArtifactPermission> createOwnerPermission(Tsid artifactCoordinateId,
                                                                                 Tsid userId) override;
  // The tenant's administrator, or a holder of the administrator role.
  platform::async::Future<bool> isCurrentUserAdmin() override;
  std::string getModuleShortName(const core::Locale& locale) override;
  platform::async::Future<PermissionSet> getEffectivePermissions(Tsid artifactCoordinateId,
                                                                 std::optional<Tsid> ownerId = std::nullopt) override;
  platform::async::Future<std::map<Tsid, PermissionSet>> getEffectivePermissionsForArtifacts(
      std::vector<Tsid> artifactCoordinateIds) override;

  // Whether the signed-in user administers the selected tenant (what the screens ask before offering changes).
  bool mayManage() const;
  const std::shared_ptr<core::EventBroker>& broker() const { return deps_.broker; }
  core::Locale locale() const;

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
  platform::async::Future<std::vector<FunctionalRole>> getRoleById(Tsid id);
  platform::async::Future<std::vector<FunctionalGroup>> getGroupById(Tsid id);
  // The stored row. Names follow the creation rule.
  platform::async::Future<FunctionalRole> updateFunctionalRole(FunctionalRole role);
  platform::async::Future<FunctionalGroup> updateFunctionalGroup(FunctionalGroup group);
  platform::async::Future<void> deleteFunctionalRole(Tsid id);
  platform::async::Future<void> deleteFunctionalGroup(Tsid id);
  // In one transaction: the old pair in the group goes, the new one comes (with the role itself when missing).
  platform::async::Future<UserToFunctionalRoleToFunctionalGroup> editUserRoleInFunctionalGroup(Tsid groupId, Tsid newRoleId,
                                                                                             Tsid oldRoleId, Tsid userId);
  platform::async::Future<std::map<Tsid, std::vector<FunctionalGroupToFunctionalRole>>>
  getFunctionalGroupToFunctionalRolesByRolesIds(std::vector<Tsid> roleIds);

  // The artifacts' metadata, through the modules that own them.
  platform::async::Future<std::optional<core::ArtifactMetadata>> getArtifactMetadataByArtifactCoordinateId(Tsid id);
  platform::async::Future<MetadataById> getArtifactMetadataByArtifactCoordinateIds(std::vector<Tsid> ids);

  // Permissions of artifacts.
  platform::async::Future<std::vector<persistence::ArtifactPermission>> getArtifactPermissionsByArtifactCoordinateId(Tsid id);
  // The tenant's directory of receivers, read by a caller that wants it beside a load.
  using DirectoryRead = std::function<platform::async::Future<std::shared_ptr<PermissionReceiverDirectory>>()>;
  // The artifact, its associated artifacts as trees and the receivers holding permissions on it; none when no
  // module knows the artifact. The receivers are taken from the directory, which `directory` gives (read here when
  // not given); it is asked for once the artifacts' rows are on their way, so that reads the caller wants beside
  // the load queue behind them rather than before them.
  platform::async::Future<std::optional<ManageArtifactPermissionsModel>> getArtifactPermissionReceiversByArtifactCoordinateId(
      Tsid id, std::vector<Tsid> path = {}, AssociatedArtifactsLoader loader = {}, DirectoryRead directory = {});
  // Every receiver that could be given a permission: everyone, users, roles, roles in groups, groups.
  platform::async::Future<ReceiversByType> getAllPermissionReceiverModels(std::vector<core::ArtifactMetadata> metadata);
  // The same in two steps, so the directory is read while other reads are under way: the rows of every receiver,
  // then the models, which tell what each user owns among the artifacts. The models take the directory's users
  // over: a directory gives its models once.
  platform::async::Future<std::shared_ptr<PermissionReceiverDirectory>> readPermissionReceiverDirectory();
  ReceiversByType permissionReceiverModelsOf(PermissionReceiverDirectory& directory,
                                             const std::vector<core::ArtifactMetadata>& metadata) const;
  // The same for the artifacts of the model.
  ReceiversByType permissionReceiverModelsOf(PermissionReceiverDirectory& directory,
                                             const ManageArtifactPermissionsModel& model) const;
  ReceiversByType permissionReceiverModelsOf(PermissionReceiverDirectory& directory,
                                             const std::vector<const core::ArtifactMetadata*>& metadata) const;
  platform::async::Future<std::map<ReceiverId, TargetRelatedToFunctionalRoleModel>> getTargetsInformation(
      PermissionTargetType type, std::vector<ReceiverId> ids);
  // Writes the changes in one transaction, after checking each against what the signed-in user may do there;
  // one change refused refuses the whole save (ManagementAccessDeniedException) and nothing is written.
  platform::async::Future<void> saveArtifactPermissionChanges(std::vector<PermissionChangeModel> changes);
  platform::async::Future<PermissionSources> getCurrentUserPermissionSources();
  platform::async::Future<std::optional<CurrentUserPermissionsModel>> getCurrentUserPermissions(
      ManageArtifactPermissionsModel model);
  // The signed-in user and the sources of their permissions, with no artifact's permissions yet (what
  // getCurrentUserPermissions reads before it looks at the model); none when nobody is signed in.
  platform::async::Future<std::optional<CurrentUserPermissionsModel>> getCurrentUserStanding();

 private:
  platform::async::Future<void> requireAdministrator(std::string what);
  // What the artifact's model and those of the artifacts it uses (through `loader` when given, else the modules'
  // usages) read, for the whole tree at once.
  platform::async::Future<std::shared_ptr<const PermissionsReadAhead>> readAhead(Tsid id, core::ArtifactMetadata metadata, bool fromLoader,
                                                                      AssociatedArtifactsLoader loader,
                                                                      DirectoryRead directory);
  // The model of the artifact from what was read ahead; `path` holds the artifacts above it.
  std::optional<ManageArtifactPermissionsModel> receiversFrom(const PermissionsReadAhead& ahead, Tsid id,
                                                              std::vector<Tsid> path) const;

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
  platform::async::Future<bool> isCurrentUserAdmin() override { return service_->isCurrentUserAdmin(); }
  std::string getModuleShortName(const core::Locale& locale) override { return service_->getModuleShortName(locale); }
  platform::async::Future<PermissionSet> getEffectivePermissions(Tsid artifactCoordinateId,
                                                                 std::optional<Tsid> ownerId = std::nullopt) override {
    return service_->getEffectivePermissions(artifactCoordinateId, ownerId);
  }
  platform::async::Future<std::map<Tsid, PermissionSet>> getEffectivePermissionsForArtifacts(
      std::vector<Tsid> artifactCoordinateIds) override {
    return service_->getEffectivePermissionsForArtifacts(std::move(artifactCoordinateIds));
  }

 private:
  std::shared_ptr<AuthenticationManagementServicePrivate> service_;
};

}  // namespace veltra::authentication_controller
