#pragma once
// The names typed in an open document's header, on their way to the editor of that document: the document
// service's name channel, one broadcast stream per window that the free-document editors and the forms' state
// containers follow. Each request names its document, so an open document takes only its own.

#include <string>

#include "veltra/platform/async/stream.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::document_manager {

struct DocumentNameRequest {
  platform::tsid::Tsid documentId;
  std::string name;
  friend bool operator==(const DocumentNameRequest&, const DocumentNameRequest&) = default;
};

class DocumentNameUpdates {
 public:
  // Names requested from now on, of every document; a listener added later does not get earlier ones.
  platform::async::Stream<DocumentNameRequest> documentNameUpdates() const { return controller_.stream(); }
  // The names requested for one document.
  platform::async::Stream<std::string> documentNameUpdatesFor(platform::tsid::Tsid documentId) const {
    return controller_.stream()
        .where([documentId](const DocumentNameRequest& r) { return r.documentId == documentId; })
        .map([](const DocumentNameRequest& r) { return r.name; });
  }
  void requestDocumentNameUpdate(platform::tsid::Tsid documentId, std::string name) const {
    controller_.add(DocumentNameRequest{documentId, std::move(name)});
  }

 private:
  platform::async::StreamController<DocumentNameRequest> controller_ =
      platform::async::StreamController<DocumentNameRequest>::broadcast();
};

}  // namespace veltra::document_manager
