#include "veltra/platform/pdf/pdf_document.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace veltra::platform::pdf {

namespace {

// The colour of the crossed box, and its size when the page leaves room for it.
constexpr double kBoxRed = 69 / 255.0, kBoxGreen = 90 / 255.0, kBoxBlue = 100 / 255.0;
constexpr double kBoxSize = 400;
constexpr double kPlaceholderTextPoints = 18;

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

struct PngReader {
  const Bytes* bytes;
  std::size_t at = 0;
};

cairo_status_t readBytes(void* closure, unsigned char* data, unsigned int length) {
  auto* reader = static_cast<PngReader*>(closure);
  if (reader->bytes->size() - reader->at < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, reader->bytes->data() + reader->at, length);
  reader->at += length;
  return CAIRO_STATUS_SUCCESS;
}

void check(cairo_status_t status, const std::string& what) {
  if (status != CAIRO_STATUS_SUCCESS) throw PdfError(what + ": " + cairo_status_to_string(status));
}

void drawPicture(cairo_t* cr, const Bytes& png, PageSize size, std::size_t index) {
  PngReader reader{&png};
  Surface image(cairo_image_surface_create_from_png_stream(readBytes, &reader));
  if (cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS) {
    throw PdfError("The picture of page " + std::to_string(index + 1) + " is not a PNG image");
  }
  double w = cairo_image_surface_get_width(image.get()), h = cairo_image_surface_get_height(image.get());
  if (w <= 0 || h <= 0) throw PdfError("The picture of page " + std::to_string(index + 1) + " is empty");
  auto at = fitContain(w, h, size.width, size.height);
  cairo_save(cr);
  cairo_translate(cr, at.x, at.y);
  cairo_scale(cr, at.scale, at.scale);
  cairo_set_source_surface(cr, image.get(), 0, 0);
  // Smooth scaling: the capture has three pixels per logical pixel, more than the page needs.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_restore(cr);
}

void drawPlaceholder(cairo_t* cr, const std::string& text, PageSize size) {
  double w = std::min(kBoxSize, size.width), h = std::min(kBoxSize, size.height);
  double x = (size.width - w) / 2, y = (size.height - h) / 2;
  cairo_set_source_rgb(cr, kBoxRed, kBoxGreen, kBoxBlue);
  cairo_set_line_width(cr, 1);
  cairo_rectangle(cr, x, y, w, h);
  cairo_move_to(cr, x, y);
  cairo_line_to(cr, x + w, y + h);
  cairo_move_to(cr, x + w, y);
  cairo_line_to(cr, x, y + h);
  cairo_stroke(cr);

  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("Sans");
  pango_font_description_set_absolute_size(font, kPlaceholderTextPoints * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
  int textWidth = 0, textHeight = 0;
  pango_layout_get_size(layout, &textWidth, &textHeight);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_move_to(cr, (size.width - textWidth / double(PANGO_SCALE)) / 2,
                (size.height - textHeight / double(PANGO_SCALE)) / 2);
  pango_cairo_show_layout(cr, layout);
  pango_font_description_free(font);
  g_object_unref(layout);
}

}  // namespace

PageSize orientedSize(const PdfPage& page) {
  if (!page.png) return PageSize{page.width, page.height};
  double shorter = std::min(page.width, page.height), longer = std::max(page.width, page.height);
  return page.portrait ? PageSize{shorter, longer} : PageSize{longer, shorter};
}

Placement fitContain(double imageWidth, double imageHeight, double pageWidth, double pageHeight) {
  double scale = std::min(pageWidth / imageWidth, pageHeight / imageHeight);
  return Placement{(pageWidth - imageWidth * scale) / 2, (pageHeight - imageHeight * scale) / 2, scale};
}

struct PdfWriter::State {
  PdfSink sink;
  Surface pdf;
  Context cr;
  // Kept here too: the surface's end does not report a write that failed.
  bool refused = false;

  static cairo_status_t write(void* closure, const unsigned char* data, unsigned int length) {
    auto* self = static_cast<PdfWriter::State*>(closure);
    if (self->refused || !self->sink(data, length)) {
      self->refused = true;
      return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
  }
  void checkWritten(const std::string& what) const {
    if (refused) throw PdfError(what + ": " + cairo_status_to_string(CAIRO_STATUS_WRITE_ERROR));
  }
};

PdfWriter::PdfWriter(const std::string& author, PdfSink sink) : surface_(std::make_unique<State>()) {
  surface_->sink = std::move(sink);
  // Each page is given its size before it is drawn; this one is never used.
  surface_->pdf.reset(cairo_pdf_surface_create_for_stream(State::write, surface_.get(), 1, 1));
  check(cairo_surface_status(surface_->pdf.get()), "Creating the PDF surface");
  cairo_pdf_surface_set_metadata(surface_->pdf.get(), CAIRO_PDF_METADATA_AUTHOR, author.c_str());
  surface_->cr.reset(cairo_create(surface_->pdf.get()));
}

PdfWriter::~PdfWriter() {
  if (!surface_) return;
  surface_->cr.reset();
  // A document never finished is dropped without writing its end: a failing sink is not called again.
  surface_->refused = true;
  cairo_surface_finish(surface_->pdf.get());
}

void PdfWriter::addPage(const PdfPage& page) {
  if (!surface_) throw PdfError("The PDF is finished");
  const std::size_t i = pages_;
  auto size = orientedSize(page);
  if (!(size.width > 0) || !(size.height > 0)) throw PdfError("Page " + std::to_string(i + 1) + " has no size");
  cairo_t* cr = surface_->cr.get();
  cairo_pdf_surface_set_size(surface_->pdf.get(), size.width, size.height);
  if (page.png) {
    drawPicture(cr, *page.png, size, i);
  } else {
    drawPlaceholder(cr, page.placeholderText, size);
  }
  // The page's content and its picture go to the sink here.
  cairo_show_page(cr);
  surface_->checkWritten("Drawing page " + std::to_string(i + 1));
  check(cairo_status(cr), "Drawing page " + std::to_string(i + 1));
  pages_ += 1;
}

void PdfWriter::finish() {
  if (!surface_) throw PdfError("The PDF is finished");
  if (pages_ == 0) throw PdfError("A PDF document needs at least one page");
  surface_->cr.reset();
  cairo_surface_finish(surface_->pdf.get());
  surface_->checkWritten("Writing the PDF");
  check(cairo_surface_status(surface_->pdf.get()), "Writing the PDF");
  surface_.reset();
}

Bytes buildPdf(const PdfContent& content) {
  if (content.pages.empty()) throw PdfError("A PDF document needs at least one page");
  Bytes out;
  PdfWriter writer(content.author, [&out](const std::uint8_t* data, std::size_t size) {
    out.insert(out.end(), data, data + size);
    return true;
  });
  for (const auto& page : content.pages) writer.addPage(page);
  writer.finish();
  return out;
}

async::Future<Bytes> buildPdfOnWorker(async::Worker& worker, PdfContent content) {
  return worker.run([content = std::move(content)] { return buildPdf(content); });
}

}  // namespace veltra::platform::pdf
