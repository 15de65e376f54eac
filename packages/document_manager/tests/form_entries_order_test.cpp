// Where a dragged entry of the form's page lands and which index its tables take: the moves of the worked order
// A, B, C, D, the working area's indexes before the nodes' own, and tab groups moving every table they hold.

#include <gtest/gtest.h>

#include "veltra/document_manager/form_document/working_area/form_page.h"
#include "veltra/document_manager/form_document/working_area/form_record_header.h"
#include "veltra/document_manager/form_document/table/form_table_view.h"
#include "veltra/document_manager/form_document/data_row/form_data_row_view.h"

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

TEST(FormTableItems, AnEntryRowIsOfferedOnlyWhileARowMayStillBeAdded) {
  using M = TableElementMode;
  using R = RecordMode;
  struct Case {
    const char* what;
    std::size_t rows;
    std::int64_t maxRows;
    TableListing listing;
    bool singleRow;
    R record;
    M mode;
    std::size_t items;
  };
  for (const Case& c : std::vector<Case>{
           {"an empty insert table being edited", 0, 5, TableListing::dynamic, false, R::edit, M::insert, 1},
           {"the same table read", 0, 5, TableListing::dynamic, false, R::view, M::insert, 0},
           {"a manual listing already full", 3, 3, TableListing::manual, false, R::edit, M::insert, 3},
           {"a manual listing with room", 2, 3, TableListing::manual, false, R::newRecord, M::associateAndInsert, 3},
           {"a dynamic listing past its rows shown", 7, 3, TableListing::dynamic, false, R::edit, M::insert, 8},
           {"a single-row table holding its row", 1, 5, TableListing::dynamic, true, R::edit, M::view, 1},
           {"a single-row table still empty", 0, 5, TableListing::dynamic, true, R::newRecord, M::view, 1},
           {"a single-row table read", 0, 5, TableListing::dynamic, true, R::view, M::insert, 0},
           {"a view table being edited", 2, 5, TableListing::dynamic, false, R::edit, M::view, 2},
       }) {
    EXPECT_EQ(formTableItemCount(c.rows, c.maxRows, c.listing, c.singleRow, c.record, c.mode), c.items) << c.what;
  }
  EXPECT_EQ(notSelectedWarningText({"Clubs", "Seasons"}, R::view, false),
            "First choose a row in the table(s): [Clubs, Seasons]");
  EXPECT_EQ(notSelectedWarningText({"Clubs"}, R::edit, true),
            "Para adicionar dados, escolhe primeiro uma linha na(s) tabela(s): [Clubs]");
}

TEST(FormTableScrolling, AScrolledListMovesTheOthersOnceAndTheirJumpsStartNoPass) {
  TableScrollSynchronizer sync;
  EXPECT_EQ(sync.getOrCreateScrollController(2), 3u);
  std::vector<double> offsets{0, 0, 0, 0};
  std::vector<int> jumps(4, 0);
  for (std::size_t i = 0; i < 3; ++i) {
    TableScrollSynchronizer::Scrolling s;
    s.offset = [&offsets, i] { return offsets[i]; };
    // A jump notifies the list's own listener, as a real scroll would.
    s.jumpTo = [&, i](double v) {
      ++jumps[i];
      offsets[i] = v;
      sync.scrolled(i);
    };
    sync.attach(i, std::move(s));
  }
  sync.getOrCreateScrollController(3);  // made, never attached: skipped
  offsets[1] = 52;
  sync.scrolled(1);
  EXPECT_EQ(offsets, (std::vector<double>{52, 52, 52, 0}));
  EXPECT_EQ(jumps, (std::vector<int>{1, 0, 1, 0}));
  EXPECT_FALSE(sync.syncing());
  EXPECT_EQ(sync.lastOffset(), 52);
  // The same offset again: no pass.
  sync.scrolled(0);
  EXPECT_EQ(jumps, (std::vector<int>{1, 0, 1, 0}));
  // A list already at the offset is not jumped.
  offsets[0] = 104;
  offsets[2] = 104;
  sync.scrolled(0);
  EXPECT_EQ(jumps, (std::vector<int>{1, 1, 1, 0}));
  EXPECT_EQ(offsets[1], 104);
  sync.dispose();
  EXPECT_EQ(sync.size(), 0u);
  EXPECT_FALSE(sync.lastOffset());
}

TEST(FormEntryText, TypedTextBecomesTheColumnsValueOrNoneWhenItIsNoNumber) {
  using persistence::ColumnType;
  using persistence::DynamicValue;
  struct Case {
    ColumnType type;
    const char* text;
    DynamicValue value;
  };
  for (const Case& c : std::vector<Case>{
           {ColumnType::text, "Ana", DynamicValue("Ana")},
           {ColumnType::text, "", DynamicValue{}},
           {ColumnType::number, "42", DynamicValue(std::int64_t{42})},
           {ColumnType::number, "-7", DynamicValue(std::int64_t{-7})},
           {ColumnType::number, "-", DynamicValue{}},
           {ColumnType::number, "1a", DynamicValue{}},
           {ColumnType::number, "99999999999999999999", DynamicValue{}},
           {ColumnType::decimalNumber, "3,5", DynamicValue(3.5)},
           {ColumnType::decimalNumber, "0.25", DynamicValue(0.25)},
           {ColumnType::decimalNumber, "abc", DynamicValue{}},
       }) {
    EXPECT_EQ(parseEntryText(c.type, c.text), c.value) << c.text;
  }
  EXPECT_THROW(parseEntryText(ColumnType::boolean, "true"), std::invalid_argument);
  // Shown back as typed.
  EXPECT_EQ(entryText(DynamicValue(std::int64_t{-7})), "-7");
  EXPECT_EQ(entryText(DynamicValue(0.25)), "0.25");
  EXPECT_EQ(entryText(std::nullopt), "");
  EXPECT_EQ(entryText(DynamicValue{}), "");
}

}  // namespace
}  // namespace veltra::document_manager
