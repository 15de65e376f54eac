#include "veltra/document_manager/free_document/models/change_stack.h"

#include <atomic>

namespace veltra::document_manager {

EditorKey nextEditorKey() {
  static std::atomic<EditorKey> last{0};
  return ++last;
}

}  // namespace veltra::document_manager
