#include "veltra/match_analysis/dashboard_settings/asset_image_widget.h"

namespace veltra::match_analysis {

AssetImageWidget::AssetImageWidget(Tsid coordinateId,
                                   std::shared_ptr<assets_manager::AssetsManagerServicePrivate> service,
                                   core::Locale locale, std::optional<int> width, std::optional<int> height,
                                   std::optional<assets_manager::PictureFit> fit)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      coordinateId_(coordinateId),
      service_(std::move(service)),
      locale_(std::move(locale)),
      width_(width),
      height_(height),
      fit_(fit.value_or(assets_manager::PictureFit::cover)) {
  set_name("asset_image");
  build();
}

void AssetImageWidget::setCoordinateId(Tsid coordinateId) {
  if (coordinateId == coordinateId_) return;
  coordinateId_ = coordinateId;
  // The old picture's container goes with it, so a late answer for the old asset is never shown.
  delete picture_;
  picture_ = nullptr;
  build();
}

void AssetImageWidget::build() {
  picture_ = Gtk::make_managed<assets_manager::AssetsView>(coordinateId_, service_, locale_, height_, width_, fit_);
  pack_start(*picture_, true, true);
  picture_->show_all();
}

}  // namespace veltra::match_analysis
