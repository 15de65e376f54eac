#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "veltra/match_analysis/dashboard_settings/markings.h"

namespace veltra::match_analysis {
namespace {

namespace p = persistence;

MarkingDto marking(std::int64_t id, double position, p::MarkingType type, std::string sideA = "", std::string sideB = "",
                   p::MarkingBehaviour behaviour = p::MarkingBehaviour::adjustable) {
  MarkingDto dto;
  dto.id = Tsid(id);
  dto.position = position;
  dto.createdFrom = 0;
  dto.type = type;
  dto.behaviour = behaviour;
  dto.sidesNames = p::MarkingSidesNames{std::move(sideA), std::move(sideB)};
  return dto;
}

std::vector<MarkingDtoAdapter> shown(const std::vector<MarkingDto>& dtos,
                                     p::TeamsPlacement placement = p::TeamsPlacement::homeAway) {
  std::vector<MarkingDtoAdapter> all;
  for (const auto& d : dtos) all.emplace_back(d, placement);
  return all;
}

constexpr auto V = p::MarkingType::vertical;
constexpr auto H = p::MarkingType::horizontal;

TEST(MarkingsModel, AwayHomeShowsTheFieldTurnedAndStoresBack) {
  MarkingDto dto = marking(1, 0.3, V, "Ala", "");
  dto.createdFrom = 1;
  const MarkingDtoAdapter away(dto, p::TeamsPlacement::awayHome);
  EXPECT_DOUBLE_EQ(away.position(), 0.7);
  EXPECT_DOUBLE_EQ(away.createdFrom(), 0.0);
  EXPECT_EQ(away.sidesNames().sideA, "");
  EXPECT_EQ(away.sidesNames().sideB, "Ala");

  const MarkingDtoAdapter moved = away.copyWith(0.6);
  EXPECT_DOUBLE_EQ(moved.dto().position, 0.4) << "a display position is stored turned back";
  EXPECT_DOUBLE_EQ(moved.position(), 0.6);
  EXPECT_EQ(moved.dto().sidesNames, dto.sidesNames);
  EXPECT_DOUBLE_EQ(moved.dto().createdFrom, 1.0);

  const MarkingDtoAdapter home(dto, p::TeamsPlacement::homeAway);
  EXPECT_DOUBLE_EQ(home.position(), 0.3);
  EXPECT_EQ(home.sidesNames().sideA, "Ala");
}

// A copy replaces only what it is given: the intervals, side names and configuration always stay.
TEST(MarkingsModel, ACopyOfAMarkingReplacesOnlyTheValuesGiven) {
  MarkingDto dto = marking(7, 0.3, V, "Ala", "Meio", p::MarkingBehaviour::fixed);
  dto.createdFrom = 0.5;
  dto.maTeamConfigurationId = Tsid(9);
  dto.filledIntervals.intervals.push_back(p::DoubleInterval{0.1, 0.4});
  struct Case {
    MarkingDto copy;
    MarkingDto expected;
  };
  MarkingDto moved = dto, turned = dto, all = dto;
  moved.position = 0.8;
  turned.createdFrom = 1;
  turned.type = H;
  all.position = 0.2;
  all.createdFrom = 0;
  all.behaviour = p::MarkingBehaviour::adjustable;
  all.type = H;
  const std::vector<Case> cases{
      {dto.copyWith(), dto},
      {dto.copyWith(0.8), moved},
      {dto.copyWith(std::nullopt, 1.0, std::nullopt, H), turned},
      {dto.copyWith(0.2, 0.0, p::MarkingBehaviour::adjustable, H), all},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(cases[i].copy, cases[i].expected) << "case " << i;
}

TEST(MarkingsModel, NeighboursComeFromTheDisplayedOrderOfOneType) {
  // Stored out of order, a horizontal one between them, shown turned.
  const auto all = shown({marking(1, 0.8, V, "", "Meio"), marking(2, 0.5, V, "Centro", "Ala"),
                          marking(3, 0.45, H, "Cima", "Baixo"), marking(4, 0.1, V, "Fim", " ")},
                         p::TeamsPlacement::awayHome);
  // Displayed: 1 at 0.2 (B "" / A "Meio"), 2 at 0.5, 4 at 0.9.
  const auto adjacent = AdjacentMarkings::calculate(all, all[1]);
  ASSERT_TRUE(adjacent.previous && adjacent.next);
  EXPECT_EQ(adjacent.previous->id(), Tsid(1));
  EXPECT_EQ(adjacent.next->id(), Tsid(4));

  // Displayed names of 2: A "Ala", B "Centro"; of 1: B ""; of 4: A " ".
  EXPECT_FALSE(adjacent.isSideASettedByAdjacent());
  EXPECT_EQ(adjacent.sideADisabledValue(), std::nullopt);
  EXPECT_FALSE(adjacent.hasSideAConflict());
  EXPECT_TRUE(adjacent.isSideBSettedByAdjacent()) << "spaces count as a name here";
  EXPECT_EQ(adjacent.sideBDisabledValue(), std::optional<std::string>(" "));
  EXPECT_TRUE(adjacent.hasSideBConflict());

  const auto first = AdjacentMarkings::calculate(all, all[0]);
  EXPECT_FALSE(first.previous);
  EXPECT_EQ(first.next->id(), Tsid(2));
  EXPECT_TRUE(first.isSideBSettedByAdjacent());
  EXPECT_EQ(first.sideBDisabledValue(), std::optional<std::string>("Ala"));
  EXPECT_FALSE(first.hasSideBConflict()) << "its own side B is empty";

  const auto alone = AdjacentMarkings::calculate(all, all[2]);
  EXPECT_EQ(alone, AdjacentMarkings::noConflicts(all[2])) << "the only horizontal one";

  const MarkingDtoAdapter stranger(marking(9, 0.5, V, "X", "Y"), p::TeamsPlacement::awayHome);
  const auto none = AdjacentMarkings::calculate(all, stranger);
  EXPECT_EQ(none, AdjacentMarkings::noConflicts(stranger));
  EXPECT_FALSE(none.isSideASettedByAdjacent() || none.hasSideAConflict() || none.isSideBSettedByAdjacent() ||
               none.hasSideBConflict());
}

TEST(MarkingsModel, MovementStopsWhereTwoNamesWouldMeet) {
  struct Case {
    const char* name;
    std::vector<MarkingDto> markings;
    p::TeamsPlacement placement;
    std::int64_t id;
    double min, max;
  } cases[] = {
      {"alone", {marking(1, 0.4, V, "A", "B")}, p::TeamsPlacement::homeAway, 1, 0, 1},
      {"blocked by the previous one", {marking(1, 0.2, V, "L", ""), marking(2, 0.6, V, "", "R")},
       p::TeamsPlacement::homeAway, 2, 0.2, 1},
      {"blocked by the next one", {marking(1, 0.2, V, "L", ""), marking(2, 0.6, V, "", "R")},
       p::TeamsPlacement::homeAway, 1, 0, 0.6},
      {"free when a name is missing", {marking(1, 0.2, V, "", "x"), marking(2, 0.6, V, "y", "")},
       p::TeamsPlacement::homeAway, 2, 0, 1},
      {"names of spaces do not block", {marking(1, 0.2, V, "  ", ""), marking(2, 0.6, V, "", "R")},
       p::TeamsPlacement::homeAway, 2, 0, 1},
      {"both sides", {marking(1, 0.2, V, "L", ""), marking(2, 0.5, V, "a", "b"), marking(3, 0.7, V, "", "R")},
       p::TeamsPlacement::homeAway, 2, 0.2, 0.7},
      {"fixed goes anywhere",
       {marking(1, 0.2, V, "L", ""), marking(2, 0.5, V, "a", "b", p::MarkingBehaviour::fixed),
        marking(3, 0.7, V, "", "R")},
       p::TeamsPlacement::homeAway, 2, 0, 1},
      {"other type ignored", {marking(1, 0.2, H, "L", ""), marking(2, 0.6, V, "", "R")}, p::TeamsPlacement::homeAway,
       2, 0, 1},
      {"turned field: stored names swap and order flips",
       {marking(1, 0.2, V, "L", ""), marking(2, 0.6, V, "", "R")}, p::TeamsPlacement::awayHome, 1, 0.4, 1},
      {"same position: bound is its own position", {marking(1, 0.5, V, "R", ""), marking(2, 0.5, V, "", "L")},
       p::TeamsPlacement::homeAway, 1, 0, 0.5},
  };
  for (const Case& c : cases) {
    const auto constraints =
        MarkingMovementConstraintManager::instance().calculateMovementConstraints(shown(c.markings, c.placement));
    EXPECT_EQ(constraints.size(), c.markings.size()) << c.name;
    ASSERT_TRUE(constraints.contains(Tsid(c.id))) << c.name;
    const auto& got = constraints.at(Tsid(c.id));
    EXPECT_DOUBLE_EQ(got.minPosition, c.min) << c.name;
    EXPECT_DOUBLE_EQ(got.maxPosition, c.max) << c.name;
  }
}

TEST(MarkingsModel, ConstraintClampsAndPrints) {
  const MarkingMovementConstraint c{Tsid(5), 0.25, 1};
  EXPECT_DOUBLE_EQ(c.clampPosition(0.1), 0.25);
  EXPECT_DOUBLE_EQ(c.clampPosition(0.5), 0.5);
  EXPECT_DOUBLE_EQ(c.clampPosition(1.5), 1.0);
  EXPECT_EQ(c.toString(), "MarkingMovementConstraint(markingId: " + Tsid(5).toString() +
                              ", minPosition: 0.25, maxPosition: 1.0)");
}

TEST(MarkingsModel, DraggingMovesInHalfMetresFromTheReferenceWithinTheField) {
  // A field 120 m deep drawn 1200 px wide: 10 px per metre.
  struct Case {
    const char* name;
    double createdFrom;
    std::optional<MarkingMovementConstraint> constraint;
    double startPixels, offset;
    double position;
    const char* label;
  } cases[] = {
      {"at 30 m from the left edge", 0, std::nullopt, 300, 0, 0.25, "30,00m"},
      {"30.3 m snaps up to 30.5", 0, std::nullopt, 300, 3, 30.5 / 120, "30,50m"},
      {"30.2 m snaps down to 30", 0, std::nullopt, 300, 2, 0.25, "30,00m"},
      {"30.25 m rounds away from the reference", 0, std::nullopt, 300, 2.5, 30.5 / 120, "30,50m"},
      {"from the right edge", 1, std::nullopt, 1200, -163, 1 - 16.5 / 120, "16,50m"},
      {"from the middle, left of it", 0.5, std::nullopt, 600, -93, 0.5 - 9.5 / 120, "9,50m"},
      {"from the middle, right of it", 0.5, std::nullopt, 600, 93, 0.5 + 9.5 / 120, "9,50m"},
      {"beyond the field stops at its edge", 0, std::nullopt, 1100, 400, 1, "120,00m"},
      {"before the field stops at 0", 0.5, std::nullopt, 100, -400, 0, "60,00m"},
      {"a blocking neighbour stops it at its position", 0,
       MarkingMovementConstraint{Tsid(1), 0.2, 0.4}, 300, 300, 0.4, "48,00m"},
  };
  for (const Case& c : cases) {
    const MarkingDragGeometry drag{1200, 120, c.createdFrom, c.constraint};
    const double p = drag.positionAt(c.startPixels, c.offset);
    EXPECT_NEAR(p, c.position, 1e-12) << c.name;
    EXPECT_EQ(markingDistanceText(markingDistanceInMeters(p, c.createdFrom, 120)), c.label) << c.name;
  }
}

TEST(MarkingsModel, ZonesCollectTheNamesOfBothBoundingMarkings) {
  const auto& manager = MarkingSideNamesManager::instance();
  const auto all = shown({marking(1, 0.3, V, "Def", "Meio"), marking(2, 0.6, V, " Meio ", ""), marking(3, 0.605, V, "X", "Y"),
                          marking(4, 0.8, V, "", "Ataque"), marking(5, 0.5, H, "Cima", "Baixo")});
  struct Zone {
    double start, end;
    std::vector<std::string> a, b;
    bool conflict;
    std::vector<std::int64_t> from;
  };
  const std::vector<Zone> expected = {
      {0, 0.3, {"Def"}, {}, false, {1}},
      {0.3, 0.6, {"Meio"}, {"Meio"}, false, {1, 2}},  // the same name twice is shown once, no conflict
      // 0.6 to 0.605 is too narrow for a label.
      {0.605, 0.8, {}, {"Y"}, false, {3}},
      {0.8, 1, {}, {"Ataque"}, false, {4}},
  };
  const auto segments = manager.calculateSideNameSegments(all, V);
  ASSERT_EQ(segments.size(), expected.size());
  for (std::size_t i = 0; i < segments.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& s = segments[i];
    EXPECT_DOUBLE_EQ(s.start, expected[i].start);
    EXPECT_DOUBLE_EQ(s.end, expected[i].end);
    EXPECT_DOUBLE_EQ(s.center, (expected[i].start + expected[i].end) / 2);
    EXPECT_EQ(s.sideANames, expected[i].a);
    EXPECT_EQ(s.sideBNames, expected[i].b);
    EXPECT_EQ(s.hasConflict, expected[i].conflict);
    EXPECT_EQ(s.conflictType, MarkingSideNameConflictType::none);
    std::vector<std::int64_t> from;
    for (const auto& m : s.markings) from.push_back(m.id().toLong());
    EXPECT_EQ(from, expected[i].from);
  }

  // Two different names for one zone are a conflict and both are shown, side A's first.
  const auto clash = manager.calculateSideNameSegments(
      shown({marking(1, 0.2, V, "", "Ala"), marking(2, 0.7, V, "Centro", "")}), V);
  ASSERT_EQ(clash.size(), 1u);
  EXPECT_TRUE(clash[0].hasConflict);
  EXPECT_EQ(clash[0].conflictType, MarkingSideNameConflictType::bothSides);
  EXPECT_EQ(clash[0].allNames(), (std::vector<std::string>{"Centro", "Ala"}));
  const auto sector = manager.calculateSegmentPixelPosition(800, 600, clash[0]);
  EXPECT_NEAR(sector.dx, 360, 1e-9);
  EXPECT_EQ(sector.dy, 0);

  const auto corridors = manager.calculateSideNameSegments(all, H);
  ASSERT_EQ(corridors.size(), 2u);
  const auto corridor = manager.calculateSegmentPixelPosition(800, 600, corridors[1]);
  EXPECT_EQ(corridor.dx, 0);
  EXPECT_NEAR(corridor.dy, 450, 1e-9);
  EXPECT_TRUE(manager.calculateSideNameSegments(shown({}), V).empty()) << "one unnamed zone gives no label";
}

TEST(MarkingsModel, SideNameFormEditsOnlyTheSidesNoNeighbourNames) {
  // The previous marking names the zone left of the selected one.
  const auto all = shown({marking(1, 0.2, V, "", "Ala"), marking(2, 0.5, V, "", "Meio"), marking(3, 0.8, V, "", "")});
  const MarkingSideNamesForm taken{AdjacentMarkings::calculate(all, all[1])};
  EXPECT_FALSE(taken.isSideAEditable());
  EXPECT_TRUE(taken.isSideBEditable());
  EXPECT_EQ(taken.initialSideA(), "Ala");
  EXPECT_EQ(taken.initialSideB(), "Meio");
  EXPECT_FALSE(taken.isDirty("Outro", "Meio")) << "a side that cannot be edited never makes the form dirty";
  EXPECT_EQ(taken.namesToSave("Ala", " Novo "), (p::MarkingSidesNames{"", " Novo "}));

  // Both name the zone: the selected marking's side stays editable with its own name.
  const auto both = shown({marking(1, 0.2, V, "", "Ala"), marking(2, 0.5, V, "Centro", "")});
  const MarkingSideNamesForm clash{AdjacentMarkings::calculate(both, both[1])};
  EXPECT_TRUE(clash.isSideAEditable());
  EXPECT_EQ(clash.initialSideA(), "Centro");

  struct Case {
    const char* typed;
    bool dirty, valid;
  } cases[] = {
      {"Centro", false, false},
      {"  Centro ", false, false},
      {"Centra", true, true},
      {"", true, true},
      {"Treze letras!", true, false},
      {"ÁÁÁÁÁÁÁÁÁÁÁÁ", true, true},
      {"  doze letras ", true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clash.isDirty(c.typed, ""), c.dirty) << c.typed;
    EXPECT_EQ(clash.isFormValid(c.typed, ""), c.valid) << c.typed;
  }
  const MarkingSideNamesForm fresh{AdjacentMarkings::calculate(all, all[2])};
  EXPECT_FALSE(fresh.isDirty("   ", "")) << "spaces in an empty side";
}

TEST(MarkingsModel, NameChipsSitAboveTheFieldForSectorsAndLeftOfItForCorridors) {
  const auto& manager = MarkingSideNamesManager::instance();
  const auto all = shown({marking(1, 0.25, V, "Def", "Meio"), marking(2, 0.75, V, "Centro", "Ala"),
                          marking(3, 0.5, H, "", "Baixo")});
  auto segments = manager.calculateSideNameSegments(all, H);
  const auto sectors = manager.calculateSideNameSegments(all, V);
  segments.insert(segments.end(), sectors.begin(), sectors.end());
  struct Expected {
    const char* name;
    double x, y, width;
  };
  const Expected expected[] = {
      {"Baixo", -68, 450 - 16, 60},  // a corridor: centred on its zone, ending 8 left of the field
      {"Def", 100 - 96, -40, 192},   // 0 to 0.25, 200 wide: centred, ending 8 above the field
      {"Centro", 400 - 196, -72, 392},  // 0.25 to 0.75 named differently from both ends: both, stacked
      {"Meio", 400 - 196, -40, 392},
      {"Ala", 700 - 96, -40, 192},
  };
  const auto chips = sideNameChips(segments, 800, 600, 60);
  ASSERT_EQ(chips.size(), std::size(expected));
  for (std::size_t i = 0; i < chips.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(chips[i].name, expected[i].name);
    EXPECT_DOUBLE_EQ(chips[i].x, expected[i].x);
    EXPECT_DOUBLE_EQ(chips[i].y, expected[i].y);
    EXPECT_DOUBLE_EQ(chips[i].width, expected[i].width);
    EXPECT_DOUBLE_EQ(chips[i].height, kSideNameChipHeight);
  }
  EXPECT_EQ(chips[0].type, H);
  EXPECT_EQ(chips[1].type, V);
}

TEST(MarkingsModel, TheMenuBarKeepsWithinTheFieldFromTheLeft) {
  struct Case {
    p::MarkingType type;
    double position, width, height, left, top;
  };
  const Case cases[] = {
      {V, 0.5, 800, 600, 190, -56},  {V, 0.1, 800, 600, 0, -56},     {V, 0.95, 800, 600, 380, -56},
      {H, 0.5, 800, 600, 190, 244},  {H, 0.05, 800, 600, 190, -26},  {V, 0.9, 300, 200, -120, -56},
      {V, 0.1, 300, 200, 0, -56},
  };
  for (const auto& c : cases) {
    const auto at = markingMenuPlacement(c.type, c.position, c.width, c.height);
    EXPECT_DOUBLE_EQ(at.left, c.left) << c.position << " of " << c.width;
    EXPECT_DOUBLE_EQ(at.top, c.top) << c.position << " of " << c.height;
  }
}

}  // namespace
}  // namespace veltra::match_analysis
