#pragma once
// The editor's vertical split: the tools band (timeline or configurations toolbar) above the video stage. The
// band's height is a fractional number of timeline rows set by dragging its lower edge, maximizing or resetting.

#include <functional>
#include <optional>
#include <string>

#include "annotate_video_cut/widgets/annotations_timeline/timeline_metrics.h"
#include "veltra/platform/scene/geometry.h"

namespace veltra::match_analysis::annotate {

inline constexpr double kDefaultTimelineRows = 5.0;

struct TimelineHeightModel {
  TimelineMetrics metrics;
  double available = 0;  // the whole split's height

  double bandChrome() const {
    const auto& m = metrics;
    return m.overviewHeight + m.topPadding + m.overviewGap + m.rulerHeight + m.rulerGap + m.bottomPadding +
           m.dividerHeight;
  }
  double bandHeightFor(double rows) const { return bandChrome() + metrics.rowHeight * rows; }
  double maxRows() const;
  double effectiveRows(double rows) const;
  double rowsFor(double height) const;
  double videoHeightFor(double rows) const;
};

struct TimelineSplitLayout {
  platform::scene::Rect band;
  platform::scene::Rect stage;
  std::optional<platform::scene::Rect> edge;
};

// `bandNaturalHeight` is what the band asks for when it shows the configurations toolbar (it gets at most the
// rows' height then, and no edge).
TimelineSplitLayout layoutTimelineSplit(const TimelineMetrics& metrics, double rows, bool showsTimeline,
                                        double width, double height, double bandNaturalHeight = 0);

// The split's own state between the editor's committed row count and what a drag, maximize or reset shows.
class TimelineResizeSplitState {
 public:
  using Commit = std::function<void(double rows)>;
  TimelineResizeSplitState(std::string localeName, Commit commit);

  // The editor's committed count; called with every new state.
  void setVisibleRows(double rows);
  double visibleRows() const { return visibleRows_; }
  double currentRows() const { return pendingRows_.value_or(visibleRows_); }
  bool dragging() const { return dragModel_.has_value(); }
  bool maximized() const { return rowsBeforeMaximize_.has_value(); }

  // `height` is the split's laid-out height (0 before the first layout).
  void dragStart(const TimelineMetrics& metrics, double height);
  // Downwards positive; answers whether the shown count changed.
  bool dragUpdate(double dy);
  void dragEnd();
  void dragCancel();
  void toggleMaximize(const TimelineMetrics& metrics, double height);
  void reset();
  std::optional<std::string> readout() const;

 private:
  void commit(double rows);

  bool portuguese_;
  Commit commit_;
  double visibleRows_ = kDefaultTimelineRows;
  std::optional<double> pendingRows_;
  std::optional<TimelineHeightModel> dragModel_;
  double dragStartBandHeight_ = 0;
  double dragDelta_ = 0;
  std::optional<double> rowsBeforeMaximize_;
};

}  // namespace veltra::match_analysis::annotate
