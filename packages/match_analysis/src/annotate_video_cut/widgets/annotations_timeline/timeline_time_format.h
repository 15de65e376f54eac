#pragma once
// Every time the timeline shows, from seconds. Rounding is to the nearest with halves away from zero.

#include <string>

namespace veltra::match_analysis::annotate {

struct TimelineTimeFormat {
  static std::string seconds(double x);           // 2.0s
  static std::string cutTime(double x);           // 1:15
  static std::string matchTime(double x);         // 01:15
  static std::string freezeOffset(double x);      // +3s
  static std::string delta(double x);             // +2.0s, −0.3s
  static std::string matchTimePrecise(double x);  // 01:15.5
  static std::string cutTimePrecise(double x);    // 1:15.5, −0:00.1
};

}  // namespace veltra::match_analysis::annotate
