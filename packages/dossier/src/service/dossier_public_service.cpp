#include "veltra/dossier/dossier_service.h"

namespace veltra::dossier {

core::ArtifactMetadata dividerMetadata(const DividerDto& divider) {
  // The folder icon of the icon set.
  return core::ArtifactMetadata(divider.artifactCoordinateId, divider.displayName(), kModuleName,
                                core::IconData{0xe2c7, "MaterialIcons", std::nullopt}, divider.ownerId);
}

std::string DossierServicePublic::getModuleShortName(const core::Locale& locale) const {
  return lookupDossierLocalizations(locale)->dossier();
}

Future<core::ArtifactMetadataById> DossierServicePublic::getArtifactMetadataByCoordinates(
    std::vector<persistence::ArtifactCoordinateDto> coordinates) {
  core::ArtifactMetadataById result;
  std::vector<Tsid> dividerIds;
  for (const auto& c : coordinates) {
    if (c.module == kModuleName && c.moduleArtifactType == kDividerArtifactType) dividerIds.push_back(c.artifactId);
  }
  if (dividerIds.empty()) co_return result;
  std::optional<std::vector<Tsid>> ids = dividerIds;
  auto shells = co_await inner_->getDividerShells(ids);
  for (const auto& shell : shells) result.emplace(shell.artifactCoordinateId, dividerMetadata(shell));
  co_return result;
}

Future<core::ArtifactMetadataById> DossierServicePublic::getArtifactMetadataByCoordinatesIds(
    std::vector<Tsid> coordinateIds) {
  if (coordinateIds.empty()) co_return core::ArtifactMetadataById{};
  auto coordinates = co_await inner_->dependencies().references->getArtifactsCoordinatesByIds(coordinateIds);
  if (coordinates.empty()) co_return core::ArtifactMetadataById{};
  auto metadata = co_await getArtifactMetadataByCoordinates(coordinates);
  co_return metadata;
}

Future<std::optional<core::ArtifactMetadata>> DossierServicePublic::getArtifactMetadataByCoordinate(
    persistence::ArtifactCoordinateDto coordinate) {
  std::vector<persistence::ArtifactCoordinateDto> one;
  one.push_back(coordinate);
  auto all = co_await getArtifactMetadataByCoordinates(one);
  auto found = all.find(coordinate.id);
  if (found == all.end()) co_return std::nullopt;
  co_return found->second;
}

}  // namespace veltra::dossier
