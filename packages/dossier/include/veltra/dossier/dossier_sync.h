#pragma once
// What the dossier's screens listen to: one feature per screen that follows changes of the dossier's tables, the
// listeners of each feature, and the update a screen receives on its feature's stream.

#include <optional>
#include <string>
#include <vector>

#include "veltra/dossier/models.h"
#include "veltra/persistence/sync_controller/synchronization_event_listener_mixin.h"

namespace veltra::dossier {

enum class DossierFeatures { dossier, manageFoldersHierarchies, createFolder, manageArtifacts, userRoles };

enum class UpdatedElementType { all, dossier, divider, folder, artifact, tags, userRoles };

// "UpdatedElementType.folder".
std::string toString(UpdatedElementType type);

struct DossierSynchronizationUpdateEvent {
  std::optional<std::vector<DividerDto>> dividers;
  std::optional<std::vector<DividerArtifactDto>> artifactsWithoutDivider;
  std::optional<std::vector<DividerFolderDto>> folders;
  std::optional<std::vector<DividerArtifactDto>> artifacts;
  std::optional<std::vector<tags::TagDto>> tags;
  UpdatedElementType updatedElementType = UpdatedElementType::all;
};

// A handler was given a kind of change it does not follow.
class UnsupportedUpdateException : public std::logic_error {
 public:
  UnsupportedUpdateException(UpdatedElementType type, const std::string& feature)
      : std::logic_error("Unsupported UpdatedElementType(" + toString(type) + ") for " + feature + " Feature Update") {}
};

}  // namespace veltra::dossier

namespace veltra::persistence {

template <>
struct SynchronizationFeatureMixin<dossier::DossierFeatures> {
  using UpdatedElementType = dossier::UpdatedElementType;
  static constexpr const char* enumName = "DossierFeatures";
  static std::string valueName(dossier::DossierFeatures feature);
  static std::vector<SynchronizationEventConfiguration<UpdatedElementType>> synchronizationEventConfigurations(
      dossier::DossierFeatures feature);
};

}  // namespace veltra::persistence
