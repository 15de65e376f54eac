#include "veltra/persistence/database/daos/authentication_controller/permissions_dao.h"

namespace veltra::persistence {

Future<std::vector<ArtifactPermission>> PermissionsDao::getArtifactPermissionsByArtifactCoordinateId(
    Tsid artifactCoordinateId) const {
  return list(selectWhere(artifactPermissions(), where("artifact_coordinate_id = ?", artifactCoordinateId)));
}

Future<std::vector<ArtifactPermission>> PermissionsDao::getArtifactPermissionsByArtifactCoordinateIds(
    std::vector<Tsid> ids) const {
  return list(selectWhere(artifactPermissions(), isIn("artifact_coordinate_id", ids)));
}

Future<std::vector<ArtifactPermission>> PermissionsDao::getArtifactPermissionsReaching(
    std::vector<Tsid> ids, std::map<PermissionTargetType, std::vector<Tsid>> receivers) const {
  Condition reaching = where("target_type = ?", PermissionTargetType::all);
  for (const auto& [type, targets] : receivers) {
    if (type == PermissionTargetType::all || targets.empty()) continue;
    reaching = reaching || (where("target_type = ?", type) && isIn("target_id", targets));
  }
  return list(selectWhere(artifactPermissions(), isIn("artifact_coordinate_id", ids) && reaching));
}

Future<std::int64_t> PermissionsDao::createArtifactPermission(ArtifactPermission permission) const {
  return insertRow(artifactPermissions(), std::move(permission));
}

Future<std::int64_t> PermissionsDao::createOwnerPermission(ArtifactPermission permission) const {
  return createArtifactPermission(std::move(permission));
}

Future<bool> PermissionsDao::updateArtifactPermission(ArtifactPermission permission) const {
  return replace(artifactPermissions(), std::move(permission));
}

Future<std::int64_t> PermissionsDao::deleteArtifactPermission(Tsid id) const {
  return remove(artifactPermissions(), where("id = ?", id));
}

}  // namespace veltra::persistence
