// Shapes drawn over a still frame in a scene view by the pointer, as an analyst does.

#include <cairo.h>
#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include "ui_waits.h"
#include "annotate_video_cut/game/analysis_game.h"
#include "annotate_video_cut/game/annotations/circle/circle.h"
#include "annotate_video_cut/game/annotations/field_of_view/field_of_view.h"
#include "annotate_video_cut/game/annotations/free_hand/free_hand.h"
#include "annotate_video_cut/game/annotations/connector/connector.h"
#include <gtkmm/button.h>
#include "annotate_video_cut/game/annotations/light_beam/light_beam.h"
#include "annotate_video_cut/game/annotations/polygon/polygon.h"
#include "annotate_video_cut/game/annotations/player_identifier/player_identifier.h"
#include "annotate_video_cut/game/annotations/text/text.h"
#include "annotate_video_cut/game/mixins/overlay_annotation_menu_view.h"
#include "veltra/platform/async/loop.h"
#include "annotate_video_cut/game/annotations/ring/ring.h"
#include "annotate_video_cut/game/annotations/triangle/triangle.h"
#include "veltra/platform/scene/paint.h"
#include "veltra/platform/scene/scene_view.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::match_analysis::game {
namespace {

namespace uit = match_analysis::testing::ui;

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

// A 1280 x 720 scene view of a 1920 x 1080 game over the still frame, with the annotations it reports as added.
struct ShapesScene : ::testing::Test {
  ShapesScene() {
    uit::initToolkit();
    AnalysisGameCallbacks callbacks;
    callbacks.getPosition = [] { return Duration(0); };
    callbacks.onAnnotationAdded = [this](std::shared_ptr<GameAnnotation> a) { added.push_back(a); };
    game = std::make_shared<AnalysisGame>(Vec2{1920, 1080}, std::move(callbacks));
    window.set_default_size(1280, 720);
    view = std::make_unique<scene::SceneView>(game);
    window.add(*view);
    window.show_all();
    (void)game->world().add(std::make_shared<StillFrame>());
  }
  ~ShapesScene() override {
    window.remove();
    view.reset();
    uit::drain();
  }
  Vec2 toCanvas(Vec2 world) {
    auto& canvas = view->canvas();
    return {world.x * canvas.get_allocated_width() / 1920, world.y * canvas.get_allocated_height() / 1080};
  }
  // The colour of the screenshot at a point of the video.
  std::uint32_t at(const std::string& png, Vec2 world) {
    Vec2 c = toCanvas(world);
    int x = 0, y = 0;
    view->canvas().translate_coordinates(window, static_cast<int>(c.x), static_cast<int>(c.y), x, y);
    return pngPixel(png, x, y);
  }
  std::vector<std::shared_ptr<GameAnnotation>> added;
  std::shared_ptr<AnalysisGame> game;
  Gtk::Window window;
  std::unique_ptr<scene::SceneView> view;
};

TEST_F(ShapesScene, ATriangleIsPlacedByAClickAndACircleByADragAndBothShowOverTheFrame) {
  auto& canvas = view->canvas();
  ASSERT_TRUE(uit::iterateUntil([&] { return canvas.get_allocated_width() > 1; }, 20000));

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
  auto at = [&](Vec2 world) { return this->at(png, world); };
  EXPECT_EQ(at({480, 565}), 0x2040FFu);   // inside the triangle
  EXPECT_EQ(at({1400, 550}), 0xFFD000u);  // the circle's centre
  EXPECT_NE(at({1215, 410}), 0xFFD000u);  // the dragged box's corner stays outside the ellipse
  EXPECT_EQ(at({100, 100}), at({1800, 1000}));  // the frame elsewhere
}


TEST_F(ShapesScene, ARingAndALightBeamArePlacedOnTheirAnchorsByClicksAndShowOverTheFrame) {
  auto& canvas = view->canvas();
  ASSERT_TRUE(uit::iterateUntil([&] { return canvas.get_allocated_width() > 1; }, 20000));
  auto ring = Ring::init("ring", Tsid(1), 0, 10, game->annotationsRatio());
  auto beam = LightBeam::init("beam", Tsid(2), 0, 10, game->annotationsRatio());
  Vec2 clicks[] = {{500, 800}, {1300, 700}};
  std::shared_ptr<GameAnnotation> shapes[] = {ring, beam};
  for (int i = 0; i < 2; ++i) {
    game->startAnnotationCreation(shapes[i]);
    game->stepOnce(0);
    auto c = toCanvas(clicks[i]);
    uit::click(canvas, c.x, c.y);
    ASSERT_TRUE(uit::iterateUntil([&] { return added.size() == static_cast<std::size_t>(i + 1); }, 20000));
  }
  // The ring's centre and the light beam's foot stand where the clicks were.
  EXPECT_NEAR(ring->position().x + ring->size().x / 2, 500, 3);
  EXPECT_NEAR(ring->position().y + ring->size().y / 2, 800, 3);
  EXPECT_NEAR(beam->position().x + beam->positionDisplacement().x, 1300, 3);
  EXPECT_NEAR(beam->position().y + beam->positionDisplacement().y, 700, 3);
  beam->setFillColor(0xFFFFD000);
  (void)game->addAnnotation(ring);
  (void)game->addAnnotation(beam);
  ASSERT_TRUE(uit::iterateUntil([&] { return ring->isMounted() && beam->isMounted(); }, 20000));
  uit::drain();

  const std::string png = "ring_light_beam_scene.png";
  ASSERT_TRUE(uit::snapshot(window, png));
  std::uint32_t frame = at(png, {100, 100});
  EXPECT_EQ(at(png, {500, 800}), 0x660000u);  // the ring's fill
  EXPECT_EQ(at(png, {500 - 57 - 20, 800 - 17 - 20}), frame);  // beside the ring's box
  auto glow = at(png, {1300, 690});
  EXPECT_GT((glow >> 16) & 0xFF, (frame >> 16) & 0xFF);  // yellow light over the green frame
  EXPECT_GT((glow >> 8) & 0xFF, (frame >> 8) & 0xFF);
  EXPECT_EQ(at(png, {1300 - 56, 700 + 12}), frame);  // the column's cut-away bottom corner
  EXPECT_EQ(at(png, {1300, 700 - 250}), frame);      // the top of the column, past the glow's reach
}

TEST_F(ShapesScene, ATextIsTypedInPlaceAndAPlayerIdentifierPointsAtTheClick) {
  platform::async::Loop loop;
  loop.attach();
  platform::async::Loop::Scope scope(loop);
  attachAnnotationOverlays(*view, *game);
  auto& canvas = view->canvas();
  ASSERT_TRUE(uit::iterateUntil([&] { return canvas.get_allocated_width() > 1; }, 20000));
  uit::activate(window);

  auto text = Text::init("text", Tsid(1), 0, 10, game->annotationsRatio());
  game->startAnnotationCreation(text);
  ASSERT_TRUE(uit::iterateUntil([&] { return game->creationInput() && game->creationInput()->isMounted(); }, 20000));
  auto at = toCanvas({300, 300});
  uit::click(canvas, at.x, at.y);
  ASSERT_TRUE(uit::iterateUntil([&] {
    auto* f = view->overlayWidget(AnalysisGame::kTextFieldOverlay);
    return f && f->has_focus() && game->textFieldPlacement() && game->textFieldPlacement()->visible;
  }, 20000));
  for (guint key : {GDK_KEY_G, GDK_KEY_O, GDK_KEY_A, GDK_KEY_L}) uit::pressKey(window, key);
  canvas.queue_draw();
  ASSERT_TRUE(uit::iterateUntil([&] { return text->text() == "GOAL"; }, 20000));
  uit::pressKey(window, GDK_KEY_Return);
  ASSERT_TRUE(uit::iterateUntil([&] { return added.size() == 1; }, 20000));
  EXPECT_NEAR(text->position().x, 300, 3);
  EXPECT_NEAR(text->position().y, 300, 3);
  EXPECT_GT(text->size().x, 40);

  auto id = ID::init("id", Tsid(2), 0, 10, game->annotationsRatio());
  game->startAnnotationCreation(id);
  ASSERT_TRUE(uit::iterateUntil([&] { return game->creationInput() && game->creationInput()->isMounted(); }, 20000));
  at = toCanvas({1200, 600});
  uit::click(canvas, at.x, at.y);
  ASSERT_TRUE(uit::iterateUntil([&] { return added.size() == 2; }, 20000));
  EXPECT_NEAR(id->position().x, 1200, 3);
  EXPECT_NEAR(id->position().y, 600, 3);

  (void)game->addAnnotation(text);
  (void)game->addAnnotation(id);
  ASSERT_TRUE(uit::iterateUntil([&] { return text->isMounted() && id->isMounted(); }, 20000));
  canvas.queue_draw();
  uit::drain();
  const std::string png = "text_player_identifier_scene.png";
  ASSERT_TRUE(uit::snapshot(window, png));
  std::uint32_t frame = this->at(png, {100, 100});
  auto info = id->painterInfo();
  EXPECT_EQ(this->at(png, {1200 - info.containerSize.x / 2 + 3, 600 - info.containerSize.y + 4}), 0x1E1E1Eu);
  EXPECT_EQ(this->at(png, {1200, 640}), frame);  // the body box below the label is not drawn
  int light = 0;  // the typed word in white over the frame, along the middle of its box
  for (double x = 300; x < 300 + text->size().x; x += 1.5) {
    light += ((this->at(png, {x, 300 + text->size().y / 2}) >> 16) & 0xFF) > 0xC0;
  }
  EXPECT_GT(light, 4);
  loop.detach();
}

TEST_F(ShapesScene, AStrokeAPolygonAndAFieldOfViewAreDrawnByThePointerOverTheFrame) {
  auto& canvas = view->canvas();
  ASSERT_TRUE(uit::iterateUntil([&] { return canvas.get_allocated_width() > 1; }, 20000));
  auto start = [&](std::shared_ptr<GameAnnotation> a) {
    game->startAnnotationCreation(std::move(a));
    game->stepOnce(0);
  };
  auto at = [&](Vec2 world) { return toCanvas(world); };

  auto stroke = FreeHand::init("stroke", Tsid(1), 0, 10, game->annotationsRatio());
  start(stroke);
  auto a = at({200, 200}), b = at({700, 300});
  uit::drag(canvas, a.x, a.y, canvas, b.x, b.y);
  ASSERT_TRUE(uit::iterateUntil([&] { return added.size() == 1; }, 20000));
  EXPECT_FALSE(stroke->closePath());
  EXPECT_GE(stroke->referencePoints().size(), 2u);

  auto polygon = Polygon::init("polygon", Tsid(2), 0, 10, game->annotationsRatio());
  start(polygon);
  std::size_t clicks = 0;
  for (Vec2 v : {Vec2{1000, 200}, Vec2{1500, 250}, Vec2{1400, 600}, Vec2{1050, 550}, Vec2{1005, 205}}) {
    auto c = at(v);
    uit::click(canvas, c.x, c.y);
    ++clicks;
    // A frame shows each click before the next, as a person's clicks do.
    ASSERT_TRUE(uit::iterateUntil([&] {
      canvas.queue_draw();
      return polygon->vertices().size() == clicks || added.size() == 2;
    }, 20000));
  }
  ASSERT_TRUE(uit::iterateUntil([&] { return added.size() == 2; }, 20000));
  EXPECT_EQ(polygon->vertices().size(), 4u);

  auto cone = FieldOfView::init("cone", Tsid(3), 0, 10, game->annotationsRatio());
  start(cone);
  auto c0 = at({500, 800}), c1 = at({800, 800});
  uit::drag(canvas, c0.x, c0.y, canvas, c1.x, c1.y);
  ASSERT_TRUE(uit::iterateUntil([&] { return added.size() == 3; }, 20000));
  EXPECT_NEAR(cone->position().x, 500, 4);
  EXPECT_NEAR(cone->geometry().direction(), 0, 0.05);

  stroke->setBorderColor(0xFFFFFFFF);
  polygon->style().fillColor = 0xFF2040FF;
  cone->setFillColor(0xFFFFD000);
  cone->setWaveEnabled(false);
  for (auto& s : std::vector<std::shared_ptr<GameAnnotation>>{stroke, polygon, cone}) (void)game->addAnnotation(s);
  ASSERT_TRUE(uit::iterateUntil([&] { return stroke->isMounted() && polygon->isMounted() && cone->isMounted(); }, 20000));
  // The cone grows in within 0.3 s of frames.
  ASSERT_TRUE(uit::iterateUntil([&] {
    canvas.queue_draw();
    return cone->revealProgress() >= 1;
  }, 20000));
  uit::drain();
  const std::string png = "stroke_polygon_cone_scene.png";
  ASSERT_TRUE(uit::snapshot(window, png));
  std::uint32_t frame = this->at(png, {100, 1000});
  EXPECT_EQ(this->at(png, {450, 250}), 0xFFFFFFu);      // on the stroke
  EXPECT_EQ(this->at(png, {1250, 400}), 0x2040FFu);     // inside the polygon
  auto glow = this->at(png, {540, 800});                // near the cone's vertex
  EXPECT_GT((glow >> 16) & 0xFF, (frame >> 16) & 0xFF);
  EXPECT_EQ(this->at(png, {400, 800}), frame);          // behind the vertex
}

TEST_F(ShapesScene, AConnectorIsPlacedRingByRingAndFinishedFromTheMenu) {
  auto& canvas = view->canvas();
  attachAnnotationOverlays(*view, *game);
  ASSERT_TRUE(uit::iterateUntil([&] { return canvas.get_allocated_width() > 1; }, 20000));
  auto connector = Connector::init("connector", Tsid(1), 0, 10, game->annotationsRatio());
  game->startAnnotationCreation(connector);
  game->stepOnce(0);
  Vec2 clicks[] = {{400, 300}, {400, 900}, {1200, 900}};
  for (auto p : clicks) {
    auto c = toCanvas(p);
    uit::click(canvas, c.x, c.y);
  }
  // The menu shows from the second ring on; its done finishes the connector.
  std::function<Gtk::Button*(Gtk::Widget&)> done = [&](Gtk::Widget& w) -> Gtk::Button* {
    if (auto* b = dynamic_cast<Gtk::Button*>(&w); b && w.get_name() == "done") return b;
    if (auto* c = dynamic_cast<Gtk::Container*>(&w)) {
      for (auto* child : c->get_children()) {
        if (auto* b = done(*child)) return b;
      }
    }
    return nullptr;
  };
  ASSERT_TRUE(uit::iterateUntil([&] {
    auto* menu = view->overlayWidget(AnalysisGame::kMenuOverlay);
    return menu && game->menuPlacement() && game->menuPlacement()->visible && done(*menu) &&
           done(*menu)->get_allocated_width() > 1 && connector->connectorRingReferencePoints().size() == 3;
  }, 20000));
  uit::click(*done(*view->overlayWidget(AnalysisGame::kMenuOverlay)));
  ASSERT_TRUE(uit::iterateUntil([&] { return added.size() == 1; }, 20000));
  (void)game->addAnnotation(connector);
  ASSERT_TRUE(uit::iterateUntil([&] { return connector->isMounted() && connector->connectorRings().size() == 3; }, 20000));
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(connector->connectorRings()[static_cast<std::size_t>(i)]->centre().x, clicks[i].x, 3);
    EXPECT_NEAR(connector->connectorRings()[static_cast<std::size_t>(i)]->centre().y, clicks[i].y, 3);
  }
  canvas.queue_draw();
  uit::drain();

  const std::string png = "connector_scene.png";
  ASSERT_TRUE(uit::snapshot(window, png));
  std::uint32_t frame = at(png, {100, 100});
  for (auto p : clicks) EXPECT_EQ(at(png, p), 0x660000u);  // each ring's fill
  auto line = at(png, {400, 600});
  EXPECT_GT((line >> 16) & 0xFF, ((frame >> 16) & 0xFF) + 60);  // the red line halfway between the first two
  EXPECT_EQ(at(png, {800, 600}), frame);
}

}  // namespace
}  // namespace veltra::match_analysis::game
