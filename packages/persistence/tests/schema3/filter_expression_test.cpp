#include "veltra/persistence/models/persistence/filter_expression.h"

#include <gtest/gtest.h>

namespace veltra::persistence {
namespace {

using Json = nlohmann::ordered_json;
using Op = ConditionalFilterExpressionOperator;

TEST(FilterExpressionTest, TreesRoundTripThroughTheirJson) {
  auto tree = FilterExpression::orOf(
      {FilterExpression::conditional(platform::tsid::Tsid(INT64_MAX), Op::greaterOrEqualsThan, Json(3)),
       FilterExpression::andOf(
           {FilterExpression::conditional(platform::tsid::Tsid(-7), Op::isIn, Json::array({"1", "2"}), true)})},
      true);
  Json j = tree.toJson();
  EXPECT_EQ(j.dump(),
            "{\"type\":\"or\",\"isSystem\":true,\"expressions\":["
            "{\"type\":\"conditional\",\"isSystem\":false,\"columnId\":\"9223372036854775807\","
            "\"operator\":\"greaterOrEqualsThan\",\"value\":3},"
            "{\"type\":\"and\",\"isSystem\":false,\"expressions\":[{\"type\":\"conditional\",\"isSystem\":true,"
            "\"columnId\":\"-7\",\"operator\":\"isIn\",\"value\":[\"1\",\"2\"]}]}]}");
  EXPECT_EQ(FilterExpression::fromJson(j), tree);
}

TEST(FilterExpressionTest, ReadingRefusesMissingOrWrongKeysNamingThem) {
  struct Case {
    const char* json;
    const char* key;
  };
  const std::vector<Case> cases = {
      {R"({"isSystem": false})", "type"},
      {R"({"type": "xor", "expressions": []})", "type"},
      {R"({"type": "and"})", "expressions"},
      {R"({"type": "or", "expressions": {}})", "expressions"},
      {R"({"type": "conditional", "operator": "equals", "value": 1})", "columnId"},
      {R"({"type": "conditional", "columnId": 5, "operator": "equals"})", "columnId"},
      {R"({"type": "conditional", "columnId": "x5", "operator": "equals"})", "columnId"},
      {R"({"type": "conditional", "columnId": "5", "operator": "contains"})", "operator"},
      {R"({"type": "and", "isSystem": "yes", "expressions": []})", "isSystem"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    try {
      FilterExpression::fromJson(Json::parse(c.json));
      ADD_FAILURE() << "read without complaint";
    } catch (const FilterExpressionJsonError& e) {
      EXPECT_EQ(e.key(), c.key);
    }
  }
  auto lenient = FilterExpression::fromJson(Json::parse(R"({"type": "and", "expressions": []})"));
  EXPECT_FALSE(lenient.isSystem);
  EXPECT_TRUE(lenient.expressions.empty());
}

}  // namespace
}  // namespace veltra::persistence
