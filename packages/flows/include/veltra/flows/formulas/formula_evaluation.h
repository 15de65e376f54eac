#pragma once
// Evaluating and validating formula texts.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "veltra/flows/formulas/data_reference_resolver.h"
#include "veltra/flows/formulas/evaluation_result.h"
#include "veltra/flows/formulas/flows_localizations.h"

namespace veltra::flows {

// Reading a malformed text failed during an evaluation (an integer literal beyond 64 bits).
class FormulaFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct EvaluationOptions {
  std::vector<FormulaAlias> aliases;
  std::shared_ptr<DataReferenceResolver> resolver;
  bool editing = false;
  const FlowsLocalizations* texts = &flowsLocalizationsEn();
};

// The outcome of a formula text ("=" added when missing). A text with syntax errors gives one unresolvedReference
// "Syntax error in formula"; a format failure the errors so far plus typeMismatch. Completes at once when no
// reference has to wait for data.
// Neither argument need outlive the call.
Future<EvaluationOutcome> evaluateFormula(std::string_view text, const EvaluationOptions& options);

// Syntax errors when there are any, else the semantic errors of an evaluation in editing mode.
Future<std::vector<ValidationError>> validateFormula(std::string text, EvaluationOptions options);

}  // namespace veltra::flows
