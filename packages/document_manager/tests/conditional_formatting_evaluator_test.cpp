// The conditional-formatting evaluator on the loop's fake clock: the rule walk (first match wins, disabled rules
// counted, both orders of between, empty and multi-valued cells, operators a declared box does not offer), value
// normalisation and operands, failure streaks, results of an older data revision dropped, and one notice for many
// settlements. Evaluations run on the real formula engine through a scripted service.

#include <gtest/gtest.h>

#include <limits>

#include "cf_scripted_formula_service.h"
#include "veltra/document_manager/free_document/conditional_formatting/cf_evaluator.h"
#include "veltra/document_manager/free_document/conditional_formatting/cf_lru_cache.h"
#include "veltra/document_manager/free_document/models/template_element.h"
#include "veltra/platform/async/test_support.h"

namespace veltra::document_manager {
namespace {

using flows::FormulaValue;
using Source = ConditionalFormattingValueSource;
using cf_testing::ScriptedFormulaService;

std::string cfDelta(const std::string& text) { return Json::array({{{"insert", text + "\n"}}}).dump(); }

ConditionalFormattingRuleSet cfRulesOf(const std::string& rulesJson) {
  auto set = ConditionalFormattingRuleSet::fromJson(Json::parse(R"({"rules":)" + rulesJson + "}"));
  EXPECT_TRUE(set.droppedEntries.empty()) << rulesJson;
  return set;
}

struct CfEvaluatorTest : platform::async::testing::LoopFixture {
  std::shared_ptr<ScriptedFormulaService> service = std::make_shared<ScriptedFormulaService>();
  ConditionalFormattingEvaluator evaluator{service};
  int notices = 0;
  CfEvaluatorTest() { evaluator.formulaResultsRevision().addListener([this] { ++notices; }); }

  // Asks, lets the background work settle, asks again.
  ConditionalFormattingEvaluation settled(std::string_view key, const ConditionalFormattingRuleSet& set,
                                          const Source& source, const CfValueSources& rows = {}) {
    (void)evaluator.evaluateCell(key, set, source, rows);
    loop.runUntilIdle();
    return evaluator.evaluateCell(key, set, source, rows);
  }
  static std::string matched(const ConditionalFormattingEvaluation& e) {
    return e.matchedRule ? e.matchedRule->id : "-";
  }
  static std::string diagnostics(const ConditionalFormattingEvaluation& e) {
    std::string out;
    for (const auto& d : e.diagnostics) {
      out += (out.empty() ? "" : " ") + std::to_string(d.ruleNumber) + ":" + std::string(cfFailureKindName(d.kind));
    }
    return out;
  }
};

TEST(CfValues, NormalisationOperandsCanonicalFormsAndPaths) {
  // Static boxes: spaces normalised, declared types read, a declared text a text result.
  auto plain = cfValueFromSource(Source::staticContent(std::nullopt, std::nullopt, cfDelta("  1\xC2\xA0" "000\xE2\x80\xAF")));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->text, "1 000");
  EXPECT_EQ(std::get<FormulaValue>(plain->value), FormulaValue("1 000"));
  auto decimal = cfValueFromSource(Source::staticContent(std::nullopt, CellType::decimalNumber, cfDelta("12.5")));
  EXPECT_EQ(std::get<FormulaValue>(decimal->value), FormulaValue(12.5));
  auto notWhole = cfValueFromSource(Source::staticContent(std::nullopt, CellType::number, cfDelta("12.5")));
  EXPECT_EQ(std::get<FormulaValue>(notWhole->value), FormulaValue("12.5"));
  auto text = cfValueFromSource(Source::staticContent(std::nullopt, CellType::text, cfDelta(" 7 ")));
  ASSERT_TRUE(std::holds_alternative<flows::EvaluationResult>(text->value));
  EXPECT_EQ(std::get<flows::EvaluationResult>(text->value).value(), FormulaValue("7"));
  EXPECT_EQ(cfValueFromSource(Source::staticContent(std::nullopt, std::nullopt, "{not json")), std::nullopt);

  // Bound values: options by label, lists joined, blank lists, moments in UTC.
  persistence::data_sources::CellValue options = std::vector<persistence::data_sources::MultipleOptionEntry>{
      {Tsid(1), "A"}, {Tsid(2), "B"}};
  auto list = CfResolvedValue::of(CfValue(cfFormulaValueOfCell(options)));
  EXPECT_EQ(list.text, "A, B");
  ASSERT_TRUE(list.members);
  EXPECT_EQ(list.members->at(1).text, "B");
  EXPECT_TRUE(CfResolvedValue::of(CfValue(FormulaValue(flows::FormulaList{}))).isBlank());
  EXPECT_TRUE(CfResolvedValue::of(CfValue(FormulaValue(flows::FormulaList{FormulaValue(""), FormulaValue(" ")}))).isBlank());
  core::DateTime noonUtc = std::chrono::sys_days{std::chrono::year{2024} / 3 / 1} + std::chrono::hours{12};
  EXPECT_EQ(CfResolvedValue::of(CfValue(FormulaValue(noonUtc))).text, "2024-03-01T12:00:00.000Z");
  EXPECT_EQ(CfResolvedValue::of(CfValue(FormulaValue(3.0))).text, "3.0");
  EXPECT_EQ(CfResolvedValue::of(CfValue(FormulaValue(true))).text, "true");
  auto failedColumn = std::make_shared<const persistence::data_sources::VirtualColumnResult>(
      persistence::data_sources::VirtualColumnResult{persistence::data_sources::VirtualColumnError{"boom"}});
  EXPECT_TRUE(cfFormulaValueOfCell(persistence::data_sources::CellValue(failedColumn)).isNull());

  // Operands.
  ConditionalFormattingCondition c;
  c.values = {Json("abc")};
  c.valueType = ConditionalFormattingValueType::number;
  EXPECT_EQ(conditionOperand(c, 0), std::nullopt);
  c.valueType.reset();
  EXPECT_EQ(std::get<FormulaValue>(*conditionOperand(c, 0)), FormulaValue("abc"));
  EXPECT_EQ(conditionOperand(c, 1), std::nullopt);
  c.values = {Json(" 05/03/2024 ")};
  c.valueType = ConditionalFormattingValueType::date;
  EXPECT_EQ(std::get<FormulaValue>(*conditionOperand(c, 0)), FormulaValue(core::Date(2024, 3, 5)));
  c.values = {Json(12)};
  EXPECT_EQ(conditionOperand(c, 0), std::nullopt);  // typed operands are texts

  // Canonical forms key the caches.
  EXPECT_EQ(cfCanonicalForm(CfValue(FormulaValue(std::nan("")))).begin().key(), "__num");
  EXPECT_EQ(cfCanonicalForm(CfValue(FormulaValue(core::Date(2024, 3, 5)))), Json({{"__date", "05/03/2024"}}));
  EXPECT_NE(cfCanonicalForm(CfValue(FormulaValue("7"))), cfCanonicalForm(text->value));

  // The cache keys' text is the canonical form written out, whichever way it is made.
  core::DateTime moment = std::chrono::sys_days{std::chrono::year{2024} / 3 / 1} + std::chrono::milliseconds{1};
  std::vector<CfValue> keyed = {
      CfValue(FormulaValue()), CfValue(FormulaValue(true)), CfValue(FormulaValue(false)), CfValue(FormulaValue(0)),
      CfValue(FormulaValue(-7)), CfValue(FormulaValue(std::numeric_limits<std::int64_t>::min())),
      CfValue(FormulaValue(std::numeric_limits<std::int64_t>::max())), CfValue(FormulaValue(3.0)),
      CfValue(FormulaValue(0.1)), CfValue(FormulaValue(std::nan(""))),
      CfValue(FormulaValue(std::numeric_limits<double>::infinity())), CfValue(FormulaValue("")),
      CfValue(FormulaValue("Ana 7")), CfValue(FormulaValue("say \"hi\"")), CfValue(FormulaValue("C:\\x")),
      CfValue(FormulaValue("tab\there")), CfValue(FormulaValue("\x7F")), CfValue(FormulaValue("école")),
      CfValue(FormulaValue(core::Date(2024, 3, 5))), CfValue(FormulaValue(moment)),
      CfValue(FormulaValue(flows::FormulaList{FormulaValue(1), FormulaValue("x"), FormulaValue()})),
      CfValue(FormulaValue(flows::MultipleOptionEntry{Tsid(3), "Bia"})), CfValue(FormulaValue(Tsid(9))), text->value};
  for (const auto& v : keyed) {
    EXPECT_EQ(cfCanonicalText(v), cfCanonicalForm(v).dump());
    // A bound value keys its results before it is resolved and after.
    EXPECT_EQ(cfCanonicalText(CfResolvedValue::of(v).value), cfCanonicalText(v));
  }

  auto n = [](std::string s) -> core::PathComponentPtr { return std::make_shared<const core::NamedPathComponent>(s); };
  EXPECT_TRUE(cfIsRowPath({n("row"), n("X")}));
  EXPECT_EQ(cfRowColName({n("row"), n("X")}), "X");
  EXPECT_FALSE(cfIsRowPath({n("row")}));
  EXPECT_FALSE(cfIsRowPath({n("row"), n("X"), n("Y")}));
  EXPECT_TRUE(cfIsValuePath({n("value")}));
  EXPECT_FALSE(cfIsValuePath({n("value"), n("x")}));
}

TEST(CfLruCache, ReadsRefreshPeeksDoNotAndTheOldestLeaves) {
  CfLruCache<int, int> cache(2);
  cache.put(1, 10);
  cache.put(2, 20);
  EXPECT_EQ(*cache.peek(1), 10);
  cache.put(3, 30);  // 1 was only peeked: it leaves
  EXPECT_EQ(cache.peek(1), nullptr);
  EXPECT_EQ(cache.get(2), 20);
  cache.put(4, 40);  // 2 was read: 3 leaves
  EXPECT_EQ(cache.peek(3), nullptr);
  EXPECT_EQ(cache.getOrPut(2, [] { return -1; }), 20);
  EXPECT_EQ(cache.getOrPut(5, [] { return 50; }), 50);
  EXPECT_EQ(cache.size(), 2u);

  // Ages across refreshes, a put over a present key, removals at either end and in the middle.
  CfLruCache<int, int> aged(4);
  for (int k = 1; k <= 4; ++k) aged.put(k, k);
  (void)aged.touch(1);
  aged.put(3, 33);
  EXPECT_EQ(aged.keysOldestFirst(), (std::vector<int>{2, 4, 1, 3}));
  EXPECT_EQ(*aged.peek(3), 33);
  aged.remove(2);
  aged.remove(3);
  aged.put(5, 5);
  aged.put(6, 6);
  aged.remove(1);
  EXPECT_EQ(aged.keysOldestFirst(), (std::vector<int>{4, 5, 6}));
  aged.put(7, 7);
  aged.put(8, 8);  // past the capacity: the oldest, 4, leaves
  EXPECT_EQ(aged.keysOldestFirst(), (std::vector<int>{5, 6, 7, 8}));
  EXPECT_EQ(aged.peek(4), nullptr);
  aged.clear();
  EXPECT_EQ(aged.size(), 0u);
  EXPECT_TRUE(aged.keysOldestFirst().empty());
  aged.put(9, 9);
  EXPECT_EQ(aged.keysOldestFirst(), (std::vector<int>{9}));
}

struct WalkCase {
  const char* name;
  std::string rules;
  Source source;
  std::string matched;
  std::string diagnostics;
};

TEST_F(CfEvaluatorTest, RuleWalkTable) {
  auto bound = [](FormulaValue v) { return Source::dataBound(std::move(v)); };
  auto listOf = [](std::initializer_list<FormulaValue> v) { return FormulaValue(flows::FormulaList(v)); };
  std::vector<WalkCase> cases = {
      {"first match wins",
       R"([{"id":"A","scope":"self","condition":{"operator":"greaterThan","values":["1"],"valueType":"number"}},
           {"id":"B","scope":"self","condition":{"operator":"greaterThan","values":["0"],"valueType":"number"}}])",
       bound(FormulaValue(5)), "A", ""},
      {"disabled counted, third reported",
       R"([{"id":"A","enabled":false,"scope":"self"},
           {"id":"B","scope":"self","condition":{"operator":"equals","values":["9"],"valueType":"number"}},
           {"id":"C","scope":"self","condition":{"operator":"equals","values":["x"],"valueType":"number"}}])",
       bound(FormulaValue(5)), "-", "3:invalidRuleValue"},
      {"between either order",
       R"([{"id":"A","scope":"self","condition":{"operator":"between","values":["10","1"],"valueType":"number"}}])",
       bound(FormulaValue(5)), "A", ""},
      {"notBetween either order",
       R"([{"id":"A","scope":"self","condition":{"operator":"notBetween","values":["10","1"],"valueType":"number"}}])",
       bound(FormulaValue(5)), "-", ""},
      {"between without b", R"([{"id":"A","scope":"self","condition":{"operator":"between","values":["1"]}}])",
       bound(FormulaValue(5)), "-", "1:invalidRuleValue"},
      {"multi equals a member",
       R"([{"id":"A","scope":"self","condition":{"operator":"equals","values":["2"],"valueType":"number"}}])",
       bound(listOf({1, 2})), "A", ""},
      {"multi notEquals a member",
       R"([{"id":"A","scope":"self","condition":{"operator":"notEquals","values":["2"],"valueType":"number"}}])",
       bound(listOf({1, 2})), "-", ""},
      {"multi notEquals no member",
       R"([{"id":"A","scope":"self","condition":{"operator":"notEquals","values":["3"],"valueType":"number"}}])",
       bound(listOf({1, 2})), "A", ""},
      {"empty list equals", R"([{"id":"A","scope":"self","condition":{"operator":"equals","values":["3"]}}])",
       bound(listOf({})), "-", ""},
      {"empty list notBetween",
       R"([{"id":"A","scope":"self","condition":{"operator":"notBetween","values":["1","3"]}}])", bound(listOf({})),
       "A", ""},
      {"empty list blank", R"([{"id":"A","scope":"self","condition":{"operator":"isBlank"}}])", bound(listOf({})), "A",
       ""},
      {"contains ignores case (ICU)",
       R"([{"id":"A","scope":"self","condition":{"operator":"contains","values":["ÉCOLE"]}}])",
       bound(FormulaValue("L'école du foot")), "A", ""},
      {"multi beginsWith",
       R"([{"id":"A","scope":"self","condition":{"operator":"beginsWith","values":["b"]}}])",
       bound(listOf({"Ana", "Bia"})), "A", ""},
      {"notContains", R"([{"id":"A","scope":"self","condition":{"operator":"notContains","values":["z"]}}])",
       bound(FormulaValue("abc")), "A", ""},
      {"contains on a declared number",
       R"([{"id":"A","scope":"self","condition":{"operator":"contains","values":["1"]}}])",
       Source::staticContent(std::nullopt, CellType::number, cfDelta("12")), "-", "1:comparisonNotOffered"},
      {"greaterThan on a declared text",
       R"([{"id":"A","scope":"self","condition":{"operator":"greaterThan","values":["1"]}}])",
       Source::staticContent(std::nullopt, CellType::text, cfDelta("12")), "-", "1:comparisonNotOffered"},
      {"unreadable box", R"([{"id":"A","scope":"self","condition":{"operator":"isBlank"}}])",
       Source::staticContent(std::nullopt, std::nullopt, "[1,"), "-", "1:unreadableInput"},
      {"declared decimal compares as a number",
       R"([{"id":"A","scope":"self","condition":{"operator":"greaterThan","values":["9"],"valueType":"number"}}])",
       Source::staticContent(std::nullopt, CellType::decimalNumber, cfDelta("12.5")), "A", ""},
      {"column rule without column", R"([{"id":"A","scope":"column","condition":{"operator":"isNotBlank"}}])",
       bound(FormulaValue(1)), "-", ""},
      {"column rule of another column",
       R"([{"id":"A","scope":"column","columnId":"OTHER","condition":{"operator":"isNotBlank"}}])",
       bound(FormulaValue(1)), "-", ""},
      {"row rule without row", R"([{"id":"A","scope":"row","conditionColumnId":"C","condition":{"operator":"isNotBlank"}}])",
       bound(FormulaValue(1)), "-", ""},
      {"rules sharing an id keep their own results",
       R"([{"id":"A","scope":"self","condition":{"operator":"greaterThan","values":["10"],"valueType":"number"}},
           {"id":"A","scope":"self","condition":{"operator":"lessThan","values":["5"],"valueType":"number"}}])",
       bound(FormulaValue(3)), "A", ""},
      {"dates compare", R"([{"id":"A","scope":"self","condition":{"operator":"lessThan","values":["2024-03-05"],"valueType":"date"}}])",
       bound(FormulaValue(core::Date(2024, 3, 4))), "A", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = settled("COL", cfRulesOf(c.rules), c.source);
    EXPECT_EQ(matched(e), c.matched);
    EXPECT_EQ(diagnostics(e), c.diagnostics);
  }
}

TEST_F(CfEvaluatorTest, ColumnAndRowRulesAndSharedResults) {
  auto set = cfRulesOf(R"([{"id":"R","scope":"row","conditionColumnId":"C","condition":{"operator":"equals","values":["yes"]}},
                          {"id":"K","scope":"column","columnId":"COL","condition":{"operator":"greaterOrEqual","values":["3"],"valueType":"number"}}])");
  CfValueSources yes{{"C", Source::dataBound(FormulaValue("yes"))}};
  CfValueSources no{{"C", Source::dataBound(FormulaValue("no"))}};
  EXPECT_EQ(matched(settled("OTHER", set, Source::dataBound(FormulaValue(1)), yes)), "R");
  EXPECT_EQ(matched(settled("COL", set, Source::dataBound(FormulaValue(4)), no)), "K");
  EXPECT_EQ(matched(settled("OTHER", set, Source::dataBound(FormulaValue(4)), no)), "-");
  // Three thousand cells of three values: one evaluation per rule and value (R's "no" is known already).
  auto before = service->evaluations;
  for (int i = 0; i < 3000; ++i) (void)evaluator.evaluateCell("COL", set, Source::dataBound(FormulaValue(i % 3)), no);
  loop.runUntilIdle();
  for (int i = 0; i < 3000; ++i) (void)evaluator.evaluateCell("COL", set, Source::dataBound(FormulaValue(i % 3)), no);
  EXPECT_EQ(service->evaluations - before, 3);
}

TEST_F(CfEvaluatorTest, EachRuleSetKeepsItsResultsWhileOthersAreAsked) {
  auto threshold = [](int n) {
    return cfRulesOf(R"([{"id":"A","scope":"self","condition":{"operator":"greaterThan","values":[")" +
                     std::to_string(n) + R"("],"valueType":"number"}}])");
  };
  auto five = Source::dataBound(FormulaValue(5));
  // The same rule id, place and cell under two thresholds.
  EXPECT_EQ(matched(settled("K", threshold(1), five)), "A");
  EXPECT_EQ(matched(settled("K", threshold(10), five)), "-");
  for (int n = 20; n < 40; ++n) (void)settled("K", threshold(n), five);
  // Both answered at once, from what they settled before the twenty others.
  auto calls = service->evaluations;
  EXPECT_EQ(matched(evaluator.evaluateCell("K", threshold(10), five)), "-");
  EXPECT_EQ(matched(evaluator.evaluateCell("K", threshold(1), five)), "A");
  EXPECT_EQ(service->evaluations, calls);
  EXPECT_FALSE(evaluator.hasPendingWork());
  // A set edited in place is a new set.
  auto edited = threshold(1);
  edited.rules[0].condition.values = {Json("6")};
  EXPECT_EQ(matched(settled("K", edited, five)), "-");
  EXPECT_EQ(service->evaluations, calls + 1);
}

TEST_F(CfEvaluatorTest, FirstBuildUnmatchedThenOneNoticeForManySettlements) {
  auto set = cfRulesOf(R"([{"id":"A","scope":"self","condition":{"operator":"greaterThan","values":["0"],"valueType":"number"}}])");
  service->hold = true;
  for (int v = 1; v <= 20; ++v) {
    EXPECT_EQ(matched(evaluator.evaluateCell("K", set, Source::dataBound(FormulaValue(v)))), "-");
    (void)evaluator.evaluateCell("K", set, Source::dataBound(FormulaValue(v)));  // still pending: not started twice
  }
  loop.runUntilIdle();
  EXPECT_EQ(service->evaluations, 20);
  EXPECT_EQ(notices, 0);
  // Listeners never run inside the work that settles the results.
  service->release();
  EXPECT_EQ(notices, 0);
  loop.runUntilIdle();
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(matched(evaluator.evaluateCell("K", set, Source::dataBound(FormulaValue(7)))), "A");
}

TEST_F(CfEvaluatorTest, FailureStreaksCacheTheFifthAndASuccessResets) {
  auto set = cfRulesOf(R"([{"id":"A","scope":"self","condition":{"operator":"equals","values":["1"],"valueType":"number"}}])");
  auto one = Source::dataBound(FormulaValue(1));
  auto two = Source::dataBound(FormulaValue(2));
  // Each ask starts the evaluation that the next turn fails.
  auto ask = [&](const Source& s) {
    auto e = evaluator.evaluateCell("K", set, s);
    loop.runUntilIdle();
    return diagnostics(e) + "|" + matched(e);
  };
  service->throwOnEvaluate = true;
  EXPECT_EQ(ask(one), "|-");
  for (int streak = 1; streak <= 3; ++streak) EXPECT_EQ(ask(one), "1:evaluationFailed|-");
  // Four failures; the streak is the rule's, shared by its values, and a success of any value ends it.
  service->throwOnEvaluate = false;
  EXPECT_EQ(ask(two), "1:evaluationFailed|-");
  EXPECT_EQ(ask(one), "|-");
  EXPECT_EQ(ask(one), "|A");

  auto other = cfRulesOf(R"([{"id":"B","scope":"self","condition":{"operator":"equals","values":["1"],"valueType":"number"}}])");
  service->throwOnEvaluate = true;
  auto askOther = [&] {
    auto e = evaluator.evaluateCell("K", other, one);
    loop.runUntilIdle();
    return diagnostics(e);
  };
  for (int attempt = 1; attempt <= 5; ++attempt) (void)askOther();
  // The fifth failure is cached: nothing is tried again, even once the engine works.
  service->throwOnEvaluate = false;
  auto calls = service->evaluations;
  EXPECT_EQ(askOther(), "1:evaluationFailed");
  EXPECT_EQ(askOther(), "1:evaluationFailed");
  EXPECT_EQ(service->evaluations, calls);
}

TEST_F(CfEvaluatorTest, ResultsOfAnOlderDataRevisionAreDroppedAndLastResultsShow) {
  // "Data" makes the scripted scan report a data reference, so the result is keyed with the data revision.
  service->stored[Tsid(5)] = R"($value > 2 AND "Data" != "")";
  auto set = cfRulesOf(R"([{"id":"F","scope":"self","type":"formula","formulaArtifactCoordinateId":"5"}])");
  auto cell = Source::dataBound(FormulaValue(3));
  EXPECT_EQ(matched(evaluator.evaluateCell("K", set, cell)), "-");
  loop.runUntilIdle();  // prepared
  service->hold = true;
  EXPECT_EQ(matched(evaluator.evaluateCell("K", set, cell)), "-");  // evaluation at revision 0 starts
  ASSERT_EQ(service->evaluations, 1);
  evaluator.onExternalDataChanged();
  service->hold = false;
  service->release();
  loop.runUntilIdle();
  // The revision-0 result was dropped: revision 1 evaluates anew and shows nothing meanwhile.
  EXPECT_EQ(matched(evaluator.evaluateCell("K", set, cell)), "-");
  EXPECT_EQ(service->evaluations, 2);
  loop.runUntilIdle();
  EXPECT_EQ(matched(evaluator.evaluateCell("K", set, cell)), "F");
  // After the next change the last result shows while the new evaluation runs.
  evaluator.onExternalDataChanged();
  service->hold = true;
  EXPECT_EQ(matched(evaluator.evaluateCell("K", set, cell)), "F");
  EXPECT_EQ(service->evaluations, 3);
  service->release();
  loop.runUntilIdle();
}

}  // namespace
}  // namespace veltra::document_manager
