// The description beside the timeline in a real window: committed once when the field is left, on hiding, and a
// description from elsewhere replaces the text only while the user is not typing in it; the field is drawn in the
// editor's dark surface with readable text.

#include <gtest/gtest.h>
#include <glib.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/window.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ui_waits.h"
#include "annotate_video_cut/widgets/annotations_timeline/video_cut_description_view.h"
#include "veltra/platform/async/async.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/platform/ui/testing.h"
#include "veltra/platform/ui/widget_image.h"

namespace veltra::match_analysis::annotate {
namespace {

namespace uit = match_analysis::testing::ui;

struct DescriptionTest : ::testing::Test {
  static void SetUpTestSuite() { uit::initToolkit(); }
  DescriptionTest() {
    loop.attach();
    view = std::make_unique<VideoCutDescriptionView>(
        "First half", false, [this](const std::string& t) { commits.push_back(t); }, [this] { ++hides; });
    other.set_can_focus(true);
    other.add_events(Gdk::BUTTON_PRESS_MASK);
    other.signal_button_press_event().connect([this](GdkEventButton*) {
      other.grab_focus();
      return true;
    });
    box.pack_start(*view, false, false);
    box.pack_start(other, true, true);
    window.set_default_size(800, 200);
    window.add(box);
    window.show_all();
    EXPECT_TRUE(uit::iterateUntil([&] { return view->get_allocated_width() == VideoCutDescriptionView::kWidth; }, 20000))
        << view->get_allocated_width();
    uit::activate(window);
  }
  ~DescriptionTest() override {
    window.hide();
    loop.detach();
  }
  void focusField() {
    view->field().grab_focus();
    ASSERT_TRUE(uit::iterateUntil([&] { return view->field().has_focus(); }, 20000));
  }

  platform::async::Loop loop;
  platform::async::Loop::Scope scope{loop};
  Gtk::Window window;
  Gtk::Box box{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::DrawingArea other;
  std::unique_ptr<VideoCutDescriptionView> view;
  std::vector<std::string> commits;
  int hides = 0;
};

TEST_F(DescriptionTest, TypedTextIsStoredOnceWhenTheFieldIsLeftAndNotReplacedWhileTyping) {
  // Focusing and leaving without a change stores nothing.
  focusField();
  uit::click(other);
  EXPECT_TRUE(commits.empty());

  focusField();
  auto buffer = view->field().get_buffer();
  buffer->place_cursor(buffer->end());
  for (guint key : {GDK_KEY_space, GDK_KEY_O, GDK_KEY_K}) uit::pressKey(window, key);
  EXPECT_EQ(view->text(), "First half OK");
  // Another device changes the description meanwhile: the typing stays.
  view->setDescription("Second half");
  EXPECT_EQ(view->text(), "First half OK");
  uit::click(other);
  ASSERT_EQ(commits.size(), 1u);
  EXPECT_EQ(commits[0], "First half OK");
  uit::click(other);
  EXPECT_EQ(commits.size(), 1u);

  // Not focused, a new description replaces the text.
  view->setDescription("Second half");
  EXPECT_EQ(view->text(), "Second half");

  // A megabyte of text is kept and stored whole; hiding stores what was typed.
  std::string big(1 << 20, 'x');
  focusField();
  buffer->set_text(big);
  uit::click(view->hideButton());
  EXPECT_EQ(hides, 1);
  ASSERT_EQ(commits.size(), 2u);
  EXPECT_EQ(commits[1].size(), big.size());
  view.reset();  // goes away without a further change: nothing more is stored
  EXPECT_EQ(commits.size(), 2u);
}

TEST_F(DescriptionTest, ADescriptionThatIsNotUtf8IsShownRepairedAndKeptUntilEdited) {
  // Bytes no keyboard types, as a damaged stored row or another caller may hand them over.
  const std::string damaged = "Press \xff high \xc3";
  view->setDescription(damaged);
  EXPECT_EQ(view->text(), "Press \xef\xbf\xbd high \xef\xbf\xbd") << "each broken sequence shown as U+FFFD";
  // Looked at and left: the stored bytes are not replaced by the repaired text.
  focusField();
  uit::click(other);
  EXPECT_TRUE(commits.empty());
  // The same bytes again change nothing; an edit stores what the user sees, which is UTF-8.
  view->setDescription(damaged);
  focusField();
  auto buffer = view->field().get_buffer();
  buffer->place_cursor(buffer->end());
  uit::pressKey(window, GDK_KEY_exclam);
  uit::click(other);
  ASSERT_EQ(commits.size(), 1u);
  EXPECT_EQ(commits[0], "Press \xef\xbf\xbd high \xef\xbf\xbd!");
  EXPECT_TRUE(g_utf8_validate(commits[0].data(), static_cast<gssize>(commits[0].size()), nullptr));
}

// 0xRRGGBB of a drawn pixel (premultiplied ARGB of an opaque area).
std::uint32_t drawnRgb(const platform::ui::WidgetPixels& p, int x, int y) {
  std::uint32_t v = 0;
  std::memcpy(&v, p.data.data() + static_cast<std::size_t>(y) * p.stride + static_cast<std::size_t>(x) * 4, 4);
  return v & 0xFFFFFFu;
}

std::uint32_t rgbOf(const Gdk::RGBA& c) {
  auto channel = [](double v) { return static_cast<std::uint32_t>(std::lround(v * 255)); };
  return channel(c.get_red()) << 16 | channel(c.get_green()) << 8 | channel(c.get_blue());
}

TEST_F(DescriptionTest, TheFieldIsFilledLikeTheEditorsSurfacesWithTextAndHintThatRead) {
  struct Case {
    const char* name;
    std::string text;
    Gtk::Widget* reading;
  };
  for (const auto& c : std::vector<Case>{{"with text", "First half", &view->field()}, {"empty, its hint", "", &view->hint()}}) {
    view->setDescription(c.text);
    ASSERT_TRUE(uit::iterateUntil([&] { return view->text() == c.text && c.reading->get_mapped(); }, 20000)) << c.name;
    uit::iterateFrames(*view);
    auto pixels = platform::ui::drawWidgetPixels(*view, 1);
    ASSERT_TRUE(pixels) << c.name;
    // Below the text, left of the hide button: nothing but the field's fill.
    const std::uint32_t fill = drawnRgb(*pixels, 40, pixels->height - 16);
    EXPECT_EQ(fill, core::altTheme().colorScheme.surfaceContainerHighest.value & 0xFFFFFFu) << c.name;
    const std::uint32_t ink = rgbOf(c.reading->get_style_context()->get_color(c.reading->get_state_flags()));
    EXPECT_GE(uit::contrastRatio(ink, fill), 4.5) << c.name << ": text " << std::hex << ink << " on " << fill;
  }
}

}  // namespace
}  // namespace veltra::match_analysis::annotate
