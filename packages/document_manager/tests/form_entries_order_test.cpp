// Where a dragged entry of the form's page lands and which index its tables take: the moves of the worked order
// A, B, C, D, the working area's indexes before the nodes' own, and tab groups moving every table they hold.

#include <gtest/gtest.h>

#include "veltra/document_manager/form_document/working_area/form_page.h"
#include "veltra/document_manager/form_document/working_area/form_record_header.h"

namespace veltra::document_manager {
namespace {

// A node whose path steps from the root table 1 through relation `relation` (none: the root itself).
FormPathNode orderNode(std::int64_t table, std::int64_t index, std::optional<std::int64_t> relation = std::nullopt,
                       std::vector<FormPathNode> children = {}) {
  auto t = std::make_shared<persistence::data_sources::PlainDataSourceTable>(
      Tsid(table), "t" + std::to_string(table), std::vector<persistence::data_sources::DataSourceColumnPtr>{});
  std::optional<DataSourceRelation> r;
  std::vector<FormPathPathElement> steps{{Tsid(1), std::nullopt}};
  if (table != 1) steps.push_back({Tsid(table), Tsid(relation.value_or(900 + table))});
  if (relation) {
    r.emplace();
    r->id = Tsid(*relation);
  }
  return std::make_shared<persistence::TreeNode<FormPathWithUI>>(FormPathWithUI{FormPath(0, r, t, steps), index},
                                                                  std::move(children));
}

std::vector<FlattenedItem> tableItems(const std::vector<std::int64_t>& tables) {
  std::vector<FlattenedItem> items;
  for (std::size_t i = 0; i < tables.size(); ++i)
    items.push_back(DataViewFlatItem{orderNode(tables[i], static_cast<std::int64_t>(i))});
  return items;
}

TEST(FormEntriesOrder, ADropGivesThePlaceInTheListAndTheIndexOfItsAnchor) {
  // A, B, C, D are tables 2..5 with indexes 0..3; the working area knows none of them.
  const auto items = tableItems({2, 3, 4, 5});
  const WorkingAreaState none;
  struct Case {
    const char* what;
    int oldPosition, newPosition;
    ReorderTarget target;
  };
  for (const Case& c : std::vector<Case>{
           {"D to the top", 3, 0, {0, 0}},
           {"A between C and D", 0, 3, {2, 2}},
           {"D between A and B", 3, 1, {1, 1}},
           {"B to the end", 1, 4, {3, 4}},
           {"A to the top again: anchored on B", 0, 0, {0, 0}},
           {"D to the end again: anchored on C", 3, 4, {3, 3}},
           {"C one up", 2, 1, {1, 1}},
       }) {
    EXPECT_EQ(calculateReorderTargetIndex(items, c.newPosition, c.oldPosition, none), c.target) << c.what;
  }
  EXPECT_EQ(calculateReorderTargetIndex({}, 0, 0, none), ReorderTarget{});
}

TEST(FormEntriesOrder, TheWorkingAreasIndexesComeBeforeTheNodesOwn) {
  // The state holds B at 9: dropping A between B and C anchors on B's index there, not its own 1.
  auto b = orderNode(3, 1);
  auto root = orderNode(1, 0, std::nullopt, {orderNode(2, 0), orderNode(3, 9), orderNode(4, 2)});
  WorkingAreaState state;
  state.tables = FormPathTree(root);
  std::vector<FlattenedItem> items{DataViewFlatItem{orderNode(2, 0)}, DataViewFlatItem{b},
                                   DataViewFlatItem{orderNode(4, 2)}};
  EXPECT_EQ(flatItemIndex(items[1], state), 9);
  EXPECT_EQ(calculateReorderTargetIndex(items, 2, 0, state), (ReorderTarget{1, 9}));
  EXPECT_EQ(indexByTableId(state, Tsid(4)), 2);
  EXPECT_EQ(indexByTableId(state, Tsid(77)), std::nullopt);
  EXPECT_EQ(flatItemKey(items[1]), b->data.path.id());
}

TEST(FormEntriesOrder, ATabGroupMovesAllItsTablesAndOrdersByItsTabsFirstTables) {
  // Two tabs: relation 7 with table 4 (holding 6 below it), relation 8 with table 5.
  RamificationFlatItem group{{{DataSourceRelation{}, {orderNode(4, 5, 7, {orderNode(6, 1)})}},
                              {DataSourceRelation{}, {orderNode(5, 3, 8)}}},
                             true};
  group.ramifications[0].first.id = Tsid(7);
  group.ramifications[1].first.id = Tsid(8);
  const FlattenedItem item = group;
  const WorkingAreaState none;
  // The descendant's lower index does not count.
  EXPECT_EQ(flatItemIndex(item, none), 3);
  EXPECT_EQ(flatItemKey(item), "ramification_" + Tsid(7).toString());
  std::vector<Tsid> tables;
  for (const auto& [path, table] : flatItemEntries(item)) tables.push_back(table);
  EXPECT_EQ(tables, (std::vector<Tsid>{Tsid(4), Tsid(6), Tsid(5)}));
  EXPECT_EQ(flatItemIndex(FlattenedItem{RamificationFlatItem{{{DataSourceRelation{}, {}}}, true}}, none), 0);
}

TEST(FormRecordNavigation, TheEndButtonsShowOnlyFromTenRecordsAndTwoAwayFromTheirEnd) {
  struct Case {
    std::int64_t index, total;
    const char* buttons;  // first, previous, next, last as F P N L, "-" where hidden
    const char* position;
  };
  auto shown = [](const RecordNavigationLook& l) {
    return std::string(l.first ? "F" : "-") + (l.previous ? "P" : "-") + (l.next ? "N" : "-") + (l.last ? "L" : "-");
  };
  for (const Case& c : std::vector<Case>{
           {0, 9, "--N-", "Record 1/9"},
           {4, 9, "-PN-", "Record 5/9"},
           {8, 9, "-P--", "Record 9/9"},
           {0, 10, "--NL", "Record 1/10"},
           {1, 10, "-PNL", "Record 2/10"},
           {2, 10, "FPNL", "Record 3/10"},
           {7, 10, "FPNL", "Record 8/10"},
           {8, 10, "FPN-", "Record 9/10"},
           {9, 10, "FP--", "Record 10/10"},
           {0, 1, "----", "Record 1/1"},
       }) {
    const auto look = recordNavigationLook(c.index, c.total, false);
    EXPECT_TRUE(look.shown);
    EXPECT_EQ(shown(look), c.buttons) << c.position;
    EXPECT_EQ(look.position, c.position);
  }
  EXPECT_FALSE(recordNavigationLook(0, 0, false).shown);
  EXPECT_EQ(recordNavigationLook(2, 12, true).position, "Registo 3/12");
}

TEST(FormValidation, EveryCheckRunsAndSavingNeedsAllToPass) {
  FormValidationScope scope;
  EXPECT_TRUE(scope.validate());
  int runs = 0;
  bool nameOk = false;
  scope.add("name", [&] {
    ++runs;
    return nameOk;
  });
  scope.add("goals", [&] {
    ++runs;
    return true;
  });
  EXPECT_FALSE(scope.validate());
  EXPECT_EQ(runs, 2) << "the later check runs after a failed one";
  nameOk = true;
  EXPECT_TRUE(scope.validate());
  // A key filed again replaces its check; a removed one no longer counts.
  scope.add("goals", [] { return false; });
  EXPECT_EQ(scope.size(), 2u);
  EXPECT_FALSE(scope.validate());
  scope.remove("goals");
  EXPECT_TRUE(scope.validate());
}

}  // namespace
}  // namespace veltra::document_manager
