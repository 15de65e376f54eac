#include "video_export/pipeline/export_plan.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace veltra::match_analysis::video_export {

namespace {
std::int64_t rounded(double v) { return static_cast<std::int64_t>(std::llround(v)); }
}  // namespace

PausedFramePlan::PausedFramePlan(std::int64_t f, const annotate::CutTimeline& timeline) {
  const double fps = static_cast<double>(f);
  const double in = timeline.inPoint();
  sourceFrameCount_ = rounded((timeline.outPoint() - in) * fps);
  const std::int64_t last = sourceFrameCount_ >= 1 ? sourceFrameCount_ - 1 : 0;
  for (const auto& pause : timeline.insidePauses()) {
    std::int64_t index = std::clamp<std::int64_t>(rounded((timeline.videoTimeAt(pause->start()) - in) * fps), 0, last);
    std::int64_t repeats = rounded(pause->duration() * fps);
    repeats_[index] += repeats;
    pausedFrameCount_ += repeats;
  }
}

PresentationExportPlan::PresentationExportPlan(const std::vector<PlanSourceRecord>& records) {
  if (records.empty()) throw std::invalid_argument("Cannot plan an export with no cuts.");
  const PlanSourceRecord* best = &records.front();
  for (const auto& r : records) {
    if (r.width * r.height > best->width * best->height) best = &r;
    framesPerSecond_ = std::max(framesPerSecond_, r.framesPerSecond);
  }
  width_ = best->width;
  height_ = best->height;
  for (const auto& r : records) {
    PausedFramePlan plan(framesPerSecond_, r.timeline);
    firstFrames_.push_back(totalFrames_);
    frameCounts_.push_back(plan.totalFrames());
    totalFrames_ += plan.totalFrames();
  }
}

double PresentationExportPlan::globalProgress(std::size_t index, double fraction) const {
  if (totalFrames_ < 1 || index >= frameCounts_.size()) return 0;
  double done = static_cast<double>(firstFrames_[index]) + fraction * static_cast<double>(frameCounts_[index]);
  return std::clamp(done / static_cast<double>(totalFrames_), 0.0, 1.0);
}

}  // namespace veltra::match_analysis::video_export
