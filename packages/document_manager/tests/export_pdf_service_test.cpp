// Exporting a document's pages to PDF without a display: captured pictures, pages that could not be captured,
// orientation for export and print, the author, progress and cancelling, and saving under a temporary name.

#include "veltra/document_manager/free_document/service/export_pdf/export_pdf_service.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "veltra/platform/async/test_support.h"
#include "veltra/platform/pdf/testing/pdf_test_support.h"

namespace veltra::document_manager {
namespace {

namespace fs = std::filesystem;
using platform::async::Future;

Bytes solidPng(int width, int height) { return platform::pdf::testing::solidPng(width, height, 0.2, 0.6, 0.2); }
std::string output(const std::string& command) { return platform::pdf::testing::commandOutput(command); }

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
    deps.worker = std::make_shared<platform::async::Worker>("pdf");
    service = std::make_unique<ExportPdfService>(std::move(deps));
    service->onExportingChanged([this](bool v) { exportingChanges.push_back(v); });
  }
  ~ExportPdfServiceTest() override {
    service.reset();
    fs::remove_all(dir);
  }
  fs::path write(const Bytes& bytes) {
    auto path = dir / "out.pdf";
    writeFileReplacing(path.string(), bytes);
    return path;
  }

  fs::path dir;
  FreeDocument document;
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
    if (k == 2) control.cancelled->store(true);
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

}  // namespace
}  // namespace veltra::document_manager
