// Formula rules and their artifacts over formulas stored in a real encrypted file: "$value", a row anchor, a data
// reference read again after a data change (its last result shown meanwhile), a missing and an unparseable
// artifact, a number result; a template's rule cloned for an instance with its row reference rebased and linked
// from the instance's side, and clones that fail with and without the drop flag.

#include <gtest/gtest.h>

#include "../../flows/tests/formulas/storage_fixture.h"
#include "veltra/document_manager/free_document/conditional_formatting/cf_evaluator.h"
#include "veltra/document_manager/free_document/conditional_formatting/cf_formula_artifacts.h"
#include "veltra/document_manager/models/document_errors.h"

namespace veltra::document_manager {
namespace {

using flows::FormulaValue;
using Source = ConditionalFormattingValueSource;
using platform::async::Future;

// Asks until nothing is pending, waiting for the revision notice between asks.
Future<std::string> settledAnswer(ConditionalFormattingEvaluator* evaluator, ConditionalFormattingRuleSet set,
                                  Source source, CfValueSources rows) {
  for (int round = 0; round < 20; ++round) {
    auto e = evaluator->evaluateCell("K", set, source, rows);
    if (!evaluator->hasPendingWork()) {
      std::string out = e.matchedRule ? e.matchedRule->id : "-";
      for (const auto& d : e.diagnostics) out += " " + std::string(cfFailureKindName(d.kind));
      co_return out;
    }
    auto notice = std::make_shared<platform::async::Completer<bool>>();
    auto id = evaluator->formulaResultsRevision().addListener([notice] {
      if (!notice->isCompleted()) notice->complete(true);
    });
    co_await notice->future();
    evaluator->formulaResultsRevision().removeListener(id);
  }
  co_return "unsettled";
}

class CfStoredFormulas : public flows::testing::FormulaStorage {
 protected:
  std::string answer(const ConditionalFormattingRuleSet& set, const Source& source, const CfValueSources& rows = {}) {
    return run([&] { return settledAnswer(evaluator.get(), set, source, rows); });
  }
  ConditionalFormattingRuleSet formulaRule(Tsid artifact, const std::string& scope = "self") {
    ConditionalFormattingRule rule;
    rule.id = "F";
    rule.type = ConditionalFormattingRuleType::formula;
    rule.scope = scope == "row" ? ConditionalFormattingScope::row : ConditionalFormattingScope::self;
    if (scope == "row") rule.conditionColumnId = "ANCHOR";
    rule.formulaArtifactCoordinateId = artifact;
    ConditionalFormattingRuleSet set;
    set.rules = {rule};
    return set;
  }
  void TearDown() override {
    evaluator.reset();
    FormulaStorage::TearDown();
  }
  std::unique_ptr<ConditionalFormattingEvaluator> evaluator = std::make_unique<ConditionalFormattingEvaluator>(service);
};

TEST_F(CfStoredFormulas, FormulaRulesReadTheirStoredFormulas) {
  auto value = create("=$value > 3").artifactCoordinate.id;
  auto row = create("=$row.'PLAYER' == \"Ana\" AND $value == 1").artifactCoordinate.id;
  auto number = create("=$value + 1").artifactCoordinate.id;
  EXPECT_EQ(answer(formulaRule(value), Source::dataBound(FormulaValue(5))), "F");
  EXPECT_EQ(answer(formulaRule(value), Source::dataBound(FormulaValue(2))), "-");
  CfValueSources ana{{"ANCHOR", Source::dataBound(FormulaValue(1))}, {"PLAYER", Source::dataBound(FormulaValue("Ana"))}};
  CfValueSources bia{{"ANCHOR", Source::dataBound(FormulaValue(1))}, {"PLAYER", Source::dataBound(FormulaValue("Bia"))}};
  CfValueSources noPlayer{{"ANCHOR", Source::dataBound(FormulaValue(1))}};
  // The row rule tests the anchor column's value as $value, whatever cell asks.
  EXPECT_EQ(answer(formulaRule(row, "row"), Source::dataBound(FormulaValue(99)), ana), "F");
  EXPECT_EQ(answer(formulaRule(row, "row"), Source::dataBound(FormulaValue(99)), bia), "-");
  EXPECT_EQ(answer(formulaRule(row, "row"), Source::dataBound(FormulaValue(99)), noPlayer), "- unreadableInput");
  EXPECT_EQ(answer(formulaRule(number), Source::dataBound(FormulaValue(5))), "- notTrueOrFalse");
  EXPECT_EQ(answer(formulaRule(Tsid(987654321)), Source::dataBound(FormulaValue(5))), "- formulaMissing");
  auto noArtifact = formulaRule(value);
  noArtifact.rules[0].formulaArtifactCoordinateId.reset();
  EXPECT_EQ(answer(noArtifact, Source::dataBound(FormulaValue(5))), "- formulaMissing");
}

TEST_F(CfStoredFormulas, AStoredFormulaThatDoesNotParseIsReported) {
  auto stored = run([&] { return repository->createFormula("=(( $value", "broken", Tsid(persistence::testing::kUser)); });
  auto dto = run([&] { return service->getFormulaById(stored.id); });
  ASSERT_TRUE(dto);
  EXPECT_EQ(answer(formulaRule(dto->artifactCoordinate.id), Source::dataBound(FormulaValue(5))),
            "- formulaUnparseable");
}

TEST_F(CfStoredFormulas, DataReferencesAreReadAgainAfterADataChange) {
  world->values[documents.at(101).id.toLong()] = FormulaValue(10);
  auto threshold = create("=$value > " + text({101}).substr(1)).artifactCoordinate.id;
  auto set = formulaRule(threshold);
  auto cell = Source::dataBound(FormulaValue(12));
  EXPECT_EQ(answer(set, cell), "F");
  world->values[documents.at(101).id.toLong()] = FormulaValue(20);
  evaluator->onExternalDataChanged();
  // Meanwhile the last result shows.
  auto meanwhile = run([&] {
    auto e = evaluator->evaluateCell("K", set, cell);
    return Future<bool>::value(e.matchedRule.has_value());
  });
  EXPECT_TRUE(meanwhile);
  EXPECT_EQ(answer(set, cell), "-");
}

ConditionalFormattingRule templateRule(Tsid artifact, std::string formula) {
  ConditionalFormattingRule rule;
  rule.id = "T1";
  rule.scope = ConditionalFormattingScope::row;
  rule.conditionColumnId = Tsid(1111).toString();
  rule.type = ConditionalFormattingRuleType::formula;
  rule.formula = std::move(formula);
  rule.formulaArtifactCoordinateId = artifact;
  return rule;
}

TEST_F(CfStoredFormulas, TemplateRulesAreClonedRebasedAndLinkedFromTheInstance) {
  auto a = Tsid(1111).toString(), b = Tsid(2222).toString();
  auto original = create("=$row.'" + a + "' > 1");
  ConditionalFormattingRule valueRule;
  valueRule.id = "V";
  valueRule.columnId = a;
  ConditionalFormattingRuleSet set;
  set.rules = {valueRule, templateRule(original.artifactCoordinate.id, original.formula)};
  auto metadata = set.writeToMetadata(persistence::JsonObject(Json{{"keep", 1}}));
  // An entry this version cannot read travels with the rules, in its place.
  auto& storedRules = metadata.value["cf"]["rules"];
  storedRules.insert(storedRules.begin() + 1, Json{{"id", "N"}, {"scope", "spiral"}});
  auto instance = documents.at(205).id;
  CfFormulaArtifactOperations operations(instance, service, references);
  auto result = run([&] { return operations.remapAndCloneMetadata(metadata, {{a, b}}, {}, "element"); });
  ASSERT_TRUE(result);
  EXPECT_EQ(result->value["keep"], 1);
  EXPECT_EQ(result->value["cf"]["rules"][1], (Json{{"id", "N"}, {"scope", "spiral"}}));
  auto cloned = ConditionalFormattingRuleSet::fromMetadata(result, "element");
  ASSERT_TRUE(cloned);
  EXPECT_EQ(cloned->rules[0].columnId, b);
  ASSERT_EQ(cloned->rules.size(), 2u);
  const auto& rule = cloned->rules[1];
  EXPECT_EQ(rule.conditionColumnId, b);
  ASSERT_TRUE(rule.formulaArtifactCoordinateId);
  EXPECT_NE(*rule.formulaArtifactCoordinateId, original.artifactCoordinate.id);
  ASSERT_TRUE(rule.formula);
  EXPECT_NE(rule.formula->find(b), std::string::npos) << *rule.formula;
  EXPECT_EQ(rule.formula->find(a), std::string::npos) << *rule.formula;
  auto stored = run([&] { return service->getFormulaByArtifactCoordinateId(*rule.formulaArtifactCoordinateId); });
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->formula.find(a), std::string::npos) << stored->formula;
  auto template_ = run([&] { return service->getFormulaByArtifactCoordinateId(original.artifactCoordinate.id); });
  EXPECT_NE(template_->formula.find(a), std::string::npos);
  // The instance is the source of the link, the clone its destination.
  auto fromInstance = run([&] { return references->getReferencesByArtifactCoordinateIdsAsSource({instance}); });
  bool linked = false;
  for (const auto& r : fromInstance) linked |= r.destinationArtifactCoordinateId == *rule.formulaArtifactCoordinateId;
  EXPECT_TRUE(linked);
  // Metadata without rules comes back as it was.
  auto plain = persistence::JsonObject(Json{{"x", 1}});
  EXPECT_EQ(run([&] { return operations.remapAndCloneMetadata(plain, {}, {}, "element"); }), plain);
}

TEST_F(CfStoredFormulas, CloneFailuresFailTheInstanceOrDropTheArtifact) {
  ConditionalFormattingRuleSet set;
  set.rules = {templateRule(Tsid(55555555), "=$value > 1")};
  auto metadata = set.writeToMetadata(std::nullopt);
  CfFormulaArtifactOperations operations(documents.at(205).id, service, references);
  auto failed = run([&]() -> Future<std::string> {
    try {
      (void)co_await operations.remapAndCloneMetadata(metadata, {}, {}, "element");
      co_return "no error";
    } catch (const ErrorCreatingInstance& e) {
      co_return e.detail.value_or("");
    }
  });
  EXPECT_EQ(failed.rfind("Could not clone the conditional-formatting formula artifact " + Tsid(55555555).toString() +
                             " of rule T1: ",
                         0),
            0u)
      << failed;
  auto dropped = run([&] { return operations.remapAndCloneMetadata(metadata, {}, {}, "element", true); });
  auto read = ConditionalFormattingRuleSet::fromMetadata(dropped, "element");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->rules[0].formulaArtifactCoordinateId, std::nullopt);
  EXPECT_EQ(read->rules[0].formula, "=$value > 1");
}

TEST_F(CfStoredFormulas, CommittedFormulaRulesAreStoredLinkedAndUpdatedInPlace) {
  auto document = documents.at(205).id;
  CfFormulaArtifactOperations operations(document, service, references);
  ConditionalFormattingRule valueRule;
  valueRule.id = "V";
  auto fresh = templateRule(Tsid(1), "=$value > 1").copyWith(std::nullopt, std::nullopt, std::optional<Tsid>());
  auto committed = run([&] { return operations.commit({valueRule, fresh}); });
  ASSERT_EQ(committed.size(), 2u);
  EXPECT_EQ(committed[0], valueRule);
  ASSERT_TRUE(committed[1].formulaArtifactCoordinateId);
  auto created = *committed[1].formulaArtifactCoordinateId;
  EXPECT_EQ(run([&] { return service->getFormulaByArtifactCoordinateId(created); })->formula, "=$value > 1");
  auto fromDocument = run([&] { return references->getReferencesByArtifactCoordinateIdsAsSource({document}); });
  bool linked = false;
  for (const auto& r : fromDocument) linked |= r.destinationArtifactCoordinateId == created;
  EXPECT_TRUE(linked) << "the document is the source of the link, the formula its destination";

  // A second commit updates the same artifact instead of making another.
  auto edited = committed[1].copyWith(std::nullopt, std::optional<std::string>("=$value > 7"));
  auto again = run([&] { return operations.commit({edited}); });
  EXPECT_EQ(again[0].formulaArtifactCoordinateId, created);
  EXPECT_EQ(run([&] { return service->getFormulaByArtifactCoordinateId(created); })->formula, "=$value > 7");

  // An artifact that is gone fails the commit with the rule's id.
  auto gone = templateRule(Tsid(55555555), "=$value > 1");
  std::vector<ConditionalFormattingRule> goneRules{gone};
  auto failure = run([&]() -> Future<std::string> {
    try {
      (void)co_await operations.commit(goneRules);
      co_return std::string("no error");
    } catch (const std::runtime_error& e) {
      co_return std::string(e.what());
    }
  });
  EXPECT_EQ(failure, "FormulaService failed to persist the CF formula artifact (rule id: " + gone.id + ")");
}

}  // namespace
}  // namespace veltra::document_manager
