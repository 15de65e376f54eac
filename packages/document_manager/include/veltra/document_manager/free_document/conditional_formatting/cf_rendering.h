#pragma once
// Laying a matched rule's format over a cell's look before it is drawn: background, whole-cell text style and every
// text run of the rich text. The overlay works on copies; the element's stored configuration never changes.

#include <optional>
#include <vector>

#include "veltra/document_manager/free_document/models/conditional_formatting.h"
#include "veltra/document_manager/free_document/models/general_configs.h"
#include "veltra/document_manager/free_document/models/template_element.h"

namespace veltra::document_manager {

// The configs to draw with. A colour that is not hexadecimal is left out and the cell's own one stays.
GeneralConfigs applyConditionalFormattingToConfigs(const GeneralConfigs& configs,
                                                   const std::optional<ConditionalFormattingFormat>& format);
// Whether rules may be written on the cell itself: not on a data-view table's header cell, not on a table's cell
// (those are written on the table).
bool cfMayBeAuthoredOn(const CellElement& cell, const std::vector<TemplateElementPtr>& elements);

}  // namespace veltra::document_manager
