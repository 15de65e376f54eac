#pragma once
// The reference-column type through which documents point to presentation saves: the saves to choose from,
// grouped by project, and the per-cell setting {"show_description": boolean}. Its views come with the
// presentation player.

#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "veltra/core/shared/utils/instance_names.h"
#include "veltra/match_analysis/match_analysis_service.h"

namespace veltra::match_analysis {

struct PresentationDynamicColumnMetadata {
  bool showDescription = false;
  // Fails, naming the type and the key, unless "show_description" holds a boolean.
  static PresentationDynamicColumnMetadata fromJson(const nlohmann::json& json);
  nlohmann::json toJson() const { return nlohmann::json{{"show_description", showDescription}}; }
  friend bool operator==(const PresentationDynamicColumnMetadata&, const PresentationDynamicColumnMetadata&) = default;
};

class PresentationDynamicColumn final : public core::DynamicArtifactForReferenceColumnType {
 public:
  explicit PresentationDynamicColumn(std::function<std::shared_ptr<MatchAnalysisServicePrivate>()> service);

  std::string artifactDisplayName() const override;
  std::optional<core::IconData> icon() const override;
  std::string placeholderText() const;

  // Every live save with a coordinate.
  Future<std::vector<core::ArtifactMetadata>> items();
  // One category per project that owns live saves.
  Future<std::vector<core::ArtifactsCategory>> categories();
  Future<std::vector<core::ArtifactMetadata>> categoryItems(std::optional<Tsid> projectCoordinateId);

 private:
  std::function<std::shared_ptr<MatchAnalysisServicePrivate>()> service_;
  platform::logging::Logger logger_{"PresentationDynamicColumn"};
};

}  // namespace veltra::match_analysis
