// Free documents. Export: 20 A4 pages, each already captured as the window gives them (a PNG picture at three
// pixels per logical pixel), exported through the export service (author, progress, assembly on its worker)
// beside a bare Cairo loop that writes the same pictures into a PDF surface. Each case reports ours, the
// reference and their ratio (reference time / our time: 1 means as fast as the bare loop). A long export written
// to a file: 1,000 pages' peak resident memory beside 10 pages', how soon a cancel during assembly ends it, and
// 100 pages' time beside bare Cairo writing the same pictures into a file.

#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ddm_view_bench_support.h"
#include "documents_bench_support.h"
#include "veltra/artifacts_references/references.h"
#include "veltra/document_manager/free_document/repository/free_document_repository.h"
#include "veltra/document_manager/free_document/service/export_pdf/export_pdf_service.h"
#include "veltra/dynamic_database_manager/data_source/data_views_repository.h"
#include "veltra/persistence/data_sources/service.h"
#include "veltra/persistence/database/converters/digested_jsonb.h"
#include "veltra/persistence/database/daos/document_manager/free_document_dao.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/async/loop.h"
#include "veltra/platform/async/timer.h"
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

// One picture read, fitted and drawn as a page of the reference's PDF surface.
void drawPictureAsPage(cairo_t* cr, const Bytes& png, double pw, double ph) {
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

// The reference: each picture read and drawn, fitted, on its page of a PDF surface in memory.
std::size_t bareCairoPdf(const std::vector<Bytes>& pictures) {
  Bytes out;
  const double pw = std::round(kA4Width * 0.75), ph = std::round(kA4Height * 0.75);
  cairo_surface_t* pdf = cairo_pdf_surface_create_for_stream(appendBytes, &out, pw, ph);
  cairo_pdf_surface_set_metadata(pdf, CAIRO_PDF_METADATA_AUTHOR, "Ana Silva");
  cairo_t* cr = cairo_create(pdf);
  for (const auto& png : pictures) {
    drawPictureAsPage(cr, png, pw, ph);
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

// ---- A long export, written to a file ----

constexpr int kLongExportPages = 1000, kShortExportPages = 10;

// The peak resident set of this process since the last reset, in bytes; the reset is Linux's clear_refs "5".
bool resetPeakResident() {
  std::ofstream refs("/proc/self/clear_refs");
  refs << "5";
  refs.flush();
  return static_cast<bool>(refs);
}
double peakResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) * 1024;
  }
  return 0;
}

struct FileExport {
  async::Loop loop;
  async::Loop::Scope scope{loop};
  std::filesystem::path dir;
  std::shared_ptr<async::Worker> worker = std::make_shared<async::Worker>("pdf export");
  std::unique_ptr<ExportPdfService> service;
  FreeDocument document;

  FileExport() : dir(std::filesystem::temp_directory_path() / ("veltra_bench_export_" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(dir);
    document.id = Tsid(42);
    document.name = "Season plan";
    ExportPdfService::Dependencies deps;
    // The capture draws each page when asked: the window holds the document, not its pictures.
    deps.capture = [](std::string key) {
      const auto index = std::stoul(key.substr(key.rfind('_') + 1));
      return async::Future<std::optional<Bytes>>::value(exportPictures()[index % exportPictures().size()]);
    };
    deps.nextFrame = [] { return async::Future<void>::value(); };
    deps.currentProfile = [] {
      return async::Future<std::optional<veltra::authentication_controller::UserProfile>>::value(
          veltra::authentication_controller::UserProfile{Tsid(1), "Ana", "Silva", "", std::nullopt, std::nullopt});
    };
    deps.worker = worker;
    service = std::make_unique<ExportPdfService>(std::move(deps));
  }
  ~FileExport() {
    service.reset();
    worker.reset();
    std::filesystem::remove_all(dir);
  }

  // True once written.
  bool run(int pages, const std::string& name, ExportControl control = {}) {
    auto exported = service->exportPdfTo(std::vector<ExportPage>(static_cast<std::size_t>(pages),
                                                                 ExportPage{kA4Width, kA4Height, true}),
                                         PdfBuildStrategy::export_, document, (dir / name).string(), control);
    loop.runUntil([&] { return exported.isCompleted(); }, std::chrono::minutes(20));
    return exported.result();
  }
  void drainWorker() {
    auto done = worker->run([] { return true; });
    loop.runUntil([&] { return done.isCompleted(); }, std::chrono::minutes(5));
  }
};

cairo_status_t writeToFile(void* closure, const unsigned char* data, unsigned int length) {
  const int fd = *static_cast<int*>(closure);
  while (length > 0) {
    auto n = ::write(fd, data, length);
    if (n <= 0) return CAIRO_STATUS_WRITE_ERROR;
    data += n;
    length -= static_cast<unsigned int>(n);
  }
  return CAIRO_STATUS_SUCCESS;
}

// The reference: the same pictures, read and drawn fitted on their pages of a PDF surface written to a file.
void bareCairoPdfFile(int pages, const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const double pw = std::round(kA4Width * 0.75), ph = std::round(kA4Height * 0.75);
  cairo_surface_t* pdf = cairo_pdf_surface_create_for_stream(writeToFile, &fd, pw, ph);
  cairo_pdf_surface_set_metadata(pdf, CAIRO_PDF_METADATA_AUTHOR, "Ana Silva");
  cairo_t* cr = cairo_create(pdf);
  const auto& pictures = exportPictures();
  for (int i = 0; i < pages; ++i) {
    const Bytes& png = pictures[static_cast<std::size_t>(i) % pictures.size()];
    drawPictureAsPage(cr, png, pw, ph);
  }
  cairo_destroy(cr);
  cairo_surface_finish(pdf);
  cairo_surface_destroy(pdf);
  ::fsync(fd);
  ::close(fd);
}

// Peak memory of a 1,000-page export beside a 10-page one's, each from a reset peak; then a cancel two seconds into
// a 1,000-page export, while the worker draws pages into the file: how soon the export ends (what the user waits
// for) and how soon the worker is free again.
void BM_ExportThousandPagesToAFile(benchmark::State& state) {
  exportPictures();
  FileExport exporting;
  double longSeconds = 0, peakLong = 0, peakShort = 0, cancelMs = 0, workerStopMs = 0, cancelPage = 0;
  bool resets = true, leftovers = false, failed = false;
  for (auto _ : state) {
    resets = resetPeakResident() && resets;
    failed = !exporting.run(kShortExportPages, "short.pdf") || failed;
    peakShort = std::max(peakShort, peakResidentBytes());
    resets = resetPeakResident() && resets;
    auto t0 = Clock::now();
    failed = !exporting.run(kLongExportPages, "long.pdf") || failed;
    longSeconds += seconds(Clock::now() - t0);
    peakLong = std::max(peakLong, peakResidentBytes());

    ExportControl control;
    std::size_t reached = 0;
    control.onPage = [&reached](std::size_t k, std::size_t) { reached = k; };
    Clock::time_point cancelledAt;
    auto cancellation = control.cancellation;
    auto timer = async::Timer::run(std::chrono::seconds(2), [&cancelledAt, cancellation] {
      cancelledAt = Clock::now();
      cancellation->cancel();
    });
    const bool written = exporting.run(kLongExportPages, "cancelled.pdf", control);
    auto ended = Clock::now();
    exporting.drainWorker();
    auto stopped = Clock::now();
    failed = written || failed;
    cancelMs += std::chrono::duration<double, std::milli>(ended - cancelledAt).count();
    workerStopMs += std::chrono::duration<double, std::milli>(stopped - cancelledAt).count();
    cancelPage += static_cast<double>(reached);
    for (const auto& entry : std::filesystem::directory_iterator(exporting.dir)) {
      leftovers = leftovers || entry.path().filename().string().find("cancelled") != std::string::npos;
    }
  }
  const double n = static_cast<double>(state.iterations());
  if (!resets) state.SkipWithError("the peak resident set cannot be reset here");
  if (failed) state.SkipWithError("an export did not end as expected");
  if (leftovers) state.SkipWithError("the cancelled export left a file");
  state.counters["peak_1000_mib"] = peakLong / (1024 * 1024);
  state.counters["peak_10_mib"] = peakShort / (1024 * 1024);
  state.counters["peak_ratio"] = peakShort > 0 ? peakLong / peakShort : 0;
  state.counters["export_1000_s"] = longSeconds / n;
  state.counters["pdf_mib"] = static_cast<double>(std::filesystem::file_size(exporting.dir / "long.pdf")) / (1024 * 1024);
  state.counters["cancel_ms"] = cancelMs / n;
  state.counters["worker_stop_ms"] = workerStopMs / n;
  state.counters["cancel_at_page"] = cancelPage / n;
}
BENCHMARK(BM_ExportThousandPagesToAFile)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// 100 pages exported to a file through the service beside bare Cairo writing the same pictures into a file.
constexpr int kTimedExportPages = 100;

void BM_ExportHundredPagesToAFileBesideBareCairo(benchmark::State& state) {
  exportPictures();
  FileExport exporting;
  double ours = 0, reference = 0;
  bool failed = false;
  for (auto _ : state) {
    auto t0 = Clock::now();
    failed = !exporting.run(kTimedExportPages, "timed.pdf") || failed;
    auto t1 = Clock::now();
    bareCairoPdfFile(kTimedExportPages, (exporting.dir / "reference.pdf").string());
    auto t2 = Clock::now();
    ours += seconds(t1 - t0);
    reference += seconds(t2 - t1);
  }
  if (failed) state.SkipWithError("an export did not write its PDF");
  state.counters["pdf_mib"] = static_cast<double>(std::filesystem::file_size(exporting.dir / "timed.pdf")) / (1024 * 1024);
  state.counters["reference_pdf_mib"] =
      static_cast<double>(std::filesystem::file_size(exporting.dir / "reference.pdf")) / (1024 * 1024);
  report(state, ours / state.iterations(), reference / state.iterations());
}
BENCHMARK(BM_ExportHundredPagesToAFileBesideBareCairo)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// ---- Loading a document and instantiating one ----

namespace lds = veltra::persistence::data_sources;
namespace ddmb = veltra::bench::ddm;
using veltra::persistence::FreeDocumentDao;

constexpr std::int64_t kViewRows = 200, kInputTables = 20, kViewTables = 5, kInstanceCells = 500;

struct DocumentsEnvironment : veltra::bench::documents::DocumentsFile {
  DocumentsEnvironment() : DocumentsFile("free-documents", kViewRows, 10) {}

  // An instance of 20 input tables of 2 x 2 cells and 5 tables over views of the 200 players (two columns each).
  void storeLoadedDocument() {
    const Tsid coordinate = storeDocument(1, veltra::persistence::FreeDocumentArtifactType::instance);
    async::Loop::Scope scope(db.loop);
    const Tsid root(10);
    DMDataSource dm;
    dm.id = Tsid(20);
    dm.name = "Squad";
    dm.sourceName = lds::kDynamicTablesDataSourceName;
    dm.mainTable = ddmb::kPlayersTable;
    dm.tables = {ddmb::kPlayersTable};
    dm.numberOfTables = 1;
    await(documents->createDMDataSource(dm, Tsid(1)));
    for (std::int64_t t = 0; t < kInputTables; ++t) {
      TableElement input;
      input.id = Tsid(1000 + t * 10);
      input.containerId = root;
      input.rect = Rect::fromLTWH(0, 40.0 * t, 200, 60);
      input.configs = GeneralConfigs::table(false);
      input.listing = TableListing::manual;
      for (std::int64_t c = 0; c < 2; ++c) {
        input.columns.push_back(Tsid(1001 + t * 10 + c));
        input.headersWidths.emplace_back(input.columns.back(), 100);
      }
      for (std::int64_t r = 0; r < 2; ++r) {
        TableElementRow row;
        for (std::int64_t c = 0; c < 2; ++c) {
          Tsid cell(1003 + t * 10 + r * 2 + c);
          row.cells.push_back({cell, input.columns[static_cast<std::size_t>(c)], std::nullopt, std::nullopt});
          input.cellMap.put(cell, Shared<CellElement>(CellElement::init(
                                      {.containerId = root, .id = cell, .configs = GeneralConfigs::tableCells(false, "x")})));
        }
        input.rows.push_back(std::move(row));
      }
      await(documents->createTable(input));
    }
    for (std::int64_t t = 0; t < kViewTables; ++t) {
      auto view = await(source->createDataView({}, {squad.columns.nick, squad.columns.goals}, coordinate, "Doc", false, false));
      auto viewCoordinate = await(view->getArtifactCoordinateId());
      auto reference = await(references->createReference(*viewCoordinate, coordinate, std::nullopt, false));
      view->close();
      DMDataView dmView;
      dmView.id = Tsid(30 + t);
      dmView.artifactReferenceId = reference.id;
      dmView.dmDataSourceId = dm.id;
      dmView.selectedColumns.put(ddmb::kPlayersTable, {squad.columns.nick, squad.columns.goals});
      await(documents->createOrUpdateDMDataView(dmView, Tsid(1), dm.id));
      TableElement table;
      table.id = Tsid(3000 + t * 10);
      table.containerId = root;
      table.configs = GeneralConfigs::table(false);
      table.dmDataViewIdField = dmView.id;
      table.rect = Rect::fromLTWH(0, 900, 400, 180);
      for (auto [header, column] : {std::pair{Tsid(3001 + t * 10), squad.columns.nick},
                                    std::pair{Tsid(3002 + t * 10), squad.columns.goals}}) {
        table.columns.push_back(header);
        table.headersWidths.emplace_back(header, 200);
        CellElement h = CellElement::init({.containerId = root, .id = header, .configs = GeneralConfigs::tableCells(false, "h")});
        h.dataViewDetails = DataViewDetails{.dmDataViewId = dmView.id, .dataViewColumnId = column, .isHeader = true};
        table.headersMap.put(header, Shared<CellElement>(h));
      }
      await(documents->createTable(table));
    }
  }
};

std::size_t cellsOf(const TemplateRecord& record) { return record.nestedOrHiddenElements.size(); }

// A shown cell as a bare program keeps it: an id of its own, its data-view key and the text it shows.
struct BareCell {
  std::int64_t id = 0;
  std::string key;
  std::string text;
};

std::string bareText(const veltra::persistence::DynamicValue& v) {
  if (v.is<std::string>()) return v.get<std::string>();
  if (v.is<std::int64_t>()) return std::to_string(v.get<std::int64_t>());
  if (v.is<double>()) return std::to_string(v.get<double>());
  return {};
}

// Ours: the instance loaded as the editor opens it. The reference does bare what that load must do, no more: the
// document's rows (document, containers, cell and table elements, data sources, data views) read through a bare
// connection, with the stored configuration and metadata of every element decoded from the store's JSON form; the
// data views' references, coordinates and stored definitions read; the five views built over the squad and their
// 200 rows read; and for every shown cell an element of its own (an id, its data-view key, its text). Ours also
// gives each cell its look's rich text and the table its structure; those stay ours.
void BM_LoadInstanceWithDataViewTables(benchmark::State& state) {
  DocumentsEnvironment env;
  env.storeLoadedDocument();
  async::Loop::Scope scope(env.db.loop);
  auto bare = veltra::platform::sql::Connection::open(env.db.file.string(),
                                                      veltra::platform::sql::OpenOptions{veltra::bench::kBenchKey});
  const std::string ofViews =
      " JOIN references_manager__artifact_references r ON r.destination_artifact_coordinate_id = c.id"
      " JOIN document_manager__free_doc_data_views v ON v.artifact_reference_id = r.id WHERE v.document_id = 1";
  const std::vector<std::string> selects{
      "SELECT * FROM document_manager__free_documents WHERE id = 1",
      "SELECT * FROM document_manager__free_containers WHERE document_id = 1",
      "SELECT * FROM document_manager__free_doc_elements WHERE container_id = 10 AND type = 'CELL'",
      "SELECT * FROM document_manager__free_doc_elements WHERE container_id = 10 AND type = 'TABLE'",
      "SELECT * FROM document_manager__free_doc_data_sources WHERE document_id = 1",
      "SELECT * FROM document_manager__free_doc_data_views WHERE document_id = 1",
      "SELECT r.* FROM references_manager__artifact_references r JOIN document_manager__free_doc_data_views v "
      "ON v.artifact_reference_id = r.id WHERE v.document_id = 1",
      "SELECT c.* FROM references_manager__artifact_coordinates c" + ofViews,
      "SELECT d.* FROM dynamic_database__dynamic_table_data_views d JOIN references_manager__artifact_coordinates c "
      "ON c.artifact_id = d.id" + ofViews};
  constexpr std::size_t kFirstElements = 2, kLastElements = 3, kFirstViewReads = 6;
  const std::vector<Tsid> viewColumns{env.squad.columns.nick, env.squad.columns.goals};
  double ours = 0, reference = 0;
  std::size_t cells = 0, storedRows = 0, decoded = 0, elementRows = 0, bareCells = 0;
  bool viewReads = true;
  for (auto _ : state) {
    auto t0 = Clock::now();
    auto record = env.await(env.documents->getTemplateById(Tsid(1)));
    cells = cellsOf(record);
    for (auto& [id, view] : record.dataViewsByDMDataViewId) view->close();
    auto t1 = Clock::now();
    std::size_t read = 0;
    decoded = elementRows = 0;
    for (std::size_t s = 0; s < selects.size(); ++s) {
      const auto rows = bare->select(selects[s]);
      read += rows.size();
      if (s >= kFirstViewReads) viewReads = viewReads && rows.size() == static_cast<std::size_t>(kViewTables);
      if (s < kFirstElements || s > kLastElements) continue;
      elementRows += rows.size();
      for (const auto& row : rows) {
        decoded += veltra::persistence::DigestedJsonb::fromSqlJson(row.at("config")).is_object() ? 1 : 0;
        decoded += veltra::persistence::DigestedJsonb::fromSqlJson(row.at("metadata")).is_object() ? 1 : 0;
      }
    }
    std::vector<std::vector<BareCell>> tables;
    std::int64_t nextId = 1;
    for (std::int64_t t = 0; t < kViewTables; ++t) {
      veltra::dynamic_database_manager::DynamicDataViewDefinition d;
      d.id = Tsid(90000 + t);
      d.columnIds = viewColumns;
      d.transient = true;
      auto view = env.await(veltra::dynamic_database_manager::DynamicTableDataView::build(env.source, d, false));
      const auto rows = env.await(view->getTabularRows());
      auto& shown = tables.emplace_back();
      shown.reserve(rows.size() * viewColumns.size());
      for (const auto& row : rows) {
        for (const auto& cell : row->cells()) {
          // The view's own key, known at once for its rows.
          auto key = cell->key();
          const auto value = cell->value();
          const auto* plain = std::get_if<veltra::persistence::DynamicValue>(&value);
          shown.push_back(BareCell{nextId++, key.isCompleted() ? key.result() : env.await(key),
                                   plain ? bareText(*plain) : std::string()});
        }
      }
      view->close();
    }
    benchmark::DoNotOptimize(tables.data());
    auto t2 = Clock::now();
    storedRows = read;
    bareCells = 0;
    for (const auto& shown : tables) bareCells += shown.size();
    ours += seconds(t1 - t0);
    reference += seconds(t2 - t1);
  }
  bare->close();
  if (cells < static_cast<std::size_t>(kViewTables * kViewRows * 2)) state.SkipWithError("the load lost cells");
  // The reference reads every stored row the load reads: the elements are stored under upper-case type names.
  const std::size_t storedElements = static_cast<std::size_t>(kInputTables * 5 + kViewTables * 3);
  if (elementRows < storedElements || decoded != elementRows * 2) {
    state.SkipWithError("the bare reads missed stored elements");
  }
  if (!viewReads) state.SkipWithError("the bare reads missed a data view's reference, coordinate or definition");
  if (bareCells != static_cast<std::size_t>(kViewTables * kViewRows * 2)) {
    state.SkipWithError("the bare cells missed rows");
  }
  state.counters["stored_rows"] = static_cast<double>(storedRows);
  state.counters["cells"] = static_cast<double>(cells);
  report(state, ours / state.iterations(), reference / state.iterations());
}
BENCHMARK(BM_LoadInstanceWithDataViewTables)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_InstantiateFiveHundredElements(benchmark::State& state) {
  DocumentsEnvironment env;
  env.storeDocument(1, veltra::persistence::FreeDocumentArtifactType::template_);
  async::Loop::Scope scope(env.db.loop);
  for (std::int64_t i = 0; i < kInstanceCells; ++i) {
    CellElement cell = CellElement::init({.containerId = Tsid(10), .id = Tsid(100000 + i),
                                          .rect = Rect::fromLTWH(0, 10.0 * static_cast<double>(i), 100, 30)});
    env.await(env.documents->createCellElement(cell, true));
  }
  auto bare = veltra::platform::sql::Connection::open(env.db.file.string(),
                                                      veltra::platform::sql::OpenOptions{veltra::bench::kBenchKey});
  const std::string config = GeneralConfigs::init().toJson().dump();
  double ours = 0, reference = 0;
  std::int64_t next = 2;
  for (auto _ : state) {
    const std::int64_t id = next++;
    FreeDocument copy;
    copy.id = Tsid(id);
    copy.name = "Plan - " + std::to_string(id);
    copy.format = veltra::persistence::FormatType::a4;
    copy.width = 210;
    copy.height = 297;
    copy.units = veltra::persistence::Units::mm;
    copy.pagesPortrait = {true};
    copy.pagesStructure = {veltra::persistence::StructureValue::fixed};
    copy.artifactType = veltra::persistence::FreeDocumentArtifactType::instance;
    OrderedMap<ElementContainer> containers;
    ElementContainer root;
    root.id = Tsid(id * 10);
    containers.put(root.id, root);
    OrderedMap<Tsid> sources;
    sources.put(root.id, Tsid(10));
    auto t0 = Clock::now();
    if (!env.await(env.documents->instantiateTemplate(sources, copy, containers, Tsid(1)))) {
      state.SkipWithError("no instance");
    }
    auto t1 = Clock::now();
    // The same rows inserted bare, under a container of their own, in one transaction.
    bare->execute("BEGIN");
    bare->execute("INSERT INTO document_manager__free_containers (id, document_id, type, ordered_ids, rect) "
                 "SELECT " + std::to_string(id * 10 + 1) + ", document_id, type, ordered_ids, rect "
                 "FROM document_manager__free_containers WHERE id = 10");
    for (std::int64_t i = 0; i < kInstanceCells; ++i) {
      bare->execute("INSERT INTO document_manager__free_doc_elements (id, rect, type, config, container_id, metadata) "
                   "VALUES (" + std::to_string(900000000 + id * 1000 + i) + ", '[0,0,100,30]', 'cell', '" + config +
                   "', " + std::to_string(id * 10 + 1) + ", '{}')");
    }
    bare->execute("COMMIT");
    auto t2 = Clock::now();
    ours += seconds(t1 - t0);
    reference += seconds(t2 - t1);
  }
  bare->close();
  report(state, ours / state.iterations(), reference / state.iterations());
}
BENCHMARK(BM_InstantiateFiveHundredElements)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
