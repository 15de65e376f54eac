#pragma once
// Placement and table helpers of the editor's handlers.

#include <optional>

#include "veltra/document_manager/free_document/bloc/template_format_state.h"
#include "veltra/document_manager/free_document/models/table_element.h"
#include "veltra/document_manager/utils/page_geometry.h"

namespace veltra::document_manager {

// Next to the selection: its top-left corner moved by (10, 10); the origin with nothing selected.
Point calculateInitialPosition(const TemplateFormatState& state);
// The same size centred on `position`; unchanged without one.
Rect calculateCenteredRect(const Rect& rect, std::optional<Point> position);
// A table bound to a DM data view takes an empty row for input when it has none at its end and room for one.
bool shouldAddEmptyLine(const TableElement& table);
// When a table is the selected element: the model with its row and column selection cleared; else none.
std::optional<FormatBlocModel> resetSelectedRowIndexOfSelectedElement(const TemplateFormatState& state);

}  // namespace veltra::document_manager
