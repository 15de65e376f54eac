#pragma once
// Copy, paste and duplicate. Copying fills the window's clipboard with the selected elements; a paste puts copies
// of them under the pointer; a duplicate puts copies of the selection next to it. Copies are new free cells.

#include <string>

#include "veltra/document_manager/free_document/bloc/template_format_events.h"

namespace veltra::document_manager {

// Always accepted, also while the layout is locked: it changes neither the document nor the state.
struct CopySelectedElements final : TemplateFormatEvent {
  std::string name() const override { return "CopySelectedElements"; }
};

struct PasteElements final : TemplateFormatEvent, LayoutChange {
  std::string name() const override { return "PasteElements"; }
};

// The selection is read when the event arrives: a change made while it waits does not change what is copied.
struct DuplicateTextBox final : TemplateFormatEvent, LayoutChange {
  std::string name() const override { return "DuplicateTextBox"; }
};

}  // namespace veltra::document_manager
