#pragma once
// The timeline's order is also the draw order over the video: the top row is drawn in front, a group as one block
// at its own order. Ranks count from the back-most drawn annotation; pauses draw nothing and take no rank.

#include <cstdint>
#include <map>
#include <vector>

#include "veltra/match_analysis/models.h"

namespace veltra::match_analysis::annotate {

using DrawRanks = std::map<platform::tsid::Tsid, std::int64_t>;

struct TimelineDrawOrder {
  // Order ascending; for equal orders the larger identifier first.
  static bool compareRows(std::int64_t orderA, platform::tsid::Tsid idA, std::int64_t orderB,
                          platform::tsid::Tsid idB);
  static std::vector<Annotation> frontToBack(const std::vector<Annotation>& annotations,
                                             const std::vector<AnnotationGroup>& groups);
  static std::vector<Annotation> backToFront(const std::vector<Annotation>& annotations,
                                             const std::vector<AnnotationGroup>& groups);
  // From a back-to-front list.
  static DrawRanks ranksOf(const std::vector<Annotation>& backToFrontAnnotations);
  static DrawRanks ranks(const std::vector<Annotation>& annotations, const std::vector<AnnotationGroup>& groups);
};

}  // namespace veltra::match_analysis::annotate
