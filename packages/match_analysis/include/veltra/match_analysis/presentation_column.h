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
  PresentationDynamicColumnMetadata toggleDescriptionVisibility() const { return {!showDescription}; }
  PresentationDynamicColumnMetadata copyWith(std::optional<bool> show = std::nullopt) const {
    return {show.value_or(showDescription)};
  }
  friend bool operator==(const PresentationDynamicColumnMetadata&, const PresentationDynamicColumnMetadata&) = default;
};

// What a document cell may hand to the column's views beside its stored metadata.
// The cell's updater (core::DMContainerMetadataUpdater), told the new {"show_description"} map.
inline constexpr const char* kCellMetadataChangedKey = "onMetadataChanged";
// Extra label and value lines of a preview (std::vector<std::pair<std::string, std::string>>).
inline constexpr const char* kPreviewTextsKey = "texts";
// The cell's stored metadata while its save is chosen (core::MetadataMap).
inline constexpr const char* kPreviewMetadataKey = "metadata";

// Makes the view that plays a save inside a document: the save's coordinate, the cell's settings, whether the
// description toggle is offered, and who is told the changed settings.
using PresentationSavePlayerBuilder = std::function<Gtk::Widget*(
    Tsid saveCoordinateId, std::optional<PresentationDynamicColumnMetadata> metadata, bool offerDescriptionToggle,
    std::function<void(PresentationDynamicColumnMetadata)> onMetadataChanged)>;

class PresentationDynamicColumn final : public core::DynamicArtifactForReferenceColumnType {
 public:
  explicit PresentationDynamicColumn(std::function<std::shared_ptr<MatchAnalysisServicePrivate>()> service);

  // The cell's player; the save's own tile with the description toggle until a player builder is set.
  Gtk::Widget* builder(const core::DMContainerMetadata& container, const core::ArtifactCellMetadata& properties) override;
  // The save's thumbnail and its project while it is chosen; nothing (zero size) when the project cannot be read.
  // The details are those the save's item told when chosen, shown after its project.
  Gtk::Widget* previewBuilder(Tsid saveCoordinateId, const core::ArtifactPreviewData& details,
                              const std::optional<core::ArtifactCellMetadata>& properties) override;
  Gtk::Widget* artifactPlaceholder(const std::optional<core::ArtifactCellMetadata>& properties,
                                   core::ArtifactCreatedCallback created) override;
  Gtk::Widget* selectableItemBuilder(const core::ArtifactMetadata& item, core::ArtifactItemSelected onSelected,
                                     bool isSelected = false) override;
  void setPlayerBuilder(PresentationSavePlayerBuilder builder) { playerBuilder_ = std::move(builder); }
  // The cell's settings; none without a map, a failure for a map without a boolean "show_description".
  static std::optional<PresentationDynamicColumnMetadata> metadataOf(const std::optional<core::MetadataMap>& map);
  static core::MetadataMap mapOf(const PresentationDynamicColumnMetadata& metadata);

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
  PresentationSavePlayerBuilder playerBuilder_;
  platform::logging::Logger logger_{"PresentationDynamicColumn"};
};

}  // namespace veltra::match_analysis
