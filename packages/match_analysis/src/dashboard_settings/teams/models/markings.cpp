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

bool hasTrimmedText(const std::string& name) {
  return name.find_first_not_of(" \t\n\r\f\v") != std::string::npos;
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
  MarkingDto moved = dto_;
  moved.position = TeamsPlacementPositionConverter{teamsPlacement_}.toDisplaySinglePosition(position);
  return MarkingDtoAdapter(std::move(moved), teamsPlacement_);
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

}  // namespace veltra::match_analysis
