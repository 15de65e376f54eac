#pragma once
// The asset library's picture of one asset, chosen by its artifact coordinate (team logos, player photos). A new
// coordinate builds a new picture; the same one keeps the picture shown.
//
//   auto* logo = Gtk::make_managed<AssetImageWidget>(team.logoCoordinateId, assets, locale, 56, 56);
//   logo->setCoordinateId(otherTeam.logoCoordinateId);

#include <gtkmm/box.h>

#include <memory>
#include <optional>

#include "veltra/assets_manager/views/asset_pictures.h"

namespace veltra::match_analysis {

using platform::tsid::Tsid;

class AssetImageWidget : public Gtk::Box {
 public:
  AssetImageWidget(Tsid coordinateId, std::shared_ptr<assets_manager::AssetsManagerServicePrivate> service,
                   core::Locale locale, std::optional<int> width = std::nullopt,
                   std::optional<int> height = std::nullopt,
                   std::optional<assets_manager::PictureFit> fit = std::nullopt);

  const Tsid& coordinateId() const { return coordinateId_; }
  void setCoordinateId(Tsid coordinateId);
  // The picture over its own container; replaced when the coordinate changes.
  assets_manager::AssetsView& picture() { return *picture_; }

 private:
  void build();
  Tsid coordinateId_;
  std::shared_ptr<assets_manager::AssetsManagerServicePrivate> service_;
  core::Locale locale_;
  std::optional<int> width_, height_;
  assets_manager::PictureFit fit_;
  assets_manager::AssetsView* picture_ = nullptr;
};

}  // namespace veltra::match_analysis
