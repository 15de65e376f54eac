// The page canvas in a real window over an editor on a real encrypted file: an A4 template with four boxes on one
// page. Clicks, Shift- and Control-clicks and a band select; a drag, a handle, the multiple selection's border and
// its corner handle each end in one stored edit that undo reverts; the grid moves in whole steps, a guideline pulls
// a box onto another's edge, and a drop below the last page adds one page.

#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../template_format_editor_fixture.h"
#include "veltra/document_manager/free_document/bloc/template_format_arrangement_events.h"
#include "veltra/document_manager/free_document/working_area/scrollable_area.h"
#include "veltra/document_manager/free_document/working_area/working_area.h"
#include <gtkmm/label.h>
#include "veltra/platform/ui/frame_clock.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::document_manager::working_area {
namespace {

namespace ut = platform::ui::testing;
using namespace editor_testing;
using persistence::testing::DaoTest;

const Tsid kLeft(101), kRight(102), kLow(103), kBottom(104), kStray(105), kAbsurd(106);

class CanvasWindow : public DaoTest {
 protected:
  static void SetUpTestSuite() { ut::initToolkit(); }
  template <class F>
  auto run(F f) {
    return inWindow(host, all(), f);
  }

  CanvasWindow() {
    references = testing::localReferences(host, locator, kFixtureUser);
    service = testing::testFreeDocumentService(host, locator, references,
                                               [this] { return Future<Tsid>::value(Tsid(++lastId)); });
    // The right box sits a third of a pixel lower than the left one: close enough for a guideline to pull it.
    // The absurd one is as a damaged file could hold it: far too wide to come from a gesture.
    model = storeFixtureTemplate([this](auto f) { return run(f); }, service, {true},
                                 {fixtureCell(101, Rect::fromLTWH(100, 100, 120, 40), 0),
                                  fixtureCell(102, Rect::fromLTWH(300, 100.3, 120, 40), 0),
                                  fixtureCell(103, Rect::fromLTWH(100, 300, 150, 60), 0),
                                  fixtureCell(104, Rect::fromLTWH(100, 1040, 100, 40), 0),
                                  fixtureCell(105, Rect::fromLTWH(100, 100, 100, 40), 7)},
                                 {fixtureCell(106, Rect::fromLTWH(100, 500, 1e9, 40), 0)});
  }

  void SetUp() override {
    DaoTest::SetUp();
    editor = std::make_unique<FixtureEditor>(documents, service);
    editor->add<ShowFixtureModel>(model);
    ASSERT_TRUE(until([&] { return editor->state().isFormatting(); }));
    // Free mode without guidelines unless a case asks for them.
    editor->add<UpdateGrid>(true);
    editor->add<ToggleGuidelines>();
    ASSERT_TRUE(until([&] { return !editor->state().gridEnabled() && !editor->state().guidelinesEnabled(); }));
    area = std::make_unique<ScrollableArea>(*editor);
    window.set_default_size(1000, 760);
    window.add(*area);
    window.show_all();
    ASSERT_TRUE(until([&] { return area->get_allocated_width() > 900 && area->contentRectOf(kLeft).has_value(); }));
    ut::iterateFrames(window, 3);
  }
  void TearDown() override {
    window.remove();
    area.reset();
    ut::drain();
    if (editor) inWindow(host, all(), [&] { return editor->close(); });
    editor.reset();
    DaoTest::TearDown();
  }

  bool until(ut::Condition done) { return ut::iterateWithUntil([this] { return host.loop.runOnce(); }, done); }
  void settleAll() {
    ut::iterateUntilQuiet(host.loop, 800);
  }
  void settleBriefly() {
    ut::iterateUntilQuiet(host.loop, 400);
  }

  // A point of the element's body, in the layout's own (viewport) coordinates.
  Point at(Tsid id, double dx, double dy) {
    const Rect r = *area->contentRectOf(id);
    return layoutPoint({r.left + dx, r.top + dy});
  }
  Point layoutPoint(Point content) {
    return {content.x - area->get_hadjustment()->get_value(), content.y - area->get_vadjustment()->get_value()};
  }
  void click(Point p, GdkModifierType modifiers = GdkModifierType(0)) {
    ut::click(area->layout(), p.x, p.y, modifiers);
    settleBriefly();
  }
  void drag(Point from, Point by) {
    ut::drag(area->layout(), from.x, from.y, area->layout(), from.x + by.x, from.y + by.y);
    settleBriefly();
  }
  std::vector<Tsid> selected() { return editor->state().selectedElementIds(); }
  Rect shownRect(Tsid id) { return editor->state().model().topLevelElements.find(id)->ptr->rect; }
  std::int64_t shownPage(Tsid id) { return editor->state().model().topLevelElements.find(id)->ptr->pageIndex; }
  std::string storedRect(Tsid id) {
    return testing::storedValueText(
        sql("SELECT rect FROM document_manager__free_doc_elements WHERE id = " + id.toDecimal()).rows.at(0).values.at(0));
  }
  std::size_t entries() { return documents->changeStack().undoQueue().size(); }
  void undo() {
    const auto before = entries();
    documents->requestUndo();
    ASSERT_TRUE(until([&] { return entries() + 1 == before; }));
    settleAll();
  }
  std::string shot(const std::string& name) {
    const std::string dir = std::string(VELTRA_SOURCE_DIR) + "/build/test/working-area";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/" + name + ".png";
    ut::iterateFrames(window, 3);
    EXPECT_TRUE(ut::snapshot(window, path)) << path;
    return path;
  }

  platform::async::Loop::Scope scope{host.loop};
  platform::locator::Locator locator;
  std::shared_ptr<artifacts_references::ReferencesService> references;
  std::shared_ptr<FreeDocumentServicePrivate> service;
  std::shared_ptr<DocumentService> documents = std::make_shared<DocumentService>();
  std::shared_ptr<const FormatBlocModel> model;
  std::unique_ptr<FixtureEditor> editor;
  std::unique_ptr<ScrollableArea> area;
  Gtk::Window window;
  std::int64_t lastId = 5000;
};

void expectRect(const Rect& actual, const Rect& expected, const char* label) {
  EXPECT_NEAR(actual.left, expected.left, 1e-6) << label;
  EXPECT_NEAR(actual.top, expected.top, 1e-6) << label;
  EXPECT_NEAR(actual.width(), expected.width(), 1e-6) << label;
  EXPECT_NEAR(actual.height(), expected.height(), 1e-6) << label;
}

TEST_F(CanvasWindow, ClicksModifierClicksAndTheBandSelect) {
  ASSERT_EQ(area->pageViewCount(), 1u);
  click(at(kLeft, 20, 20));
  ASSERT_TRUE(until([&] { return selected() == std::vector<Tsid>{kLeft}; }));
  shot("single-selection");

  click(at(kRight, 20, 20), GDK_SHIFT_MASK);
  ASSERT_TRUE(until([&] { return selected() == (std::vector<Tsid>{kLeft, kRight}); }));
  ASSERT_TRUE(area->selectionBox().has_value());
  shot("multiple-selection");

  // A plain click on a selected element inside the border keeps only that one.
  click(at(kRight, 10, 10));
  ASSERT_TRUE(until([&] { return selected() == std::vector<Tsid>{kRight}; }));

  // Control-click on the only selected element clears the selection; on one of three it keeps the other two.
  click(at(kRight, 30, 20), GDK_CONTROL_MASK);
  ASSERT_TRUE(until([&] { return selected().empty(); }));
  for (Tsid id : {kLeft, kRight, kLow}) click(at(id, 5, 5), GDK_SHIFT_MASK);
  ASSERT_TRUE(until([&] { return selected().size() == 3; }));
  click(at(kRight, 5, 5), GDK_CONTROL_MASK);
  ASSERT_TRUE(until([&] { return selected() == (std::vector<Tsid>{kLeft, kLow}); }));

  // An empty spot of the page selects the page and clears the elements; beside the page only clears.
  click(at(kLow, 300, 0));
  ASSERT_TRUE(until([&] { return selected().empty() && editor->state().selectedPageIndex() == 0; }));
  click(at(kLeft, 5, 5));
  ASSERT_TRUE(until([&] { return selected() == std::vector<Tsid>{kLeft}; }));
  const Rect sheet = *area->sheetOf(0);
  click(layoutPoint({sheet.left - 10, sheet.top + 200}));
  ASSERT_TRUE(until([&] { return selected().empty(); }));

  // A band over the two upper boxes selects them in the elements' order; one of 10 px or less does nothing.
  const Point bandStart = at(kLeft, -30, -30);
  drag(bandStart, {380, 80});
  ASSERT_TRUE(until([&] { return selected() == (std::vector<Tsid>{kLeft, kRight}); }));
  EXPECT_FALSE(area->bandShown());
  drag(at(kLow, 300, 100), {10, 60});
  settleAll();
  EXPECT_EQ(selected(), (std::vector<Tsid>{kLeft, kRight}));
  // A band touching nothing clears.
  drag(at(kLow, 300, 100), {80, 60});
  ASSERT_TRUE(until([&] { return selected().empty(); }));

  // A band over the whole page takes the boxes on it, never the one stored past the pages nor the absurdly wide
  // one, neither of which is drawn.
  EXPECT_FALSE(area->contentRectOf(kStray).has_value());
  EXPECT_FALSE(area->viewPositionOf(kStray).has_value());
  EXPECT_FALSE(area->viewPositionOf(kAbsurd).has_value());
  area->get_vadjustment()->set_value(0);
  drag(layoutPoint({sheet.left + 2, sheet.top + 2}), {790, 700});
  ASSERT_TRUE(until([&] { return selected().size() == 3; }));
  EXPECT_EQ(selected(), (std::vector<Tsid>{kLeft, kRight, kLow}));

  // A double click on a box marks it for editing.
  click(at(kLow, 40, 30));
  click(at(kLow, 40, 30));
  ASSERT_TRUE(until([&] { return editor->state().doubleTappedElementId() == kLow; }));
}

TEST_F(CanvasWindow, EachGestureIsOneStoredEditThatUndoReverts) {
  const std::string storedBefore = storedRect(kLeft);
  const auto before = entries();
  drag(at(kLeft, 20, 20), {40, 30});
  ASSERT_TRUE(until([&] { return shownRect(kLeft).left != 100; }));
  settleAll();
  expectRect(shownRect(kLeft), Rect::fromLTWH(140, 130, 120, 40), "moved");
  EXPECT_NE(storedRect(kLeft), storedBefore);
  EXPECT_EQ(entries(), before + 1);
  EXPECT_EQ(selected(), std::vector<Tsid>{kLeft});
  undo();
  expectRect(shownRect(kLeft), Rect::fromLTWH(100, 100, 120, 40), "undone");
  EXPECT_EQ(storedRect(kLeft), storedBefore);

  // The selected box's bottom-right handle sits on its corner.
  click(at(kLow, 10, 10));
  ASSERT_TRUE(until([&] { return selected() == std::vector<Tsid>{kLow}; }));
  drag(at(kLow, 150, 60), {30, 20});
  ASSERT_TRUE(until([&] { return shownRect(kLow).width() != 150; }));
  expectRect(shownRect(kLow), Rect::fromLTWH(100, 300, 180, 80), "resized");
  // The left handle dragged far right stops at the minimum width; the right edge stays.
  drag(at(kLow, 0, 0), {400, 0});
  ASSERT_TRUE(until([&] { return shownRect(kLow).width() != 180; }));
  expectRect(shownRect(kLow), Rect::fromLTWH(260, 300, 20, 80), "narrowest");

  // Two boxes dragged by the border of their selection: one edit for both.
  click(at(kLeft, 5, 5));
  click(at(kRight, 5, 5), GDK_SHIFT_MASK);
  ASSERT_TRUE(until([&] { return selected().size() == 2; }));
  const auto beforeMulti = entries();
  drag(at(kLeft, 30, 10), {0, 60});
  ASSERT_TRUE(until([&] { return shownRect(kLeft).top != 100; }));
  settleAll();
  expectRect(shownRect(kLeft), Rect::fromLTWH(100, 160, 120, 40), "left dragged");
  expectRect(shownRect(kRight), Rect::fromLTWH(300, 160.3, 120, 40), "right dragged");
  EXPECT_EQ(entries(), beforeMulti + 1);

  // The bottom-right corner handle of the selection's box, dragged by half its width, scales both widths and
  // their offsets from its left edge by 1.5.
  const Rect box = *area->selectionBox();
  ASSERT_NEAR(box.width(), 320, 1e-6);
  drag(layoutPoint({box.right, box.bottom}), {160, 0});
  ASSERT_TRUE(until([&] { return shownRect(kLeft).width() != 120; }));
  settleAll();
  expectRect(shownRect(kLeft), Rect::fromLTWH(100, 160, 180, 40), "left scaled");
  expectRect(shownRect(kRight), Rect::fromLTWH(400, 160.3, 180, 40), "right scaled");
  EXPECT_EQ(entries(), beforeMulti + 2);
  undo();
  ASSERT_TRUE(until([&] { return shownRect(kLeft).width() == 120; }));
  expectRect(shownRect(kRight), Rect::fromLTWH(300, 160.3, 120, 40), "scale undone");
}

TEST_F(CanvasWindow, TheGridMovesInWholeStepsAndAGuidelinePullsABoxOntoAnEdge) {
  editor->add<UpdateGrid>(true, 10);
  ASSERT_TRUE(until([&] { return editor->state().gridEnabled() && editor->state().gridSpacing() == 10; }));
  settleBriefly();
  shot("grid-paper");
  drag(at(kLow, 20, 20), {14, 0});
  ASSERT_TRUE(until([&] { return shownRect(kLow).left != 100; }));
  expectRect(shownRect(kLow), Rect::fromLTWH(110, 300, 150, 60), "one grid step");

  editor->add<UpdateGrid>(true);
  editor->add<ToggleGuidelines>();
  ASSERT_TRUE(until([&] { return !editor->state().gridEnabled() && editor->state().guidelinesEnabled(); }));
  settleBriefly();
  // Moved sideways only: its top, a third of a pixel off the left box's, snaps onto it.
  drag(at(kRight, 20, 20), {50, 0});
  ASSERT_TRUE(until([&] { return shownRect(kRight).left != 300; }));
  expectRect(shownRect(kRight), Rect::fromLTWH(350, 100, 120, 40), "snapped");
  EXPECT_FALSE(area->hLine().has_value());  // guidelines go with the gesture
}

TEST_F(CanvasWindow, ACellShowsItsRoundedCornersAGoneBindingAndTheMoveCursor) {
  const auto& held = editor->state().model();
  auto cellOf = [&](Tsid id) { return *std::static_pointer_cast<const CellElement>(held.topLevelElements.find(id)->ptr); };
  CellElement rounded = cellOf(kLeft);
  rounded.configs.borderRadius = BorderRadius::all(16);
  rounded.configs.backgroundColor = core::Color(0xFF2E7D32);
  // A bound value cell and a column label whose column was removed from the data view.
  CellElement gone = cellOf(kRight);
  gone.dataViewDetails = DataViewDetails{.dmDataViewId = Tsid(900), .dataViewColumnId = Tsid(901)};
  gone.readOnlyReason = ReadOnlyReason::missingColumn;
  CellElement label = cellOf(kLow);
  label.dataViewDetails = DataViewDetails{.dmDataViewId = Tsid(900), .dataViewColumnId = Tsid(901), .isHeader = true};
  label.readOnlyReason = ReadOnlyReason::missingColumn;
  TopLevelElements changed;
  for (const auto& c : {rounded, gone, label})
    changed.put(c.id, Shared<TemplateElement>(std::make_shared<const CellElement>(c)));
  editor->add<ShowFixtureModel>(std::make_shared<const FormatBlocModel>(held.addOrReplaceExistingTemplateElements(changed)));
  settleAll();
  ut::PngPixels pixels(shot("element-frames"));
  ASSERT_TRUE(pixels.ok());
  auto windowPoint = [&](Tsid id, double dx, double dy) {
    const Point p = at(id, dx, dy);
    int wx = 0, wy = 0;
    area->layout().translate_coordinates(window, static_cast<int>(p.x), static_cast<int>(p.y), wx, wy);
    return std::pair{wx, wy};
  };
  auto [gx, gy] = windowPoint(kLeft, 8, 20);
  EXPECT_EQ(pixels.at(gx, gy), 0x2E7D32u) << "the cell's own background";
  auto [cx, cy] = windowPoint(kLeft, 1, 1);
  EXPECT_NE(pixels.at(cx, cy), 0x2E7D32u) << "outside its rounded corner the page shows";
  auto [ex, ey] = windowPoint(kRight, 8, 20);
  EXPECT_EQ(pixels.at(ex, ey), core::mainTheme().colorScheme.error.value & 0xFFFFFFu) << "a gone binding in a template";
  Gtk::Widget* tooltip = nullptr;
  std::function<void(Gtk::Widget&)> find = [&](Gtk::Widget& w) {
    if (w.get_name() == "dm_cell_tooltip:" + kLow.toDecimal()) tooltip = &w;
    if (auto* c = dynamic_cast<Gtk::Container*>(&w))
      for (auto* child : c->get_children()) find(*child);
  };
  find(window);
  EXPECT_NE(tooltip, nullptr) << "the label of a gone column says so without any rule";
  const Point over = at(kLeft, 30, 20);
  ut::hover(area->layout(), over.x, over.y);
  ASSERT_TRUE(area->layout().get_bin_window());
  EXPECT_EQ(gdk_window_get_cursor(area->layout().get_bin_window()->gobj()),
            Gdk::Cursor::create(area->get_display(), "move")->gobj());
}

TEST_F(CanvasWindow, TheCanvasTakesTheFocusAndScrollsUnderADragAtItsEdge) {
  ut::activate(window);
  click(at(kLow, 30, 30));
  ASSERT_TRUE(until([&] { return selected() == std::vector<Tsid>{kLow}; }));
  EXPECT_TRUE(area->layout().has_focus());
  // Dragged to the viewport's bottom edge: each move there scrolls, and the box keeps up with the content.
  const Point from = at(kLow, 60, 30);
  const double toY = area->get_allocated_height() - 10;
  drag(from, {0, toY - from.y});
  ASSERT_TRUE(until([&] { return shownRect(kLow).top != 300; }));
  const double scrolled = area->get_vadjustment()->get_value();
  EXPECT_GT(scrolled, 0);
  EXPECT_NEAR(shownRect(kLow).top, 300 + std::trunc(toY - from.y) + scrolled, 1.0);
}

TEST_F(CanvasWindow, AResizeOfASelectionAcrossPagesKeepsItsAnchor) {
  area->get_vadjustment()->set_value(700);
  ut::iterateFrames(window, 2);
  drag(at(kBottom, 20, 20), {0, 130});
  ASSERT_TRUE(until([&] { return shownPage(kBottom) == 1; }));
  settleAll();
  area->get_vadjustment()->set_value(0);
  editor->add<selection::SelectMultipleElements>(std::vector<Tsid>{kLeft, kBottom});
  ASSERT_TRUE(until([&] { return selected().size() == 2; }));
  settleBriefly();
  const Rect anchorBefore = *area->contentRectOf(kBottom);
  const Rect box = *area->selectionBox();
  // The top-left handle dragged 40 px up: the box grows upwards from its bottom-right corner, on the next page.
  drag(layoutPoint({box.left, box.top}), {0, -40});
  ASSERT_TRUE(until([&] { return shownRect(kLeft).top != 100; }));
  settleAll();
  EXPECT_EQ(shownPage(kLeft), 0);
  EXPECT_NEAR(shownRect(kLeft).top, 60, 1e-6);
  EXPECT_NEAR(shownRect(kLeft).left, 100, 1e-6);
  const Rect anchorAfter = *area->contentRectOf(kBottom);
  EXPECT_NEAR(anchorAfter.bottom, anchorBefore.bottom, 1e-6);
  EXPECT_NEAR(anchorAfter.right, anchorBefore.right, 1e-6);
  EXPECT_EQ(shownPage(kBottom), 1);
}

TEST_F(CanvasWindow, ADropBelowTheLastPageAddsOnePage) {
  area->get_vadjustment()->set_value(700);
  ut::iterateFrames(window, 2);
  const std::string storedPages = testing::storedValueText(
      sql("SELECT pages FROM document_manager__free_documents WHERE id = 1").rows.at(0).values.at(0));
  drag(at(kBottom, 20, 20), {0, 130});
  ASSERT_TRUE(until([&] { return editor->state().model().templateDocument.pagesPortrait.size() == 2; }));
  settleAll();
  EXPECT_EQ(shownPage(kBottom), 1);
  EXPECT_EQ(area->localPageCount(), 2u);
  EXPECT_EQ(area->pageViewCount(), 2u);
  EXPECT_NE(testing::storedValueText(
                sql("SELECT pages FROM document_manager__free_documents WHERE id = 1").rows.at(0).values.at(0)),
            storedPages);
  // The new page is scrolled into view, with a fifth of the viewport above its top.
  auto v = area->get_vadjustment();
  const double wanted = area->sheetOf(1)->top - 0.2 * v->get_page_size();
  ASSERT_TRUE(until([&] { return std::abs(v->get_value() - wanted) < 1; })) << v->get_value() << " " << wanted;
  shot("page-added");
  // Its surface position is kept: the box now lies near the top of the new page.
  EXPECT_LT(shownRect(kBottom).top, 100);

  // A data source dragged from outside towards the end of the new page makes room for one more, locally.
  const Rect second = *area->sheetOf(1);
  area->get_vadjustment()->set_value(second.bottom - area->get_allocated_height() + 100);
  ut::iterateFrames(window, 2);
  area->handleExternalDragUpdate(layoutPoint({second.left + 100, second.bottom - 60}), {200, 120});
  EXPECT_EQ(area->localPageCount(), 3u);
  EXPECT_EQ(editor->state().model().templateDocument.pagesPortrait.size(), 2u);
}

TEST_F(CanvasWindow, FreeMovesRedrawAtMostEvery16MsAndGestureLayersShowWhileTheyRun) {
  window.remove();
  auto clock = std::make_shared<platform::ui::FakeFrameClock>();
  ScrollableArea::Options options;
  options.clock = clock;
  area = std::make_unique<ScrollableArea>(*editor, options);
  window.add(*area);
  window.show_all();
  ASSERT_TRUE(until([&] { return area->get_allocated_width() > 900 && area->viewPositionOf(kLow).has_value(); }));
  ut::iterateFrames(window, 2);

  const Point start = *area->viewPositionOf(kLow);
  const double left = area->contentRectOf(kLow)->left;
  const Point p = at(kLow, 20, 20);
  {
    ut::PointerGesture gesture(area->layout(), p.x, p.y);
    gesture.moveTo(p.x + 10, p.y);
    gesture.moveTo(p.x + 20, p.y);
    // The working copy follows every move; the view waits for the one redraw 16 ms later.
    EXPECT_NEAR(area->contentRectOf(kLow)->left, left + 20, 1e-6);
    EXPECT_NEAR(area->viewPositionOf(kLow)->x, start.x, 1.0);
    clock->advance(8);
    EXPECT_NEAR(area->viewPositionOf(kLow)->x, start.x, 1.0);
    clock->advance(8);
    EXPECT_NEAR(area->viewPositionOf(kLow)->x, start.x + 20, 1.0);
    EXPECT_EQ(shownRect(kLow).left, 100);  // nothing sent before the end
    gesture.release();
  }
  ASSERT_TRUE(until([&] { return shownRect(kLow).left == 120; }));
  settleAll();

  // The band while it is drawn.
  {
    const Point from = at(kLeft, -30, -30);
    ut::PointerGesture band(area->layout(), from.x, from.y);
    band.moveTo(from.x + 100, from.y + 40);
    band.moveTo(from.x + 200, from.y + 100);
    EXPECT_TRUE(area->bandShown());
    shot("band");
    band.release();
  }
  ASSERT_TRUE(until([&] { return selected() == std::vector<Tsid>{kLeft}; }));
  EXPECT_FALSE(area->bandShown());

  // A guideline while a box is pulled onto another's edge, gone with the gesture.
  editor->add<ToggleGuidelines>();
  ASSERT_TRUE(until([&] { return editor->state().guidelinesEnabled(); }));
  settleBriefly();
  {
    const Point from = at(kRight, 20, 20);
    ut::PointerGesture gesture(area->layout(), from.x, from.y);
    gesture.moveTo(from.x + 20, from.y);
    gesture.moveTo(from.x + 50, from.y);
    EXPECT_TRUE(area->hLine().has_value());
    shot("guideline");
    gesture.release();
  }
  ASSERT_TRUE(until([&] { return shownRect(kRight).left == 350; }));
  EXPECT_FALSE(area->hLine().has_value());
}

// The window as the display holds it: what the frames painted, partial repaints included.
std::vector<guint8> onScreen(Gtk::Window& window) {
  GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window.gobj()));
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(gdkWindow, 0, 0, gdk_window_get_width(gdkWindow),
                                                 gdk_window_get_height(gdkWindow));
  if (!pixbuf) return {};
  const guint8* data = gdk_pixbuf_read_pixels(pixbuf);
  std::vector<guint8> out(data, data + gdk_pixbuf_get_byte_length(pixbuf));
  g_object_unref(pixbuf);
  return out;
}

// The display once two frames apart show the same.
std::vector<guint8> still(Gtk::Window& window) {
  auto last = onScreen(window);
  for (int i = 0; i < 60; ++i) {
    ut::iterateFrames(window, 2);
    auto now = onScreen(window);
    if (now == last) return now;
    last = std::move(now);
  }
  return last;
}

std::size_t differingBytes(const std::vector<guint8>& a, const std::vector<guint8>& b) {
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

// A gesture's steps repaint only what they change (the moved views, the selection's frame and handles, the border,
// the band, a guideline), so what they leave on the display must be what a repaint of the whole canvas shows:
// no frame, handle, line or box left behind where it was.
TEST_F(CanvasWindow, GestureStepsRepaintOnlyWhatTheyChangeAndLeaveNothingBehind) {
  // Fixed scroll bars: an overlay bar fading out is no part of the canvas.
  area->set_overlay_scrolling(false);
  settleBriefly();
  ut::iterateFrames(window, 3);
  auto guidelines = [&](bool on) {
    if (editor->state().guidelinesEnabled() != on) editor->add<ToggleGuidelines>();
    ASSERT_TRUE(until([&] { return editor->state().guidelinesEnabled() == on; }));
  };
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::function<Point()> from;
    std::vector<Point> steps;
    // From which step on each step repaints less than half the window: the band's from the first; a carried box's
    // from the second (the first takes it off its page, which lays the window out once).
    std::optional<std::size_t> partialFrom;
  };
  const std::vector<Case> cases = {
      {"the selected box and its frame",
       [&] {
         guidelines(false);
         click(at(kRight, 10, 10));
         ASSERT_TRUE(until([&] { return selected() == std::vector<Tsid>{kRight}; }));
       },
       [&] { return at(kRight, 20, 20); }, {{15, 0}, {30, 0}, {45, 2}, {60, 40}, {75, 80}}, 1},
      {"a box left unselected",
       [&] {
         click(layoutPoint({area->sheetOf(0)->left - 10, area->sheetOf(0)->top + 200}));
         ASSERT_TRUE(until([&] { return selected().empty(); }));
       },
       [&] { return at(kRight, 20, 20); }, {{15, 0}, {30, 10}, {45, 30}, {60, 60}}, 1},
      {"a box pulled by guidelines",
       [&] {
         guidelines(true);
         click(layoutPoint({area->sheetOf(0)->left - 10, area->sheetOf(0)->top + 200}));
         ASSERT_TRUE(until([&] { return selected().empty(); }));
       },
       [&] { return at(kLow, 20, 20); }, {{15, 0}, {30, -190}, {45, -198}, {60, -150}}, 1},
      {"two boxes by their border",
       [&] {
         guidelines(false);
         click(at(kLeft, 5, 5));
         click(at(kLow, 5, 5), GDK_SHIFT_MASK);
         ASSERT_TRUE(until([&] { return selected().size() == 2; }));
       },
       [&] { return at(kLeft, 30, 10); }, {{10, 10}, {25, 20}, {40, 45}}, 1},
      {"the band",
       [&] {
         click(layoutPoint({area->sheetOf(0)->left - 10, area->sheetOf(0)->top + 200}));
         ASSERT_TRUE(until([&] { return selected().empty(); }));
       },
       [&] { return at(kLow, 300, 100); }, {{60, 40}, {120, 90}, {40, 20}}, 0},
  };
  const std::size_t whole =
      static_cast<std::size_t>(window.get_allocated_width()) * static_cast<std::size_t>(window.get_allocated_height());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    settleBriefly();
    ut::iterateFrames(window, 2);
    std::size_t largest = 0, largestPartial = 0;
    const Point from = c.from();
    {
      ut::PointerGesture gesture(area->layout(), from.x, from.y);
      ut::iterateFrames(window, 2);
      // The area a frame paints: its clip's rectangles (a moved box's two places, a guideline's strip).
      auto counting = window.signal_draw().connect(
          [&largest](const Cairo::RefPtr<Cairo::Context>& cr) {
            std::size_t area = 0;
            if (cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr->cobj())) {
              for (int i = 0; list->status == CAIRO_STATUS_SUCCESS && i < list->num_rectangles; ++i)
                area += static_cast<std::size_t>(list->rectangles[i].width * list->rectangles[i].height);
              cairo_rectangle_list_destroy(list);
            }
            largest = std::max(largest, area);
            return false;
          },
          false);
      for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const std::size_t before = largest;
        largest = 0;
        gesture.moveTo(from.x + c.steps[i].x, from.y + c.steps[i].y);
        ut::iterateFrames(window, 3);
        if (c.partialFrom && i >= *c.partialFrom) largestPartial = std::max(largestPartial, largest);
        largest = std::max(before, largest);
      }
      counting.disconnect();
      const auto partial = onScreen(window);
      ASSERT_FALSE(partial.empty());
      area->layout().queue_draw();
      ut::iterateFrames(window, 2);
      EXPECT_EQ(differingBytes(partial, onScreen(window)), 0u) << "a step left a trace on the display";
      gesture.release();
    }
    settleAll();
    EXPECT_GT(largest, 0u);
    if (c.partialFrom) {
      EXPECT_LT(largestPartial, whole / 2) << "a step repainted most of the canvas";
    }
    // Once the menus the end brings have finished appearing.
    const auto after = still(window);
    area->layout().queue_draw();
    const auto full = still(window);
    EXPECT_EQ(differingBytes(after, full), 0u) << "the gesture's end left a trace";
  }
}

// The colour the display shows at a point of the layout's viewport.
std::uint32_t shownColour(Gtk::Window& window, Gtk::Widget& layout, Point p) {
  int x = 0, y = 0;
  gtk_widget_translate_coordinates(GTK_WIDGET(layout.gobj()), GTK_WIDGET(window.gobj()), static_cast<int>(p.x),
                                   static_cast<int>(p.y), &x, &y);
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(gtk_widget_get_window(GTK_WIDGET(window.gobj())), x, y, 1, 1);
  if (!pixbuf) return 0;
  const guint8* d = gdk_pixbuf_read_pixels(pixbuf);
  const std::uint32_t rgb = (std::uint32_t{d[0]} << 16) | (std::uint32_t{d[1]} << 8) | d[2];
  g_object_unref(pixbuf);
  return rgb;
}

// While a box is carried, the page under it is drawn once for the gesture: the gesture's own steps (the box's two
// places, its frame, guidelines crossing the other boxes) draw none of the page's views again; what changes on the
// page meanwhile (an edit arriving from elsewhere) still shows, as a repaint of the whole canvas shows it.
TEST_F(CanvasWindow, ACarriedBoxLeavesThePageAsDrawnAndWhatChangesUnderItStillShows) {
  area->set_overlay_scrolling(false);
  editor->add<ToggleGuidelines>();
  ASSERT_TRUE(until([&] { return editor->state().guidelinesEnabled(); }));
  settleBriefly();
  ut::iterateFrames(window, 3);
  const Point from = at(kLow, 20, 20);
  const Point leftBody = at(kLeft, 8, 6);
  const std::uint32_t before = shownColour(window, area->layout(), leftBody);
  ut::PointerGesture gesture(area->layout(), from.x, from.y);
  ut::iterateFrames(window, 2);
  gesture.moveTo(from.x + 10, from.y);
  ut::iterateFrames(window, 3);
  EXPECT_GT(area->keptViewDrawings(), 0u) << "the page was not kept for the gesture";
  // Up to the left box, whose edges pull guidelines across the page, and away again; then the same way once more,
  // over what the first pass already showed.
  const std::vector<Point> steps = {{15, -100}, {30, -190}, {45, -198}, {50, -199}, {60, -150}, {10, 0}};
  bool guided = false;
  std::size_t kept = 0;
  for (int pass = 0; pass < 2; ++pass) {
    kept = area->keptViewDrawings();
    for (const Point& step : steps) {
      gesture.moveTo(from.x + step.x, from.y + step.y);
      ut::iterateFrames(window, 3);
      guided = guided || area->hLine().has_value() || area->vLine().has_value();
    }
  }
  EXPECT_TRUE(guided);
  EXPECT_EQ(area->keptViewDrawings(), kept) << "a step of the gesture drew the page's views again";

  // The left box turns red in the editor while the gesture goes on.
  const Color red(0xFFFF0000);
  auto left = std::make_shared<CellElement>(*static_cast<const CellElement*>(model->topLevelElements.find(kLeft)->ptr.get()));
  left->configs.backgroundColor = red;
  editor->add<ShowFixtureModel>(
      std::make_shared<const FormatBlocModel>(model->replaceTemplateElement(TemplateElementPtr(left))));
  ASSERT_TRUE(until([&] {
    return editor->state().model().topLevelElements.find(kLeft)->ptr->configs.backgroundColor == red;
  }));
  settleBriefly();
  ut::iterateFrames(window, 3);
  EXPECT_GT(area->keptViewDrawings(), kept) << "the changed box was not drawn again";
  EXPECT_NE(before, 0xFF0000u);
  EXPECT_EQ(shownColour(window, area->layout(), leftBody), 0xFF0000u) << "the page showed what it kept";
  const auto partial = onScreen(window);
  ASSERT_FALSE(partial.empty());
  area->layout().queue_draw();
  ut::iterateFrames(window, 2);
  EXPECT_EQ(differingBytes(partial, onScreen(window)), 0u) << "a step left a trace on the display";
  gesture.release();
  settleAll();
}

// With the grid paper shown, a carried box's steps and the guidelines it pulls across the page repaint the paper
// as a frame drawing the whole canvas shows it; a box carried away and back shows the page exactly as before the
// gesture; a band's steps, which keep nothing, repaint the paper piece by piece as the whole canvas shows it.
TEST_F(CanvasWindow, OnTheGridPaperStepsRepaintThePageAsAWholeFrameDrawsIt) {
  area->set_overlay_scrolling(false);
  editor->add<UpdateGrid>(true, 10);
  ASSERT_TRUE(until([&] { return editor->state().gridEnabled() && editor->state().gridSpacing() == 10; }));
  settleBriefly();
  ut::iterateFrames(window, 3);
  auto guidelines = [&](bool on) {
    if (editor->state().guidelinesEnabled() != on) editor->add<ToggleGuidelines>();
    ASSERT_TRUE(until([&] { return editor->state().guidelinesEnabled() == on; }));
    settleBriefly();
    ut::iterateFrames(window, 3);
  };
  auto wholeFrameMatches = [&](const char* what) {
    const auto partial = onScreen(window);
    ASSERT_FALSE(partial.empty());
    area->layout().queue_draw();
    ut::iterateFrames(window, 2);
    EXPECT_EQ(differingBytes(partial, onScreen(window)), 0u) << what;
  };
  const Point from = at(kLow, 20, 20);
  {
    SCOPED_TRACE("guidelines across the paper");
    guidelines(true);
    ut::PointerGesture gesture(area->layout(), from.x, from.y);
    ut::iterateFrames(window, 2);
    bool guided = false;
    for (const Point& step : std::vector<Point>{{15, -100}, {30, -190}, {45, -198}, {60, -150}, {212, -196}, {10, 0}}) {
      gesture.moveTo(from.x + step.x, from.y + step.y);
      ut::iterateFrames(window, 3);
      guided = guided || area->hLine().has_value() || area->vLine().has_value();
    }
    EXPECT_TRUE(guided);
    wholeFrameMatches("a step left a trace on the paper");
    gesture.release();
    settleAll();
  }
  {
    SCOPED_TRACE("carried away and back");
    guidelines(false);
    click(layoutPoint({area->sheetOf(0)->left - 10, area->sheetOf(0)->top + 200}));
    ASSERT_TRUE(until([&] { return selected().empty(); }));
    settleBriefly();
    const auto before = still(window);
    const Point home = at(kLow, 20, 20);
    ut::PointerGesture gesture(area->layout(), home.x, home.y);
    ut::iterateFrames(window, 2);
    for (const Point& step : std::vector<Point>{{25, 5}, {60, 40}, {120, -30}, {0, 0}}) {
      gesture.moveTo(home.x + step.x, home.y + step.y);
      ut::iterateFrames(window, 3);
    }
    ASSERT_TRUE(selected().empty());
    const auto back = onScreen(window);
    ASSERT_FALSE(back.empty());
    EXPECT_EQ(differingBytes(before, back), 0u) << "the page under the gesture is not the page as drawn before it";
    gesture.release();
    settleAll();
  }
  {
    SCOPED_TRACE("the band");
    click(layoutPoint({area->sheetOf(0)->left - 10, area->sheetOf(0)->top + 200}));
    ASSERT_TRUE(until([&] { return selected().empty(); }));
    const Point start = at(kLow, 300, 100);
    ut::PointerGesture gesture(area->layout(), start.x, start.y);
    ut::iterateFrames(window, 2);
    for (const Point& step : std::vector<Point>{{60, 40}, {123, 91}, {40, 20}, {-37, -61}}) {
      gesture.moveTo(start.x + step.x, start.y + step.y);
      ut::iterateFrames(window, 3);
    }
    wholeFrameMatches("the band left a trace on the paper");
    gesture.release();
    settleAll();
  }
}

// The paper a gesture keeps follows what the editor changes under it: a box carried away and back after the grid
// changed shows the page exactly as a canvas drawn with that grid from the start shows it.
TEST_F(CanvasWindow, ThePaperKeptForAGestureFollowsTheGridChangedUnderIt) {
  area->set_overlay_scrolling(false);
  auto grid = [&](bool on, int spacing) {
    if (editor->state().gridEnabled() != on) editor->add<UpdateGrid>(true, spacing);
    else editor->add<UpdateGrid>(std::nullopt, spacing);
    ASSERT_TRUE(until([&] {
      return editor->state().gridEnabled() == on && (!on || editor->state().gridSpacing() == spacing);
    }));
    settleBriefly();
    ut::iterateFrames(window, 3);
  };
  struct Case {
    const char* name;
    bool on;
    int spacing;
  };
  for (const Case& c : {Case{"a wider step", true, 20}, Case{"the grid hidden", false, 10}}) {
    SCOPED_TRACE(c.name);
    grid(c.on, c.spacing);
    click(layoutPoint({area->sheetOf(0)->left - 10, area->sheetOf(0)->top + 200}));
    ASSERT_TRUE(until([&] { return selected().empty(); }));
    settleBriefly();
    const auto expected = still(window);
    grid(true, 10);
    const auto before = still(window);
    ASSERT_NE(differingBytes(before, expected), 0u) << "the two grids look alike";
    const Point home = at(kLow, 20, 20);
    ut::PointerGesture gesture(area->layout(), home.x, home.y);
    ut::iterateFrames(window, 2);
    for (const Point& step : std::vector<Point>{{60, 40}, {120, -30}, {0, 0}}) {
      gesture.moveTo(home.x + step.x, home.y + step.y);
      ut::iterateFrames(window, 3);
    }
    ASSERT_GT(area->keptViewDrawings(), 0u) << "the page was not kept for the gesture";
    grid(c.on, c.spacing);
    ASSERT_TRUE(selected().empty());
    const auto shown = onScreen(window);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(differingBytes(expected, shown), 0u) << "the gesture showed the paper it kept";
    gesture.release();
    settleAll();
  }
}

TEST_F(CanvasWindow, TheFrameShowsMessagesOnceAndMovesKeepTheTextBeingTyped) {
  window.remove();
  area.reset();
  WorkingAreaPanels panels;
  panels.leftPanel = [] { return new Gtk::Label("Data sources"); };
  panels.settingsPanel = [] { return new Gtk::Label("Settings"); };
  auto frame = std::make_unique<FreeDocumentWorkingArea>(*editor, std::move(panels));
  window.add(*frame);
  window.show_all();
  ScrollableArea& canvas = frame->workingArea().scrollableArea();
  ASSERT_TRUE(until([&] { return canvas.get_allocated_width() > 300 && canvas.contentRectOf(kLeft).has_value(); }));
  EXPECT_EQ(WorkingArea::mounted(), &frame->workingArea());
  EXPECT_TRUE(WorkingArea::getVisibleCenter().has_value());
  EXPECT_TRUE(ut::showsText(*frame, "Data sources"));

  // A refused rectangle: the editor's message shows in the area's own host.
  std::vector<std::string> messages;
  auto listening = editor->stream().listen([&](TemplateFormatState s) {
    if (s.snackbarMessage()) messages.push_back(s.snackbarMessage()->text);
  });
  editor->add<geometry::UpdateRect>(kLeft, Rect{10, 10, 5, 5});
  ASSERT_TRUE(until([&] { return !messages.empty(); }));
  settleBriefly();
  ut::iterateFrames(window, 2);
  EXPECT_TRUE(ut::showsText(frame->workingArea().overlayHost(), messages.front()));
  listening.cancel().ignore();

  // The settings panel follows the panel state.
  frame->panelState().updateFromTemplateState(false, true, true);
  EXPECT_TRUE(frame->settingsShown());
  ut::drain();
  EXPECT_TRUE(ut::showsText(*frame, "Settings"));
  frame->panelState().updateFromTemplateState(false, false, true);
  EXPECT_FALSE(frame->settingsShown());
  frame->panelState().toggleCollapsed();
  ut::drain();
  EXPECT_FALSE(ut::showsText(*frame, "Data sources"));
  shot("frame");

  // The selected box's text is in the shared controller; what is typed there goes with the box's move.
  auto clickOn = [&](Tsid id) {
    const Rect r = *canvas.contentRectOf(id);
    ut::click(canvas.layout(), r.left + 30 - canvas.get_hadjustment()->get_value(),
              r.top + 20 - canvas.get_vadjustment()->get_value());
    settleBriefly();
  };
  clickOn(kLeft);
  ASSERT_TRUE(until([&] { return selected() == std::vector<Tsid>{kLeft}; }));
  auto& controller = frame->workingArea().controller();
  const std::string before = controller.plainText();
  controller.replaceText(0, 0, std::string("Hi "));
  const Rect r = *canvas.contentRectOf(kLeft);
  const double sx = canvas.get_hadjustment()->get_value(), sy = canvas.get_vadjustment()->get_value();
  ut::drag(canvas.layout(), r.left + 30 - sx, r.top + 20 - sy, canvas.layout(), r.left + 70 - sx, r.top + 20 - sy);
  ASSERT_TRUE(until([&] { return shownRect(kLeft).left != 100; }));
  settleAll();
  const auto stored = editor->state().model().topLevelElements.find(kLeft)->ptr->configs.quillController;
  ASSERT_TRUE(stored.has_value());
  EXPECT_NE(stored->find("Hi "), std::string::npos) << *stored;
  // The move's answer does not reload the controller over the typing.
  EXPECT_EQ(controller.plainText(), "Hi " + before);
  window.remove();
  frame.reset();
  EXPECT_EQ(WorkingArea::mounted(), nullptr);
}

}  // namespace
}  // namespace veltra::document_manager::working_area
