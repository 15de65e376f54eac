#include "presentation/widgets/timeline_geometry.h"

#include <cmath>

#include "veltra/match_analysis/utils.h"

namespace veltra::match_analysis::presentation {

namespace {

double secondsWithMilliseconds(Microseconds d) { return double(d.count() / 1000) / 1000.0; }

}  // namespace

std::int64_t PresentationTimelineGeometry::secondsCount(Microseconds total) const {
  auto ms = total.count() / 1000;
  if (ms <= 0) return 0;
  return (ms + 999) / 1000;
}

std::vector<std::string> PresentationTimelineGeometry::rulerLabels(Microseconds total) const {
  std::vector<std::string> labels;
  for (std::int64_t s = 0; s < secondsCount(total); ++s) labels.push_back(toMss(std::chrono::seconds(s)));
  return labels;
}

double PresentationTimelineGeometry::tileWidth(Microseconds cutDuration) const {
  return secondsWithMilliseconds(cutDuration) * configurations.pixelsPerSecond;
}

std::optional<Microseconds> PresentationTimelineGeometry::targetAt(double x, Microseconds total) const {
  if (x < 0 || x > timelineWidth(total)) return std::nullopt;
  return Microseconds(static_cast<std::int64_t>(x / configurations.pixelsPerSecond * 1e6));
}

double PresentationTimelineGeometry::progressIndicatorLeft(Microseconds position) const {
  return double(position.count()) / 1e6 * configurations.pixelsPerSecond - kIndicatorLine - kIndicatorGrabMargin;
}

Microseconds PresentationTimelineGeometry::playheadDragTarget(Microseconds current, double dx) const {
  return current + Microseconds(static_cast<std::int64_t>(dx / configurations.pixelsPerSecond * 1e6));
}

TileStateColor PresentationTimelineGeometry::stateColor(const PlayableAnnotated& tile,
                                                        const PlayableAnnotatedPtr& current) {
  if (!tile.assetLocation()) return TileStateColor::outline;
  return isCurrent(tile, current) ? TileStateColor::primary : TileStateColor::none;
}

}  // namespace veltra::match_analysis::presentation
