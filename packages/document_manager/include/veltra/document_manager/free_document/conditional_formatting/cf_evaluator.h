#pragma once
// Which rule of an element's rule set applies to one cell, and why the others did not. Views ask while they build
// and are answered at once from caches; comparisons and formulas run on the formula engine in the background, and
// when results arrive the listeners are told once, after the current work, so that the views build again.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "veltra/document_manager/free_document/conditional_formatting/cf_values.h"
#include "veltra/document_manager/free_document/models/conditional_formatting.h"

namespace veltra::flows {
class FormulaService;
}
namespace veltra::platform::locator {
class Locator;
}

namespace veltra::document_manager {

namespace cf_evaluator_detail {
struct EvaluatorState;
}

enum class CfFailureKind {
  formulaMissing,
  formulaUnparseable,
  unreadableInput,
  invalidRuleValue,
  notTrueOrFalse,
  engineError,
  evaluationFailed,
  comparisonNotOffered,
};
std::string_view cfFailureKindName(CfFailureKind kind);

struct CfDiagnostic {
  std::int64_t ruleNumber = 0;  // from 1, disabled rules counted
  CfFailureKind kind = CfFailureKind::evaluationFailed;
  std::vector<flows::SemanticError> details;
  friend bool operator==(const CfDiagnostic&, const CfDiagnostic&) = default;
};

struct ConditionalFormattingEvaluation {
  std::optional<ConditionalFormattingRule> matchedRule;
  std::vector<CfDiagnostic> diagnostics;
  friend bool operator==(const ConditionalFormattingEvaluation&, const ConditionalFormattingEvaluation&) = default;
};

// A listenable without state.
class CfRevisionNotifier {
 public:
  using Listener = std::function<void()>;
  std::int64_t addListener(Listener listener);
  void removeListener(std::int64_t id);
  void notify() const;

 private:
  std::int64_t next_ = 0;
  std::map<std::int64_t, Listener> listeners_;
};

using CfValueSources = std::map<std::string, ConditionalFormattingValueSource>;

class ConditionalFormattingEvaluator {
 public:
  // Without a formula service every comparison and formula stays pending (not matched).
  explicit ConditionalFormattingEvaluator(std::shared_ptr<flows::FormulaService> formulaService);
  // The formula service of the locator, when it has one.
  static std::unique_ptr<ConditionalFormattingEvaluator> fromLocator(platform::locator::Locator& locator);
  ~ConditionalFormattingEvaluator();
  ConditionalFormattingEvaluator(const ConditionalFormattingEvaluator&) = delete;
  ConditionalFormattingEvaluator& operator=(const ConditionalFormattingEvaluator&) = delete;

  // Never waits. The column key: a table cell's column id, a bound cell element's column id, else the element's id.
  ConditionalFormattingEvaluation evaluateCell(std::string_view columnKey, const ConditionalFormattingRuleSet& ruleSet,
                                               const ConditionalFormattingValueSource& source,
                                               const CfValueSources& rowValueSourcesByColumnId = {});
  // Formulas that read data beyond their cell are evaluated again; their last results show meanwhile.
  void onExternalDataChanged();
  CfRevisionNotifier& formulaResultsRevision();
  std::int64_t dataRevision() const;
  // Whether a preparation or an evaluation is still running.
  bool hasPendingWork() const;

 private:
  std::shared_ptr<cf_evaluator_detail::EvaluatorState> state_;
};

}  // namespace veltra::document_manager
