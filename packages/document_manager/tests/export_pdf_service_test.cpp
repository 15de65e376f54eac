// Exporting a document's pages to PDF without a display: captured pictures, pages that could not be captured,
// orientation for export and print, the author, progress and cancelling at any point, saving under a temporary
// name, the destination checked before the work, and a disk that fills up while the PDF is written.

#include "veltra/document_manager/free_document/service/export_pdf/export_pdf_service.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <random>

#include "veltra/platform/async/test_support.h"
#include "veltra/platform/pdf/testing/pdf_test_support.h"

namespace veltra::document_manager {
namespace {

namespace fs = std::filesystem;
using platform::async::Future;

Bytes solidPng(int width, int height) { return platform::pdf::testing::solidPng(width, height, 0.2, 0.6, 0.2); }
std::string output(const std::string& command) { return platform::pdf::testing::commandOutput(command); }

// A picture of noise: it does not compress, so each page takes about its raw size in the PDF.
Bytes noisePng(int width, int height, unsigned seed) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  std::mt19937 random(seed);
  auto* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
    for (int x = 0; x < width; ++x) row[x] = random() & 0xffffff;
  }
  cairo_surface_mark_dirty(s);
  Bytes out;
  cairo_surface_write_to_png_stream(
      s,
      [](void* closure, const unsigned char* bytes, unsigned int length) {
        auto* target = static_cast<Bytes*>(closure);
        target->insert(target->end(), bytes, bytes + length);
        return CAIRO_STATUS_SUCCESS;
      },
      &out);
  cairo_surface_destroy(s);
  return out;
}

// Holds the worker where the test says: what is queued behind it waits until it is opened. Its entry wakes the
// loop, whose wait for it would otherwise sleep until its time limit: nothing else reaches the loop then.
struct WorkerGate {
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false, open = false;
  void hold(platform::async::Worker& worker) {
    worker.post([this, loop = platform::async::Loop::current().ref()] {
      std::unique_lock lock(mutex);
      entered = true;
      changed.notify_all();
      loop.post([] {});
      changed.wait(lock, [this] { return open; });
    });
  }
  bool isHolding() {
    std::lock_guard lock(mutex);
    return entered && !open;
  }
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
};

std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ExportPdfServiceTest : public platform::async::testing::LoopFixture {
 protected:
  ExportPdfServiceTest() : dir(fs::temp_directory_path() / ("veltra_export_" + std::to_string(::getpid()))) {
    fs::create_directories(dir);
    document.id = Tsid(42);
    document.name = "Plan";
    ExportPdfService::Dependencies deps;
    deps.capture = [this](std::string key) -> Future<std::optional<Bytes>> {
      captured.push_back(key);
      if (key == failing) return Future<std::optional<Bytes>>::error(std::make_exception_ptr(std::runtime_error("gone")));
      auto found = pictures.find(key);
      return Future<std::optional<Bytes>>::value(found == pictures.end() ? std::nullopt
                                                                         : std::optional<Bytes>(found->second));
    };
    deps.nextFrame = [] { return Future<void>::value(); };
    deps.currentProfile = [this] {
      return Future<std::optional<authentication_controller::UserProfile>>::value(profile);
    };
    deps.worker = worker;
    deps.freeSpace = [this](const std::string& folder) -> std::optional<std::int64_t> {
      asked.push_back(folder);
      return freeSpace;
    };
    service = std::make_unique<ExportPdfService>(std::move(deps));
    service->onExportingChanged([this](bool v) { exportingChanges.push_back(v); });
  }
  ~ExportPdfServiceTest() override {
    service.reset();
    worker.reset();
    std::error_code ignored;
    fs::permissions(dir / "read only", fs::perms::owner_all, ignored);
    fs::remove_all(dir);
  }
  fs::path write(const Bytes& bytes) {
    auto path = dir / "out.pdf";
    writeFileReplacing(path.string(), bytes);
    return path;
  }

  // Until the worker has done what was queued: what the tests look at after an export is settled.
  void drainWorker() {
    auto done = worker->run([] { return true; });
    await(done, std::chrono::seconds(30));
  }

  fs::path dir;
  FreeDocument document;
  std::shared_ptr<platform::async::Worker> worker = std::make_shared<platform::async::Worker>("pdf");
  std::optional<std::int64_t> freeSpace;  // none: cannot be told
  std::vector<std::string> asked;         // the folders whose free space was asked
  std::map<std::string, Bytes> pictures;
  std::string failing;
  std::vector<std::string> captured;
  std::optional<authentication_controller::UserProfile> profile =
      authentication_controller::UserProfile{Tsid(1), " Ana", "Silva ", "ana@example.org", std::nullopt, std::nullopt};
  std::vector<bool> exportingChanges;
  std::unique_ptr<ExportPdfService> service;
};

TEST_F(ExportPdfServiceTest, PagesArePicturesInPointsAndAPageNotCapturedSaysWhichItIs) {
  pictures["42_page_0"] = solidPng(240, 360);
  pictures["42_page_1"] = solidPng(360, 240);
  std::vector<std::pair<std::size_t, std::size_t>> progress;
  ExportControl control;
  control.onPage = [&](std::size_t k, std::size_t n) {
    progress.emplace_back(k, n);
    EXPECT_TRUE(service->isExporting());
  };
  std::vector<ExportPage> pages{{800, 1200, true}, {1200, 800, false}, {400, 400, true}};
  auto bytes = await(service->buildPdfBytes(pages, PdfBuildStrategy::export_, document, control));
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(progress, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 3}, {2, 3}, {3, 3}}));
  EXPECT_EQ(exportProgressText(2, 3, false), "Page 2 of 3");
  EXPECT_EQ(exportProgressText(2, 3, true), "Página 2 de 3");
  EXPECT_EQ(exportingChanges, (std::vector<bool>{true, false}));
  EXPECT_EQ(captured, (std::vector<std::string>{"42_page_0", "42_page_1", "42_page_2"}));

  auto path = write(*bytes);
  auto info = output("pdfinfo -f 1 -l 3 '" + path.string() + "'");
  EXPECT_NE(info.find("Author: Ana Silva\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Page 1 size: 600 x 900 pts"), std::string::npos) << info;
  EXPECT_NE(info.find("Page 2 size: 900 x 600 pts"), std::string::npos) << info;
  EXPECT_NE(info.find("Page 3 size: 300 x 300 pts"), std::string::npos) << info;
  EXPECT_NE(output("pdftotext -f 3 -l 3 '" + path.string() + "' -").find("Error exporting page 3"), std::string::npos);
  EXPECT_EQ(output("pdftotext -f 1 -l 2 '" + path.string() + "' -").find("Error exporting"), std::string::npos);

  // Printed, the landscape page is still laid landscape; a capture that fails is a placeholder, not a failure.
  failing = "42_page_0";
  auto printed = await(service->buildPdfBytes(pages, PdfBuildStrategy::print, document));
  ASSERT_TRUE(printed.has_value());
  path = write(*printed);
  info = output("pdfinfo -f 1 -l 2 '" + path.string() + "'");
  EXPECT_NE(info.find("Page 2 size: 900 x 600 pts"), std::string::npos) << info;
  EXPECT_NE(output("pdftotext -f 1 -l 1 '" + path.string() + "' -").find("Error exporting page 1"), std::string::npos);
  EXPECT_FALSE(service->isExporting());
}

TEST_F(ExportPdfServiceTest, CancellingStopsBetweenPagesAndNoPagesGiveNothing) {
  ExportControl control;
  control.onPage = [&](std::size_t k, std::size_t) {
    if (k == 2) control.cancellation->cancel();
  };
  std::vector<ExportPage> pages{{800, 1200, true}, {800, 1200, true}, {800, 1200, true}};
  EXPECT_EQ(await(service->buildPdfBytes(pages, PdfBuildStrategy::export_, document, control)), std::nullopt);
  EXPECT_EQ(captured.size(), 2u) << "the page under way finishes, the next is not captured";
  EXPECT_FALSE(service->isExporting());

  captured.clear();
  exportingChanges.clear();
  EXPECT_EQ(await(service->buildPdfBytes({}, PdfBuildStrategy::export_, document)), std::nullopt);
  EXPECT_TRUE(captured.empty());
  EXPECT_TRUE(exportingChanges.empty());
}

TEST_F(ExportPdfServiceTest, TheAuthorIsTheUsersNameElseTheirAddressElseTheProduct) {
  using authentication_controller::UserProfile;
  struct Case {
    std::optional<UserProfile> profile;
    std::string author;
  };
  for (const auto& c : std::vector<Case>{
           {UserProfile{Tsid(1), "Ana", "", "a@b.c", std::nullopt, std::nullopt}, "Ana"},
           {UserProfile{Tsid(1), "", "Silva", "", std::nullopt, std::nullopt}, "Silva"},
           {UserProfile{Tsid(1), "", "", "a@b.c", std::nullopt, std::nullopt}, "a@b.c"},
           {UserProfile{Tsid(1), "", "", "", std::nullopt, std::nullopt}, "veltra"},
           {std::nullopt, "veltra"},
       }) {
    EXPECT_EQ(pdfAuthor(c.profile), c.author);
  }
  EXPECT_EQ(buildPageExportKey(Tsid(42), 0), "42_page_0");
}

TEST_F(ExportPdfServiceTest, SavingAppendsTheExtensionAsksBeforeReplacingAnUnseenFileAndLeavesNoTemporaryFile) {
  Bytes bytes{'%', 'P', 'D', 'F'};
  std::vector<std::string> asked;
  bool answer = false;
  auto confirm = [&](std::string path) {
    asked.push_back(path);
    return Future<bool>::value(answer);
  };
  auto base = (dir / "report").string();
  EXPECT_FALSE(await(savePdfAt(bytes, std::nullopt, confirm)));
  EXPECT_TRUE(fs::is_empty(dir)) << "a cancelled dialog writes nothing";

  EXPECT_TRUE(await(savePdfAt(bytes, base, confirm)));
  EXPECT_EQ(readFile(base + ".pdf"), "%PDF");
  EXPECT_TRUE(asked.empty()) << "nothing was there";

  // "report" chosen again: "report.pdf" was never shown to the user, so replacing it is asked.
  EXPECT_FALSE(await(savePdfAt(Bytes{'n', 'e', 'w'}, base, confirm)));
  EXPECT_EQ(asked, std::vector<std::string>{base + ".pdf"});
  EXPECT_EQ(readFile(base + ".pdf"), "%PDF") << "declined: the file stays";
  answer = true;
  EXPECT_TRUE(await(savePdfAt(Bytes{'n', 'e', 'w'}, base, confirm)));
  EXPECT_EQ(readFile(base + ".pdf"), "new");

  // A path the dialog showed with its ending is written as chosen: the dialog confirmed it.
  asked.clear();
  auto shown = (dir / "Final.Pdf").string();
  std::ofstream(shown) << "old";
  EXPECT_TRUE(await(savePdfAt(bytes, shown, confirm)));
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(readFile(shown), "%PDF");

  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Final.Pdf", "report.pdf"})) << "no temporary file is left";
  EXPECT_THROW(writeFileReplacing((dir / "missing" / "x.pdf").string(), bytes), std::runtime_error);
}

// Written to its file as the pages are captured: by the time page 3 is captured, page 1 is already on disk in the
// hidden temporary file, which is renamed over what was at the path once the PDF is whole.
TEST_F(ExportPdfServiceTest, PagesAreWrittenToTheFileAsTheyAreCapturedAndReplaceWhatWasThere) {
  if (!platform::pdf::testing::havePoppler()) GTEST_SKIP() << "poppler-utils missing (scripts/setup installs them)";
  for (int i = 0; i < 4; ++i) pictures["42_page_" + std::to_string(i)] = noisePng(300, 300, i);
  const auto path = dir / "plan.pdf";
  std::ofstream(path) << "old";
  std::vector<std::uintmax_t> onDisk;  // the temporary file's size as each page is announced
  ExportControl control;
  control.onPage = [&](std::size_t, std::size_t) {
    std::uintmax_t size = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.path().filename().string().starts_with(".plan.pdf.")) size = fs::file_size(entry.path());
    }
    onDisk.push_back(size);
    EXPECT_EQ(readFile(path), "old") << "the file is replaced only once the PDF is whole";
  };
  std::vector<ExportPage> pages(4, ExportPage{800, 800, true});
  EXPECT_TRUE(await(service->exportPdfTo(pages, PdfBuildStrategy::export_, document, path.string(), control),
                    std::chrono::seconds(30)));
  ASSERT_EQ(onDisk.size(), 4u);
  // A page of noise takes about its 270 KB of pixels.
  EXPECT_GT(onDisk[2], 200'000u) << "page 1 is on disk when page 3 is captured";
  EXPECT_GT(onDisk[3], onDisk[2]);
  EXPECT_EQ(namesIn(dir), std::vector<std::string>{"plan.pdf"}) << "no temporary file is left";
  EXPECT_EQ(asked, std::vector<std::string>{dir.string()});
  const auto info = output("pdfinfo '" + path.string() + "'");
  EXPECT_NE(info.find("Pages: 4"), std::string::npos) << info;
  EXPECT_NE(info.find("Author: Ana Silva"), std::string::npos) << info;
  const auto mode = fs::status(path).permissions();
  EXPECT_NE(mode & fs::perms::owner_read, fs::perms::none);
  EXPECT_NE(mode & fs::perms::group_read, fs::perms::none) << "readable as any new file, not private";
  EXPECT_FALSE(service->isExporting());
}

// A cancel ends the export at once wherever it is: waiting for the frame, capturing a page, or while the worker is
// busy drawing a page into the file (it is not waited for), and nothing is left in the folder, before or after the
// worker has done what it had in hand.
TEST_F(ExportPdfServiceTest, ACancelAtAnyPointEndsAtOnceAndLeavesNothing) {
  for (int i = 0; i < 6; ++i) pictures["42_page_" + std::to_string(i)] = noisePng(200, 200, i);
  enum class Where { frame, capture, drawing, lastPage };
  struct Case {
    const char* name;
    Where where;
  };
  for (const auto& c : std::vector<Case>{{"waiting for the frame", Where::frame},
                                         {"capturing page 3", Where::capture},
                                         {"drawing page 2 while page 3 is captured", Where::drawing},
                                         {"writing the last page", Where::lastPage}}) {
    SCOPED_TRACE(c.name);
    std::optional<platform::async::Completer<void>> frame;
    std::optional<platform::async::Completer<std::optional<Bytes>>> held;
    WorkerGate gate;
    ExportPdfService::Dependencies deps;
    deps.nextFrame = [&]() -> Future<void> {
      if (c.where != Where::frame) return Future<void>::value();
      frame.emplace();
      return frame->future();
    };
    deps.capture = [&](std::string key) -> Future<std::optional<Bytes>> {
      if (c.where == Where::capture && key == "42_page_2") {
        held.emplace();
        return held->future();
      }
      return Future<std::optional<Bytes>>::value(pictures.at(key));
    };
    deps.currentProfile = [] { return Future<std::optional<authentication_controller::UserProfile>>::value(std::nullopt); };
    deps.worker = worker;
    ExportPdfService own(std::move(deps));
    ExportControl control;
    control.onPage = [&](std::size_t k, std::size_t n) {
      // The worker is held before the page drawn next: the export then waits on it.
      if ((c.where == Where::drawing && k == 2) || (c.where == Where::lastPage && k == n)) gate.hold(*worker);
    };
    const auto path = dir / "cancelled.pdf";
    auto exported = own.exportPdfTo(std::vector<ExportPage>(6, ExportPage{400, 400, true}), PdfBuildStrategy::export_,
                                    document, path.string(), control);
    auto reached = [&] {
      switch (c.where) {
        case Where::frame: return frame.has_value();
        case Where::capture: return held.has_value();
        default: return gate.isHolding();
      }
    };
    loop.runUntil(reached, std::chrono::seconds(30));
    ASSERT_TRUE(reached());
    // What the worker finished before it was held is taken in: the export then waits where the case says.
    loop.runUntilIdle();
    EXPECT_FALSE(exported.isCompleted());
    control.cancellation->cancel();
    EXPECT_FALSE(await(exported, std::chrono::seconds(5)));
    EXPECT_FALSE(own.isExporting());
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{}) << "nothing left while the worker is still held";
    gate.release();
    if (held) held->complete(pictures.at("42_page_2"));
    if (frame) frame->complete();
    drainWorker();
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{}) << "nor once it has done";
  }
}

// The destination is checked before the work: a folder that cannot take a new file, or lacks room for a first
// estimate of the PDF (a blank page's size per page), fails at once in the user's words, with nothing captured.
TEST_F(ExportPdfServiceTest, ADestinationThatCannotTakeThePdfFailsBeforeAnyPageIsCaptured) {
  fs::create_directories(dir / "read only");
  std::ofstream(dir / "a file") << "x";
  fs::permissions(dir / "read only", fs::perms::owner_read | fs::perms::owner_exec);
  // Root writes into a folder without write permission; the kernel's own folders refuse it too.
  const fs::path readOnly = ::geteuid() == 0 ? fs::path("/sys") : dir / "read only";
  const std::vector<ExportPage> pages(10, ExportPage{800, 1200, true});
  const std::int64_t estimate = 10 * kFirstEstimatePageBytes;
  struct Case {
    const char* name;
    fs::path folder;
    std::optional<std::int64_t> free;
    const char* message;
  };
  for (const auto& c : std::vector<Case>{
           {"a missing folder", dir / "missing", std::nullopt, "does not exist"},
           {"a file for a folder", dir / "a file", std::nullopt, "does not exist"},
           {"a folder that refuses new files", readOnly, std::nullopt, "does not accept new files"},
           {"too little room", dir, estimate - 1, "not enough free space"},
       }) {
    SCOPED_TRACE(c.name);
    captured.clear();
    freeSpace = c.free;
    try {
      await(service->exportPdfTo(pages, PdfBuildStrategy::export_, document, (c.folder / "plan.pdf").string()));
      ADD_FAILURE() << "exported";
    } catch (const ExportPdfError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.folder.string()), std::string::npos) << e.what();
    }
    EXPECT_TRUE(captured.empty());
    EXPECT_FALSE(service->isExporting());
  }
  EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"a file", "read only"}));
  EXPECT_TRUE(fs::is_empty(dir / "read only"));

  // Room for the estimate is enough to start.
  freeSpace = estimate;
  captured.clear();
  EXPECT_TRUE(await(service->exportPdfTo(pages, PdfBuildStrategy::export_, document, (dir / "plan.pdf").string()),
                    std::chrono::seconds(60)));
  EXPECT_EQ(captured.size(), 10u);
}

// A disk that fills up while the PDF is written (here a limit on the size of the files this process writes, in
// a child process) fails the export in the user's words, leaves no temporary file, and keeps what was at the path.
TEST_F(ExportPdfServiceTest, ADiskThatFillsUpWhileWritingFailsAndLeavesNothing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int i = 0; i < 10; ++i) pictures["42_page_" + std::to_string(i)] = noisePng(300, 300, i);
  const auto path = dir / "full.pdf";
  std::ofstream(path) << "kept";
  auto child = [&] {
        // Past the limit a write fails with EFBIG, as a full disk fails with ENOSPC.
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{600'000, 600'000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        int code = 0;
        try {
          await(service->exportPdfTo(std::vector<ExportPage>(10, ExportPage{400, 400, true}), PdfBuildStrategy::export_,
                                     document, path.string()),
                std::chrono::seconds(60));
          code = 2;  // written
        } catch (const ExportPdfError& e) {
          if (std::string(e.what()) != "The disk became full while the PDF was written; nothing was saved.") code = 3;
          std::fprintf(stderr, "%s\n", e.what());
        } catch (const std::exception& e) {
          std::fprintf(stderr, "other failure: %s\n", e.what());
          code = 4;
        }
        drainWorker();
        if (namesIn(dir) != std::vector<std::string>{"full.pdf"}) code = 5;
        if (readFile(path) != "kept") code = 6;
        if (service->isExporting()) code = 7;
        std::fflush(stderr);
        ::_exit(code);  // no exit handlers, no sanitizer leak pass in the child
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "The disk became full");
  EXPECT_EQ(namesIn(dir), std::vector<std::string>{"full.pdf"});
  EXPECT_EQ(readFile(path), "kept");
}

}  // namespace
}  // namespace veltra::document_manager
