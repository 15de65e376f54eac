#pragma once
// The editor's keys, for the shortcut scope of the view that shows the document: Ctrl+C, Ctrl+V and Ctrl+D copy,
// paste and duplicate the selection; Ctrl+Z undoes; Ctrl+Shift+Z and Ctrl+Y redo; Delete or Backspace removes the
// selection.

#include "veltra/core/shared/services/keyboard_shortcuts_service.h"

namespace veltra::document_manager {

class TemplateFormatBloc;

struct TemplateFormatShortcuts {
  core::ShortcutList shortcuts;
  core::IntentActions actions;
};

// The actions send their events to `editor`, which must outlive the scope they are registered under.
TemplateFormatShortcuts templateFormatShortcuts(TemplateFormatBloc& editor);

}  // namespace veltra::document_manager
