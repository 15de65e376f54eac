#pragma once
// The names typed in an open document's header, on their way to the editor of that document: the document
// service's name channel, one broadcast stream per window that the free-document editor and the form's state
// container follow.

#include <string>

#include "veltra/platform/async/stream.h"

namespace veltra::document_manager {

class DocumentNameUpdates {
 public:
  // Names requested from now on; a listener added later does not get earlier ones.
  platform::async::Stream<std::string> documentNameUpdates() const { return controller_.stream(); }
  void requestDocumentNameUpdate(std::string name) const { controller_.add(std::move(name)); }

 private:
  platform::async::StreamController<std::string> controller_ = platform::async::StreamController<std::string>::broadcast();
};

}  // namespace veltra::document_manager
