#pragma once
// The coordinates of artifacts that take part in references, and the references between two coordinates.

#include <unordered_set>

#include "veltra/persistence/database/daos/database_accessor.h"
#include "veltra/persistence/models/references_manager/artifact_coordinate_dto.h"
#include "veltra/persistence/tables/references_manager__artifact_coordinates.h"
#include "veltra/persistence/tables/references_manager__artifact_references.h"

namespace veltra::persistence {

class ReferencesManagerDao : public DatabaseAccessor {
 public:
  using DatabaseAccessor::DatabaseAccessor;
  using ArtifactReferenceType = core::ArtifactReferenceType;

  static constexpr std::size_t kIdentitiesPerChunk = 50;

  std::shared_ptr<const ArtifactCoordinatesTable> artifactCoordinates() const { return tables().artifactCoordinates(); }
  std::shared_ptr<const ArtifactReferencesTable> artifactReferences() const { return tables().artifactReferences(); }

  Future<std::optional<ArtifactCoordinate>> getArtifactCoordinateById(Tsid id) const;
  Future<std::vector<ArtifactCoordinate>> getArtifactsCoordinatesByIds(std::vector<Tsid> ids) const;
  Future<std::optional<ArtifactCoordinate>> getArtifactCoordinate(ArtifactCoordinateIdentity identity) const;
  // In chunks of kIdentitiesPerChunk identities, the chunks read concurrently and joined in order.
  Future<std::vector<ArtifactCoordinate>> getArtifactCoordinates(std::vector<ArtifactCoordinateIdentity> identities) const;
  Future<std::vector<ArtifactCoordinate>> getArtifactCoordinatesByModuleAndType(std::string moduleArtifactType,
                                                                                std::string module) const;
  Future<ArtifactCoordinate> insertArtifactCoordinate(Tsid id, Tsid artifactId, std::string module,
                                                      std::string moduleArtifactType, std::string path) const;
  // Needs the caller's transaction: a read, then the delete.
  Future<std::optional<ArtifactCoordinate>> deleteArtifactCoordinateByArtifactId(ArtifactCoordinateIdentity identity) const;

  Future<std::optional<ArtifactReference>> getReferenceById(Tsid id) const;
  Future<std::vector<ArtifactReference>> getReferencesByIds(std::vector<Tsid> ids) const;
  Future<std::vector<ArtifactReference>> getReferencesByArtifactCoordinateId(Tsid coordinateId) const;
  Future<std::vector<ArtifactReference>> getReferencesByArtifactCoordinateIdsAsSource(
      std::vector<Tsid> coordinateIds, std::optional<ArtifactReferenceType> type = std::nullopt) const;
  Future<std::optional<ArtifactReference>> getArtifactReferenceBySourceAndDestinationCoordinateIds(
      Tsid source, Tsid destination, ArtifactReferenceType type) const;
  // References whose two coordinates both exist and one has the identity.
  Future<std::vector<ArtifactReference>> getReferencesByArtifactId(ArtifactCoordinateIdentity identity) const;
  // Each matching reference once; a reference whose other coordinate is missing still matches.
  Future<std::unordered_set<ArtifactReference>> getReferencesByArtifactsIds(
      std::vector<ArtifactCoordinateIdentity> identities) const;
  // One entry per reference to any coordinate of the artifact, whatever its module.
  Future<std::vector<ArtifactCoordinateDto>> getSourceCoordinatesByDestinationArtifactId(Tsid artifactId) const;
  Future<ArtifactReference> insertReference(Tsid id, Tsid source, Tsid destination, ArtifactReferenceType type) const;
  Future<std::optional<ArtifactReference>> deleteArtifactReferenceById(Tsid id) const;
  Future<std::optional<ArtifactReference>> deleteReferenceByArtifactCoordinateIds(Tsid source, Tsid destination,
                                                                                 ArtifactReferenceType type) const;

 private:
  Query<ArtifactCoordinate> coordinateOf(const ArtifactCoordinateIdentity& identity) const;
  Query<ArtifactReference> referenceBetween(Tsid source, Tsid destination, ArtifactReferenceType type) const;
};

}  // namespace veltra::persistence
