#pragma once
// One per window: the open documents' shared history, the header's undo and redo requests and the names typed in
// the header, on their way to the editors of the window.

#include <memory>

#include "veltra/document_manager/document_service/document_name_updates.h"
#include "veltra/document_manager/free_document/bloc/template_format_state.h"
#include "veltra/document_manager/free_document/models/change_stack.h"
#include "veltra/document_manager/free_document/utils/internal_template_clipboard.h"
#include "veltra/document_manager/models/document.h"
#include "veltra/platform/async/stream.h"

namespace veltra::document_manager {

using ChangeValue = BasicChangeValue<TemplateFormatState>;
using CheckedRemoval = BasicCheckedRemoval<TemplateFormatState>;
using ChangeStack = BasicChangeStack<TemplateFormatState>;
template <class UndoData>
using FunctionChange = BasicFunctionChange<TemplateFormatState, UndoData>;

enum class UndoRedoRequest { undo, redo };

class DocumentService : public DocumentNameUpdates {
 public:
  DocumentService() = default;
  DocumentService(const DocumentService&) = delete;
  DocumentService& operator=(const DocumentService&) = delete;

  ChangeStack& changeStack() { return changeStack_; }
  const ChangeStack& changeStack() const { return changeStack_; }
  bool canUndo() const { return changeStack_.canUndo(); }
  bool canRedo() const { return changeStack_.canRedo(); }
  // What the window's editors copied, for any of them to paste.
  InternalTemplateClipboard& clipboard() { return clipboard_; }

  platform::async::Stream<UndoRedoRequest> undoRedoRequests() const { return requests_.stream(); }
  // Sent only when there is something to replay.
  void requestUndo() const {
    if (canUndo()) requests_.add(UndoRedoRequest::undo);
  }
  void requestRedo() const {
    if (canRedo()) requests_.add(UndoRedoRequest::redo);
  }

  // The document the editor now shows, so that the header follows it.
  platform::async::Stream<FreeDocument> documentUpdates() const { return documents_.stream(); }
  void requestDocumentUpdate(FreeDocument document) const { documents_.add(std::move(document)); }

 private:
  ChangeStack changeStack_;
  InternalTemplateClipboard clipboard_;
  platform::async::StreamController<UndoRedoRequest> requests_ =
      platform::async::StreamController<UndoRedoRequest>::broadcast();
  platform::async::StreamController<FreeDocument> documents_ =
      platform::async::StreamController<FreeDocument>::broadcast();
};

}  // namespace veltra::document_manager
