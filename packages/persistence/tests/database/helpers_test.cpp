#include <gtest/gtest.h>

#include "veltra/persistence/database/exceptions/exceptions.h"
#include "veltra/persistence/database/helpers/date_range.h"
#include "veltra/persistence/models/tree/tree.h"
#include "veltra/platform/sql/connection.h"

using namespace veltra::persistence;
namespace sql = veltra::platform::sql;

namespace {
veltra::core::DateTime t(std::int64_t us) { return veltra::core::DateTime(std::chrono::microseconds(us)); }
}  // namespace

TEST(DateRangeTest, OverlapInSqlAndInMemoryAgree) {
  struct Case {
    std::int64_t start, end;
    bool overlaps;
  };
  // The range is [100, 200].
  const std::vector<Case> cases = {
      {200, 300, true},  // starts at the range's end
      {50, 100, true},   // ends at the range's start
      {50, 300, true},   // encloses the range
      {120, 150, true},  // inside
      {10, 99, false},
      {201, 300, false},
  };
  auto c = sql::Connection::openInMemory();
  c->execute("CREATE TABLE e (s INTEGER, f INTEGER);");
  auto condition = DateRangeHelper::buildDateRangeExpression("\"e\".\"s\"", "\"e\".\"f\"", 100, 200);
  for (const auto& k : cases) {
    c->execute("DELETE FROM e;");
    c->execute("INSERT INTO e VALUES (?, ?);", {k.start, k.end});
    EXPECT_EQ(c->select("SELECT * FROM e WHERE " + condition.sql + ";", condition.args).size(), k.overlaps ? 1u : 0u)
        << k.start << "-" << k.end;
    EXPECT_EQ(DateRangeHelper::isEventInDateRange(t(k.start), t(k.end), t(100), t(200)), k.overlaps);
  }
  EXPECT_TRUE(DateRange{}.isEmpty());
  EXPECT_EQ(DateRange{}, DateRange{});
  EXPECT_FALSE((DateRange{t(1), std::nullopt}).isEmpty());
}

TEST(PersistenceExceptionsTest, KindsAndTexts) {
  auto e = TreeHierarchyNodeViolations::duplicatedNodeDataWithSameParentNode();
  EXPECT_EQ(e.type(), TreeHierarchyNodeViolationsTypes::duplicatedNodeDataWithSameParentNode);
  EXPECT_STREQ(e.what(), "Duplicated node data within the children of the same node");
  EXPECT_EQ(toString(TreeHierarchyNodeViolationsTypes::duplicatedNodeDataInSameBranch),
            "Duplicated node data in the same branch");
  EXPECT_THROW(throw TagHierarchyTreeNodeViolations::duplicatedTagWithSameParentNode(), PersistenceException);
  EXPECT_STREQ(InvalidColumnStatusException().what(), "");
}

