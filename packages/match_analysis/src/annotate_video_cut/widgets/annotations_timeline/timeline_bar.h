#pragma once
// One annotation or group bar on its track: where it is drawn, how it splits at the cut's edges, which piece
// carries the label, what a pointer at x grabs, and the span a drag gives.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "annotate_video_cut/widgets/annotations_timeline/timeline_scene.h"

namespace veltra::match_analysis::annotate {

struct TimelineSpanValue {
  double start;
  double end;
  bool operator==(const TimelineSpanValue&) const = default;
};

struct TimelineBarTooltip {
  TimelineBarEdge edge;
  std::string text;
  bool operator==(const TimelineBarTooltip&) const = default;
};

struct TimelineBarValues {
  double start = 0;  // anchor seconds
  double end = 0;
  Argb color = 0xFF888888;
  std::string label;
  bool selected = false;
  bool lifted = false;
  std::optional<TimelineSpanValue> ghostSpan;
  std::optional<TimelineBarTooltip> tooltip;
  bool showHandles = true;
  bool operator==(const TimelineBarValues&) const = default;
};

struct TimelineBarPiece {
  Rect rect;
  bool inside;
  bool roundStart;
  bool roundEnd;
};

enum class BarDragMode { move, start, end };

inline constexpr double kMinimumBarSeconds = 0.101;

struct TimelineBarGeometry {
  // The bar in track coordinates; narrow bars are widened about their centre, a lifted bar is raised 3 px.
  static Rect barRect(const TimelineScene& scene, const TimelineMetrics& metrics, const TimelineBarValues& barValues);
  // Split at the in point (x `inX`) and the out point (x `outX`): outside, inside, outside, empty ones left out.
  static std::vector<TimelineBarPiece> pieces(const Rect& bar, double inX, double outX);
  // Among pieces at least 40 px wide the widest inside one, else the widest; ties keep the earlier.
  static std::optional<std::size_t> labelPiece(const std::vector<TimelineBarPiece>& pieces);
  // What a pointer at x grabs of a bar shown from x `left` to x `right`; edges only once the bar is selected.
  static std::optional<BarDragMode> hitMode(double x, double left, double right, bool selected,
                                            const TimelineMetrics& metrics);
  // The span after dragging the stored span by `delta` seconds.
  static TimelineSpanValue dragged(BarDragMode mode, TimelineSpanValue stored, double delta);
  // The readout shown above the tracks while a bar moves.
  static TimelineReadout moveReadout(const CutTimeline& timeline, const TimelineStrings& strings,
                                     TimelineSpanValue before, TimelineSpanValue after);
  static TimelineBarTooltip edgeTooltip(const CutTimeline& timeline, const TimelineStrings& strings, BarDragMode mode,
                                        TimelineSpanValue shown);
  // Seconds to whole milliseconds, as the bars hand times to the editor.
  static long long millisecondsOf(double seconds);
};

}  // namespace veltra::match_analysis::annotate
