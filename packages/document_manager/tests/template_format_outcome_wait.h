#pragma once
// Waiting on what an editor's edit, undo or redo ends in rather than for a fixed time, so that the tests hold on a
// loaded machine, which runs these files many times slower than an idle one.

#include <chrono>
#include <memory>

#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"

namespace veltra::document_manager::testing {

// A bound only: a wait ends as soon as its outcome is seen.
inline constexpr std::chrono::seconds kOutcomeWait{60};

// No edit or replay of the editor runs: each holds the editor's lock from its start to its last emit.
inline bool editorIdle(TemplateFormatBloc& editor) { return !editor.lock().locked(); }
template <class Editor>
bool editorIdle(const std::unique_ptr<Editor>& editor) {
  return !editor || editorIdle(*editor);
}

}  // namespace veltra::document_manager::testing
