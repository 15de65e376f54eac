#include "annotate_video_cut/widgets/annotations_timeline/timeline_bar.h"

#include <algorithm>
#include <cmath>

#include "annotate_video_cut/widgets/annotations_timeline/timeline_time_format.h"

namespace veltra::match_analysis::annotate {

Rect TimelineBarGeometry::barRect(const TimelineScene& scene, const TimelineMetrics& m, const TimelineBarValues& barValues) {
  double left = scene.xOf(barValues.start);
  double right = scene.xOf(barValues.end);
  if (right - left < m.minBarWidth) {
    double mid = (left + right) / 2;
    left = mid - m.minBarWidth / 2;
    right = mid + m.minBarWidth / 2;
  }
  double lift = barValues.lifted ? 3 : 0;
  double top = (m.rowHeight - m.barHeight) / 2 - lift;
  return {left, top, right - left, m.barHeight};
}

std::vector<TimelineBarPiece> TimelineBarGeometry::pieces(const Rect& bar, double g, double l) {
  std::vector<TimelineBarPiece> out;
  double left = bar.left, right = bar.right();
  auto add = [&](double a, double b, bool inside) {
    out.push_back({Rect{a, bar.top, b - a, bar.height}, inside, std::fabs(a - left) <= 0.5,
                   std::fabs(b - right) <= 0.5});
  };
  if (g > left) add(left, std::min(g, right), false);
  double a = std::max(left, g), b = std::min(right, l);
  if (b > a) add(a, b, true);
  if (l < right) add(std::max(left, l), right, false);
  return out;
}

std::optional<std::size_t> TimelineBarGeometry::labelPiece(const std::vector<TimelineBarPiece>& pieces) {
  std::optional<std::size_t> inside, any;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    double w = pieces[i].rect.width;
    if (w < 40) continue;
    if (!any || w > pieces[*any].rect.width) any = i;
    if (pieces[i].inside && (!inside || w > pieces[*inside].rect.width)) inside = i;
  }
  return inside ? inside : any;
}

std::optional<BarDragMode> TimelineBarGeometry::hitMode(double x, double left, double right, bool selected,
                                                        const TimelineMetrics& m) {
  if (selected) {
    if (std::fabs(x - left) <= m.edgeHitWidth / 2) return BarDragMode::start;
    if (std::fabs(x - right) <= m.edgeHitWidth / 2) return BarDragMode::end;
  }
  double mid = (left + right) / 2;
  double from = std::min(left, mid - m.minBarWidth / 2);
  double to = std::max(right, mid + m.minBarWidth / 2);
  if (x >= from && x <= to) return BarDragMode::move;
  return std::nullopt;
}

TimelineSpanValue TimelineBarGeometry::dragged(BarDragMode mode, TimelineSpanValue s, double delta) {
  if (!std::isfinite(delta)) delta = 0;
  switch (mode) {
    case BarDragMode::end:
      return {s.start, std::max(s.start + kMinimumBarSeconds, s.end + delta)};
    case BarDragMode::start:
      return {std::clamp(s.start + delta, 0.0, std::max(0.0, s.end - kMinimumBarSeconds)), s.end};
    case BarDragMode::move: {
      double start = std::max(0.0, s.start + delta);
      return {start, s.end + (start - s.start)};
    }
  }
  return s;
}

TimelineReadout TimelineBarGeometry::moveReadout(const CutTimeline& t, const TimelineStrings& strings,
                                                 TimelineSpanValue before, TimelineSpanValue after) {
  double a = t.anchorTimeOf(t.inPoint());
  TimelineSpan was = t.classify(before.start, before.end);
  TimelineSpan now = t.classify(after.start, after.end);
  TimelineReadoutTone tone = TimelineReadoutTone::neutral;
  std::string suffix;
  if (was == TimelineSpan::outside && now != TimelineSpan::outside) {
    tone = TimelineReadoutTone::backInCut;
    suffix = strings.backInCut;
  } else if (now == TimelineSpan::outside) {
    tone = TimelineReadoutTone::outsideCut;
    suffix = strings.outsideCut;
  }
  std::string text = TimelineTimeFormat::cutTimePrecise(before.start - a) + " \u2192 " +
                     TimelineTimeFormat::cutTimePrecise(after.start - a);
  if (!suffix.empty()) text += " \u00b7 " + suffix;
  return {after.start, text, tone};
}

TimelineBarTooltip TimelineBarGeometry::edgeTooltip(const CutTimeline& t, const TimelineStrings& strings,
                                                    BarDragMode mode, TimelineSpanValue shown) {
  bool start = mode == BarDragMode::start;
  double at = start ? shown.start : shown.end;
  double a = t.anchorTimeOf(t.inPoint());
  const std::string& label = start ? strings.startLabel : strings.endLabel;
  std::string cut = TimelineTimeFormat::cutTimePrecise(at - a);
  std::string match = TimelineTimeFormat::matchTimePrecise(t.videoTimeAt(at));
  std::string text = t.pauseAt(at) ? strings.edgeFrozenOn(label, cut, match) : strings.edgeAtMatch(label, cut, match);
  return {start ? TimelineBarEdge::start : TimelineBarEdge::end, text};
}

long long TimelineBarGeometry::millisecondsOf(double seconds) {
  if (!std::isfinite(seconds)) return 0;
  return std::llround(std::clamp(seconds * 1000, -9e15, 9e15));
}

}  // namespace veltra::match_analysis::annotate
