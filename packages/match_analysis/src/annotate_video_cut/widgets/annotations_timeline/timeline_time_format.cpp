#include "annotate_video_cut/widgets/annotations_timeline/timeline_time_format.h"

#include <algorithm>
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

// printf-style pieces: g++'s string-concatenation warnings at -O3 are false alarms that this form avoids.
template <class... A>
std::string format(const char* pattern, A... args) {
  char buffer[96];
  int n = std::snprintf(buffer, sizeof buffer, pattern, args...);
  return std::string(buffer, n > 0 ? std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1) : 0);
}

long long ll(std::int64_t v) { return static_cast<long long>(v); }

}  // namespace

std::string TimelineTimeFormat::seconds(double x) {
  std::int64_t tenths = rounded(x * 10);
  std::int64_t whole = tenths / 10, frac = tenths % 10;
  return format("%s%lld.%llds", tenths < 0 ? "-" : "", ll(whole < 0 ? -whole : whole), ll(frac < 0 ? -frac : frac));
}

std::string TimelineTimeFormat::cutTime(double x) {
  std::int64_t s = roundedSeconds(x);
  return format("%lld:%02lld", ll(s / 60), ll(s % 60));
}

std::string TimelineTimeFormat::matchTime(double x) {
  std::int64_t s = roundedSeconds(x);
  return format("%02lld:%02lld", ll(s / 60), ll(s % 60));
}

std::string TimelineTimeFormat::freezeOffset(double x) { return format("+%llds", ll(rounded(x))); }

std::string TimelineTimeFormat::delta(double x) {
  std::int64_t tenths = rounded(std::fabs(x) * 10);
  return format("%s%lld.%llds", x >= 0 ? "+" : kMinus, ll(tenths / 10), ll(tenths % 10));
}

std::string TimelineTimeFormat::matchTimePrecise(double x) {
  std::int64_t d = x >= 0 ? rounded(x * 10) : 0;
  return format("%02lld:%02lld.%lld", ll(d / 600), ll((d / 10) % 60), ll(d % 10));
}

std::string TimelineTimeFormat::cutTimePrecise(double x) {
  std::int64_t d = rounded(std::fabs(x) * 10);
  return format("%s%lld:%02lld.%lld", x <= -0.05 ? kMinus : "", ll(d / 600), ll((d / 10) % 60), ll(d % 10));
}

}  // namespace veltra::match_analysis::annotate
