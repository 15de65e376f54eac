#pragma once
// The time model of a cut: its in and out points in video time and its pauses in anchor time, where each pause
// holds the picture while analysis time runs on. Every holder (editor, playback, timeline, export) takes its time
// arithmetic from here, so the formulas and the one tolerance are shared.

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "annotate_video_cut/models/pause.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::match_analysis::annotate {

inline constexpr double kTimelineEpsilon = 1e-6;

// A pause has no value equality: two are equal only when they are the same object.
class TimelinePause {
 public:
  TimelinePause(std::optional<platform::tsid::Tsid> id, double start, double duration)
      : id_(id), start_(start), duration_(duration) {}

  const std::optional<platform::tsid::Tsid>& id() const { return id_; }
  double start() const { return start_; }
  double duration() const { return duration_; }
  double end() const { return start_ + duration_; }

  std::shared_ptr<const TimelinePause> copyWith(std::optional<double> start = std::nullopt,
                                                std::optional<double> duration = std::nullopt) const;

 private:
  std::optional<platform::tsid::Tsid> id_;
  double start_;
  double duration_;
};

using TimelinePauseRef = std::shared_ptr<const TimelinePause>;

enum class TimelineSpan { inside, outside, partial };

class CutTimeline {
 public:
  // Keeps the larger of `outPoint` and `videoEnd` as the video end (NaN in either gives NaN).
  CutTimeline(std::vector<TimelinePauseRef> pauses, double inPoint, double outPoint, double videoEnd);
  // The cut's points and its pause records, whole milliseconds.
  static CutTimeline ofCut(Microseconds start, Microseconds end, const std::vector<Pause>& pauses);

  double inPoint() const { return inPoint_; }
  double outPoint() const { return outPoint_; }
  double videoEnd() const { return videoEnd_; }
  // Positive durations, sorted by start, no two overlapping by more than the tolerance.
  const std::vector<TimelinePauseRef>& pauses() const { return pauses_; }

  CutTimeline withPauses(std::vector<TimelinePauseRef> pauses) const;
  // Keeps the two points at least 0.5 s apart within the video; a trim with no valid range keeps the old point.
  CutTimeline withTrim(std::optional<double> trimIn = std::nullopt, std::optional<double> trimOut = std::nullopt) const;

  double pauseOffsetBefore(double t) const;
  double videoTimeAt(double t) const;
  double frozenVideoTimeOf(const TimelinePause& p) const { return videoTimeAt(p.start()); }
  double anchorTimeOf(double v) const;
  double anchorStart() const { return anchorTimeOf(0); }
  double anchorOut() const { return anchorWithPausesAt(outPoint_); }
  double anchorEnd() const { return anchorWithPausesAt(videoEnd_); }
  TimelinePauseRef pauseAt(double t) const;
  bool isPauseInside(const TimelinePause& p) const;
  std::vector<TimelinePauseRef> insidePauses() const;
  double cutFrozenLengthInSeconds() const;
  double cutLengthInSeconds() const { return (outPoint_ - inPoint_) + cutFrozenLengthInSeconds(); }
  // Both ends in anchor seconds; touching the cut from outside is outside.
  TimelineSpan classify(double spanStart, double spanEnd) const;

  friend bool operator==(const CutTimeline&, const CutTimeline&) = default;

 private:
  CutTimeline(double inPoint, double outPoint, double videoEnd, std::vector<TimelinePauseRef> normalised);
  double anchorWithPausesAt(double v) const;

  double inPoint_;
  double outPoint_;
  double videoEnd_;
  std::vector<TimelinePauseRef> pauses_;
};

// Sorted by start, zero or negative (and NaN) durations dropped, overlaps merged into the earlier pause.
std::vector<TimelinePauseRef> normalizePauses(std::vector<TimelinePauseRef> pauses);

}  // namespace veltra::match_analysis::annotate
