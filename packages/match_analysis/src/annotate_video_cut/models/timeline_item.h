#pragma once
// The small values the editor, its timeline and its toolbars share: the kinds of timeline rows and their ids,
// the read-only row views built from stored rows, and the timeline's settings.

#include <cstdint>
#include <functional>
#include <string>

#include "veltra/match_analysis/models.h"

namespace veltra::match_analysis::annotate {

enum class TimelineItemType { annotation, annotationGroup };
enum class TimelineSelectionMode { single, multiple };
enum class TimelineViewMode { all, selectedAnnotations };

// "TimelineItemType.annotation", "TimelineSelectionMode.single", "TimelineViewMode.all".
std::string toString(TimelineItemType type);
std::string toString(TimelineSelectionMode mode);
std::string toString(TimelineViewMode mode);

// An annotation and a group with the same id are different items.
struct TimelineItemId {
  Tsid id;
  TimelineItemType type = TimelineItemType::annotation;
  friend bool operator==(const TimelineItemId&, const TimelineItemId&) = default;
};

// The ARGB colour of an annotation row by kind; every group row has kGroupColor.
std::uint32_t timelineColorOf(persistence::AnnotationType type);
inline constexpr std::uint32_t kTimelineGroupColor = 0xFFD0BCFF;

// One timeline row, read from the stored annotation or group it wraps. Smaller orders are higher. Both wrappers
// (`ofAnnotation`, `ofGroup`) are this one value type, so derived row lists copy and compare as plain values.
class TimelineItem {
 public:
  static TimelineItem ofAnnotation(const Annotation& row) {
    return TimelineItem(row.id, row.name, row.timelineOrder, TimelineItemType::annotation,
                        timelineColorOf(row.type), row.type);
  }
  static TimelineItem ofGroup(const AnnotationGroup& row) {
    return TimelineItem(row.id, row.name, row.timelineOrder, TimelineItemType::annotationGroup, kTimelineGroupColor,
                        std::nullopt);
  }

  Tsid id() const { return id_; }
  const std::string& name() const { return name_; }
  std::int64_t order() const { return order_; }
  TimelineItemType type() const { return type_; }
  std::uint32_t color() const { return color_; }
  // The annotation's kind; none for groups.
  std::optional<persistence::AnnotationType> annotationType() const { return kind_; }
  TimelineItemId itemId() const { return {id_, type_}; }
  friend bool operator==(const TimelineItem&, const TimelineItem&) = default;

 private:
  TimelineItem(Tsid id, std::string name, std::int64_t order, TimelineItemType type, std::uint32_t color,
               std::optional<persistence::AnnotationType> kind)
      : id_(id), name_(std::move(name)), order_(order), type_(type), color_(color), kind_(kind) {}
  Tsid id_;
  std::string name_;
  std::int64_t order_ = 0;
  TimelineItemType type_ = TimelineItemType::annotation;
  std::uint32_t color_ = 0;
  std::optional<persistence::AnnotationType> kind_;
};

// Order ascending; for equal orders the larger id first, so the newer of two rows is higher.
bool compareTimelineItems(const TimelineItem& a, const TimelineItem& b);

struct TimelineConfigurations {
  // 1.0 shows 50 pixels per second.
  double zoom = 1.0;
  TimelineViewMode viewMode = TimelineViewMode::all;
  bool showDescription = false;
  // The timeline area's height in rows, as the split last committed it.
  double visibleRows = 5.0;

  TimelineConfigurations copyWith(std::optional<double> newZoom = std::nullopt,
                                  std::optional<TimelineViewMode> newViewMode = std::nullopt,
                                  std::optional<bool> newShowDescription = std::nullopt,
                                  std::optional<double> newVisibleRows = std::nullopt) const {
    return {newZoom.value_or(zoom), newViewMode.value_or(viewMode), newShowDescription.value_or(showDescription),
            newVisibleRows.value_or(visibleRows)};
  }
  friend bool operator==(const TimelineConfigurations&, const TimelineConfigurations&) = default;
};

}  // namespace veltra::match_analysis::annotate

template <>
struct std::hash<veltra::match_analysis::annotate::TimelineItemId> {
  std::size_t operator()(const veltra::match_analysis::annotate::TimelineItemId& v) const noexcept {
    return std::hash<std::int64_t>()(v.id.toLong()) * 31 + static_cast<std::size_t>(v.type);
  }
};
