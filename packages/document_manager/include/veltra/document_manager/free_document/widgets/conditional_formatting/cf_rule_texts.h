#pragma once
// The words the rule dialogs describe rules with: operator and scope labels and entered values as shown.

#include <string>
#include <vector>

#include "veltra/document_manager/free_document/conditional_formatting/cf_element_config.h"
#include "veltra/document_manager/free_document/conditional_formatting/cf_evaluator.h"
#include "veltra/flows/formulas/data_reference_resolver.h"
#include "veltra/platform/async/future.h"

namespace veltra::flows {
class FormulaService;
}

namespace veltra::document_manager {

// A rule formula as the editor shows it: row references by their column's label (stored formulas name columns by
// id). Without a service, or when the formula does not parse, the text comes back as it was.
std::string cfFriendlyRowAnchors(flows::FormulaService* formulas, const std::string& formula,
                                 const ConditionalFormattingElementConfig& config);
std::string cfWithoutFormulaAssignPrefix(const std::string& text);

struct CfRowAnchorResolution {
  std::string formula;
  std::vector<std::string> unresolvedNames;  // neither a column id nor the label of exactly one column
};
// The other way, for storing: a label that names exactly one column becomes that column's id.
CfRowAnchorResolution cfResolveRowAnchorsToIds(flows::FormulaService* formulas, const std::string& formula,
                                               const ConditionalFormattingElementConfig& config);
// References to data outside the element written by identifier, so a renamed table or document still matches;
// none when the formula does not parse or the service fails. An empty formula, or no service, comes back as it is.
platform::async::Future<std::optional<std::string>> cfCanonicalizeExternalReferences(
    std::shared_ptr<flows::FormulaService> formulas, std::string formula, flows::FormulaContexts contexts);

std::string cfOperatorLabel(ConditionalFormattingOperator op, bool portuguese);
std::string cfScopeLabel(ConditionalFormattingScope scope, bool portuguese);

// An entered value as shown: an ISO day "2024-03-05" as "05/03/2024", with " 10:30" after it when the text also
// holds a time; any other text, and a day that does not read, unchanged.
std::string cfFormatConditionValue(const std::string& text);

// One line about a rule, at once: a formula rule's formula with row references by label (other references stay
// in stored form), else the tested column's label, the operator and the values as shown, joined by " / ".
std::string cfRuleSummary(const ConditionalFormattingRule& rule, const ConditionalFormattingElementConfig& config,
                          bool portuguese, flows::FormulaService* formulas = nullptr);
// The same with a formula's references to data outside the element by their readable names, once they are read;
// the plain line when that fails.
platform::async::Future<std::string> cfFriendlyRuleSummary(ConditionalFormattingRule rule,
                                                           ConditionalFormattingElementConfig config, bool portuguese,
                                                           std::shared_ptr<flows::FormulaService> formulas,
                                                           flows::FormulaContexts contexts);

// Some data reference of the formula is written by identifier.
platform::async::Future<bool> cfFormulaHasTsidReferences(std::shared_ptr<flows::FormulaService> formulas,
                                                         std::string formula);
// A row reference to a column the element lacks, or a data reference that no longer resolves.
platform::async::Future<bool> cfFormulaHasBrokenReferences(std::shared_ptr<flows::FormulaService> formulas,
                                                           std::string formula,
                                                           ConditionalFormattingElementConfig config);

// The warning a rule's card carries, if any: a lost tested column at once; broken formula references once found.
std::optional<std::string> cfRuleLostColumnWarning(const ConditionalFormattingRule& rule,
                                                   const ConditionalFormattingElementConfig& config, bool portuguese);
platform::async::Future<std::optional<std::string>> cfRuleWarning(ConditionalFormattingRule rule,
                                                                  ConditionalFormattingElementConfig config,
                                                                  bool portuguese,
                                                                  std::shared_ptr<flows::FormulaService> formulas);

// What a formula cell's tooltip says of the rules that could not be applied to it, one line per rule.
std::string cfDiagnosticsText(const std::vector<CfDiagnostic>& diagnostics, bool portuguese);

}  // namespace veltra::document_manager
