// The idle watch around a page, with input delivered through the toolkit.

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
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

}  // namespace
}  // namespace veltra::authentication_controller
