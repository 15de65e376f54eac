#include <cairo.h>
#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include "veltra/platform/scene/scene_view.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::platform::scene {
namespace {

namespace uit = ui::testing;

class Square : public PositionComponent, public TapCallbacks, public DragCallbacks {
 public:
  Square() {
    setPosition({960, 540});
    setSize({200, 200});
    setAnchor({0.5, 0.5});
  }
  void render(cairo_t* cr) override {
    cairo_rectangle(cr, 0, 0, size().x, size().y);
    cairo_set_source_rgb(cr, 0.9, 0.2, 0.1);
    cairo_fill(cr);
  }
  void onTapDown(TapDownEvent& e) override {
    taps++;
    lastLocal = e.localPosition;
  }
  void onDragUpdate(DragUpdateEvent& e) override { setPosition(position() + e.localDelta); }
  int taps = 0;
  Vec2 lastLocal;
};

TEST(SceneViewTest, ShowsTheWorldAtTheVideoRatioAndTurnsPointerEventsIntoWorldInput) {
  uit::initToolkit();
  Gtk::Window window;
  window.set_default_size(1280, 900);  // taller than 16:9: the frame letterboxes
  auto game = std::make_shared<Game>(Vec2{1920, 1080});
  SceneView view(game);
  window.add(view);
  window.show_all();
  auto square = std::make_shared<Square>();
  (void)game->world().add(square);
  ASSERT_TRUE(uit::iterateUntil([&] { return square->isMounted() && view.canvas().get_allocated_width() > 1; },
                                20000));
  auto& canvas = view.canvas();
  double w = canvas.get_allocated_width(), h = canvas.get_allocated_height();
  EXPECT_NEAR(w / h, 16.0 / 9.0, 0.01);

  // The centre of the canvas is the centre of the world: the square's middle.
  uit::click(canvas, w / 2, h / 2);
  ASSERT_TRUE(uit::iterateUntil([&] { return square->taps == 1; }, 20000));
  EXPECT_NEAR(square->lastLocal.x, 100, 2);
  EXPECT_NEAR(square->lastLocal.y, 100, 2);

  // A drag of a tenth of the canvas moves it by a tenth of the world.
  uit::drag(canvas, w / 2, h / 2, canvas, w / 2 + w / 10, h / 2);
  ASSERT_TRUE(uit::iterateUntil([&] { return square->position().x > 1100; }, 20000));
  EXPECT_NEAR(square->position().x, 960 + 192, 4);

  // A named overlay appears while the game has it active.
  view.registerOverlay("note", [](Game&) {
    auto* label = new Gtk::Label("Overlay");
    label->set_halign(Gtk::ALIGN_START);
    label->set_valign(Gtk::ALIGN_START);
    return label;
  });
  EXPECT_EQ(view.overlayWidget("note"), nullptr);
  game->addOverlay("note");
  ASSERT_NE(view.overlayWidget("note"), nullptr);
  EXPECT_TRUE(uit::showsText(window, "Overlay"));
  game->setCursor(Cursor::move);
  EXPECT_STREQ(SceneView::cursorName(game->cursor()), "move");

  const char* png = "scene_view.png";
  ASSERT_TRUE(uit::snapshot(window, png));
  auto stats = uit::imageStats(png);
  EXPECT_GT(stats.nonBackgroundShare, 0.01);
  game->removeOverlay("note");
  EXPECT_EQ(view.overlayWidget("note"), nullptr);
}

}  // namespace
}  // namespace veltra::platform::scene
