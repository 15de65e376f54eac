#pragma once
// The dossier as a place other modules make artifacts from: a document instantiated from a divider's action is
// filed into that divider. Registered under "dossier-divider".

#include <memory>
#include <optional>
#include <string>

#include "veltra/core/shared/utils/instance_names.h"
#include "veltra/dossier/dossier_service.h"

namespace veltra::dossier {

class DossierLocationThatSupportsActionsForRelatedArtifacts final
    : public core::LocationThatSupportsActionsForRelatedArtifacts {
 public:
  explicit DossierLocationThatSupportsActionsForRelatedArtifacts(std::shared_ptr<DossierServicePrivate> service)
      : service_(std::move(service)) {}
  std::string getLocatorInstanceName() const override { return core::kDossierRelatedArtifactsLocation; }
  // The module's name in the locale's language.
  std::string label(const core::Locale& locale) const { return lookupDossierLocalizations(locale)->dossier(); }
  // Files the created artifact into the divider `triggerCoordinateId`; the metadata and the action do not matter
  // here. Without a trigger there is nowhere to file it, and nothing changes.
  Future<void> onCreateRelatedArtifact(std::optional<core::MetadataMap> metadata, std::string actionIdentifier,
                                       Tsid createdArtifactCoordinateId,
                                       std::optional<Tsid> triggerCoordinateId) override;
  // Whether a divider offers the action on the artifact.
  Future<bool> hasRelatedArtifactsForArtifactCoordinateId(Tsid artifactCoordinateId, std::string actionIdentifier);
  // Every divider's offer of the action on the artifact withdrawn.
  Future<void> removeAllRelatedArtifactsForArtifactCoordinateId(Tsid artifactCoordinateId, std::string actionIdentifier);
  std::shared_ptr<DossierServicePrivate> service() const { return service_; }

 private:
  std::shared_ptr<DossierServicePrivate> service_;
};

}  // namespace veltra::dossier
