// A real three-page template (portrait, landscape, portrait) over an encrypted file, its instance open in the
// editor and exported through the toolbar's PDF button: the desktop's save dialog answered with keys, the progress
// dialog counting the pages, the file read back with poppler (page count, page sizes, author) and every page
// rasterised beside a capture of the same page in the window; then the toolbar's print button answered with the
// toolkit's file printer.

#include <cairo.h>
#include <gtest/gtest.h>
#include <gtk/gtkunixprint.h>
#include <gtkmm/button.h>
#include <gtkmm/fixed.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "../template_format_documents.h"
#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/document_manager/document/dm_format_view.h"
#include "veltra/document_manager/free_document/service/export_pdf/export_pdf_window.h"
#include "veltra/document_manager/free_document/widgets/toolbar/pdf_actions_widget.h"
#include "veltra/document_manager/free_document/widgets/toolbar/toolbar_widget.h"
#include "veltra/platform/pdf/testing/pdf_test_support.h"
#include "veltra/platform/ui/real_keys.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::document_manager {
namespace {

namespace fs = std::filesystem;
namespace tbx = platform::ui::testing;
using namespace testing;

inline constexpr std::int64_t kThreePages = 2, kThreePagesRoot = 20;

// RGB rows of a PNG file.
struct TbxImage {
  int width = 0, height = 0;
  std::vector<std::array<int, 3>> pixels;
  const std::array<int, 3>& at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

TbxImage tbxReadPng(const std::string& path) {
  TbxImage out;
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    cairo_surface_flush(s);
    out.width = cairo_image_surface_get_width(s);
    out.height = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    for (int y = 0; y < out.height; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
      for (int x = 0; x < out.width; ++x) {
        const std::uint32_t p = row[x];
        out.pixels.push_back({int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff)});
      }
    }
  }
  cairo_surface_destroy(s);
  return out;
}

// How far two pictures of one size are apart, away from a margin (the sheet's rounded border and its selection
// outline are the screen's own): the mean difference per channel, and the share of pixels whose channels differ
// by more than 48 anywhere.
struct TbxDifference {
  double mean = 1e9, share = 1;
};

TbxDifference tbxCompare(const TbxImage& a, const TbxImage& b, int margin) {
  TbxDifference d;
  if (a.width != b.width || a.height != b.height) return d;
  double sum = 0;
  long channels = 0, pixels = 0, differing = 0;
  for (int y = margin; y < a.height - margin; ++y) {
    for (int x = margin; x < a.width - margin; ++x) {
      int most = 0;
      for (int c = 0; c < 3; ++c) {
        const int diff = std::abs(a.at(x, y)[c] - b.at(x, y)[c]);
        sum += diff;
        most = std::max(most, diff);
      }
      channels += 3;
      ++pixels;
      if (most > 48) ++differing;
    }
  }
  if (pixels == 0) return d;
  d.mean = sum / channels;
  d.share = static_cast<double>(differing) / pixels;
  return d;
}

// Pixels close to `rgb`.
long tbxCountNear(const TbxImage& image, std::array<int, 3> rgb) {
  long n = 0;
  for (const auto& p : image.pixels) {
    if (std::abs(p[0] - rgb[0]) < 24 && std::abs(p[1] - rgb[1]) < 24 && std::abs(p[2] - rgb[2]) < 24) ++n;
  }
  return n;
}

// A page's sheet as the window shows it: a fixed box holding only the export frame, itself holding only the
// element stack, all three of the page's size.
bool tbxHoldsOnlySameSized(Gtk::Widget& w, Gtk::Widget** child) {
  auto* fixed = dynamic_cast<Gtk::Fixed*>(&w);
  if (!fixed) return false;
  auto children = fixed->get_children();
  if (children.size() != 1 || !dynamic_cast<Gtk::Fixed*>(children.front())) return false;
  int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
  w.get_size_request(w1, h1);
  children.front()->get_size_request(w2, h2);
  if (w1 <= 0 || w1 != w2 || h1 != h2) return false;
  *child = children.front();
  return true;
}

void tbxSheets(Gtk::Widget& root, std::vector<Gtk::Widget*>& out) {
  Gtk::Widget* frame = nullptr;
  Gtk::Widget* stack = nullptr;
  if (tbxHoldsOnlySameSized(root, &frame) && tbxHoldsOnlySameSized(*frame, &stack)) {
    out.push_back(&root);
    return;
  }
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : container->get_children()) tbxSheets(*child, out);
  }
}

template <class T>
T* tbxFind(Gtk::Widget& root) {
  if (auto* found = dynamic_cast<T*>(&root)) return found;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : container->get_children()) {
      if (auto* found = tbxFind<T>(*child)) return found;
    }
  }
  return nullptr;
}

Gtk::Window* tbxShownDialogWith(const std::string& text) {
  for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
    if (GTK_IS_DIALOG(w->gobj()) && w->get_visible() && tbx::showsText(*w, text)) return w;
  }
  return nullptr;
}

Gtk::Window* tbxShownFileChooser() {
  for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
    if (GTK_IS_FILE_CHOOSER(w->gobj()) && w->get_visible()) return w;
  }
  return nullptr;
}

GtkPrintUnixDialog* tbxShownPrintDialog() {
  for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
    if (GTK_IS_PRINT_UNIX_DIALOG(w->gobj()) && w->get_visible()) return GTK_PRINT_UNIX_DIALOG(w->gobj());
  }
  return nullptr;
}

Gtk::Button* tbxButtonLabelled(Gtk::Widget& root, const std::string& label) {
  if (auto* button = dynamic_cast<Gtk::Button*>(&root)) {
    if (button->get_label() == label && button->get_mapped()) return button;
  }
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : container->get_children()) {
      if (auto* found = tbxButtonLabelled(*child, label)) return found;
    }
  }
  return nullptr;
}

std::string tbxShell(const std::string& command) { return platform::pdf::testing::commandOutput(command); }

// Page sizes in points as pdfinfo gives them, by page.
std::vector<std::pair<double, double>> tbxPageSizes(const std::string& info) {
  std::vector<std::pair<double, double>> out;
  static const std::regex line(R"(Page +\d+ size: ([0-9.]+) x ([0-9.]+) pts)");
  for (auto it = std::sregex_iterator(info.begin(), info.end(), line); it != std::sregex_iterator(); ++it) {
    out.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
  }
  return out;
}

class ToolbarExportViewTest : public TemplateFormatDocumentsTest {
 protected:
  static void SetUpTestSuite() { tbx::initToolkit(); }

  ToolbarExportViewTest() : dir(fs::path(::testing::TempDir()) / ("veltra_toolbar_export_" + std::to_string(::getpid()))) {
    fs::remove_all(dir);
    fs::create_directories(dir / "spool");
    // Three pages, each with one filled box of its own colour and place.
    FreeDocument plan = docsDocument(kThreePages, "Season plan");
    plan.rootContainerId = Tsid(kThreePagesRoot);
    plan.pagesPortrait = {true, false, true};
    plan.pagesStructure = {persistence::StructureValue::fixed, persistence::StructureValue::fixed,
                           persistence::StructureValue::fixed};
    ElementContainer root;
    root.id = Tsid(kThreePagesRoot);
    EXPECT_EQ(run([&] { return service->createTemplate(root, plan); }), Tsid(kThreePages));
    for (int page = 0; page < 3; ++page) {
      auto configs = GeneralConfigs::init().copyWith(Wrapped<Color>(Color(fills[page])));
      auto cell = CellElement::init({.containerId = Tsid(kThreePagesRoot),
                                     .id = Tsid(301 + page),
                                     .rect = Rect::fromLTWH(60 + 150 * page, 90 + 40 * page, 320, 220),
                                     .configs = configs,
                                     .pageIndex = page});
      EXPECT_TRUE(run([&] { return service->createCellElement(cell, true); }).has_value()) << page;
    }
    // The export belongs to a presented document: an instance of the template, made by the service.
    auto stored = *run([&] { return service->getContainerById(Tsid(kThreePagesRoot)); });
    auto made = *run([&] { return service->getActiveFreeDocumentForSetupById(Tsid(kThreePages)); });
    OrderedMap<ElementContainer> containers;
    containers.put(stored.id, stored);
    auto instantiated = run([&] { return service->instantiateTemplate(containers, stored, made); });
    closeDataViewsOf(instantiated.dataViewsByDMDataViewId);
    instance = instantiated.templateDocument.id;
  }

  void TearDown() override {
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (w != &window_ && w->get_visible()) w->hide();
    }
    {
      async::Loop::Scope scope(host.loop);
      window_.remove();
      view.reset();
      exportPdf.reset();
      tbx::drain();
      host.loop.runUntilIdle();
    }
    ::unsetenv("GTK_PRINT_BACKENDS");
    fs::remove_all(dir);
    TemplateFormatDocumentsTest::TearDown();
  }

  DocumentBlocDependencies frame() {
    DocumentBlocDependencies d;
    d.documents = window;
    d.load = [this](DocumentLoadRequest r) {
      return service->getActiveFreeDocumentForSetupById(r.id).then([](std::optional<FreeDocument> found) {
        LoadedDocument loaded;
        if (found) loaded.document = OpenDocument(*found);
        return loaded;
      });
    };
    d.permitted = [](Tsid, DocumentType, persistence::ArtifactPermissionType) { return Future<bool>::value(true); };
    d.coordinateOf = [this](Tsid id, std::string type) { return service->getCoordinateIdByArtifactId(id, std::move(type)); };
    d.followTemplates = [this] {
      service->initSynchronizationEventListenersForFeature(DocManagerFeatures::templates);
      return service->templateUIStream();
    };
    d.stopFollowingTemplates = [this] { service->closeSynchronizationEventListenersForFeature(DocManagerFeatures::templates); };
    return d;
  }

  // The template open in the editor, its toolbar exporting through the window's service, which saves through the
  // desktop's dialog opened in `dir`.
  void open() {
    ExportPdfWindowService::Options options;
    options.window = [this] { return &window_; };
    options.currentProfile = [] {
      return Future<std::optional<authentication_controller::UserProfile>>::value(authentication_controller::UserProfile{
          Tsid(1), "Rui", "Costa", "rui@example.org", std::nullopt, std::nullopt});
    };
    options.saver = std::make_shared<DialogPdfFileSaver>([this] { return &window_; }, [] { return false; }, dir.string());
    options.printFolder = (dir / "spool").string();
    exportPdf = ExportPdfWindowService::create(std::move(options));

    async::Loop::Scope scope(host.loop);
    DMFormatViewDependencies deps;
    deps.documentBloc = [this] { return frame(); };
    deps.editor = [this](Tsid pid, Gtk::Widget&) -> std::shared_ptr<TemplateFormatBloc> {
      return std::make_shared<DocsEditor>(pid, TemplateFormatContext{.documentService = window, .service = service, .locator = &locator});
    };
    deps.exit = [] {};
    deps.goBack = [] {};
    auto texts = std::make_shared<core::LoadedLocalizations>();
    texts->add<core::CoreLocalizations>(core::lookupCoreLocalizations(core::Locale("en", "GB")));
    deps.localizations = texts;
    deps.toolbarServices = [this] {
      ToolbarServices s;
      s.exportPdf = exportPdf;
      return s;
    };
    DocumentOpening opening;
    opening.documentId = instance;
    view = std::make_unique<DMFormatView>(opening, std::move(deps));
    window_.set_default_size(1400, 1000);
    window_.add(*view);
    window_.show_all();
  }

  bool until(tbx::Condition done, int ms = 30000) {
    return tbx::iterateWithUntil([this] { return host.loop.runOnce(); }, done, ms);
  }
  void settle(int ms = 300) {
    tbx::iterateUntilQuiet(host.loop, ms);
  }
  void press(Gtk::Widget& w) {
    async::Loop::Scope scope(host.loop);
    tbx::click(w);
  }
  PdfActionsWidget& actions() {
    auto* toolbar = tbxFind<ToolbarWidget>(*view);
    EXPECT_NE(toolbar, nullptr);
    auto* pdf = toolbar ? toolbar->pdfActions() : nullptr;
    if (!pdf) throw std::runtime_error("the toolbar shows no PDF actions");
    return *pdf;
  }
  // The sheets of the pages as laid out, top to bottom.
  std::vector<Gtk::Widget*> sheets() {
    std::vector<Gtk::Widget*> out;
    tbxSheets(*view, out);
    std::sort(out.begin(), out.end(), [&](Gtk::Widget* a, Gtk::Widget* b) {
      int ax = 0, ay = 0, bx = 0, by = 0;
      a->translate_coordinates(window_, 0, 0, ax, ay);
      b->translate_coordinates(window_, 0, 0, bx, by);
      return ay < by;
    });
    return out;
  }
  TbxImage pdfPage(const fs::path& pdf, int page) {
    const auto prefix = dir / ("raster" + std::to_string(page));
    tbxShell("pdftoppm -r 96 -png -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf.string() +
             "' '" + prefix.string() + "'");
    const std::string png = prefix.string() + "-" + std::to_string(page) + ".png";
    fs::copy_file(png, fs::path(::testing::TempDir()) / ("toolbar_export_page_" + std::to_string(page) + ".png"),
                  fs::copy_options::overwrite_existing);
    return tbxReadPng(png);
  }

  fs::path dir;
  Tsid instance;
  // Opaque fills, far from white and from one another.
  const std::array<std::uint32_t, 3> fills{0xFF2E5AAC, 0xFFD9822B, 0xFF2F9E44};
  Gtk::Window window_;
  std::shared_ptr<ExportPdfWindowService> exportPdf;
  std::unique_ptr<DMFormatView> view;
};

TEST_F(ToolbarExportViewTest, TheToolbarsExportWritesEveryPageAsTheWindowDrawsItAndItsPrintReachesTheFilePrinter) {
  if (!platform::pdf::testing::havePoppler()) GTEST_SKIP() << "poppler-utils missing (scripts/setup installs them)";
  open();
  ASSERT_TRUE(until([&] { return view->loaded(); }));
  ASSERT_TRUE(view->showsDocument());
  ASSERT_TRUE(until([&] {
    for (int i = 0; i < 3; ++i) {
      if (!exportPdf->isRegistered(buildPageExportKey(instance, i))) return false;
    }
    return sheets().size() == 3;
  }));
  settle();
  PdfActionsWidget& pdf = actions();
  ASSERT_TRUE(pdf.exportButton().get_sensitive());

  // Export: the save dialog takes a typed name, then the progress dialog names the pages as they are captured
  // and written.
  press(pdf.exportButton());
  std::set<std::string> progress;
  Gtk::Window* chooser = nullptr;
  ASSERT_TRUE(until([&] { return (chooser = tbxShownFileChooser()) != nullptr; })) << "no save dialog";
  tbx::iterateFrames(*chooser);
  tbx::focusForRealKeys(*chooser);
  tbx::realType("season");
  tbx::realKey(GDK_KEY_Return);
  const fs::path file = dir / "season.pdf";
  ASSERT_TRUE(until([&] {
    for (std::string text : {"Page 1 of 3", "Page 2 of 3", "Page 3 of 3"}) {
      if (tbxShownDialogWith(text)) progress.insert(text);
    }
    return !pdf.running() && fs::exists(file);
  })) << "nothing written";
  EXPECT_FALSE(progress.empty()) << "the progress dialog was never seen";
  EXPECT_EQ(tbxShownDialogWith("Page 3 of 3"), nullptr) << "the progress dialog outlived the export";

  const std::string info = tbxShell("pdfinfo -f 1 -l 3 '" + file.string() + "'");
  EXPECT_NE(info.find("Pages: 3"), std::string::npos) << info;
  EXPECT_NE(info.find("Author: Rui Costa"), std::string::npos) << info;
  // A4 in points, the second page across.
  const double shortSide = 210 / 25.4 * 72, longSide = 297 / 25.4 * 72;
  const std::vector<std::pair<double, double>> expected{{shortSide, longSide}, {longSide, shortSide}, {shortSide, longSide}};
  const auto sizes = tbxPageSizes(info);
  ASSERT_EQ(sizes.size(), 3u) << info;
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(sizes[i].first, expected[i].first, 1.0) << "page " << i + 1;
    EXPECT_NEAR(sizes[i].second, expected[i].second, 1.0) << "page " << i + 1;
  }

  // Each page of the file against the same page captured in the window: the same drawing, within a mean
  // difference of 4 per channel and 1% of pixels differing; and its own box's colour, which no other page has.
  tbx::iterateFrames(window_);
  const auto onScreen = sheets();
  ASSERT_EQ(onScreen.size(), 3u);
  std::vector<TbxImage> screen, printed;
  for (int page = 1; page <= 3; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    const auto shot = dir / ("sheet" + std::to_string(page) + ".png");
    ASSERT_TRUE(tbx::snapshot(*onScreen[page - 1], shot.string()));
    fs::copy_file(shot, fs::path(::testing::TempDir()) / ("toolbar_export_sheet_" + std::to_string(page) + ".png"),
                  fs::copy_options::overwrite_existing);
    screen.push_back(tbxReadPng(shot.string()));
    printed.push_back(pdfPage(file, page));
    const TbxImage& a = screen.back();
    const TbxImage& b = printed.back();
    ASSERT_EQ(b.width, a.width);
    ASSERT_EQ(b.height, a.height);
    const TbxDifference d = tbxCompare(b, a, 12);
    EXPECT_LT(d.mean, 4.0);
    EXPECT_LT(d.share, 0.01);
    const std::array<int, 3> fill{int((fills[page - 1] >> 16) & 0xff), int((fills[page - 1] >> 8) & 0xff),
                                  int(fills[page - 1] & 0xff)};
    // The box is 320 x 220 with its text and border inside: most of it is its fill.
    EXPECT_GT(tbxCountNear(b, fill), 320 * 220 / 2);
    EXPECT_GT(tbxCountNear(a, fill), 320 * 220 / 2);
    for (int other = 0; other < 3; ++other) {
      if (other == page - 1) continue;
      const std::array<int, 3> foreign{int((fills[other] >> 16) & 0xff), int((fills[other] >> 8) & 0xff),
                                       int(fills[other] & 0xff)};
      EXPECT_LT(tbxCountNear(b, foreign), 100) << "page " << other + 1 << "'s box";
    }
  }
  // The measure tells pages apart: the first page of the file is not the third one on screen.
  const TbxDifference crossed = tbxCompare(printed[0], screen[2], 12);
  EXPECT_GT(crossed.share, 0.05);

  // Print: the toolkit's file printer writes the same document.
  ::setenv("GTK_PRINT_BACKENDS", "file", 1);
  press(pdf.printButton());
  GtkPrintUnixDialog* dialog = nullptr;
  ASSERT_TRUE(until([&] { return (dialog = tbxShownPrintDialog()) != nullptr; })) << "no print dialog";
  const fs::path target = dir / "printed.pdf";
  GtkPrintSettings* settings = gtk_print_unix_dialog_get_settings(dialog);
  gtk_print_settings_set_printer(settings, "Print to File");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, ("file://" + target.string()).c_str());
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  gtk_print_unix_dialog_set_settings(dialog, settings);
  g_object_unref(settings);
  ASSERT_TRUE(until([&] {
    GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(dialog);
    return printer && std::string(gtk_printer_get_name(printer)) == "Print to File";
  }));
  auto* printWindow = Glib::wrap(GTK_WINDOW(dialog));
  tbx::iterateFrames(*printWindow);
  auto* print = tbxButtonLabelled(*printWindow, "_Print");
  ASSERT_NE(print, nullptr);
  press(*print);
  ASSERT_TRUE(until([&] { return !pdf.running() && fs::exists(target) && fs::file_size(target) > 0; }))
      << "the file printer wrote nothing";
  const std::string printedInfo = tbxShell("pdfinfo '" + target.string() + "'");
  EXPECT_NE(printedInfo.find("Pages: 3"), std::string::npos) << printedInfo;
  EXPECT_TRUE(until([&] { return fs::is_empty(dir / "spool"); })) << "the file handed to the printer was left behind";
}

}  // namespace
}  // namespace veltra::document_manager
