// The triangle and the circle drawn over a still frame in a scene view by the pointer, as an analyst does.

#include <cairo.h>
#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include "annotate_video_cut/game/analysis_game.h"
#include "annotate_video_cut/game/annotations/circle/circle.h"
#include "annotate_video_cut/game/annotations/triangle/triangle.h"
#include "veltra/platform/scene/paint.h"
#include "veltra/platform/scene/scene_view.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::match_analysis::game {
namespace {

namespace uit = platform::ui::testing;

// A plain frame under the annotations, standing in for the paused video.
class StillFrame : public scene::PositionComponent {
 public:
  StillFrame() {
    setSize({1920, 1080});
    setPriority(-1000);
  }
  void render(cairo_t* cr) override {
    cairo_rectangle(cr, 0, 0, size().x, size().y);
    cairo_set_source_rgb(cr, 0.1, 0.35, 0.15);
    cairo_fill(cr);
  }
};

std::uint32_t pngPixel(const std::string& path, int x, int y) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  std::uint32_t v = 0;
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS && x >= 0 && y >= 0 &&
      x < cairo_image_surface_get_width(s) && y < cairo_image_surface_get_height(s)) {
    cairo_surface_flush(s);
    v = *reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) +
                                                y * cairo_image_surface_get_stride(s) + x * 4);
  }
  cairo_surface_destroy(s);
  return v & 0xFFFFFF;
}

TEST(ShapesSceneTest, ATriangleIsPlacedByAClickAndACircleByADragAndBothShowOverTheFrame) {
  uit::initToolkit();
  std::vector<std::shared_ptr<GameAnnotation>> added;
  AnalysisGameCallbacks callbacks;
  callbacks.getPosition = [] { return Duration(0); };
  callbacks.onAnnotationAdded = [&](std::shared_ptr<GameAnnotation> a) { added.push_back(a); };
  auto game = std::make_shared<AnalysisGame>(Vec2{1920, 1080}, std::move(callbacks));
  Gtk::Window window;
  window.set_default_size(1280, 720);
  scene::SceneView view(game);
  window.add(view);
  window.show_all();
  (void)game->world().add(std::make_shared<StillFrame>());
  auto& canvas = view.canvas();
  ASSERT_TRUE(uit::iterateUntil([&] { return canvas.get_allocated_width() > 1; }, 20000));
  double w = canvas.get_allocated_width(), h = canvas.get_allocated_height();
  auto toCanvas = [&](Vec2 world) { return Vec2{world.x * w / 1920, world.y * h / 1080}; };

  auto triangle = Triangle::init("triangle", Tsid(1), 0, 10, game->annotationsRatio());
  game->startAnnotationCreation(triangle);
  game->stepOnce(0);  // mounts the creation input before the click
  auto tap = toCanvas({480, 540});
  uit::click(canvas, tap.x, tap.y);
  ASSERT_TRUE(uit::iterateUntil([&] { return added.size() == 1; }, 20000));
  EXPECT_NEAR(triangle->position().x, 480, 3);
  EXPECT_NEAR(triangle->position().y, 540, 3);

  auto circle = Circle::init("circle", Tsid(2), 0, 10, game->annotationsRatio());
  game->startAnnotationCreation(circle);
  game->stepOnce(0);
  auto from = toCanvas({1600, 700}), to = toCanvas({1200, 400});
  uit::drag(canvas, from.x, from.y, canvas, to.x, to.y);
  ASSERT_TRUE(uit::iterateUntil([&] { return added.size() == 2; }, 20000));
  EXPECT_NEAR(circle->position().x, 1200, 4);
  EXPECT_NEAR(circle->size().x, 400, 6);
  EXPECT_NEAR(circle->size().y, 300, 6);

  // Opaque fills so each shape is told apart from the frame by its colour.
  triangle->style().fillColor = 0xFF2040FF;
  circle->style().fillColor = 0xFFFFD000;
  (void)game->addAnnotation(triangle);
  (void)game->addAnnotation(circle);
  ASSERT_TRUE(uit::iterateUntil([&] { return triangle->isMounted() && circle->isMounted(); }, 20000));
  uit::drain();

  const std::string png = "shapes_scene.png";
  ASSERT_TRUE(uit::snapshot(window, png));
  auto at = [&](Vec2 world) {
    Vec2 c = toCanvas(world);
    int x = 0, y = 0;
    canvas.translate_coordinates(window, static_cast<int>(c.x), static_cast<int>(c.y), x, y);
    return pngPixel(png, x, y);
  };
  EXPECT_EQ(at({480, 565}), 0x2040FFu);   // inside the triangle
  EXPECT_EQ(at({1400, 550}), 0xFFD000u);  // the circle's centre
  EXPECT_NE(at({1215, 410}), 0xFFD000u);  // the dragged box's corner stays outside the ellipse
  EXPECT_EQ(at({100, 100}), at({1800, 1000}));  // the frame elsewhere
}

}  // namespace
}  // namespace veltra::match_analysis::game
