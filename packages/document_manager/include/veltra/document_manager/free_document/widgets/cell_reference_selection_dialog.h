#pragma once
// Picks the one artifact a reference cell points at: groups on the left, the chosen group's tiles in the middle,
// the chosen artifact's preview on the right. The dialog knows no module; the column type gives every piece.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "veltra/core/shared/models/artifact_models.h"
#include "veltra/core/shared/utils/instance_names.h"
#include "veltra/platform/async/future.h"
#include "veltra/platform/tsid/tsid.h"

namespace Gtk {
class Widget;
}

namespace veltra::core {
struct DynamicArtifactForReferenceColumnType;
}

namespace veltra::document_manager {

using platform::tsid::Tsid;

// The key under which the preview is handed the chosen artifact's reference metadata (a core::MetadataMap).
inline constexpr const char* kReferencePreviewMetadataKey = "metadata";

struct CellReferenceSelection {
  std::optional<core::MetadataMap> metadata;
  std::vector<Tsid> selectedItems;  // always exactly one

  friend bool operator==(const CellReferenceSelection&, const CellReferenceSelection&) = default;
};

// What the dialog holds apart from its widgets. The item referenced on opening stays chosen until the user picks
// another, and is chosen again, with its metadata, whenever the group holding it is shown.
class CellReferenceSelectionModel {
 public:
  CellReferenceSelectionModel(std::vector<Tsid> referenced, std::optional<core::MetadataMap> metadata);

  void categoriesLoaded(std::vector<core::ArtifactsCategory> categories);
  void categoriesFailed(std::string error);
  // After the categories: whether to look for the group holding the chosen item before showing any items.
  bool looksForSelectedCategory() const { return selectedItem_.has_value() && !categories_.empty(); }
  // That group was found with its items.
  void categoryFound(const core::ArtifactsCategory& category, std::vector<core::ArtifactMetadata> items);

  void startItems();
  void itemsLoaded(std::vector<core::ArtifactMetadata> items);
  void itemsFailed(std::string error);

  void selectCategory(const core::ArtifactsCategory& category);
  // An item chosen with the preview details and reference metadata its tile told. The referenced item chosen again
  // keeps them for when its group is shown again; another one forgets it.
  void selectItem(Tsid id, std::optional<core::MetadataMap> metadata, core::ArtifactPreviewData previewData = {});
  std::optional<CellReferenceSelection> confirm() const;

  bool loadingCategories() const { return loadingCategories_; }
  bool loadingItems() const { return loadingItems_; }
  const std::optional<std::vector<core::ArtifactsCategory>>& categories() const { return categoriesShown_; }
  const std::optional<core::ArtifactsCategory>& selectedCategory() const { return selectedCategory_; }
  const std::vector<core::ArtifactMetadata>& items() const { return items_; }
  const std::optional<Tsid>& selectedItem() const { return selectedItem_; }
  const std::optional<core::MetadataMap>& selectedMetadata() const { return selectedMetadata_; }
  // None until a tile told some.
  const std::optional<core::ArtifactPreviewData>& selectedPreviewData() const { return selectedPreviewData_; }
  const std::optional<std::string>& error() const { return error_; }

 private:
  void carry(std::vector<core::ArtifactMetadata>& items, Tsid id, const std::optional<core::MetadataMap>& metadata);

  std::optional<core::MetadataMap> given_;
  std::vector<core::ArtifactsCategory> categories_;
  std::optional<std::vector<core::ArtifactsCategory>> categoriesShown_;
  std::optional<core::ArtifactsCategory> selectedCategory_;
  std::vector<core::ArtifactMetadata> items_;
  std::optional<Tsid> selectedItem_;
  std::optional<core::MetadataMap> selectedMetadata_;
  std::optional<Tsid> initialItem_;
  std::optional<core::MetadataMap> initialMetadata_;
  std::optional<core::ArtifactPreviewData> selectedPreviewData_;
  std::optional<core::ArtifactPreviewData> initialPreviewData_;
  bool loadingCategories_ = true;
  bool loadingItems_ = false;
  std::optional<std::string> error_;
};

struct CellReferenceTexts {
  std::string title, projects, noProjects, noItems, loadingFailed, preview, nothingSelected, cancel, add;
};
// "Add " + the artifacts' name and the rest, in English or Portuguese.
CellReferenceTexts cellReferenceTexts(const std::string& artifactDisplayName, bool portuguese);

// Modal over the window of `context`: the chosen artifact with its reference metadata on "Add", none on "Cancel",
// Escape or the window's close.
platform::async::Future<std::optional<CellReferenceSelection>> showCellReferenceSelectionDialog(
    Gtk::Widget& context, std::shared_ptr<core::DynamicArtifactForReferenceColumnType> columnType,
    std::vector<Tsid> referenced, std::optional<core::MetadataMap> metadata, bool portuguese = false);

// The same answer in the shape the reference cell stores: the ids and the metadata as one JSON object.
platform::async::Future<std::optional<std::pair<std::vector<Tsid>, std::optional<nlohmann::json>>>>
showCellReferenceSelectionDialogForCell(Gtk::Widget& context,
                                        std::shared_ptr<core::DynamicArtifactForReferenceColumnType> columnType,
                                        std::vector<Tsid> referenced, std::optional<nlohmann::json> metadata,
                                        bool portuguese = false);

}  // namespace veltra::document_manager
