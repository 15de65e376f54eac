// The idle watch around a page, with input delivered through the toolkit.

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/viewport.h>
#include <gtkmm/window.h>

#include "veltra/authentication_controller/idle_detector.h"
#include "veltra/platform/async/test_support.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::authentication_controller {
namespace {

namespace ui = platform::ui::testing;
using namespace std::chrono_literals;

class IdleDetectorTest : public platform::async::testing::LoopFixture {
 protected:
  static void SetUpTestSuite() { ui::initToolkit(); }
};

TEST_F(IdleDetectorTest, PressesAndKeysOverThePageRestartTheTimeAndPointerMovesDoNot) {
  loop.attach();
  int locks = 0, seen = 0;
  IdleTimer::setActivityPing([&] { ++seen; });
  Gtk::Window window;
  window.set_default_size(400, 300);
  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  auto* inside = Gtk::manage(new Gtk::Button("inside"));
  box->pack_start(*inside, true, true);
  auto* detector = Gtk::manage(new IdleDetector(5min, *box, [&] { ++locks; }));
  auto* outside = Gtk::manage(new Gtk::Button("rail"));
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL));
  row->pack_start(*outside, false, false);
  row->pack_start(*detector, true, true);
  window.add(*row);
  window.show_all();
  ui::activate(window);
  ui::drain();

  loop.advance(4min);
  ui::click(*inside);  // a button below takes the press, the watch still sees it
  ui::drain();
  EXPECT_EQ(seen, 1);
  loop.advance(4min);
  inside->grab_focus();
  ui::pressKey(window, GDK_KEY_a);
  ui::drain();
  EXPECT_EQ(seen, 2);
  loop.advance(4min);
  EXPECT_EQ(locks, 0);
  // Moving the pointer and pressing outside the watched page are no activity.
  ui::hover(*inside, 5, 5);
  ui::click(*outside);
  ui::drain();
  loop.advance(1min);
  EXPECT_EQ(locks, 1);
  EXPECT_EQ(seen, 2);
  IdleTimer::setActivityPing({});
  window.hide();
  ui::drain();
  loop.detach();
}

TEST_F(IdleDetectorTest, AWheelOverThePageRestartsTheTimeAndStillScrollsTheViewBelow) {
  loop.attach();
  int seen = 0;
  IdleTimer::setActivityPing([&] { ++seen; });
  Gtk::Window window;
  window.set_default_size(300, 200);
  auto* scroller = Gtk::manage(new Gtk::ScrolledWindow());
  auto* tall = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  tall->set_size_request(200, 2000);
  scroller->add(*tall);
  auto* detector = Gtk::manage(new IdleDetector(5min, *scroller, [] {}));
  window.add(*detector);
  window.show_all();
  ui::activate(window);
  ui::drain();
  auto* viewport = dynamic_cast<Gtk::Viewport*>(scroller->get_child());
  ASSERT_NE(viewport, nullptr);
  auto adjustment = scroller->get_vadjustment();
  ASSERT_GT(adjustment->get_upper(), adjustment->get_page_size());
  // The wheel as the display delivers it: queued for the view's own window under the pointer.
  for (auto direction : {GDK_SCROLL_DOWN, GDK_SCROLL_SMOOTH}) {
    double before = adjustment->get_value();
    int seenBefore = seen;
    GdkEvent* e = gdk_event_new(GDK_SCROLL);
    e->scroll.window = GDK_WINDOW(g_object_ref(gtk_viewport_get_bin_window(viewport->gobj())));
    e->scroll.direction = direction;
    e->scroll.delta_y = direction == GDK_SCROLL_SMOOTH ? 1.0 : 0.0;
    e->scroll.x = 10;
    e->scroll.y = 10;
    gdk_event_set_device(e, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gdk_display_put_event(gdk_display_get_default(), e);
    gdk_event_free(e);
    ui::drain();
    EXPECT_GT(adjustment->get_value(), before) << "direction " << direction;
    EXPECT_EQ(seen, seenBefore + 1) << "direction " << direction;
  }
  IdleTimer::setActivityPing({});
  window.hide();
  ui::drain();
  loop.detach();
}

}  // namespace
}  // namespace veltra::authentication_controller
