#include "veltra/authentication_controller/authentication_management_service.h"

#include <algorithm>

#include "veltra/core/shared/l10n/localization.h"
#include "veltra/core/shared/utils/extensions/string_extension.h"
#include "veltra/persistence/database/database_connection/database_executor.h"
#include "veltra/persistence/database/repository/base_repository.h"
#include "veltra/persistence/persistence_constants.h"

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

constexpr const char* kLinkNotFound = "User to role association not found.";
constexpr const char* kMembershipNotFound = "User to role to group association not found.";
constexpr const char* kAssignRole = "Error assigning functional role to user.";
constexpr const char* kAssignRoleInGroup = "Error assigning functional role in functional group to user.";

// The user's link to the role, made when missing.
Future<UserToFunctionalRole> linkOf(std::shared_ptr<AuthenticationControllerDao> dao, Tsid userId, Tsid roleId, Tsid newId) {
  auto link = co_await dao->getUserToFunctionalRole(userId, roleId);
  if (link) co_return *link;
  UserToFunctionalRole made{newId, userId, roleId};
  bool stored = false;
  try {
    co_await dao->assignFunctionalRoleToUser(made);
    stored = true;
  } catch (const std::exception& e) {
    platform::logging::Logger("AuthenticationManagementService").severe(std::string(kAssignRole) + " " + e.what());
  }
  if (!stored) throw AuthenticationManagementException(kAssignRole);
  co_return made;
}

Future<UserToFunctionalRoleToFunctionalGroup> insertMembership(std::shared_ptr<AuthenticationControllerDao> dao,
                                                               UserToFunctionalRoleToFunctionalGroup membership) {
  bool stored = false;
  try {
    co_await dao->assignFunctionalRoleInFunctionalGroupToUser(membership);
    stored = true;
  } catch (const std::exception& e) {
    platform::logging::Logger("AuthenticationManagementService").severe(std::string(kAssignRoleInGroup) + " " + e.what());
  }
  if (!stored) throw AuthenticationManagementException(kAssignRoleInGroup);
  co_return membership;
}

Future<UserToFunctionalRoleToFunctionalGroup> storeRoleInGroup(Db db, Tsid userId, Tsid groupId, Tsid roleId, Tsid linkId,
                                                               Tsid membershipId) {
  auto dao = db->accessObject<AuthenticationControllerDao>();
  auto link = co_await linkOf(dao, userId, roleId, linkId);
  // Choosing a pair the user already holds makes no second row.
  auto existing = co_await dao->getUserToFunctionalRoleToFunctionalGroup(link.id, groupId);
  if (existing) co_return *existing;
  co_return co_await insertMembership(dao, UserToFunctionalRoleToFunctionalGroup{membershipId, link.id, groupId});
}

Future<std::int64_t> dropRoleInGroup(Db db, Tsid userId, Tsid groupId, Tsid roleId) {
  auto dao = db->accessObject<AuthenticationControllerDao>();
  auto link = co_await dao->getUserToFunctionalRole(userId, roleId);
  if (!link) throw AuthenticationManagementException(kLinkNotFound);
  auto membership = co_await dao->getUserToFunctionalRoleToFunctionalGroup(link->id, groupId);
  if (!membership) throw AuthenticationManagementException(kMembershipNotFound);
  co_return co_await dao->removeFunctionalRoleInFunctionalGroupFromUser(*membership);
}

Future<UserToFunctionalRoleToFunctionalGroup> moveRoleInGroup(Db db, Tsid groupId, Tsid newRoleId, Tsid oldRoleId,
                                                              Tsid userId, Tsid linkId, Tsid membershipId) {
  auto dao = db->accessObject<AuthenticationControllerDao>();
  co_await dropRoleInGroup(db, userId, groupId, oldRoleId);
  auto link = co_await linkOf(dao, userId, newRoleId, linkId);
  auto existing = co_await dao->getUserToFunctionalRoleToFunctionalGroup(link.id, groupId);
  if (existing) co_return *existing;
  co_return co_await insertMembership(dao, UserToFunctionalRoleToFunctionalGroup{membershipId, link.id, groupId});
}

bool isNameCharacter(char32_t c) {
  if (c == ' ' || c == '_' || c == '-') return true;
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  // Letters of the Latin, Greek and Cyrillic blocks and beyond; no punctuation or symbols of Latin-1.
  if (c >= 0xC0 && c <= 0x24F) return c != 0xD7 && c != 0xF7;
  return c >= 0x370 && !(c >= 0x2000 && c <= 0x2BFF) && !(c >= 0x3000 && c <= 0x303F) && !(c >= 0xFE00 && c <= 0xFE6F) &&
         !(c >= 0xFF00 && c <= 0xFF20) && !(c >= 0x1F000);
}

// Code points of UTF-8 text; none when the text is not UTF-8.
std::optional<std::vector<char32_t>> codePoints(const std::string& text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    auto b = static_cast<unsigned char>(text[i]);
    int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size()) return std::nullopt;
    char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k <= extra; ++k) {
      auto n = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((n >> 6) != 0x2) return std::nullopt;
      c = (c << 6) | (n & 0x3F);
    }
    out.push_back(c);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

std::string lowerForComparison(const std::string& name) { return core::normalize(name); }

}  // namespace

bool isManagedNameCharacter(char32_t c) { return isNameCharacter(c); }

std::size_t utf16Length(const std::string& text) {
  auto points = codePoints(text);
  if (!points) return text.size();
  std::size_t n = 0;
  for (char32_t c : *points) n += c >= 0x10000 ? 2 : 1;
  return n;
}

std::optional<NameRefusal> checkManagedName(const std::string& name, const std::vector<std::string>& takenNames) {
  std::size_t length = utf16Length(name);
  if (length < 3) return NameRefusal::tooShort;
  if (length > 255) return NameRefusal::tooLong;
  auto points = codePoints(name);
  if (!points || !std::all_of(points->begin(), points->end(), isNameCharacter)) return NameRefusal::badCharacter;
  std::string lowered = lowerForComparison(name);
  for (const auto& taken : takenNames) {
    if (lowerForComparison(taken) == lowered) return NameRefusal::taken;
  }
  return std::nullopt;
}

namespace {

const char* nameRefusalText(NameRefusal refusal) {
  switch (refusal) {
    case NameRefusal::tooShort: return "The name must have at least 3 characters.";
    case NameRefusal::tooLong: return "The name must have at most 255 characters.";
    case NameRefusal::badCharacter: return "The name may hold only letters, digits, blanks, \"_\" and \"-\".";
    case NameRefusal::taken: return "The name is already taken.";
  }
  return "";
}

template <class Row>
std::vector<std::string> namesExcept(const std::vector<Row>& rows, std::optional<Tsid> except) {
  std::vector<std::string> out;
  for (const auto& row : rows) {
    if (except && row.id == *except) continue;
    out.push_back(row.name);
  }
  return out;
}

}  // namespace

AuthenticationManagementServicePrivate::AuthenticationManagementServicePrivate(Dependencies dependencies)
    : deps_(std::move(dependencies)) {}

bool AuthenticationManagementServicePrivate::mayManage() const {
  return deps_.isAdministrator && deps_.isAdministrator();
}

core::Locale AuthenticationManagementServicePrivate::locale() const {
  return deps_.locale ? deps_.locale() : core::Locale("en", "GB");
}

std::string AuthenticationManagementServicePrivate::getModuleShortName(const core::Locale& locale) {
  return std::string(core::canonicalLanguageCode(locale.languageCode) == "pt" ? "Gestão de utilizadores" : "User management");
}

Future<bool> AuthenticationManagementServicePrivate::isCurrentUserAdmin() {
  auto self = shared_from_this();
  if (mayManage()) co_return true;
  auto current = co_await getCurrentUser();
  if (!current) co_return false;
  Tsid id = current->id;
  std::function<Future<std::vector<FunctionalRole>>(std::shared_ptr<AuthenticationControllerDao>)> roles =
      [id](auto dao) { return dao->getFunctionalRolesByUserId(id); };
  auto held = co_await reading(deps_.executor, std::move(roles));
  co_return std::any_of(held.begin(), held.end(), [](const auto& r) { return r.id == persistence::adminRoleTsid(); });
}

Future<void> AuthenticationManagementServicePrivate::requireAdministrator(std::string what) {
  auto self = shared_from_this();
  bool admin = co_await isCurrentUserAdmin();
  if (admin) co_return;
  logger_.severe(what + " refused: only an administrator of the tenant may change roles and groups");
  throw ManagementAccessDeniedException(ManagementAccessDeniedException::kNotAdministrator);
}

Future<std::optional<UserProfile>> AuthenticationManagementServicePrivate::getCurrentUserProfile() {
  if (!deps_.userProfile) return Future<std::optional<UserProfile>>::value(std::nullopt);
  return deps_.userProfile();
}

Future<std::optional<User>> AuthenticationManagementServicePrivate::getCurrentUser() {
  auto self = shared_from_this();
  auto profile = co_await getCurrentUserProfile();
  std::optional<std::string> subject = deps_.identitySubject ? deps_.identitySubject() : std::nullopt;
  // Nobody is current without a stored profile and a provider user with a subject.
  if (!profile || !subject || subject->empty()) co_return std::nullopt;
  Tsid id = profile->id;
  std::function<Future<std::optional<persistence::User>>(std::shared_ptr<AuthenticationControllerDao>)> byId =
      [id](auto dao) { return dao->getUserById(id); };
  auto row = co_await reading(deps_.executor, std::move(byId));
  if (!row) co_return User{profile->id, profile->email, profile->firstName, profile->lastName, *subject};
  // The tenant's directory is the authority on who the user is; a row of another subject is not this user.
  if (row->externalId && !row->externalId->empty() && *row->externalId != *subject) {
    logger_.warning("The signed-in subject does not match the stored user " + id.toString());
    co_return std::nullopt;
  }
  User user = userOfRow(*row);
  user.sub = *subject;
  co_return user;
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

namespace {

// The owner's row of an artifact that has none yet; any row there means the artifact is not new, and nothing is
// written.
Future<std::optional<persistence::ArtifactPermission>> storeOwnerPermission(Db db,
                                                                             persistence::ArtifactPermission permission) {
  auto dao = db->accessObject<persistence::PermissionsDao>();
  auto rows = co_await dao->getArtifactPermissionsByArtifactCoordinateId(permission.artifactCoordinateId);
  if (!rows.empty()) co_return std::nullopt;
  co_await dao->createOwnerPermission(permission);
  co_return permission;
}

}  // namespace

Future<persistence::ArtifactPermission> AuthenticationManagementServicePrivate::createOwnerPermission(
    Tsid artifactCoordinateId, Tsid userId) {
  auto self = shared_from_this();
  auto refuse = [this](const std::string& why) {
    logger_.severe("Error creating artifact permission: " + why);
    return ArtifactPermissionException();
  };
  // Only the insertion that creates the artifact may ask, from inside its transaction.
  if (persistence::artifactBeingCreated() != artifactCoordinateId || !deps_.executor->insideTransaction()) {
    throw refuse("only an artifact being created gets an owner");
  }
  auto current = co_await getCurrentUser();
  if (!current) throw refuse("nobody is signed in");
  if (current->id != userId) throw refuse("the owner of a new artifact is the signed-in user");
  persistence::ArtifactPermission permission;
  permission.artifactCoordinateId = artifactCoordinateId;
  permission.targetType = persistence::PermissionTargetType::user;
  permission.targetId = userId;
  permission.permissions = {persistence::ArtifactPermissionType::view, persistence::ArtifactPermissionType::edit,
                            persistence::ArtifactPermissionType::share};
  permission.updatedByUserId = userId;
  permission.id = co_await deps_.newId();
  std::optional<persistence::ArtifactPermission> stored;
  bool failed = false;
  try {
    // Joins the transaction of the insertion that asks for it.
    std::function<Future<std::optional<persistence::ArtifactPermission>>(Db)> store = [permission](Db db) {
      return storeOwnerPermission(db, permission);
    };
    stored = co_await deps_.executor->transaction<std::optional<persistence::ArtifactPermission>>(std::move(store));
  } catch (const std::exception& e) {
    failed = true;
    logger_.severe(std::string("Error creating artifact permission: ") + e.what());
  }
  if (failed) throw ArtifactPermissionException();
  if (!stored) throw refuse("the artifact already has permissions");
  co_return *stored;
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

Future<std::vector<FunctionalRole>> AuthenticationManagementServicePrivate::getRoleById(Tsid id) {
  return reading<std::vector<FunctionalRole>>(deps_.executor, [id](auto dao) { return dao->getFunctionalRolesByIds({id}); });
}

Future<std::vector<FunctionalGroup>> AuthenticationManagementServicePrivate::getGroupById(Tsid id) {
  return reading<std::vector<FunctionalGroup>>(deps_.executor, [id](auto dao) { return dao->getFunctionalGroupsByIds({id}); });
}

Future<std::map<Tsid, std::vector<FunctionalGroupToFunctionalRole>>>
AuthenticationManagementServicePrivate::getFunctionalGroupToFunctionalRolesByRolesIds(std::vector<Tsid> roleIds) {
  auto self = shared_from_this();
  std::function<Future<std::vector<FunctionalGroupToFunctionalRole>>(std::shared_ptr<AuthenticationControllerDao>)> links =
      [roleIds](auto dao) { return dao->getFunctionalGroupToFunctionalRolesByRolesIds(roleIds); };
  auto rows = co_await reading(deps_.executor, std::move(links));
  std::map<Tsid, std::vector<FunctionalGroupToFunctionalRole>> out;
  for (auto& row : rows) out[row.functionalRoleId].push_back(row);
  co_return out;
}

Future<std::optional<UserToFunctionalRole>> AuthenticationManagementServicePrivate::assignFunctionalRoleToUser(
    Tsid userId, Tsid roleId) {
  auto self = shared_from_this();
  co_await requireAdministrator("Assigning a role");
  if (roleId == persistence::adminRoleTsid()) {
    logger_.severe("Assigning the administrator role refused");
    throw ManagementAccessDeniedException(ManagementAccessDeniedException::kAdministratorRole);
  }
  // Awaited apart: an await inside an aggregate's braces miscompiles here.
  Tsid id = co_await deps_.newId();
  UserToFunctionalRole link{id, userId, roleId};
  bool stored = false;
  try {
    Write insert = [link](Db db) {
      return db->accessObject<AuthenticationControllerDao>()->assignFunctionalRoleToUser(link);
    };
    co_await deps_.executor->transaction<std::int64_t>(std::move(insert));
    stored = true;
  } catch (const std::exception& e) {
    logger_.severe(std::string("Assigning a role failed: ") + e.what());
  }
  if (!stored) throw AuthenticationManagementException(kAssignRole);
  co_return link;
}

Future<bool> AuthenticationManagementServicePrivate::removeFunctionalRoleFromUser(Tsid userId, Tsid roleId) {
  auto self = shared_from_this();
  co_await requireAdministrator("Removing a role");
  Write remove = [userId, roleId](Db db) {
    return db->accessObject<AuthenticationControllerDao>()->removeFunctionalRoleFromUser(userId, roleId);
  };
  auto removed = co_await deps_.executor->transaction<std::int64_t>(std::move(remove));
  co_return removed > 0;
}

Future<std::optional<UserToFunctionalRoleToFunctionalGroup>>
AuthenticationManagementServicePrivate::assignFunctionalRoleInFunctionalGroupToUser(Tsid userId, Tsid groupId,
                                                                                    Tsid roleId) {
  auto self = shared_from_this();
  co_await requireAdministrator("Assigning a role in a group");
  if (roleId == persistence::adminRoleTsid()) {
    logger_.severe("Assigning the administrator role in a group refused");
    throw ManagementAccessDeniedException(ManagementAccessDeniedException::kAdministratorRole);
  }
  Tsid linkId = co_await deps_.newId();
  Tsid membershipId = co_await deps_.newId();
  std::function<Future<UserToFunctionalRoleToFunctionalGroup>(Db)> store = [=](Db db) {
    return storeRoleInGroup(db, userId, groupId, roleId, linkId, membershipId);
  };
  co_return co_await deps_.executor->transaction<UserToFunctionalRoleToFunctionalGroup>(std::move(store));
}

Future<bool> AuthenticationManagementServicePrivate::removeFunctionalRoleInFunctionalGroupFromUser(Tsid userId,
                                                                                                  Tsid groupId,
                                                                                                  Tsid roleId) {
  auto self = shared_from_this();
  co_await requireAdministrator("Removing a role in a group");
  Write remove = [=](Db db) { return dropRoleInGroup(db, userId, groupId, roleId); };
  auto removed = co_await deps_.executor->transaction<std::int64_t>(std::move(remove));
  co_return removed > 0;
}

Future<UserToFunctionalRoleToFunctionalGroup> AuthenticationManagementServicePrivate::editUserRoleInFunctionalGroup(
    Tsid groupId, Tsid newRoleId, Tsid oldRoleId, Tsid userId) {
  auto self = shared_from_this();
  co_await requireAdministrator("Changing a role in a group");
  if (newRoleId == persistence::adminRoleTsid()) {
    logger_.severe("Assigning the administrator role in a group refused");
    throw ManagementAccessDeniedException(ManagementAccessDeniedException::kAdministratorRole);
  }
  Tsid linkId = co_await deps_.newId();
  Tsid membershipId = co_await deps_.newId();
  std::function<Future<UserToFunctionalRoleToFunctionalGroup>(Db)> move = [=](Db db) {
    return moveRoleInGroup(db, groupId, newRoleId, oldRoleId, userId, linkId, membershipId);
  };
  co_return co_await deps_.executor->transaction<UserToFunctionalRoleToFunctionalGroup>(std::move(move));
}

Future<std::optional<FunctionalRole>> AuthenticationManagementServicePrivate::createFunctionalRole(std::string name) {
  auto self = shared_from_this();
  co_await requireAdministrator("Creating a role");
  auto roles = co_await getAllFunctionalRoles();
  if (auto refusal = checkManagedName(name, namesExcept(roles, std::nullopt))) {
    throw AuthenticationManagementException(nameRefusalText(*refusal));
  }
  Tsid id = co_await deps_.newId();
  FunctionalRole role{id, name};
  bool stored = false;
  try {
    Write insert = [role](Db db) { return db->accessObject<AuthenticationControllerDao>()->createFunctionalRole(role); };
    co_await deps_.executor->transaction<std::int64_t>(std::move(insert));
    stored = true;
  } catch (const std::exception& e) {
    logger_.severe(std::string("Creating a role failed: ") + e.what());
  }
  if (!stored) throw AuthenticationManagementException("Error creating functional role.");
  co_return role;
}

Future<std::optional<FunctionalGroup>> AuthenticationManagementServicePrivate::createFunctionalGroup(std::string name) {
  auto self = shared_from_this();
  co_await requireAdministrator("Creating a group");
  auto groups = co_await getAllFunctionalGroups();
  if (auto refusal = checkManagedName(name, namesExcept(groups, std::nullopt))) {
    throw AuthenticationManagementException(nameRefusalText(*refusal));
  }
  Tsid id = co_await deps_.newId();
  FunctionalGroup group{id, name};
  bool stored = false;
  try {
    Write insert = [group](Db db) {
      return db->accessObject<AuthenticationControllerDao>()->createFunctionalGroup(group);
    };
    co_await deps_.executor->transaction<std::int64_t>(std::move(insert));
    stored = true;
  } catch (const std::exception& e) {
    logger_.severe(std::string("Creating a group failed: ") + e.what());
  }
  if (!stored) throw AuthenticationManagementException("Error creating functional group.");
  co_return group;
}

Future<FunctionalRole> AuthenticationManagementServicePrivate::updateFunctionalRole(FunctionalRole role) {
  auto self = shared_from_this();
  co_await requireAdministrator("Renaming a role");
  if (role.id == persistence::adminRoleTsid()) throw ManagementAccessDeniedException(ManagementAccessDeniedException::kAdministratorRole);
  auto roles = co_await getAllFunctionalRoles();
  if (auto refusal = checkManagedName(role.name, namesExcept(roles, role.id))) {
    throw AuthenticationManagementException(nameRefusalText(*refusal));
  }
  std::optional<FunctionalRole> stored;
  try {
    std::function<Future<FunctionalRole>(Db)> update = [role](Db db) {
      return db->accessObject<AuthenticationControllerDao>()->updateFunctionalRole(role);
    };
    stored = co_await deps_.executor->transaction<FunctionalRole>(std::move(update));
  } catch (const std::exception& e) {
    logger_.severe(std::string("Renaming a role failed: ") + e.what());
  }
  if (!stored) throw AuthenticationManagementException("Error updating functional role.");
  co_return *stored;
}

Future<FunctionalGroup> AuthenticationManagementServicePrivate::updateFunctionalGroup(FunctionalGroup group) {
  auto self = shared_from_this();
  co_await requireAdministrator("Renaming a group");
  auto groups = co_await getAllFunctionalGroups();
  if (auto refusal = checkManagedName(group.name, namesExcept(groups, group.id))) {
    throw AuthenticationManagementException(nameRefusalText(*refusal));
  }
  std::optional<FunctionalGroup> stored;
  try {
    std::function<Future<FunctionalGroup>(Db)> update = [group](Db db) {
      return db->accessObject<AuthenticationControllerDao>()->updateFunctionalGroup(group);
    };
    stored = co_await deps_.executor->transaction<FunctionalGroup>(std::move(update));
  } catch (const std::exception& e) {
    logger_.severe(std::string("Renaming a group failed: ") + e.what());
  }
  if (!stored) throw AuthenticationManagementException("Error updating functional group.");
  co_return *stored;
}

Future<void> AuthenticationManagementServicePrivate::deleteFunctionalRole(Tsid id) {
  auto self = shared_from_this();
  co_await requireAdministrator("Deleting a role");
  if (id == persistence::adminRoleTsid()) throw ManagementAccessDeniedException(ManagementAccessDeniedException::kAdministratorRole);
  bool done = false;
  try {
    Write remove = [id](Db db) { return db->accessObject<AuthenticationControllerDao>()->deleteFunctionalRole(id); };
    co_await deps_.executor->transaction<std::int64_t>(std::move(remove));
    done = true;
  } catch (const std::exception& e) {
    logger_.severe(std::string("Deleting a role failed: ") + e.what());
  }
  if (!done) throw AuthenticationManagementException("Error deleting functional role.");
}

Future<void> AuthenticationManagementServicePrivate::deleteFunctionalGroup(Tsid id) {
  auto self = shared_from_this();
  co_await requireAdministrator("Deleting a group");
  bool done = false;
  try {
    Write remove = [id](Db db) { return db->accessObject<AuthenticationControllerDao>()->deleteFunctionalGroup(id); };
    co_await deps_.executor->transaction<std::int64_t>(std::move(remove));
    done = true;
  } catch (const std::exception& e) {
    logger_.severe(std::string("Deleting a group failed: ") + e.what());
  }
  if (!done) throw AuthenticationManagementException("Error deleting functional group.");
}

}  // namespace veltra::authentication_controller
