// The data grid in a real window over 2,000 rows: only the rows on screen get cell widgets, the same widgets
// show other rows as the body scrolls, clicks and keys move the current cell, a header border drag shares width
// with the neighbours, a header drag moves a column, and rows inserted in place show at once.

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "veltra/platform/ui/data_grid.h"
#include "veltra/platform/ui/testing.h"
#include "veltra/platform/ui/widget_probe.h"

namespace veltra::platform::ui {
namespace {

namespace ut = testing;

constexpr double kRow = 24;
constexpr int kBodyHeight = 240;  // ten rows

struct DataGridWindow : ::testing::Test {
  static void SetUpTestSuite() { ut::initToolkit(); }

  DataGridWindow() {
    for (int i = 0; i < 2000; ++i) names.push_back("r" + std::to_string(i));
    DataGridStyle style;
    style.rowHeight = kRow;
    style.headerHeight = 30;
    style.showVerticalScroll = true;
    style.currentRowColor = 0xFFDDEEFF;
    grid = std::make_unique<DataGrid>(
        [this](std::size_t row, std::size_t column, Gtk::Widget* recycled) -> Gtk::Widget* {
          auto* label = dynamic_cast<Gtk::Label*>(recycled);
          if (!label) {
            label = Gtk::make_managed<Gtk::Label>();
            built.insert(label);
          }
          label->set_text(grid->columns()[column].field + ":" + names.at(row));
          return label;
        },
        [this](std::size_t column) { return Gtk::make_managed<Gtk::Label>(grid->columns()[column].field); }, style);
    grid->setColumns({{"a", 120, true}, {"b", 120, true}, {"c", 120, true}});
    grid->setRowCount(names.size());
    grid->setRowColor([](std::size_t row) -> std::optional<std::uint32_t> {
      return row % 2 ? std::optional<std::uint32_t>(0xFFF3F5F8) : std::nullopt;
    });
    grid->onActiveCellChanged = [this](DataGrid::Cell cell) { active.push_back(cell); };
    grid->onColumnsResized = [this](const std::vector<double>& widths) { resized = widths; };
    grid->onColumnMoved = [this](std::size_t from, std::size_t to) { moves.emplace_back(from, to); };
    grid->set_size_request(360 + static_cast<int>(DataGridStyle::kScrollBarWidth), 30 + kBodyHeight);
    window.add(*grid);
    window.show_all();
    ut::iterateUntil([&] { return grid->body().get_allocated_height() == kBodyHeight && grid->shownRows().size() > 0; });
    ut::iterateFrames(window, 2);
  }
  ~DataGridWindow() override {
    window.remove();
    grid.reset();
    ut::drain();
  }

  std::string shownText(std::size_t row, std::size_t column) {
    auto* label = dynamic_cast<Gtk::Label*>(grid->cellWidget(row, column));
    return label ? std::string(label->get_text()) : std::string("(none)");
  }
  void scrollTo(double offset) {
    grid->setScrollOffset(offset);
    ut::iterateFrames(window, 1);
  }

  Gtk::Window window;
  std::vector<std::string> names;
  std::unique_ptr<DataGrid> grid;
  std::set<Gtk::Widget*> built;
  std::vector<DataGrid::Cell> active;
  std::optional<std::vector<double>> resized;
  std::vector<std::pair<std::size_t, std::size_t>> moves;
};

TEST_F(DataGridWindow, ScrollingTwoThousandRowsReusesTheWidgetsOfTheRowsOnScreen) {
  ASSERT_EQ(grid->shownRows(), (data_grid::RowSpan{0, 10}));
  EXPECT_EQ(built.size(), 30u);
  EXPECT_EQ(shownText(0, 0), "a:r0");
  EXPECT_EQ(shownText(9, 2), "c:r9");
  EXPECT_EQ(grid->cellWidget(10, 0), nullptr);

  // Down the whole table, half a row and more at a time: each step shows the rows under the offset and builds no
  // widget beyond those of eleven rows (one partly shown at each end).
  std::size_t maxShown = 0;
  for (double offset = 0; offset <= 2000 * kRow; offset += 7.5 * kRow + 3) {
    scrollTo(offset);
    const auto span = grid->shownRows();
    maxShown = std::max(maxShown, span.size());
    const auto top = static_cast<std::size_t>(std::floor(grid->scrollOffset() / kRow));
    ASSERT_EQ(span.first, top) << offset;
    ASSERT_EQ(shownText(top, 1), "b:r" + std::to_string(top)) << offset;
    ASSERT_EQ(shownText(span.last - 1, 2), "c:r" + std::to_string(span.last - 1)) << offset;
  }
  EXPECT_LE(maxShown, 11u);
  EXPECT_LE(built.size(), 33u);
  // The end: the last row's bottom at the body's bottom.
  EXPECT_DOUBLE_EQ(grid->scrollOffset(), 2000 * kRow - kBodyHeight);
  EXPECT_EQ(grid->shownRows().last, 2000u);
  EXPECT_EQ(shownText(1999, 0), "a:r1999");

  // The body takes the wheel and the keys too.
  scrollTo(0);
  grid->grab_focus();
  ut::activate(window);
  ut::pressKey(window, GDK_KEY_Page_Down);
  ut::iterateFrames(window, 1);
  EXPECT_DOUBLE_EQ(grid->scrollOffset(), kBodyHeight);
  EXPECT_EQ(shownText(10, 0), "a:r10");
  EXPECT_TRUE(grid->scrollBar().get_visible());
  EXPECT_EQ(grid->scrollBar().get_allocated_width(), static_cast<int>(DataGridStyle::kScrollBarWidth));

  const std::string dir = "build/test/data-grid";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(ut::snapshot(window, dir + "/scrolled.png"));
}

TEST_F(DataGridWindow, ClicksAndTheKeyTableMoveTheCurrentCell) {
  scrollTo(100 * kRow);
  ut::click(*grid->cellWidget(103, 1));
  ut::drain();
  ASSERT_EQ(active, (std::vector<DataGrid::Cell>{{103, 1}}));
  EXPECT_EQ(grid->currentCell(), (DataGrid::Cell{103, 1}));

  grid->grab_focus();
  ut::activate(window);
  struct Step {
    guint key;
    GdkModifierType modifiers;
    DataGrid::Cell expected;
  };
  const auto none = GdkModifierType(0);
  const Step steps[] = {
      {GDK_KEY_Right, none, {103, 2}},  {GDK_KEY_Right, none, {103, 2}},          {GDK_KEY_Tab, none, {104, 0}},
      {GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK, {103, 2}}, {GDK_KEY_Down, none, {104, 2}}, {GDK_KEY_Home, none, {104, 0}},
  };
  for (const auto& step : steps) {
    ut::pressKey(window, step.key, step.modifiers);
    ut::drain();
    EXPECT_EQ(grid->currentCell(), step.expected) << gdk_keyval_name(step.key);
  }
  EXPECT_EQ(active.back(), (DataGrid::Cell{104, 0}));

  // Moving to a row off screen scrolls it into view.
  ut::pressKey(window, GDK_KEY_End, GDK_CONTROL_MASK);
  ut::iterateFrames(window, 1);
  EXPECT_EQ(grid->currentCell(), (DataGrid::Cell{1999, 2}));
  EXPECT_EQ(grid->shownRows().last, 2000u);

  // A binding replaces the default one; Enter edits, Enter again ends editing and moves down.
  int custom = 0;
  grid->bindKey(GDK_KEY_Tab, none, [&custom](DataGrid&) { return ++custom > 0; });
  ut::pressKey(window, GDK_KEY_Tab);
  ut::drain();
  EXPECT_EQ(custom, 1);
  EXPECT_EQ(grid->currentCell(), (DataGrid::Cell{1999, 2}));
  grid->setCurrentCell(DataGrid::Cell{5, 0});
  ut::pressKey(window, GDK_KEY_Return);
  ut::drain();
  EXPECT_TRUE(grid->editing());
  ut::pressKey(window, GDK_KEY_Return);
  ut::drain();
  EXPECT_FALSE(grid->editing());
  EXPECT_EQ(grid->currentCell(), (DataGrid::Cell{6, 0}));
}

TEST_F(DataGridWindow, HeaderDragsResizeByNeighboursAndMoveColumns) {
  // The border between a and b, dragged 60 right: a grows, b gives down to its minimum and c gives the rest.
  ut::drag(grid->header(), 120, 15, grid->header(), 180, 15);
  ut::iterateFrames(window, 1);
  ASSERT_TRUE(resized.has_value());
  EXPECT_NEAR((*resized)[0], 180, 1);
  EXPECT_NEAR((*resized)[1], 80, 1);
  EXPECT_NEAR((*resized)[2], 100, 1);
  EXPECT_NEAR(grid->widths()[0] + grid->widths()[1] + grid->widths()[2], 360, 1e-9);
  EXPECT_EQ(grid->cellWidget(0, 1)->get_allocated_width(), 80);
  EXPECT_TRUE(moves.empty());

  // Column c, dragged by the middle of its header to the far left, becomes the first; the cells follow.
  ut::drag(grid->header(), 310, 15, grid->header(), 5, 15);
  ut::iterateFrames(window, 1);
  ASSERT_EQ(moves, (std::vector<std::pair<std::size_t, std::size_t>>{{2, 0}}));
  EXPECT_EQ(grid->columns()[0].field, "c");
  EXPECT_EQ(shownText(0, 0), "c:r0");
  EXPECT_EQ(shownText(0, 1), "a:r0");

  // An unmovable column stays where it is.
  auto columns = grid->columns();
  for (auto& c : columns) c.movable = false;
  grid->setColumns(columns);
  ut::iterateFrames(window, 1);
  ut::drag(grid->header(), 40, 15, grid->header(), 340, 15);
  ut::iterateFrames(window, 1);
  EXPECT_EQ(moves.size(), 1u);
  EXPECT_EQ(grid->columns()[0].field, "c");
}

TEST_F(DataGridWindow, RowsAndColumnsChangeInPlace) {
  grid->setCurrentCell(DataGrid::Cell{3, 1}, false);
  names.insert(names.begin(), {"new0", "new1"});
  grid->insertRows(0, 2);
  ut::iterateFrames(window, 1);
  EXPECT_EQ(grid->rowCount(), 2002u);
  EXPECT_EQ(shownText(0, 0), "a:new0");
  EXPECT_EQ(shownText(2, 0), "a:r0");
  // The current cell stays on its row.
  EXPECT_EQ(grid->currentCell(), (DataGrid::Cell{5, 1}));

  names.erase(names.begin(), names.begin() + 3);
  grid->removeRows(0, 3);
  ut::iterateFrames(window, 1);
  EXPECT_EQ(shownText(0, 2), "c:r1");
  EXPECT_EQ(grid->currentCell(), (DataGrid::Cell{2, 1}));

  grid->insertColumn(0, {"rowSelect", 50, false, false, false, 50});
  grid->insertColumn(4, {"narrow", 30});
  ut::iterateFrames(window, 1);
  // Never narrower than its minimum, the grid's unless it has its own; the columns on the right show their own
  // cells.
  EXPECT_DOUBLE_EQ(grid->columns()[0].width, 50);
  EXPECT_DOUBLE_EQ(grid->columns()[4].width, 80);
  EXPECT_EQ(shownText(0, 4), "narrow:r1");
  grid->removeColumn(4);
  EXPECT_EQ(shownText(0, 0), "rowSelect:r1");
  EXPECT_EQ(shownText(0, 1), "a:r1");
  EXPECT_EQ(grid->currentCell(), (DataGrid::Cell{2, 2}));
  grid->removeColumn(0);
  ut::iterateFrames(window, 1);
  EXPECT_EQ(shownText(0, 0), "a:r1");
  EXPECT_EQ(grid->currentCell(), (DataGrid::Cell{2, 1}));

  // Rows removed under the current cell clear it.
  grid->removeRows(1, 5);
  EXPECT_FALSE(grid->currentCell().has_value());
}

TEST_F(DataGridWindow, ThePointerIsFollowedOverCellsAcrossAScrollAndOutOfTheBody) {
  std::vector<std::optional<DataGrid::Cell>> heard;
  grid->onHoveredCellChanged = [&heard](std::optional<DataGrid::Cell> cell) { heard.push_back(cell); };
  // Points of the body (its own coordinates) and the cell each is over; the same cell twice is told once.
  struct Point {
    double x, y;
    std::optional<DataGrid::Cell> over;
  };
  const Point points[] = {
      {10, 5, DataGrid::Cell{0, 0}},
      {130, 2 * kRow + 3, DataGrid::Cell{2, 1}},
      {131, 2 * kRow + 9, DataGrid::Cell{2, 1}},
      {359, kBodyHeight - 1, DataGrid::Cell{9, 2}},
  };
  for (const auto& point : points) {
    ut::hover(grid->body(), point.x, point.y);
    EXPECT_EQ(grid->hoveredCell(), point.over) << point.x << "," << point.y;
  }
  EXPECT_EQ(heard.size(), 3u);
  // The rows move under a pointer that stays: it is over the row now there.
  scrollTo(40 * kRow);
  EXPECT_EQ(grid->hoveredCell(), (DataGrid::Cell{49, 2}));
  // Motion over a cell's widget is placed by the screen's coordinates.
  ut::hover(*grid->cellWidget(43, 1));
  EXPECT_EQ(grid->hoveredCell(), (DataGrid::Cell{43, 1}));
  ut::leave(grid->body(), 10, 5);
  EXPECT_FALSE(grid->hoveredCell().has_value());
  ASSERT_FALSE(heard.empty());
  EXPECT_FALSE(heard.back().has_value());
  // Rows removed from under the pointer's cell leave nothing hovered.
  ut::hover(grid->body(), 10, kBodyHeight - 1);
  ASSERT_EQ(grid->hoveredCell(), (DataGrid::Cell{49, 0}));
  names.resize(45);
  grid->setRowCount(45);
  ut::iterateFrames(window, 1);
  EXPECT_TRUE(!grid->hoveredCell() || grid->hoveredCell()->row < 45);
}

// A grid given its height builds the rows in view before it is shown, so that they are realized with it; once
// laid out, an allocation unlike the height asked for shows the rows it holds.
TEST(DataGridBuilding, TheRowsInViewAreBuiltBeforeTheGridIsShownAndTheAllocationCorrectsTheGuess) {
  ut::initToolkit();
  struct Case {
    int requested;  // the grid's height asked for, header included (30)
    int given;      // the body's height the window gives
    std::size_t beforeShown, afterShown;
  };
  const Case cases[] = {{30 + 240, 240, 10, 10}, {30 + 120, 240, 5, 10}, {-1, 240, 0, 10}};
  for (const auto& c : cases) {
    std::size_t built = 0;
    DataGridStyle style;
    style.rowHeight = kRow;
    style.headerHeight = 30;
    auto grid = std::make_unique<DataGrid>(
        [&built](std::size_t row, std::size_t, Gtk::Widget* recycled) -> Gtk::Widget* {
          auto* label = dynamic_cast<Gtk::Label*>(recycled);
          if (!label) {
            label = Gtk::make_managed<Gtk::Label>();
            ++built;
          }
          label->set_text(std::to_string(row));
          return label;
        },
        [](std::size_t) { return Gtk::make_managed<Gtk::Label>("h"); }, style);
    grid->set_size_request(240, c.requested);
    grid->setColumns({{"a", 240}});
    grid->setRowCount(500);
    EXPECT_EQ(grid->shownRows().size(), c.beforeShown) << c.requested;
    EXPECT_EQ(built, c.beforeShown) << c.requested;
    Gtk::Window window;
    window.set_default_size(240, 30 + c.given);
    window.add(*grid);
    window.show_all();
    ut::iterateUntil([&] { return grid->body().get_allocated_height() == c.given && grid->shownRows().size() > 0; });
    ut::iterateFrames(window, 2);
    EXPECT_EQ(grid->shownRows(), (data_grid::RowSpan{0, c.afterShown})) << c.requested;
    for (std::size_t r = 0; r < c.afterShown; ++r) {
      auto* label = dynamic_cast<Gtk::Label*>(grid->cellWidget(r, 0));
      ASSERT_NE(label, nullptr) << r;
      EXPECT_EQ(label->get_text(), std::to_string(r));
      EXPECT_EQ(label->get_allocation().get_y(), static_cast<int>(r * kRow)) << r;
    }
    EXPECT_EQ(built, c.afterShown) << c.requested;
    window.remove();
    grid.reset();
    ut::drain();
  }
}

// A grid whose bar is hidden scrolls all the same, and tells of it through its adjustment; a bar shown later stands
// where the body is scrolled to, over the rows it holds, and moves the body when dragged.
TEST(DataGridScrolling, ABarShownAfterTheGridScrolledFollowsItAndMovesIt) {
  ut::initToolkit();
  DataGridStyle style;
  style.rowHeight = kRow;
  style.headerHeight = 30;
  style.showVerticalScroll = false;
  auto grid = std::make_unique<DataGrid>(
      [](std::size_t row, std::size_t, Gtk::Widget* recycled) -> Gtk::Widget* {
        auto* label = dynamic_cast<Gtk::Label*>(recycled);
        if (!label) label = Gtk::make_managed<Gtk::Label>();
        label->set_text(std::to_string(row));
        return label;
      },
      [](std::size_t) { return Gtk::make_managed<Gtk::Label>("h"); }, style);
  grid->set_size_request(240 + static_cast<int>(DataGridStyle::kScrollBarWidth), 30 + kBodyHeight);
  grid->setColumns({{"a", 240}});
  grid->setRowCount(500);
  int told = 0;
  grid->scrollAdjustment()->signal_value_changed().connect([&told] { ++told; });
  Gtk::Window window;
  window.add(*grid);
  window.show_all();
  ut::iterateUntil([&] { return grid->body().get_allocated_height() == kBodyHeight && grid->shownRows().size() > 0; });
  ut::iterateFrames(window, 2);
  EXPECT_FALSE(grid->scrollBar().get_visible());

  auto shows = [&](std::size_t row) {
    auto* label = dynamic_cast<Gtk::Label*>(grid->cellWidget(row, 0));
    return grid->shownRows().first == row && label && label->get_text() == std::to_string(row);
  };
  grid->setScrollOffset(50 * kRow);
  ut::iterateFrames(window, 1);
  EXPECT_TRUE(shows(50));
  EXPECT_DOUBLE_EQ(grid->scrollAdjustment()->get_value(), 50 * kRow);
  EXPECT_EQ(told, 1);

  style.showVerticalScroll = true;
  grid->setStyle(style);
  ut::iterateFrames(window, 2);
  ASSERT_TRUE(grid->scrollBar().get_visible());
  auto bar = grid->scrollBar().get_adjustment();
  EXPECT_DOUBLE_EQ(bar->get_value(), 50 * kRow);
  EXPECT_DOUBLE_EQ(bar->get_upper(), 500 * kRow);
  EXPECT_DOUBLE_EQ(bar->get_page_size(), kBodyHeight);
  EXPECT_TRUE(shows(50));

  // The bar dragged: the body follows.
  bar->set_value(120 * kRow);
  ut::iterateFrames(window, 1);
  EXPECT_DOUBLE_EQ(grid->scrollOffset(), 120 * kRow);
  EXPECT_TRUE(shows(120));
  EXPECT_EQ(told, 2);

  // Hidden again, the bar still stands where the body does.
  style.showVerticalScroll = false;
  grid->setStyle(style);
  grid->setScrollOffset(10 * kRow);
  ut::iterateFrames(window, 1);
  EXPECT_TRUE(shows(10));
  EXPECT_DOUBLE_EQ(bar->get_value(), 10 * kRow);
  window.remove();
  grid.reset();
  ut::drain();
}

// Cells their builder gives no widget are painted by the caller in the grid's own place of them: one light widget a
// cell, drawn between the row's colour and the lines, scrolled with the rows, carrying the cell's tooltip until a
// widget takes the place again.
TEST(DataGridPainting, CellsWithoutWidgetsArePaintedInTheirPlacesAndScrollWithTheRows) {
  ut::initToolkit();
  bool widgets = false;  // column b built as labels too
  DataGridStyle style;
  style.rowHeight = kRow;
  style.headerHeight = 30;
  style.lineColor = 0xFF000000;
  auto grid = std::make_unique<DataGrid>(
      [&widgets](std::size_t row, std::size_t column, Gtk::Widget* recycled) -> Gtk::Widget* {
        if (column == 1 && !widgets) return nullptr;
        auto* label = dynamic_cast<Gtk::Label*>(recycled);
        if (!label) label = Gtk::make_managed<Gtk::Label>();
        label->set_text(std::to_string(row));
        return label;
      },
      [](std::size_t) { return Gtk::make_managed<Gtk::Label>("h"); }, style);
  // Each painted row in its own colour, told by its row; the size painted is the cell's.
  auto colourOf = [](std::size_t row) -> std::uint32_t { return 0x200000u * static_cast<std::uint32_t>(row % 7 + 1) + 0x40; };
  std::vector<std::pair<double, double>> sizes;
  grid->setCellPainter([&](const Cairo::RefPtr<Cairo::Context>& cr, std::size_t row, std::size_t column, double w,
                           double h, Gtk::Widget& place) {
    EXPECT_EQ(column, 1u);
    const std::uint32_t c = colourOf(row);
    cr->set_source_rgb(((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
    cr->rectangle(0, 0, w, h);
    cr->fill();
    sizes.emplace_back(w, h);
    place.set_tooltip_text("row " + std::to_string(row));
  });
  grid->set_size_request(240, 30 + 240);
  grid->setColumns({{"a", 120}, {"b", 120}});
  grid->setRowCount(100);
  Gtk::Window window;
  window.add(*grid);
  window.show_all();
  ut::iterateUntil([&] { return grid->body().get_allocated_height() == 240; });
  ut::iterateFrames(window, 2);

  const std::string dir = "build/test/data-grid";
  std::filesystem::create_directories(dir);
  for (double offset : {0.0, 30 * kRow + 5}) {
    grid->setScrollOffset(offset);
    ut::iterateFrames(window, 2);
    const std::string path = dir + "/painted-" + std::to_string(static_cast<int>(offset)) + ".png";
    ASSERT_TRUE(ut::snapshot(window, path));
    ut::PngPixels png(path);
    ASSERT_TRUE(png.ok());
    const auto span = grid->shownRows();
    for (std::size_t row = span.first + 1; row + 1 < span.last; ++row) {
      const int y = 30 + static_cast<int>(std::lround(static_cast<double>(row) * kRow - offset + kRow / 2));
      EXPECT_EQ(png.at(180, y), colourOf(row)) << offset << " row " << row;
      // The row's line is drawn over what the cell painted.
      const int line = 30 + static_cast<int>(std::lround(static_cast<double>(row + 1) * kRow - offset)) - 1;
      EXPECT_EQ(png.at(180, line), 0x000000u) << offset << " row " << row;
      Gtk::Widget* place = grid->cellWidget(row, 1);
      ASSERT_NE(place, nullptr);
      EXPECT_FALSE(place->get_has_window());
      EXPECT_EQ(place->get_tooltip_text(), "row " + std::to_string(row));
    }
  }
  ASSERT_FALSE(sizes.empty());
  for (const auto& [w, h] : sizes) {
    EXPECT_DOUBLE_EQ(w, 120);
    EXPECT_NEAR(h, kRow, 1);
  }
  // The column given widgets again: the labels show and the painted tooltip is not theirs.
  widgets = true;
  grid->refresh();
  ut::iterateFrames(window, 2);
  const std::size_t row = grid->shownRows().first + 1;
  auto* label = dynamic_cast<Gtk::Label*>(grid->cellWidget(row, 1));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->get_text(), std::to_string(row));
  EXPECT_FALSE(label->get_has_tooltip());
  // Over the label's cell the body answers with no tooltip of its own: the painted one went with the painting.
  const auto origin = grid->cellOrigin(row, 1);
  ASSERT_TRUE(origin);
  GtkTooltip* tooltip = GTK_TOOLTIP(g_object_new(GTK_TYPE_TOOLTIP, nullptr));
  gboolean answered = TRUE;
  g_signal_emit_by_name(grid->body().gobj(), "query-tooltip", static_cast<int>(origin->first) + 60,
                        static_cast<int>(origin->second + kRow / 2), FALSE, tooltip, &answered);
  g_object_unref(tooltip);
  EXPECT_FALSE(answered);
  // The label has the cell's place and size.
  int lx = 0, ly = 0;
  ASSERT_TRUE(label->translate_coordinates(grid->body(), 0, 0, lx, ly));
  EXPECT_EQ(lx, 120);
  EXPECT_EQ(ly, static_cast<int>(std::lround(origin->second)));
  EXPECT_EQ(label->get_allocated_width(), 120);
  EXPECT_NEAR(label->get_allocated_height(), kRow, 1);
  window.remove();
  grid.reset();
  ut::drain();
}


// A small grid whose cells are painted by the caller: text laid out by Pango over a half-transparent tint (painted
// twice it would show darker), row colours, the current row's colour and the lines.
struct PaintedGrid {
  explicit PaintedGrid(std::function<Gtk::Widget*(std::size_t, std::size_t, Gtk::Widget*)> cells = {}) {
    DataGridStyle style;
    style.rowHeight = 23.5;  // rows that do not end on whole pixels
    style.headerHeight = 30;
    style.lineColor = 0xFF4A5A6A;
    style.lineWidth = 1;
    style.currentRowColor = 0xFFDDEEFF;
    grid = std::make_unique<DataGrid>(
        [this, cells](std::size_t row, std::size_t column, Gtk::Widget* recycled) -> Gtk::Widget* {
          ++builds;
          return cells ? cells(row, column, recycled) : nullptr;
        },
        [](std::size_t) { return Gtk::make_managed<Gtk::Label>("h"); }, style);
    grid->setRowColor([](std::size_t row) -> std::optional<std::uint32_t> {
      return row % 3 == 1 ? std::optional<std::uint32_t>(0xFFF3E0C8) : std::nullopt;
    });
    grid->setCellPainter([this](const Cairo::RefPtr<Cairo::Context>& cr, std::size_t row, std::size_t column,
                                double w, double h, Gtk::Widget& place) {
      ++paints;
      cr->set_source_rgba(0.1, 0.3, 0.8, 0.35);
      cr->rectangle(2, 2, w * 0.5, h - 4);
      cr->fill();
      PangoLayout* layout = pango_cairo_create_layout(cr->cobj());
      const std::string text = "cell " + std::to_string(row) + "/" + std::to_string(column) + " with a long tail";
      pango_layout_set_text(layout, text.c_str(), -1);
      cr->set_source_rgb(0.1, 0.1, 0.1);
      cr->move_to(4, 2);
      pango_cairo_show_layout(cr->cobj(), layout);
      g_object_unref(layout);
      if (row % 2) place.set_tooltip_text("tip " + std::to_string(row) + "/" + std::to_string(column));
      else if (place.get_has_tooltip()) place.set_has_tooltip(false);
    });
    grid->set_size_request(300, 30 + 160);
    grid->setColumns({{"a", 90}, {"b", 110}, {"c", 100}});
    grid->setRowCount(40);
    window.add(*grid);
    window.show_all();
    ut::iterateUntil([&] { return grid->body().get_allocated_height() == 160; });
    ut::iterateFrames(window, 2);
  }
  ~PaintedGrid() {
    window.remove();
    grid.reset();
    ut::drain();
  }
  // The grid's pixels as the window shows them on the screen, and as drawn off screen.
  std::vector<std::uint32_t> onScreen() {
    ut::iterateFrames(window, 2);
    const int w = grid->get_allocated_width(), h = grid->get_allocated_height();
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(window.get_window()->gobj(), grid->get_allocation().get_x(),
                                                 grid->get_allocation().get_y(), w, h);
    std::vector<std::uint32_t> out;
    if (!shot) return out;
    const int stride = gdk_pixbuf_get_rowstride(shot), channels = gdk_pixbuf_get_n_channels(shot);
    const guchar* data = gdk_pixbuf_get_pixels(shot);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const guchar* p = data + y * stride + x * channels;
        out.push_back((std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2]);
      }
    g_object_unref(shot);
    return out;
  }
  std::vector<std::uint32_t> offScreen(const std::string& name) {
    ut::iterateFrames(window, 2);
    const std::string dir = "build/test/data-grid";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/" + name + ".png";
    std::vector<std::uint32_t> out;
    if (!ut::snapshot(*grid, path)) return out;
    ut::PngPixels png(path);
    for (int y = 0; y < grid->get_allocated_height(); ++y)
      for (int x = 0; x < grid->get_allocated_width(); ++x) out.push_back(png.at(x, y));
    return out;
  }
  // The body's point in the middle of a cell on screen.
  std::pair<double, double> middleOf(std::size_t row, std::size_t column) {
    auto origin = grid->cellOrigin(row, column);
    return {origin->first + grid->columns()[column].width / 2, origin->second + grid->style().rowHeight / 2};
  }

  Gtk::Window window;
  std::unique_ptr<DataGrid> grid;
  int builds = 0;
  int paints = 0;
};

std::size_t differing(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

// The body paints cells that have no widget with no widget of their own, and they look exactly as they did when
// each had its place: on the screen and off it, scrolled to a row's middle, with the current row's colour.
TEST(DataGridPainting, CellsPaintedByTheBodyLookLikeTheirPlacesPixelForPixel) {
  ut::initToolkit();
  PaintedGrid painted;
  painted.grid->setScrollOffset(3 * 23.5 + 7);
  painted.grid->setCurrentCell(DataGrid::Cell{5, 1}, false);
  ut::iterateFrames(painted.window, 2);
  EXPECT_TRUE(painted.grid->body().get_children().empty()) << "no widget for a painted cell";
  EXPECT_GT(painted.paints, 0);
  const auto byBody = painted.onScreen();
  const auto byBodyOff = painted.offScreen("body-painted");
  ASSERT_FALSE(byBody.empty());
  ASSERT_FALSE(byBodyOff.empty());
  const auto span = painted.grid->shownRows();
  ASSERT_GE(span.size(), 7u);

  // Each shown cell asked for: each is drawn by a place of its own, the way every cell was drawn before.
  std::size_t places = 0;
  for (std::size_t r = span.first; r < span.last; ++r)
    for (std::size_t c = 0; c < 3; ++c) {
      Gtk::Widget* place = painted.grid->cellWidget(r, c);
      ASSERT_NE(place, nullptr);
      EXPECT_FALSE(place->get_has_window());
      ++places;
    }
  EXPECT_EQ(painted.grid->body().get_children().size(), places);
  const auto byPlaces = painted.onScreen();
  const auto byPlacesOff = painted.offScreen("place-painted");
  EXPECT_EQ(differing(byBody, byPlaces), 0u) << "on screen";
  EXPECT_EQ(differing(byBodyOff, byPlacesOff), 0u) << "off screen";
  std::set<std::uint32_t> colours(byBody.begin(), byBody.end());
  EXPECT_TRUE(colours.contains(0xDDEEFFu)) << "the current row";
  EXPECT_TRUE(colours.contains(0x4A5A6Au)) << "the lines";
  EXPECT_TRUE(colours.contains(0xF3E0C8u)) << "a row's colour";
}

// A painted cell has no widget, yet the pointer's hover, a press and the painter's tooltip reach the caller; the
// cell being edited gets the builder's widget, sized to the cell, and is painted again once the editing ends.
TEST(DataGridPainting, APaintedCellIsHoveredPressedAndToldAboutAndBecomesAWidgetWhileEdited) {
  ut::initToolkit();
  DataGrid* shown = nullptr;
  Gtk::Label* editor = nullptr;
  PaintedGrid painted([&](std::size_t row, std::size_t column, Gtk::Widget* recycled) -> Gtk::Widget* {
    const auto current = shown ? shown->currentCell() : std::nullopt;
    if (!shown || !shown->editing() || current != DataGrid::Cell{row, column}) return nullptr;
    auto* entry = dynamic_cast<Gtk::Label*>(recycled);
    if (!entry) entry = Gtk::make_managed<Gtk::Label>();
    entry->set_text("edit " + std::to_string(row));
    editor = entry;
    return entry;
  });
  DataGrid& grid = *painted.grid;
  shown = &grid;
  std::vector<std::optional<DataGrid::Cell>> hovered;
  std::vector<DataGrid::Cell> active;
  grid.onHoveredCellChanged = [&](std::optional<DataGrid::Cell> cell) { hovered.push_back(cell); };
  grid.onActiveCellChanged = [&](DataGrid::Cell cell) { active.push_back(cell); };
  ASSERT_TRUE(grid.body().get_children().empty());

  auto [hx, hy] = painted.middleOf(2, 1);
  ut::hover(grid.body(), hx, hy);
  ASSERT_FALSE(hovered.empty());
  EXPECT_EQ(hovered.back(), (DataGrid::Cell{2, 1}));
  auto [cx, cy] = painted.middleOf(3, 2);
  ut::click(grid.body(), cx, cy);
  ASSERT_EQ(active, (std::vector<DataGrid::Cell>{{3, 2}}));
  EXPECT_TRUE(grid.body().get_children().empty()) << "a press makes no widget";

  // The tooltip the painter left on a cell is the one the body shows over it; a cell with none shows none.
  struct TipCase {
    std::size_t row, column;
    bool shows;
  };
  for (const TipCase& c : std::vector<TipCase>{{1, 0, true}, {2, 0, false}, {3, 2, true}}) {
    auto [x, y] = painted.middleOf(c.row, c.column);
    GtkTooltip* tooltip = GTK_TOOLTIP(g_object_new(GTK_TYPE_TOOLTIP, nullptr));
    gboolean answered = FALSE;
    g_signal_emit_by_name(grid.body().gobj(), "query-tooltip", static_cast<int>(x), static_cast<int>(y), FALSE,
                          tooltip, &answered);
    g_object_unref(tooltip);
    EXPECT_EQ(static_cast<bool>(answered), c.shows) << c.row << "/" << c.column;
  }
  EXPECT_TRUE(grid.body().get_children().empty()) << "a tooltip makes no widget";

  // A running program's probe reports the painted cells as the body's children, where their places were.
  {
    const auto shownCells = grid.shownRows().size() * 3;
    const nlohmann::json described = describeWindows();
    std::vector<nlohmann::json> cells;
    for (const auto& window : described["windows"])
      for (const auto& w : window["widgets"])
        if (w.value("type", "") == "PaintedCell") cells.push_back(w);
    ASSERT_EQ(cells.size(), shownCells);
    int bx = 0, by = 0;
    ASSERT_TRUE(grid.body().translate_coordinates(painted.window, 0, 0, bx, by));
    int wx = 0, wy = 0;
    painted.window.get_window()->get_origin(wx, wy);
    const auto origin = grid.cellOrigin(1, 0);
    const auto reported = std::find_if(cells.begin(), cells.end(), [&](const nlohmann::json& c) {
      return c.value("x", -1) == wx + bx + static_cast<int>(std::lround(origin->first)) &&
             c.value("y", -1) == wy + by + static_cast<int>(std::lround(origin->second));
    });
    ASSERT_NE(reported, cells.end());
    EXPECT_EQ(reported->value("w", 0), 90);
    EXPECT_EQ(reported->value("tooltip", ""), "tip 1/0");
    for (const auto& c : cells) EXPECT_EQ(c.value("parent", -1), cells.front().value("parent", -2));
  }

  // Editing the current cell builds its widget alone, in the cell's place and size.
  grid.setEditing(true);
  grid.refresh();
  ut::iterateFrames(painted.window, 2);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(grid.cellContent(3, 2), editor);
  EXPECT_EQ(grid.cellWidget(3, 2), editor);
  EXPECT_EQ(grid.cellContent(3, 1), nullptr);
  EXPECT_EQ(grid.body().get_children().size(), 1u);
  int ex = 0, ey = 0;
  ASSERT_TRUE(editor->translate_coordinates(grid.body(), 0, 0, ex, ey));
  const auto origin = grid.cellOrigin(3, 2);
  EXPECT_EQ(ex, static_cast<int>(std::lround(origin->first)));
  EXPECT_EQ(ey, static_cast<int>(std::lround(origin->second)));
  EXPECT_EQ(editor->get_allocated_width(), 100);
  EXPECT_NEAR(editor->get_allocated_height(), 23.5, 1);
  EXPECT_TRUE(editor->get_mapped());
  const auto whileEditing = painted.onScreen();
  {
    // Under the widget the row's colour (the current row's), over it the row's line and the column's.
    const int gw = grid.get_allocated_width();
    int bx = 0, by = 0;
    ASSERT_TRUE(grid.body().translate_coordinates(grid, 0, 0, bx, by));
    const int left = bx + ex, top = by + ey, h = editor->get_allocated_height();
    auto at = [&](int x, int y) { return whileEditing.at(static_cast<std::size_t>(y * gw + x)); };
    EXPECT_EQ(at(left + 2, top + 2), 0xDDEEFFu);
    EXPECT_EQ(at(left + 50, top + h - 1), 0x4A5A6Au);
    EXPECT_EQ(at(left - 1, top + h / 2), 0x4A5A6Au) << "the line between columns b and c";
  }

  // Editing ended: the cell is painted again, as it was before it was edited.
  const int paintsBefore = painted.paints;
  grid.setEditing(false);
  grid.refresh();
  ut::iterateFrames(painted.window, 2);
  EXPECT_EQ(grid.cellContent(3, 2), nullptr);
  EXPECT_TRUE(grid.body().get_children().empty());
  EXPECT_GT(painted.paints, paintsBefore);
  const auto after = painted.onScreen();
  EXPECT_GT(differing(whileEditing, after), 0u);
  // The same grid never edited, at the same offset and cell, shows the same pixels.
  PaintedGrid fresh;
  fresh.grid->setScrollOffset(grid.scrollOffset());
  fresh.grid->setCurrentCell(DataGrid::Cell{3, 2}, false);
  ut::iterateFrames(fresh.window, 2);
  ut::hover(fresh.grid->body(), hx, hy);
  EXPECT_EQ(differing(after, fresh.onScreen()), 0u);
}

}  // namespace
}  // namespace veltra::platform::ui
