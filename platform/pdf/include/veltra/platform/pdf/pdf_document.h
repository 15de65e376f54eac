#pragma once
// A PDF document of picture pages, drawn with Cairo's PDF surface into memory. Each page has its own size in
// points and no margins; its picture, a PNG image, is centred and scaled to fit the page whole, keeping its
// proportions. A page without a picture shows a crossed box with a line of text over it. Nothing here touches
// GTK, so a build may run on a worker thread.

#include <cstdint>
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

// The bytes of the PDF file; fails with PdfError for a page of no size, a picture that is not a PNG, or a
// failing surface.
Bytes buildPdf(const PdfContent& content);
// The same on the worker; the content is copied to it. Called on a loop.
async::Future<Bytes> buildPdfOnWorker(async::Worker& worker, PdfContent content);

}  // namespace veltra::platform::pdf
