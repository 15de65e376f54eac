// PDF documents built into memory and read back with poppler's tools: page sizes in points, the author, pictures
// fitted whole, the crossed box with its text, and the errors.

#include "veltra/platform/pdf/pdf_document.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "veltra/platform/async/test_support.h"
#include "veltra/platform/pdf/testing/pdf_test_support.h"

namespace veltra::platform::pdf {
namespace {

namespace fs = std::filesystem;

using testing::havePoppler;
using testing::solidPng;
std::string output(const std::string& command) { return testing::commandOutput(command); }

class PdfDocumentTest : public ::testing::Test {
 protected:
  PdfDocumentTest() : dir(fs::temp_directory_path() / ("veltra_pdf_" + std::to_string(::getpid()))) {
    fs::create_directories(dir);
  }
  ~PdfDocumentTest() override { fs::remove_all(dir); }
  fs::path write(const Bytes& bytes) {
    auto path = dir / "out.pdf";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  // The colour of one pixel of page `page` rastered at 72 dpi (one pixel per point).
  std::array<int, 3> pixel(const fs::path& pdf, int page, int x, int y) {
    auto prefix = dir / ("page" + std::to_string(page));
    output("pdftoppm -r 72 -png -singlefile -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" +
           pdf.string() + "' '" + prefix.string() + "'");
    cairo_surface_t* s = cairo_image_surface_create_from_png((prefix.string() + ".png").c_str());
    std::array<int, 3> rgb{-1, -1, -1};
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
      cairo_surface_flush(s);
      auto* data = cairo_image_surface_get_data(s);
      auto stride = cairo_image_surface_get_stride(s);
      auto* p = reinterpret_cast<std::uint32_t*>(data + y * stride) + x;
      rgb = {int((*p >> 16) & 0xff), int((*p >> 8) & 0xff), int(*p & 0xff)};
    }
    cairo_surface_destroy(s);
    return rgb;
  }
  fs::path dir;
};

TEST(PdfGeometry, PicturesFitWholeAndPagesTurnToTheirOrientation) {
  struct Case {
    double iw, ih, pw, ph, x, y, scale;
  };
  for (const auto& c : std::vector<Case>{{300, 400, 600, 800, 0, 0, 2},
                                         {400, 300, 600, 800, 0, 175, 1.5},
                                         {2526, 1785, 595, 842, 0, 210.77, 595.0 / 2526}}) {
    auto at = fitContain(c.iw, c.ih, c.pw, c.ph);
    EXPECT_NEAR(at.scale, c.scale, 1e-9);
    EXPECT_NEAR(at.x, c.x, 0.01);
    EXPECT_NEAR(at.y, c.y, 0.01);
  }
  Bytes any{1};
  EXPECT_EQ(orientedSize(PdfPage{595, 842, false, any, ""}), (PageSize{842, 595}));
  EXPECT_EQ(orientedSize(PdfPage{842, 595, true, any, ""}), (PageSize{595, 842}));
  EXPECT_EQ(orientedSize(PdfPage{842, 595, true, std::nullopt, ""}), (PageSize{842, 595}))
      << "a page without a picture keeps its format";
}

TEST_F(PdfDocumentTest, PagesKeepTheirSizesAuthorPicturesAndPlaceholders) {
  PdfContent content;
  content.author = "Ana O'Neill \"Silva\"";
  content.pages.push_back(PdfPage{595, 842, true, solidPng(300, 400, 1, 0, 0), ""});
  content.pages.push_back(PdfPage{595, 842, false, solidPng(400, 300, 0, 0, 1), ""});
  content.pages.push_back(PdfPage{400, 300, true, std::nullopt, "Error exporting page 3"});
  auto bytes = buildPdf(content);
  ASSERT_GT(bytes.size(), 5u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 5), "%PDF-");
  if (!havePoppler()) GTEST_SKIP() << "poppler-utils is not installed (scripts/setup installs it)";

  auto path = write(bytes);
  auto info = (output("pdfinfo -f 1 -l 3 '" + path.string() + "'"));
  EXPECT_NE(info.find("Author: Ana O'Neill \"Silva\""), std::string::npos) << info;
  EXPECT_NE(info.find("Pages: 3"), std::string::npos) << info;
  EXPECT_NE(info.find("Page 1 size: 595 x 842 pts"), std::string::npos) << info;
  EXPECT_NE(info.find("Page 2 size: 842 x 595 pts"), std::string::npos) << info;
  EXPECT_NE(info.find("Page 3 size: 400 x 300 pts"), std::string::npos) << info;
  EXPECT_NE(output("pdftotext -f 3 -l 3 '" + path.string() + "' -").find("Error exporting page 3"), std::string::npos);

  // Page 1: 300 x 400 scaled by 595/300 is 793 high, centred: white bands of 24.5 points above and below.
  EXPECT_EQ(pixel(path, 1, 297, 421), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(pixel(path, 1, 297, 10), (std::array<int, 3>{255, 255, 255}));
  EXPECT_EQ(pixel(path, 1, 297, 835), (std::array<int, 3>{255, 255, 255}));
  // Page 2, landscape 842 x 595: the 400 x 300 picture fills the height, 793 wide, centred.
  EXPECT_EQ(pixel(path, 2, 421, 297), (std::array<int, 3>{0, 0, 255}));
  EXPECT_EQ(pixel(path, 2, 10, 297), (std::array<int, 3>{255, 255, 255}));
  // Page 3: the box fills the short page; its diagonal from the top left corner is drawn in blue grey, the
  // space beside it is blank.
  EXPECT_LT(pixel(path, 3, 40, 30)[0], 200) << "on the diagonal";
  EXPECT_EQ(pixel(path, 3, 40, 150), (std::array<int, 3>{255, 255, 255})) << "beside it";
}

TEST_F(PdfDocumentTest, BadPagesAreClearErrors) {
  struct Case {
    const char* name;
    PdfContent content;
    const char* message;
  };
  Bytes notPng{'n', 'o', 't'};
  for (const auto& c : std::vector<Case>{
           {"no pages", {"a", {}}, "at least one page"},
           {"not a png", {"a", {PdfPage{595, 842, true, solidPng(2, 2, 0, 0, 0), ""}, PdfPage{595, 842, true, notPng, ""}}},
            "page 2 is not a PNG"},
           {"no size", {"a", {PdfPage{0, 842, true, std::nullopt, "x"}}}, "Page 1 has no size"},
       }) {
    SCOPED_TRACE(c.name);
    try {
      buildPdf(c.content);
      ADD_FAILURE() << "built";
    } catch (const PdfError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

// Pages reach the sink as they are added, not at the end: a long document never sits whole in memory. A sink
// that refuses (a full disk) fails the page under way and is not called again, even when the writer is dropped.
TEST_F(PdfDocumentTest, PagesGoToTheSinkAsTheyAreAddedAndARefusingSinkFailsThePage) {
  Bytes written;
  std::vector<std::size_t> afterPage;
  {
    PdfWriter writer("Ana", [&](const std::uint8_t* data, std::size_t size) {
      written.insert(written.end(), data, data + size);
      return true;
    });
    for (int i = 0; i < 3; ++i) {
      writer.addPage(PdfPage{595, 842, true, solidPng(600, 800, 0.1 * i, 0.5, 0.2), ""});
      afterPage.push_back(written.size());
    }
    writer.finish();
  }
  ASSERT_EQ(afterPage.size(), 3u);
  EXPECT_GT(afterPage[0], 1000u) << "the first page's picture is written with it";
  EXPECT_GT(afterPage[1], afterPage[0]);
  EXPECT_GT(afterPage[2], afterPage[1]);
  EXPECT_GT(written.size(), afterPage[2]) << "the end follows the last page";
  if (havePoppler()) {
    auto info = output("pdfinfo '" + write(written).string() + "'");
    EXPECT_NE(info.find("Pages: 3"), std::string::npos) << info;
    EXPECT_NE(info.find("Author: Ana"), std::string::npos) << info;
  }

  struct Case {
    const char* name;
    std::size_t refuseAfter;  // bytes taken before the sink refuses
    int failingPage;          // the page whose addPage fails, from 1; 0: finish fails
  };
  for (const auto& c : std::vector<Case>{{"at once", 0, 1}, {"in the second page", afterPage[0] + 10, 2},
                                         {"at the end", afterPage[2], 0}}) {
    SCOPED_TRACE(c.name);
    std::size_t taken = 0;
    int callsAfterRefusal = 0;
    bool refused = false;
    int failedAt = -1;
    {
      PdfWriter writer("Ana", [&](const std::uint8_t*, std::size_t size) {
        if (refused) ++callsAfterRefusal;
        if (taken + size > c.refuseAfter) {
          refused = true;
          return false;
        }
        taken += size;
        return true;
      });
      try {
        for (int i = 0; i < 3; ++i) {
          failedAt = i + 1;
          writer.addPage(PdfPage{595, 842, true, solidPng(600, 800, 0.1 * i, 0.5, 0.2), ""});
        }
        failedAt = 0;
        writer.finish();
        failedAt = -1;
      } catch (const PdfError& e) {
        EXPECT_NE(std::string(e.what()).find("error while writing"), std::string::npos) << e.what();
      }
    }
    EXPECT_EQ(failedAt, c.failingPage);
    EXPECT_TRUE(refused);
    EXPECT_EQ(callsAfterRefusal, 0);
  }
}

TEST(PdfWorker, ABuildRunsOnTheWorkerAndReturnsItsBytesToTheLoop) {
  auto clock = std::make_shared<async::FakeClock>();
  async::Loop loop{clock};
  async::Loop::Scope scope{loop};
  async::Worker worker("pdf");
  PdfContent content{"a", {PdfPage{100, 100, true, std::nullopt, "x"}}};
  auto built = buildPdfOnWorker(worker, content);
  loop.runUntil([&] { return built.isCompleted(); }, std::chrono::seconds(20));
  ASSERT_TRUE(built.isCompleted());
  auto bytes = built.result();
  ASSERT_GT(bytes.size(), 5u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 5), "%PDF-");
  PdfContent bad{"a", {}};
  auto failed = buildPdfOnWorker(worker, bad);
  loop.runUntil([&] { return failed.isCompleted(); }, std::chrono::seconds(20));
  EXPECT_THROW(failed.result(), PdfError);
}

}  // namespace
}  // namespace veltra::platform::pdf
