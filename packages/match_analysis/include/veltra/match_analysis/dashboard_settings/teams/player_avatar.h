#pragma once
// A player's round picture: the photo's thumbnail from the asset library covering a circle of the given size, or
// the placeholder figure without a photo, while it loads and when it cannot be read.

#include <gdkmm/pixbuf.h>
#include <gtkmm/drawingarea.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "veltra/platform/async/future.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::match_analysis {

class PlayerAvatar : public Gtk::DrawingArea {
 public:
  static constexpr const char* kPlaceholderAsset = "assets/packages/match_analysis/assets/icons/player_avatar.svg";
  // The encoded thumbnail of an asset coordinate, none when it has none.
  using Thumbnails = std::function<platform::async::Future<std::optional<std::vector<std::uint8_t>>>(platform::tsid::Tsid)>;
  PlayerAvatar(std::optional<platform::tsid::Tsid> photoCoordinateId, int size, Thumbnails thumbnails);
  ~PlayerAvatar() override;
  int size() const { return size_; }
  // The photo is drawn, not the placeholder.
  bool showsPhoto() const { return static_cast<bool>(covering_); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void show(const std::vector<std::uint8_t>& bytes);
  int size_;
  Glib::RefPtr<Gdk::Pixbuf> covering_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::match_analysis
