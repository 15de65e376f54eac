#pragma once
// Markings as the field views see them: stored markings shown for the teams placement, their neighbours among the
// markings of one orientation, and how far each may be dragged before two side names would meet in one zone.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "veltra/match_analysis/models.h"

namespace veltra::match_analysis {

// A stored marking in display form: positions mirrored and sides exchanged for awayHome.
class MarkingDtoAdapter {
 public:
  MarkingDtoAdapter(MarkingDto dto, persistence::TeamsPlacement teamsPlacement)
      : dto_(std::move(dto)), teamsPlacement_(teamsPlacement) {}

  const MarkingDto& dto() const { return dto_; }
  persistence::TeamsPlacement teamsPlacement() const { return teamsPlacement_; }
  Tsid id() const { return dto_.id; }
  double position() const;
  double createdFrom() const;
  persistence::MarkingSidesNames sidesNames() const;
  // `position` is a display position; the copy stores its stored form.
  MarkingDtoAdapter copyWith(double position) const;

  friend bool operator==(const MarkingDtoAdapter&, const MarkingDtoAdapter&) = default;

 private:
  MarkingDto dto_;
  persistence::TeamsPlacement teamsPlacement_;
};

struct MarkingCreationData {
  persistence::MarkingType type{};
  double position = 0;     // display, 0 to 1
  double createdFrom = 0;  // display: 0, 0.5 or 1
  friend bool operator==(const MarkingCreationData&, const MarkingCreationData&) = default;
};

// The markings of one type in display order (ties keep the given order).
std::vector<MarkingDtoAdapter> orderedMarkings(const std::vector<MarkingDtoAdapter>& markings,
                                               persistence::MarkingType type);

struct AdjacentMarkings {
  MarkingDtoAdapter marking;
  std::optional<MarkingDtoAdapter> previous;
  std::optional<MarkingDtoAdapter> next;

  static AdjacentMarkings calculate(const std::vector<MarkingDtoAdapter>& markings, const MarkingDtoAdapter& marking);
  static AdjacentMarkings noConflicts(const MarkingDtoAdapter& marking) { return {marking, std::nullopt, std::nullopt}; }

  // A name counts as set when it is not empty; spaces count.
  bool isSideASettedByAdjacent() const;
  std::optional<std::string> sideADisabledValue() const;
  bool hasSideAConflict() const;
  bool isSideBSettedByAdjacent() const;
  std::optional<std::string> sideBDisabledValue() const;
  bool hasSideBConflict() const;

  friend bool operator==(const AdjacentMarkings&, const AdjacentMarkings&) = default;
};

struct MarkingMovementConstraint {
  Tsid markingId;
  double minPosition = 0;
  double maxPosition = 1;

  double clampPosition(double x) const;
  std::string toString() const;
  friend bool operator==(const MarkingMovementConstraint&, const MarkingMovementConstraint&) = default;
};

class MarkingMovementConstraintManager {
 public:
  static const MarkingMovementConstraintManager& instance();
  // One entry per marking: fixed ones anywhere, adjustable ones stopped at a neighbour whose outer name would meet
  // theirs (names trimmed here).
  std::map<Tsid, MarkingMovementConstraint> calculateMovementConstraints(
      const std::vector<MarkingDtoAdapter>& markings) const;
};

// Distance of a display position from the edge or middle the marking was created from, in metres of the extent
// across the line (the field's depth for vertical markings, its width for horizontal ones).
double markingDistanceInMeters(double position, double createdFrom, double extentMeters);
// "16,50m".
std::string markingDistanceText(double meters);
// The position whose distance from createdFrom is a whole number of half metres (halves away from zero).
double snapToHalfMeter(double position, double createdFrom, double extentMeters);

// One step of a drag: the line's pixel position at the start plus the accumulated offset, snapped, kept within
// the constraint and the field.
struct MarkingDragGeometry {
  double extentPixels = 0;  // the layer's width (vertical) or height (horizontal)
  double extentMeters = 0;
  double createdFrom = 0;   // display
  std::optional<MarkingMovementConstraint> constraint;

  double positionAt(double startPixels, double accumulatedOffset) const;
};

}  // namespace veltra::match_analysis
