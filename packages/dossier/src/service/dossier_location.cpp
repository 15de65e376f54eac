#include "veltra/dossier/dossier_location.h"

namespace veltra::dossier {

Future<void> DossierLocationThatSupportsActionsForRelatedArtifacts::onCreateRelatedArtifact(
    std::optional<core::MetadataMap>, std::string, Tsid createdArtifactCoordinateId,
    std::optional<Tsid> triggerCoordinateId) {
  if (!triggerCoordinateId) return Future<void>::value();
  return service_->onCreateRelatedArtifact(*triggerCoordinateId, createdArtifactCoordinateId);
}

Future<bool> DossierLocationThatSupportsActionsForRelatedArtifacts::hasRelatedArtifactsForArtifactCoordinateId(
    Tsid artifactCoordinateId, std::string actionIdentifier) {
  return service_
      ->getDividerActionsByExtModuleArtifactCoordIdAndActionIdentifier(artifactCoordinateId, std::move(actionIdentifier))
      .then([](std::vector<DividerActionDto> found) { return !found.empty(); });
}

Future<void> DossierLocationThatSupportsActionsForRelatedArtifacts::removeAllRelatedArtifactsForArtifactCoordinateId(
    Tsid artifactCoordinateId, std::string actionIdentifier) {
  return service_->deleteAllDividerActionsByExtModuleArtifactCoordIdAndActionIdentifier(artifactCoordinateId,
                                                                                       std::move(actionIdentifier));
}

}  // namespace veltra::dossier
