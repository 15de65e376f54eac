#pragma once
// The user directory of the local database: users, functional roles and groups, and the memberships between
// them. The administrator role is left out of the lists of all roles, of all role assignments and of the reads
// of roles by identifiers.

#include <map>

#include "veltra/persistence/database/daos/common_forms.h"
#include "veltra/persistence/tables/authentication_controller__functional_group_to_functional_roles.h"
#include "veltra/persistence/tables/authentication_controller__functional_groups.h"
#include "veltra/persistence/tables/authentication_controller__functional_roles.h"
#include "veltra/persistence/tables/authentication_controller__user_to_functional_role_to_functional_groups.h"
#include "veltra/persistence/tables/authentication_controller__user_to_functional_roles.h"
#include "veltra/persistence/tables/authentication_controller__users.h"

namespace veltra::persistence {

struct RoleOfUser {
  Tsid roleId;
  User user;
};

struct GroupOfRole {
  FunctionalGroup group;
  Tsid roleId;
};

class AuthenticationControllerDao : public WholeRowAccessor {
 public:
  using WholeRowAccessor::WholeRowAccessor;

  std::shared_ptr<const UsersTable> users() const { return tables().users(); }
  std::shared_ptr<const FunctionalRolesTable> functionalRoles() const { return tables().functionalRoles(); }
  std::shared_ptr<const FunctionalGroupsTable> functionalGroups() const { return tables().functionalGroups(); }
  std::shared_ptr<const UserToFunctionalRolesTable> userToFunctionalRoles() const {
    return tables().userToFunctionalRoles();
  }
  std::shared_ptr<const UserToFunctionalRoleToFunctionalGroupsTable> userToFunctionalRoleToFunctionalGroups() const {
    return tables().userToFunctionalRoleToFunctionalGroups();
  }
  std::shared_ptr<const FunctionalGroupToFunctionalRolesTable> functionalGroupToFunctionalRoles() const {
    return tables().functionalGroupToFunctionalRoles();
  }

  // Users.
  Future<std::vector<User>> getAllUsers() const;
  Future<std::vector<User>> getUsersByIds(std::vector<Tsid> ids) const;
  Future<std::optional<User>> getUserById(Tsid id) const;

  // Roles.
  Future<std::vector<FunctionalRole>> getAllFunctionalRoles() const;
  Future<std::vector<FunctionalRole>> getFunctionalRolesByIds(std::vector<Tsid> ids) const;
  // The user's roles, the administrator role included.
  Future<std::vector<FunctionalRole>> getFunctionalRolesByUserId(Tsid userId) const;
  Future<std::int64_t> createFunctionalRole(FunctionalRole role) const;
  Future<FunctionalRole> updateFunctionalRole(FunctionalRole role) const;
  Future<std::int64_t> deleteFunctionalRole(Tsid id) const;

  // Groups.
  Future<std::vector<FunctionalGroup>> getAllFunctionalGroups() const;
  Future<std::vector<FunctionalGroup>> getFunctionalGroupsByIds(std::vector<Tsid> ids) const;
  Future<std::int64_t> createFunctionalGroup(FunctionalGroup group) const;
  Future<FunctionalGroup> updateFunctionalGroup(FunctionalGroup group) const;
  Future<std::int64_t> deleteFunctionalGroup(Tsid id) const;

  // A user's roles.
  Future<std::vector<UserToFunctionalRole>> getAllUserToFunctionalRoles() const;
  Future<std::vector<UserToFunctionalRole>> getUserToFunctionalRolesByUserId(Tsid userId) const;
  Future<std::optional<UserToFunctionalRole>> getUserToFunctionalRole(Tsid userId, Tsid functionalRoleId) const;
  // Link identifier -> (role, user) for the links whose user exists.
  Future<std::map<Tsid, RoleOfUser>> getUsersForUserToFunctionalRolesIds(std::vector<Tsid> ids) const;
  Future<std::int64_t> assignFunctionalRoleToUser(UserToFunctionalRole link) const;
  Future<std::int64_t> removeFunctionalRoleFromUser(Tsid userId, Tsid functionalRoleId) const;

  // A group's roles.
  // Link identifier -> (group, role) for the links whose group exists.
  Future<std::map<Tsid, GroupOfRole>> getGroupsForFunctionalGroupToFunctionalRolesIds(std::vector<Tsid> ids) const;
  Future<std::vector<FunctionalGroupToFunctionalRole>> getFunctionalGroupToFunctionalRolesByRolesIds(
      std::vector<Tsid> roleIds) const;
  Future<std::vector<FunctionalGroupToFunctionalRole>> getFunctionalGroupToFunctionalRolesByGroupsIds(
      std::vector<Tsid> groupIds) const;

  // A user's role inside a group.
  Future<std::vector<UserToFunctionalRoleToFunctionalGroup>> getAllUserToFunctionalRoleToFunctionalGroups() const;
  Future<std::vector<UserToFunctionalRoleToFunctionalGroup>>
  getAllUserToFunctionalRoleToFunctionalGroupsByUserToFunctionalRoleIds(std::vector<Tsid> ids) const;
  Future<std::optional<UserToFunctionalRoleToFunctionalGroup>> getUserToFunctionalRoleToFunctionalGroup(
      Tsid userToFunctionalRoleId, Tsid functionalGroupId) const;
  Future<std::int64_t> assignFunctionalRoleInFunctionalGroupToUser(UserToFunctionalRoleToFunctionalGroup membership) const;
  // By the link and the group; the given row's own identifier plays no part.
  Future<std::int64_t> removeFunctionalRoleInFunctionalGroupFromUser(UserToFunctionalRoleToFunctionalGroup membership) const;
};

}  // namespace veltra::persistence
