#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

#include <nlohmann/json.hpp>

#include "veltra/persistence/database/converters/digested_jsonb.h"
#include "veltra/persistence/database/interceptors/interceptors.h"
#include "veltra/persistence/utils/exact_json.h"
#include "veltra/platform/json/nesting.h"

using namespace veltra::persistence;

namespace {

TEST(ExactJsonTest, RealsTakeTheShortestDigitsInTheFixedLayout) {
  struct Case {
    double value;
    const char* text;
  };
  const std::vector<Case> cases = {
      {2.0, "2.0"},
      {0.5, "0.5"},
      {-0.0, "-0.0"},
      {0.0, "0.0"},
      {0.1, "0.1"},
      {1.0 / 3, "0.3333333333333333"},
      {0.000001, "0.000001"},
      {0.0000015, "0.0000015"},
      {1.5e-7, "1.5e-7"},
      {1e-7, "1e-7"},
      {1e16, "10000000000000000.0"},
      {1e20, "100000000000000000000.0"},
      {123456789012345680000.0, "123456789012345680000.0"},
      {1e21, "1e+21"},
      {-1.25e22, "-1.25e+22"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::nan(""), "NaN"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(realText(c.value), c.text);
  }
  // Every text reads back as the same double.
  std::mt19937_64 random(7);
  for (int i = 0; i < 20000; ++i) {
    std::uint64_t bits = random();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    if (!std::isfinite(d)) continue;
    auto text = realText(d);
    ASSERT_EQ(std::strtod(text.c_str(), nullptr), d) << text;
  }
}

TEST(ExactJsonTest, IntegersAreNeverRounded) {
  auto parsed = parseExactJson(R"({"b": 9223372036854775807, "a": -9223372036854775808, "c": 18446744073709551615,
                                   "d": 1.5, "e": [10000000000000000001]})");
  EXPECT_EQ(parsed["b"].get<std::int64_t>(), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(parsed["a"].get<std::int64_t>(), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(parsed["c"].get<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(parsed["e"][0].get<std::uint64_t>(), 10000000000000000001ull);
  EXPECT_EQ(parsed.begin().key(), "b");  // member order kept
  EXPECT_EQ(parsed.dump(), R"({"b":9223372036854775807,"a":-9223372036854775808,"c":18446744073709551615,"d":1.5,"e":[10000000000000000001]})");
  for (const char* bad : {"18446744073709551616", "[-9223372036854775809]", "{\"x\": 100000000000000000000000}"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(parseExactJson(bad), JsonFormatError);
  }
  EXPECT_THROW(parseExactJson("[1,"), nlohmann::json::parse_error);
}

// The backend's answers and events are read with the one nesting bound of every outside JSON: a list at the
// bound is read, one level more (or a hundred thousand, as a hostile answer holds) fails before any parse.
TEST(ExactJsonTest, TextNestedPastTheBoundIsRefusedBeforeItIsParsed) {
  auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_EQ(veltra::platform::json::valueNesting(parseExactJson(nested(veltra::platform::json::kMaxNesting))),
            veltra::platform::json::kMaxNesting);
  for (std::size_t depth : {veltra::platform::json::kMaxNesting + 1, std::size_t{100000}}) {
    SCOPED_TRACE(depth);
    EXPECT_THROW(parseExactJson(nested(depth)), JsonFormatError);
    EXPECT_THROW(parseExactJson("{\"a\":" + std::string(depth, '[')), JsonFormatError);
  }
  // Brackets inside texts are no nesting.
  EXPECT_NO_THROW(parseExactJson("[\"" + std::string(5000, '[') + "\"]"));
}

TEST(ExactJsonTest, DigestTextsAndChangesHashes) {
  // The canonical text: no spaces, reals in their fixed form, only the listed escapes.
  Json doc = parseExactJson(R"({"a": [1, 2.0, "x\"y", 1e-7, 1e21], "b": true})");
  EXPECT_EQ(compactJsonText(doc), R"({"a":[1,2.0,"x\"y",1e-7,1e+21],"b":true})");

  using nlohmann::json;
  struct Case {
    std::map<std::string, json> values;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{{"a", "x"}, {"b", 2.0}, {"transient", 5}}, "x2"},
      {{{"a", "x"}, {"b", 2}, {"transient", 5}}, "x2"},
      {{}, ""},
      {{{"transient", 1}}, ""},
      {{{"a", nullptr}}, "null"},
      {{{"a", "null"}}, "null"},
      {{{"a", json::array({2.0, 0.5})}}, "[2.0, 0.5]"},
      {{{"a", -0.0}}, "0"},
      {{{"a", 0.000001}, {"b", 1e21}}, "0.0000011000000000000000000000"},
      {{{"a", std::nan("")}}, "NaN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ChangesHash::calculateChangesHash(c.values), HashUtils::sha1Hex(c.text));
  }
  EXPECT_EQ(ChangesHash::calculateChangesHash({}), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

}  // namespace
