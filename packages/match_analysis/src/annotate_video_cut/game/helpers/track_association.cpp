#include "annotate_video_cut/game/helpers/track_association.h"

#include <algorithm>

namespace veltra::match_analysis::game {

InactiveTrackAssociationSurface& InactiveTrackAssociationSurface::instance() {
  static InactiveTrackAssociationSurface surface;
  return surface;
}

std::vector<InterpolatedBox> TrackDataStore::getVisibleBoxes(double t) const {
  std::vector<InterpolatedBox> out;
  for (auto& [id, kfs] : tracks) {
    if (kfs.empty() || t < kfs.front().moment || t > kfs.back().moment) continue;
    auto it = std::lower_bound(kfs.begin(), kfs.end(), t, [](const TrackKeyframe& k, double m) { return k.moment < m; });
    std::size_t i = static_cast<std::size_t>(it - kfs.begin());
    TrackKeyframe k = kfs[i];
    if (!(kfs[i].moment == t || i == 0)) {
      const auto& a = kfs[i - 1];
      const auto& b = kfs[i];
      double span = b.moment - a.moment;
      double f = span == 0 ? 0 : (t - a.moment) / span;
      auto l = [f](double x, double y) { return x + (y - x) * f; };
      k = {t, l(a.left, b.left), l(a.top, b.top), l(a.width, b.width), l(a.height, b.height)};
    }
    double left = k.left * videoSize.x, top = k.top * videoSize.y;
    out.push_back({id, left, top, left + k.width * videoSize.x, top + k.height * videoSize.y});
  }
  return out;
}

std::optional<std::string> TrackAssociationZone::resolve(const std::vector<InterpolatedBox>& boxes, Vec2 p) {
  auto search = [&](bool grown) -> std::optional<std::string> {
    const InterpolatedBox* best = nullptr;
    for (auto& b : boxes) {
      double g = grown ? (b.right - b.left) / 4 : 0;
      if (p.x >= b.left - g && p.x < b.right + g && p.y >= b.top - g && p.y < b.bottom + g) {
        if (!best || b.bottom > best->bottom) best = &b;
      }
    }
    if (!best) return std::nullopt;
    return best->trackId;
  };
  if (auto id = search(false)) return id;
  return search(true);
}

Keyframes TrackBoundingBoxKeyframes::computePositions(Vec2 alignment, std::optional<Vec2> displacement) const {
  Keyframes out;
  for (auto& [m, corner] : positions) {
    Vec2 p = corner;
    if (auto s = sizes.find(m); s != sizes.end()) {
      p = corner + Vec2{s->second.x * ((alignment.x + 1) / 2), s->second.y * ((alignment.y + 1) / 2)};
    }
    if (displacement) p -= *displacement;
    out[m] = p;
  }
  return out;
}


void TrackAssociationLog::step(const std::string& message) {
  platform::logging::Logger("TrackAssociation").info("TRACK-ASSOC " + message);
}

void TrackAssociationLog::declined() {
  platform::logging::Logger("TrackAssociation").warning("TRACK-ASSOC drop ignored: the auto-tracking overlay is not active");
}

}  // namespace veltra::match_analysis::game
