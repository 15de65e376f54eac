#include "annotate_video_cut/models/cut_timeline.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "veltra/match_analysis/utils.h"

namespace veltra::match_analysis::annotate {

namespace {
constexpr double kMinimumTrimmedCutLength = 0.5;
}  // namespace

TimelinePauseRef TimelinePause::copyWith(std::optional<double> start, std::optional<double> duration) const {
  return std::make_shared<const TimelinePause>(id_, start.value_or(start_), duration.value_or(duration_));
}

std::vector<TimelinePauseRef> normalizePauses(std::vector<TimelinePauseRef> pauses) {
  std::erase_if(pauses, [](const TimelinePauseRef& p) { return !p || !(p->duration() > 0); });
  std::stable_sort(pauses.begin(), pauses.end(),
                   [](const TimelinePauseRef& a, const TimelinePauseRef& b) { return a->start() < b->start(); });
  std::vector<TimelinePauseRef> result;
  result.reserve(pauses.size());
  for (auto& p : pauses) {
    if (!result.empty()) {
      const auto& last = result.back();
      if (p->start() < last->end() - kTimelineEpsilon) {
        double end = std::max(last->end(), p->end());
        result.back() = std::make_shared<const TimelinePause>(last->id(), last->start(), end - last->start());
        continue;
      }
    }
    result.push_back(std::move(p));
  }
  return result;
}

CutTimeline::CutTimeline(double inPoint, double outPoint, double videoEnd, std::vector<TimelinePauseRef> normalised)
    : inPoint_(inPoint), outPoint_(outPoint), videoEnd_(videoEnd), pauses_(std::move(normalised)) {}

CutTimeline::CutTimeline(std::vector<TimelinePauseRef> pauses, double inPoint, double outPoint, double videoEnd)
    : inPoint_(inPoint),
      outPoint_(outPoint),
      videoEnd_(std::isnan(outPoint) || std::isnan(videoEnd) ? std::numeric_limits<double>::quiet_NaN()
                                                             : std::max(outPoint, videoEnd)),
      pauses_(normalizePauses(std::move(pauses))) {}

CutTimeline CutTimeline::ofCut(Microseconds start, Microseconds end, const std::vector<Pause>& pauses) {
  std::vector<TimelinePauseRef> list;
  list.reserve(pauses.size());
  for (const auto& p : pauses) {
    list.push_back(std::make_shared<const TimelinePause>(std::nullopt, inSecondsWithMillisecondsPrecision(p.start),
                                                         inSecondsWithMillisecondsPrecision(p.end - p.start)));
  }
  double out = inSecondsWithMillisecondsPrecision(end);
  return CutTimeline(std::move(list), inSecondsWithMillisecondsPrecision(start), out, out);
}

CutTimeline CutTimeline::withPauses(std::vector<TimelinePauseRef> pauses) const {
  return CutTimeline(inPoint_, outPoint_, videoEnd_, normalizePauses(std::move(pauses)));
}

CutTimeline CutTimeline::withTrim(std::optional<double> trimIn, std::optional<double> trimOut) const {
  double in = inPoint_;
  if (trimIn) {
    double high = outPoint_ - kMinimumTrimmedCutLength;
    if (high >= 0) in = std::clamp(*trimIn, 0.0, high);
  }
  double out = outPoint_;
  if (trimOut) {
    double low = in + kMinimumTrimmedCutLength;
    if (low <= videoEnd_) out = std::clamp(*trimOut, low, videoEnd_);
  }
  return CutTimeline(in, out, videoEnd_, pauses_);
}

double CutTimeline::pauseOffsetBefore(double t) const {
  double offset = 0;
  for (const auto& p : pauses_) {
    double elapsed = t - p->start();
    // NaN passes through; comparisons with it are false.
    if (elapsed < 0) elapsed = 0;
    if (elapsed > p->duration()) elapsed = p->duration();
    offset += elapsed;
  }
  return offset;
}

double CutTimeline::videoTimeAt(double t) const { return t - pauseOffsetBefore(t); }

double CutTimeline::anchorTimeOf(double v) const {
  double t = v;
  for (const auto& p : pauses_) {
    if (frozenVideoTimeOf(*p) < v - kTimelineEpsilon) t += p->duration();
  }
  return t;
}

double CutTimeline::anchorWithPausesAt(double v) const {
  double t = anchorTimeOf(v);
  for (const auto& p : pauses_) {
    if (std::fabs(frozenVideoTimeOf(*p) - v) <= kTimelineEpsilon) t += p->duration();
  }
  return t;
}

TimelinePauseRef CutTimeline::pauseAt(double t) const {
  for (const auto& p : pauses_) {
    if (p->start() + kTimelineEpsilon < t && t < p->end() - kTimelineEpsilon) return p;
  }
  return nullptr;
}

bool CutTimeline::isPauseInside(const TimelinePause& p) const {
  double frozen = frozenVideoTimeOf(p);
  return !(frozen < inPoint_ - kTimelineEpsilon || frozen > outPoint_ + kTimelineEpsilon);
}

std::vector<TimelinePauseRef> CutTimeline::insidePauses() const {
  std::vector<TimelinePauseRef> inside;
  for (const auto& p : pauses_) {
    if (isPauseInside(*p)) inside.push_back(p);
  }
  return inside;
}

double CutTimeline::cutFrozenLengthInSeconds() const {
  double sum = 0.0;
  for (const auto& p : pauses_) {
    if (isPauseInside(*p)) sum += p->duration();
  }
  return sum;
}

TimelineSpan CutTimeline::classify(double spanStart, double spanEnd) const {
  double a = anchorTimeOf(inPoint_);
  double b = anchorOut();
  if (spanStart >= a - kTimelineEpsilon && spanEnd <= b + kTimelineEpsilon) return TimelineSpan::inside;
  if (spanEnd <= a + kTimelineEpsilon || spanStart >= b - kTimelineEpsilon) return TimelineSpan::outside;
  return TimelineSpan::partial;
}

}  // namespace veltra::match_analysis::annotate
