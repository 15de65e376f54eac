#pragma once
// What an embedded destination chooser is told about its artifact: manual choosers keep the user's choices pending
// until the form's owner publishes; automatic ones store them at once on the given coordinate and action.

#include <string>
#include <utility>

#include "veltra/core/shared/models/artifact_enums.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::core {

struct ArtifactSelectionParameters {
  PersistenceMode mode = PersistenceMode::persistChangesManually;
  platform::tsid::Tsid artifactCoordinateId;
  std::string actionIdentifier;

  static ArtifactSelectionParameters manual() { return {}; }
  static ArtifactSelectionParameters automatic(platform::tsid::Tsid artifactCoordinateId, std::string actionIdentifier) {
    return {PersistenceMode::persistChangesAutomatically, artifactCoordinateId, std::move(actionIdentifier)};
  }
  bool isManual() const { return mode == PersistenceMode::persistChangesManually; }
  friend bool operator==(const ArtifactSelectionParameters&, const ArtifactSelectionParameters&) = default;
};

}  // namespace veltra::core
