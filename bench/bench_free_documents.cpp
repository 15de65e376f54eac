// Free documents. Export: 20 A4 pages, each already captured as the window gives them (a PNG picture at three
// pixels per logical pixel), exported through the export service (author, progress, assembly on its worker)
// beside a bare Cairo loop that writes the same pictures into a PDF surface. Each case reports ours, the
// reference and their ratio (reference time / our time: 1 means as fast as the bare loop).

#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/document_manager/free_document/service/export_pdf/export_pdf_service.h"
#include "veltra/platform/async/loop.h"
#include "veltra/platform/async/worker.h"

namespace {

using namespace veltra::document_manager;
namespace async = veltra::platform::async;
using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void report(benchmark::State& state, double ours, double reference) {
  state.counters["ours_ms"] = ours * 1000;
  state.counters["reference_ms"] = reference * 1000;
  state.counters["ratio"] = ours > 0 ? reference / ours : 0;
}

// ---- Export of 20 A4 pages ----

constexpr int kExportPages = 20;
constexpr double kA4Width = 794, kA4Height = 1123;  // logical pixels
constexpr double kRatio = 3;

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<Bytes*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

struct Reader {
  const Bytes* bytes;
  std::size_t at = 0;
};

cairo_status_t readBytes(void* closure, unsigned char* data, unsigned int length) {
  auto* r = static_cast<Reader*>(closure);
  if (r->bytes->size() - r->at < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, r->bytes->data() + r->at, length);
  r->at += length;
  return CAIRO_STATUS_SUCCESS;
}

// A page as a document shows it: white paper, a heading band, framed cells and lines of text.
Bytes pagePicture(int index) {
  const int w = static_cast<int>(kA4Width * kRatio), h = static_cast<int>(kA4Height * kRatio);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_scale(cr, kRatio, kRatio);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.15, 0.35 + 0.02 * index, 0.6);
  cairo_rectangle(cr, 40, 40, kA4Width - 80, 60);
  cairo_fill(cr);
  cairo_set_line_width(cr, 1);
  for (int row = 0; row < 12; ++row) {
    for (int col = 0; col < 4; ++col) {
      cairo_set_source_rgb(cr, 0.7, 0.7, 0.75);
      cairo_rectangle(cr, 40 + col * 178, 140 + row * 36, 170, 30);
      cairo_stroke(cr);
    }
  }
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("Sans 11");
  pango_layout_set_font_description(layout, font);
  pango_layout_set_width(layout, static_cast<int>((kA4Width - 80) * PANGO_SCALE));
  std::string text;
  for (int i = 0; i < 40; ++i) {
    text += "Session " + std::to_string(index + 1) + ", line " + std::to_string(i + 1) +
            ": warm-up, passing drills in pairs, small-sided games and a cool-down. ";
  }
  pango_layout_set_text(layout, text.c_str(), -1);
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  cairo_move_to(cr, 40, 600);
  pango_cairo_show_layout(cr, layout);
  pango_font_description_free(font);
  g_object_unref(layout);
  cairo_destroy(cr);
  Bytes out;
  cairo_surface_write_to_png_stream(s, appendBytes, &out);
  cairo_surface_destroy(s);
  return out;
}

const std::vector<Bytes>& exportPictures() {
  static const std::vector<Bytes> pictures = [] {
    std::vector<Bytes> out;
    for (int i = 0; i < kExportPages; ++i) out.push_back(pagePicture(i));
    return out;
  }();
  return pictures;
}

// The reference: each picture read and drawn, fitted, on its page of a PDF surface in memory.
std::size_t bareCairoPdf(const std::vector<Bytes>& pictures) {
  Bytes out;
  const double pw = std::round(kA4Width * 0.75), ph = std::round(kA4Height * 0.75);
  cairo_surface_t* pdf = cairo_pdf_surface_create_for_stream(appendBytes, &out, pw, ph);
  cairo_pdf_surface_set_metadata(pdf, CAIRO_PDF_METADATA_AUTHOR, "Ana Silva");
  cairo_t* cr = cairo_create(pdf);
  for (const auto& png : pictures) {
    Reader reader{&png};
    cairo_surface_t* image = cairo_image_surface_create_from_png_stream(readBytes, &reader);
    double scale = std::min(pw / cairo_image_surface_get_width(image), ph / cairo_image_surface_get_height(image));
    cairo_save(cr);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_show_page(cr);
    cairo_surface_destroy(image);
  }
  cairo_destroy(cr);
  cairo_surface_finish(pdf);
  cairo_surface_destroy(pdf);
  return out.size();
}

void BM_ExportTwentyA4Pages(benchmark::State& state) {
  const auto& pictures = exportPictures();
  async::Loop loop;
  async::Loop::Scope scope(loop);
  std::map<std::string, Bytes> byKey;
  FreeDocument document;
  document.id = Tsid(42);
  document.name = "Week plan";
  for (int i = 0; i < kExportPages; ++i) byKey[buildPageExportKey(document.id, static_cast<std::size_t>(i))] = pictures[i];
  ExportPdfService::Dependencies deps;
  deps.capture = [&byKey](std::string key) {
    return async::Future<std::optional<Bytes>>::value(std::optional<Bytes>(byKey.at(key)));
  };
  deps.nextFrame = [] { return async::Future<void>::value(); };
  deps.currentProfile = [] {
    return async::Future<std::optional<veltra::authentication_controller::UserProfile>>::value(
        veltra::authentication_controller::UserProfile{Tsid(1), "Ana", "Silva", "", std::nullopt, std::nullopt});
  };
  deps.worker = std::make_shared<async::Worker>("pdf export");
  ExportPdfService service(std::move(deps));
  const std::vector<ExportPage> pages(kExportPages, ExportPage{kA4Width, kA4Height, true});

  double ours = 0, reference = 0;
  std::size_t ourBytes = 0, referenceBytes = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    ExportControl control;
    std::size_t progress = 0;
    control.onPage = [&progress](std::size_t, std::size_t) { ++progress; };
    auto built = service.buildPdfBytes(pages, PdfBuildStrategy::export_, document, control);
    loop.runUntil([&] { return built.isCompleted(); }, std::chrono::minutes(5));
    ourBytes = built.result()->size();
    auto t1 = Clock::now();
    referenceBytes = bareCairoPdf(pictures);
    auto t2 = Clock::now();
    ours += seconds(t1 - t0);
    reference += seconds(t2 - t1);
    if (progress != kExportPages) state.SkipWithError("progress missed a page");
  }
  state.counters["pdf_kib"] = static_cast<double>(ourBytes) / 1024;
  state.counters["reference_pdf_kib"] = static_cast<double>(referenceBytes) / 1024;
  report(state, ours / state.iterations(), reference / state.iterations());
}
BENCHMARK(BM_ExportTwentyA4Pages)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
