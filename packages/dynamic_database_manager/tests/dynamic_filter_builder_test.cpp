// The filter builder of user-defined data views: conditions from a row id, and the values an option column offers.

#include "service_fixture.h"

#include <veltra/persistence/data_sources/filters/filter_errors.h>

#include "veltra/dynamic_database_manager/data_source/dynamic_filter_builder.h"

namespace veltra::dynamic_database_manager {
namespace {

using namespace test_support;
namespace ds = persistence::data_sources;
using persistence::DynamicMultipleOption;
using persistence::ManualListingOption;

class DynamicFilterBuilderTest : public OptionSetsServiceTest {
 protected:
  Tsid players = table();
  Tsid name = textColumn(players, "name");
  Tsid colour = textColumn(players, "colour", DynamicColumnType::singleSelect);
  DynamicFilterExpressionBuilder builder{service->repository(),
                                         std::make_shared<MultipleOptionsQueryService>(service->repository())};
};

TEST_F(DynamicFilterBuilderTest, ARowIdBecomesSystemEqualities) {
  auto two = builder.byRowId(R"({"idByColumn": {"12": "501", "7": "9"}})");
  ASSERT_EQ(two->type(), ds::FilterExpressionType::and_);
  EXPECT_TRUE(two->isSystem());
  const auto& parts = static_cast<const ds::GroupFilterExpression&>(*two).expressions();
  ASSERT_EQ(parts.size(), 2u);
  const std::vector<std::pair<Tsid, std::string>> expected{{Tsid(7), "9"}, {Tsid(12), "501"}};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    auto c = std::dynamic_pointer_cast<const ds::ConditionalFilterExpression>(parts[i]);
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->isSystem());
    EXPECT_EQ(c->columnId(), expected[i].first);
    EXPECT_EQ(c->operator_(), persistence::ConditionalFilterExpressionOperator::equals);
    EXPECT_EQ(std::static_pointer_cast<ds::LiteralFilterValue>(c->value())->value(), FilterRawValue(expected[i].second));
  }
  auto one = builder.byRowId(R"({"idByColumn": {"7": "9"}})");
  EXPECT_EQ(one->type(), ds::FilterExpressionType::conditional);
  EXPECT_TRUE(one->isSystem());
  // A multi-value id column keeps its list, element by element; a value of no filter type is refused.
  auto listed = std::dynamic_pointer_cast<const ds::ConditionalFilterExpression>(
      builder.byRowId(R"({"idByColumn": {"7": ["9", 4, true]}})"));
  ASSERT_TRUE(listed);
  EXPECT_EQ(std::static_pointer_cast<ds::LiteralFilterValue>(listed->value())->value(),
            FilterRawValue(FilterRawValue::List{FilterRawValue(std::string("9")), FilterRawValue(std::int64_t(4)),
                                                FilterRawValue(true)}));
  try {
    builder.byRowId(R"({"idByColumn": {"7": {"a": 1}}})");
    ADD_FAILURE() << "an object id value was accepted";
  } catch (const ds::FilterUnsupportedError& e) {
    EXPECT_EQ(std::string(e.what()), "Unsupported value type: object");
  }
  try {
    builder.byRowId(R"({"idByColumn": {}})");
    ADD_FAILURE() << "an empty id was accepted";
  } catch (const ds::FilterArgumentError& e) {
    EXPECT_EQ(std::string(e.what()), "Invalid row id");
    EXPECT_EQ(e.name(), "rowId");
  }
}

TEST_F(DynamicFilterBuilderTest, OnlyOptionColumnsOfferValues) {
  save(DynamicMultipleOption(Tsid(700), "Colours", Tsid(77),
                             std::vector<ManualListingOption>{{Tsid(2), 1, "Blue"}, {Tsid(1), 0, "Red"}}));
  link(colour, Tsid(700));
  auto values = run([&] { return builder.getAvailableValues(colour); });
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0], FilterRawValue(ds::MultipleOptionEntry{Tsid(1), "Red"}));
  EXPECT_EQ(values[1], FilterRawValue(ds::MultipleOptionEntry{Tsid(2), "Blue"}));
  try {
    run([&] { return builder.getAvailableValues(name); });
    ADD_FAILURE() << "a text column offered values";
  } catch (const ds::FilterArgumentError& e) {
    EXPECT_EQ(e.name(), "Only available for option columns");
  }
}

}  // namespace
}  // namespace veltra::dynamic_database_manager
