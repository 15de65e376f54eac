#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "annotate_video_cut/utils/order_spacing.h"

namespace veltra::match_analysis::annotate {
namespace {

struct Row {
  std::string name;
  std::int64_t order;
  bool moved = false;
};

std::vector<std::pair<std::string, std::int64_t>> write(const std::vector<Row>& rows) {
  auto changes = TimelineOrderSpacing::ordersToWrite<Row>(
      rows, [](const Row& r) { return r.moved; }, [](const Row& r) { return r.order; });
  std::vector<std::pair<std::string, std::int64_t>> out;
  for (auto& [row, order] : changes) out.emplace_back(row.name, order);
  return out;
}

using Changes = std::vector<std::pair<std::string, std::int64_t>>;

TEST(TimelineOrderSpacingTest, MovedRowsTakeTheGapBetweenTheirNeighboursOrTheScopeIsRenumbered) {
  struct Case {
    const char* name;
    std::vector<Row> rows;  // in the wanted order
    Changes expected;
  };
  for (const auto& c : std::vector<Case>{
           {"dragged to the top", {{"c", 2048, true}, {"a", 0}, {"b", 1024}}, {{"c", -1024}}},
           {"dragged between", {{"a", 0}, {"c", 2048, true}, {"b", 1024}}, {{"c", 512}}},
           {"dragged to the bottom", {{"b", 1024}, {"c", 2048}, {"a", 0, true}}, {{"a", 3072}}},
           {"three placed together",
            {{"a", 0}, {"x", 5000, true}, {"y", 6000, true}, {"z", 7000, true}, {"b", 1024}},
            {{"x", 256}, {"y", 512}, {"z", 768}}},
           {"already fitting is not written", {{"a", 0}, {"c", 500, true}, {"b", 1024}}, {}},
           {"no room: renumbered, unchanged rows not written",
            {{"a", 0}, {"b", 10}, {"m", 5, true}, {"c", 11}, {"d", 3072}},
            {{"b", 1024}, {"m", 2048}, {"c", 3072}, {"d", 4096}}},
           {"a fresh scope of moved rows", {{"a", 7, true}, {"b", 7, true}}, {{"a", 0}, {"b", 1024}}},
           {"nothing moved", {{"a", 5}, {"b", 1}}, {}},
           {"far bounds", {{"a", INT64_MIN + 1}, {"m", 0, true}, {"b", INT64_MAX}}, {}},
           {"far bounds, moved out of order", {{"a", -9'000'000'000'000'000'000}, {"m", INT64_MAX - 1, true}, {"b", 9'000'000'000'000'000'000}},
            {{"m", 0}}},
       }) {
    EXPECT_EQ(write(c.rows), c.expected) << c.name;
  }
  EXPECT_EQ(TimelineOrderSpacing::aboveTop({}), 0);
  EXPECT_EQ(TimelineOrderSpacing::belowBottom({}), 0);
  EXPECT_EQ(TimelineOrderSpacing::aboveTop({0, 1024}), -1024);
  EXPECT_EQ(TimelineOrderSpacing::belowBottom({1024, 0}), 2048);
}

TEST(TimelineOrderSpacingTest, DropIndexKeepsWithinTheListAndIgnoresDropsInPlace) {
  struct Case {
    std::int64_t index, count, current;
    std::optional<std::int64_t> expected;
  };
  for (auto c : std::vector<Case>{{7, 5, 2, 4}, {2, 5, 2, std::nullopt}, {-1, 5, 3, 0}, {0, 1, 0, std::nullopt}}) {
    EXPECT_EQ(TimelineDropIndex::of(c.index, c.count, c.current), c.expected) << c.index << " " << c.count;
  }
}

}  // namespace
}  // namespace veltra::match_analysis::annotate
