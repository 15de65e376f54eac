// Mutated stored filters: the reader must refuse or accept each without crashing, and whatever it accepts must
// be written and read back to the same form. Some are nested 10, 1,000 or 100,000 levels somewhere inside.
// VELTRA_FUZZ_INPUTS sets how many are tried (10,000 unless told).

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "veltra/persistence/data_sources/filters/filter_errors.h"
#include "veltra/persistence/data_sources/filters/filter_expression.h"
#include "veltra/persistence/data_sources/filters/filter_value.h"

namespace veltra::persistence::data_sources {
namespace {

const char* const kSeeds[] = {
    R"({"type":"and","isSystem":false,"expressions":[
        {"type":"conditional","columnId":"4711","operator":"greaterThan","value":{"kind":"LITERAL","type":"number","value":5}},
        {"type":"or","expressions":[
          {"type":"conditional","columnId":"12","operator":"isIn","value":{"kind":"LITERAL","type":"list",
            "value":[{"type":"tsid","value":"11"},{"type":"text","value":"a"},{"type":"list","value":[{"type":"number","value":1.5}]}]}},
          {"type":"conditional","columnId":"13","operator":"between","value":{"kind":"RANGE",
            "start":{"kind":"LITERAL","type":"date","value":1706745600000000},
            "end":{"kind":"RESOLVED","resolverName":"formula_filter_resolver","artifactReferenceId":"99","type":"date"}}}]}]})",
    R"({"type":"conditional","columnId":"1","operator":"between","value":{"type":"number","value":[1,10]}})",
    R"({"type":"conditional","columnId":"1","operator":"between","value":{"value":[{"type":"dateTime","value":"2024-02-01T10:00:00Z"},{"type":"datetime","value":1}]}})",
    R"({"type":"conditional","columnId":"2","operator":"isNotIn","value":{"kind":"LITERAL","type":"list","value":"[{\"type\":\"boolean\",\"value\":true}]"}})",
    R"({"type":"conditional","isSystem":true,"columnId":"-3","operator":"like","value":{"type":"string","value":"x"}})",
    R"({"type":"or","expressions":[{"type":"conditional","columnId":"5","operator":"equals","value":{"kind":"LITERAL","type":"tsid","value":"77"}}]})",
};

// `node` wrapped `levels` deep: in AND groups, plain arrays, objects under "value", or list values. Each level is
// a copy of one shell with a null where the node goes (copying it costs a fraction of building it anew).
Json deepValue(Json node, std::size_t levels, int shape) {
  Json shell;
  switch (shape) {
    case 0:
      shell = Json::object();
      shell["type"] = "and";
      shell["expressions"] = Json::array();
      shell["expressions"].push_back(nullptr);
      break;
    case 1:
      shell = Json::array();
      shell.push_back(nullptr);
      break;
    case 2:
      shell = Json::object();
      shell["value"] = nullptr;
      break;
    default:
      shell = Json::object();
      shell["type"] = "list";
      shell["value"] = Json::array();
      shell["value"].push_back(nullptr);
      break;
  }
  auto slot = [shape](Json& outer) -> Json& {
    switch (shape) {
      case 0: return outer["expressions"][0];
      case 1: return outer[0];
      case 2: return outer["value"];
      default: return outer["value"][0];
    }
  };
  for (std::size_t i = 0; i < levels; ++i) {
    Json outer = shell;
    slot(outer) = std::move(node);
    node = std::move(outer);
  }
  return node;
}

class Mutator {
 public:
  explicit Mutator(std::uint32_t seed) : rng_(seed) {}

  Json randomValue(int depth = 0) {
    switch (pick(depth > 3 ? 7 : 10)) {
      case 0:
        return nullptr;
      case 1:
        return pick(2) == 0;
      case 2:
        if (pick(4) == 0) return pick(2) ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
        return static_cast<std::int64_t>(rng_()) - (1ll << 31);
      case 3:
        return std::numeric_limits<std::uint64_t>::max() - pick(3);
      case 4:
        return static_cast<double>(rng_()) / 7.0;
      case 5:
        return randomText();
      case 6:
        return Json::object();
      case 7: {
        Json a = Json::array();
        for (int i = pick(4); i > 0; --i) a.push_back(randomValue(depth + 1));
        return a;
      }
      case 8: {
        Json o = Json::object();
        for (int i = pick(4); i > 0; --i) o[randomKey()] = randomValue(depth + 1);
        return o;
      }
      default:
        return Json::parse(kSeeds[pick(std::size(kSeeds))]);
    }
  }

  // Puts a node `levels` deep inside groups, arrays, objects or a list text, built without recursion. The tree
  // is not walked again afterwards (the test's own walk recurses).
  void bury(Json& root, std::size_t levels) {
    std::vector<Json*> nodes;
    collect(root, nodes);
    Json& target = *nodes[pick(nodes.size())];
    target = deepValue(std::move(target), levels, static_cast<int>(pick(4)));
  }

  // One to three changes somewhere in the tree.
  void mutate(Json& root) {
    for (int n = 1 + pick(3); n > 0; --n) {
      std::vector<Json*> nodes;
      collect(root, nodes);
      Json& target = *nodes[pick(nodes.size())];
      switch (pick(8)) {
        case 0:
          target = randomValue();
          break;
        case 1:
          if (target.is_object() && !target.empty()) {
            auto it = target.begin();
            std::advance(it, pick(target.size()));
            target.erase(it.key());
          }
          break;
        case 2:
          if (target.is_object()) target[randomKey()] = randomValue();
          break;
        case 3:
          if (target.is_array() && !target.empty()) target.erase(target.begin() + pick(target.size()));
          break;
        case 4:
          if (target.is_array()) target.push_back(randomValue());
          break;
        case 5: {
          Json inner = std::move(target);
          target = Json::array();
          target.push_back(std::move(inner));
          break;
        }
        case 6: {
          // Deep nesting of the node inside groups.
          Json wrapped = std::move(target);
          for (int i = 50 + pick(400); i > 0; --i) {
            Json g = Json::object();
            g["type"] = pick(2) ? "and" : "or";
            g["expressions"] = Json::array({std::move(wrapped)});
            wrapped = std::move(g);
          }
          target = std::move(wrapped);
          break;
        }
        default:
          if (target.is_string()) {
            std::string s = target.get<std::string>();
            if (!s.empty()) s[pick(s.size())] = static_cast<char>(' ' + pick(95));
            target = s;
          }
      }
    }
  }

 private:
  std::size_t pick(std::size_t n) { return n ? rng_() % n : 0; }
  std::string randomKey() {
    static const char* keys[] = {"type", "isSystem", "columnId", "operator", "value", "kind", "start",
                                 "end",  "expressions", "resolverName", "artifactReferenceId", "x"};
    return keys[pick(std::size(keys))];
  }
  std::string randomText() {
    static const char* texts[] = {"conditional", "and", "or", "LITERAL", "RANGE", "RESOLVED", "literal", "number",
                                  "text", "list", "date", "dateTime", "datetime", "tsid", "between", "isIn",
                                  "2024-02-01", "2024-13-01T25:00", "[1,2]", "[{\"type\":\"text\",\"value\":null}]",
                                  "-9223372036854775808", "99999999999999999999", "", "\xff\xfe"};
    return texts[pick(std::size(texts))];
  }
  static void collect(Json& node, std::vector<Json*>& out) {
    out.push_back(&node);
    if (node.is_structured()) {
      for (auto& child : node) collect(child, out);
    }
  }
  std::mt19937 rng_;
};

std::size_t inputCount() {
  const char* n = std::getenv("VELTRA_FUZZ_INPUTS");
  return n && std::atol(n) > 0 ? static_cast<std::size_t>(std::atol(n)) : 10000;
}

constexpr std::size_t kDepths[] = {10, 1000, 100000};

TEST(FilterReaderFuzz, TenThousandMutatedFiltersNeitherCrashNorLoseTheirForm) {
  Mutator mutator(20261217);
  std::vector<Json> seeds;
  for (const char* seed : kSeeds) seeds.push_back(Json::parse(seed));
  int accepted = 0, refused = 0;
  const std::size_t count = inputCount();
  for (std::size_t i = 0; i < count; ++i) {
    Json input = seeds[i % seeds.size()];
    mutator.mutate(input);
    // Every tenth is buried 10 or 1,000 levels deep, every thousandth 100,000 (building those takes a while).
    if (i % 1000 == 999) {
      mutator.bury(input, kDepths[2]);
    } else if (i % 10 == 9) {
      mutator.bury(input, kDepths[(i / 10) % 2]);
    }
    FilterExpressionPtr read;
    try {
      read = FilterExpression::fromJson(input);
    } catch (const std::exception&) {
      ++refused;
      continue;
    }
    ++accepted;
    ASSERT_NO_THROW((void)read->toString()) << "case " << i;
    Json written;
    ASSERT_NO_THROW(written = read->toJson()) << "case " << i << ": " << input.dump();
    FilterExpressionPtr again;
    ASSERT_NO_THROW(again = FilterExpression::fromJson(written)) << "case " << i << ": " << written.dump();
    ASSERT_EQ(again->toJson(), written) << "case " << i;
  }
  // Both paths were exercised.
  EXPECT_GT(accepted, 1000);
  EXPECT_GT(refused, 1000);
}

// Far too deep a value is refused as malformed at the first reader it meets, before anything walks or writes it
// (an error message that quoted it whole would overflow the stack); in range it gets the reader's usual answer.
TEST(FilterReaderBounds, DeepValuesAreRefusedAsMalformedBeforeAnythingWalksThem) {
  const Json condition = Json::parse(R"({"type":"conditional","columnId":"1","operator":"equals","value":{"kind":"LITERAL","type":"number","value":1}})");
  const Json literal = Json::parse(R"({"type":"number","value":1})");
  for (int shape = 0; shape < 4; ++shape) {
    SCOPED_TRACE(shape);
    EXPECT_THROW(FilterExpression::fromJson(deepValue(condition, 100000, shape)), FilterFormatError);
    // The same nesting as a filter value, alone and as the value of a condition.
    Json inCondition = condition;
    inCondition["value"] = deepValue(literal, 100000, shape);
    EXPECT_THROW(FilterValue::fromJson(inCondition["value"]), FilterFormatError);
    EXPECT_THROW(FilterExpression::fromJson(inCondition), FilterFormatError);
  }
  const std::string deepText = std::string(100000, '[') + std::string(100000, ']');
  Json listText = condition;
  listText["operator"] = "isIn";
  listText["value"] = Json{{"kind", "LITERAL"}, {"type", "list"}, {"value", deepText}};
  EXPECT_THROW(FilterExpression::fromJson(listText), FilterFormatError);
  // Read from text, as stored filters are.
  EXPECT_THROW(FilterExpression::fromJson(Json::parse(deepText)), FilterFormatError);
  // Within the limits the reader answers as it always did.
  EXPECT_NO_THROW(FilterExpression::fromJson(deepValue(condition, 10, 0)));
}

TEST(FilterReaderBounds, ErrorMessagesQuoteTheOffendingValueCutShort) {
  struct Case {
    const char* name;
    Json value;
  };
  Json wide = Json::array();
  for (int i = 0; i < 100000; ++i) wide.push_back(i);
  const std::vector<Case> cases = {
      {"a wide list where an expression belongs", wide},
      {"a deep list where an expression belongs", deepValue(Json(1), 900, 1)},
      {"text that is not UTF-8 as a type", Json{{"type", "conditional"}, {"columnId", "1"}, {"operator", "equals"},
                                               {"value", {{"kind", "LITERAL"}, {"type", "number"}, {"value", "\xff\xfe"}}}}},
      {"an isSystem that is not UTF-8", Json{{"type", "and"}, {"expressions", Json::array()}, {"isSystem", "\xc3"}}},
      {"a long text where a number belongs", Json{{"type", "conditional"}, {"columnId", "1"}, {"operator", "equals"},
                                                 {"value", {{"kind", "LITERAL"}, {"type", "number"}, {"value", std::string(100000, 'x')}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      FilterExpression::fromJson(c.value);
      ADD_FAILURE() << "read";
    } catch (const nlohmann::json::exception& e) {
      ADD_FAILURE() << "the JSON library's own error: " << e.what();
    } catch (const std::exception& e) {
      EXPECT_LT(std::string(e.what()).size(), 600u);
    }
  }
}

TEST(FilterReaderBounds, DateTimesOutsideTheCalendarAreRefused) {
  using namespace std::chrono;
  const auto micros = [](sys_days d) { return duration_cast<microseconds>(d.time_since_epoch()).count(); };
  struct Case {
    Json value;
    bool read;
  };
  const std::vector<Case> cases = {
      {Json(std::numeric_limits<std::int64_t>::min()), false},
      {Json(std::numeric_limits<std::int64_t>::max()), false},
      {Json(micros(sys_days(year::max() / December / 31) + days(1))), false},
      {Json(micros(sys_days(year::min() / January / 1)) - 1), false},
      {Json(micros(sys_days(year::max() / December / 31))), true},
      {Json(micros(sys_days(year::min() / January / 1))), true},
      {Json(0), true},
      {Json("2024-02-01T10:00:00Z"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.dump());
    Json value = {{"kind", "LITERAL"}, {"type", "dateTime"}, {"value", c.value}};
    if (c.read) {
      auto v = FilterValue::fromJson(value);
      EXPECT_FALSE(v->toString().empty());
      EXPECT_EQ(FilterValue::fromJson(v->toJson())->toJson(), v->toJson());
    } else {
      EXPECT_THROW(FilterValue::fromJson(value), FilterFormatError);
    }
  }
}

}  // namespace
}  // namespace veltra::persistence::data_sources
