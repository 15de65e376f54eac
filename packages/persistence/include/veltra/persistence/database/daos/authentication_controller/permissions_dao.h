#pragma once
// Who may view, edit or share each artifact.

#include <map>

#include "veltra/persistence/database/daos/common_forms.h"
#include "veltra/persistence/tables/authentication_controller__artifact_permissions.h"

namespace veltra::persistence {

class PermissionsDao : public WholeRowAccessor {
 public:
  using WholeRowAccessor::WholeRowAccessor;

  std::shared_ptr<const ArtifactPermissionsTable> artifactPermissions() const { return tables().artifactPermissions(); }

  Future<std::vector<ArtifactPermission>> getArtifactPermissionsByArtifactCoordinateId(Tsid artifactCoordinateId) const;
  // The rows of several artifacts in one read.
  Future<std::vector<ArtifactPermission>> getArtifactPermissionsByArtifactCoordinateIds(std::vector<Tsid> ids) const;
  // The rows of several artifacts that grant to one of the receivers given by kind, or to everyone, in one read.
  Future<std::vector<ArtifactPermission>> getArtifactPermissionsReaching(
      std::vector<Tsid> ids, std::map<PermissionTargetType, std::vector<Tsid>> receivers) const;
  Future<std::int64_t> createArtifactPermission(ArtifactPermission permission) const;
  // The owner's permission of a new artifact; the same insert.
  Future<std::int64_t> createOwnerPermission(ArtifactPermission permission) const;
  // Whether a stored row with the same identifier was replaced.
  Future<bool> updateArtifactPermission(ArtifactPermission permission) const;
  Future<std::int64_t> deleteArtifactPermission(Tsid id) const;
};

}  // namespace veltra::persistence
