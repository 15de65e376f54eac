#include "annotate_video_cut/utils/draw_order.h"

#include <algorithm>

namespace veltra::match_analysis::annotate {

bool TimelineDrawOrder::compareRows(std::int64_t orderA, platform::tsid::Tsid idA, std::int64_t orderB,
                                    platform::tsid::Tsid idB) {
  if (orderA != orderB) return orderA < orderB;
  return idA > idB;
}

std::vector<Annotation> TimelineDrawOrder::backToFront(const std::vector<Annotation>& annotations,
                                                       const std::vector<AnnotationGroup>& groups) {
  // The service's query of a cut in draw order uses the same walk.
  return match_analysis::backToFront(annotations, groups);
}

std::vector<Annotation> TimelineDrawOrder::frontToBack(const std::vector<Annotation>& annotations,
                                                       const std::vector<AnnotationGroup>& groups) {
  auto list = backToFront(annotations, groups);
  std::reverse(list.begin(), list.end());
  return list;
}

DrawRanks TimelineDrawOrder::ranksOf(const std::vector<Annotation>& backToFrontAnnotations) {
  DrawRanks ranks;
  std::int64_t next = 0;
  for (const auto& a : backToFrontAnnotations) {
    if (a.type == persistence::AnnotationType::pause) continue;
    ranks[a.id] = next++;
  }
  return ranks;
}

DrawRanks TimelineDrawOrder::ranks(const std::vector<Annotation>& annotations,
                                   const std::vector<AnnotationGroup>& groups) {
  return ranksOf(backToFront(annotations, groups));
}

}  // namespace veltra::match_analysis::annotate
