#include "veltra/authentication_controller/auth_controller_internal_bloc.h"

#include <algorithm>
#include <set>

#include "veltra/persistence/data_sources/service.h"

namespace veltra::authentication_controller {

namespace management_bloc {
using platform::async::Future;
using Emit = platform::bloc::Emitter<AuthControllerInternalState>;
using Kind = AuthControllerInternalStateKind;
}  // namespace management_bloc

// Asks the container to read the model again after a change synchronised from elsewhere.
struct AuthControllerInternalRefresh : AuthControllerInternalEvent {};

struct AuthControllerInternalBloc::Shared {
  AuthControllerInternalBloc* bloc = nullptr;
  std::shared_ptr<AuthenticationManagementServicePrivate> service;
  platform::logging::Logger logger{"Auth Controller Internal Bloc"};
  platform::async::StreamController<std::string> failures = platform::async::StreamController<std::string>::broadcast();
  std::unique_ptr<persistence::data_sources::SynchronizationEventListener> listener;

  // True in the loaded state; otherwise logs "<what> event received in <state> state".
  bool loaded(const std::string& what) {
    if (!bloc) return false;
    AuthControllerInternalStateKind kind = bloc->state().kind;
    if (kind == AuthControllerInternalStateKind::loaded) return true;
    const char* name = kind == AuthControllerInternalStateKind::initial   ? "initial"
                       : kind == AuthControllerInternalStateKind::loading ? "loading"
                                                                          : "failed";
    logger.warning(what + " event received in " + name + " state");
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
  for (auto& membership : co_await service->getAllUserToFunctionalRoleToFunctionalGroups()) {
    auto link = links.find(membership.userToFunctionalRoleId);
    // Memberships held through the administrator role stay out, like the role itself.
    if (link == links.end()) continue;
    auto& roles = model.userToGroupsToRoles[link->second.userId][membership.functionalGroupId];
    if (std::find(roles.begin(), roles.end(), link->second.functionalRoleId) == roles.end()) {
      roles.push_back(link->second.functionalRoleId);
    }
  }
  // A group counts a member row for each role held in it, as its page lists them: one person with two roles
  // there counts twice.
  for (const auto& [user, groups] : model.userToGroupsToRoles) {
    for (const auto& [group, roles] : groups) model.groupMembersCount[group] += static_cast<int>(roles.size());
  }
  co_return model;
}

Future<void> reload(SharedPtr s, Emit emit) {
  try {
    auto model = co_await loadModel(s->service);
    if (s->bloc) emit(AuthControllerInternalState{Kind::loaded, std::move(model), {}});
  } catch (const std::exception& e) {
    s->logger.severe(std::string("Loading users, roles and groups failed: ") + e.what());
  }
}

Future<void> onInit(SharedPtr s, Emit emit) {
  if (!s->bloc) co_return;
  // Loaded once per container; only a failed loading is tried again.
  const Kind now = s->bloc->state().kind;
  if (now == Kind::loading || now == Kind::loaded) {
    s->logger.warning(std::string("Init event received in ") + (now == Kind::loading ? "loading" : "loaded") + " state");
    co_return;
  }
  emit(AuthControllerInternalState{Kind::loading, {}, {}});
  std::string error;
  try {
    auto model = co_await loadModel(s->service);
    if (s->bloc) emit(AuthControllerInternalState{Kind::loaded, std::move(model), {}});
    co_return;
  } catch (const std::exception& e) {
    error = e.what();
  }
  s->logger.severe("Loading users, roles and groups failed: " + error);
  // Not left loading for ever: the screens offer to try again.
  if (s->bloc) emit(AuthControllerInternalState{Kind::failed, {}, error});
}

Future<void> onRefresh(SharedPtr s, Emit emit) {
  if (!s->bloc || !s->bloc->state().isLoaded()) co_return;
  co_await reload(s, emit);
}

// Runs the change in the loaded state and reads the model again when it was made; a refused or failed change
// leaves the model as it was and says why.
Future<void> change(SharedPtr s, Emit emit, std::string what, std::string error, std::function<Future<void>()> run) {
  if (!s->loaded(what)) co_return;
  std::optional<std::string> failure;
  try {
    co_await run();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (failure) {
    s->logger.severe(error);
    s->failures.add(*failure);
    co_return;
  }
  co_await reload(s, emit);
}

template <class R>
std::function<Future<void>()> discarding(std::function<Future<R>()> run) {
  return [run]() { return run().then([](R) {}); };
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
  using management_bloc::Future;
  on<AuthControllerInternalInit>([s](const AuthControllerInternalInit&, E& e) { return onInit(s, e); }, T::concurrent);
  on<AuthControllerInternalRefresh>([s](const AuthControllerInternalRefresh&, E& e) { return management_bloc::onRefresh(s, e); },
                                    T::droppable);
  auto svc = shared_->service;
  using management_bloc::discarding;
  on<AuthControllerInternalAssignFunctionalRoleToUser>(
      [s, svc](const AuthControllerInternalAssignFunctionalRoleToUser& ev, E& e) {
        return change(s, e, "Assign role to user", "Error assigning role to user",
                      discarding<std::optional<UserToFunctionalRole>>(
                          [svc, ev] { return svc->assignFunctionalRoleToUser(ev.userId, ev.roleId); }));
      },
      T::sequential);
  on<AuthControllerInternalRemoveFunctionalRoleFromUser>(
      [s, svc](const AuthControllerInternalRemoveFunctionalRoleFromUser& ev, E& e) {
        return change(s, e, "Remove role from user", "Error removing role from user",
                      discarding<bool>([svc, ev] { return svc->removeFunctionalRoleFromUser(ev.userId, ev.roleId); }));
      },
      T::sequential);
  on<AuthControllerInternalAssignFunctionalRoleInFunctionalGroupToUser>(
      [s, svc](const AuthControllerInternalAssignFunctionalRoleInFunctionalGroupToUser& ev, E& e) {
        return change(s, e, "Assign role in group to user", "Error assigning role in group to user",
                      discarding<std::optional<UserToFunctionalRoleToFunctionalGroup>>([svc, ev] {
                        return svc->assignFunctionalRoleInFunctionalGroupToUser(ev.userId, ev.groupId, ev.roleId);
                      }));
      },
      T::sequential);
  on<AuthControllerInternalRemoveFunctionalRoleInFunctionalGroupFromUser>(
      [s, svc](const AuthControllerInternalRemoveFunctionalRoleInFunctionalGroupFromUser& ev, E& e) {
        return change(s, e, "Remove role in group from user", "Error removing role in group from user",
                      discarding<bool>([svc, ev] {
                        return svc->removeFunctionalRoleInFunctionalGroupFromUser(ev.userId, ev.groupId, ev.roleId);
                      }));
      },
      T::sequential);
  on<AuthControllerInternalEditUserRoleInFunctionalGroup>(
      [s, svc](const AuthControllerInternalEditUserRoleInFunctionalGroup& ev, E& e) {
        return change(s, e, "Edit user role in group", "Error editing user role in group",
                      discarding<UserToFunctionalRoleToFunctionalGroup>([svc, ev] {
                        return svc->editUserRoleInFunctionalGroup(ev.functionalGroupId, ev.newFunctionalRoleId,
                                                                  ev.oldFunctionalRoleId, ev.userId);
                      }));
      },
      T::sequential);
  on<AuthControllerInternalCreateFunctionalRole>(
      [s, svc](const AuthControllerInternalCreateFunctionalRole& ev, E& e) {
        return change(s, e, "Create role", "Error creating role",
                      discarding<std::optional<FunctionalRole>>([svc, ev] { return svc->createFunctionalRole(ev.name); }));
      },
      T::sequential);
  on<AuthControllerInternalCreateFunctionalGroup>(
      [s, svc](const AuthControllerInternalCreateFunctionalGroup& ev, E& e) {
        return change(s, e, "Create group", "Error creating group",
                      discarding<std::optional<FunctionalGroup>>([svc, ev] { return svc->createFunctionalGroup(ev.name); }));
      },
      T::sequential);
  on<AuthControllerInternalEditFunctionalRole>(
      [s, svc](const AuthControllerInternalEditFunctionalRole& ev, E& e) -> Future<void> {
        if (s->bloc && s->bloc->state().isLoaded() && !s->bloc->state().model.roles.count(ev.functionalRoleId)) {
          s->logger.severe("Error editing role: role not found");
          return Future<void>::value();
        }
        return change(s, e, "Edit role", "Error updating role", discarding<FunctionalRole>([svc, ev] {
                        return svc->updateFunctionalRole(FunctionalRole{ev.functionalRoleId, ev.name});
                      }));
      },
      T::sequential);
  on<AuthControllerInternalDeleteFunctionalRole>(
      [s, svc](const AuthControllerInternalDeleteFunctionalRole& ev, E& e) {
        return change(s, e, "Delete role", "Error deleting role",
                      [svc, ev] { return svc->deleteFunctionalRole(ev.functionalRoleId); });
      },
      T::sequential);
  on<AuthControllerInternalEditFunctionalGroup>(
      [s, svc](const AuthControllerInternalEditFunctionalGroup& ev, E& e) -> Future<void> {
        if (s->bloc && s->bloc->state().isLoaded() && !s->bloc->state().model.groups.count(ev.functionalGroupId)) {
          s->logger.severe("Error editing group: group not found");
          return Future<void>::value();
        }
        return change(s, e, "Edit group", "Error updating group", discarding<FunctionalGroup>([svc, ev] {
                        return svc->updateFunctionalGroup(FunctionalGroup{ev.functionalGroupId, ev.name});
                      }));
      },
      T::sequential);
  on<AuthControllerInternalDeleteFunctionalGroup>(
      [s, svc](const AuthControllerInternalDeleteFunctionalGroup& ev, E& e) {
        return change(s, e, "Delete group", "Error deleting group",
                      [svc, ev] { return svc->deleteFunctionalGroup(ev.functionalGroupId); });
      },
      T::sequential);
  // Roles, groups and memberships made on another device reach the open screens.
  if (const auto& broker = shared_->service->broker()) {
    std::weak_ptr<Shared> weak = shared_;
    persistence::data_sources::SynchronizationEventListenerOptions options;
    options.moduleToListenTo = "authentication_controller";
    shared_->listener = std::make_unique<persistence::data_sources::SynchronizationEventListener>(
        broker,
        [weak](const persistence::TableUpdateEventData&) {
          auto shared = weak.lock();
          if (shared && shared->bloc && !shared->bloc->isClosed()) shared->bloc->add<AuthControllerInternalRefresh>();
        },
        std::nullopt, "authentication_controller",
        "auth_controller_internal_bloc_" + std::to_string(reinterpret_cast<std::uintptr_t>(shared_.get())), options);
  }
}

AuthControllerInternalBloc::~AuthControllerInternalBloc() {
  shared_->bloc = nullptr;
  if (shared_->listener) shared_->listener->cancel();
}

platform::async::Stream<std::string> AuthControllerInternalBloc::failures() const { return shared_->failures.stream(); }

std::vector<User> getUsersWithRole(const AuthControllerInternalBlocModel& model, Tsid roleId) {
  std::vector<User> out;
  for (const auto& [id, user] : model.users) {
    auto roles = model.userToRoles.find(id);
    if (roles == model.userToRoles.end() || std::find(roles->second.begin(), roles->second.end(), roleId) == roles->second.end()) {
      continue;
    }
    bool inGroup = false;
    if (auto groups = model.userToGroupsToRoles.find(id); groups != model.userToGroupsToRoles.end()) {
      for (const auto& [group, list] : groups->second) {
        if (std::find(list.begin(), list.end(), roleId) != list.end()) inGroup = true;
      }
    }
    if (!inGroup) out.push_back(user);
  }
  return out;
}

std::vector<User> getUsersInGroup(const AuthControllerInternalBlocModel& model, Tsid groupId) {
  std::vector<User> out;
  for (const auto& [id, user] : model.users) {
    auto groups = model.userToGroupsToRoles.find(id);
    if (groups != model.userToGroupsToRoles.end() && groups->second.count(groupId)) out.push_back(user);
  }
  return out;
}

std::vector<std::pair<User, std::vector<FunctionalRole>>> getUsersWithRoleInGroup(const AuthControllerInternalBlocModel& model,
                                                                                  Tsid groupId) {
  std::vector<std::pair<User, std::vector<FunctionalRole>>> out;
  for (const auto& user : getUsersInGroup(model, groupId)) {
    std::vector<FunctionalRole> roles;
    for (Tsid role : model.userToGroupsToRoles.at(user.id).at(groupId)) {
      if (auto it = model.roles.find(role); it != model.roles.end()) roles.push_back(it->second);
    }
    out.emplace_back(user, std::move(roles));
  }
  return out;
}

const std::shared_ptr<AuthenticationManagementServicePrivate>& AuthControllerInternalBloc::service() const {
  return shared_->service;
}

}  // namespace veltra::authentication_controller
