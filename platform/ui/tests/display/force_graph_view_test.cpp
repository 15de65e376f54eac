// The graph view in a real window: presses, drags and taps through the toolkit's event dispatch.

#include <gtest/gtest.h>
#include <cairomm/surface.h>
#include <gtkmm/window.h>

#include <optional>
#include <string>
#include <vector>

#include "veltra/platform/ui/force_graph_view.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::platform::ui {
namespace {

// No forces: nodes stay where the pointer leaves them, so positions can be checked exactly.
ForceGraphSettings still() {
  ForceGraphSettings s;
  s.repulsion = 0;
  s.springStrength = 0;
  s.centrePull = 0;
  return s;
}

struct ForceGraphViewTest : ::testing::Test {
  static void SetUpTestSuite() { testing::initToolkit(); }

  ForceGraphViewTest() {
    auto& graph = *view.controller();
    graph.addNode(1, GraphPoint{-150, 0});
    graph.addNode(2, GraphPoint{150, 100});
    graph.addEdge(1, 2);
    for (GraphNodeKey k : {1, 2}) graph.setSize(k, 120, 40);
    view.setNodePainter([](const Cairo::RefPtr<Cairo::Context>& cr, const ForceGraphNode& n) {
      cr->rectangle(-n.width / 2, -n.height / 2, n.width, n.height);
      cr->set_source_rgb(0.2, 0.4, 0.8);
      cr->fill();
    });
    view.setEdgePainter([](const Cairo::RefPtr<Cairo::Context>& cr, const ForceGraphEdge&, GraphPoint a, GraphPoint b) {
      cr->move_to(a.x, a.y);
      cr->line_to(b.x, b.y);
      cr->set_source_rgb(1, 0, 0);
      cr->set_line_width(3);
      cr->stroke();
    });
    view.setNodePressed([this](GraphNodeKey k, GraphPoint) { pressed.push_back(k); });
    view.setNodeTapped([this](GraphNodeKey k, GraphPoint offset) {
      tapped.push_back(k);
      tapOffset = offset;
    });
    view.set_size_request(800, 600);
    window.add(view);
    window.show_all();
    testing::iterateUntil([&] { return view.get_allocated_width() == 800 && view.get_allocated_height() == 600; });
  }
  ~ForceGraphViewTest() override { window.hide(); }

  GraphPoint screenOf(GraphNodeKey key) {
    return graphToScreen(view.controller()->node(key)->position, 800, 600, view.controller()->scale());
  }

  Gtk::Window window;
  ForceGraphView view{still()};
  std::vector<GraphNodeKey> pressed, tapped;
  std::optional<GraphPoint> tapOffset;
};

TEST_F(ForceGraphViewTest, ACardFollowsThePointerAndIsFreeAfterTheDrop) {
  auto& graph = *view.controller();
  graph.setScale(1.5);
  graph.parkAll();
  GraphPoint start = screenOf(1);
  // Grabbed 10 px right of its centre, dropped 90 px right and 60 px down.
  testing::drag(view, start.x + 10, start.y, view, start.x + 100, start.y + 60);
  testing::drain();
  GraphPoint end = screenOf(1);
  EXPECT_NEAR(end.x, start.x + 90, 1.0);
  EXPECT_NEAR(end.y, start.y + 60, 1.0);
  EXPECT_EQ(pressed, (std::vector<GraphNodeKey>{1}));
  EXPECT_TRUE(tapped.empty()) << "a drag is no tap";
  EXPECT_FALSE(graph.node(1)->isStatic);
  EXPECT_FALSE(graph.node(2)->isStatic) << "the drag releases every node";
  EXPECT_FALSE(graph.held());
}

TEST_F(ForceGraphViewTest, DraggingTheBackgroundPansEveryNodeAndATapOnACardIsReported) {
  GraphPoint one = screenOf(1), two = screenOf(2);
  testing::drag(view, 400, 500, view, 330, 540);
  testing::drain();
  EXPECT_NEAR(screenOf(1).x, one.x - 70, 1.0);
  EXPECT_NEAR(screenOf(1).y, one.y + 40, 1.0);
  EXPECT_NEAR(screenOf(2).x, two.x - 70, 1.0);
  EXPECT_NEAR(screenOf(2).y, two.y + 40, 1.0);
  EXPECT_TRUE(pressed.empty());

  GraphPoint at = screenOf(2);
  testing::click(view, at.x - 20, at.y + 5);
  testing::drain();
  EXPECT_EQ(tapped, (std::vector<GraphNodeKey>{2}));
  ASSERT_TRUE(tapOffset);
  EXPECT_NEAR(tapOffset->x, -20, 1.0);
  EXPECT_NEAR(tapOffset->y, -5, 1.0) << "graph units point up";
}

TEST_F(ForceGraphViewTest, DrawsItsEdgesUnderItsNodes) {
  const std::string png = ::testing::TempDir() + "force_graph_view.png";
  ASSERT_TRUE(testing::snapshot(view, png));
  auto image = Cairo::ImageSurface::create_from_png(png);
  auto pixel = [&](GraphPoint p) {
    const unsigned char* px = image->get_data() + int(p.y) * image->get_stride() + int(p.x) * 4;
    return std::vector<int>{px[2], px[1], px[0]};  // red, green, blue
  };
  GraphPoint a = screenOf(1), b = screenOf(2);
  EXPECT_EQ(pixel(a), (std::vector<int>{51, 102, 204})) << "a node";
  EXPECT_EQ(pixel(b), (std::vector<int>{51, 102, 204})) << "a node";
  // The line between the two centres: red between the boxes, blue where a box covers it.
  GraphPoint mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
  EXPECT_EQ(pixel(mid), (std::vector<int>{255, 0, 0})) << "the edge";
  GraphPoint nearA{a.x + (b.x - a.x) * 0.1, a.y + (b.y - a.y) * 0.1};
  EXPECT_EQ(pixel(nearA), (std::vector<int>{51, 102, 204})) << "the node lies over its edge";
}

}  // namespace
}  // namespace veltra::platform::ui
