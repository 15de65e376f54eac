#include "veltra/document_manager/free_document/widgets/conditional_formatting/cf_rule_texts.h"

#include <cstdio>
#include <variant>

#include "veltra/core/shared/widgets/date_time_picker.h"
#include "veltra/document_manager/free_document/conditional_formatting/cf_failure_log.h"
#include "veltra/document_manager/free_document/conditional_formatting/cf_values.h"
#include "veltra/flows/formulas/formula_service.h"
#include "veltra/flows/formulas/value_parsing.h"

namespace veltra::document_manager {

namespace {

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

}  // namespace veltra::document_manager
