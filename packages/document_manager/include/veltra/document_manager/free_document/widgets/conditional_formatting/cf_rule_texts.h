#pragma once
// The words the rule dialogs describe rules with: operator and scope labels and entered values as shown.

#include <string>

namespace veltra::document_manager {

// An entered value as shown: an ISO day "2024-03-05" as "05/03/2024", with " 10:30" after it when the text also
// holds a time; any other text, and a day that does not read, unchanged.
std::string cfFormatConditionValue(const std::string& text);

}  // namespace veltra::document_manager
