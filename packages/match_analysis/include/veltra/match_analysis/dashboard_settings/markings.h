#pragma once
// Markings as the field views see them: stored markings shown for the teams placement, their neighbours among the
// markings of one orientation, and how far each may be dragged before two side names would meet in one zone.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "veltra/match_analysis/models.h"

namespace veltra::match_analysis {

// A stored marking in display form: positions mirrored and sides exchanged for awayHome. Stored markings are the
// only markings the views show, so this value is what they work with (no separate abstract marking type), and the
// neighbours below hold copies of it: it is small and never changes.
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

// ---- side names ----------------------------------------------------------------------------------------------

enum class MarkingSideNameConflictType { none, sideA, sideB, bothSides };

// One zone between neighbouring markings of a type (or a field edge) and the names given to it.
struct MarkingSideNameSegment {
  double start = 0;
  double end = 1;
  double center = 0.5;
  std::vector<std::string> sideANames;  // from the marking at its end (trimmed)
  std::vector<std::string> sideBNames;  // from the marking at its start (trimmed)
  persistence::MarkingType type{};
  bool hasConflict = false;
  MarkingSideNameConflictType conflictType = MarkingSideNameConflictType::none;
  std::vector<MarkingDtoAdapter> markings;

  std::vector<std::string> allNames() const;
  bool hasNames() const { return !sideANames.empty() || !sideBNames.empty(); }
  friend bool operator==(const MarkingSideNameSegment&, const MarkingSideNameSegment&) = default;
};

class MarkingSideNamesManager {
 public:
  static const MarkingSideNamesManager& instance();
  // The named zones of one type at least 0.01 wide, in order of position.
  std::vector<MarkingSideNameSegment> calculateSideNameSegments(const std::vector<MarkingDtoAdapter>& markings,
                                                                persistence::MarkingType type) const;
  // Sectors: (centre x width, 0); corridors: (0, centre x height).
  persistence::Offset calculateSegmentPixelPosition(double maxWidth, double maxHeight,
                                                    const MarkingSideNameSegment& segment) const;
};

// One name chip around the field, in pixels from the field's top-left corner: sector names above it, corridor
// names to its left, the names of a zone in conflict stacked.
struct MarkingSideNameChip {
  double x = 0, y = 0, width = 0, height = 0;
  std::string name;
  persistence::MarkingType type{};
  friend bool operator==(const MarkingSideNameChip&, const MarkingSideNameChip&) = default;
};
inline constexpr double kSideNameChipHeight = 24, kSideNameChipStep = 32, kSideNameGap = 8;
// `corridorBoxWidth` is the width of "AB…" in the chips' text style plus 16.
std::vector<MarkingSideNameChip> sideNameChips(const std::vector<MarkingSideNameSegment>& segments, double width,
                                               double height, double corridorBoxWidth);

constexpr std::size_t kMaxMarkingSideNameLength = 12;
// Longer than 12 characters once trimmed.
bool isMarkingSideNameTooLong(const std::string& name);

// The rules of the form that names the two sides of the selected marking.
struct MarkingSideNamesForm {
  AdjacentMarkings adjacent;

  bool isSideAEditable() const { return !adjacent.isSideASettedByAdjacent() || adjacent.hasSideAConflict(); }
  bool isSideBEditable() const { return !adjacent.isSideBSettedByAdjacent() || adjacent.hasSideBConflict(); }
  // The texts the fields start with: the marking's own names, or the neighbour's where that side is not editable.
  std::string initialSideA() const;
  std::string initialSideB() const;
  bool isDirty(const std::string& sideA, const std::string& sideB) const;
  bool isFormValid(const std::string& sideA, const std::string& sideB) const;
  // What Confirm saves (display form): typed texts of editable sides, empty otherwise.
  persistence::MarkingSidesNames namesToSave(const std::string& sideA, const std::string& sideB) const;
};

// ---- creation buttons ------------------------------------------------------------------------------------------

// One of the twelve add buttons on the field's edges: the marking it creates and where it sits, in pixels of a
// field w x h.
struct MarkingButtonData {
  persistence::MarkingType type{};
  double from = 0;  // the new marking's createdFrom: 0, 0.5 or 1
  double x = 0, y = 0;
  double relativeX = 0, relativeY = 0;
  // The new marking's position: the relative x of a vertical button, the relative y of a horizontal one.
  double position() const { return type == persistence::MarkingType::vertical ? relativeX : relativeY; }
  // "top_left", "right_middle", ...
  std::string zoneName() const;
  friend bool operator==(const MarkingButtonData&, const MarkingButtonData&) = default;
};
inline constexpr double kMarkingButtonSize = 16;

// Where the selected marking's menu bar sits in pixels of a field w x h: centred above the field on a vertical line,
// centred on the field just above a horizontal one; moved right to 0 when it would start left of the field, else
// left to end at the field's right edge when it would pass it.
inline constexpr double kMarkingMenuWidth = 420, kMarkingMenuHeight = 48;
struct MarkingMenuPlacement {
  double left = 0, top = 0;
  friend bool operator==(const MarkingMenuPlacement&, const MarkingMenuPlacement&) = default;
};
MarkingMenuPlacement markingMenuPlacement(persistence::MarkingType type, double position, double width, double height);
std::vector<MarkingButtonData> markingButtons(double width, double height);

}  // namespace veltra::match_analysis
