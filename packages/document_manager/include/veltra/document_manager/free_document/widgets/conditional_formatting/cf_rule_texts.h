#pragma once
// The words the rule dialogs describe rules with: operator and scope labels and entered values as shown.

#include <string>
#include <vector>

#include "veltra/document_manager/free_document/conditional_formatting/cf_element_config.h"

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

// An entered value as shown: an ISO day "2024-03-05" as "05/03/2024", with " 10:30" after it when the text also
// holds a time; any other text, and a day that does not read, unchanged.
std::string cfFormatConditionValue(const std::string& text);

}  // namespace veltra::document_manager
