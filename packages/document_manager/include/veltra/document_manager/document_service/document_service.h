#pragma once
// One per window: the open documents' shared history, the headers' undo and redo requests, the names typed in the
// headers on their way to the editors, and the documents an editor switches to on their way to its frame. Every
// request names whom it is for (an editor, a document), so that several documents open in one window (a route and
// an embedded one) each take only their own.

#include <functional>
#include <memory>
#include <string>

#include "veltra/document_manager/document_service/document_name_updates.h"
#include "veltra/document_manager/free_document/bloc/template_format_state.h"
#include "veltra/document_manager/free_document/models/change_stack.h"
#include "veltra/document_manager/free_document/utils/internal_template_clipboard.h"
#include "veltra/document_manager/models/document.h"
#include "veltra/platform/async/future.h"
#include "veltra/platform/async/stream.h"

namespace veltra::document_manager {

using ChangeValue = BasicChangeValue<TemplateFormatState>;
using CheckedRemoval = BasicCheckedRemoval<TemplateFormatState>;
using ChangeStack = BasicChangeStack<TemplateFormatState>;
template <class UndoData>
using FunctionChange = BasicFunctionChange<TemplateFormatState, UndoData>;

enum class UndoRedoRequest { undo, redo };

// An undo or redo asked for; `editor` 0 asks whoever recorded the window's next entry.
struct UndoRedoRequestFor {
  UndoRedoRequest request = UndoRedoRequest::undo;
  EditorKey editor = 0;
};

// The document an editor now shows, for the frame around that editor.
struct DocumentReplacement {
  EditorKey editor = 0;
  FreeDocument document;
};

// "Minimum 3 characters" when a name, trimmed, is shorter; the trimmed name with its line breaks taken out otherwise.
struct DocumentNameCheck {
  std::string name;
  bool tooShort = false;
};
DocumentNameCheck checkDocumentName(const std::string& typed);
inline constexpr std::size_t kDocumentNameMinimum = 3;

class DocumentService : public DocumentNameUpdates {
 public:
  // Stores a document's new name; true when stored.
  using Rename = std::function<platform::async::Future<bool>(Tsid, DocumentType, std::string)>;

  explicit DocumentService(Rename rename = {}) : rename_(std::move(rename)) {}
  DocumentService(const DocumentService&) = delete;
  DocumentService& operator=(const DocumentService&) = delete;

  ChangeStack& changeStack() { return changeStack_; }
  const ChangeStack& changeStack() const { return changeStack_; }
  bool canUndo() const { return changeStack_.canUndo(); }
  bool canRedo() const { return changeStack_.canRedo(); }
  bool canUndo(EditorKey editor) const { return changeStack_.canUndo(editor); }
  bool canRedo(EditorKey editor) const { return changeStack_.canRedo(editor); }
  // What the window's editors copied, for any of them to paste.
  InternalTemplateClipboard& clipboard() { return clipboard_; }

  platform::async::Stream<UndoRedoRequestFor> undoRedoRequests() const { return requests_.stream(); }
  // Sent only when there is something to replay: the window's next entry, or the given editor's own.
  void requestUndo() const {
    if (canUndo()) requests_.add({UndoRedoRequest::undo, 0});
  }
  void requestRedo() const {
    if (canRedo()) requests_.add({UndoRedoRequest::redo, 0});
  }
  void requestUndo(EditorKey editor) const {
    if (editor != 0 && canUndo(editor)) requests_.add({UndoRedoRequest::undo, editor});
  }
  void requestRedo(EditorKey editor) const {
    if (editor != 0 && canRedo(editor)) requests_.add({UndoRedoRequest::redo, editor});
  }

  platform::async::Stream<DocumentReplacement> documentUpdates() const { return documents_.stream(); }
  void requestDocumentUpdate(EditorKey editor, FreeDocument document) const {
    documents_.add(DocumentReplacement{editor, std::move(document)});
  }

  // Stores the name of a template or instance of either kind, as the setup's name field does. A name shorter than
  // three characters once trimmed is refused (std::invalid_argument) and nothing is stored; false when the
  // document was not renamed.
  platform::async::Future<bool> updateDocumentName(Tsid id, DocumentType type, std::string name) const;

 private:
  Rename rename_;
  ChangeStack changeStack_;
  InternalTemplateClipboard clipboard_;
  platform::async::StreamController<UndoRedoRequestFor> requests_ =
      platform::async::StreamController<UndoRedoRequestFor>::broadcast();
  platform::async::StreamController<DocumentReplacement> documents_ =
      platform::async::StreamController<DocumentReplacement>::broadcast();
};

}  // namespace veltra::document_manager
