// The name the file printer proposes for a printed document.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "veltra/platform/ui/print_pdf.h"

namespace veltra::platform::ui {
namespace {

// The printer adds the format's extension itself: a job named after its PDF file is proposed once with it, not twice.
TEST(PrintFileBaseName, TheJobsPdfExtensionIsLeftToThePrinter) {
  struct Case {
    std::string job;
    std::string proposed;
  };
  const std::vector<Case> cases{
      {"Match sheet - 0.pdf", "Match sheet - 0"},
      {"REPORT.PDF", "REPORT"},
      {"Notes.Pdf", "Notes"},
      {"Plan", "Plan"},
      {"archive.pdf.zip", "archive.pdf.zip"},
      {".pdf", ".pdf"},  // nothing would be left of the name
      {"twice.pdf.pdf", "twice.pdf"},
  };
  for (const auto& c : cases) EXPECT_EQ(printFileBaseName(c.job), c.proposed) << c.job;
}

}  // namespace
}  // namespace veltra::platform::ui
