// The test helper that waits for frames instead of a fixed time: it returns once the window has painted the frames
// asked for, with what a frame does (layout) done, and refuses a widget that has no window yet.

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include "veltra/platform/ui/testing.h"

namespace veltra::platform::ui {
namespace {

void countPaint(GdkFrameClock*, gpointer data) { ++*static_cast<int*>(data); }

TEST(IterateFrames, TheWindowPaintsTheAskedFramesWithTheLayoutDoneAndAWidgetWithoutAWindowHasNone) {
  testing::initToolkit();
  Gtk::Window window;
  Gtk::Box box;
  Gtk::Label label("x");
  box.pack_start(label, false, false);
  window.add(box);
  window.show_all();
  ASSERT_TRUE(testing::iterateUntil([&] { return label.get_mapped() && label.get_allocated_width() > 1; }));

  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()));
  ASSERT_NE(clock, nullptr);
  int painted = 0;
  gulong handler = g_signal_connect(clock, "after-paint", G_CALLBACK(countPaint), &painted);
  // A longer text is laid out only by the next frame.
  const int narrow = label.get_allocated_width();
  label.set_text(std::string(60, 'x'));
  for (int frames : {1, 3}) {
    painted = 0;
    EXPECT_TRUE(testing::iterateFrames(label, frames)) << frames;
    EXPECT_GE(painted, frames);
  }
  g_signal_handler_disconnect(clock, handler);
  EXPECT_GT(label.get_allocated_width(), narrow);

  Gtk::Label loose("never shown");
  EXPECT_FALSE(testing::iterateFrames(loose, 1));
  window.hide();
}

}  // namespace
}  // namespace veltra::platform::ui
