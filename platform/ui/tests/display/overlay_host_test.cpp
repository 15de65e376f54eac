// The overlay host in a real window, driven by key presses and clicks through the toolkit's event dispatch.

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/dialog.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <cstring>
#include <string>
#include <vector>

#include "veltra/platform/ui/modal_dialog.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/platform/ui/testing.h"
#include "veltra/platform/ui/widget_image.h"

namespace veltra::platform::ui {
namespace {

struct OverlayHostTest : ::testing::Test {
  static void SetUpTestSuite() { testing::initToolkit(); }

  OverlayHostTest() {
    window.set_default_size(900, 600);
    window.add(host);
    host.add(content);
    content.pack_start(outside, false, false);
    content.pack_start(outsideButton, false, false);
    window.show_all();
    testing::iterateUntil([&] { return host.get_allocated_width() >= 900; });
    outside.grab_focus();
  }
  ~OverlayHostTest() override { window.hide(); }

  // The window's focus widget (the window itself is not active without a window manager).
  bool focused(Gtk::Widget* widget) { return window.get_focus() == widget; }

  std::shared_ptr<FakeFrameClock> clock = std::make_shared<FakeFrameClock>();
  Gtk::Window window;
  OverlayHost host{clock};
  Gtk::Box content{Gtk::ORIENTATION_VERTICAL};
  Gtk::Entry outside;
  Gtk::Button outsideButton{"Outside"};
};

TEST_F(OverlayHostTest, ASideSheetTakesTheFocusKeepsItInsideAndGivesItBackWhenEscapeClosesIt) {
  auto* panel = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  auto* first = Gtk::manage(new Gtk::Button("First"));
  auto* field = Gtk::manage(new Gtk::Entry());
  auto* last = Gtk::manage(new Gtk::Button("Last"));
  panel->pack_start(*first, false, false);
  panel->pack_start(*field, false, false);
  panel->pack_start(*last, false, false);
  int closed = 0;
  SideSheetOptions options;
  options.width = 400;
  options.onClosed = [&] { ++closed; };
  SheetId id = host.showSideSheet(panel, options);
  testing::iterateUntil([&] { return panel->get_allocated_width() == 400; });

  // Right-aligned, full height, over the content.
  auto area = panel->get_allocation();
  int x = 0, y = 0;
  panel->translate_coordinates(host, 0, 0, x, y);
  EXPECT_EQ(x + area.get_width(), host.get_allocated_width());
  EXPECT_EQ(area.get_height(), host.get_allocated_height());
  EXPECT_EQ(host.sheetOf(*field), id);
  EXPECT_FALSE(host.sheetOf(outside).has_value());

  EXPECT_TRUE(focused(first));
  testing::pressKey(window, GDK_KEY_Tab);
  EXPECT_TRUE(focused(field)) << (window.get_focus() ? G_OBJECT_TYPE_NAME(window.get_focus()->gobj()) : "none");
  testing::pressKey(window, GDK_KEY_Tab);
  EXPECT_TRUE(focused(last));
  testing::pressKey(window, GDK_KEY_Tab);
  EXPECT_TRUE(focused(first)) << "Tab wraps around inside the sheet";
  testing::pressKey(window, GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK);
  EXPECT_TRUE(focused(last)) << "Shift+Tab wraps backwards";
  // Focus sent outside comes back.
  outside.grab_focus();
  EXPECT_TRUE(focused(first));

  testing::pressKey(window, GDK_KEY_Escape);
  clock->pump();
  testing::drain();
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(host.openSideSheets(), 0u);
  EXPECT_TRUE(focused(&outside));
}

TEST_F(OverlayHostTest, TheScrimClosesOnlyTheTopSheetAndOnlyWhenDismissible) {
  std::vector<std::string> closed;
  SideSheetOptions below;
  below.onClosed = [&] { closed.push_back("below"); };
  host.showSideSheet(Gtk::manage(new Gtk::Button("Below")), below);
  SideSheetOptions fixed;
  fixed.dismissible = false;
  fixed.width = 300;
  fixed.onClosed = [&] { closed.push_back("fixed"); };
  SheetId top = host.showSideSheet(Gtk::manage(new Gtk::Button("Top")), fixed);
  ASSERT_TRUE(testing::iterateUntil([&] { return host.sideSheetPanel(top)->get_allocated_width() == 300; }));

  // A click at the left edge lands on the top sheet's scrim.
  testing::click(host, 20, 300);
  clock->pump();
  EXPECT_TRUE(closed.empty());
  EXPECT_EQ(host.openSideSheets(), 2u);

  host.closeSideSheet(top);
  clock->pump();
  testing::drain();
  testing::click(host, 20, 300);
  clock->pump();
  EXPECT_EQ(closed, (std::vector<std::string>{"fixed", "below"}));
  EXPECT_EQ(host.openSideSheets(), 0u);
}

TEST_F(OverlayHostTest, SnackBarsQueueAndEachShowsForItsTime) {
  std::vector<std::string> gone;
  auto label = [](const char* text) { return Gtk::manage(new Gtk::Label(text)); };
  auto text = [&] {
    auto* current = dynamic_cast<Gtk::Label*>(host.currentSnackBar());
    return current ? std::string(current->get_text()) : std::string("none");
  };
  host.showSnackBar(label("one"), 4000, [&] { gone.push_back("one"); });
  SnackBarId second = host.showSnackBar(label("two"), 4000, [&] { gone.push_back("two"); });
  host.showSnackBar(label("three"), 1000, [&] { gone.push_back("three"); });
  SnackBarId fourth = host.showSnackBar(label("four"), 1000, [&] { gone.push_back("four"); });
  testing::drain();
  EXPECT_EQ(text(), "one");
  EXPECT_EQ(host.queuedSnackBars(), 4u);
  // Shown at the bottom edge, centred.
  Gtk::Widget* shown = host.currentSnackBar();
  testing::iterateUntil([&] { return shown->get_allocated_height() > 1; });
  int x = 0, y = 0;
  shown->translate_coordinates(host, 0, 0, x, y);
  EXPECT_EQ(y + shown->get_allocated_height(), host.get_allocated_height() - 16);
  EXPECT_NEAR(x + shown->get_allocated_width() / 2.0, host.get_allocated_width() / 2.0, 1);

  clock->advance(3984);
  EXPECT_EQ(text(), "one");
  clock->advance(32);
  EXPECT_EQ(text(), "two");
  host.hideSnackBar(fourth);  // waiting: dropped at once
  host.hideSnackBar(second);  // shown: leaves now
  clock->pump();
  EXPECT_EQ(text(), "three");
  clock->advance(1040);
  EXPECT_EQ(text(), "none");
  EXPECT_EQ(gone, (std::vector<std::string>{"one", "four", "two", "three"}));
  EXPECT_EQ(host.queuedSnackBars(), 0u);
}

// A page's band for its snack bars: the bar stands centred in it, kept inside the host, and follows it at the next
// layout; once the band answers none the bar is at the bottom edge again.
TEST_F(OverlayHostTest, ASnackBarGivenABandStandsCentredInItAndAtTheBottomWithoutOne) {
  auto* bar = Gtk::manage(new Gtk::Label("placed"));
  bar->set_size_request(300, 40);
  std::optional<Rect> band = Rect{100, 30, 500, 60};
  host.showSnackBar(bar, 4000, {}, [&] { return band; });
  struct Case {
    std::optional<Rect> band;
    int x, y;  // where the bar's top-left corner stands
  };
  const int bottomY = 600 - 16 - 40, middleX = (900 - 300) / 2;
  for (const Case& c : {Case{Rect{100, 30, 500, 60}, 200, 40}, Case{Rect{0, 200, 900, 100}, middleX, 230},
                        // Past the right edge: kept inside.
                        Case{Rect{800, 0, 400, 40}, 900 - 300, 0}, Case{std::nullopt, middleX, bottomY}}) {
    band = c.band;
    host.queue_resize();
    int x = -1, y = -1;
    EXPECT_TRUE(testing::iterateUntil([&] {
      bar->translate_coordinates(host, 0, 0, x, y);
      return bar->get_allocated_height() == 40 && x == c.x && y == c.y;
    })) << "at " << x << "," << y << " for " << (c.band ? std::to_string(c.band->x) + "," + std::to_string(c.band->y) : "none");
  }
}

// A host taken out of its window (a page left, a shell restarted) keeps its queue and shows nothing until it is in a
// window again.
TEST_F(OverlayHostTest, ASnackBarWaitsWhileTheHostIsOutOfItsWindowAndShowsOnceItIsBack) {
  auto label = [](const char* text) { return Gtk::manage(new Gtk::Label(text)); };
  auto text = [&] {
    auto* current = dynamic_cast<Gtk::Label*>(host.currentSnackBar());
    return current ? std::string(current->get_text()) : std::string("none");
  };
  host.showSnackBar(label("one"), 1000);
  host.showSnackBar(label("two"), 1000);
  testing::drain();
  EXPECT_EQ(text(), "one");
  window.remove();
  testing::drain();
  ASSERT_FALSE(host.get_realized());
  clock->advance(1040);
  clock->pump();
  EXPECT_EQ(text(), "none");
  EXPECT_EQ(host.queuedSnackBars(), 1u);
  window.add(host);
  window.show_all();
  ASSERT_TRUE(testing::iterateUntil([&] { return host.get_realized(); }));
  EXPECT_EQ(text(), "two");
}

TEST_F(OverlayHostTest, PanelsSitAtTheirRectangleAndPopupsCloseAndLeave) {
  auto* panel = Gtk::manage(new Gtk::Label("Panel"));
  PanelId id = host.showPanel(panel, {30, 40, 120, 0});
  testing::iterateUntil([&] { return panel->get_allocated_width() >= 120; });
  int x = 0, y = 0;
  panel->translate_coordinates(host, 0, 0, x, y);
  EXPECT_EQ(x, 30);
  EXPECT_EQ(y, 40);
  host.movePanel(id, {200, 10, 120, 0});
  testing::iterateUntil([&] {
    panel->translate_coordinates(host, 0, 0, x, y);
    return x == 200;
  });
  EXPECT_EQ(y, 10);
  host.removePanel(id);
  EXPECT_EQ(host.panels(), 0u);

  bool closed = false;
  Gtk::Popover* popup = host.showPopup(outsideButton, Gtk::manage(new Gtk::Label("Menu")), Rect{0, 0, 10, 10},
                                       Gtk::POS_BOTTOM, [&] { closed = true; });
  testing::iterateUntil([&] { return popup->get_visible(); });
  EXPECT_EQ(OverlayHost::of(*popup->get_child()), &host);
  EXPECT_EQ(host.openPopups(), 1u);
  host.closePopups();
  testing::iterateUntil([&] {
    clock->pump();
    return closed;
  });
  EXPECT_EQ(host.openPopups(), 0u);
}

// A pop-up whose anchor leaves the window while it is open (an element taken out of the page under its date
// picker) is closed and ended without a warning from the toolkit: the window's hold on it once went with the
// anchor, and the host's end then released it a second time.
TEST_F(OverlayHostTest, APopupWhoseAnchorLeavesTheWindowEndsCleanly) {
  auto* anchor = Gtk::manage(new Gtk::Button("Cell"));
  content.pack_start(*anchor, false, false);
  anchor->show();
  testing::iterateUntil([&] { return anchor->get_mapped(); });
  bool closed = false;
  Gtk::Popover* popup = host.showPopup(*anchor, Gtk::manage(new Gtk::Label("Calendar")), std::nullopt, Gtk::POS_BOTTOM,
                                       [&] { closed = true; });
  testing::iterateUntil([&] { return popup->get_visible(); });

  int warnings = 0;
  std::vector<std::pair<const char*, guint>> handlers;
  for (const char* domain : {"GLib-GObject", "GLib", "Gtk", "Gdk"}) {
    handlers.emplace_back(domain, g_log_set_handler(
                                      domain, static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
                                      [](const gchar* d, GLogLevelFlags, const gchar* message, gpointer count) {
                                        ++*static_cast<int*>(count);
                                        ADD_FAILURE() << d << ": " << message;
                                      },
                                      &warnings));
  }
  // Kept alive out of the window, as a page keeps an element's widget it is about to reuse or drop.
  anchor->reference();
  content.remove(*anchor);
  testing::iterateUntil([&] {
    clock->pump();
    return closed;
  });
  EXPECT_EQ(host.openPopups(), 0u);
  for (int i = 0; i < 5; ++i) {
    clock->pump();
    testing::drain();
  }
  anchor->unreference();
  for (auto [domain, id] : handlers) g_log_remove_handler(domain, id);
  EXPECT_EQ(warnings, 0);
}

// A panel over the bottom edge (an upload list in a corner) never hides a snack bar, whether it came before the bar
// or while it shows: where both stand the bar is what is seen.
TEST_F(OverlayHostTest, ASnackBarIsDrawnAboveThePanelsItMeets) {
  auto solid = [](double r, double g, double b, int w, int h) {
    auto* area = Gtk::manage(new Gtk::DrawingArea());
    area->set_size_request(w, h);
    area->signal_draw().connect([r, g, b](const Cairo::RefPtr<Cairo::Context>& cr) {
      cr->set_source_rgb(r, g, b);
      cr->paint();
      return true;
    });
    return area;
  };
  // Read where the bar (200 x 40, centred, 16 above the bottom: x 350..550, y 544..584) meets the panels.
  auto seenAt = [&](int x, int y) -> std::uint32_t {
    auto pixels = drawWidgetPixels(host, 1.0);
    if (!pixels) return 0;
    std::uint32_t argb = 0;
    std::memcpy(&argb, pixels->data.data() + static_cast<std::size_t>(y) * pixels->stride + x * 4, 4);
    return argb & 0xFFFFFF;
  };
  host.showPanel(solid(1, 0, 0, 300, 80), {300, 480, 300, 80});
  auto* bar = solid(0, 0, 1, 200, 40);
  host.showSnackBar(bar, 4000);
  ASSERT_TRUE(testing::iterateUntil([&] { return bar->get_allocated_height() == 40 && bar->get_child_visible(); }));
  clock->advance(300);
  ASSERT_TRUE(testing::iterateUntil([&] { return seenAt(450, 550) != 0; }));
  EXPECT_EQ(seenAt(450, 550), 0x0000FFu) << "a panel shown before the bar hides it";
  EXPECT_EQ(seenAt(320, 500), 0xFF0000u);
  // Another panel while the bar shows, over its right end.
  host.showPanel(solid(0, 1, 0, 200, 100), {500, 500, 200, 100});
  ASSERT_TRUE(testing::iterateUntil([&] { return seenAt(650, 590) == 0x00FF00u; }));
  EXPECT_EQ(seenAt(520, 560), 0x0000FFu) << "a panel shown while the bar shows hides it";
}

// A wait notice (as an export's "Preparing..." one) under a dialog opened over the same window: one dialog and one
// backdrop at a time, the notice back when the dialog closes unless the work closed it meanwhile.
TEST_F(OverlayHostTest, AWaitNoticeStepsAsideForADialogOverItsWindowAndComesBackUnlessClosed) {
  auto backdrops = [&] {
    int mapped = 0;
    for (auto* child : host.get_children()) {
      if (child->get_name() == "veltra-dialog-backdrop" && child->get_mapped()) ++mapped;
    }
    return mapped;
  };
  Gtk::Dialog notice;
  presentModalNotice(notice, &outside);
  notice.show_all();
  ASSERT_TRUE(testing::iterateUntil([&] { return notice.get_mapped() && backdrops() == 1; }, 10000));

  Gtk::Dialog progress;
  presentModalDialog(progress, &window);
  progress.show_all();
  EXPECT_TRUE(testing::iterateUntil([&] { return progress.get_mapped() && !notice.get_visible(); }, 10000));
  EXPECT_EQ(backdrops(), 1);
  progress.hide();
  EXPECT_TRUE(testing::iterateUntil([&] { return notice.get_mapped(); }, 10000));
  EXPECT_EQ(backdrops(), 1);

  // A dialog of another window leaves it be.
  Gtk::Window other;
  other.show();
  Gtk::Dialog elsewhere;
  presentModalDialog(elsewhere, &other);
  elsewhere.show_all();
  ASSERT_TRUE(testing::iterateUntil([&] { return elsewhere.get_mapped(); }, 10000));
  EXPECT_TRUE(notice.get_visible());
  elsewhere.hide();
  other.hide();

  progress.show_all();
  ASSERT_TRUE(testing::iterateUntil([&] { return progress.get_mapped() && !notice.get_visible(); }, 10000));
  closeModalNotice(notice);
  progress.hide();
  testing::iterateUntil([] { return false; }, 200);
  EXPECT_FALSE(notice.get_visible()) << "closed while aside, it stays closed";
  EXPECT_EQ(backdrops(), 0);
}

// A window as the application builds one: a menu bar above the view, the host inside the view. A dialog given the
// window (as the sign-in screens give theirs) still dims it.
TEST(OverlayHostInAWindow, TheHostBelowAMenuBarIsTheWindowsAndDialogsGivenTheWindowDimIt) {
  testing::initToolkit();
  Gtk::Window window;
  window.set_default_size(600, 400);
  Gtk::Box column{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label menuBar{"Window"};
  Gtk::Box view{Gtk::ORIENTATION_VERTICAL};
  OverlayHost outer;
  Gtk::Box page{Gtk::ORIENTATION_VERTICAL};
  OverlayHost inner;
  Gtk::Label content{"Page"};
  window.add(column);
  column.pack_start(menuBar, false, false);
  column.pack_start(view, true, true);
  view.pack_start(outer, true, true);
  outer.add(page);
  page.pack_start(inner, true, true);
  inner.add(content);
  window.show_all();
  EXPECT_EQ(OverlayHost::of(window), &outer);
  EXPECT_EQ(OverlayHost::of(content), &inner) << "from inside, the nearest host above";

  Gtk::Dialog dialog("", true);
  presentModalDialog(dialog, &window);
  dialog.show_all();
  EXPECT_TRUE(testing::iterateUntil([&] { return dimmedByDialog(page); }, 10000));
  dialog.hide();
  EXPECT_TRUE(testing::iterateUntil([&] { return !dimmedByDialog(page); }, 10000));
  window.hide();
}

TEST(KeptInsideTheWindow, APlaceIsPushedInFromTheSideItPasses) {
  const struct {
    const char* what;
    int x, y, width, height;
    WindowPlace expected;
  } cases[] = {
      {"inside: where it is", 100, 100, 400, 300, {100, 100}},
      {"past the foot: up", 100, 600, 400, 300, {100, 720 - 24 - 300}},
      {"past the top: down", 100, -80, 400, 300, {100, 24}},
      {"past the right edge: left", 1100, 100, 400, 300, {1280 - 24 - 400, 100}},
      {"taller than the window: at its top margin", 100, 50, 400, 900, {100, 24}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(placeInside(c.x, c.y, c.width, c.height, 0, 0, 1280, 720, 24), c.expected);
  }
}

// A dialog whose content is taller and wider than its 1280x720 window, and one that grows after it opened (as a
// list dialog fills): both stand inside the window, their content scrolls, and their last button can be reached.
TEST(KeptInsideTheWindow, ADialogTallerThanItsWindowScrollsInsideItAndOneThatGrowsStaysInside) {
  testing::initToolkit();
  Gtk::Window window;
  window.set_default_size(1280, 720);
  window.move(0, 0);
  window.show_all();
  ASSERT_TRUE(testing::iterateUntil([&] { return window.get_mapped() && window.get_height() == 720; }, 10000));
  auto inside = [&](Gtk::Window& dialog) {
    Gdk::Rectangle mine, theirs;
    dialog.get_window()->get_frame_extents(mine);
    window.get_window()->get_frame_extents(theirs);
    return mine.get_x() >= theirs.get_x() && mine.get_y() >= theirs.get_y() &&
           mine.get_x() + mine.get_width() <= theirs.get_x() + theirs.get_width() &&
           mine.get_y() + mine.get_height() <= theirs.get_y() + theirs.get_height();
  };
  auto describe = [](Gtk::Window& dialog) {
    Gdk::Rectangle r;
    dialog.get_window()->get_frame_extents(r);
    return std::to_string(r.get_x()) + "," + std::to_string(r.get_y()) + " " + std::to_string(r.get_width()) + "x" +
           std::to_string(r.get_height());
  };

  Gtk::Dialog tall;
  Gtk::Label big{"Options"};
  big.set_size_request(1500, 1400);
  tall.get_content_area()->pack_start(big, true, true);
  auto* close = tall.add_button("Close", Gtk::RESPONSE_CLOSE);
  keepInsideParent(tall, true);
  presentModalDialog(tall, &window);
  tall.show_all();
  ASSERT_TRUE(testing::iterateUntil([&] { return tall.get_mapped() && inside(tall); }, 10000)) << describe(tall);
  auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(tall.get_child());
  ASSERT_NE(scroller, nullptr) << "the content scrolls";
  auto adjustment = scroller->get_vadjustment();
  adjustment->set_value(adjustment->get_upper());
  int x = 0, y = 0;
  ASSERT_TRUE(testing::iterateUntil([&] {
    return close->translate_coordinates(tall, 0, 0, x, y) && y >= 0 && y + close->get_allocated_height() <= tall.get_height();
  }, 10000)) << "the last button scrolled into sight";
  tall.hide();

  Gtk::Dialog growing;
  Gtk::Box rows{Gtk::ORIENTATION_VERTICAL};
  growing.get_content_area()->pack_start(rows, true, true);
  keepInsideParent(growing, true);
  presentModalDialog(growing, &window);
  growing.show_all();
  ASSERT_TRUE(testing::iterateUntil([&] { return growing.get_mapped(); }, 10000));
  growing.move(400, 500);
  for (int i = 0; i < 40; ++i) {
    auto* row = Gtk::manage(new Gtk::Label("Option " + std::to_string(i)));
    row->set_size_request(200, 40);
    rows.pack_start(*row, false, false);
    row->show();
  }
  EXPECT_TRUE(testing::iterateUntil([&] { return growing.get_height() > 400 && inside(growing); }, 10000))
      << describe(growing);
  growing.hide();
  window.hide();
}

}  // namespace
}  // namespace veltra::platform::ui
