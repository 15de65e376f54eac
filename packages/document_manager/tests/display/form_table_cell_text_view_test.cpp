// A table cell that only shows its value paints the text itself: left in the cell after its start room, centred on
// the row, cut with an ellipsis before the end room, at a size that no text changes; the probe reads its text.

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <string>

#include "veltra/document_manager/form_document/table/form_table_view.h"
#include "veltra/platform/ui/testing.h"
#include "veltra/platform/ui/widget_probe.h"

namespace veltra::document_manager {
namespace {

namespace cellTextTesting = platform::ui::testing;

// Where a snapshot of the cell has ink unlike the pixel at (4, 4): the columns and rows that hold any.
struct CellInk {
  int left = -1, right = -1, top = -1, bottom = -1;
  bool any() const { return left >= 0; }
};

CellInk inkOf(const std::string& png, int width, int height) {
  cellTextTesting::PngPixels pixels(png);
  CellInk ink;
  if (!pixels.ok()) return ink;
  const std::uint32_t ground = pixels.at(4, 4);
  // The cell's own left and bottom lines are not text.
  for (int y = 1; y < height - 2; ++y) {
    for (int x = 2; x < width - 1; ++x) {
      if (pixels.at(x, y) == ground) continue;
      if (!ink.any()) ink = {x, x, y, y};
      ink.left = std::min(ink.left, x);
      ink.right = std::max(ink.right, x);
      ink.top = std::min(ink.top, y);
      ink.bottom = std::max(ink.bottom, y);
    }
  }
  return ink;
}

TEST(FormCellTexts, AShownValueIsPaintedInItsCellAtASizeNoTextChanges) {
  cellTextTesting::initToolkit();
  constexpr int kWidth = 150, kHeight = 52;
  Gtk::Window window;
  auto* cell = Gtk::make_managed<FormTableCell>();
  cell->set_size_request(kWidth, kHeight);
  window.add(*cell);
  window.show_all();
  ASSERT_NE(cell->text(), nullptr);
  int minimum = 0, natural = 0;
  cell->text()->get_preferred_width(minimum, natural);
  const int emptyWidth = natural;

  struct Case {
    std::string what, text;
    bool inked;
    int rightAtMost;  // the last column the text may reach
  };
  const std::string longText(300, 'W');
  const Case cases[] = {
      {"nothing", "", false, 0},
      {"a short value", "Ana", true, kWidth / 2},
      {"a value wider than the cell", longText, true, kWidth - 4 - 1},
  };
  for (const auto& c : cases) {
    cell->text()->set_text(c.text);
    ASSERT_TRUE(cellTextTesting::iterateFrames(window, 2));
    const auto* probed = static_cast<const char*>(g_object_get_data(G_OBJECT(cell->text()->gobj()),
                                                                     platform::ui::kShownTextKey));
    EXPECT_EQ(std::string(probed ? probed : ""), c.text) << c.what;
    cell->text()->get_preferred_width(minimum, natural);
    EXPECT_EQ(natural, emptyWidth) << c.what << ": the text changed the cell's size";
    EXPECT_EQ(cell->get_allocated_width(), kWidth) << c.what;

    const std::string png = ::testing::TempDir() + "form_cell_text.png";
    ASSERT_TRUE(cellTextTesting::snapshot(*cell, png));
    const CellInk ink = inkOf(png, kWidth, kHeight);
    ASSERT_EQ(ink.any(), c.inked) << c.what;
    if (!c.inked) continue;
    EXPECT_GE(ink.left, 10) << c.what << ": drawn in the start room";
    EXPECT_LE(ink.left, 13) << c.what << ": not left-aligned";
    EXPECT_LE(ink.right, c.rightAtMost) << c.what;
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0, kHeight / 2.0, 4) << c.what << ": not centred on the row";
  }
  // The long value is cut, not wrapped: one line.
  cell->text()->set_text(longText);
  ASSERT_TRUE(cellTextTesting::iterateFrames(window, 2));
  const std::string png = ::testing::TempDir() + "form_cell_text_long.png";
  ASSERT_TRUE(cellTextTesting::snapshot(*cell, png));
  const CellInk ink = inkOf(png, kWidth, kHeight);
  EXPECT_LT(ink.bottom - ink.top, kHeight / 2);
  EXPECT_GT(ink.right, kWidth / 2) << "the cut line fills the cell";
  window.remove();
}

}  // namespace
}  // namespace veltra::document_manager
