// Exporting and printing a document's pages as they are drawn in a real window: three stand-in pages (one
// landscape, one never registered) read back with poppler's tools and set beside the widgets' own snapshots;
// Cancel while the pages are captured; the desktop's save dialog driven with real keys, with the question before
// a file that only the added ".pdf" names is replaced; the toolkit's file printer; and the module's service, whose
// window is the one its locator serves.

#include <cairo.h>
#include <gtest/gtest.h>
#include <gtk/gtkunixprint.h>
#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "veltra/core/shared/interfaces/window_access.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/document_manager/document_manager_registration.h"
#include "veltra/document_manager/free_document/service/export_pdf/export_pdf_window.h"
#include "veltra/platform/async/loop.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/pdf/testing/pdf_test_support.h"
#include "veltra/platform/ui/real_keys.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::document_manager {
namespace {

namespace fs = std::filesystem;
namespace ut = platform::ui::testing;
using platform::async::Future;

std::string run(const std::string& command) { return platform::pdf::testing::commandOutput(command); }

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A page's stand-in content: its colour, a dark block where its index puts it, a label, and a red frame that is
// drawn only on screen (as selection highlights are), never in an export.
class StandInPage : public Gtk::Overlay {
 public:
  StandInPage(ExportPdfService& service, double red, double green, double blue, int index, const std::string& text)
      : label_(text) {
    area_.signal_draw().connect([this, &service, red, green, blue, index](const Cairo::RefPtr<Cairo::Context>& cr) {
      const double w = area_.get_allocated_width(), h = area_.get_allocated_height();
      cr->set_source_rgb(red, green, blue);
      cr->paint();
      cr->set_source_rgb(0.1, 0.1, 0.2);
      cr->rectangle(20 + 40 * index, 60, w / 3, h / 4);
      cr->fill();
      if (!service.isExporting()) {
        cr->set_source_rgb(1, 0, 0);
        cr->set_line_width(8);
        cr->rectangle(4, 4, w - 8, h - 8);
        cr->stroke();
      }
      return true;
    });
    add(area_);
    label_.set_halign(Gtk::ALIGN_CENTER);
    label_.set_valign(Gtk::ALIGN_END);
    label_.set_margin_bottom(30);
    add_overlay(label_);
  }

 private:
  Gtk::DrawingArea area_;
  Gtk::Label label_;
};

// RGB of a PNG file, row by row.
struct Raster {
  int width = 0, height = 0;
  std::vector<std::array<int, 3>> pixels;
  const std::array<int, 3>& at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

Raster readPng(const std::string& path) {
  Raster out;
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    out.width = cairo_image_surface_get_width(s);
    out.height = cairo_image_surface_get_height(s);
    int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    for (int y = 0; y < out.height; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
      for (int x = 0; x < out.width; ++x) {
        std::uint32_t p = row[x];
        out.pixels.push_back({int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff)});
      }
    }
  }
  cairo_surface_destroy(s);
  return out;
}

// Mean difference per channel over the pixels at least `border` away from the edge.
double meanDifference(const Raster& a, const Raster& b, int border) {
  double sum = 0;
  long count = 0;
  for (int y = border; y < a.height - border; ++y) {
    for (int x = border; x < a.width - border; ++x) {
      for (int c = 0; c < 3; ++c) sum += std::abs(a.at(x, y)[c] - b.at(x, y)[c]);
      count += 3;
    }
  }
  return count ? sum / count : 1e9;
}

bool reddish(const std::array<int, 3>& p) { return p[0] > 200 && p[1] < 80 && p[2] < 80; }

// Chooses the test's folder under the suggested name, as the dialog would once the user chose it.
class FolderSaver final : public ExportPdfFileSaver {
 public:
  explicit FolderSaver(fs::path dir) : dir_(std::move(dir)) {}
  Future<std::optional<std::string>> choosePath(std::string fileName) override {
    names.push_back(fileName);
    return Future<std::optional<std::string>>::value((dir_ / fileName).string());
  }
  std::vector<std::string> names;

 private:
  fs::path dir_;
};

std::vector<Gtk::Window*> shownDialogs() {
  std::vector<Gtk::Window*> out;
  for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
    if (GTK_IS_DIALOG(w->gobj()) && w->get_visible()) out.push_back(w);
  }
  return out;
}

Gtk::Window* shownFileChooser() {
  for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
    if (GTK_IS_FILE_CHOOSER(w->gobj()) && w->get_visible()) return w;
  }
  return nullptr;
}

Gtk::Window* shownDialogWith(const std::string& text) {
  for (Gtk::Window* w : shownDialogs()) {
    if (ut::showsText(*w, text)) return w;
  }
  return nullptr;
}

Gtk::Button* buttonLabelled(Gtk::Widget& root, const std::string& label) {
  if (auto* button = dynamic_cast<Gtk::Button*>(&root)) {
    if (button->get_label() == label && button->get_mapped()) return button;
  }
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : container->get_children()) {
      if (auto* found = buttonLabelled(*child, label)) return found;
    }
  }
  return nullptr;
}

class ExportPdfWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ut::initToolkit();
    core::installTheme(gdk_screen_get_default());
  }

  ExportPdfWindow() : dir(fs::path(::testing::TempDir()) / ("veltra_export_window_" + std::to_string(::getpid()))) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    loop.attach();
    document.id = Tsid(42);
    document.name = "Plan: week 3?. ";
  }
  ~ExportPdfWindow() override {
    for (Gtk::Window* w : shownDialogs()) w->hide();
    ut::drain();
    pageWidgets.clear();
    window.hide();
    service.reset();
    ut::drain();
    loop.detach();
    fs::remove_all(dir);
  }

  // The window holds three pages; the first two are registered, the third never is.
  void build(std::shared_ptr<ExportPdfFileSaver> saver) {
    ExportPdfWindowService::Options options;
    options.window = [this] { return &window; };
    options.currentProfile = [] {
      return Future<std::optional<authentication_controller::UserProfile>>::value(
          authentication_controller::UserProfile{Tsid(1), "Ana", "Silva", "ana@example.org", std::nullopt, std::nullopt});
    };
    options.saver = std::move(saver);
    options.printFolder = (dir / "spool").string();
    fs::create_directories(dir / "spool");
    service = ExportPdfWindowService::create(std::move(options));
    const std::array<std::array<double, 3>, 3> colours{{{0.95, 0.85, 0.3}, {0.3, 0.7, 0.9}, {0.6, 0.9, 0.5}}};
    for (int i = 0; i < 3; ++i) {
      auto& page = pages[i];
      stacks.push_back(std::make_unique<StandInPage>(service->service(), colours[i][0], colours[i][1], colours[i][2], i,
                                                     "Page " + std::to_string(i + 1)));
      if (i < 2) {
        pageWidgets.push_back(std::make_unique<ExportPdfPageWidget>(
            service, buildPageExportKey(document.id, i), int(page.width), int(page.height), *stacks.back()));
        column.pack_start(pageWidgets.back()->widget(), Gtk::PACK_SHRINK);
      } else {
        stacks.back()->set_size_request(int(page.width), int(page.height));
        column.pack_start(*stacks.back(), Gtk::PACK_SHRINK);
      }
    }
    service->service().onExportingChanged([this](bool) {
      for (auto& s : stacks) s->queue_draw();
    });
    column.set_spacing(16);
    window.add(column);
    window.set_default_size(1200, 1000);
    window.show_all();
    ut::activate(window);
    ut::iterateFrames(window);
  }

  template <class T>
  bool settle(Future<T>& f, int timeoutMs = 20000) {
    return ut::iterateUntil([&] { return f.isCompleted(); }, timeoutMs);
  }

  // pdftoppm at 96 dots per inch: one image pixel per logical pixel.
  Raster pdfPage(const fs::path& pdf, int page) {
    auto prefix = dir / ("raster" + std::to_string(page));
    run("pdftoppm -r 96 -png -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf.string() + "' '" +
        prefix.string() + "'");
    const std::string png = prefix.string() + "-" + std::to_string(page) + ".png";
    // Kept to be looked at.
    fs::copy_file(png, fs::path(::testing::TempDir()) / ("export_pdf_page_" + std::to_string(page) + ".png"),
                  fs::copy_options::overwrite_existing);
    return readPng(png);
  }

  void expectDocumentPdf(const fs::path& pdf) {
    const std::string info = run("pdfinfo -f 1 -l 3 '" + pdf.string() + "'");
    EXPECT_NE(info.find("Pages: 3"), std::string::npos) << info;
    EXPECT_NE(info.find("Author: Ana Silva"), std::string::npos) << info;
    // Logical pixels at three quarters of a point.
    EXPECT_NE(info.find("Page 1 size: 225 x 315 pts"), std::string::npos) << info;
    EXPECT_NE(info.find("Page 2 size: 315 x 225 pts"), std::string::npos) << info;
    EXPECT_NE(info.find("Page 3 size: 225 x 315 pts"), std::string::npos) << info;
    EXPECT_EQ(run("pdftotext -f 1 -l 2 '" + pdf.string() + "' - | tr -d ' \\n\\f'"), "");
    EXPECT_NE(run("pdftotext -f 3 -l 3 '" + pdf.string() + "' -").find("Error exporting page 3"), std::string::npos);
  }

  fs::path dir;
  platform::async::Loop loop;
  platform::async::Loop::Scope scope{loop};
  FreeDocument document;
  std::vector<ExportPage> pages{{300, 420, true}, {420, 300, false}, {300, 420, true}};
  std::shared_ptr<ExportPdfWindowService> service;
  Gtk::Window window;
  Gtk::Box column{Gtk::ORIENTATION_VERTICAL};
  std::vector<std::unique_ptr<StandInPage>> stacks;
  std::vector<std::unique_ptr<ExportPdfPageWidget>> pageWidgets;
};

TEST_F(ExportPdfWindow, PagesArePicturesOfTheWidgetsAsExportedAndTheUnregisteredOneSaysSo) {
  if (!platform::pdf::testing::havePoppler()) GTEST_SKIP() << "poppler-utils missing (scripts/setup installs them)";
  auto saver = std::make_shared<FolderSaver>(dir);
  build(saver);

  // Drawn at three pixels per logical pixel, for export (no on-screen frame).
  auto picture = service->captureAsImage(buildPageExportKey(document.id, 1));
  ASSERT_TRUE(settle(picture));
  ASSERT_TRUE(picture.result());
  const auto png = dir / "capture.png";
  std::ofstream(png, std::ios::binary).write(reinterpret_cast<const char*>(picture.result()->data()),
                                             static_cast<std::streamsize>(picture.result()->size()));
  Raster captured = readPng(png.string());
  EXPECT_EQ(captured.width, 1260);
  EXPECT_EQ(captured.height, 900);
  for (const auto& key : {std::string("42_page_2"), std::string("7_page_0")}) {
    auto none = service->captureAsImage(key);
    ASSERT_TRUE(settle(none));
    EXPECT_FALSE(none.result()) << key;
  }

  std::set<std::string> progress;
  auto exported = service->exportToPdf(pages, document);
  ASSERT_TRUE(ut::iterateUntil([&] {
    for (std::string text : {"Page 1 of 3", "Page 2 of 3", "Page 3 of 3"}) {
      Gtk::Window* dialog = shownDialogWith(text);
      if (!dialog) continue;
      if (progress.empty()) ut::snapshot(*dialog, (fs::path(::testing::TempDir()) / "export_progress.png").string());
      progress.insert(text);
    }
    return exported.isCompleted();
  }, 30000));
  EXPECT_TRUE(exported.result());
  EXPECT_FALSE(service->service().isExporting());
  EXPECT_FALSE(progress.empty());
  EXPECT_TRUE(shownDialogs().empty());
  // The name is made safe for the file system and keeps its ".pdf".
  ASSERT_EQ(saver->names, std::vector<std::string>{"Plan_ week 3_.pdf"});
  const auto pdf = dir / saver->names.front();
  expectDocumentPdf(pdf);

  // Each picture page matches its widget as drawn on screen, but for the frame that only the screen shows.
  ut::iterateFrames(window);
  for (int page = 1; page <= 2; ++page) {
    const auto snapshot = dir / ("widget" + std::to_string(page) + ".png");
    ASSERT_TRUE(ut::snapshot(pageWidgets[page - 1]->widget(), snapshot.string()));
    Raster onScreen = readPng(snapshot.string());
    Raster inPdf = pdfPage(pdf, page);
    ASSERT_EQ(inPdf.width, onScreen.width) << page;
    ASSERT_EQ(inPdf.height, onScreen.height) << page;
    EXPECT_LT(meanDifference(inPdf, onScreen, 12), 6.0) << page;
    EXPECT_TRUE(reddish(onScreen.at(6, onScreen.height / 2))) << page;
    EXPECT_FALSE(reddish(inPdf.at(6, inPdf.height / 2))) << page;
  }
  // The placeholder page is not a picture of the third widget.
  Raster third = pdfPage(pdf, 3);
  const auto snapshot = dir / "widget3.png";
  ASSERT_TRUE(ut::snapshot(*stacks[2], snapshot.string()));
  EXPECT_GT(meanDifference(third, readPng(snapshot.string()), 12), 20.0);
}

TEST_F(ExportPdfWindow, PagesThatTradeKeysStayRegisteredUnderTheirNewKeys) {
  build(std::make_shared<FolderSaver>(dir));
  const std::string first = buildPageExportKey(document.id, 0), second = buildPageExportKey(document.id, 1);
  auto widthOf = [&](const std::string& key) {
    auto picture = service->captureAsImage(key);
    EXPECT_TRUE(settle(picture));
    if (!picture.result()) return 0;
    const auto png = dir / "traded.png";
    std::ofstream(png, std::ios::binary).write(reinterpret_cast<const char*>(picture.result()->data()),
                                               static_cast<std::streamsize>(picture.result()->size()));
    return readPng(png.string()).width;
  };
  // The portrait page (300 wide) and the landscape one (420 wide) trade places, one after the other.
  pageWidgets[0]->setPageKey(second);
  pageWidgets[1]->setPageKey(first);
  EXPECT_EQ(widthOf(second), 900);
  EXPECT_EQ(widthOf(first), 1260);
  // A page that goes takes its key with it, and only its own.
  pageWidgets[1].reset();
  EXPECT_FALSE(service->isRegistered(first));
  EXPECT_TRUE(service->isRegistered(second));
  pageWidgets.erase(pageWidgets.begin() + 1);
}

TEST_F(ExportPdfWindow, CancelWhileCapturingWritesNothing) {
  auto saver = std::make_shared<FolderSaver>(dir);
  build(saver);
  auto exported = service->exportToPdf(pages, document);
  // Cancel as soon as the first page is announced: the pages after it are not captured yet.
  bool clicked = false;
  ASSERT_TRUE(ut::iterateUntil([&] {
    Gtk::Window* progress = shownDialogWith("Page 1 of 3");
    Gtk::Button* cancel = progress ? buttonLabelled(*progress, "Cancel") : nullptr;
    if (cancel) {
      ut::click(*cancel);
      clicked = true;
    }
    return clicked || exported.isCompleted();
  }));
  ASSERT_TRUE(clicked);
  ASSERT_TRUE(settle(exported));
  EXPECT_FALSE(exported.result());
  // The path was chosen first; neither the file nor its temporary one is there.
  EXPECT_EQ(saver->names.size(), 1u);
  for (const auto& entry : fs::directory_iterator(dir)) {
    EXPECT_TRUE(entry.path().filename() == "spool") << entry.path();
  }
  EXPECT_TRUE(fs::is_empty(dir / "spool"));
  EXPECT_FALSE(service->service().isExporting());
  EXPECT_TRUE(shownDialogs().empty());

  // Nothing to export opens nothing.
  for (bool print : {false, true}) {
    auto nothing = print ? service->printDocument({}, document) : service->exportToPdf({}, document);
    ASSERT_TRUE(settle(nothing));
    EXPECT_FALSE(nothing.result());
    EXPECT_TRUE(shownDialogs().empty());
  }
}

// The service the module registers works in the window its locator serves, whichever window has the focus; a
// locator that serves none gives it none rather than some other window.
TEST_F(ExportPdfWindow, TheModulesServiceBelongsToItsLocatorsWindowNotTheFocusedOne) {
  window.set_default_size(600, 400);
  window.show_all();
  Gtk::Window focused;
  focused.set_default_size(300, 200);
  focused.show_all();
  ut::activate(focused);
  ut::iterateFrames(focused);
  ASSERT_TRUE(focused.is_active());
  ASSERT_FALSE(window.is_active());

  platform::locator::Locator none, served;
  served.registerSingleton<core::WindowAccess>(std::make_shared<core::WindowAccess>([this] { return &window; }));
  EXPECT_EQ(makeExportPdfWindowService(none)->window(), nullptr);
  auto own = makeExportPdfWindowService(served);
  EXPECT_EQ(own->window(), &window);

  // An export's save dialog and then its progress are over the locator's window.
  auto dismissed = own->exportToPdf(pages, document);
  Gtk::Window* chooser = nullptr;
  ASSERT_TRUE(ut::iterateUntil([&] { return (chooser = shownFileChooser()) != nullptr || dismissed.isCompleted(); },
                               30000));
  ASSERT_NE(chooser, nullptr);
  EXPECT_EQ(chooser->get_transient_for(), &window);
  ut::iterateFrames(*chooser);
  ut::focusForRealKeys(*chooser);
  ut::realKey(GDK_KEY_Escape);
  ASSERT_TRUE(settle(dismissed));
  EXPECT_FALSE(dismissed.result());
  EXPECT_TRUE(shownDialogs().empty()) << "no progress after the dialog was dismissed";

  auto exported = own->exportToPdf(pages, document);
  ASSERT_TRUE(ut::iterateUntil([&] { return (chooser = shownFileChooser()) != nullptr || exported.isCompleted(); },
                               30000));
  ASSERT_NE(chooser, nullptr);
  ut::iterateFrames(*chooser);
  ut::focusForRealKeys(*chooser);
  ut::realKey(GDK_KEY_a, GDK_CONTROL_MASK);
  ut::realType((dir / "served.pdf").string());
  ut::realKey(GDK_KEY_Return);
  // Every dialog shown from here on is the export's progress, caught as it is shown: a short export on a busy
  // machine can show and close it between two looks.
  std::set<GtkWindow*> progressParents;
  const guint showSignal = g_signal_lookup("show", GTK_TYPE_WIDGET);
  const gulong showHook = g_signal_add_emission_hook(
      showSignal, 0,
      +[](GSignalInvocationHint*, guint, const GValue* params, gpointer data) -> gboolean {
        auto* widget = g_value_get_object(&params[0]);
        if (GTK_IS_DIALOG(widget) && !GTK_IS_FILE_CHOOSER(widget)) {
          static_cast<std::set<GtkWindow*>*>(data)->insert(gtk_window_get_transient_for(GTK_WINDOW(widget)));
        }
        return TRUE;
      },
      &progressParents, nullptr);
  ASSERT_TRUE(ut::iterateUntil([&] {
    for (std::string text : {"Page 1 of 3", "Page 2 of 3", "Page 3 of 3"}) {
      if (Gtk::Window* progress = shownDialogWith(text)) progressParents.insert(progress->get_transient_for()->gobj());
    }
    return exported.isCompleted();
  }, 30000));
  g_signal_remove_emission_hook(showSignal, showHook);
  EXPECT_TRUE(exported.result());
  EXPECT_EQ(progressParents, (std::set<GtkWindow*>{window.gobj()}));
  EXPECT_TRUE(fs::exists(dir / "served.pdf"));
  focused.hide();
}

TEST_F(ExportPdfWindow, TheSaveDialogIsDrivenWithKeysAndAnAddedEndingAsksBeforeReplacing) {
  if (!platform::pdf::testing::havePoppler()) GTEST_SKIP() << "poppler-utils missing (scripts/setup installs them)";
  build(std::make_shared<DialogPdfFileSaver>([this] { return &window; }, [] { return false; }, dir.string()));

  // The suggested name's stem is selected: typing replaces it and keeps the ending.
  auto exported = service->exportToPdf(pages, document);
  Gtk::Window* chooser = nullptr;
  ASSERT_TRUE(ut::iterateUntil([&] { return (chooser = shownFileChooser()) != nullptr || exported.isCompleted(); }, 30000));
  ASSERT_NE(chooser, nullptr) << "no save dialog";
  ut::iterateFrames(*chooser);
  ASSERT_TRUE(ut::snapshot(*chooser, (fs::path(::testing::TempDir()) / "export_save_dialog.png").string()));
  ut::focusForRealKeys(*chooser);
  ut::realType("weekly");
  ut::realKey(GDK_KEY_Return);
  ASSERT_TRUE(settle(exported));
  EXPECT_TRUE(exported.result());
  ASSERT_TRUE(fs::exists(dir / "weekly.pdf"));
  expectDocumentPdf(dir / "weekly.pdf");

  // A name typed without its ending names a file the dialog never asked about.
  std::ofstream(dir / "old.pdf") << "kept";
  for (bool replace : {false, true}) {
    auto again = service->exportToPdf(pages, document);
    ASSERT_TRUE(ut::iterateUntil([&] { return (chooser = shownFileChooser()) != nullptr; }, 30000));
    ut::iterateFrames(*chooser);
    ut::focusForRealKeys(*chooser);
    ut::realKey(GDK_KEY_a, GDK_CONTROL_MASK);
    ut::realType("old");
    ut::realKey(GDK_KEY_Return);
    Gtk::Window* question = nullptr;
    ASSERT_TRUE(ut::iterateUntil([&] { return (question = shownDialogWith("Replace file?")) != nullptr; }));
    EXPECT_TRUE(ut::showsText(*question, "A file named \u201cold.pdf\u201d already exists. Do you want to replace it?"));
    EXPECT_EQ(readAll(dir / "old.pdf"), "kept");
    if (!replace) {
      ut::iterateFrames(*question);
      ASSERT_TRUE(ut::snapshot(*question, (fs::path(::testing::TempDir()) / "export_replace_question.png").string()));
    }
    ut::focusForRealKeys(*question);
    ut::realKey(replace ? GDK_KEY_Return : GDK_KEY_Escape);
    ASSERT_TRUE(settle(again));
    EXPECT_EQ(again.result(), replace);
    if (replace) {
      expectDocumentPdf(dir / "old.pdf");
    } else {
      EXPECT_EQ(readAll(dir / "old.pdf"), "kept");
    }
  }
  // Escape in the dialog: nothing written, no question.
  auto dismissed = service->exportToPdf(pages, document);
  ASSERT_TRUE(ut::iterateUntil([&] { return (chooser = shownFileChooser()) != nullptr; }, 30000));
  ut::iterateFrames(*chooser);
  ut::focusForRealKeys(*chooser);
  ut::realKey(GDK_KEY_Escape);
  ASSERT_TRUE(settle(dismissed));
  EXPECT_FALSE(dismissed.result());
  EXPECT_TRUE(shownDialogs().empty());
  // No temporary file is left beside what was written.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".pdf") names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names, (std::set<std::string>{"old.pdf", "weekly.pdf"}));
}

// The print dialog shown for the pages, answered with the toolkit's file printer writing `format` to `target`.
bool printThroughFilePrinter(ExportPdfWindowService& service, const std::vector<ExportPage>& pages,
                             const FreeDocument& document, const fs::path& target, const std::string& format,
                             const std::string& screenshot) {
  auto job = service.printDocument(pages, document);
  GtkPrintUnixDialog* dialog = nullptr;
  if (!ut::iterateUntil([&] {
        for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
          if (GTK_IS_PRINT_UNIX_DIALOG(w->gobj()) && w->get_visible()) dialog = GTK_PRINT_UNIX_DIALOG(w->gobj());
        }
        return dialog != nullptr || job.isCompleted();
      }, 30000) || !dialog) {
    ADD_FAILURE() << "no print dialog";
    return false;
  }
  // The paper the dialog proposes is the first page's.
  GtkPageSetup* setup = gtk_print_unix_dialog_get_page_setup(dialog);
  EXPECT_NEAR(gtk_page_setup_get_paper_width(setup, GTK_UNIT_POINTS), 225, 0.01);
  EXPECT_NEAR(gtk_page_setup_get_paper_height(setup, GTK_UNIT_POINTS), 315, 0.01);

  GtkPrintSettings* settings = gtk_print_unix_dialog_get_settings(dialog);
  gtk_print_settings_set_printer(settings, "Print to File");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, ("file://" + target.string()).c_str());
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, format.c_str());
  gtk_print_unix_dialog_set_settings(dialog, settings);
  g_object_unref(settings);
  EXPECT_TRUE(ut::iterateUntil([&] {
    GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(dialog);
    return printer && std::string(gtk_printer_get_name(printer)) == "Print to File";
  }, 20000));
  auto* window = Glib::wrap(GTK_WINDOW(dialog));
  ut::iterateFrames(*window);
  if (!screenshot.empty()) {
    EXPECT_TRUE(ut::snapshot(*window, (fs::path(::testing::TempDir()) / screenshot).string()));
  }
  auto* print = buttonLabelled(*window, "_Print");
  if (!print) {
    ADD_FAILURE() << "no Print button";
    return false;
  }
  ut::click(*print);
  if (!ut::iterateUntil([&] { return job.isCompleted(); }, 30000)) return false;
  return job.result();
}

TEST_F(ExportPdfWindow, PrintingToTheFilePrinterGivesThePdfOrDrawsThePicturesAndRemovesItsTemporaryFile) {
  if (!platform::pdf::testing::havePoppler()) GTEST_SKIP() << "poppler-utils missing (scripts/setup installs them)";
  // Only the toolkit's file printer: no print server runs in tests.
  ::setenv("GTK_PRINT_BACKENDS", "file", 1);
  build(std::make_shared<FolderSaver>(dir));

  // A PDF file: the very PDF of the export.
  const auto printed = dir / "printed.pdf";
  ASSERT_TRUE(printThroughFilePrinter(*service, pages, document, printed, "pdf", "print_dialog.png"));
  ASSERT_TRUE(fs::exists(printed));
  expectDocumentPdf(printed);
  EXPECT_TRUE(fs::is_empty(dir / "spool"));

  // PostScript is not PDF: the toolkit draws the page pictures, one page each, the placeholder left blank.
  const auto postscript = dir / "printed.ps";
  ASSERT_TRUE(printThroughFilePrinter(*service, pages, document, postscript, "ps", ""));
  const std::string ps = readAll(postscript);
  EXPECT_EQ(ps.substr(0, 4), "%!PS");
  EXPECT_NE(ps.find("%%Pages: 3"), std::string::npos);
  EXPECT_EQ(ps.find("%PDF"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(dir / "spool"));
  ::unsetenv("GTK_PRINT_BACKENDS");
}

}  // namespace
}  // namespace veltra::document_manager
