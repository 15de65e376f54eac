#include "annotate_video_cut/widgets/annotations_timeline/timeline_split.h"

#include <algorithm>
#include <cmath>

namespace veltra::match_analysis::annotate {

double TimelineHeightModel::maxRows() const {
  double rows = (available - metrics.minVideoHeight - bandChrome()) / metrics.rowHeight;
  return std::isfinite(rows) ? std::max(1.0, rows) : 1.0;
}

double TimelineHeightModel::effectiveRows(double rows) const {
  if (std::isnan(rows)) rows = kDefaultTimelineRows;
  return std::clamp(rows, 1.0, maxRows());
}

double TimelineHeightModel::rowsFor(double height) const {
  double rows = (height - bandChrome()) / metrics.rowHeight;
  if (std::isnan(rows)) rows = 1;
  return std::clamp(rows, 1.0, maxRows());
}

double TimelineHeightModel::videoHeightFor(double rows) const {
  return std::max(0.0, available - bandHeightFor(rows));
}

TimelineSplitLayout layoutTimelineSplit(const TimelineMetrics& m, double rows, bool showsTimeline, double width,
                                        double height, double bandNaturalHeight) {
  height = std::max(0.0, height);
  TimelineHeightModel model{m, height};
  double h = std::clamp(model.bandHeightFor(model.effectiveRows(rows)), 0.0, height);
  double band = showsTimeline ? h : std::clamp(bandNaturalHeight, 0.0, h);
  TimelineSplitLayout layout{{0, 0, width, band}, {0, band, width, height - band}, std::nullopt};
  if (showsTimeline) {
    // Never above the split: before it has a height the band has none, and the edge's holder cannot start above it.
    double top = std::max(0.0, band - m.resizeHitAboveEdge());
    layout.edge = platform::scene::Rect{0, top, width, std::max(0.0, height - top)};
  }
  return layout;
}

TimelineResizeSplitState::TimelineResizeSplitState(std::string localeName, Commit commit)
    : portuguese_(localeName == "pt"), commit_(std::move(commit)) {}

void TimelineResizeSplitState::setVisibleRows(double rows) {
  if (rows == visibleRows_) return;
  visibleRows_ = rows;
  if (!dragging()) pendingRows_.reset();
}

void TimelineResizeSplitState::dragStart(const TimelineMetrics& metrics, double height) {
  TimelineHeightModel model{metrics, height};
  double rows = model.effectiveRows(visibleRows_);
  dragStartBandHeight_ = model.bandHeightFor(rows);
  dragDelta_ = 0;
  dragModel_ = model;
  pendingRows_ = rows;
}

bool TimelineResizeSplitState::dragUpdate(double dy) {
  if (!dragModel_ || !std::isfinite(dy)) return false;
  dragDelta_ += dy;
  double rows = dragModel_->rowsFor(dragStartBandHeight_ + dragDelta_);
  if (pendingRows_ && *pendingRows_ == rows) return false;
  pendingRows_ = rows;
  return true;
}

void TimelineResizeSplitState::dragEnd() {
  auto pending = pendingRows_;
  dragModel_.reset();
  rowsBeforeMaximize_.reset();
  if (pending) commit(*pending);
}

void TimelineResizeSplitState::dragCancel() {
  dragModel_.reset();
  pendingRows_.reset();
}

void TimelineResizeSplitState::toggleMaximize(const TimelineMetrics& metrics, double height) {
  if (!rowsBeforeMaximize_) {
    TimelineHeightModel model{metrics, height};
    rowsBeforeMaximize_ = model.effectiveRows(visibleRows_);
    commit(model.maxRows());
  } else {
    double rows = *rowsBeforeMaximize_;
    rowsBeforeMaximize_.reset();
    commit(rows);
  }
}

void TimelineResizeSplitState::reset() {
  rowsBeforeMaximize_.reset();
  commit(kDefaultTimelineRows);
}

void TimelineResizeSplitState::commit(double rows) {
  if (rows != visibleRows_) {
    pendingRows_ = rows;
    if (commit_) commit_(rows);
  } else {
    pendingRows_.reset();
  }
}

std::optional<std::string> TimelineResizeSplitState::readout() const {
  if (!dragModel_) return std::nullopt;
  double rows = currentRows();
  if (rows == 1) return portuguese_ ? "M\u00ednimo \u00b7 r\u00e9gua + 1 linha" : "Minimum \u00b7 ruler + 1 row";
  auto n = static_cast<long long>(std::floor(rows));
  auto panel = std::llround(dragModel_->metrics.panelHeightFor(rows));
  auto video = std::llround(dragModel_->videoHeightFor(rows));
  std::string count;
  if (portuguese_) {
    count = n == 1 ? "1 linha" : std::to_string(n) + " linhas";
    return count + " \u00b7 timeline " + std::to_string(panel) + " px \u00b7 v\u00eddeo " + std::to_string(video) +
           " px";
  }
  count = n == 1 ? "1 row" : std::to_string(n) + " rows";
  return count + " \u00b7 timeline " + std::to_string(panel) + " px \u00b7 video " + std::to_string(video) + " px";
}

}  // namespace veltra::match_analysis::annotate
