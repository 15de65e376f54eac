#include "veltra/platform/json/nesting.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace veltra::platform::json {
namespace {

std::string nested(std::size_t levels, char open = '[', char close = ']') {
  return std::string(levels, open) + std::string(levels, close);
}

TEST(JsonNesting, TextDepthCountsListsAndObjectsOutsideStrings) {
  struct Case {
    std::string text;
    std::size_t depth;
  };
  const std::vector<Case> cases = {
      {"1", 0},
      {"[]", 1},
      {R"({"a":[1,{"b":[]}]})", 4},
      {R"(["[[[[", "\"[[[", {"k{": "}"}])", 2},
      {R"(["\\", [[]]])", 3},
      {"[[[", 3},  // unterminated: what a parser would reach
      {"]]][", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(textNesting(c.text), c.depth) << c.text;
  EXPECT_FALSE(textTooDeep(nested(kMaxNesting)));
  EXPECT_TRUE(textTooDeep(nested(kMaxNesting + 1)));
}

TEST(JsonNesting, ValueDepthIsFoundWithoutRecursion) {
  EXPECT_EQ(valueNesting(nlohmann::json(3)), 0u);
  EXPECT_EQ(valueNesting(nlohmann::json::parse(R"({"a":[1,{"b":[]}], "c": {}})")), 4u);
  // Far deeper than the stack would allow a recursive walk under the sanitizers.
  auto deep = nlohmann::json::parse(nested(200000));
  EXPECT_EQ(valueNesting(deep), 200000u);
  EXPECT_TRUE(valueTooDeep(deep));
  EXPECT_FALSE(valueTooDeep(nlohmann::ordered_json::parse(nested(kMaxNesting, '[', ']'))));
  EXPECT_TRUE(valueTooDeep(nlohmann::ordered_json::parse(nested(kMaxNesting + 1))));
}

}  // namespace
}  // namespace veltra::platform::json
