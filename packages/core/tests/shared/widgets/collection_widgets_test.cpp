// Choice, reorder and filter rules of the shared lists and filter chips, without a display.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "veltra/core/shared/widgets/screens.h"
#include "veltra/core/shared/widgets/selectable_lists.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/core/shared/widgets/value_filters.h"

namespace veltra::core {
namespace {

using Reports = std::vector<std::pair<int, bool>>;

struct Recorder {
  Reports reports;
  SelectableListState::Report report() {
    return [this](int row, bool selected) { reports.emplace_back(row, selected); };
  }
};

TEST(SelectableListStateTest, LoadsMarksFromTheOwnersChoiceAndMarksTheHeadWhenEveryRowIs) {
  SelectableListState state;
  state.reload({}, true, SelectionMode::multiple);
  EXPECT_EQ(state.selectedFlags(), (std::vector<bool>{true}));
  EXPECT_TRUE(state.showHeadCheckbox());

  state.reload({true, false, true}, true, SelectionMode::multiple);
  EXPECT_EQ(state.selectedFlags(), (std::vector<bool>{false, true, false, true}));
  state.reload({true, true}, true, SelectionMode::multiple);
  EXPECT_EQ(state.selectedFlags(), (std::vector<bool>{true, true, true}));
  // Select-all is never offered in single selection.
  state.reload({false}, true, SelectionMode::single);
  EXPECT_FALSE(state.showHeadCheckbox());
}

TEST(SelectableListStateTest, TheHeadCheckBoxReportsEveryRowAndRowsReportThemselves) {
  SelectableListState state;
  Recorder r;
  state.reload({false, true, false}, true, SelectionMode::multiple);
  state.onCheckboxChanged(0, true, r.report());
  EXPECT_EQ(r.reports, (Reports{{0, true}, {1, true}, {2, true}}));
  EXPECT_EQ(state.selectedFlags(), (std::vector<bool>{true, true, true, true}));
  r.reports.clear();
  // A missing value counts as unticked.
  state.onCheckboxChanged(0, std::nullopt, r.report());
  EXPECT_EQ(r.reports, (Reports{{0, false}, {1, false}, {2, false}}));

  r.reports.clear();
  state.onCheckboxChanged(2, true, r.report());
  state.onRowTap(1, r.report());
  state.onRowTap(1, r.report());
  EXPECT_EQ(r.reports, (Reports{{1, true}, {0, true}, {0, false}}));
  // Single row changes leave the head as it was.
  EXPECT_EQ(state.selectedFlags(), (std::vector<bool>{false, false, true, false}));
  // The head row has no tap action.
  state.onRowTap(0, r.report());
  EXPECT_EQ(r.reports.size(), 3u);
}

TEST(SelectableListStateTest, SingleSelectionClearsTheOtherRowFirst) {
  SelectableListState state;
  Recorder r;
  state.reload({true, false, false}, false, SelectionMode::single);
  state.onCheckboxChanged(2, true, r.report());
  EXPECT_EQ(r.reports, (Reports{{0, false}, {1, true}}));
  r.reports.clear();
  // Tapping the chosen row unchooses it and leaves nothing chosen.
  state.onRowTap(2, r.report());
  EXPECT_EQ(r.reports, (Reports{{1, false}}));
  EXPECT_EQ(state.selectedFlags(), (std::vector<bool>{false, false, false, false}));
  // Unticking a row reports only that row.
  state.reload({true, false, true}, false, SelectionMode::single);
  r.reports.clear();
  state.onCheckboxChanged(1, false, r.report());
  EXPECT_EQ(r.reports, (Reports{{0, false}}));

  state.reload({true}, false, SelectionMode::single);
  r.reports.clear();
  state.onRowTap(1, r.report());
  EXPECT_EQ(r.reports, (Reports{{0, false}}));
}

TEST(ReorderTest, ADropMovesTheItemToTheAdjustedIndex) {
  struct Case {
    int from, to;
    std::vector<char> expected;
    int reported;
  };
  const std::vector<Case> cases{
      {0, 4, {'b', 'c', 'd', 'a'}, 3},   // to the end: the toolkit counts past the dragged item
      {3, 0, {'d', 'a', 'b', 'c'}, 0},   // to the front
      {1, 3, {'a', 'c', 'b', 'd'}, 2},   // one down
      {2, 2, {'a', 'b', 'c', 'd'}, 2},   // dropped where it was
      {2, 3, {'a', 'b', 'c', 'd'}, 2},   // just below itself: the same place
      {-1, 2, {'a', 'b', 'c', 'd'}, 1},  // no dragged item: adjusted all the same, nothing moves
      {0, 9, {'a', 'b', 'c', 'd'}, 8},   // out of range: reported, nothing moves
  };
  for (const auto& c : cases) {
    std::vector<char> items{'a', 'b', 'c', 'd'};
    EXPECT_EQ(applyReorder(items, c.from, c.to), c.reported) << c.from << "->" << c.to;
    EXPECT_EQ(items, c.expected) << c.from << "->" << c.to;
  }
}

TEST(ValueFilterTest, ChipLooksFollowTheChoice) {
  // "Sort by": not clearable, something chosen.
  FilterChipLook sortBy = oneValueChipLook("Sort by", std::string("Name"), false);
  EXPECT_EQ(sortBy.text, "Name");
  EXPECT_TRUE(sortBy.showArrow);
  EXPECT_FALSE(sortBy.selected);
  EXPECT_FALSE(sortBy.removable);
  // "Type": clearable.
  FilterChipLook type = oneValueChipLook("Type", std::string("Video"), true);
  EXPECT_EQ(type, (FilterChipLook{"Video", "", false, true, true, true}));
  EXPECT_EQ(oneValueChipLook("Type", std::nullopt, true), (FilterChipLook{"Type", "", true, false, false, false}));

  EXPECT_EQ(moreThanOneValueChipLook("Tags", {}, true, true), (FilterChipLook{"Tags", "", true, false, false, false}));
  EXPECT_EQ(moreThanOneValueChipLook("Tags", {"A", "B", "C"}, true, true),
            (FilterChipLook{"A", ", +2", true, true, true, true}));
  FilterChipLook people = moreThanOneValueChipLook("People", {"Ana"}, false, false);
  EXPECT_EQ(people.text, "Ana");
  EXPECT_EQ(people.more, "");
  EXPECT_FALSE(people.showArrow);
  EXPECT_FALSE(people.showCheckmark);
}

TEST(ValueFilterTest, ChoicesKeepTheirOrderAndSearchIgnoresCaseAndAccents) {
  std::vector<int> chosen;
  for (int p : {0, 1, 2}) chosen = updatedChoice(chosen, p, true);
  EXPECT_EQ(chosen, (std::vector<int>{0, 1, 2}));
  chosen = updatedChoice(chosen, 0, false);
  EXPECT_EQ(chosen, (std::vector<int>{1, 2}));
  chosen = updatedChoice(chosen, 5, false);
  EXPECT_EQ(chosen, (std::vector<int>{1, 2}));

  const std::vector<std::string> tags{"Ação ofensiva", "Defesa", "Transição", "Ação", "ação"};
  EXPECT_EQ(filterEntriesForSearch(tags, std::nullopt), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(filterEntriesForSearch(tags, std::string("  ACAO ")), (std::vector<int>{0, 3, 4}));
  EXPECT_EQ(filterEntriesForSearch(tags, std::string("sição")), (std::vector<int>{2}));
  EXPECT_EQ(filterEntriesForSearch(tags, std::string("xyz")), (std::vector<int>{}));
}

TEST(SmallViewsTest, FadingEdgesMeetInTheMiddleOfShortChildrenAndVanishWithoutEdges) {
  using Stop = FadingEdgeMask::Stop;
  EXPECT_EQ(FadingEdgeMask::gradientFor(30, {true, true}, 24),
            (std::vector<Stop>{{0, 0}, {0.5, 1}, {0.5, 1}, {1, 0}}));
  EXPECT_EQ(FadingEdgeMask::gradientFor(240, {false, true}, 24),
            (std::vector<Stop>{{0, 0}, {0.1, 1}, {0.9, 1}, {1, 1}}));
  EXPECT_EQ(FadingEdgeMask::gradientFor(0, {true, true}, 24), (std::vector<Stop>{{0, 0}, {0, 1}, {1, 1}, {1, 0}}));
  for (const Stop& stop : FadingEdgeMask::gradientFor(100, {false, false}, 24)) EXPECT_EQ(stop.opacity, 1);
}

TEST(SmallViewsTest, ShadowPresetsAreTwoBlackShadowsEach) {
  auto cell = boxShadow(ShadowType::cellShadow);
  auto menu = boxShadow(ShadowType::floatMenuShadow);
  EXPECT_EQ(cell, (std::vector<BoxShadow>{{Color(0x26000000), 0, 1, 3, 1}, {Color(0x4D000000), 0, 1, 2, 0}}));
  EXPECT_EQ(menu, (std::vector<BoxShadow>{{Color(0x26000000), 0, 2, 6, 2}, {Color(0x4D000000), 0, 1, 2, 0}}));
  EXPECT_EQ(cssBoxShadow(cell), "0px 1px 3px 1px rgba(0, 0, 0, 0.149), 0px 1px 2px 0px rgba(0, 0, 0, 0.302)");
}

TEST(ScreenFrameTest, AMessageShowsItsFirstLineAndItsLastAsTheHint) {
  EXPECT_EQ(messageLines("A\nB\nC"), (MessageLines{"A", std::string("C")}));
  EXPECT_EQ(messageLines("Only"), (MessageLines{"Only", std::nullopt}));
  EXPECT_EQ(messageLines("Update\nContact the system administrator"),
            (MessageLines{"Update", std::string("Contact the system administrator")}));
  EXPECT_EQ(messageLines("A\n"), (MessageLines{"A", std::string("")}));
}

TEST(ScreenFrameTest, TheSidePanelTakesWhatTheMainAreaLeavesWithinItsBounds) {
  struct Case {
    double width;
    bool hidden;
    std::optional<double> contentMinWidth;
    double panel;
  };
  for (const Case& c : std::vector<Case>{{1000, false, std::nullopt, 252},
                                         {1400, false, std::nullopt, 388},
                                         {1100, false, std::nullopt, 300},
                                         {400, false, 0.0, 388},
                                         {300, false, 0.0, 300},
                                         {1400, true, std::nullopt, 0}}) {
    EXPECT_EQ(sidePanelWidth(c.width, c.hidden, c.contentMinWidth), c.panel) << c.width;
  }
}

}  // namespace
}  // namespace veltra::core
