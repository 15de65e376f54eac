// Conditions on columns that left a view are taken out of its filter, and the groups around them fold away.

#include <gtest/gtest.h>

#include "veltra/dynamic_database_manager/data_source/remove_column_filter.h"

namespace veltra::dynamic_database_manager {
namespace {

namespace ds = persistence::data_sources;
using FilterOp = persistence::ConditionalFilterExpressionOperator;
using platform::tsid::Tsid;

ds::FilterExpressionPtr on(std::int64_t column) {
  return ds::ConditionalFilterExpression::create(Tsid(column), FilterOp::equals,
                                                 ds::LiteralFilterValue::fromObject(1));
}

ds::FilterExpressionPtr removing(std::set<Tsid> removed, const ds::FilterExpressionPtr& filter) {
  DynamicRemoveColumnFilterExpressionVisitor visitor(std::move(removed));
  return filter->accept(visitor);
}

TEST(RemoveColumnFilter, GroupsKeepWhatIsLeftOrFoldAway) {
  auto a = on(1), b = on(2), c = on(3);
  auto orOfTwo = ds::OrFilterExpression::create({a, b}, true);
  EXPECT_EQ(removing({Tsid(2)}, orOfTwo), a) << "the other condition itself stands in for the group";
  EXPECT_EQ(removing({Tsid(1), Tsid(2)}, orOfTwo), nullptr);
  EXPECT_EQ(removing({Tsid(1)}, a), nullptr);
  EXPECT_EQ(removing({Tsid(9)}, a), a);

  auto nested = ds::AndFilterExpression::create({ds::OrFilterExpression::create({a, b}), c}, true);
  auto kept = removing({Tsid(1)}, nested);
  ASSERT_TRUE(kept);
  ASSERT_EQ(kept->type(), ds::FilterExpressionType::and_);
  EXPECT_FALSE(kept->isSystem()) << "a rebuilt group is no system group";
  const auto& children = static_cast<const ds::GroupFilterExpression&>(*kept).expressions();
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[0], b);
  EXPECT_EQ(children[1], c);

  auto untouched = removing({Tsid(9)}, orOfTwo);
  ASSERT_TRUE(untouched);
  EXPECT_EQ(untouched->type(), ds::FilterExpressionType::or_) << "an OR stays an OR";
  EXPECT_FALSE(untouched->isSystem());
  EXPECT_EQ(static_cast<const ds::GroupFilterExpression&>(*untouched).expressions().size(), 2u);
}

}  // namespace
}  // namespace veltra::dynamic_database_manager
