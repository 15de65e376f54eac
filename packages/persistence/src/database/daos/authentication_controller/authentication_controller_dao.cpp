#include "veltra/persistence/database/daos/authentication_controller/authentication_controller_dao.h"

#include <algorithm>

#include "veltra/persistence/persistence_constants.h"

namespace veltra::persistence {

namespace {

// Link rows joined to the rows they name: link id -> (link's role, joined row).
template <class Table, class Value>
Query<std::pair<Tsid, Value>> linksJoined(const std::string& links, const std::shared_ptr<const Table>& target,
                                          const std::string& linkColumn, const std::vector<Tsid>& ids,
                                          std::function<Value(Tsid, typename Table::RowType)> make) {
  auto in = isIn("l.id", ids);
  auto sql = "SELECT l.id AS link_id, l.functional_role_id AS role_id, " + prefixedColumns(*target, "t") + " FROM " +
             links + " AS l INNER JOIN " + target->actualTableName() + " AS t ON t.id = l." + linkColumn + " WHERE " +
             in.sql;
  return Query<std::pair<Tsid, Value>>{std::move(sql), std::move(in.args), {links, target->actualTableName()},
                                       [target, make](SqlRowRef r) {
                                         return std::make_pair(Tsid(r.readInt("link_id")),
                                                               make(Tsid(r.readInt("role_id")), target->map(r, "t")));
                                       }};
}

template <class Value>
std::map<Tsid, Value> toMap(std::vector<std::pair<Tsid, Value>> entries) {
  std::map<Tsid, Value> out;
  for (auto& [k, v] : entries) out.insert_or_assign(k, std::move(v));
  return out;
}

}  // namespace

// ---- users ---------------------------------------------------------------------------------------------------

Future<std::vector<User>> AuthenticationControllerDao::getAllUsers() const { return list(selectFrom(users())); }

Future<std::vector<User>> AuthenticationControllerDao::getUsersByIds(std::vector<Tsid> ids) const {
  return list(selectWhere(users(), isIn("id", ids)));
}

Future<std::optional<User>> AuthenticationControllerDao::getUserById(Tsid id) const {
  return singleOrNull(selectWhere(users(), where("id = ?", id)));
}

// ---- roles ---------------------------------------------------------------------------------------------------

Future<std::vector<FunctionalRole>> AuthenticationControllerDao::getAllFunctionalRoles() const {
  return list(selectWhere(functionalRoles(), !where("id = ?", adminRoleTsid())));
}

Future<std::vector<FunctionalRole>> AuthenticationControllerDao::getFunctionalRolesByIds(std::vector<Tsid> ids) const {
  std::erase(ids, adminRoleTsid());
  return list(selectWhere(functionalRoles(), isIn("id", ids)));
}

Future<std::vector<FunctionalRole>> AuthenticationControllerDao::getFunctionalRolesByUserId(Tsid userId) const {
  auto roles = functionalRoles();
  auto sql = "SELECT r.* FROM " + userToFunctionalRoles()->actualTableName() + " AS l INNER JOIN " +
             roles->actualTableName() + " AS r ON r.id = l.functional_role_id WHERE l.user_id = ?";
  return list(query<FunctionalRole>(std::move(sql), bound(userId),
                                    {userToFunctionalRoles()->actualTableName(), roles->actualTableName()},
                                    [roles](SqlRowRef r) { return roles->map(r); }));
}

Future<std::int64_t> AuthenticationControllerDao::createFunctionalRole(FunctionalRole role) const {
  return insertRow(functionalRoles(), std::move(role));
}

Future<FunctionalRole> AuthenticationControllerDao::updateFunctionalRole(FunctionalRole role) const {
  auto condition = where("id = ?", role.id);
  return updateSingle(functionalRoles(), std::move(role), std::move(condition), "Expected to only update one role.");
}

Future<std::int64_t> AuthenticationControllerDao::deleteFunctionalRole(Tsid id) const {
  return remove(functionalRoles(), where("id = ?", id));
}

// ---- groups --------------------------------------------------------------------------------------------------

Future<std::vector<FunctionalGroup>> AuthenticationControllerDao::getAllFunctionalGroups() const {
  return list(selectFrom(functionalGroups()));
}

Future<std::vector<FunctionalGroup>> AuthenticationControllerDao::getFunctionalGroupsByIds(std::vector<Tsid> ids) const {
  return list(selectWhere(functionalGroups(), isIn("id", ids)));
}

Future<std::int64_t> AuthenticationControllerDao::createFunctionalGroup(FunctionalGroup group) const {
  return insertRow(functionalGroups(), std::move(group));
}

Future<FunctionalGroup> AuthenticationControllerDao::updateFunctionalGroup(FunctionalGroup group) const {
  auto condition = where("id = ?", group.id);
  return updateSingle(functionalGroups(), std::move(group), std::move(condition), "Expected to only update one group.");
}

Future<std::int64_t> AuthenticationControllerDao::deleteFunctionalGroup(Tsid id) const {
  return remove(functionalGroups(), where("id = ?", id));
}

// ---- memberships ---------------------------------------------------------------------------------------------

Future<std::vector<UserToFunctionalRole>> AuthenticationControllerDao::getAllUserToFunctionalRoles() const {
  return list(selectWhere(userToFunctionalRoles(), !where("functional_role_id = ?", adminRoleTsid())));
}

Future<std::vector<UserToFunctionalRole>> AuthenticationControllerDao::getUserToFunctionalRolesByUserId(Tsid userId) const {
  return list(selectWhere(userToFunctionalRoles(), where("user_id = ?", userId)));
}

Future<std::optional<UserToFunctionalRole>> AuthenticationControllerDao::getUserToFunctionalRole(
    Tsid userId, Tsid functionalRoleId) const {
  return singleOrNull(
      selectWhere(userToFunctionalRoles(), where("user_id = ? AND functional_role_id = ?", userId, functionalRoleId)));
}

Future<std::map<Tsid, RoleOfUser>> AuthenticationControllerDao::getUsersForUserToFunctionalRolesIds(
    std::vector<Tsid> ids) const {
  if (ids.empty()) return Future<std::map<Tsid, RoleOfUser>>::value({});
  std::function<RoleOfUser(Tsid, User)> make = [](Tsid role, User user) { return RoleOfUser{role, std::move(user)}; };
  return list(linksJoined(userToFunctionalRoles()->actualTableName(), users(), "user_id", ids, make))
      .then(toMap<RoleOfUser>);
}

Future<std::int64_t> AuthenticationControllerDao::assignFunctionalRoleToUser(UserToFunctionalRole link) const {
  return insertRow(userToFunctionalRoles(), std::move(link));
}

Future<std::int64_t> AuthenticationControllerDao::removeFunctionalRoleFromUser(Tsid userId, Tsid functionalRoleId) const {
  return remove(userToFunctionalRoles(), where("user_id = ? AND functional_role_id = ?", userId, functionalRoleId));
}

Future<std::map<Tsid, GroupOfRole>> AuthenticationControllerDao::getGroupsForFunctionalGroupToFunctionalRolesIds(
    std::vector<Tsid> ids) const {
  if (ids.empty()) return Future<std::map<Tsid, GroupOfRole>>::value({});
  std::function<GroupOfRole(Tsid, FunctionalGroup)> make = [](Tsid role, FunctionalGroup group) {
    return GroupOfRole{std::move(group), role};
  };
  return list(linksJoined(functionalGroupToFunctionalRoles()->actualTableName(), functionalGroups(),
                          "functional_group_id", ids, make))
      .then(toMap<GroupOfRole>);
}

Future<std::vector<FunctionalGroupToFunctionalRole>>
AuthenticationControllerDao::getFunctionalGroupToFunctionalRolesByRolesIds(std::vector<Tsid> roleIds) const {
  return list(selectWhere(functionalGroupToFunctionalRoles(), isIn("functional_role_id", roleIds)));
}

Future<std::vector<FunctionalGroupToFunctionalRole>>
AuthenticationControllerDao::getFunctionalGroupToFunctionalRolesByGroupsIds(std::vector<Tsid> groupIds) const {
  return list(selectWhere(functionalGroupToFunctionalRoles(), isIn("functional_group_id", groupIds)));
}

Future<std::vector<UserToFunctionalRoleToFunctionalGroup>>
AuthenticationControllerDao::getAllUserToFunctionalRoleToFunctionalGroups() const {
  return list(selectFrom(userToFunctionalRoleToFunctionalGroups()));
}

Future<std::vector<UserToFunctionalRoleToFunctionalGroup>>
AuthenticationControllerDao::getAllUserToFunctionalRoleToFunctionalGroupsByUserToFunctionalRoleIds(
    std::vector<Tsid> ids) const {
  return list(selectWhere(userToFunctionalRoleToFunctionalGroups(), isIn("user_to_functional_role_id", ids)));
}

Future<std::optional<UserToFunctionalRoleToFunctionalGroup>>
AuthenticationControllerDao::getUserToFunctionalRoleToFunctionalGroup(Tsid userToFunctionalRoleId,
                                                                      Tsid functionalGroupId) const {
  return singleOrNull(selectWhere(userToFunctionalRoleToFunctionalGroups(),
                                  where("user_to_functional_role_id = ? AND functional_group_id = ?",
                                        userToFunctionalRoleId, functionalGroupId)));
}

Future<std::int64_t> AuthenticationControllerDao::assignFunctionalRoleInFunctionalGroupToUser(
    UserToFunctionalRoleToFunctionalGroup membership) const {
  return insertRow(userToFunctionalRoleToFunctionalGroups(), std::move(membership));
}

Future<std::int64_t> AuthenticationControllerDao::removeFunctionalRoleInFunctionalGroupFromUser(
    UserToFunctionalRoleToFunctionalGroup membership) const {
  return remove(userToFunctionalRoleToFunctionalGroups(),
                where("user_to_functional_role_id = ? AND functional_group_id = ?", membership.userToFunctionalRoleId,
                      membership.functionalGroupId));
}

}  // namespace veltra::persistence
