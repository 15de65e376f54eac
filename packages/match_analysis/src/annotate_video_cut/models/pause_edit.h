#pragma once
// One change of a pause (moved, resized or deleted) and the map it induces on anchor time: every other instant
// keeps its video picture, so annotations after the pause shift by the change in its length.

#include <chrono>
#include <optional>
#include <vector>

#include "annotate_video_cut/models/cut_timeline.h"

namespace veltra::match_analysis::annotate {

class PauseEdit {
 public:
  static PauseEdit deleter(double start, double end) { return PauseEdit(start, end, std::nullopt, std::nullopt); }
  // A move keeps the length and lands clear of the other pauses; a resize keeps the start, whichever edge moved.
  static PauseEdit update(Microseconds oldStart, Microseconds oldEnd, Microseconds newStart, Microseconds newEnd,
                          const std::vector<TimelinePause>& otherPauses = {});

  double start() const { return start_; }
  double end() const { return end_; }
  const std::optional<double>& newStart() const { return newStart_; }
  const std::optional<double>& newEnd() const { return newEnd_; }
  bool isDeletion() const { return !newStart_; }

  // The time after the edit of `t` before it; `isEnd` for the end of a span.
  double remap(double t, bool isEnd = false) const;
  bool changesTimes() const;
  // The span lies in the stretch the edit takes away (a shrinking pause's tail, a deleted pause).
  bool removesSpan(Microseconds spanStart, Microseconds spanEnd) const;
  std::optional<Microseconds> newStartTime() const;
  std::optional<Microseconds> newEndTime() const;

  friend bool operator==(const PauseEdit&, const PauseEdit&) = default;

 private:
  PauseEdit(double start, double end, std::optional<double> newStart, std::optional<double> newEnd)
      : start_(start), end_(end), newStart_(newStart), newEnd_(newEnd) {}
  double remapStart(double x) const;

  double start_;
  double end_;
  std::optional<double> newStart_;
  std::optional<double> newEnd_;
};

}  // namespace veltra::match_analysis::annotate
