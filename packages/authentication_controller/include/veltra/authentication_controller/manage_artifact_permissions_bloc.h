#pragma once
// The artifact-permissions manager's state: an artifact's permissions and its associated artifacts as loaded, the
// working copy that edits change, every receiver of the tenant and the signed-in user's standing. Edits are
// checked here (only a sharer adds receivers; view is not simply unticked on the main artifact) and again by the
// service when saved.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/authentication_controller/authentication_management_service.h"
#include "veltra/core/shared/models/error_message.h"
#include "veltra/platform/bloc/bloc.h"

namespace veltra::authentication_controller {

struct AuthControllerManageArtifactPermissionsBlocModel {
  ManageArtifactPermissionsModel initialPermissions;
  ManageArtifactPermissionsModel selectedPermissions;
  // Every receiver of the tenant, as loaded: shared by all the states of a load, never changed (thousands of users).
  std::shared_ptr<const ReceiversByType> allPermissionReceivers;
  CurrentUserPermissionsModel currentUserPermissions;

  bool hasChangesInPermissions() const { return !(selectedPermissions == initialPermissions); }
  std::vector<PermissionReceiverToAddAdapterModel> allUsers() const;
  // Each role followed by its roles in groups (named after the role, with the group as second line), then groups.
  std::vector<PermissionReceiverToAddAdapterModel> allRolesAndGroups() const;
  // The picker's candidates: not receivers yet, everyone first while it is not one.
  std::vector<PermissionReceiverToAddAdapterModel> usersNotInPermissionReceivers() const;
  std::vector<PermissionReceiverToAddAdapterModel> allRolesAndGroupsNotInPermissionReceivers() const;
  const std::vector<PermissionReceiverModel>& receiversOfType(PermissionTargetType type) const;
  // Every receiver of the tenant by kind (empty when none were loaded).
  const ReceiversByType& receivers() const;
  // Whether the signed-in user may change who else has access to the main artifact.
  bool mayShareMainArtifact() const;

  friend bool operator==(const AuthControllerManageArtifactPermissionsBlocModel& a,
                         const AuthControllerManageArtifactPermissionsBlocModel& b) {
    return a.initialPermissions == b.initialPermissions && a.selectedPermissions == b.selectedPermissions &&
           (a.allPermissionReceivers == b.allPermissionReceivers || a.receivers() == b.receivers()) &&
           a.currentUserPermissions == b.currentUserPermissions;
  }
};

enum class ManageArtifactPermissionsStateKind { initial, loading, loaded };

struct AuthControllerManageArtifactPermissionsState {
  ManageArtifactPermissionsStateKind kind = ManageArtifactPermissionsStateKind::initial;
  std::optional<core::ErrorMessage> errorMessage;
  std::optional<AuthControllerManageArtifactPermissionsBlocModel> model;  // loaded only

  bool isLoaded() const { return kind == ManageArtifactPermissionsStateKind::loaded && model.has_value(); }
  friend bool operator==(const AuthControllerManageArtifactPermissionsState&,
                         const AuthControllerManageArtifactPermissionsState&) = default;
};

struct AuthControllerManageArtifactPermissionsEvent {
  virtual ~AuthControllerManageArtifactPermissionsEvent() = default;
};
struct AuthControllerManageArtifactPermissionsInitializerEvent : AuthControllerManageArtifactPermissionsEvent {
  AuthControllerManageArtifactPermissionsInitializerEvent(Tsid artifactCoordinateId, AssociatedArtifactsLoader loader = {})
      : artifactCoordinateId(artifactCoordinateId), associatedArtifactsLoader(std::move(loader)) {}
  Tsid artifactCoordinateId;
  AssociatedArtifactsLoader associatedArtifactsLoader;
};
struct ChangePermissionsEvent : AuthControllerManageArtifactPermissionsEvent {
  ChangePermissionsEvent(Tsid artifactCoordinateId, ReceiverId permissionReceiverId, ArtifactPermissionType permissionType,
                         bool adding, bool allReceivers)
      : artifactCoordinateId(artifactCoordinateId),
        permissionReceiverId(permissionReceiverId),
        permissionType(permissionType),
        adding(adding),
        allReceivers(allReceivers) {}
  Tsid artifactCoordinateId;
  ReceiverId permissionReceiverId;
  ArtifactPermissionType permissionType;
  bool adding;
  bool allReceivers;
};
struct AddPermissionEvent : ChangePermissionsEvent {
  AddPermissionEvent(Tsid artifact, ReceiverId receiver, ArtifactPermissionType type)
      : ChangePermissionsEvent(artifact, receiver, type, true, false) {}
};
struct RemovePermissionEvent : ChangePermissionsEvent {
  RemovePermissionEvent(Tsid artifact, ReceiverId receiver, ArtifactPermissionType type)
      : ChangePermissionsEvent(artifact, receiver, type, false, false) {}
};
struct AddPermissionToAllReceiversEvent : ChangePermissionsEvent {
  AddPermissionToAllReceiversEvent(Tsid artifact, ArtifactPermissionType type)
      : ChangePermissionsEvent(artifact, std::nullopt, type, true, true) {}
};
struct RemovePermissionToAllReceiversEvent : ChangePermissionsEvent {
  RemovePermissionToAllReceiversEvent(Tsid artifact, ArtifactPermissionType type)
      : ChangePermissionsEvent(artifact, std::nullopt, type, false, true) {}
};
struct SavePermissionChangesEvent : AuthControllerManageArtifactPermissionsEvent {};
struct AddPermissionReceiversEvent : AuthControllerManageArtifactPermissionsEvent {
  explicit AddPermissionReceiversEvent(std::vector<ReceiverId> ids) : permissionReceiverIds(std::move(ids)) {}
  std::vector<ReceiverId> permissionReceiverIds;
};
struct RemovePermissionReceiverEvent : AuthControllerManageArtifactPermissionsEvent {
  explicit RemovePermissionReceiverEvent(ReceiverId id) : permissionReceiverId(id) {}
  ReceiverId permissionReceiverId;
};

// The refusal of unticking view on the main artifact, by the receiver's kind.
std::string cannotRemoveDefaultPermissionErrorMessage(PermissionTargetType type, const std::string& permission,
                                                      const std::string& name, const std::string& roleName,
                                                      bool portuguese);

class AuthControllerManageArtifactPermissionsBloc final
    : public platform::bloc::Bloc<AuthControllerManageArtifactPermissionsEvent, AuthControllerManageArtifactPermissionsState> {
 public:
  explicit AuthControllerManageArtifactPermissionsBloc(std::shared_ptr<AuthenticationManagementServicePrivate> service);
  ~AuthControllerManageArtifactPermissionsBloc() override;
  const std::shared_ptr<AuthenticationManagementServicePrivate>& service() const;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace veltra::authentication_controller
