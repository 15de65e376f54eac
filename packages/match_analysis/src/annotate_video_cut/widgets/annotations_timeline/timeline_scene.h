#pragma once
// The view model every timeline painter and view reads: the stored timeline of the cut, the previews of a trim or
// pause drag, the zoom, the scrolled position and the width of the track area. Geometry of the ruler (trim lines,
// tabs, flags, pause chips) and its ticks are pure functions of it.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "annotate_video_cut/models/cut_timeline.h"
#include "annotate_video_cut/widgets/annotations_timeline/timeline_text.h"
#include "annotate_video_cut/widgets/annotations_timeline/timeline_theme.h"
#include "veltra/platform/scene/geometry.h"

namespace veltra::match_analysis::annotate {

using platform::scene::Rect;
using platform::scene::Vec2;

enum class TrimEdge { trimIn, trimOut };
enum class TimelineTickLabelKind { cut, freeze, match };
enum class TimelineBarEdge { start, end };
enum class TimelineReadoutTone { neutral, freeze, outsideCut, backInCut };

inline constexpr double kTimelinePixelsPerZoom = 50;
inline constexpr double kTimelineMinPixelsPerSecond = 0.05;
inline constexpr double kTimelineMaxPixelsPerSecond = 400;

struct TrimDrag {
  TrimEdge edge;
  double startValue;  // the edge's in or out point when the drag began, video seconds
};

struct TimelineReadout {
  double time;  // anchor seconds, where it is centred
  std::string text;
  TimelineReadoutTone tone = TimelineReadoutTone::neutral;
  bool operator==(const TimelineReadout&) const = default;
};

struct TimelineTick {
  double time;
  std::optional<std::string> label;
  std::optional<TimelineTickLabelKind> kind;
  bool operator==(const TimelineTick&) const = default;
};

// How the other pauses move while one is dragged: (anchor time, is an end) to anchor time.
using PauseRemap = std::function<double(double, bool)>;

class TimelineScene {
 public:
  TimelineScene(CutTimeline stored, double zoom);
  TimelineScene(const TimelineScene&) = delete;
  TimelineScene& operator=(const TimelineScene&) = delete;

  const CutTimeline& stored() const { return stored_; }
  // The timeline as shown: stored, with the previews applied; built once between changes.
  const CutTimeline& timeline() const;
  // The shown timeline's in and out points in anchor time, built with it.
  double anchorIn() const;
  double anchorOutPoint() const;
  std::optional<double> trimIn() const { return trimIn_; }
  std::optional<double> trimOut() const { return trimOut_; }
  const TimelinePauseRef& pausePreview() const { return pausePreview_; }
  const std::optional<TrimDrag>& trimDrag() const { return trimDrag_; }
  const std::optional<TimelineReadout>& readout() const { return readout_; }

  double pixelsPerSecond() const { return pixelsPerSecond_; }
  double viewStart() const { return viewStart_; }
  double width() const { return width_; }
  double visibleSeconds() const { return width_ > 0 ? width_ / pixelsPerSecond_ : 0; }
  double viewEnd() const { return viewStart_ + visibleSeconds(); }
  double xOf(double anchorTime) const { return (anchorTime - viewStart_) * pixelsPerSecond_; }
  double timeAtX(double x) const { return viewStart_ + x / pixelsPerSecond_; }
  bool isTrimmed() const;

  // The view lays out the track area; repaints follow a new width.
  void setWidth(double width);
  void panBy(double dx);
  void zoomBy(double factor, double focalX);
  void setZoom(double zoom);
  void fitCut();
  void reveal(double t);
  void centreOn(double t);
  void setStored(CutTimeline timeline);
  void previewPause(TimelinePauseRef pause, PauseRemap othersRemap);
  void clearPausePreview();
  void startTrimDrag(TrimEdge edge);
  void updateTrim(TrimEdge edge, std::optional<double> frameRate, double t);
  void endTrimDrag();
  void resetTrim();
  void setReadout(std::optional<TimelineReadout> readout);

  int addListener(std::function<void()> listener);
  void removeListener(int id);

 private:
  CutTimeline build() const;
  void clampView();
  void changed(bool dropCache);

  CutTimeline stored_;
  std::optional<double> trimIn_;
  std::optional<double> trimOut_;
  TimelinePauseRef pausePreview_;
  PauseRemap othersRemap_;
  mutable std::optional<CutTimeline> remapped_;
  mutable double anchorIn_ = 0;
  mutable double anchorOut_ = 0;
  double pixelsPerSecond_;
  double viewStart_;
  double width_ = 0;
  std::optional<TrimDrag> trimDrag_;
  std::optional<TimelineReadout> readout_;
  std::map<int, std::function<void()>> listeners_;
  int nextListener_ = 1;
};

struct TimelineTickPlanner {
  // The ticks for the visible anchor range, aligned on the cut's in point; labels only on label candidates.
  static std::vector<TimelineTick> plan(const CutTimeline& timeline, double pixelsPerSecond, double from, double to);
};

struct TrimFlagLayout {
  Rect rect;
  TimelineText painter;
};

class TimelineRulerGeometry {
 public:
  TimelineRulerGeometry(const TimelineScene& scene, const TimelineTheme& theme, const TimelineStrings& strings)
      : scene_(scene), theme_(theme), strings_(strings) {}

  const CutTimeline& timeline() const { return scene_.timeline(); }
  double rulerHeight() const { return theme_.metrics.rulerHeight; }
  double lineX(TrimEdge edge) const;
  Rect tabRect(TrimEdge edge) const;
  bool isDragging(TrimEdge edge) const { return scene_.trimDrag() && scene_.trimDrag()->edge == edge; }
  std::string flagLabel(TrimEdge edge) const;
  TimelineText flagText(TrimEdge edge) const;
  // IN first.
  std::vector<TrimFlagLayout> flags() const;
  Rect pauseChipRect(const TimelinePause& pause) const;
  std::optional<TrimEdge> trimEdgeAt(Vec2 point) const;
  struct PauseHit {
    TimelinePauseRef pause;
    bool atEnd;
  };
  std::optional<PauseHit> pauseAt(Vec2 point) const;
  // The playhead's flag, `width` wide and centred on `x`, placed clear of the trim flags and pause chips.
  Rect playheadFlagRect(double x, double width) const;

  // The flag stays in the upper half of the ruler unless a trim flag there would be covered; then it drops to the
  // lower half, unless a pause chip is there too; then it stands beside its line (before it, else after it, upper
  // lane first) where neither is covered, and covers the trim flag only when no such place is left.
  static Rect placePlayheadFlag(double x, double width, double rulerHeight, const std::vector<Rect>& trimFlags,
                                const std::vector<Rect>& pauseChips);

 private:
  const TimelineScene& scene_;
  const TimelineTheme& theme_;
  const TimelineStrings& strings_;
};

// Grown by `by` on every side.
inline Rect inflate(const Rect& r, double by) { return {r.left - by, r.top - by, r.width + 2 * by, r.height + 2 * by}; }
inline bool overlaps(const Rect& a, const Rect& b) {
  return a.left < b.right() && b.left < a.right() && a.top < b.bottom() && b.top < a.bottom();
}

}  // namespace veltra::match_analysis::annotate
