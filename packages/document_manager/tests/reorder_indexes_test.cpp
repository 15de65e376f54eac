// Display indexes after a drag: tables passed over shift by one, a table shown twice moves once, and columns
// follow the worked order of a drag.

#include "veltra/document_manager/form_document/working_area/reorder_indexes.h"

#include <gtest/gtest.h>

namespace veltra::document_manager {
namespace {

using platform::tsid::Tsid;

std::vector<std::int64_t> columnOrder(const core::OrderedMap<std::int64_t>& m, std::vector<std::int64_t> ids) {
  std::vector<std::int64_t> out;
  for (auto id : ids) out.push_back(m.at(Tsid(id)));
  return out;
}

TEST(ReorderIndexes, ColumnsShiftAroundTheMovedOne) {
  struct Case {
    const char* what;
    std::int64_t column, oldIndex, newIndex;
    std::vector<std::int64_t> indexes;  // of columns 1..4
  };
  const std::vector<Case> cases = {
      {"first to third", 1, 0, 2, {2, 0, 1, 3}},
      {"last to first", 4, 3, 0, {1, 2, 3, 0}},
      {"second to last", 2, 1, 3, {0, 3, 1, 2}},
      {"in place", 3, 2, 2, {0, 1, 2, 3}},
  };
  std::vector<Tsid> ids = {Tsid(1), Tsid(2), Tsid(3), Tsid(4)};
  for (const auto& c : cases) {
    auto out = reorderColumnIndexes({}, ids, Tsid(c.column), c.oldIndex, c.newIndex);
    EXPECT_EQ(columnOrder(out, {1, 2, 3, 4}), c.indexes) << c.what;
  }
  core::OrderedMap<std::int64_t> stored;
  stored.put(Tsid(1), 0);
  stored.put(Tsid(2), 5);  // ranks need not be contiguous; the stored map wins over the given order
  auto out = reorderColumnIndexes(stored, ids, Tsid(1), 0, 5);
  EXPECT_EQ(columnOrder(out, {1, 2}), (std::vector<std::int64_t>{5, 4}));
  EXPECT_FALSE(out.contains(Tsid(3)));
}

TEST(ReorderIndexes, TablesPassedOverShiftAndATableShownTwiceMovesOnce) {
  std::vector<ShownTable> tables = {{"r", Tsid(1), 0}, {"a", Tsid(2), 1}, {"b", Tsid(3), 2}, {"c", Tsid(4), 3}};
  core::OrderedMap<std::int64_t> known;
  EXPECT_EQ(reorderTableIndexes(tables, known, "a", Tsid(2), 1), std::nullopt);
  auto down = reorderTableIndexes(tables, known, "a", Tsid(2), 3);
  ASSERT_TRUE(down);
  EXPECT_EQ(*down, (std::vector<std::pair<std::string, std::int64_t>>{{"a", 3}, {"b", 1}, {"c", 2}}));
  // Later moves read the indexes earlier ones gave: c is at 2 now, and a (at 3) is not passed over.
  auto up = reorderTableIndexes(tables, known, "c", Tsid(4), 0);
  ASSERT_TRUE(up);
  EXPECT_EQ(*up, (std::vector<std::pair<std::string, std::int64_t>>{{"r", 1}, {"b", 2}, {"c", 0}}));
  EXPECT_EQ(known.at(Tsid(2)), 3);

  // Table 3 shown under two paths: the second path reads the index the first one just got.
  std::vector<ShownTable> twice = {{"r", Tsid(1), 0}, {"b1", Tsid(3), 1}, {"b2", Tsid(3), 1}, {"c", Tsid(4), 2}};
  core::OrderedMap<std::int64_t> fresh;
  auto moved = reorderTableIndexes(twice, fresh, "c", Tsid(4), 1);
  ASSERT_TRUE(moved);
  EXPECT_EQ(*moved, (std::vector<std::pair<std::string, std::int64_t>>{{"b1", 2}, {"c", 1}}));
  EXPECT_EQ(fresh.at(Tsid(3)), 2);
}

}  // namespace
}  // namespace veltra::document_manager
