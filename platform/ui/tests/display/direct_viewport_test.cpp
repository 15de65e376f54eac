// The direct viewport beside the toolkit's own, in two scrolled windows of one size holding the same content: the
// held widget gets the same size and place, the scroll bars the same reach, a scroll moves it alike, and what
// either paints on the screen is the same; holding another widget lets the first go.

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <cstring>
#include <string>
#include <vector>

#include "veltra/platform/ui/direct_viewport.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::platform::ui {
namespace {

namespace ut = testing;

// Colour bands every 20 pixels, so a content drawn at the wrong place or size shows.
class Bands : public Gtk::DrawingArea {
 public:
  Bands(int width, int height) { set_size_request(width, height); }
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const int w = get_allocated_width(), h = get_allocated_height();
    for (int x = 0; x < w; x += 20)
      for (int y = 0; y < h; y += 20) {
        cr->set_source_rgb((x % 60) / 60.0, (y % 80) / 80.0, ((x + y) % 100) / 100.0);
        cr->rectangle(x, y, 20, 20);
        cr->fill();
      }
    return true;
  }
};

struct Case {
  const char* name;
  int width, height;
  Gtk::PolicyType horizontal, vertical;
  bool wrappedText;
};

// One scrolled window of 120 x 90 with its content, in a window of its own.
struct Side {
  Gtk::Window window;
  Gtk::ScrolledWindow scroller;
  Gtk::Widget* content = nullptr;
  DirectViewport* direct = nullptr;

  Side(const Case& c, bool directly) {
    if (c.wrappedText) {
      auto* label = Gtk::make_managed<Gtk::Label>(std::string(40, 'w') + " " + std::string(60, 'x') + " tail");
      label->set_line_wrap(true);
      label->set_max_width_chars(10);
      content = label;
    } else {
      content = Gtk::make_managed<Bands>(c.width, c.height);
    }
    scroller.set_policy(c.horizontal, c.vertical);
    scroller.set_size_request(120, 90);
    scroller.set_overlay_scrolling(false);
    if (directly) {
      direct = Gtk::make_managed<DirectViewport>();
      direct->hold(*content);
      scroller.add(*direct);
    } else {
      scroller.add(*content);
    }
    window.add(scroller);
    window.show_all();
  }
  ~Side() { window.hide(); }
};

std::vector<Glib::RefPtr<Gtk::Adjustment>> adjustments(Side& side) {
  return {side.scroller.get_hadjustment(), side.scroller.get_vadjustment()};
}

struct DirectViewportTest : ::testing::TestWithParam<Case> {
  static void SetUpTestSuite() { ut::initToolkit(); }
};

TEST_P(DirectViewportTest, HoldsItsWidgetAsTheToolkitsViewportDoesAndScrollsIt) {
  const Case& c = GetParam();
  Side toolkit(c, false), direct(c, true);
  ASSERT_TRUE(ut::iterateFrames(toolkit.window));
  ASSERT_TRUE(ut::iterateFrames(direct.window));
  EXPECT_EQ(toolkit.scroller.get_allocated_width(), direct.scroller.get_allocated_width());
  EXPECT_EQ(toolkit.scroller.get_allocated_height(), direct.scroller.get_allocated_height());
  EXPECT_EQ(toolkit.content->get_allocated_width(), direct.content->get_allocated_width());
  EXPECT_EQ(toolkit.content->get_allocated_height(), direct.content->get_allocated_height());
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_DOUBLE_EQ(adjustments(toolkit)[i]->get_upper(), adjustments(direct)[i]->get_upper());
    EXPECT_DOUBLE_EQ(adjustments(toolkit)[i]->get_page_size(), adjustments(direct)[i]->get_page_size());
  }

  // Scrolled to the far end both ways.
  for (Side* side : {&toolkit, &direct}) {
    for (const auto& adjustment : adjustments(*side))
      adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
  }
  ASSERT_TRUE(ut::iterateFrames(toolkit.window));
  ASSERT_TRUE(ut::iterateFrames(direct.window));
  int tx = 0, ty = 0, dx = 0, dy = 0;
  ASSERT_TRUE(toolkit.content->translate_coordinates(toolkit.scroller, 0, 0, tx, ty));
  ASSERT_TRUE(direct.content->translate_coordinates(direct.scroller, 0, 0, dx, dy));
  EXPECT_EQ(tx, dx);
  EXPECT_EQ(ty, dy);
  if (c.horizontal != Gtk::POLICY_NEVER && c.width > 120) {
    EXPECT_LT(dx, 0);
  }
  if (c.vertical != Gtk::POLICY_NEVER && c.height > 90) {
    EXPECT_LT(dy, 0);
  }

  // What shows on the screen, scrolled, is the same.
  const std::string dir = ::testing::TempDir();
  const std::string a = dir + "/toolkit_" + c.name + ".png", b = dir + "/direct_" + c.name + ".png";
  ASSERT_TRUE(ut::snapshot(toolkit.scroller, a));
  ASSERT_TRUE(ut::snapshot(direct.scroller, b));
  auto first = Cairo::ImageSurface::create_from_png(a), second = Cairo::ImageSurface::create_from_png(b);
  ASSERT_EQ(first->get_width(), second->get_width());
  ASSERT_EQ(first->get_height(), second->get_height());
  first->flush();
  second->flush();
  int differing = 0;
  for (int y = 0; y < first->get_height(); ++y)
    for (int x = 0; x < first->get_width(); ++x) {
      const auto* p = first->get_data() + y * first->get_stride() + x * 4;
      const auto* q = second->get_data() + y * second->get_stride() + x * 4;
      if (std::memcmp(p, q, 4) != 0) ++differing;
    }
  EXPECT_EQ(differing, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Contents, DirectViewportTest,
    ::testing::Values(Case{"larger", 300, 200, Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC, false},
                      Case{"smaller", 50, 40, Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC, false},
                      Case{"wide_row", 400, 60, Gtk::POLICY_ALWAYS, Gtk::POLICY_NEVER, false},
                      Case{"wrapped_column", 0, 0, Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC, true}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(DirectViewport, HoldingAnotherWidgetLetsTheFirstGo) {
  ut::initToolkit();
  DirectViewport view;
  Gtk::Label first("first"), second("second");
  view.hold(first);
  EXPECT_EQ(view.held(), &first);
  EXPECT_EQ(first.get_parent(), &view);
  view.hold(second);
  EXPECT_EQ(view.held(), &second);
  EXPECT_EQ(first.get_parent(), nullptr);
  EXPECT_EQ(view.get_children().size(), 1u);
  // A widget taken out by its container is forgotten too.
  view.remove(second);
  EXPECT_EQ(view.held(), nullptr);
  view.release();
  EXPECT_TRUE(view.get_children().empty());
}

}  // namespace
}  // namespace veltra::platform::ui
