#include "veltra/authentication_controller/authentication_management_service.h"

#include "veltra/persistence/database/database_connection/database_executor.h"

namespace veltra::authentication_controller {

using platform::async::Future;
using persistence::AuthenticationControllerDao;
using Db = std::shared_ptr<persistence::DatabaseHandle>;
// Named before it is awaited: a lambda made inside an awaited expression is destroyed wrongly by this compiler.
using Write = std::function<Future<std::int64_t>(Db)>;

namespace {

User userOfRow(const persistence::User& row) {
  return User{row.id, row.email.value_or(""), row.firstName, row.lastName, row.externalId.value_or("")};
}

std::vector<User> usersOfRows(const std::vector<persistence::User>& rows) {
  std::vector<User> out;
  out.reserve(rows.size());
  for (const auto& row : rows) out.push_back(userOfRow(row));
  return out;
}

template <class R>
Future<R> reading(const std::shared_ptr<persistence::DatabaseExecutor>& executor,
                  std::function<Future<R>(std::shared_ptr<AuthenticationControllerDao>)> body) {
  return executor->select<R>([body](Db db) { return body(db->accessObject<AuthenticationControllerDao>()); });
}

Future<std::optional<UserToFunctionalRoleToFunctionalGroup>> storeRoleInGroup(Db db, Tsid userId, Tsid groupId,
                                                                              Tsid roleId, Tsid linkId,
                                                                              Tsid membershipId) {
  auto dao = db->accessObject<AuthenticationControllerDao>();
  auto link = co_await dao->getUserToFunctionalRole(userId, roleId);
  if (!link) {
    link = UserToFunctionalRole{linkId, userId, roleId};
    co_await dao->assignFunctionalRoleToUser(*link);
  }
  auto existing = co_await dao->getUserToFunctionalRoleToFunctionalGroup(link->id, groupId);
  if (existing) co_return existing;
  UserToFunctionalRoleToFunctionalGroup membership{membershipId, link->id, groupId};
  co_await dao->assignFunctionalRoleInFunctionalGroupToUser(membership);
  co_return membership;
}

Future<std::int64_t> dropRoleInGroup(Db db, Tsid userId, Tsid groupId, Tsid roleId) {
  auto dao = db->accessObject<AuthenticationControllerDao>();
  auto link = co_await dao->getUserToFunctionalRole(userId, roleId);
  if (!link) co_return 0;
  co_return co_await dao->removeFunctionalRoleInFunctionalGroupFromUser(
      UserToFunctionalRoleToFunctionalGroup{Tsid(0), link->id, groupId});
}

}  // namespace

AuthenticationManagementServicePrivate::AuthenticationManagementServicePrivate(Dependencies dependencies)
    : deps_(std::move(dependencies)) {}

bool AuthenticationManagementServicePrivate::mayManage() const {
  return deps_.isAdministrator && deps_.isAdministrator();
}

bool AuthenticationManagementServicePrivate::refused(const char* what) const {
  if (mayManage()) return false;
  logger_.severe(std::string(what) + " refused: only an administrator of the tenant may change roles and groups");
  return true;
}

Future<std::optional<UserProfile>> AuthenticationManagementServicePrivate::getCurrentUserProfile() {
  if (!deps_.userProfile) return Future<std::optional<UserProfile>>::value(std::nullopt);
  return deps_.userProfile();
}

Future<std::optional<User>> AuthenticationManagementServicePrivate::getCurrentUser() {
  auto self = shared_from_this();
  auto profile = co_await getCurrentUserProfile();
  std::optional<std::string> subject = deps_.identitySubject ? deps_.identitySubject() : std::nullopt;
  if (!profile || !subject) co_return std::nullopt;
  co_return User{profile->id, profile->email, profile->firstName, profile->lastName, *subject};
}

Future<std::optional<User>> AuthenticationManagementServicePrivate::getUser(Tsid id) {
  auto self = shared_from_this();
  auto current = co_await getCurrentUser();
  if (current && current->id == id) co_return current;
  std::function<Future<std::optional<persistence::User>>(std::shared_ptr<AuthenticationControllerDao>)> byId =
      [id](auto dao) { return dao->getUserById(id); };
  auto row = co_await reading(deps_.executor, std::move(byId));
  if (!row) co_return std::nullopt;
  co_return userOfRow(*row);
}

Future<persistence::ArtifactPermission> AuthenticationManagementServicePrivate::createOwnerPermission(
    Tsid artifactCoordinateId, Tsid userId) {
  auto self = shared_from_this();
  persistence::ArtifactPermission permission;
  permission.artifactCoordinateId = artifactCoordinateId;
  permission.targetType = persistence::PermissionTargetType::user;
  permission.targetId = userId;
  permission.permissions = {persistence::ArtifactPermissionType::view, persistence::ArtifactPermissionType::edit,
                            persistence::ArtifactPermissionType::share};
  permission.updatedByUserId = userId;
  bool stored = false;
  try {
    permission.id = co_await deps_.newId();
    // Joins the transaction of the insertion that asks for it.
    Write insert = [permission](Db db) {
      return db->accessObject<persistence::PermissionsDao>()->createOwnerPermission(permission);
    };
    co_await deps_.executor->transaction<std::int64_t>(std::move(insert));
    stored = true;
  } catch (const std::exception& e) {
    logger_.severe(std::string("Error creating artifact permission: ") + e.what());
  }
  if (!stored) throw ArtifactPermissionException();
  co_return permission;
}

Future<std::vector<User>> AuthenticationManagementServicePrivate::getAllUsers() {
  auto self = shared_from_this();
  std::function<Future<std::vector<persistence::User>>(std::shared_ptr<AuthenticationControllerDao>)> all =
      [](auto dao) { return dao->getAllUsers(); };
  auto rows = co_await reading(deps_.executor, std::move(all));
  co_return usersOfRows(rows);
}

Future<std::vector<FunctionalRole>> AuthenticationManagementServicePrivate::getAllFunctionalRoles() {
  return reading<std::vector<FunctionalRole>>(deps_.executor, [](auto dao) { return dao->getAllFunctionalRoles(); });
}

Future<std::vector<FunctionalGroup>> AuthenticationManagementServicePrivate::getAllFunctionalGroups() {
  return reading<std::vector<FunctionalGroup>>(deps_.executor, [](auto dao) { return dao->getAllFunctionalGroups(); });
}

Future<std::vector<UserToFunctionalRole>> AuthenticationManagementServicePrivate::getAllUserToFunctionalRoles() {
  return reading<std::vector<UserToFunctionalRole>>(deps_.executor,
                                                    [](auto dao) { return dao->getAllUserToFunctionalRoles(); });
}

Future<std::vector<UserToFunctionalRoleToFunctionalGroup>>
AuthenticationManagementServicePrivate::getAllUserToFunctionalRoleToFunctionalGroups() {
  return reading<std::vector<UserToFunctionalRoleToFunctionalGroup>>(
      deps_.executor, [](auto dao) { return dao->getAllUserToFunctionalRoleToFunctionalGroups(); });
}

Future<std::optional<UserToFunctionalRole>> AuthenticationManagementServicePrivate::assignFunctionalRoleToUser(
    Tsid userId, Tsid roleId) {
  auto self = shared_from_this();
  if (refused("Assigning a role")) co_return std::nullopt;
  try {
    // Awaited apart: an await inside an aggregate's braces miscompiles here.
    Tsid id = co_await deps_.newId();
    UserToFunctionalRole link{id, userId, roleId};
    Write insert = [link](Db db) {
      return db->accessObject<AuthenticationControllerDao>()->assignFunctionalRoleToUser(link);
    };
    co_await deps_.executor->transaction<std::int64_t>(std::move(insert));
    co_return link;
  } catch (const std::exception& e) {
    logger_.severe(std::string("Assigning a role failed: ") + e.what());
  }
  co_return std::nullopt;
}

Future<bool> AuthenticationManagementServicePrivate::removeFunctionalRoleFromUser(Tsid userId, Tsid roleId) {
  auto self = shared_from_this();
  if (refused("Removing a role")) co_return false;
  try {
    Write remove = [userId, roleId](Db db) {
      return db->accessObject<AuthenticationControllerDao>()->removeFunctionalRoleFromUser(userId, roleId);
    };
    auto removed = co_await deps_.executor->transaction<std::int64_t>(std::move(remove));
    co_return removed > 0;
  } catch (const std::exception& e) {
    logger_.severe(std::string("Removing a role failed: ") + e.what());
  }
  co_return false;
}

Future<std::optional<UserToFunctionalRoleToFunctionalGroup>>
AuthenticationManagementServicePrivate::assignFunctionalRoleInFunctionalGroupToUser(Tsid userId, Tsid groupId,
                                                                                    Tsid roleId) {
  auto self = shared_from_this();
  if (refused("Assigning a role in a group")) co_return std::nullopt;
  try {
    Tsid linkId = co_await deps_.newId();
    Tsid membershipId = co_await deps_.newId();
    std::function<Future<std::optional<UserToFunctionalRoleToFunctionalGroup>>(Db)> store = [=](Db db) {
      return storeRoleInGroup(db, userId, groupId, roleId, linkId, membershipId);
    };
    co_return co_await deps_.executor->transaction<std::optional<UserToFunctionalRoleToFunctionalGroup>>(std::move(store));
  } catch (const std::exception& e) {
    logger_.severe(std::string("Assigning a role in a group failed: ") + e.what());
  }
  co_return std::nullopt;
}

Future<bool> AuthenticationManagementServicePrivate::removeFunctionalRoleInFunctionalGroupFromUser(Tsid userId,
                                                                                                  Tsid groupId,
                                                                                                  Tsid roleId) {
  auto self = shared_from_this();
  if (refused("Removing a role in a group")) co_return false;
  try {
    Write remove = [=](Db db) { return dropRoleInGroup(db, userId, groupId, roleId); };
    auto removed = co_await deps_.executor->transaction<std::int64_t>(std::move(remove));
    co_return removed > 0;
  } catch (const std::exception& e) {
    logger_.severe(std::string("Removing a role in a group failed: ") + e.what());
  }
  co_return false;
}

Future<std::optional<FunctionalRole>> AuthenticationManagementServicePrivate::createFunctionalRole(std::string name) {
  auto self = shared_from_this();
  if (refused("Creating a role")) co_return std::nullopt;
  try {
    Tsid id = co_await deps_.newId();
    FunctionalRole role{id, name};
    Write insert = [role](Db db) { return db->accessObject<AuthenticationControllerDao>()->createFunctionalRole(role); };
    co_await deps_.executor->transaction<std::int64_t>(std::move(insert));
    co_return role;
  } catch (const std::exception& e) {
    logger_.severe(std::string("Creating a role failed: ") + e.what());
  }
  co_return std::nullopt;
}

Future<std::optional<FunctionalGroup>> AuthenticationManagementServicePrivate::createFunctionalGroup(std::string name) {
  auto self = shared_from_this();
  if (refused("Creating a group")) co_return std::nullopt;
  try {
    Tsid id = co_await deps_.newId();
    FunctionalGroup group{id, name};
    Write insert = [group](Db db) {
      return db->accessObject<AuthenticationControllerDao>()->createFunctionalGroup(group);
    };
    co_await deps_.executor->transaction<std::int64_t>(std::move(insert));
    co_return group;
  } catch (const std::exception& e) {
    logger_.severe(std::string("Creating a group failed: ") + e.what());
  }
  co_return std::nullopt;
}

}  // namespace veltra::authentication_controller
