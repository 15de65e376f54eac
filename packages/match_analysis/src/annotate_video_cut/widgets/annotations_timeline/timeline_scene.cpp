#include "annotate_video_cut/widgets/annotations_timeline/timeline_scene.h"

#include <algorithm>
#include <cmath>

#include "annotate_video_cut/widgets/annotations_timeline/timeline_time_format.h"

namespace veltra::match_analysis::annotate {

namespace {

double clampPixels(double pps) {
  if (std::isnan(pps)) return kTimelineMinPixelsPerSecond;
  return std::clamp(pps, kTimelineMinPixelsPerSecond, kTimelineMaxPixelsPerSecond);
}

// More ticks than any screen can show: a guard against absurd ranges, never reached by a laid-out ruler.
constexpr double kMaxTicks = 20000;

}  // namespace

TimelineScene::TimelineScene(CutTimeline stored, double zoom)
    : stored_(std::move(stored)),
      pixelsPerSecond_(zoom * kTimelinePixelsPerZoom),
      viewStart_(stored_.anchorTimeOf(stored_.inPoint()) - 1.5) {}

CutTimeline TimelineScene::build() const {
  CutTimeline t = stored_;
  if (pausePreview_) {
    std::vector<TimelinePauseRef> list;
    for (const auto& p : stored_.pauses()) {
      // The dragged pause's stored self gives way to its preview; a pause without an id is never the dragged one,
      // so an id-less preview leaves every stored pause in place.
      if (p->id() && p->id() == pausePreview_->id()) continue;
      if (othersRemap_) {
        double start = othersRemap_(p->start(), false);
        double end = othersRemap_(p->start() + p->duration(), true);
        list.push_back(p->copyWith(start, end - start));
      } else {
        list.push_back(p);
      }
    }
    list.push_back(pausePreview_);
    t = stored_.withPauses(std::move(list));
  }
  if (trimIn_ || trimOut_) t = t.withTrim(trimIn_, trimOut_);
  return t;
}

const CutTimeline& TimelineScene::timeline() const {
  if (!remapped_) {
    remapped_ = build();
    anchorIn_ = remapped_->anchorTimeOf(remapped_->inPoint());
    anchorOut_ = remapped_->anchorOut();
  }
  return *remapped_;
}

double TimelineScene::anchorIn() const {
  timeline();
  return anchorIn_;
}

double TimelineScene::anchorOutPoint() const {
  timeline();
  return anchorOut_;
}

bool TimelineScene::isTrimmed() const {
  const auto& t = timeline();
  return t.inPoint() != stored_.inPoint() || t.outPoint() != stored_.outPoint();
}

void TimelineScene::changed(bool dropCache) {
  if (dropCache) remapped_.reset();
  // A listener may remove itself or others while it runs.
  std::vector<int> ids;
  for (auto& [id, _] : listeners_) ids.push_back(id);
  for (int id : ids) {
    auto it = listeners_.find(id);
    if (it != listeners_.end()) {
      auto fn = it->second;
      fn();
    }
  }
}

void TimelineScene::clampView() {
  const auto& t = timeline();
  double w = visibleSeconds();
  double low = t.anchorStart() - w / 2;
  double high = std::max(low, t.anchorEnd() - w / 2);
  if (std::isnan(viewStart_)) viewStart_ = low;
  viewStart_ = std::clamp(viewStart_, low, high);
}

void TimelineScene::setWidth(double width) {
  if (!std::isfinite(width) || width < 0) width = 0;
  if (width == width_) return;
  width_ = width;
  changed(false);
}

void TimelineScene::panBy(double dx) {
  if (!std::isfinite(dx)) return;
  viewStart_ += dx / pixelsPerSecond_;
  clampView();
  changed(false);
}

void TimelineScene::zoomBy(double factor, double focalX) {
  if (!std::isfinite(factor) || factor <= 0 || !std::isfinite(focalX)) return;
  double old = pixelsPerSecond_;
  double next = clampPixels(old * factor);
  pixelsPerSecond_ = next;
  viewStart_ += focalX / old - focalX / next;
  clampView();
  changed(false);
}

void TimelineScene::setZoom(double zoom) {
  if (!std::isfinite(zoom)) return;
  double next = clampPixels(zoom * kTimelinePixelsPerZoom);
  if (next == pixelsPerSecond_) return;
  pixelsPerSecond_ = next;
  clampView();
  changed(false);
}

void TimelineScene::fitCut() {
  if (width_ <= 0) return;
  const auto& t = timeline();
  double a = t.anchorTimeOf(t.inPoint());
  double b = t.anchorOut();
  pixelsPerSecond_ = clampPixels(width_ / (b - a + 3));
  viewStart_ = a - 1.5;
  clampView();
  changed(false);
}

void TimelineScene::reveal(double t) {
  if (width_ <= 0 || !std::isfinite(t)) return;
  if (viewStart_ <= t && t <= viewEnd()) return;
  viewStart_ = t > viewEnd() ? t - visibleSeconds() : t;
  clampView();
  changed(false);
}

void TimelineScene::centreOn(double t) {
  if (!std::isfinite(t)) return;
  viewStart_ = t - visibleSeconds() / 2;
  clampView();
  changed(false);
}

void TimelineScene::setStored(CutTimeline timeline) {
  if (timeline == stored_) return;
  bool pointsMoved = timeline.inPoint() != stored_.inPoint() || timeline.outPoint() != stored_.outPoint();
  stored_ = std::move(timeline);
  pausePreview_.reset();
  othersRemap_ = nullptr;
  if (pointsMoved) {
    trimIn_.reset();
    trimOut_.reset();
  }
  changed(true);
}

void TimelineScene::previewPause(TimelinePauseRef pause, PauseRemap othersRemap) {
  pausePreview_ = std::move(pause);
  othersRemap_ = std::move(othersRemap);
  changed(true);
}

void TimelineScene::clearPausePreview() {
  pausePreview_.reset();
  othersRemap_ = nullptr;
  changed(true);
}

void TimelineScene::startTrimDrag(TrimEdge edge) {
  const auto& t = timeline();
  trimDrag_ = TrimDrag{edge, edge == TrimEdge::trimIn ? t.inPoint() : t.outPoint()};
  changed(true);
}

void TimelineScene::updateTrim(TrimEdge edge, std::optional<double> frameRate, double t) {
  if (!std::isfinite(t)) return;
  if (frameRate && *frameRate > 0 && std::isfinite(*frameRate)) t = std::round(t * *frameRate) / *frameRate;
  CutTimeline trimmed = edge == TrimEdge::trimIn ? timeline().withTrim(t, std::nullopt)
                                                 : timeline().withTrim(std::nullopt, t);
  trimIn_ = trimmed.inPoint();
  trimOut_ = trimmed.outPoint();
  changed(true);
}

void TimelineScene::endTrimDrag() {
  trimDrag_.reset();
  changed(true);
}

void TimelineScene::resetTrim() {
  trimIn_.reset();
  trimOut_.reset();
  changed(true);
}

void TimelineScene::setReadout(std::optional<TimelineReadout> readout) {
  readout_ = std::move(readout);
  changed(false);
}

int TimelineScene::addListener(std::function<void()> listener) {
  int id = nextListener_++;
  listeners_.emplace(id, std::move(listener));
  return id;
}

void TimelineScene::removeListener(int id) { listeners_.erase(id); }

std::vector<TimelineTick> TimelineTickPlanner::plan(const CutTimeline& timeline, double pps, double from, double to) {
  std::vector<TimelineTick> ticks;
  if (!std::isfinite(pps) || pps <= 0 || !std::isfinite(from) || !std::isfinite(to) || to < from) return ticks;
  double step, labelEvery;
  if (pps >= 100) {
    step = 0.5, labelEvery = 1;
  } else if (pps >= 30) {
    step = 1, labelEvery = 1;
  } else if (pps >= 12) {
    step = 2, labelEvery = 2;
  } else if (pps >= 4) {
    step = 15, labelEvery = 15;
  } else {
    step = 60, labelEvery = 60;
  }
  double a = timeline.anchorTimeOf(timeline.inPoint());
  double b = timeline.anchorOut();
  if (!std::isfinite(a)) return ticks;
  double first = std::floor((from - a) / step);
  double last = std::ceil((to - a) / step);
  if (last - first > kMaxTicks) return ticks;
  auto every = static_cast<long long>(std::llround(labelEvery / step));
  for (auto i = static_cast<long long>(first); i <= static_cast<long long>(last); ++i) {
    double t = a + static_cast<double>(i) * step;
    TimelineTick tick{t, std::nullopt, std::nullopt};
    if (((i % every) + every) % every == 0) {
      bool inside = a - kTimelineEpsilon <= t && t <= b + kTimelineEpsilon;
      auto p = timeline.pauseAt(t);
      if (inside && !p) {
        tick.label = TimelineTimeFormat::cutTime(t - a);
        tick.kind = TimelineTickLabelKind::cut;
      } else if (inside && p && pps >= 30) {
        tick.label = TimelineTimeFormat::freezeOffset(t - p->start());
        tick.kind = TimelineTickLabelKind::freeze;
      } else if (!inside && !p) {
        tick.label = TimelineTimeFormat::matchTime(timeline.videoTimeAt(t));
        tick.kind = TimelineTickLabelKind::match;
      }
    }
    ticks.push_back(std::move(tick));
  }
  return ticks;
}

double TimelineRulerGeometry::lineX(TrimEdge edge) const {
  return scene_.xOf(edge == TrimEdge::trimIn ? scene_.anchorIn() : scene_.anchorOutPoint());
}

Rect TimelineRulerGeometry::tabRect(TrimEdge edge) const {
  double x = lineX(edge);
  double tab = theme_.metrics.trimTabWidth;
  double h = rulerHeight();
  return edge == TrimEdge::trimIn ? Rect{x, 0, tab, h} : Rect{x - tab, 0, tab, h};
}

std::string TimelineRulerGeometry::flagLabel(TrimEdge edge) const {
  const auto& t = timeline();
  double point = edge == TrimEdge::trimIn ? t.inPoint() : t.outPoint();
  std::string text = (edge == TrimEdge::trimIn ? strings_.inLabel : strings_.outLabel) + " " +
                     TimelineTimeFormat::matchTimePrecise(point);
  if (isDragging(edge)) text += " \u00b7 " + TimelineTimeFormat::delta(point - scene_.trimDrag()->startValue);
  return text;
}

TimelineText TimelineRulerGeometry::flagText(TrimEdge edge) const {
  Argb colour = isDragging(edge) ? theme_.onTrimAccent : theme_.trimText;
  return TimelineText::of(flagLabel(edge), theme_.textStyle(colour, theme_.metrics.flagFontSize, 600));
}

std::vector<TrimFlagLayout> TimelineRulerGeometry::flags() const {
  double tab = theme_.metrics.trimTabWidth;
  double h = rulerHeight();
  TimelineText in = flagText(TrimEdge::trimIn);
  TimelineText out = flagText(TrimEdge::trimOut);
  double wIn = in.width() + tab;
  double wOut = out.width() + tab;
  double xIn = lineX(TrimEdge::trimIn);
  double xOut = lineX(TrimEdge::trimOut);
  double top = 1;
  double height = h / 2 - 2;
  Rect inRect, outRect;
  if (xOut - xIn >= wIn + wOut + 2 * tab + 8) {
    inRect = {xIn + tab + 2, top, wIn, height};
    outRect = {xOut - tab - 2 - wOut, top, wOut, height};
  } else {
    inRect = {xIn - 2 - wIn, top, wIn, height};
    outRect = {xOut + 2, top, wOut, height};
  }
  return {TrimFlagLayout{inRect, std::move(in)}, TrimFlagLayout{outRect, std::move(out)}};
}

Rect TimelineRulerGeometry::pauseChipRect(const TimelinePause& pause) const {
  double h = rulerHeight();
  double chip = theme_.metrics.pauseChipHeight;
  double width = std::max(pause.duration() * scene_.pixelsPerSecond(), 2 * theme_.metrics.trimTabWidth);
  double top = h / 2 + (h / 2 - chip) / 2;
  return {scene_.xOf(pause.start()), top, width, chip};
}

std::optional<TrimEdge> TimelineRulerGeometry::trimEdgeAt(Vec2 point) const {
  for (TrimEdge edge : {TrimEdge::trimIn, TrimEdge::trimOut}) {
    if (inflate(tabRect(edge), 4).contains(point)) return edge;
  }
  return std::nullopt;
}

std::optional<TimelineRulerGeometry::PauseHit> TimelineRulerGeometry::pauseAt(Vec2 point) const {
  const auto& pauses = timeline().pauses();
  for (auto it = pauses.rbegin(); it != pauses.rend(); ++it) {
    Rect grown = inflate(pauseChipRect(**it), 2);
    if (grown.contains(point)) return PauseHit{*it, point.x >= grown.right() - 6 - 2};
  }
  return std::nullopt;
}

Rect TimelineRulerGeometry::playheadFlagRect(double x, double width) const {
  std::vector<Rect> trimFlags, pauseChips;
  for (const auto& flag : flags()) trimFlags.push_back(flag.rect);
  for (const auto& pause : timeline().pauses()) pauseChips.push_back(pauseChipRect(*pause));
  return placePlayheadFlag(x, width, rulerHeight(), trimFlags, pauseChips);
}

Rect TimelineRulerGeometry::placePlayheadFlag(double x, double width, double rulerHeight,
                                              const std::vector<Rect>& trimFlags,
                                              const std::vector<Rect>& pauseChips) {
  auto clearOf = [](const Rect& box, const std::vector<Rect>& others) {
    return std::none_of(others.begin(), others.end(), [&](const Rect& r) { return overlaps(box, inflate(r, 2)); });
  };
  double height = rulerHeight / 2 - 2;
  Rect upper{x - width / 2, 1, width, height};
  if (clearOf(upper, trimFlags)) return upper;
  Rect lower{upper.left, rulerHeight / 2 + 1, width, height};
  if (clearOf(lower, pauseChips) && clearOf(lower, trimFlags)) return lower;
  // Both lanes taken over the line (a pause that starts at a trim edge): beside the line, before it or after it.
  for (double top : {upper.top, lower.top}) {
    for (double left : {x - 2 - width, x + 2}) {
      Rect beside{left, top, width, height};
      if (clearOf(beside, trimFlags) && clearOf(beside, pauseChips)) return beside;
    }
  }
  return upper;
}

}  // namespace veltra::match_analysis::annotate
