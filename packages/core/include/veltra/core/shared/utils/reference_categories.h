#pragma once
// Groups of artifacts a reference column type offers when a cell's artifact is picked (an exercise's projects).
// A column type that has groups derives from this beside DynamicArtifactForReferenceColumnType; one without
// offers its artifacts in a single list.

#include <optional>
#include <vector>

#include "veltra/core/shared/models/artifact_models.h"
#include "veltra/platform/async/future.h"

namespace veltra::core {

struct ReferenceCategorySource {
  virtual ~ReferenceCategorySource() = default;
  virtual platform::async::Future<std::vector<ArtifactsCategory>> referenceCategories() = 0;
  // The artifacts of one group; with none, every artifact.
  virtual platform::async::Future<std::vector<ArtifactMetadata>> referenceCategoryItems(
      std::optional<platform::tsid::Tsid> categoryId) = 0;
};

}  // namespace veltra::core
