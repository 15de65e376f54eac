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
