#pragma once
// The services through which modules reach each other's artifacts. A module registers each under the instance
// name that the interface's static operation builds from the module's name; lookups use the same operation.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "veltra/core/shared/l10n/locale.h"
#include "veltra/core/shared/models/artifact_models.h"
#include "veltra/platform/async/future.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::persistence {
// A coordinate as passed between modules; declared with the coordinates table.
struct ArtifactCoordinateDto;
}  // namespace veltra::persistence

namespace veltra::core {

using persistence::ArtifactCoordinateDto;
using platform::async::Future;

using ArtifactMetadataById = std::map<Tsid, ArtifactMetadata>;

// Every module's public service.
class BaseService {
 public:
  virtual ~BaseService() = default;

  static std::string getInstanceNameForModuleName(std::string_view module) { return "service-" + std::string(module); }

  virtual std::string moduleName() const = 0;
  // The module's short display name in the locale's language.
  virtual std::string getModuleShortName(const Locale& locale) const = 0;
};

// A module service whose module owns artifacts. It is registered under the base-service name both as a
// BaseService and as a BaseServiceWithArtifacts.
class BaseServiceWithArtifacts : public virtual BaseService {
 public:
  // The module artifact types whose coordinates this service answers for.
  virtual std::vector<std::string> handledArtifactTypes() const = 0;

  // Nothing when the artifact no longer exists.
  virtual Future<std::optional<ArtifactMetadata>> getArtifactMetadataByCoordinate(ArtifactCoordinateDto coordinate) = 0;
  // Keyed by coordinate identifier; artifacts that no longer exist are left out.
  virtual Future<ArtifactMetadataById> getArtifactMetadataByCoordinates(
      std::vector<ArtifactCoordinateDto> coordinates) = 0;
  virtual Future<ArtifactMetadataById> getArtifactMetadataByCoordinatesIds(std::vector<Tsid> coordinateIds) = 0;
};

// Served by modules that hand their own objects to others (tags, assets, match analysis).
template <class T>
class ArtifactObjectsProvider {
 public:
  virtual ~ArtifactObjectsProvider() = default;
  virtual Future<std::optional<T>> getArtifactByCoordinateId(Tsid coordinateId) = 0;
  virtual Future<std::map<Tsid, T>> getArtifactsByCoordinatesIds(std::vector<Tsid> coordinateIds) = 0;
};

class ServiceWithArtifactsAvailableForExternalModules {
 public:
  virtual ~ServiceWithArtifactsAvailableForExternalModules() = default;

  static std::string getInstanceNameForModuleName(std::string_view module) {
    return "service_with_exported_artifacts-" + std::string(module);
  }

  // Every artifact the module lets other modules pick.
  virtual Future<ArtifactMetadataById> getAvailableArtifactsForExternalModules() = 0;
};

using ArtifactsActions = std::map<Tsid, ActionsByType>;

// Callers pick the service for a coordinate by its module name and artifact types.
class ServiceWithActionsAvailableForExternalModules : public virtual BaseService {
 public:
  static std::string getInstanceNameForModuleName(std::string_view module) {
    return "service_with_actions-" + std::string(module);
  }

  // The module artifact types whose coordinates this service offers actions for.
  virtual std::vector<std::string> handledArtifactTypes() const = 0;

  // For each given coordinate the module knows, its actions by type; an action identifier restricts the result
  // to that one action.
  virtual Future<ArtifactsActions> getArtifactsActions(std::optional<std::string> actionId,
                                                       std::vector<Tsid> coordinateIds) = 0;
  // The actions offered independently of any artifact.
  virtual Future<std::vector<ActionModel>> getModuleActions() = 0;

  // One element of getArtifactsActions: no factory, or an identifier the factory lacks, gives no actions; no
  // identifier gives all the factory's actions; otherwise the one action under its type.
  static std::pair<Tsid, ActionsByType> getActionsByArtifactCoordinateIdAndFactory(
      Tsid coordinateId, const ActionFactory* factory, const std::optional<std::string>& actionId);
};

// Builds the view that shows one of the module's artifacts inside another module's screen.
class EmbeddableArtifactsProvider {
 public:
  virtual ~EmbeddableArtifactsProvider() = default;

  static std::string getInstanceNameForModuleName(std::string_view module) {
    return "embeddable_artifacts-" + std::string(module);
  }

  virtual Gtk::Widget* buildEmbeddedArtifact(Tsid coordinateId) = 0;
};

class ArtifactSubtypeResolver {
 public:
  virtual ~ArtifactSubtypeResolver() = default;

  static std::string getInstanceName(std::string_view module) { return "artifact_subtype_resolver-" + std::string(module); }

  // The module-specific subtype of the artifact, or nothing.
  virtual Future<std::optional<std::string>> getArtifactSubtypeByArtifactCoordinateId(Tsid coordinateId) = 0;
};

}  // namespace veltra::core
