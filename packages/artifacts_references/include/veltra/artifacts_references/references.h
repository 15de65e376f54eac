#pragma once
// Artifact coordinates and the references between them: the repository over the two tables, and the service
// through which every module creates, reads and deletes them. A reference (source, destination, type) is stored
// once; asking for it again returns the stored one.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "veltra/core/shared/models/artifact_enums.h"
#include "veltra/persistence/database/repository/base_repository.h"
#include "veltra/persistence/sync_controller/table_update_event.h"

namespace veltra::core {
class EventBroker;
}

namespace veltra::artifacts_references {

using core::ArtifactReferenceType;
using platform::async::Future;
using platform::tsid::Tsid;

inline constexpr const char* kReferencesTable = "references_manager__artifact_references";
inline constexpr const char* kCoordinatesTable = "references_manager__artifact_coordinates";
inline constexpr std::size_t kIdsPerStatement = 10000;

struct ArtifactReferenceDto {
  Tsid id;
  Tsid sourceArtifactCoordinateId;
  Tsid destinationArtifactCoordinateId;
  ArtifactReferenceType type = ArtifactReferenceType::moduleInternalUsage;
  std::int64_t creationDate = 0;  // microseconds since the epoch
  bool operator==(const ArtifactReferenceDto&) const = default;
};

struct ArtifactCoordinateRow {
  Tsid id;
  Tsid artifactId;
  std::string module;
  std::string moduleArtifactType;
  std::string path;
  std::string type;  // stored text, "MODULE" for module artifacts
  std::int64_t creationDate = 0;
  bool operator==(const ArtifactCoordinateRow&) const = default;
};

// The stored text of a reference type: "ASSOCIATION", "MODULE_INTERNAL_USAGE".
std::string storedName(ArtifactReferenceType type);

// The identifier of a new row from the values that identify it (column, value) in order; with requiresIdentity
// the backend may assign it from them.
using IdentityValues = std::vector<std::pair<std::string, persistence::SqlValue>>;
using IdGenerator = std::function<Future<Tsid>(IdentityValues identityValues, bool requiresIdentity)>;

class ReferencesRepository : public persistence::BaseRepository {
 public:
  ReferencesRepository(std::shared_ptr<persistence::DatabaseExecutor> executor,
                       std::shared_ptr<core::EventBroker> eventBroker, IdGenerator ids,
                       persistence::ArtifactOwnersLookup owners = {});

  Future<std::optional<ArtifactCoordinateRow>> getArtifactCoordinateById(Tsid id);
  Future<std::vector<ArtifactCoordinateRow>> getArtifactsCoordinatesByIds(std::vector<Tsid> ids);
  Future<std::vector<ArtifactCoordinateRow>> getArtifactCoordinatesByModuleAndType(std::string moduleArtifactType,
                                                                                   std::string module);
  Future<ArtifactCoordinateRow> createArtifactCoordinate(Tsid artifactId, std::string module,
                                                         std::string moduleArtifactType, std::string path,
                                                         bool requiresIdentity = true);

  Future<std::optional<ArtifactReferenceDto>> getReference(Tsid id);
  Future<std::vector<ArtifactReferenceDto>> getReferences(std::vector<Tsid> ids);
  Future<std::vector<ArtifactReferenceDto>> getReferencesByArtifactCoordinateId(Tsid coordinateId);
  // Each id asked once, at most kIdsPerStatement ids per statement.
  Future<std::vector<ArtifactReferenceDto>> getReferencesByArtifactCoordinateIdsAsSource(
      std::vector<Tsid> ids, std::optional<ArtifactReferenceType> type = std::nullopt);
  Future<std::optional<ArtifactReferenceDto>> getArtifactReferenceBySourceAndDestinationCoordinateIds(
      Tsid destination, Tsid source, std::optional<ArtifactReferenceType> type = std::nullopt);
  Future<ArtifactReferenceDto> createReference(Tsid destination, bool requiresIdentity, Tsid source,
                                               std::optional<ArtifactReferenceType> type = std::nullopt);
  Future<std::optional<ArtifactReferenceDto>> deleteArtifactReferenceById(Tsid id);
  Future<std::optional<ArtifactReferenceDto>> deleteReferenceByArtifactCoordinateIds(
      Tsid destination, Tsid source, std::optional<ArtifactReferenceType> type = std::nullopt);

  // The number of statements that read references by source (for the slicing).
  std::size_t sourceReads() const { return sourceReads_; }

 private:
  void notifyWrite(persistence::TableUpdateAction action, Tsid referenceId);
  std::shared_ptr<core::EventBroker> eventBroker_;
  IdGenerator ids_;
  std::size_t sourceReads_ = 0;
};

class ReferencesService {
 public:
  explicit ReferencesService(std::shared_ptr<ReferencesRepository> repository);

  Future<ArtifactCoordinateRow> createArtifactCoordinate(Tsid artifactId, std::string module,
                                                         std::string moduleArtifactType, std::string path,
                                                         bool requiresIdentity = true);
  Future<std::vector<ArtifactCoordinateRow>> getArtifactsCoordinatesByIds(std::vector<Tsid> ids);
  Future<ArtifactReferenceDto> createReference(Tsid destination, Tsid source,
                                               std::optional<ArtifactReferenceType> type = std::nullopt,
                                               bool requiresIdentity = true);
  Future<std::optional<ArtifactReferenceDto>> getArtifactReferenceById(Tsid id);
  Future<std::vector<ArtifactReferenceDto>> getReferencesByArtifactCoordinateIdsAsSource(std::vector<Tsid> ids);
  // A reference that other rows still need stays; it is returned as stored.
  Future<std::optional<ArtifactReferenceDto>> deleteReferenceById(Tsid id);
  Future<std::optional<ArtifactReferenceDto>> deleteReferenceByArtifactCoordinateIds(
      Tsid destination, Tsid source, std::optional<ArtifactReferenceType> type = std::nullopt);
  // For each given id, the coordinates linked to it by references of the type (optionally of one module).
  Future<std::map<Tsid, std::vector<ArtifactCoordinateRow>>> getArtifactsCoordinatesWithReferencesToArtifactCoordinateIdsAsSources(
      std::vector<Tsid> ids, ArtifactReferenceType type, std::optional<std::string> module = std::nullopt);
  // The coordinates reachable from the root through references of any type, of the given module and type.
  Future<std::vector<ArtifactCoordinateRow>> getDescendantArtifactCoordinates(Tsid root, std::string module,
                                                                              std::string moduleArtifactType);

 private:
  std::shared_ptr<ReferencesRepository> repository_;
};

}  // namespace veltra::artifacts_references
