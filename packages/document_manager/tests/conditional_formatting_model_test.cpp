// The stored form of conditional-formatting rules: what the tolerant reader keeps, drops and refuses, what the
// writer puts back (entries it could not read included), column remapping, the claimed formula artifacts and the
// failure log's memory.

#include <gtest/gtest.h>

#include "veltra/document_manager/free_document/conditional_formatting/cf_failure_log.h"
#include "veltra/document_manager/free_document/models/conditional_formatting.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::document_manager {
namespace {

using persistence::JsonObject;
namespace logging = platform::logging;

JsonObject cfMetadataOf(const std::string& text) { return JsonObject(Json::parse(text)); }

// Records of the "ConditionalFormatting" logger while it lives.
struct CfLogCapture {
  CfLogCapture() {
    id = logging::LogHub::instance().addListener([this](const logging::LogRecord& r) {
      if (r.loggerName == "ConditionalFormatting") records.push_back(r);
    });
  }
  ~CfLogCapture() { logging::LogHub::instance().removeListener(id); }
  logging::ListenerId id;
  std::vector<logging::LogRecord> records;
};

const char* kCfGoodRule =
    R"({"id":"R1","enabled":true,"scope":"column","columnId":"0000000000001","type":"cellValue",
        "condition":{"operator":"greaterThan","values":["10"],"valueType":"number"},
        "format":{"backgroundColorHex":"#FF0000","bold":true}})";

struct ReaderCase {
  const char* name;
  std::string metadata;
  bool readable;
  std::size_t rules;
  std::vector<std::string> dropReasons;
  std::size_t severeLogs;
};

TEST(CfRuleSetReader, ReadsToleratesAndRefusesStoredForms) {
  std::vector<ReaderCase> cases = {
      {"no cf", R"({"other":1})", false, 0, {}, 0},
      {"cf a text", R"({"cf":"rules"})", false, 0, {}, 0},
      {"newer schema", R"({"cf":{"schemaVersion":4,"rules":[)" + std::string(kCfGoodRule) + "]}}", false, 0, {}, 0},
      {"version 2 passes", R"({"cf":{"schemaVersion":2,"rules":[)" + std::string(kCfGoodRule) + "]}}", true, 1, {}, 0},
      {"version as text", R"({"cf":{"schemaVersion":"3","rules":[]}})", false, 0, {}, 1},
      {"rules a map", R"({"cf":{"rules":{}}})", false, 0, {}, 1},
      {"number, no id, good",
       R"({"cf":{"rules":[7,{"enabled":true},)" + std::string(kCfGoodRule) + "]}}",
       true,
       1,
       {"entry is integer, expected object", "field id is null, expected text"},
       0},
      {"unknown scope", R"({"cf":{"rules":[{"id":"X","scope":"diagonal"}]}})", true, 0,
       {"field scope has an unknown name"}, 0},
      {"first bad key decides", R"({"cf":{"rules":[{"id":5,"formulaArtifactCoordinateId":true}]}})", true, 0,
       {"field formulaArtifactCoordinateId is boolean, expected text"}, 0},
      {"bold a text", R"({"cf":{"rules":[{"id":"X","format":{"bold":"yes"}}]}})", true, 0,
       {"field bold is text, expected boolean"}, 0},
  };
  int owner = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CfLogCapture log;
    auto set = ConditionalFormattingRuleSet::fromMetadata(cfMetadataOf(c.metadata), "reader-" + std::to_string(++owner));
    ASSERT_EQ(set.has_value(), c.readable);
    std::size_t severe = 0, warnings = 0;
    for (const auto& r : log.records) (r.level == logging::Level::SEVERE ? severe : warnings)++;
    EXPECT_LE(severe, c.severeLogs);  // the failure log names each kind once per process
    if (!set) continue;
    EXPECT_EQ(set->rules.size(), c.rules);
    std::vector<std::string> reasons;
    for (const auto& d : set->droppedEntries) reasons.push_back(d.reason);
    EXPECT_EQ(reasons, c.dropReasons);
    EXPECT_EQ(warnings, c.dropReasons.size());
  }
}

TEST(CfRuleSetReader, DefaultsStrikeAndValueTypeAndLenientArtifactIds) {
  auto set = ConditionalFormattingRuleSet::fromMetadata(
      cfMetadataOf(R"({"cf":{"rules":[{"id":"A","format":{"strike":true},"condition":{"valueType":null}},
                                    {"id":"B","type":"formula","formulaArtifactCoordinateId":"12345"},
                                    {"id":"C","type":"formula","formulaArtifactCoordinateId":"not a number"}]}})"),
      "defaults");
  ASSERT_TRUE(set);
  ASSERT_EQ(set->rules.size(), 3u);
  const auto& a = set->rules[0];
  EXPECT_TRUE(a.enabled);
  EXPECT_EQ(a.scope, ConditionalFormattingScope::column);
  EXPECT_EQ(a.condition.op, ConditionalFormattingOperator::equals);
  EXPECT_EQ(a.condition.valueType, std::nullopt);
  EXPECT_EQ(a.format.strikethrough, true);
  auto written = a.toJson();
  EXPECT_EQ(written["format"]["strikethrough"], true);
  EXPECT_FALSE(written["format"].contains("strike"));
  EXPECT_FALSE(written["condition"].contains("valueType"));
  EXPECT_EQ(set->rules[1].formulaArtifactCoordinateId, Tsid(12345));
  EXPECT_EQ(written["formulaArtifactCoordinateId"], Json());
  EXPECT_EQ(set->rules[2].formulaArtifactCoordinateId, std::nullopt);
  // The key order of a written rule is the stored form's.
  std::vector<std::string> keys;
  for (auto it = written.begin(); it != written.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "enabled", "scope", "columnId", "conditionColumnId", "type",
                                            "formula", "formulaArtifactCoordinateId", "condition", "format"}));
}

TEST(CfRuleSetWriter, VersionFollowsFormulaRulesAndOtherKeysStay) {
  ConditionalFormattingRule formula;
  formula.id = "F";
  formula.type = ConditionalFormattingRuleType::formula;
  formula.formulaArtifactCoordinateId = Tsid(99);
  ConditionalFormattingRule value;
  value.id = "V";
  ConditionalFormattingRuleSet set;
  set.schemaVersion = 1;
  set.rules = {value, formula};
  auto withOther = cfMetadataOf(R"({"declared_content_type":"number"})");
  auto written = set.writeToMetadata(withOther);
  EXPECT_EQ(written.value["declared_content_type"], "number");
  EXPECT_EQ(written.value["cf"]["schemaVersion"], 3);
  EXPECT_EQ(written.value["cf"]["rules"][1]["formulaArtifactCoordinateId"], Tsid(99).toString());
  set.rules.pop_back();
  auto alone = set.writeToMetadata(std::nullopt);
  EXPECT_EQ(alone.value.size(), 1u);
  EXPECT_EQ(alone.value["cf"]["schemaVersion"], 1);
  // Read back equal: the stored schema version is not part of equality.
  auto back = ConditionalFormattingRuleSet::fromMetadata(alone, "writer");
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, set);
}

TEST(CfRuleSetWriter, UnreadEntriesGoBackInPlaceAndUnreadableSetsAreNeverOverwritten) {
  auto stored = cfMetadataOf(R"({"cf":{"schemaVersion":1,"rules":[)" + std::string(kCfGoodRule) +
                           R"(,{"id":"N","scope":"spiral","future":{"x":1}},{"id":"R3"}]}})");
  auto set = ConditionalFormattingRuleSet::fromMetadata(stored, "keeper");
  ASSERT_TRUE(set);
  ASSERT_EQ(set->droppedEntries.size(), 1u);
  EXPECT_EQ(set->droppedEntries[0].index, 1);
  // Unchanged, the set writes back what was read, the unread entry as it was stored.
  auto rewritten = set->writeToMetadata(stored);
  EXPECT_EQ(rewritten.value["cf"]["rules"][1], stored.value["cf"]["rules"][1]);
  EXPECT_EQ(ConditionalFormattingRuleSet::fromMetadata(rewritten, "keeper"), set);
  // A change to a readable rule keeps the unread entry where it stood.
  auto changed = *set;
  changed.rules[1] = changed.rules[1].copyWith(false);
  auto rules = changed.writeToMetadata(stored).value["cf"]["rules"];
  ASSERT_EQ(rules.size(), 3u);
  EXPECT_EQ(rules[1]["scope"], "spiral");
  EXPECT_EQ(rules[2]["enabled"], false);
  EXPECT_NE(changed.ruleVersionHash(), set->ruleVersionHash());

  for (const char* unreadable : {R"({"cf":{"schemaVersion":4,"rules":[]}})", R"({"cf":{"schemaVersion":"3"}})",
                                 R"({"cf":[1,2]})"}) {
    SCOPED_TRACE(unreadable);
    auto metadata = cfMetadataOf(unreadable);
    EXPECT_TRUE(ConditionalFormattingRuleSet::isReadOnlyIn(metadata));
    EXPECT_THROW((void)ConditionalFormattingRuleSet{}.writeToMetadata(metadata), CfReadOnlyRuleSetError);
  }
  EXPECT_FALSE(ConditionalFormattingRuleSet::isReadOnlyIn(stored));
  EXPECT_FALSE(ConditionalFormattingRuleSet::isReadOnlyIn(std::nullopt));
}

TEST(CfRuleSet, HashRemapAndClaimedArtifacts) {
  auto set = *ConditionalFormattingRuleSet::fromMetadata(
      cfMetadataOf(R"({"cf":{"rules":[{"id":"A","scope":"column","columnId":"OLD"},
                                    {"id":"B","scope":"row","conditionColumnId":"OLD","columnId":"KEEP"},
                                    {"id":"C","enabled":false,"type":"formula","formulaArtifactCoordinateId":"77"},
                                    {"id":"D","formulaArtifactCoordinateId":"88"}]}})"),
      "claims");
  auto remapped = set.remapColumnIds({{"OLD", "NEW"}});
  EXPECT_EQ(remapped.rules[0].columnId, "NEW");
  EXPECT_EQ(remapped.rules[1].conditionColumnId, "NEW");
  EXPECT_EQ(remapped.rules[1].columnId, "KEEP");
  EXPECT_EQ(remapped.rules[2], set.rules[2]);

  auto hash = set.ruleVersionHash();
  EXPECT_EQ(hash.size(), 40u);
  auto reordered = set;
  std::swap(reordered.rules[0], reordered.rules[1]);
  auto recoloured = set;
  recoloured.rules[0].format.textColorHex = "00FF00";
  EXPECT_NE(reordered.ruleVersionHash(), hash);
  EXPECT_NE(recoloured.ruleVersionHash(), hash);
  EXPECT_EQ(ConditionalFormattingRuleSet(set).ruleVersionHash(), hash);

  EXPECT_EQ(ConditionalFormattingRuleSet::formulaArtifactCoordinateIdsIn(std::nullopt), std::set<Tsid>{});
  EXPECT_EQ(ConditionalFormattingRuleSet::formulaArtifactCoordinateIdsIn(cfMetadataOf(R"({"x":1})")), std::set<Tsid>{});
  EXPECT_EQ(ConditionalFormattingRuleSet::formulaArtifactCoordinateIdsIn(set.writeToMetadata(std::nullopt)),
            (std::set<Tsid>{Tsid(77), Tsid(88)}));
  EXPECT_EQ(ConditionalFormattingRuleSet::formulaArtifactCoordinateIdsIn(
                cfMetadataOf(R"({"cf":{"rules":[{"id":"A","formulaArtifactCoordinateId":"77"},3]}})")),
            std::nullopt);
  EXPECT_EQ(ConditionalFormattingRuleSet::formulaArtifactCoordinateIdsIn(cfMetadataOf(R"({"cf":{"schemaVersion":9}})")),
            std::nullopt);
}

TEST(CfFailureLog, EachKindOnceUntil128KindsAndDropsStopAfter128) {
  CfLogCapture log;
  auto error = std::make_exception_ptr(std::runtime_error("x"));
  logCfFailure("memory-first", error);
  logCfFailure("memory-first", error);
  EXPECT_EQ(log.records.size(), 1u);
  EXPECT_EQ(log.records[0].message, "Conditional formatting: memory-first failed");
  // Other tests of this process may have left kinds in the memory: go until it is emptied, which makes
  // "memory-first" new again.
  bool loggedAgain = false;
  for (int i = 0; i < 130 && !loggedAgain; ++i) {
    logCfFailure("memory-" + std::to_string(i), error);
    auto before = log.records.size();
    logCfFailure("memory-first", error);
    loggedAgain = log.records.size() > before;
  }
  EXPECT_TRUE(loggedAgain);

  log.records.clear();
  for (int i = 0; i < 200; ++i) logCfRuleDrop(i, "flood", "bad");
  EXPECT_LE(log.records.size(), 128u);
  EXPECT_GT(log.records.size(), 0u);
  auto reported = log.records.size();
  logCfRuleDrop(500, "flood-later", "bad");
  EXPECT_EQ(log.records.size(), reported);
  EXPECT_EQ(log.records[0].message, "Conditional formatting: owner flood dropped rules[0]: bad");
}

}  // namespace
}  // namespace veltra::document_manager
