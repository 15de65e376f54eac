// The in-place text field with the keyboard and the pointer: Tab leaves it for the edit menu's buttons, and a press
// elsewhere in the view submits what it holds; the edit menu is drawn on its own surface over the picture.

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/textview.h>
#include <gtkmm/window.h>

#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "ui_waits.h"
#include "annotate_video_cut/game/analysis_game.h"
#include "annotate_video_cut/game/helpers/annotation_creation_handler.h"
#include "annotate_video_cut/game/mixins/overlay_annotation_menu_view.h"
#include "veltra/platform/async/async.h"
#include "veltra/platform/scene/scene_view.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/platform/ui/testing.h"
#include "veltra/platform/ui/widget_image.h"

namespace veltra::match_analysis::game {
namespace {

namespace uit = match_analysis::testing::ui;

struct Note : GameAnnotation, TextFieldCreationAnnotation {
  using GameAnnotation::GameAnnotation;
  AnnotationType type() const override { return AnnotationType::text; }
  void renderTemporary(cairo_t*, const std::string& t, platform::scene::Vec2) override { text = t; }
  std::string text;
};

TEST(TextFieldKeyboardTest, TabReachesTheMenuAndAPressOutsideSubmitsTheText) {
  uit::initToolkit();
  platform::async::Loop loop;
  loop.attach();
  platform::async::Loop::Scope scope(loop);

  std::shared_ptr<AnalysisGame> game;
  AnalysisGameCallbacks callbacks;
  callbacks.getPosition = [] { return std::chrono::microseconds(0); };
  callbacks.onAnnotationAdded = [&](std::shared_ptr<GameAnnotation> a) { (void)game->addAnnotation(a); };
  game = std::make_shared<AnalysisGame>(platform::scene::Vec2{1920, 1080}, callbacks);

  Gtk::Window window;
  window.set_default_size(1280, 820);
  Gtk::Box column(Gtk::ORIENTATION_VERTICAL, 0);
  platform::scene::SceneView view(game);
  view.set_size_request(1280, 720);
  column.pack_start(view, true, true);
  window.add(column);
  attachAnnotationOverlays(view, *game);
  window.show_all();
  auto& canvas = view.canvas();
  ASSERT_TRUE(uit::iterateUntil([&] { return canvas.get_allocated_width() == 1280; }, 20000));
  uit::activate(window);

  auto note = std::make_shared<Note>(Tsid(3), "note", 0, 10);
  game->startAnnotationCreation(note);
  ASSERT_TRUE(uit::iterateUntil([&] { return game->creationInput() && game->creationInput()->isMounted(); }, 20000));
  uit::click(canvas, 400, 300);
  auto fieldFocused = [&] {
    auto* f = view.overlayWidget(AnalysisGame::kTextFieldOverlay);
    return f && f->has_focus() && game->textFieldPlacement() && game->textFieldPlacement()->visible;
  };
  ASSERT_TRUE(uit::iterateUntil(fieldFocused, 20000));
  for (guint key : {GDK_KEY_H, GDK_KEY_i}) uit::pressKey(window, key);
  canvas.queue_draw();
  ASSERT_TRUE(uit::iterateUntil([&] { return note->text == "Hi"; }, 20000));

  // The edit menu beside the field, below and to the right of it.
  int done = 0;
  game->showAnnotationMenu({100, 40}, {400, 300}, [&] { ++done; }, {600, 450});
  ASSERT_TRUE(uit::iterateUntil([&] { return game->menuPlacement() && game->menuPlacement()->visible; }, 20000));
  auto* menu = view.overlayWidget(AnalysisGame::kMenuOverlay);
  ASSERT_TRUE(menu);
  auto menuButtonFocused = [&] {
    auto* f = dynamic_cast<Gtk::Button*>(window.get_focus());
    return f && f->is_ancestor(*menu) ? f : nullptr;
  };
  // Tab moves the focus out of the field (it types no tab) and on to the menu's buttons.
  Gtk::Button* reached = nullptr;
  for (int i = 0; i < 4 && !reached; ++i) {
    uit::pressKey(window, GDK_KEY_Tab);
    uit::iterateUntil([&] { return !fieldFocused(); }, 20000);
    reached = menuButtonFocused();
  }
  ASSERT_TRUE(reached);
  EXPECT_EQ(reached->get_name(), "done");
  EXPECT_EQ(note->text, "Hi");
  uit::pressKey(window, GDK_KEY_Return);
  ASSERT_TRUE(uit::iterateUntil([&] { return done == 1; }, 20000));

  // A press on the canvas away from the field submits "Hi": the note is placed where the field was opened.
  ASSERT_NE(view.overlayWidget(AnalysisGame::kTextFieldOverlay), nullptr);
  ASSERT_EQ(game->getAnnotationById(Tsid(3)), nullptr);
  uit::click(canvas, 1000, 600);
  ASSERT_TRUE(uit::iterateUntil([&] { return game->getAnnotationById(Tsid(3)) != nullptr; }, 20000));
  EXPECT_EQ(note->position(), game->viewToVideo({400, 300}));
  ASSERT_TRUE(uit::iterateUntil([&] { return view.overlayWidget(AnalysisGame::kTextFieldOverlay) == nullptr; }, 20000));
  loop.detach();
}

// 0xRRGGBB of a pixel of a drawn overlay.
std::uint32_t overlayRgb(const platform::ui::WidgetPixels& p, int x, int y) {
  std::uint32_t v = 0;
  std::memcpy(&v, p.data.data() + static_cast<std::size_t>(y) * p.stride + static_cast<std::size_t>(x) * 4, 4);
  return v & 0xFFFFFFu;
}

// The strongest contrast of any pixel of `area` (in the overlay's pixels) with `background`.
double inkContrast(const platform::ui::WidgetPixels& p, const Gtk::Allocation& area, std::uint32_t background) {
  double best = 1;
  for (int y = area.get_y(); y < area.get_y() + area.get_height() && y < p.height; ++y) {
    for (int x = area.get_x(); x < area.get_x() + area.get_width() && x < p.width; ++x) {
      best = std::max(best, uit::contrastRatio(overlayRgb(p, x, y), background));
    }
  }
  return best;
}

TEST(TextFieldKeyboardTest, TheEditMenuHasItsOwnSurfaceAndBorderWithIconsThatRead) {
  uit::initToolkit();
  platform::async::Loop loop;
  loop.attach();
  platform::async::Loop::Scope scope(loop);
  AnalysisGameCallbacks callbacks;
  callbacks.getPosition = [] { return std::chrono::microseconds(0); };
  auto game = std::make_shared<AnalysisGame>(platform::scene::Vec2{1920, 1080}, callbacks);
  Gtk::Window window;
  window.set_default_size(1280, 720);
  platform::scene::SceneView view(game);
  window.add(view);
  attachAnnotationOverlays(view, *game);
  window.show_all();
  ASSERT_TRUE(uit::iterateUntil([&] { return view.canvas().get_allocated_width() > 1; }, 20000));

  // Finishing a shape: only done, so copy and delete show disabled.
  game->showAnnotationMenu({100, 40}, {400, 300}, [] {}, {450, 350});
  ASSERT_TRUE(uit::iterateUntil([&] { return game->menuPlacement() && game->menuPlacement()->visible; }, 20000));
  auto* menu = dynamic_cast<Gtk::Container*>(view.overlayWidget(AnalysisGame::kMenuOverlay));
  ASSERT_TRUE(menu);
  uit::iterateFrames(*menu);
  auto pixels = platform::ui::drawWidgetPixels(*menu, 1);
  ASSERT_TRUE(pixels);
  const auto& scheme = core::altTheme().colorScheme;
  const int middle = pixels->height / 2;
  EXPECT_EQ(overlayRgb(*pixels, 0, middle), scheme.outlineVariant.value & 0xFFFFFFu) << "the border";
  const std::uint32_t fill = overlayRgb(*pixels, 3, middle);
  EXPECT_EQ(fill, scheme.surfaceContainer.value & 0xFFFFFFu) << "the menu's own surface";
  std::map<std::string, double> contrast;
  for (auto* child : menu->get_children()) {
    auto* button = dynamic_cast<Gtk::Button*>(child);
    if (button) contrast[button->get_name()] = inkContrast(*pixels, button->get_allocation(), fill);
  }
  ASSERT_EQ(contrast.size(), 3u);
  EXPECT_GE(contrast["done"], 4.5) << "the done icon reads on the menu";
  for (const char* disabled : {"copy", "delete"}) {
    EXPECT_GT(contrast[disabled], 1.2) << disabled << " is still seen";
    EXPECT_LT(contrast[disabled], contrast["done"]) << disabled << " looks disabled";
  }
  loop.detach();
}

// Each showTextField starts the field from its own call, also while a field is shown: the text, the alignment and
// the look. Over an annotation the field draws only its caret (the annotation draws the text); a new text is white.
TEST(TextFieldKeyboardTest, EachShowGivesTheFieldItsOwnTextAlignmentAndInk) {
  uit::initToolkit();
  platform::async::Loop loop;
  loop.attach();
  platform::async::Loop::Scope scope(loop);
  AnalysisGameCallbacks callbacks;
  callbacks.getPosition = [] { return std::chrono::microseconds(0); };
  auto game = std::make_shared<AnalysisGame>(platform::scene::Vec2{1920, 1080}, callbacks);
  Gtk::Window window;
  window.set_default_size(1280, 720);
  platform::scene::SceneView view(game);
  window.add(view);
  attachAnnotationOverlays(view, *game);
  window.show_all();
  ASSERT_TRUE(uit::iterateUntil([&] { return view.canvas().get_allocated_width() > 1; }, 20000));

  auto settings = [](std::string text, platform::scene::TextAlign align) {
    OverlayTextFormFieldSettings s;
    s.fontSize = 40;
    s.size = {300, 60};
    s.textAlign = static_cast<int>(align);
    s.text = std::move(text);
    return s;
  };
  struct Case {
    std::optional<OverlayTextFormFieldSettings> settings;
    std::string text;
    Gtk::Justification justification;
    double inkAlpha;
  };
  const Case cases[] = {
      {settings("first", platform::scene::TextAlign::right), "first", Gtk::JUSTIFY_RIGHT, 0},
      {settings("second", platform::scene::TextAlign::left), "second", Gtk::JUSTIFY_LEFT, 0},
      {std::nullopt, "", Gtk::JUSTIFY_CENTER, 1},
  };
  std::vector<std::string> changes;
  for (const auto& c : cases) {
    game->showTextField([&](const std::string& t) { changes.push_back(t); }, [](const std::string&) {}, {100, 100},
                        c.settings, OverlayAlignment::topLeft());
    ASSERT_TRUE(uit::iterateUntil([&] { return game->textFieldPlacement() && game->textFieldPlacement()->visible; },
                                  20000));
    auto* field = dynamic_cast<Gtk::TextView*>(view.overlayWidget(AnalysisGame::kTextFieldOverlay));
    ASSERT_TRUE(field);
    const std::string shown = c.settings ? c.settings->text : "(none)";
    EXPECT_EQ(field->get_buffer()->get_text(), c.text) << shown;
    EXPECT_EQ(field->get_justification(), c.justification) << shown;
    auto ink = field->get_style_context()->get_color(Gtk::STATE_FLAG_NORMAL);
    EXPECT_DOUBLE_EQ(ink.get_alpha(), c.inkAlpha) << shown;
    if (c.inkAlpha > 0) EXPECT_DOUBLE_EQ(ink.get_red() + ink.get_green() + ink.get_blue(), 3.0) << "white";
  }
  EXPECT_TRUE(changes.empty()) << "starting the field again is no edit of the text";
  loop.detach();
}

}  // namespace
}  // namespace veltra::match_analysis::game
