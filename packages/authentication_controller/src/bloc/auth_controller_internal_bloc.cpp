#include "veltra/authentication_controller/auth_controller_internal_bloc.h"

#include <algorithm>
#include <set>

namespace veltra::authentication_controller {

namespace management_bloc {
using platform::async::Future;
using Emit = platform::bloc::Emitter<AuthControllerInternalState>;
using Kind = AuthControllerInternalStateKind;
}  // namespace management_bloc

struct AuthControllerInternalBloc::Shared {
  AuthControllerInternalBloc* bloc = nullptr;
  std::shared_ptr<AuthenticationManagementServicePrivate> service;
  platform::logging::Logger logger{"AuthControllerInternalBloc"};

  // True in the loaded state; otherwise logs "<what> event received in <state> state".
  bool loaded(const std::string& what) {
    if (!bloc) return false;
    AuthControllerInternalStateKind kind = bloc->state().kind;
    if (kind == AuthControllerInternalStateKind::loaded) return true;
    logger.warning(what + " event received in " + (kind == AuthControllerInternalStateKind::initial ? "initial" : "loading") + " state");
    return false;
  }
};

namespace management_bloc {

using SharedPtr = std::shared_ptr<AuthControllerInternalBloc::Shared>;

Future<AuthControllerInternalBlocModel> loadModel(std::shared_ptr<AuthenticationManagementServicePrivate> service) {
  AuthControllerInternalBlocModel model;
  for (auto& user : co_await service->getAllUsers()) model.users.insert_or_assign(user.id, user);
  for (auto& role : co_await service->getAllFunctionalRoles()) model.roles.insert_or_assign(role.id, role);
  for (auto& group : co_await service->getAllFunctionalGroups()) model.groups.insert_or_assign(group.id, group);
  std::map<Tsid, UserToFunctionalRole> links;
  for (auto& link : co_await service->getAllUserToFunctionalRoles()) {
    links.insert_or_assign(link.id, link);
    auto& roles = model.userToRoles[link.userId];
    if (std::find(roles.begin(), roles.end(), link.functionalRoleId) == roles.end()) {
      roles.push_back(link.functionalRoleId);
      ++model.roleMembersCount[link.functionalRoleId];
    }
  }
  std::map<Tsid, std::set<Tsid>> groupMembers;
  for (auto& membership : co_await service->getAllUserToFunctionalRoleToFunctionalGroups()) {
    auto link = links.find(membership.userToFunctionalRoleId);
    // Memberships held through the administrator role stay out, like the role itself.
    if (link == links.end()) continue;
    auto& roles = model.userToGroupsToRoles[link->second.userId][membership.functionalGroupId];
    if (std::find(roles.begin(), roles.end(), link->second.functionalRoleId) == roles.end()) {
      roles.push_back(link->second.functionalRoleId);
    }
    groupMembers[membership.functionalGroupId].insert(link->second.userId);
  }
  for (const auto& [group, members] : groupMembers) model.groupMembersCount[group] = static_cast<int>(members.size());
  co_return model;
}

Future<void> reload(SharedPtr s, Emit emit) {
  try {
    auto model = co_await loadModel(s->service);
    if (s->bloc) emit(AuthControllerInternalState{Kind::loaded, std::move(model)});
  } catch (const std::exception& e) {
    s->logger.severe(std::string("Loading users, roles and groups failed: ") + e.what());
  }
}

Future<void> onInit(SharedPtr s, Emit emit) {
  if (!s->bloc) co_return;
  auto previous = s->bloc->state();
  emit(AuthControllerInternalState{Kind::loading, {}});
  try {
    auto model = co_await loadModel(s->service);
    if (s->bloc) emit(AuthControllerInternalState{Kind::loaded, std::move(model)});
  } catch (const std::exception& e) {
    s->logger.severe(std::string("Loading users, roles and groups failed: ") + e.what());
    // Not left loading for ever: the screen shows what it showed before.
    if (s->bloc) emit(previous.isLoaded() ? previous : AuthControllerInternalState{});
  }
}

// Runs the change in the loaded state and reads the model again when it was made.
template <class Result>
Future<void> change(SharedPtr s, Emit emit, std::string what, std::string error, std::function<Future<Result>()> run) {
  if (!s->loaded(what)) co_return;
  auto result = co_await run();
  if (!result) {
    s->logger.severe(error);
    co_return;
  }
  co_await reload(s, emit);
}

}  // namespace management_bloc

AuthControllerInternalBloc::AuthControllerInternalBloc(std::shared_ptr<AuthenticationManagementServicePrivate> service)
    : Bloc(AuthControllerInternalState{}), shared_(std::make_shared<Shared>()) {
  shared_->bloc = this;
  shared_->service = std::move(service);
  auto s = shared_;
  using T = platform::bloc::Transformer;
  using management_bloc::change;
  using management_bloc::onInit;
  using E = management_bloc::Emit;
  on<AuthControllerInternalInit>([s](const AuthControllerInternalInit&, E& e) { return onInit(s, e); }, T::droppable);
  on<AuthControllerInternalAssignFunctionalRoleToUser>(
      [s](const AuthControllerInternalAssignFunctionalRoleToUser& ev, E& e) {
        auto service = s->service;
        return change<std::optional<UserToFunctionalRole>>(
            s, e, "Assign role to user", "Error assigning role to user",
            [service, ev] { return service->assignFunctionalRoleToUser(ev.userId, ev.roleId); });
      },
      T::sequential);
  on<AuthControllerInternalRemoveFunctionalRoleFromUser>(
      [s](const AuthControllerInternalRemoveFunctionalRoleFromUser& ev, E& e) {
        auto service = s->service;
        return change<bool>(s, e, "Remove role from user", "Error removing role from user",
                            [service, ev] { return service->removeFunctionalRoleFromUser(ev.userId, ev.roleId); });
      },
      T::sequential);
  on<AuthControllerInternalAssignFunctionalRoleInFunctionalGroupToUser>(
      [s](const AuthControllerInternalAssignFunctionalRoleInFunctionalGroupToUser& ev, E& e) {
        auto service = s->service;
        return change<std::optional<UserToFunctionalRoleToFunctionalGroup>>(
            s, e, "Assign role in group to user", "Error assigning role in group to user", [service, ev] {
              return service->assignFunctionalRoleInFunctionalGroupToUser(ev.userId, ev.groupId, ev.roleId);
            });
      },
      T::sequential);
  on<AuthControllerInternalRemoveFunctionalRoleInFunctionalGroupFromUser>(
      [s](const AuthControllerInternalRemoveFunctionalRoleInFunctionalGroupFromUser& ev, E& e) {
        auto service = s->service;
        return change<bool>(s, e, "Remove role in group from user", "Error removing role in group from user",
                            [service, ev] {
                              return service->removeFunctionalRoleInFunctionalGroupFromUser(ev.userId, ev.groupId,
                                                                                            ev.roleId);
                            });
      },
      T::sequential);
  on<AuthControllerInternalCreateFunctionalRole>(
      [s](const AuthControllerInternalCreateFunctionalRole& ev, E& e) {
        auto service = s->service;
        return change<std::optional<FunctionalRole>>(s, e, "Create role", "Error creating role",
                                                     [service, ev] { return service->createFunctionalRole(ev.name); });
      },
      T::sequential);
  on<AuthControllerInternalCreateFunctionalGroup>(
      [s](const AuthControllerInternalCreateFunctionalGroup& ev, E& e) {
        auto service = s->service;
        return change<std::optional<FunctionalGroup>>(s, e, "Create group", "Error creating group",
                                                      [service, ev] { return service->createFunctionalGroup(ev.name); });
      },
      T::sequential);
}

AuthControllerInternalBloc::~AuthControllerInternalBloc() { shared_->bloc = nullptr; }

const std::shared_ptr<AuthenticationManagementServicePrivate>& AuthControllerInternalBloc::service() const {
  return shared_->service;
}

}  // namespace veltra::authentication_controller
