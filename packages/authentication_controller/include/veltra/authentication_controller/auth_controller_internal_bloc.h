#pragma once
// The users, roles and groups of the management screens and of the user profile's tabs, with the changes made
// there. Each change goes through the management service and the loaded model is then read again, so that what
// the database removed along with it (memberships held through a removed role) leaves the model too.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "veltra/authentication_controller/authentication_management_service.h"
#include "veltra/platform/bloc/bloc.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::authentication_controller {

struct AuthControllerInternalBlocModel {
  std::map<Tsid, User> users;
  std::map<Tsid, FunctionalRole> roles;
  // Role -> users holding it; group -> users holding a role in it.
  std::map<Tsid, int> roleMembersCount;
  std::map<Tsid, int> groupMembersCount;
  std::map<Tsid, FunctionalGroup> groups;
  std::map<Tsid, std::vector<Tsid>> userToRoles;
  std::map<Tsid, std::map<Tsid, std::vector<Tsid>>> userToGroupsToRoles;
  friend bool operator==(const AuthControllerInternalBlocModel&, const AuthControllerInternalBlocModel&) = default;
};

// failed: the loading did not complete; Init tries again.
enum class AuthControllerInternalStateKind { initial, loading, loaded, failed };

struct AuthControllerInternalState {
  AuthControllerInternalStateKind kind = AuthControllerInternalStateKind::initial;
  AuthControllerInternalBlocModel model;  // loaded only
  std::string error;                      // failed only

  bool isLoaded() const { return kind == AuthControllerInternalStateKind::loaded; }
  friend bool operator==(const AuthControllerInternalState&, const AuthControllerInternalState&) = default;
};

struct AuthControllerInternalEvent {
  virtual ~AuthControllerInternalEvent() = default;
};
struct AuthControllerInternalInit : AuthControllerInternalEvent {};
struct AuthControllerInternalAssignFunctionalRoleToUser : AuthControllerInternalEvent {
  AuthControllerInternalAssignFunctionalRoleToUser(Tsid userId, Tsid roleId) : userId(userId), roleId(roleId) {}
  Tsid userId;
  Tsid roleId;
};
struct AuthControllerInternalRemoveFunctionalRoleFromUser : AuthControllerInternalEvent {
  AuthControllerInternalRemoveFunctionalRoleFromUser(Tsid userId, Tsid roleId) : userId(userId), roleId(roleId) {}
  Tsid userId;
  Tsid roleId;
};
struct AuthControllerInternalAssignFunctionalRoleInFunctionalGroupToUser : AuthControllerInternalEvent {
  AuthControllerInternalAssignFunctionalRoleInFunctionalGroupToUser(Tsid userId, Tsid groupId, Tsid roleId)
      : userId(userId), groupId(groupId), roleId(roleId) {}
  Tsid userId;
  Tsid groupId;
  Tsid roleId;
};
struct AuthControllerInternalRemoveFunctionalRoleInFunctionalGroupFromUser : AuthControllerInternalEvent {
  AuthControllerInternalRemoveFunctionalRoleInFunctionalGroupFromUser(Tsid userId, Tsid groupId, Tsid roleId)
      : userId(userId), groupId(groupId), roleId(roleId) {}
  Tsid userId;
  Tsid groupId;
  Tsid roleId;
};
struct AuthControllerInternalCreateFunctionalRole : AuthControllerInternalEvent {
  explicit AuthControllerInternalCreateFunctionalRole(std::string name) : name(std::move(name)) {}
  std::string name;
};
struct AuthControllerInternalCreateFunctionalGroup : AuthControllerInternalEvent {
  explicit AuthControllerInternalCreateFunctionalGroup(std::string name) : name(std::move(name)) {}
  std::string name;
};
struct AuthControllerInternalEditFunctionalRole : AuthControllerInternalEvent {
  AuthControllerInternalEditFunctionalRole(std::string name, Tsid functionalRoleId)
      : name(std::move(name)), functionalRoleId(functionalRoleId) {}
  std::string name;
  Tsid functionalRoleId;
};
struct AuthControllerInternalDeleteFunctionalRole : AuthControllerInternalEvent {
  explicit AuthControllerInternalDeleteFunctionalRole(Tsid functionalRoleId) : functionalRoleId(functionalRoleId) {}
  Tsid functionalRoleId;
};
struct AuthControllerInternalEditFunctionalGroup : AuthControllerInternalEvent {
  AuthControllerInternalEditFunctionalGroup(std::string name, Tsid functionalGroupId)
      : name(std::move(name)), functionalGroupId(functionalGroupId) {}
  std::string name;
  Tsid functionalGroupId;
};
struct AuthControllerInternalDeleteFunctionalGroup : AuthControllerInternalEvent {
  explicit AuthControllerInternalDeleteFunctionalGroup(Tsid functionalGroupId) : functionalGroupId(functionalGroupId) {}
  Tsid functionalGroupId;
};
struct AuthControllerInternalEditUserRoleInFunctionalGroup : AuthControllerInternalEvent {
  AuthControllerInternalEditUserRoleInFunctionalGroup(Tsid userId, Tsid functionalGroupId, Tsid newFunctionalRoleId,
                                                      Tsid oldFunctionalRoleId)
      : userId(userId),
        functionalGroupId(functionalGroupId),
        newFunctionalRoleId(newFunctionalRoleId),
        oldFunctionalRoleId(oldFunctionalRoleId) {}
  Tsid userId;
  Tsid functionalGroupId;
  Tsid newFunctionalRoleId;
  Tsid oldFunctionalRoleId;
};

// Users holding the role outside every group, in the users' order.
std::vector<User> getUsersWithRole(const AuthControllerInternalBlocModel& model, Tsid roleId);
// Users with an entry for the group (even an empty one).
std::vector<User> getUsersInGroup(const AuthControllerInternalBlocModel& model, Tsid groupId);
// Each user in the group with the roles held there (unknown roles left out).
std::vector<std::pair<User, std::vector<FunctionalRole>>> getUsersWithRoleInGroup(const AuthControllerInternalBlocModel& model,
                                                                                  Tsid groupId);

class AuthControllerInternalBloc final
    : public platform::bloc::Bloc<AuthControllerInternalEvent, AuthControllerInternalState> {
 public:
  explicit AuthControllerInternalBloc(std::shared_ptr<AuthenticationManagementServicePrivate> service);
  ~AuthControllerInternalBloc() override;
  const std::shared_ptr<AuthenticationManagementServicePrivate>& service() const;
  // Why a change was not made (the service's message), for the screens to tell the user.
  platform::async::Stream<std::string> failures() const;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace veltra::authentication_controller
