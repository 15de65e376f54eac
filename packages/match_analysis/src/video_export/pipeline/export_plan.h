#pragma once
// One output size and frame rate for a whole export, and the frames every cut contributes: its source frames and
// the held frames that show its pauses, so progress runs on one scale across all cuts.

#include <cstdint>
#include <map>
#include <vector>

#include "annotate_video_cut/models/cut_timeline.h"

namespace veltra::match_analysis::video_export {

struct PlanSourceRecord {
  std::int64_t framesPerSecond = 0;
  std::int64_t height = 0;
  std::int64_t width = 0;
  annotate::CutTimeline timeline;
};

class PausedFramePlan {
 public:
  PausedFramePlan(std::int64_t framesPerSecond, const annotate::CutTimeline& timeline);

  std::int64_t sourceFrameCount() const { return sourceFrameCount_; }
  std::int64_t pausedFrameCount() const { return pausedFrameCount_; }
  // Copies held after a source frame, by its index; only indices that hold a pause appear.
  const std::map<std::int64_t, std::int64_t>& repeatsByIndex() const { return repeats_; }
  std::int64_t repeatsAt(std::int64_t index) const {
    auto it = repeats_.find(index);
    return it == repeats_.end() ? 0 : it->second;
  }
  std::int64_t totalFrames() const { return sourceFrameCount_ + pausedFrameCount_; }

 private:
  std::int64_t sourceFrameCount_ = 0;
  std::int64_t pausedFrameCount_ = 0;
  std::map<std::int64_t, std::int64_t> repeats_;
};

class PresentationExportPlan {
 public:
  // Fails with std::invalid_argument for no records.
  explicit PresentationExportPlan(const std::vector<PlanSourceRecord>& records);

  std::int64_t width() const { return width_; }
  std::int64_t height() const { return height_; }
  std::int64_t framesPerSecond() const { return framesPerSecond_; }
  const std::vector<std::int64_t>& frameCounts() const { return frameCounts_; }
  const std::vector<std::int64_t>& firstFrames() const { return firstFrames_; }
  std::int64_t totalFrames() const { return totalFrames_; }

  // Presentation-wide progress when the cut at `index` has done `fraction` of its frames, within 0 and 1.
  double globalProgress(std::size_t index, double fraction) const;

 private:
  std::int64_t width_ = 0;
  std::int64_t height_ = 0;
  std::int64_t framesPerSecond_ = 0;
  std::vector<std::int64_t> frameCounts_;
  std::vector<std::int64_t> firstFrames_;
  std::int64_t totalFrames_ = 0;
};

}  // namespace veltra::match_analysis::video_export
