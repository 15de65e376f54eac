#include "veltra/authentication_controller/manage_artifact_permissions_bloc.h"

#include <algorithm>

#include "veltra/core/shared/l10n/localization.h"
#include "veltra/persistence/data_sources/service.h"

namespace veltra::authentication_controller {

namespace manage_permissions_bloc {

using platform::async::Future;
using PermsEmit = platform::bloc::Emitter<AuthControllerManageArtifactPermissionsState>;
using PermsKind = ManageArtifactPermissionsStateKind;
using PermsTarget = PermissionTargetType;
using PermsState = AuthControllerManageArtifactPermissionsState;
using PermsModel = AuthControllerManageArtifactPermissionsBlocModel;

const std::vector<PermissionReceiverModel>& noReceivers() {
  static const std::vector<PermissionReceiverModel> none;
  return none;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Asks the container to load again after a change synchronised from elsewhere.
struct RefreshPermissionsEvent : AuthControllerManageArtifactPermissionsEvent {};

}  // namespace manage_permissions_bloc

using namespace manage_permissions_bloc;

const ReceiversByType& AuthControllerManageArtifactPermissionsBlocModel::receivers() const {
  static const ReceiversByType none;
  return allPermissionReceivers ? *allPermissionReceivers : none;
}

const std::vector<PermissionReceiverModel>& AuthControllerManageArtifactPermissionsBlocModel::receiversOfType(
    PermissionTargetType type) const {
  for (const auto& [t, list] : receivers()) {
    if (t == type) return list;
  }
  return noReceivers();
}

std::vector<PermissionReceiverToAddAdapterModel> AuthControllerManageArtifactPermissionsBlocModel::allUsers() const {
  std::vector<PermissionReceiverToAddAdapterModel> out;
  for (const auto& r : receiversOfType(PermsTarget::user)) out.push_back(PermissionReceiverToAddAdapterModel::of(r));
  return out;
}

std::vector<PermissionReceiverToAddAdapterModel> AuthControllerManageArtifactPermissionsBlocModel::allRolesAndGroups() const {
  std::vector<PermissionReceiverToAddAdapterModel> out;
  const auto& inGroups = receiversOfType(PermsTarget::roleInGroup);
  for (const auto& role : receiversOfType(PermsTarget::role)) {
    out.push_back(PermissionReceiverToAddAdapterModel::of(role));
    for (const auto& r : inGroups) {
      if (r.roleId && r.roleId == role.id) out.push_back({r.id, PermsTarget::roleInGroup, role.name, r.name});
    }
  }
  for (const auto& g : receiversOfType(PermsTarget::group)) out.push_back(PermissionReceiverToAddAdapterModel::of(g));
  return out;
}

namespace {
std::vector<PermissionReceiverToAddAdapterModel> notReceivers(const AuthControllerManageArtifactPermissionsBlocModel& m,
                                                              std::vector<PermissionReceiverToAddAdapterModel> all) {
  const auto& present = m.selectedPermissions.permissionReceiversById();
  std::vector<PermissionReceiverToAddAdapterModel> out;
  const auto& everyone = m.receiversOfType(PermsTarget::all);
  if (!present.contains(std::nullopt) && !everyone.empty()) out.push_back(PermissionReceiverToAddAdapterModel::of(everyone.front()));
  for (auto& r : all) {
    if (!present.contains(r.id)) out.push_back(std::move(r));
  }
  return out;
}
}  // namespace

std::vector<PermissionReceiverToAddAdapterModel> AuthControllerManageArtifactPermissionsBlocModel::usersNotInPermissionReceivers() const {
  return notReceivers(*this, allUsers());
}

std::vector<PermissionReceiverToAddAdapterModel>
AuthControllerManageArtifactPermissionsBlocModel::allRolesAndGroupsNotInPermissionReceivers() const {
  return notReceivers(*this, allRolesAndGroups());
}

bool AuthControllerManageArtifactPermissionsBlocModel::mayShareMainArtifact() const {
  Tsid main = selectedPermissions.mainArtifact().coordinateId();
  if (currentUserPermissions.isAdmin()) return true;
  if (selectedPermissions.mainArtifact().artifactMetadata().ownerId() == currentUserPermissions.userId) return true;
  return hasSharePermission(currentUserPermissions.getPermissionsForArtifact(main));
}

std::string cannotRemoveDefaultPermissionErrorMessage(PermissionTargetType type, const std::string& p, const std::string& n,
                                                      const std::string& r, bool pt) {
  switch (type) {
    case PermsTarget::user:
      return pt ? "Não é possível remover a permissão " + quoted(p) + " ao utilizador " + quoted(n) +
                      ". Para remover o acesso a este utilizador, utilize a opção de eliminar."
                : "Cannot remove permission " + quoted(p) + " from user " + quoted(n) +
                      ". To remove access for this user, use the delete option.";
    case PermsTarget::role:
      return pt ? "Não é possível remover a permissão " + quoted(p) + " à função " + quoted(n) +
                      ". Para remover o acesso a esta função, utilize a opção de eliminar."
                : "Cannot remove permission " + quoted(p) + " from role " + quoted(n) +
                      ". To remove access for this role, use the delete option.";
    case PermsTarget::userInRole:
      return pt ? "Não é possível remover a permissão " + quoted(p) + " ao utilizador " + quoted(n) + " na função " +
                      quoted(r) + ". Para remover o acesso a este utilizador, utilize a opção de eliminar."
                : "Cannot remove permission " + quoted(p) + " from user " + quoted(n) + " in role " + quoted(r) +
                      ". To remove access for this user, use the delete option.";
    case PermsTarget::group:
      return pt ? "Não é possível remover a permissão " + quoted(p) + " ao grupo " + quoted(n) +
                      ". Para remover o acesso a este grupo, utilize a opção de eliminar."
                : "Cannot remove permission " + quoted(p) + " from group " + quoted(n) +
                      ". To remove access for this group, use the delete option.";
    case PermsTarget::roleInGroup:
      return pt ? "Não é possível remover a permissão " + quoted(p) + " ao grupo " + quoted(n) + " na função " +
                      quoted(r) + ". Para remover o acesso a este grupo, utilize a opção de eliminar."
                : "Cannot remove permission " + quoted(p) + " from group " + quoted(n) + " in role " + quoted(r) +
                      ". To remove access for this group, use the delete option.";
    case PermsTarget::all:
      return pt ? "Não é possível remover a permissão " + quoted(p) +
                      ". Para remover o acesso público a este artefacto, utilize a opção de eliminar."
                : "Cannot remove permission " + quoted(p) + ". To remove public access to this artifact, use the delete option.";
  }
  return {};
}

struct AuthControllerManageArtifactPermissionsBloc::Shared {
  AuthControllerManageArtifactPermissionsBloc* bloc = nullptr;
  std::shared_ptr<AuthenticationManagementServicePrivate> service;
  platform::logging::Logger logger{"AuthControllerManageArtifactPermissionsBloc"};
  std::optional<AuthControllerManageArtifactPermissionsInitializerEvent> opened;
  std::unique_ptr<persistence::data_sources::SynchronizationEventListener> listener;

  bool portuguese() const { return core::canonicalLanguageCode(service->locale().languageCode) == "pt"; }
  std::string generic() const { return portuguese() ? "Não foi possível concluir a operação" : "Unable to complete operation"; }
  const PermsState& state() const { return bloc->state(); }
  // True in the loaded state; otherwise logs that the event came in another one.
  bool loaded() {
    if (!bloc) return false;
    if (bloc->state().isLoaded()) return true;
    const char* name = state().kind == PermsKind::initial ? "AuthControllerManageArtifactPermissionsInitial"
                                                     : "AuthControllerManageArtifactPermissionsLoading";
    logger.severe(std::string("Received event in ") + name + " state");
    return false;
  }
  void emitMessage(PermsEmit& emit, std::string text) {
    auto next = state();
    next.errorMessage = core::ErrorMessage(std::move(text));
    emit(std::move(next));
  }
  void emitModel(PermsEmit& emit, PermsModel model) {
    auto next = state();
    next.model = std::move(model);
    emit(std::move(next));
  }
};

namespace manage_permissions_bloc {

using SharedPtr = std::shared_ptr<AuthControllerManageArtifactPermissionsBloc::Shared>;

// Every step of the load; none when one of them finds nothing (its log line said which).
Future<std::optional<PermsModel>> loadModel(SharedPtr s, AuthControllerManageArtifactPermissionsInitializerEvent event) {
  auto service = s->service;
  // The directory and the signed-in user's sources do not depend on the artifact: they are read while the
  // artifact's metadata and rows are, and the artifact's receivers are taken from the same directory. Every read
  // started here is over before the load goes on, whatever happens to one of them.
  auto directoryRead = service->readPermissionReceiverDirectory();
  auto standingRead = service->getCurrentUserStanding();
  bool known = false;
  std::optional<ManageArtifactPermissionsModel> model;
  std::exception_ptr failure, laterFailure;
  try {
    std::vector<Tsid> one{event.artifactCoordinateId};
    auto metadata = co_await service->getArtifactMetadataByArtifactCoordinateIds(one);
    known = metadata.count(event.artifactCoordinateId) > 0;
    if (known) {
      std::vector<Tsid> path;
      // Named before it is awaited: this compiler destroys a lambda made inside the await twice.
      AuthenticationManagementServicePrivate::DirectoryRead given = [directoryRead] { return directoryRead; };
      model = co_await service->getArtifactPermissionReceiversByArtifactCoordinateId(
          event.artifactCoordinateId, path, event.associatedArtifactsLoader, given);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  std::shared_ptr<PermissionReceiverDirectory> directory;
  std::optional<CurrentUserPermissionsModel> current;
  try {
    directory = co_await directoryRead;
  } catch (...) {
    laterFailure = std::current_exception();
  }
  try {
    current = co_await standingRead;
  } catch (...) {
    if (!laterFailure) laterFailure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);
  if (!known) {
    s->logger.severe("Error fetching artifact metadata for artifactCoordinateId " + event.artifactCoordinateId.toString());
    co_return std::nullopt;
  }
  if (!model) {
    s->logger.severe("Error fetching permissions for artifactCoordinateId " + event.artifactCoordinateId.toString());
    co_return std::nullopt;
  }
  if (laterFailure) std::rethrow_exception(laterFailure);
  auto receivers = service->permissionReceiverModelsOf(*directory, *model);
  if (!current) co_return std::nullopt;
  current->permissionsByArtifact = std::make_shared<const PermissionsByArtifact>(
      calculateCurrentUserPermissionsByArtifact(*model, current->permissionSources));
  // Loaded and edited start equal; they share their artifacts' nodes.
  co_return PermsModel{*model, std::move(*model), std::make_shared<const ReceiversByType>(std::move(receivers)),
                       std::move(*current)};
}

Future<void> initializeManager(SharedPtr s, AuthControllerManageArtifactPermissionsInitializerEvent event, PermsEmit emit) {
  if (!s->bloc) co_return;
  if (s->state().kind != PermsKind::initial) {
    s->logger.severe(std::string("Received initializer event in ") +
                     (s->state().kind == PermsKind::loading ? "AuthControllerManageArtifactPermissionsLoading"
                                                       : "AuthControllerManageArtifactPermissionsLoaded") +
                     " state");
    co_return;
  }
  s->opened = event;
  emit(PermsState{PermsKind::loading, std::nullopt, std::nullopt});
  std::optional<PermsModel> model;
  try {
    model = co_await loadModel(s, event);
  } catch (const std::exception& e) {
    // Not left loading for ever: the screen offers to try again.
    s->logger.severe(std::string("Loading the permissions failed: ") + e.what());
  }
  if (!s->bloc) co_return;
  if (!model) {
    emit(PermsState{PermsKind::initial, core::ErrorMessage(s->generic()), std::nullopt});
    co_return;
  }
  emit(PermsState{PermsKind::loaded, std::nullopt, std::move(model)});
}

Future<void> refreshManager(SharedPtr s, PermsEmit emit) {
  // Pending edits are the user's: a change from elsewhere shows once they are saved or left.
  if (!s->bloc || !s->state().isLoaded() || s->state().model->hasChangesInPermissions() || !s->opened) co_return;
  std::optional<PermsModel> model;
  try {
    model = co_await loadModel(s, *s->opened);
  } catch (const std::exception& e) {
    s->logger.warning(std::string("Reloading the permissions failed: ") + e.what());
  }
  if (!model || !s->bloc || !s->state().isLoaded() || s->state().model->hasChangesInPermissions()) co_return;
  s->emitModel(emit, std::move(*model));
}

// Unticking view on the main artifact is refused but for a role whose members keep their own access.
bool validateDefaultPermissionRemoval(SharedPtr s, const ChangePermissionsEvent& event, bool isMain, PermsEmit& emit) {
  if (event.adding || event.allReceivers || event.permissionType != ArtifactPermissionType::view || !isMain) return true;
  const auto& selected = s->state().model->selectedPermissions;
  const auto* receiver = selected.permissionReceiversById().find(event.permissionReceiverId);
  if (!receiver) {
    s->emitMessage(emit, s->generic());
    return false;
  }
  if (receiver->targetType == PermsTarget::role) {
    for (const auto& [id, r] : selected.permissionReceiversById()) {
      if (r.targetType != PermsTarget::role && r.roleId == receiver->id) return true;
    }
  }
  std::string roleName;
  if (receiver->targetType == PermsTarget::userInRole || receiver->targetType == PermsTarget::roleInGroup) {
    for (const auto& [id, r] : selected.permissionReceiversById()) {
      if (r.targetType == PermsTarget::role && r.roleId == receiver->roleId) {
        roleName = r.name;
        break;
      }
    }
  }
  bool pt = s->portuguese();
  s->emitMessage(emit, cannotRemoveDefaultPermissionErrorMessage(receiver->targetType, pt ? "Ver" : "View", receiver->name,
                                                                 roleName, pt));
  return false;
}

Future<void> changePermission(SharedPtr s, const ChangePermissionsEvent& event, PermsEmit emit) {
  if (!s->loaded()) return Future<void>::value();
  auto model = *s->state().model;
  bool isMain = model.selectedPermissions.isMainArtifact(event.artifactCoordinateId);
  if (!validateDefaultPermissionRemoval(s, event, isMain, emit)) return Future<void>::value();
  bool removing = !event.adding;
  model.selectedPermissions =
      isMain ? model.selectedPermissions.updateMainArtifactPermission(event.permissionReceiverId, event.permissionType,
                                                                      event.adding, removing, event.allReceivers)
             : model.selectedPermissions.updateAssociatedArtifactsPermission(event.artifactCoordinateId,
                                                                             event.permissionReceiverId, event.permissionType,
                                                                             event.adding, removing, event.allReceivers);
  s->emitModel(emit, std::move(model));
  return Future<void>::value();
}

Future<void> addReceivers(SharedPtr s, AddPermissionReceiversEvent event, PermsEmit emit) {
  if (!s->loaded()) return Future<void>::value();
  auto model = *s->state().model;
  if (!model.mayShareMainArtifact()) {
    bool pt = s->portuguese();
    s->emitMessage(emit, pt ? "Só pode adicionar mais utilizadores ou funções se tiver permissão de \"Partilhar\"."
                            : "You can only add more users or roles if you have \"Share\" permission.");
    return Future<void>::value();
  }
  auto find = [&](const ReceiverId& id, std::optional<PermsTarget> only) -> const PermissionReceiverModel* {
    for (const auto& [type, list] : model.receivers()) {
      if (only && type != *only) continue;
      for (const auto& r : list) {
        if (r.id == id) return &r;
      }
    }
    return nullptr;
  };
  std::vector<PermissionReceiverModel> found;
  for (const auto& id : event.permissionReceiverIds) {
    if (const auto* r = find(id, std::nullopt)) {
      found.push_back(*r);
    } else {
      s->logger.warning("Permission receiver with ID " + (id ? id->toString() : std::string("null")) +
                        " not found in allPermissionReceivers");
    }
  }
  // A role in a group never comes without its role and its group.
  std::vector<Tsid> roles, groups;
  for (const auto& r : found) {
    if (r.targetType != PermsTarget::roleInGroup) continue;
    if (r.roleId && std::find(roles.begin(), roles.end(), *r.roleId) == roles.end()) roles.push_back(*r.roleId);
    if (r.groupId && std::find(groups.begin(), groups.end(), *r.groupId) == groups.end()) groups.push_back(*r.groupId);
  }
  for (Tsid role : roles) {
    if (const auto* r = find(role, PermsTarget::role)) found.push_back(*r);
  }
  for (Tsid group : groups) {
    if (const auto* g = find(group, PermsTarget::group)) found.push_back(*g);
  }
  std::vector<PermissionReceiverModel> added;
  std::set<ReceiverId> seen;
  for (auto& r : found) {
    if (model.selectedPermissions.permissionReceiversById().contains(r.id) || seen.count(r.id)) continue;
    seen.insert(r.id);
    added.push_back(std::move(r));
  }
  if (added.empty()) {
    s->logger.info("No valid permission receivers found to add");
    return Future<void>::value();
  }
  // A role added only for its role in a group starts with nothing.
  std::set<ReceiverId> ignore;
  for (const auto& r : added) {
    bool picked = std::find(event.permissionReceiverIds.begin(), event.permissionReceiverIds.end(), r.id) !=
                  event.permissionReceiverIds.end();
    if (r.targetType == PermsTarget::role && !picked) ignore.insert(r.id);
  }
  model.selectedPermissions = model.selectedPermissions.updatePermissionReceivers(added, ignore);
  s->emitModel(emit, std::move(model));
  return Future<void>::value();
}

Future<void> removeReceiver(SharedPtr s, RemovePermissionReceiverEvent event, PermsEmit emit) {
  if (!s->loaded()) return Future<void>::value();
  auto model = *s->state().model;
  if (!model.selectedPermissions.permissionReceiversById().contains(event.permissionReceiverId)) {
    s->logger.warning("Permission receiver with ID " +
                      (event.permissionReceiverId ? event.permissionReceiverId->toString() : std::string("null")) +
                      " not found in selected permissions");
    return Future<void>::value();
  }
  model.selectedPermissions = model.selectedPermissions.removePermissionReceiver(event.permissionReceiverId, model.initialPermissions);
  s->emitModel(emit, std::move(model));
  return Future<void>::value();
}

Future<void> saveManager(SharedPtr s, PermsEmit emit) {
  if (!s->loaded()) co_return;
  auto model = *s->state().model;
  ReceiversById receivers;
  for (const auto& [type, list] : model.receivers()) {
    for (const auto& r : list) receivers.set(r.id, r);
  }
  auto changes = PermissionChangesModel::fromComparison(receivers, model.currentUserPermissions, model.initialPermissions,
                                                        model.selectedPermissions);
  if (!changes.hasChanges()) {
    s->logger.info("No permission changes to save");
    co_return;
  }
  s->logger.info("Saving permission changes: " + std::to_string(changes.changes.size()) + " artifacts with changes");
  std::optional<std::string> failure;
  try {
    co_await s->service->saveArtifactPermissionChanges(changes.changes);
  } catch (const ManagementAccessDeniedException& e) {
    failure = e.what();
  } catch (const std::exception& e) {
    s->logger.severe(std::string("Saving permission changes failed: ") + e.what());
    failure = s->generic();
  }
  if (!s->bloc || !s->state().isLoaded()) co_return;
  if (failure) {
    s->emitMessage(emit, *failure);
    co_return;
  }
  // Edits made while the write ran stay pending.
  auto now = *s->state().model;
  now.initialPermissions = model.selectedPermissions;
  now.currentUserPermissions = now.currentUserPermissions.copyWith(calculateCurrentUserPermissionsByArtifact(
      model.selectedPermissions, now.currentUserPermissions.permissionSources));
  s->emitModel(emit, std::move(now));
}

}  // namespace manage_permissions_bloc

AuthControllerManageArtifactPermissionsBloc::AuthControllerManageArtifactPermissionsBloc(
    std::shared_ptr<AuthenticationManagementServicePrivate> service)
    : Bloc(AuthControllerManageArtifactPermissionsState{}), shared_(std::make_shared<Shared>()) {
  shared_->bloc = this;
  shared_->service = std::move(service);
  auto s = shared_;
  using T = platform::bloc::Transformer;
  using E = PermsEmit;
  on<AuthControllerManageArtifactPermissionsInitializerEvent>(
      [s](const AuthControllerManageArtifactPermissionsInitializerEvent& ev, E& e) { return manage_permissions_bloc::initializeManager(s, ev, e); },
      T::concurrent);
  on<AddPermissionEvent>([s](const AddPermissionEvent& ev, E& e) { return manage_permissions_bloc::changePermission(s, ev, e); }, T::concurrent);
  on<RemovePermissionEvent>([s](const RemovePermissionEvent& ev, E& e) { return manage_permissions_bloc::changePermission(s, ev, e); }, T::concurrent);
  on<AddPermissionToAllReceiversEvent>([s](const AddPermissionToAllReceiversEvent& ev, E& e) { return manage_permissions_bloc::changePermission(s, ev, e); },
                                       T::concurrent);
  on<RemovePermissionToAllReceiversEvent>(
      [s](const RemovePermissionToAllReceiversEvent& ev, E& e) { return manage_permissions_bloc::changePermission(s, ev, e); }, T::concurrent);
  on<SavePermissionChangesEvent>([s](const SavePermissionChangesEvent&, E& e) { return manage_permissions_bloc::saveManager(s, e); }, T::concurrent);
  on<AddPermissionReceiversEvent>([s](const AddPermissionReceiversEvent& ev, E& e) { return manage_permissions_bloc::addReceivers(s, ev, e); },
                                  T::concurrent);
  on<RemovePermissionReceiverEvent>([s](const RemovePermissionReceiverEvent& ev, E& e) { return manage_permissions_bloc::removeReceiver(s, ev, e); },
                                    T::concurrent);
  on<RefreshPermissionsEvent>([s](const RefreshPermissionsEvent&, E& e) { return manage_permissions_bloc::refreshManager(s, e); }, T::droppable);
  // Permissions given on another device reach the open manager.
  if (const auto& broker = shared_->service->broker()) {
    std::weak_ptr<Shared> weak = shared_;
    persistence::data_sources::SynchronizationEventListenerOptions options;
    options.moduleToListenTo = "authentication_controller";
    shared_->listener = std::make_unique<persistence::data_sources::SynchronizationEventListener>(
        broker,
        [weak](const persistence::TableUpdateEventData&) {
          auto shared = weak.lock();
          if (shared && shared->bloc && !shared->bloc->isClosed()) shared->bloc->add<RefreshPermissionsEvent>();
        },
        std::nullopt, "authentication_controller",
        "manage_artifact_permissions_bloc_" + std::to_string(reinterpret_cast<std::uintptr_t>(shared_.get())), options);
  }
}

AuthControllerManageArtifactPermissionsBloc::~AuthControllerManageArtifactPermissionsBloc() {
  shared_->bloc = nullptr;
  if (shared_->listener) shared_->listener->cancel();
}

const std::shared_ptr<AuthenticationManagementServicePrivate>& AuthControllerManageArtifactPermissionsBloc::service() const {
  return shared_->service;
}

}  // namespace veltra::authentication_controller
