#pragma once
// Artifact coordinates and the references between them: the repository over the two tables, and the service
// through which every module creates, reads and deletes them. A reference (source, destination, type) is stored
// once; asking for it again returns the stored one.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "veltra/core/shared/interfaces/module_services.h"
#include "veltra/core/shared/models/artifact_enums.h"
#include "veltra/core/shared/models/artifact_models.h"
#include "veltra/persistence/database/repository/base_repository.h"
#include "veltra/persistence/id_generator/identity_values.h"
#include "veltra/persistence/models/references_manager/artifact_coordinate_dto.h"
#include "veltra/persistence/tables/references_manager__artifact_references.h"
#include "veltra/persistence/sync_controller/table_update_event.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::core {
class EventBroker;
}

namespace veltra::platform::locator {
class Locator;
}

namespace veltra::artifacts_references {

using core::ArtifactReferenceType;
using persistence::ArtifactCoordinate;
using persistence::ArtifactCoordinateDto;
using persistence::ArtifactCoordinateIdentity;
using platform::async::Future;
using platform::tsid::Tsid;

inline constexpr const char* kReferencesTable = "references_manager__artifact_references";
inline constexpr const char* kCoordinatesTable = "references_manager__artifact_coordinates";
inline constexpr std::size_t kIdsPerStatement = 10000;
inline constexpr std::size_t kIdentitiesPerStatement = 50;
inline constexpr const char* kReferencesServiceLoggerName = "[ArtifactReferences] ReferencesService";

class ReferencesException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A fetched artifact that belongs to none of the coordinates it was fetched for.
class UnmatchedArtifactException : public ReferencesException {
 public:
  UnmatchedArtifactException() : ReferencesException("A fetched artifact matches none of the wanted coordinates") {}
};

struct ArtifactReferenceDto {
  Tsid id;
  Tsid sourceArtifactCoordinateId;
  Tsid destinationArtifactCoordinateId;
  ArtifactReferenceType type = ArtifactReferenceType::moduleInternalUsage;
  std::int64_t creationDate = 0;  // microseconds since the epoch
  bool operator==(const ArtifactReferenceDto&) const = default;

  static ArtifactReferenceDto fromArtifactReference(const persistence::ArtifactReference& row) {
    return ArtifactReferenceDto{row.id, row.sourceArtifactCoordinateId, row.destinationArtifactCoordinateId, row.type,
                                row.creationDate.time_since_epoch().count()};
  }
};

// A new artifact's coordinate and, when a destination is given, the reference from that coordinate to it.
struct NewCoordinateWithReference {
  Tsid artifactId;
  std::string module;
  std::string moduleArtifactType;
  std::string path;
  std::optional<Tsid> destination;
  std::optional<ArtifactReferenceType> type;  // of the reference; absent means moduleInternalUsage
};

struct CreatedCoordinateWithReference {
  ArtifactCoordinateDto coordinate;
  std::optional<ArtifactReferenceDto> reference;
};

// The stored text of a reference type: "ASSOCIATION", "MODULE_INTERNAL_USAGE".
std::string storedName(ArtifactReferenceType type);

// The coordinates that references (source, destination), read for the sources `ids`, link to each of `ids`, in
// the references' order, kept when of `module` (any when none); a reference from elsewhere is passed over.
// `partners` holds the coordinates at the references' other ends.
std::map<Tsid, std::vector<ArtifactCoordinateDto>> linkedCoordinatesOf(const std::vector<Tsid>& ids,
                                                                       const std::vector<std::pair<Tsid, Tsid>>& references,
                                                                       const std::vector<ArtifactCoordinate>& partners,
                                                                       const std::optional<std::string>& module);

// The identifier of a new row from the values that identify it; with requiresIdentity the backend may assign it
// from them.
using persistence::IdentityValues;
using IdGenerator = std::function<Future<Tsid>(IdentityValues identityValues, bool requiresIdentity)>;

// Identifiers from this device's own generator, for when no other source is given.
IdGenerator localIdGenerator();
// Identifiers from the window's generator (which asks the backend for rows it identifies while online, so every
// device gives one coordinate or reference the same id), looked up at each call since the database side registers
// after this package; this device's own generator stands in while the window has none.
IdGenerator windowIdGenerator(platform::locator::Locator& mainLocator);

class ReferencesRepository : public persistence::BaseRepository {
 public:
  // `mainLocator` gives the module services that tell whether a referencing artifact still exists.
  ReferencesRepository(std::shared_ptr<persistence::DatabaseExecutor> executor,
                       std::shared_ptr<core::EventBroker> eventBroker, IdGenerator ids,
                       persistence::ArtifactOwnersLookup owners = {}, platform::locator::Locator* mainLocator = nullptr);

  // The window's one repository, made on first use with the window's broker and persistence.
  static std::shared_ptr<ReferencesRepository> instance(platform::locator::Locator& mainLocator, IdGenerator ids = {});

  Future<std::optional<ArtifactCoordinate>> getArtifactCoordinateById(Tsid id);
  Future<std::vector<ArtifactCoordinate>> getArtifactsCoordinatesByIds(std::vector<Tsid> ids);
  Future<std::optional<ArtifactCoordinate>> getArtifactCoordinate(ArtifactCoordinateIdentity identity);
  // Identities are matched kIdentitiesPerStatement at a time.
  Future<std::vector<ArtifactCoordinate>> getArtifactCoordinates(std::vector<ArtifactCoordinateIdentity> identities);
  // For artifacts of one module and type, the id of each one's coordinate by the artifact's id (those without one
  // left out), at most kIdsPerStatement ids per statement.
  Future<std::map<Tsid, Tsid>> getArtifactCoordinateIdsOfArtifacts(std::string module, std::string moduleArtifactType,
                                                                   std::vector<Tsid> artifactIds);
  Future<std::vector<ArtifactCoordinate>> getArtifactCoordinatesByModuleAndType(std::string moduleArtifactType,
                                                                                std::string module);
  Future<ArtifactCoordinate> createArtifactCoordinate(Tsid artifactId, std::string module,
                                                      std::string moduleArtifactType, std::string path,
                                                      bool requiresIdentity = true);
  // Refused while a live artifact still references the artifact.
  Future<std::optional<ArtifactCoordinate>> deleteArtifactCoordinateByArtifactId(ArtifactCoordinateIdentity identity);

  Future<std::optional<ArtifactReferenceDto>> getReference(Tsid id);
  Future<std::vector<ArtifactReferenceDto>> getReferences(std::vector<Tsid> ids);
  Future<std::vector<ArtifactReferenceDto>> getReferencesByArtifactCoordinateId(Tsid coordinateId);
  Future<std::vector<ArtifactReferenceDto>> getReferencesByArtifactId(ArtifactCoordinateIdentity identity);
  // Each reference once, in identifier order.
  Future<std::vector<ArtifactReferenceDto>> getReferencesByArtifactsIds(std::vector<ArtifactCoordinateIdentity> identities);
  // Each id asked once, at most kIdsPerStatement ids per statement.
  Future<std::vector<ArtifactReferenceDto>> getReferencesByArtifactCoordinateIdsAsSource(
      std::vector<Tsid> ids, std::optional<ArtifactReferenceType> type = std::nullopt);
  Future<std::optional<ArtifactReferenceDto>> getArtifactReferenceBySourceAndDestinationCoordinateIds(
      Tsid destination, Tsid source, std::optional<ArtifactReferenceType> type = std::nullopt);
  Future<ArtifactReferenceDto> createReference(Tsid destination, bool requiresIdentity, Tsid source,
                                               std::optional<ArtifactReferenceType> type = std::nullopt);
  // As createReference for each destination in turn (one answer each, in order), with one read of the pairs that
  // exist and one write of the new ones.
  Future<std::vector<ArtifactReferenceDto>> createReferences(std::vector<Tsid> destinations, bool requiresIdentity,
                                                             Tsid source,
                                                             std::optional<ArtifactReferenceType> type = std::nullopt);
  // As createArtifactCoordinate and then, for an item with a destination, createReference from the new coordinate,
  // for each item in turn: identifiers asked in the same order (a reference's before the job checks its pair), the
  // same statements in the same order, so the same rows, change logs and notices; every statement in one job, in
  // one transaction (all or none).
  Future<std::vector<std::pair<ArtifactCoordinate, std::optional<ArtifactReferenceDto>>>>
  createArtifactCoordinatesWithReferences(std::vector<NewCoordinateWithReference> items, bool requiresIdentity);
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

namespace detail {

// The module-internal references that data-view filters keep to the values they point at. No notices.
class ReferencesRepository : public persistence::BaseRepository {
 public:
  ReferencesRepository(std::shared_ptr<persistence::DatabaseExecutor> executor, IdGenerator ids);

  // The identifier of the reference from source to destination, made when there is none.
  Future<Tsid> createReference(Tsid destination, bool requiresIdentity, Tsid source);
  Future<std::optional<Tsid>> destinyCoordinateByReferenceId(Tsid referenceId);
  Future<void> deleteReference(Tsid referenceId);

 private:
  IdGenerator ids_;
};

// The artifacts of one type among the coordinates, each under the first coordinate it matches.
template <class A>
Future<std::map<Tsid, A>> artifactsOfSpecificType(
    std::string moduleArtifactType, std::vector<ArtifactCoordinateDto> coordinates,
    std::function<Future<std::vector<A>>(std::vector<ArtifactCoordinateDto>)> fetch,
    std::function<bool(const A&, const ArtifactCoordinateDto&)> match) {
  std::vector<ArtifactCoordinateDto> wanted;
  for (auto& c : coordinates) {
    if (c.moduleArtifactType == moduleArtifactType) wanted.push_back(c);
  }
  std::map<Tsid, A> out;
  if (wanted.empty()) co_return out;
  auto fetching = fetch(wanted);
  std::vector<A> artifacts = co_await fetching;
  for (auto& artifact : artifacts) {
    const ArtifactCoordinateDto* owner = nullptr;
    for (auto& c : wanted) {
      if (match(artifact, c)) {
        owner = &c;
        break;
      }
    }
    if (!owner) throw UnmatchedArtifactException();
    out.insert_or_assign(owner->id, artifact);
  }
  co_return out;
}

}  // namespace detail

// The actions of some coordinates, and the module actions of the modules they belong to.
struct ArtifactsAndModulesActions {
  core::ArtifactsActions artifacts;
  std::map<std::string, std::vector<core::ActionModel>> modules;
};

// In every operation that takes both ends of a reference the destination comes first; an absent reference type
// means moduleInternalUsage.
class ReferencesService {
 public:
  virtual ~ReferencesService() = default;

  virtual Future<ArtifactCoordinateDto> createArtifactCoordinate(Tsid artifactId, std::string module,
                                                                 std::string moduleArtifactType, std::string path,
                                                                 bool requiresIdentity = true) = 0;
  virtual Future<std::optional<ArtifactCoordinateDto>> getArtifactCoordinateById(Tsid id) = 0;
  virtual Future<std::vector<ArtifactCoordinateDto>> getArtifactsCoordinatesByIds(std::vector<Tsid> ids) = 0;
  virtual Future<std::optional<ArtifactCoordinateDto>> getArtifactCoordinate(ArtifactCoordinateIdentity identity) = 0;
  virtual Future<std::vector<ArtifactCoordinateDto>> getArtifactCoordinates(
      std::vector<ArtifactCoordinateIdentity> identities) = 0;
  // For many artifacts of one module and type, the id of each one's coordinate by the artifact's id: what
  // getArtifactCoordinates finds for their identities, read with fewer statements and only the two ids.
  virtual Future<std::map<Tsid, Tsid>> getArtifactCoordinateIdsOfArtifacts(std::string module,
                                                                           std::string moduleArtifactType,
                                                                           std::vector<Tsid> artifactIds);
  virtual Future<std::vector<ArtifactCoordinateDto>> getArtifactCoordinatesByModuleAndType(
      std::string moduleArtifactType, std::string module) = 0;
  virtual Future<std::optional<ArtifactCoordinateDto>> deleteArtifactCoordinateByArtifactId(
      ArtifactCoordinateIdentity identity) = 0;
  // Asked of the one module service that handles each coordinate's module and type; coordinates with none, or
  // with more than one, get nothing.
  virtual Future<core::ArtifactMetadataById> getArtifactMetadataByArtifactCoordinateIds(std::vector<Tsid> ids) = 0;
  // The same for coordinates the caller read beside its own rows, in the order the ids' read gives them (by id):
  // no statement of its own. This form asks by their ids.
  virtual Future<core::ArtifactMetadataById> getArtifactMetadataOfCoordinates(
      std::vector<ArtifactCoordinateDto> coordinates);
  // For each given id, the coordinates linked to it by references of the type (optionally of one module).
  virtual Future<std::map<Tsid, std::vector<ArtifactCoordinateDto>>>
  getArtifactsCoordinatesWithReferencesToArtifactCoordinateIdsAsSources(std::vector<Tsid> ids,
                                                                        ArtifactReferenceType type,
                                                                        std::optional<std::string> module = std::nullopt) = 0;
  virtual Future<std::map<Tsid, std::vector<ArtifactCoordinateDto>>>
  getArtifactsCoordinatesAssociatedWithArtifactCoordinateIds(std::vector<Tsid> ids, std::string module) = 0;
  // The coordinates reachable from the root through references of any type, of the given module and type.
  virtual Future<std::vector<ArtifactCoordinateDto>> getDescendantArtifactCoordinates(
      Tsid root, std::string module, std::string moduleArtifactType) = 0;

  // The artifacts that `fetch` gives for the coordinates of the type, keyed by the first coordinate each one
  // matches; fails when one matches none.
  template <class A>
  Future<std::map<Tsid, A>> getArtifactsOfSpecificType(
      std::string moduleArtifactType, std::vector<ArtifactCoordinateDto> coordinates,
      std::function<Future<std::vector<A>>(std::vector<ArtifactCoordinateDto>)> fetch,
      std::function<bool(const A&, const ArtifactCoordinateDto&)> match) {
    return detail::artifactsOfSpecificType<A>(std::move(moduleArtifactType), std::move(coordinates), std::move(fetch),
                                              std::move(match));
  }

  virtual Future<ArtifactReferenceDto> createReference(Tsid destination, Tsid source,
                                                       std::optional<ArtifactReferenceType> type = std::nullopt,
                                                       bool requiresIdentity = true) = 0;
  // One reference from the source to each destination, in order, as createReference for each in turn (which this
  // form does; the module's own service reads and writes them together).
  virtual Future<std::vector<ArtifactReferenceDto>> createReferences(std::vector<Tsid> destinations, Tsid source,
                                                                     std::optional<ArtifactReferenceType> type,
                                                                     bool requiresIdentity);
  // For each item in turn, its coordinate as createArtifactCoordinate makes it and then, when it has a destination,
  // the reference from it as createReference makes it (which this form does; the module's own service writes them
  // all in one job and one transaction, all or none).
  virtual Future<std::vector<CreatedCoordinateWithReference>> createArtifactCoordinatesWithReferences(
      std::vector<NewCoordinateWithReference> items, bool requiresIdentity = true);
  virtual Future<std::optional<ArtifactReferenceDto>> getArtifactReferenceById(Tsid id) = 0;
  virtual Future<std::vector<ArtifactReferenceDto>> getReferences(std::vector<Tsid> ids) = 0;
  virtual Future<std::vector<ArtifactReferenceDto>> getReferencesByArtifactCoordinateId(Tsid coordinateId) = 0;
  virtual Future<std::vector<ArtifactReferenceDto>> getReferencesByArtifactId(ArtifactCoordinateIdentity identity) = 0;
  virtual Future<std::vector<ArtifactReferenceDto>> getReferencesByArtifactsIds(
      std::vector<ArtifactCoordinateIdentity> identities) = 0;
  // Of any type.
  virtual Future<std::vector<ArtifactReferenceDto>> getReferencesByArtifactCoordinateIdsAsSource(
      std::vector<Tsid> ids) = 0;
  virtual Future<std::optional<ArtifactReferenceDto>> getArtifactReferenceBySourceAndDestinationCoordinateIds(
      Tsid destination, Tsid source, std::optional<ArtifactReferenceType> type = std::nullopt) = 0;
  // A reference that other rows still need stays; it is returned as stored.
  virtual Future<std::optional<ArtifactReferenceDto>> deleteReferenceById(Tsid id) = 0;
  virtual Future<std::optional<ArtifactReferenceDto>> deleteReferenceByArtifactCoordinateIds(
      Tsid destination, Tsid source, std::optional<ArtifactReferenceType> type = std::nullopt) = 0;

  // The action identifier, when given, keeps only that action.
  virtual Future<ArtifactsAndModulesActions> getActionsForArtifactCoordinatesIds(
      std::vector<Tsid> ids, std::optional<std::string> actionIdentifier = std::nullopt) = 0;
  // The same for coordinates already read, as getArtifactMetadataOfCoordinates.
  virtual Future<ArtifactsAndModulesActions> getActionsForArtifactCoordinates(
      std::vector<ArtifactCoordinateDto> coordinates, std::optional<std::string> actionIdentifier = std::nullopt);
  virtual Future<std::vector<core::ActionModel>> getModuleActions(std::string module) = 0;
};

class ReferencesServiceImplementation final : public ReferencesService {
 public:
  // The module services are looked up in `mainLocator` at each use; it outlives the service.
  ReferencesServiceImplementation(std::shared_ptr<ReferencesRepository> repository,
                                  platform::locator::Locator* mainLocator,
                                  platform::logging::Logger logger = platform::logging::Logger(kReferencesServiceLoggerName));

  Future<ArtifactCoordinateDto> createArtifactCoordinate(Tsid artifactId, std::string module,
                                                         std::string moduleArtifactType, std::string path,
                                                         bool requiresIdentity) override;
  Future<std::optional<ArtifactCoordinateDto>> getArtifactCoordinateById(Tsid id) override;
  Future<std::vector<ArtifactCoordinateDto>> getArtifactsCoordinatesByIds(std::vector<Tsid> ids) override;
  Future<std::optional<ArtifactCoordinateDto>> getArtifactCoordinate(ArtifactCoordinateIdentity identity) override;
  Future<std::vector<ArtifactCoordinateDto>> getArtifactCoordinates(
      std::vector<ArtifactCoordinateIdentity> identities) override;
  Future<std::map<Tsid, Tsid>> getArtifactCoordinateIdsOfArtifacts(std::string module, std::string moduleArtifactType,
                                                                   std::vector<Tsid> artifactIds) override;
  Future<std::vector<ArtifactCoordinateDto>> getArtifactCoordinatesByModuleAndType(std::string moduleArtifactType,
                                                                                   std::string module) override;
  Future<std::optional<ArtifactCoordinateDto>> deleteArtifactCoordinateByArtifactId(
      ArtifactCoordinateIdentity identity) override;
  Future<core::ArtifactMetadataById> getArtifactMetadataByArtifactCoordinateIds(std::vector<Tsid> ids) override;
  Future<core::ArtifactMetadataById> getArtifactMetadataOfCoordinates(
      std::vector<ArtifactCoordinateDto> coordinates) override;
  Future<std::map<Tsid, std::vector<ArtifactCoordinateDto>>>
  getArtifactsCoordinatesWithReferencesToArtifactCoordinateIdsAsSources(std::vector<Tsid> ids,
                                                                        ArtifactReferenceType type,
                                                                        std::optional<std::string> module) override;
  Future<std::map<Tsid, std::vector<ArtifactCoordinateDto>>>
  getArtifactsCoordinatesAssociatedWithArtifactCoordinateIds(std::vector<Tsid> ids, std::string module) override;
  Future<std::vector<ArtifactCoordinateDto>> getDescendantArtifactCoordinates(Tsid root, std::string module,
                                                                              std::string moduleArtifactType) override;

  Future<ArtifactReferenceDto> createReference(Tsid destination, Tsid source, std::optional<ArtifactReferenceType> type,
                                               bool requiresIdentity) override;
  Future<std::vector<ArtifactReferenceDto>> createReferences(std::vector<Tsid> destinations, Tsid source,
                                                             std::optional<ArtifactReferenceType> type,
                                                             bool requiresIdentity) override;
  Future<std::vector<CreatedCoordinateWithReference>> createArtifactCoordinatesWithReferences(
      std::vector<NewCoordinateWithReference> items, bool requiresIdentity) override;
  Future<std::optional<ArtifactReferenceDto>> getArtifactReferenceById(Tsid id) override;
  Future<std::vector<ArtifactReferenceDto>> getReferences(std::vector<Tsid> ids) override;
  Future<std::vector<ArtifactReferenceDto>> getReferencesByArtifactCoordinateId(Tsid coordinateId) override;
  Future<std::vector<ArtifactReferenceDto>> getReferencesByArtifactId(ArtifactCoordinateIdentity identity) override;
  Future<std::vector<ArtifactReferenceDto>> getReferencesByArtifactsIds(
      std::vector<ArtifactCoordinateIdentity> identities) override;
  Future<std::vector<ArtifactReferenceDto>> getReferencesByArtifactCoordinateIdsAsSource(std::vector<Tsid> ids) override;
  Future<std::optional<ArtifactReferenceDto>> getArtifactReferenceBySourceAndDestinationCoordinateIds(
      Tsid destination, Tsid source, std::optional<ArtifactReferenceType> type) override;
  Future<std::optional<ArtifactReferenceDto>> deleteReferenceById(Tsid id) override;
  Future<std::optional<ArtifactReferenceDto>> deleteReferenceByArtifactCoordinateIds(
      Tsid destination, Tsid source, std::optional<ArtifactReferenceType> type) override;

  Future<ArtifactsAndModulesActions> getActionsForArtifactCoordinatesIds(
      std::vector<Tsid> ids, std::optional<std::string> actionIdentifier) override;
  Future<ArtifactsAndModulesActions> getActionsForArtifactCoordinates(
      std::vector<ArtifactCoordinateDto> coordinates, std::optional<std::string> actionIdentifier) override;
  Future<std::vector<core::ActionModel>> getModuleActions(std::string module) override;

 private:
  std::shared_ptr<ReferencesRepository> repository_;
  platform::locator::Locator* locator_;
  platform::logging::Logger logger_;
};

// The references package's registration in a window: the service as the one unnamed ReferencesService, and the
// factory under "createArtifactCoordinate" that the base repository uses for new artifacts. Needs the window's
// event broker; the database is reached at the first statement.
void registerPackage(platform::locator::Locator& mainLocator, IdGenerator ids = {});

}  // namespace veltra::artifacts_references
