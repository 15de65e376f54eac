#include "veltra/document_manager/free_document/widgets/conditional_formatting/cf_rule_texts.h"

#include <cstdio>
#include <variant>

#include "veltra/core/shared/widgets/date_time_picker.h"
#include "veltra/document_manager/free_document/conditional_formatting/cf_failure_log.h"
#include "veltra/document_manager/free_document/conditional_formatting/cf_values.h"
#include "veltra/document_manager/free_document/working_area/table_view_model.h"
#include "veltra/flows/formulas/formula_service.h"
#include "veltra/flows/formulas/value_parsing.h"

namespace veltra::document_manager {

using Op = ConditionalFormattingOperator;
using platform::async::Future;

namespace {

std::string cftText(bool pt, const char* en, const char* ptText) { return pt ? ptText : en; }

std::string cftTrimmed(const std::string& text) {
  auto first = text.find_first_not_of(" \t\n\r");
  if (first == std::string::npos) return "";
  auto last = text.find_last_not_of(" \t\n\r");
  return text.substr(first, last - first + 1);
}

std::string cftValueText(const Json& v) { return v.is_string() ? v.get<std::string>() : v.is_null() ? "" : v.dump(); }

bool cftIsoDayPrefix(const std::string& text) {
  if (text.size() < 10) return false;
  for (std::size_t i = 0; i < 10; ++i) {
    const bool dash = i == 4 || i == 7;
    if (dash ? text[i] != '-' : (text[i] < '0' || text[i] > '9')) return false;
  }
  return true;
}

}  // namespace

std::string cfFormatConditionValue(const std::string& text) {
  if (!cftIsoDayPrefix(text)) return text;
  auto temporal = flows::parseFormulaTemporal(text);
  if (!temporal) return text;
  core::Date day(1900, 1, 1);
  int hour = 0, minute = 0;
  if (auto* d = std::get_if<flows::FormulaDay>(&*temporal)) {
    day = d->date;
  } else {
    auto local = core::pickedDateTimeOf(std::get<flows::FormulaMoment>(*temporal).dateTime);
    day = local.date;
    hour = local.hour;
    minute = local.minute;
  }
  std::string shown = day.format();
  if (text.size() > 10) {
    char out[16];
    std::snprintf(out, sizeof out, " %02d:%02d", hour, minute);
    shown += out;
  }
  return shown;
}

std::string cfWithoutFormulaAssignPrefix(const std::string& text) {
  return !text.empty() && text[0] == '=' ? text.substr(1) : text;
}

std::string cfFriendlyRowAnchors(flows::FormulaService* formulas, const std::string& formula,
                                 const ConditionalFormattingElementConfig& config) {
  if (!formulas) return formula;
  try {
    auto rewrite = formulas->rewriteContextualReferencesSync(
        formula, [&config](const flows::FormulaPath& path) -> flows::FormulaPath {
          if (!cfIsRowPath(path)) return path;
          auto label = config.columnLabelById(*cfRowColName(path));
          if (!label || label->empty()) return path;
          return {path[0], std::make_shared<core::NamedPathComponent>(*label)};
        });
    return rewrite.success ? rewrite.text : formula;
  } catch (...) {
    logCfFailure("rewriteContextualReferencesForRender", std::current_exception());
    return formula;
  }
}

CfRowAnchorResolution cfResolveRowAnchorsToIds(flows::FormulaService* formulas, const std::string& formula,
                                               const ConditionalFormattingElementConfig& config) {
  if (!formulas) return {formula, {}};
  std::vector<std::string> unresolved;
  auto rewrite = formulas->rewriteContextualReferencesSync(
      formula, [&](const flows::FormulaPath& path) -> flows::FormulaPath {
        if (!cfIsRowPath(path)) return path;
        const std::string name = *cfRowColName(path);
        if (config.hasColumn(name)) return path;
        if (auto id = config.columnIdByUniqueLabel(name)) {
          return {path[0], std::make_shared<core::NamedPathComponent>(*id)};
        }
        unresolved.push_back(name);
        return path;
      });
  if (!rewrite.success) return {formula, {}};
  return {rewrite.text, std::move(unresolved)};
}

Future<std::optional<std::string>> cfCanonicalizeExternalReferences(std::shared_ptr<flows::FormulaService> formulas,
                                                                   std::string formula,
                                                                   flows::FormulaContexts contexts) {
  if (!formulas || cftTrimmed(formula).empty()) co_return formula;
  try {
    auto converting = formulas->convertToTsid(formula, std::move(contexts));
    co_return co_await converting;
  } catch (...) {
    logCfFailure("convertFormulaToTsid", std::current_exception());
  }
  co_return std::nullopt;
}

std::string cfOperatorLabel(ConditionalFormattingOperator op, bool pt) {
  switch (op) {
    case Op::equals: return cftText(pt, "Equals", "Igual a");
    case Op::notEquals: return cftText(pt, "Does not equal", "Diferente de");
    case Op::greaterThan: return cftText(pt, "Greater than", "Maior que");
    case Op::greaterOrEqual: return cftText(pt, "Greater than or equal to", "Maior ou igual a");
    case Op::lessThan: return cftText(pt, "Less than", "Menor que");
    case Op::lessOrEqual: return cftText(pt, "Less than or equal to", "Menor ou igual a");
    case Op::between: return cftText(pt, "Between", "Entre");
    case Op::notBetween: return cftText(pt, "Not between", "Fora do intervalo");
    case Op::contains: return cftText(pt, "Contains", "Contém");
    case Op::notContains: return cftText(pt, "Does not contain", "Não contém");
    case Op::beginsWith: return cftText(pt, "Begins with", "Começa por");
    case Op::endsWith: return cftText(pt, "Ends with", "Termina em");
    case Op::isBlank: return cftText(pt, "Is blank", "Está vazio");
    case Op::isNotBlank: return cftText(pt, "Is not blank", "Não está vazio");
  }
  return "";
}

std::string cfScopeLabel(ConditionalFormattingScope scope, bool pt) {
  switch (scope) {
    case ConditionalFormattingScope::column: return cftText(pt, "Cell", "Célula");
    case ConditionalFormattingScope::row: return cftText(pt, "Row", "Linha");
    case ConditionalFormattingScope::self: return cftText(pt, "Self", "Própria célula");
  }
  return "";
}

std::string cfRuleSummary(const ConditionalFormattingRule& rule, const ConditionalFormattingElementConfig& config,
                          bool pt, flows::FormulaService* formulas) {
  if (rule.type == ConditionalFormattingRuleType::formula) {
    auto formula = cftTrimmed(rule.formula.value_or(""));
    if (!formula.empty()) return cfWithoutFormulaAssignPrefix(cfFriendlyRowAnchors(formulas, formula, config));
  }
  std::vector<std::string> words;
  if (auto tested = rule.testedColumnId()) {
    auto label = config.columnLabelById(*tested);
    if (label && !label->empty()) words.push_back(*label);
  }
  words.push_back(cfOperatorLabel(rule.condition.op, pt));
  std::string values;
  for (const auto& v : rule.condition.values) {
    auto text = cftValueText(v);
    if (text.empty()) continue;
    if (!values.empty()) values += " / ";
    values += cfFormatConditionValue(text);
  }
  if (!values.empty()) words.push_back(values);
  std::string out;
  for (const auto& w : words) {
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

Future<bool> cfFormulaHasTsidReferences(std::shared_ptr<flows::FormulaService> formulas, std::string formula) {
  if (!formulas) co_return false;
  auto scanned = formulas->scanFormulaReferences(std::move(formula));
  auto scan = co_await scanned;
  for (const auto& reference : scan.dataReferences) {
    for (const auto& part : reference.path) {
      if (dynamic_cast<const core::TsidPathComponent*>(part.get())) co_return true;
    }
  }
  co_return false;
}

Future<std::string> cfFriendlyRuleSummary(ConditionalFormattingRule rule, ConditionalFormattingElementConfig config,
                                          bool pt, std::shared_ptr<flows::FormulaService> formulas,
                                          flows::FormulaContexts contexts) {
  const std::string plain = cfRuleSummary(rule, config, pt, formulas.get());
  const auto formula = cftTrimmed(rule.formula.value_or(""));
  if (rule.type != ConditionalFormattingRuleType::formula || formula.empty() || !formulas) co_return plain;
  std::string readable;
  try {
    auto hasIds = cfFormulaHasTsidReferences(formulas, formula);
    if (!co_await hasIds) co_return plain;
    auto human = formulas->toHumanReadable(formula, contexts);
    readable = co_await human;
  } catch (...) {
    logCfFailure("toHumanReadableForSummary", std::current_exception());
    co_return plain;
  }
  co_return cfWithoutFormulaAssignPrefix(cfFriendlyRowAnchors(formulas.get(), readable, config));
}

Future<bool> cfFormulaHasBrokenReferences(std::shared_ptr<flows::FormulaService> formulas, std::string formula,
                                          ConditionalFormattingElementConfig config) {
  if (!formulas) co_return false;
  auto scanning = formulas->scanFormulaReferences(formula);
  auto scan = co_await scanning;
  // Stored formulas name columns by id.
  if (scan.parses) {
    for (const auto& path : scan.contextualReferences) {
      if (cfIsRowPath(path) && !config.hasColumn(*cfRowColName(path))) co_return true;
    }
  }
  // The probe values of a trial: "test" for the tested cell, each column's sentinel for its row references.
  std::vector<flows::FormulaAlias> aliases;
  for (const auto& path : scan.contextualReferences) {
    if (cfIsValuePath(path)) {
      aliases.push_back({path, flows::FormulaValue(std::string("test"))});
    } else if (cfIsRowPath(path) && config.hasColumn(*cfRowColName(path))) {
      aliases.push_back({path, cfSentinelForCellType(config.columnTypeById(*cfRowColName(path)))});
    }
  }
  auto evaluating = formulas->evaluate(std::move(formula), std::move(aliases));
  auto outcome = co_await evaluating;
  for (const auto& error : outcome.errors) {
    if (error.code == flows::SemanticErrorCode::unresolvedReference) co_return true;
  }
  co_return false;
}

std::optional<std::string> cfRuleLostColumnWarning(const ConditionalFormattingRule& rule,
                                                   const ConditionalFormattingElementConfig& config, bool pt) {
  if (!config.lostTestedColumn(rule.scope, rule.testedColumnId())) return std::nullopt;
  return cftText(pt, "This rule points to a column that no longer exists.",
                 "Esta regra aponta para uma coluna que já não existe.");
}

Future<std::optional<std::string>> cfRuleWarning(ConditionalFormattingRule rule,
                                                 ConditionalFormattingElementConfig config, bool pt,
                                                 std::shared_ptr<flows::FormulaService> formulas) {
  if (auto lost = cfRuleLostColumnWarning(rule, config, pt)) co_return lost;
  const auto formula = cftTrimmed(rule.formula.value_or(""));
  if (rule.type != ConditionalFormattingRuleType::formula || formula.empty()) co_return std::nullopt;
  bool broken = false;
  try {
    auto checking = cfFormulaHasBrokenReferences(formulas, formula, config);
    broken = co_await checking;
  } catch (...) {
    logCfFailure("formulaHasBrokenReferences", std::current_exception());
  }
  if (!broken) co_return std::nullopt;
  co_return cftText(pt, "Some formula references could not be resolved.",
                    "Algumas referências da fórmula não puderam ser resolvidas.");
}

std::string cfDiagnosticsText(const std::vector<CfDiagnostic>& diagnostics, bool pt) {
  // The same lines as a table cell's tooltip; no rule failed, no tooltip.
  if (diagnostics.empty()) return {};
  return working_area::diagnosticsTooltip(false, diagnostics, pt);
}

}  // namespace veltra::document_manager
