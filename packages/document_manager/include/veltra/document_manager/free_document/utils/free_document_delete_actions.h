#pragma once
// What the editor's delete actions may remove, asked before anything is confirmed or sent.

#include "veltra/document_manager/free_document/bloc/template_format_state.h"

namespace veltra::document_manager {

// Whether the current selection may be deleted as a selection: free cells, charts, plain and input tables and, in
// a template, a whole data row; in a shown instance only some values of multi-valued cells (with their labels).
bool canDeleteSelectedElements(const TemplateFormatState& state);

}  // namespace veltra::document_manager
