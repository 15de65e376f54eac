#include "annotate_video_cut/models/timeline_item.h"

#include "annotate_video_cut/utils/draw_order.h"

namespace veltra::match_analysis::annotate {

std::string toString(TimelineItemType type) {
  return type == TimelineItemType::annotation ? "TimelineItemType.annotation" : "TimelineItemType.annotationGroup";
}
std::string toString(TimelineSelectionMode mode) {
  return mode == TimelineSelectionMode::single ? "TimelineSelectionMode.single" : "TimelineSelectionMode.multiple";
}
std::string toString(TimelineViewMode mode) {
  return mode == TimelineViewMode::all ? "TimelineViewMode.all" : "TimelineViewMode.selectedAnnotations";
}

std::uint32_t timelineColorOf(persistence::AnnotationType type) {
  using T = persistence::AnnotationType;
  switch (type) {
    case T::arrow: return 0xFFFFBCBC;
    case T::lightBeam: return 0xFFFF6060;
    case T::ring: return 0xFF608DFF;
    case T::quadrilateral: return 0xFFBCFBFF;
    case T::circle: return 0xFFBCFFC7;
    case T::polygon: return 0xFF49C08F;
    case T::triangle: return 0xFF4B49C0;
    case T::pause: return 0xFF1B8E8E;
    case T::connector: return 0xFFFFAD60;
    case T::id: return 0xFFF1FAEE;
    case T::text: return 0xFFFFD600;
    case T::freeHand: return 0xFFC0499F;
    case T::boundingBoxWithId: return 0xFFBCFBFF;
    case T::fieldOfView: return 0xFFFF8FEB;
  }
  return 0xFFFFFFFF;
}

bool compareTimelineItems(const TimelineItem& a, const TimelineItem& b) {
  return TimelineDrawOrder::compareRows(a.order(), a.id(), b.order(), b.id());
}

}  // namespace veltra::match_analysis::annotate
