#pragma once
// Whether a rule formula being typed may be saved: its row references placed, its data references stored by
// identifier, and a true or false answer for probe values of what the rule tests.

#include <memory>
#include <optional>
#include <string>

#include "veltra/document_manager/free_document/widgets/conditional_formatting/cf_rule_manager_dialog.h"

namespace veltra::document_manager {

// The trial of `text` (as the editor shows it) for a rule of `scope` testing `testedColumnId`. Failures of the
// formula service are logged and give an invalid formula.
platform::async::Future<CfFormulaTrial> cfTryRuleFormula(std::shared_ptr<flows::FormulaService> formulas,
                                                         std::string text, ConditionalFormattingScope scope,
                                                         std::optional<std::string> testedColumnId,
                                                         ConditionalFormattingElementConfig config,
                                                         flows::FormulaContexts contexts);

}  // namespace veltra::document_manager
