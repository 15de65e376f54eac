#include "veltra/match_analysis/dashboard_settings/teams/player_avatar.h"

#include <gdkmm/general.h>
#include <gdkmm/pixbufloader.h>

#include <algorithm>
#include <cmath>

#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/match_analysis/covering_picture.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/ui/svg.h"

namespace veltra::match_analysis {

namespace {

// Read once; a missing file leaves a plain grey disc.
const std::optional<platform::ui::SvgPicture>& placeholderPicture() {
  static const std::optional<platform::ui::SvgPicture> picture = []() -> std::optional<platform::ui::SvgPicture> {
    try {
      return platform::ui::SvgPicture::fromFile(core::assetFile(PlayerAvatar::kPlaceholderAsset));
    } catch (const std::exception& e) {
      platform::logging::Logger("PlayerAvatar").warning(std::string("No placeholder picture: ") + e.what());
      return std::nullopt;
    }
  }();
  return picture;
}

}  // namespace

PlayerAvatar::PlayerAvatar(std::optional<platform::tsid::Tsid> photoCoordinateId, int size, Thumbnails thumbnails)
    : size_(size) {
  set_name("ma_player_avatar");
  set_size_request(size, size);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  if (!photoCoordinateId || !thumbnails) return;
  std::weak_ptr<bool> alive = alive_;
  const auto coordinate = *photoCoordinateId;
  platform::async::Future<std::optional<std::vector<std::uint8_t>>> pending;
  try {
    pending = thumbnails(coordinate);
  } catch (const std::exception& e) {
    platform::logging::Logger("PlayerAvatar").warning("No photo for coordinate " + coordinate.toDecimal() + ": " + e.what());
    return;
  }
  pending.onComplete([this, alive, coordinate](const platform::async::Future<std::optional<std::vector<std::uint8_t>>>& done) {
    if (alive.expired()) return;
    // A photo that cannot be read leaves the placeholder.
    if (done.hasError()) {
      platform::logging::Logger("PlayerAvatar").warning("No photo for coordinate " + coordinate.toDecimal());
    } else if (done.result()) {
      show(*done.result());
    }
  });
}

PlayerAvatar::~PlayerAvatar() { alive_.reset(); }

void PlayerAvatar::show(const std::vector<std::uint8_t>& bytes) {
  // Covering the circle's square: the longer side is cut evenly at both ends when drawn.
  auto covering = coveringPicture(bytes, size_);
  if (!covering) return;
  covering_ = covering;
  queue_draw();
}

bool PlayerAvatar::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double left = (get_allocated_width() - size_) / 2.0, top = (get_allocated_height() - size_) / 2.0;
  const double r = size_ / 2.0;
  cr->translate(left, top);
  if (covering_) {
    cr->arc(r, r, r, 0, 2 * M_PI);
    cr->clip();
    Gdk::Cairo::set_source_pixbuf(cr, covering_, (size_ - covering_->get_width()) / 2.0,
                                  (size_ - covering_->get_height()) / 2.0);
    cr->paint();
    return true;
  }
  if (const auto& picture = placeholderPicture()) {
    picture->draw(cr->cobj(), 0, 0, size_, size_);
    return true;
  }
  cr->arc(r, r, r, 0, 2 * M_PI);
  cr->set_source_rgb(0.77, 0.78, 0.77);
  cr->fill();
  return true;
}

}  // namespace veltra::match_analysis
