#pragma once
// A PDF document of picture pages, drawn with Cairo's PDF surface into memory or, page by page, into a sink.
// Each page has its own size in points and no margins; its picture, a PNG image, is centred and scaled to fit the page whole, keeping its
// proportions. A page without a picture shows a crossed box with a line of text over it. Nothing here touches
// GTK, so a build may run on a worker thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "veltra/platform/async/future.h"
#include "veltra/platform/async/worker.h"

namespace veltra::platform::pdf {

using Bytes = std::vector<std::uint8_t>;

class PdfError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PdfPage {
  double width = 0;   // points
  double height = 0;  // points
  // With a picture the page is turned to this orientation (the longer side up when portrait); without one it
  // keeps width and height as given.
  bool portrait = true;
  std::optional<Bytes> png;
  std::string placeholderText;  // shown over the crossed box of a page without a picture
};

struct PdfContent {
  std::string author;
  std::vector<PdfPage> pages;
};

// The page's size in points after its orientation.
struct PageSize {
  double width = 0;
  double height = 0;
  friend bool operator==(const PageSize&, const PageSize&) = default;
};
PageSize orientedSize(const PdfPage& page);

// Where a picture of the given size is drawn on a page: centred and scaled to fit whole.
struct Placement {
  double x = 0, y = 0, scale = 1;
};
Placement fitContain(double imageWidth, double imageHeight, double pageWidth, double pageHeight);

// Takes the PDF's bytes as they are made; false stops the document with a PdfError.
using PdfSink = std::function<bool(const std::uint8_t* data, std::size_t size)>;

// A PDF made one page at a time: each page is drawn and its bytes handed to the sink as it is added, so only the
// page under way is held. Used on one thread at a time.
class PdfWriter {
 public:
  PdfWriter(const std::string& author, PdfSink sink);
  ~PdfWriter();
  PdfWriter(const PdfWriter&) = delete;
  PdfWriter& operator=(const PdfWriter&) = delete;

  // Fails with PdfError for a page of no size, a picture that is not a PNG, or a failing sink or surface; the
  // writer is then of no further use.
  void addPage(const PdfPage& page);
  // The document's end (its cross-reference table and trailer) to the sink; fails for a document of no pages.
  void finish();
  std::size_t pages() const { return pages_; }

 private:
  struct State;
  std::unique_ptr<State> surface_;
  std::size_t pages_ = 0;
};

// The bytes of the PDF file; fails with PdfError for a page of no size, a picture that is not a PNG, or a
// failing surface.
Bytes buildPdf(const PdfContent& content);
// The same on the worker; the content is copied to it. Called on a loop.
async::Future<Bytes> buildPdfOnWorker(async::Worker& worker, PdfContent content);

}  // namespace veltra::platform::pdf
