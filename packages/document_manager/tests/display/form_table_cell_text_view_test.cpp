// A table cell that only shows its value paints the text itself: left in the cell after its start room, centred on
// the row, cut with an ellipsis before the end room, at a size that no text changes; the probe reads its text.
// A column's grid paints such cells with no widget each, pixel for pixel as the cell widget would.

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <gdk/gdk.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "veltra/core/shared/theme/theme_provider.h"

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

// The table's cells settings: a painted value is written at their size and placed by their alignment.
TEST(FormCellTexts, APaintedValueTakesTheTablesCellsSizeAndAlignment) {
  cellTextTesting::initToolkit();
  core::installTheme(gdk_screen_get_default());
  constexpr int kWidth = 200, kHeight = 52;
  Gtk::Window window;
  Gtk::Label host;
  window.add(host);
  window.show_all();
  auto inkFor = [&](double size, TextAlign alignment) {
    FormCellPaint paint;
    paint.setTextLook(size, alignment);
    paint.bind(0, "Ana", {});
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, kWidth, kHeight);
    auto cr = Cairo::Context::create(surface);
    cr->set_source_rgb(1, 1, 1);
    cr->paint();
    paint.paint(cr, 0, kWidth, kHeight, host);
    surface->flush();
    const std::string png = ::testing::TempDir() + "form_cell_text_look.png";
    surface->write_to_png(png);
    return inkOf(png, kWidth, kHeight);
  };
  const CellInk left = inkFor(14, TextAlign::left);
  ASSERT_TRUE(left.any());
  EXPECT_GE(left.left, 10);
  EXPECT_LE(left.left, 13) << "left: after the start room";
  const CellInk right = inkFor(14, TextAlign::right);
  ASSERT_TRUE(right.any());
  EXPECT_GE(right.right, kWidth - 4 - 4) << "right: up to the end room";
  EXPECT_GT(right.left, kWidth / 2);
  const CellInk centred = inkFor(14, TextAlign::center);
  ASSERT_TRUE(centred.any());
  EXPECT_NEAR((centred.left + centred.right) / 2.0, (10 + kWidth - 4) / 2.0, 4) << "centre: between the rooms";
  const CellInk large = inkFor(28, TextAlign::left);
  ASSERT_TRUE(large.any());
  EXPECT_GT(large.bottom - large.top, 1.6 * (left.bottom - left.top)) << "the size is the table's";
  EXPECT_GT(large.right - large.left, 1.6 * (left.right - left.left));
  window.remove();
}

// Two columns side by side, as a form's table lays them out: one gives every row a cell widget, the other paints its
// rows with the column's painter. Each row is a case: a text and a look.
TEST(FormCellTexts, ACellPaintedByItsColumnLooksLikeTheCellWidgetItReplaces) {
  cellTextTesting::initToolkit();
  core::installTheme(gdk_screen_get_default());
  constexpr int kWidth = 150, kRowHeight = 52;
  struct Case {
    std::string what, text;
    FormTableCellLook look;
  };
  const std::vector<Case> cases{
      {"a short value", "Ana", {}},
      {"nothing", "", {}},
      {"a value cut at the end", std::string(60, 'W') + " end", {}},
      {"its row lit", "2026", {true, false, false}},
      {"the selected cell", "Contract term", {true, true, true}},
      {"the last column", "Last", {false, false, true}},
      {"accents and a digit", "Jo\xc3\xa3o 9", {false, true, false}},
  };
  auto styled = [&] {
    platform::ui::DataGridStyle style;
    style.rowHeight = kRowHeight;
    style.headerHeight = 0;
    style.minColumnWidth = kWidth;
    style.outlineWidth = 0;
    style.lineWidth = 0;
    return style;
  };
  auto paint = std::make_shared<FormCellPaint>();
  auto* widgets = Gtk::make_managed<platform::ui::DataGrid>(
      [&](std::size_t row, std::size_t, Gtk::Widget* recycled) -> Gtk::Widget* {
        auto* cell = dynamic_cast<FormTableCell*>(recycled);
        if (!cell) cell = Gtk::make_managed<FormTableCell>();
        cell->text()->set_text(cases.at(row).text);
        cell->setLook(cases.at(row).look);
        cell->show_all();
        return cell;
      },
      [](std::size_t) -> Gtk::Widget* { return nullptr; }, styled());
  platform::ui::DataGrid* painted = nullptr;
  painted = Gtk::make_managed<platform::ui::DataGrid>(
      [&](std::size_t row, std::size_t, Gtk::Widget*) -> Gtk::Widget* {
        paint->bind(row, cases.at(row).text, cases.at(row).look);
        return nullptr;
      },
      [](std::size_t) -> Gtk::Widget* { return nullptr; }, styled());
  painted->setCellPainter([&](const Cairo::RefPtr<Cairo::Context>& cr, std::size_t row, std::size_t, double w,
                              double h, Gtk::Widget&) { paint->paint(cr, row, w, h, painted->body()); });
  painted->setCellText([&](std::size_t row, std::size_t) { return paint->text(row); });
  Gtk::Window window;
  Gtk::Box columns(Gtk::ORIENTATION_HORIZONTAL, 0);
  for (auto* grid : {widgets, painted}) {
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    column->get_style_context()->add_class("form-table-column");
    platform::ui::DataGridColumn c;
    c.width = kWidth;
    c.resizable = false;
    grid->setColumns({c});
    grid->setRowCount(cases.size());
    grid->set_size_request(kWidth, kRowHeight * static_cast<int>(cases.size()));
    column->pack_start(*grid, false, false);
    columns.pack_start(*column, false, false);
  }
  window.add(columns);
  window.show_all();
  ASSERT_TRUE(cellTextTesting::iterateFrames(window, 3));
  for (std::size_t r = 0; r < cases.size(); ++r) {
    ASSERT_NE(widgets->cellContent(r, 0), nullptr) << cases[r].what;
    EXPECT_EQ(painted->cellContent(r, 0), nullptr) << cases[r].what << ": painted, not a widget";
    EXPECT_EQ(painted->paintedText(r, 0).value_or("?"), cases[r].text) << cases[r].what;
  }

  // The window drawn off screen, as a frame draws it; each column's rows compared pixel by pixel.
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, window.get_allocated_width(),
                                             window.get_allocated_height());
  {
    auto cr = Cairo::Context::create(surface);
    gtk_widget_draw(GTK_WIDGET(window.gobj()), cr->cobj());
  }
  surface->flush();
  auto at = [&](int x, int y) {
    return reinterpret_cast<const std::uint32_t*>(surface->get_data() +
                                                  static_cast<std::ptrdiff_t>(y) * surface->get_stride())[x];
  };
  int wx = 0, wy = 0, px = 0, py = 0;
  ASSERT_TRUE(widgets->translate_coordinates(window, 0, 0, wx, wy));
  ASSERT_TRUE(painted->translate_coordinates(window, 0, 0, px, py));
  ASSERT_EQ(painted->get_allocated_height(), kRowHeight * static_cast<int>(cases.size()));
  for (std::size_t r = 0; r < cases.size(); ++r) {
    int differ = 0, inked = 0;
    const std::uint32_t ground = at(px + kWidth / 2, py + static_cast<int>(r) * kRowHeight + 3);
    for (int y = 0; y < kRowHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const int row = static_cast<int>(r) * kRowHeight + y;
        const std::uint32_t mine = at(px + x, py + row);
        if (mine != at(wx + x, wy + row)) ++differ;
        if (mine != ground) ++inked;
      }
    EXPECT_EQ(differ, 0) << cases[r].what;
    EXPECT_GT(inked, cases[r].text.empty() ? kWidth : kWidth + kRowHeight)
        << cases[r].what << ": the borders and text drawn";
  }

  // The probe reports the painted cells' texts where they are, as it does a widget's.
  std::set<std::string> probed;
  const nlohmann::json windows = platform::ui::describeWindows();
  for (const auto& shown : windows["windows"])
    for (const auto& w : shown["widgets"])
      if (w.value("type", "") == "PaintedCell") probed.insert(w.value("text", ""));
  for (const auto& c : cases) EXPECT_TRUE(probed.count(c.text)) << c.what;
  window.remove();
}

}  // namespace
}  // namespace veltra::document_manager
