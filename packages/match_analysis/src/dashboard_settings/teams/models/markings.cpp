#include "veltra/match_analysis/dashboard_settings/markings.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "veltra/match_analysis/dashboard_settings/positioned_player.h"
#include "veltra/match_analysis/utils.h"

namespace veltra::match_analysis {
namespace {

namespace p = persistence;

bool hasText(const std::string& name) { return !name.empty(); }

constexpr const char* kSpaces = " \t\n\r\f\v";

bool hasTrimmedText(const std::string& name) { return name.find_first_not_of(kSpaces) != std::string::npos; }

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(kSpaces);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpaces) - first + 1);
}

std::size_t codePoints(const std::string& text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool hasDistinctNames(const std::vector<std::string>& names) {
  return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return n != names.front(); });
}

std::string decimal(double value) {
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, error == std::errc() ? end : buffer);
  if (text.find_first_of(".en") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

double MarkingDtoAdapter::position() const {
  return TeamsPlacementPositionConverter{teamsPlacement_}.toDisplaySinglePosition(dto_.position);
}

double MarkingDtoAdapter::createdFrom() const {
  return TeamsPlacementPositionConverter{teamsPlacement_}.toDisplaySinglePosition(dto_.createdFrom);
}

p::MarkingSidesNames MarkingDtoAdapter::sidesNames() const {
  return convertForTeamsPlacement(dto_.sidesNames, teamsPlacement_);
}

MarkingDtoAdapter MarkingDtoAdapter::copyWith(double position) const {
  return MarkingDtoAdapter(dto_.copyWith(TeamsPlacementPositionConverter{teamsPlacement_}.toDisplaySinglePosition(position)),
                           teamsPlacement_);
}

std::vector<MarkingDtoAdapter> orderedMarkings(const std::vector<MarkingDtoAdapter>& markings, p::MarkingType type) {
  std::vector<MarkingDtoAdapter> ordered;
  for (const auto& m : markings) {
    if (m.dto().type == type) ordered.push_back(m);
  }
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const MarkingDtoAdapter& a, const MarkingDtoAdapter& b) { return a.position() < b.position(); });
  return ordered;
}

AdjacentMarkings AdjacentMarkings::calculate(const std::vector<MarkingDtoAdapter>& markings,
                                             const MarkingDtoAdapter& marking) {
  const auto ordered = orderedMarkings(markings, marking.dto().type);
  const auto found = std::find_if(ordered.begin(), ordered.end(),
                                  [&](const MarkingDtoAdapter& m) { return m.id() == marking.id(); });
  if (found == ordered.end()) return noConflicts(marking);
  AdjacentMarkings result{marking, std::nullopt, std::nullopt};
  if (found != ordered.begin()) result.previous = *(found - 1);
  if (found + 1 != ordered.end()) result.next = *(found + 1);
  return result;
}

bool AdjacentMarkings::isSideASettedByAdjacent() const { return previous && hasText(previous->sidesNames().sideB); }

std::optional<std::string> AdjacentMarkings::sideADisabledValue() const {
  if (!isSideASettedByAdjacent()) return std::nullopt;
  return previous->sidesNames().sideB;
}

bool AdjacentMarkings::hasSideAConflict() const {
  return isSideASettedByAdjacent() && hasText(marking.sidesNames().sideA);
}

bool AdjacentMarkings::isSideBSettedByAdjacent() const { return next && hasText(next->sidesNames().sideA); }

std::optional<std::string> AdjacentMarkings::sideBDisabledValue() const {
  if (!isSideBSettedByAdjacent()) return std::nullopt;
  return next->sidesNames().sideA;
}

bool AdjacentMarkings::hasSideBConflict() const {
  return isSideBSettedByAdjacent() && hasText(marking.sidesNames().sideB);
}

double MarkingMovementConstraint::clampPosition(double x) const { return std::clamp(x, minPosition, maxPosition); }

std::string MarkingMovementConstraint::toString() const {
  return "MarkingMovementConstraint(markingId: " + markingId.toString() + ", minPosition: " + decimal(minPosition) +
         ", maxPosition: " + decimal(maxPosition) + ")";
}

const MarkingMovementConstraintManager& MarkingMovementConstraintManager::instance() {
  static const MarkingMovementConstraintManager shared;
  return shared;
}

std::map<Tsid, MarkingMovementConstraint> MarkingMovementConstraintManager::calculateMovementConstraints(
    const std::vector<MarkingDtoAdapter>& markings) const {
  std::map<Tsid, MarkingMovementConstraint> constraints;
  for (p::MarkingType type : {p::MarkingType::vertical, p::MarkingType::horizontal}) {
    const auto ordered = orderedMarkings(markings, type);
    for (std::size_t i = 0; i < ordered.size(); ++i) {
      const auto& m = ordered[i];
      MarkingMovementConstraint c{m.id(), 0, 1};
      if (m.dto().behaviour == p::MarkingBehaviour::adjustable) {
        const auto names = m.sidesNames();
        // Passing a neighbour would put this marking's outer name into the zone the neighbour names.
        if (i >= 1 && hasTrimmedText(names.sideB) && hasTrimmedText(ordered[i - 1].sidesNames().sideA)) {
          c.minPosition = ordered[i - 1].position();
        }
        if (i + 1 < ordered.size() && hasTrimmedText(names.sideA) && hasTrimmedText(ordered[i + 1].sidesNames().sideB)) {
          c.maxPosition = ordered[i + 1].position();
        }
      }
      constraints.insert_or_assign(m.id(), c);
    }
  }
  return constraints;
}

double markingDistanceInMeters(double position, double createdFrom, double extentMeters) {
  return std::abs(position - createdFrom) * extentMeters;
}

std::string markingDistanceText(double meters) { return toStringWithComma(meters) + "m"; }

double snapToHalfMeter(double position, double createdFrom, double extentMeters) {
  if (!(extentMeters > 0)) return position;
  return createdFrom + std::round((position - createdFrom) * extentMeters * 2) / 2 / extentMeters;
}

double MarkingDragGeometry::positionAt(double startPixels, double accumulatedOffset) const {
  if (!(extentPixels > 0)) return createdFrom;
  double p = snapToHalfMeter((startPixels + accumulatedOffset) / extentPixels, createdFrom, extentMeters);
  if (constraint) p = constraint->clampPosition(p);
  return std::clamp(p, 0.0, 1.0);
}

std::vector<std::string> MarkingSideNameSegment::allNames() const {
  std::vector<std::string> all = sideANames;
  all.insert(all.end(), sideBNames.begin(), sideBNames.end());
  return all;
}

const MarkingSideNamesManager& MarkingSideNamesManager::instance() {
  static const MarkingSideNamesManager shared;
  return shared;
}

std::vector<MarkingSideNameSegment> MarkingSideNamesManager::calculateSideNameSegments(
    const std::vector<MarkingDtoAdapter>& markings, p::MarkingType type) const {
  const auto ordered = orderedMarkings(markings, type);
  const std::size_t n = ordered.size();
  std::vector<MarkingSideNameSegment> segments;
  for (std::size_t i = 0; i <= n; ++i) {
    MarkingSideNameSegment s;
    s.type = type;
    s.start = i == 0 ? 0.0 : ordered[i - 1].position();
    s.end = i == n ? 1.0 : ordered[i].position();
    if (s.end - s.start < 0.01) continue;
    if (i > 0) {
      if (auto name = trimmed(ordered[i - 1].sidesNames().sideB); !name.empty()) {
        s.sideBNames.push_back(std::move(name));
        s.markings.push_back(ordered[i - 1]);
      }
    }
    if (i < n) {
      if (auto name = trimmed(ordered[i].sidesNames().sideA); !name.empty()) {
        s.sideANames.push_back(std::move(name));
        s.markings.push_back(ordered[i]);
      }
    }
    const bool namesDiffer = !s.sideANames.empty() && !s.sideBNames.empty() && s.sideANames.front() != s.sideBNames.front();
    const bool manyA = hasDistinctNames(s.sideANames);
    const bool manyB = hasDistinctNames(s.sideBNames);
    s.hasConflict = manyA || manyB || namesDiffer;
    if ((s.sideANames.size() > 1 && s.sideBNames.size() > 1) || namesDiffer) {
      s.conflictType = MarkingSideNameConflictType::bothSides;
    } else if (s.sideANames.size() > 1) {
      s.conflictType = MarkingSideNameConflictType::sideA;
    } else if (s.sideBNames.size() > 1) {
      s.conflictType = MarkingSideNameConflictType::sideB;
    }
    if (!s.hasNames()) continue;
    s.center = (s.start + s.end) / 2;
    segments.push_back(std::move(s));
  }
  return segments;
}

p::Offset MarkingSideNamesManager::calculateSegmentPixelPosition(double maxWidth, double maxHeight,
                                                                 const MarkingSideNameSegment& segment) const {
  if (segment.type == p::MarkingType::vertical) return {segment.center * maxWidth, 0};
  return {0, segment.center * maxHeight};
}

std::vector<MarkingSideNameChip> sideNameChips(const std::vector<MarkingSideNameSegment>& segments, double w, double h,
                                               double corridorBoxWidth) {
  std::vector<MarkingSideNameChip> chips;
  const auto& manager = MarkingSideNamesManager::instance();
  for (const auto& segment : segments) {
    if (!segment.hasNames()) continue;
    std::vector<std::string> names = segment.allNames();
    if (!segment.hasConflict) names.resize(1);
    const double estimated = kSideNameChipStep * static_cast<double>(names.size());
    const auto at = manager.calculateSegmentPixelPosition(w, h, segment);
    for (std::size_t i = 0; i < names.size(); ++i) {
      MarkingSideNameChip chip;
      chip.name = names[i];
      chip.type = segment.type;
      chip.height = kSideNameChipHeight;
      if (segment.type == p::MarkingType::vertical) {
        const double zone = (segment.end - segment.start) * w;
        chip.width = std::max(0.0, zone - kSideNameGap);
        chip.x = at.dx - chip.width / 2;
        chip.y = -estimated - kSideNameGap + static_cast<double>(i) * kSideNameChipStep;
      } else {
        chip.width = corridorBoxWidth;
        chip.x = -(corridorBoxWidth + kSideNameGap);
        chip.y = at.dy - estimated / 2 + static_cast<double>(i) * kSideNameChipStep;
      }
      chips.push_back(std::move(chip));
    }
  }
  return chips;
}

bool isMarkingSideNameTooLong(const std::string& name) { return codePoints(trimmed(name)) > kMaxMarkingSideNameLength; }

std::string MarkingSideNamesForm::initialSideA() const {
  if (isSideAEditable()) return adjacent.marking.sidesNames().sideA;
  return adjacent.sideADisabledValue().value_or("");
}

std::string MarkingSideNamesForm::initialSideB() const {
  if (isSideBEditable()) return adjacent.marking.sidesNames().sideB;
  return adjacent.sideBDisabledValue().value_or("");
}

bool MarkingSideNamesForm::isDirty(const std::string& sideA, const std::string& sideB) const {
  const auto shown = adjacent.marking.sidesNames();
  return (isSideAEditable() && trimmed(sideA) != shown.sideA) || (isSideBEditable() && trimmed(sideB) != shown.sideB);
}

bool MarkingSideNamesForm::isFormValid(const std::string& sideA, const std::string& sideB) const {
  return isDirty(sideA, sideB) && !isMarkingSideNameTooLong(sideA) && !isMarkingSideNameTooLong(sideB);
}

p::MarkingSidesNames MarkingSideNamesForm::namesToSave(const std::string& sideA, const std::string& sideB) const {
  return {isSideAEditable() ? sideA : std::string(), isSideBEditable() ? sideB : std::string()};
}

std::string MarkingButtonData::zoneName() const {
  const bool vertical = type == p::MarkingType::vertical;
  std::string edge = vertical ? (relativeY >= 0.5 ? "bottom" : "top") : (relativeX >= 0.5 ? "right" : "left");
  std::string end = "middle";
  if (from == 0) end = vertical ? "left" : "top";
  if (from == 1) end = vertical ? "right" : "bottom";
  return edge + "_" + end;
}

std::vector<MarkingButtonData> markingButtons(double w, double h) {
  using T = p::MarkingType;
  const double b = kMarkingButtonSize;
  auto make = [w, h](T type, double from, double x, double y) {
    return MarkingButtonData{type, from, x, y, w > 0 ? x / w : 0, h > 0 ? y / h : 0};
  };
  return {make(T::vertical, 0, b, 0),          make(T::horizontal, 0, 0, b),     make(T::vertical, 1, w - b, 0),
          make(T::horizontal, 0, w, b),        make(T::vertical, 0, b, h),       make(T::horizontal, 1, 0, h - b),
          make(T::vertical, 1, w - b, h),      make(T::horizontal, 1, w, h - b), make(T::vertical, 0.5, w / 2, 0),
          make(T::vertical, 0.5, w / 2, h),    make(T::horizontal, 0.5, 0, h / 2), make(T::horizontal, 0.5, w, h / 2)};
}

MarkingMenuPlacement markingMenuPlacement(p::MarkingType type, double position, double w, double h) {
  MarkingMenuPlacement at;
  if (type == p::MarkingType::vertical) {
    at.left = position * w - kMarkingMenuWidth / 2;
    at.top = -kMarkingMenuHeight - kSideNameGap;
  } else {
    at.left = (w - kMarkingMenuWidth) / 2;
    at.top = position * h - kMarkingMenuHeight - kSideNameGap;
  }
  if (at.left < 0) {
    at.left = 0;
  } else if (at.left + kMarkingMenuWidth > w) {
    at.left = w - kMarkingMenuWidth;
  }
  return at;
}

}  // namespace veltra::match_analysis
