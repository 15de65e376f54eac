#pragma once
// The presentation timeline's lengths, drawn at 50 units per second of presentation time: the ruler, the tiles,
// where a pointer on the ruler seeks to, and where the playhead stands. Pure values, so the band's views only draw.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "presentation/models/playable_annotated.h"

namespace veltra::match_analysis::presentation {

struct PresentationTimelineConfigurations {
  double pixelsPerSecond = 50;
  friend bool operator==(const PresentationTimelineConfigurations&, const PresentationTimelineConfigurations&) = default;
};

// How a tile's icon, name and current border are coloured.
enum class TileStateColor { none, primary, outline };

struct PresentationTimelineGeometry {
  static constexpr double kRulerTail = 16;         // space after the last second
  static constexpr double kOverflowWidth = 200;    // narrower tiles show the compact content and a pop-up
  static constexpr double kIndicatorLine = 4;      // half the indicator's box
  static constexpr double kIndicatorGrabMargin = 12;
  static constexpr double kTriangleHalfWidth = 3;

  PresentationTimelineConfigurations configurations;

  // The total in seconds (millisecond precision), rounded up.
  std::int64_t secondsCount(Microseconds total) const;
  double timelineWidth(Microseconds total) const { return double(secondsCount(total)) * configurations.pixelsPerSecond; }
  double contentWidth(Microseconds total) const { return timelineWidth(total) + kRulerTail; }
  // The ruler's labels, one per second: 0:00, 0:01, ...
  std::vector<std::string> rulerLabels(Microseconds total) const;
  double tileWidth(Microseconds cutDuration) const;
  bool isOverflowed(double width) const { return width < kOverflowWidth; }
  // Where a press or drag at `x` on the ruler goes; none outside the timeline (the tail included).
  std::optional<Microseconds> targetAt(double x, Microseconds total) const;
  // The left edge of the playhead's box, so that its line's centre stands at `position`.
  double progressIndicatorLeft(Microseconds position) const;
  // A playhead drag of `dx` units from `current`; the controller clamps it.
  Microseconds playheadDragTarget(Microseconds current, double dx) const;
  // The pop-up's pointer: under the middle of the tile.
  static double triangleOffset(double cardLeft, double cardWidth, double stackLeft) {
    return cardLeft + cardWidth / 2 - stackLeft - kTriangleHalfWidth;
  }
  // Both entries of one video cut are current together.
  static bool isCurrent(const PlayableAnnotated& tile, const PlayableAnnotatedPtr& current) {
    return current && tile.videoCutId() == current->videoCutId();
  }
  static TileStateColor stateColor(const PlayableAnnotated& tile, const PlayableAnnotatedPtr& current);
};

}  // namespace veltra::match_analysis::presentation
