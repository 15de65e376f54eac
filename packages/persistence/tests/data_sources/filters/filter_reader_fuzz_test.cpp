// Mutated stored filters: the reader must refuse or accept each without crashing, and whatever it accepts must
// be written and read back to the same form.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "veltra/persistence/data_sources/filters/filter_expression.h"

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
        case 5:
          target = Json::array({target});
          break;
        case 6: {
          // Deep nesting of the node inside groups.
          Json wrapped = target;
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

TEST(FilterReaderFuzz, TenThousandMutatedFiltersNeitherCrashNorLoseTheirForm) {
  Mutator mutator(20261217);
  int accepted = 0, refused = 0;
  for (int i = 0; i < 10000; ++i) {
    Json input = Json::parse(kSeeds[i % std::size(kSeeds)]);
    mutator.mutate(input);
    FilterExpressionPtr read;
    try {
      read = FilterExpression::fromJson(input);
    } catch (const std::exception&) {
      ++refused;
      continue;
    }
    ++accepted;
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

}  // namespace
}  // namespace veltra::persistence::data_sources
