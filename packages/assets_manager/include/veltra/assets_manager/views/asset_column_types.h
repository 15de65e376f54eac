#pragma once
// The two column kinds of users' tables that hold assets, one for images and one for videos: their cells show the
// asset of the cell's coordinate, their lists offer the library's assets of the kind, and the picker is the
// library's chooser limited to the kind, one asset at a time.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "veltra/assets_manager/views/assets_views.h"
#include "veltra/core/shared/utils/instance_names.h"

namespace veltra::assets_manager {

class AssetsColumnType final : public core::DynamicArtifactForReferenceColumnType {
 public:
  using ServiceLookup = std::function<std::shared_ptr<AssetsManagerServicePrivate>()>;
  using LocaleLookup = std::function<core::Locale()>;
  // `type` is image or video; the service and the language are looked up each time they are needed.
  AssetsColumnType(AssetType type, ServiceLookup service, LocaleLookup locale);

  AssetType type() const { return type_; }
  std::string artifactDisplayName() const override;
  std::optional<core::IconData> icon() const override;
  // "Add image" or "Add video" in the application's language.
  std::string placeholderText() const;
  // The chooser for one asset of the kind, over the window of `context`; the coordinates of the chosen assets
  // (those without one left out), none when it is dismissed.
  Future<std::vector<Tsid>> pick(Gtk::Widget& context);

  Gtk::Widget* builder(const core::DMContainerMetadata& container, const core::ArtifactCellMetadata&) override;
  // The asset with the details its item told when chosen.
  Gtk::Widget* previewBuilder(Tsid coordinateId, const core::ArtifactPreviewData& details,
                              const std::optional<core::ArtifactCellMetadata>&) override;
  Gtk::Widget* artifactPlaceholder(const std::optional<core::ArtifactCellMetadata>&,
                                   core::ArtifactCreatedCallback) override;
  // The asset's card; a tap tells its details, no metadata, and its coordinate.
  Gtk::Widget* selectableItemBuilder(const core::ArtifactMetadata& metadata, core::ArtifactItemSelected onSelected,
                                     bool isSelected = false) override;
  // "Name" and "Date" ("Nome", "Data" in Portuguese): the name, and the date as "5 março", empty when it has none.
  core::ArtifactPreviewData itemDetails(const core::ArtifactMetadata& metadata) const;
  Future<std::vector<core::ArtifactMetadata>> artifactsCategoryItems() override;

 private:
  AssetType type_;
  ServiceLookup service_;
  LocaleLookup locale_;
};

}  // namespace veltra::assets_manager
