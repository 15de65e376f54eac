#include "annotate_video_cut/models/pause_edit.h"

#include <algorithm>
#include <cmath>

#include "veltra/match_analysis/utils.h"

namespace veltra::match_analysis::annotate {

namespace {

// An end on the pause's start stays before the new pause; an end inside a deleted one lands just after its start.
constexpr double kEndNudge = 0.0001;

bool sameEditInstant(double a, double b) { return std::fabs(a - b) < kTimelineEpsilon; }

double editSeconds(Microseconds d) { return inSecondsWithMillisecondsPrecision(d); }

}  // namespace

PauseEdit PauseEdit::update(Microseconds oldStart, Microseconds oldEnd, Microseconds newStart, Microseconds newEnd,
                            const std::vector<TimelinePause>& otherPauses) {
  double a = editSeconds(oldStart), b = editSeconds(oldEnd), c = editSeconds(newStart), d = editSeconds(newEnd);
  // Onto the timeline without the old pause.
  auto withoutOld = [a, b](double x) {
    if (x > b - kTimelineEpsilon) return x - (b - a);
    if (x > a + kTimelineEpsilon) return a;
    return x;
  };
  double placedStart = a;
  if (sameEditInstant(d - c, b - a)) {
    placedStart = withoutOld(c);
    for (const auto& other : otherPauses) {
      double s = withoutOld(other.start());
      double e = s + other.duration();
      if (s + kTimelineEpsilon < placedStart && placedStart < e - kTimelineEpsilon) {
        placedStart = (placedStart - s) > (e - placedStart) ? e : s;
        break;
      }
    }
  }
  return PauseEdit(a, b, placedStart, placedStart + (d - c));
}

double PauseEdit::remapStart(double x) const {
  if (start_ - kTimelineEpsilon < x && x < end_ - kTimelineEpsilon) {
    if (isDeletion()) return start_;
    return *newStart_ + std::min(x - start_, *newEnd_ - *newStart_);
  }
  if (x > end_ - kTimelineEpsilon) x -= end_ - start_;
  if (isDeletion()) return x;
  if (x > *newStart_ - kTimelineEpsilon) x += *newEnd_ - *newStart_;
  return x;
}

double PauseEdit::remap(double t, bool isEnd) const {
  if (!isEnd) return remapStart(t);
  if (sameEditInstant(t, end_)) return isDeletion() ? start_ : *newEnd_;
  if (!isDeletion() && start_ + kTimelineEpsilon < t && t < end_ - kTimelineEpsilon) {
    return *newStart_ + std::min(t - start_, *newEnd_ - *newStart_);
  }
  return remapStart(t - kEndNudge) + kEndNudge;
}

bool PauseEdit::changesTimes() const {
  if (isDeletion()) return true;
  return !sameEditInstant(*newStart_, start_) || !sameEditInstant(*newEnd_, end_);
}

bool PauseEdit::removesSpan(Microseconds spanStart, Microseconds spanEnd) const {
  double cut = isDeletion() ? start_ : start_ + (*newEnd_ - *newStart_);
  return editSeconds(spanStart) > cut - kTimelineEpsilon && editSeconds(spanEnd) <= end_ + kTimelineEpsilon;
}

std::optional<Microseconds> PauseEdit::newStartTime() const {
  if (!newStart_) return std::nullopt;
  return durationBySecondsWithMillisecondsPrecision(*newStart_);
}

std::optional<Microseconds> PauseEdit::newEndTime() const {
  if (!newEnd_) return std::nullopt;
  return durationBySecondsWithMillisecondsPrecision(*newEnd_);
}

}  // namespace veltra::match_analysis::annotate
