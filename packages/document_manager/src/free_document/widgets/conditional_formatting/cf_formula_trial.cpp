#include "veltra/document_manager/free_document/widgets/conditional_formatting/cf_formula_trial.h"

#include <map>
#include <vector>

#include "veltra/document_manager/free_document/conditional_formatting/cf_failure_log.h"
#include "veltra/document_manager/free_document/conditional_formatting/cf_values.h"
#include "veltra/document_manager/free_document/widgets/conditional_formatting/cf_rule_texts.h"
#include "veltra/flows/formulas/formula_service.h"

namespace veltra::document_manager {

using platform::async::Future;
using Source = ConditionalFormattingValueSource;

namespace {

std::optional<flows::FormulaValue> cftrValueOf(const Source& source) {
  auto resolved = cfValueFromSource(source);
  if (!resolved) return std::nullopt;
  return cfAliasValue(resolved->value);
}

// Every "$value" and row reference given the probe's value; none for what cannot be read.
std::vector<flows::FormulaAlias> cftrAliases(const flows::FormulaReferenceScan& scan, const Source& anchor,
                                             const std::map<std::string, Source>& rows) {
  std::vector<flows::FormulaAlias> aliases;
  for (const auto& path : scan.contextualReferences) {
    std::optional<flows::FormulaValue> value;
    if (cfIsValuePath(path)) {
      value = cftrValueOf(anchor);
    } else if (cfIsRowPath(path)) {
      auto it = rows.find(*cfRowColName(path));
      if (it != rows.end()) value = cftrValueOf(it->second);
    }
    if (value) aliases.push_back({path, *value});
  }
  return aliases;
}

Future<bool> cftrIsBoolean(std::shared_ptr<flows::FormulaService> formulas, std::string formula,
                           flows::FormulaReferenceScan scan, Source anchor, std::map<std::string, Source> rows) {
  auto aliases = cftrAliases(scan, anchor, rows);
  auto evaluating = formulas->evaluate(std::move(formula), std::move(aliases));
  auto outcome = co_await evaluating;
  if (!outcome.errors.empty()) co_return false;
  if (outcome.result.type() != flows::FlowExpressionType::boolean) co_return false;
  // Without data to wait for, the answer itself must be true or false.
  co_return !scan.dataReferences.empty() || outcome.result.value().is<bool>();
}

Future<CfFormulaTrial> cftrEvaluate(std::shared_ptr<flows::FormulaService> formulas, std::string formula,
                                    ConditionalFormattingScope scope, std::optional<std::string> testedColumnId,
                                    ConditionalFormattingElementConfig config) {
  auto scanning = formulas->scanFormulaReferences(formula);
  auto scan = co_await scanning;
  if (!scan.parses) co_return CfFormulaTrial{false, false, false, false};
  bool usesValue = false;
  for (const auto& path : scan.contextualReferences) usesValue = usesValue || cfIsValuePath(path);
  if (scope == ConditionalFormattingScope::self && config.contentUnreadable && usesValue) {
    co_return CfFormulaTrial{true, false, false, true};
  }
  const CellType testedType = scope == ConditionalFormattingScope::self || !testedColumnId
                                  ? config.cellType
                                  : config.columnTypeById(*testedColumnId);
  Source anchor = scope == ConditionalFormattingScope::self && config.valueSource
                      ? *config.valueSource
                      : Source::dataBound(cfSentinelForCellType(testedType));
  std::map<std::string, Source> rows;
  for (const auto& column : config.columns) rows.emplace(column.id, Source::dataBound(cfSentinelForCellType(column.cellType)));
  auto first = cftrIsBoolean(formulas, formula, scan, anchor, rows);
  if (co_await first) co_return CfFormulaTrial{true, true, false, false};
  if (config.declaresTextContent) co_return CfFormulaTrial{true, false, false, false};
  // A text column may still hold numbers or dates.
  static constexpr CellType kProbes[] = {CellType::decimalNumber, CellType::dateTime};
  for (CellType probe : kProbes) {
    const auto value = Source::dataBound(cfSentinelForCellType(probe));
    std::map<std::string, Source> probeRows;
    for (const auto& column : config.columns) probeRows.emplace(column.id, value);
    auto again = cftrIsBoolean(formulas, formula, scan, value, probeRows);
    if (co_await again) co_return CfFormulaTrial{true, true, false, false};
  }
  co_return CfFormulaTrial{true, false, false, false};
}

Future<bool> cftrParses(std::shared_ptr<flows::FormulaService> formulas, std::string formula) {
  try {
    auto scanning = formulas->scanFormulaReferences(std::move(formula));
    auto scan = co_await scanning;
    co_return scan.parses;
  } catch (...) {
    logCfFailure("scanFormulaReferences", std::current_exception());
  }
  co_return true;
}

}  // namespace

Future<CfFormulaTrial> cfTryRuleFormula(std::shared_ptr<flows::FormulaService> formulas, std::string text,
                                        ConditionalFormattingScope scope, std::optional<std::string> testedColumnId,
                                        ConditionalFormattingElementConfig config, flows::FormulaContexts contexts) {
  // Without the formula language nothing can be checked, so nothing can be saved.
  if (!formulas) co_return CfFormulaTrial{true, false, false, false};
  auto resolution = cfResolveRowAnchorsToIds(formulas.get(), text, config);
  if (!resolution.unresolvedNames.empty()) co_return CfFormulaTrial{true, false, true, false};
  // Tried in the form Save stores.
  auto converting = cfCanonicalizeExternalReferences(formulas, resolution.formula, contexts);
  std::optional<std::string> stored = co_await converting;
  if (!stored) {
    auto parsing = cftrParses(formulas, resolution.formula);
    const bool parses = co_await parsing;
    co_return CfFormulaTrial{parses, false, false, false};
  }
  try {
    auto evaluating = cftrEvaluate(formulas, *stored, scope, testedColumnId, config);
    co_return co_await evaluating;
  } catch (...) {
    logCfFailure("evaluateFormulaTrial", std::current_exception());
  }
  co_return CfFormulaTrial{true, false, false, false};
}

}  // namespace veltra::document_manager
