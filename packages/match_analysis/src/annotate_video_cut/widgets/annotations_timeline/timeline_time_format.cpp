#include "annotate_video_cut/widgets/annotations_timeline/timeline_time_format.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace veltra::match_analysis::annotate {

namespace {

constexpr const char* kMinus = "\u2212";
// Far beyond any video; keeps the integer arithmetic defined for absurd inputs.
constexpr double kLargest = 1e15;

std::int64_t rounded(double x) {
  if (!std::isfinite(x)) return 0;
  if (x > kLargest) x = kLargest;
  if (x < -kLargest) x = -kLargest;
  return static_cast<std::int64_t>(std::round(x));
}

std::int64_t roundedSeconds(double x) { return x >= 0 ? rounded(x) : 0; }

std::string twoDigits(std::int64_t n) { return n < 10 ? "0" + std::to_string(n) : std::to_string(n); }

std::string oneDecimal(double x) {
  std::int64_t tenths = rounded(x * 10);
  std::int64_t whole = tenths / 10;
  std::int64_t frac = tenths % 10;
  std::string sign = tenths < 0 ? "-" : "";
  if (whole < 0) whole = -whole;
  if (frac < 0) frac = -frac;
  return sign + std::to_string(whole) + "." + std::to_string(frac);
}

}  // namespace

std::string TimelineTimeFormat::seconds(double x) { return oneDecimal(x) + "s"; }

std::string TimelineTimeFormat::cutTime(double x) {
  std::int64_t s = roundedSeconds(x);
  return std::to_string(s / 60) + ":" + twoDigits(s % 60);
}

std::string TimelineTimeFormat::matchTime(double x) {
  std::int64_t s = roundedSeconds(x);
  return twoDigits(s / 60) + ":" + twoDigits(s % 60);
}

std::string TimelineTimeFormat::freezeOffset(double x) { return "+" + std::to_string(rounded(x)) + "s"; }

std::string TimelineTimeFormat::delta(double x) {
  std::string text = oneDecimal(std::fabs(x));
  return (x >= 0 ? "+" : kMinus) + text + "s";
}

std::string TimelineTimeFormat::matchTimePrecise(double x) {
  std::int64_t d = x >= 0 ? rounded(x * 10) : 0;
  return twoDigits(d / 600) + ":" + twoDigits((d / 10) % 60) + "." + std::to_string(d % 10);
}

std::string TimelineTimeFormat::cutTimePrecise(double x) {
  std::string sign = x <= -0.05 ? kMinus : "";
  std::int64_t d = rounded(std::fabs(x) * 10);
  return sign + std::to_string(d / 600) + ":" + twoDigits((d / 10) % 60) + "." + std::to_string(d % 10);
}

}  // namespace veltra::match_analysis::annotate
