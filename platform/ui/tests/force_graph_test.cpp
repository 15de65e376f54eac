#include <gtest/gtest.h>

#include <cairomm/surface.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "veltra/platform/ui/force_graph.h"
#include "veltra/platform/ui/force_graph_view.h"

namespace veltra::platform::ui {
namespace {

struct Shape {
  std::string name;
  int nodes = 0;
  std::vector<std::pair<int, int>> edges;
  std::vector<int> statics;
};

std::vector<Shape> shapes() {
  std::vector<Shape> all = {
      {"single", 1, {}, {}},
      {"pair", 2, {{0, 1}}, {}},
      {"chain", 5, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}, {}},
      {"star", 8, {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}}, {0}},
      {"triangle and a stray", 4, {{0, 1}, {1, 2}, {2, 0}}, {3}},
      {"unconnected", 6, {}, {1, 4}},
  };
  Shape ring{"ring of twelve with chords", 12, {}, {2, 7}};
  for (int i = 0; i < 12; ++i) ring.edges.push_back({i, (i + 1) % 12});
  ring.edges.push_back({0, 6});
  ring.edges.push_back({3, 9});
  all.push_back(ring);
  return all;
}

std::shared_ptr<ForceGraphController> build(const std::shared_ptr<FakeFrameClock>& clock, const Shape& shape,
                                            std::uint32_t seed = 1) {
  ForceGraphSettings settings;
  settings.seed = seed;
  auto graph = ForceGraphController::create(clock, settings);
  for (int i = 0; i < shape.nodes; ++i) graph->addNode(i);
  for (auto [a, b] : shape.edges) graph->addEdge(a, b);
  for (int s : shape.statics) graph->setStatic(s, true);
  return graph;
}

std::map<GraphNodeKey, GraphPoint> positionsOf(const ForceGraphController& graph) {
  std::map<GraphNodeKey, GraphPoint> out;
  for (const auto& n : graph.nodes()) out[n.key] = n.position;
  return out;
}

double distance(const ForceGraphController& graph, GraphNodeKey a, GraphNodeKey b) {
  GraphPoint p = graph.node(a)->position, q = graph.node(b)->position;
  return std::hypot(p.x - q.x, p.y - q.y);
}

// Frames until the layout stops, or -1 when it still runs after a minute.
int runToRest(FakeFrameClock& clock, const ForceGraphController& graph) {
  for (int frame = 1; frame <= 60 * 60; ++frame) {
    clock.pump();
    if (!graph.isRunning()) return frame;
  }
  return -1;
}

TEST(ForceGraphTest, EveryShapeComesToRestAndThenCostsNoFrames) {
  for (const Shape& shape : shapes()) {
    SCOPED_TRACE(shape.name);
    auto clock = std::make_shared<FakeFrameClock>();
    auto graph = build(clock, shape);
    int redraws = 0;
    graph->addListener([&] { ++redraws; });
    EXPECT_EQ(clock->activeTicks(), 0u) << "nothing runs before the first notify";

    graph->notify();
    ASSERT_GT(runToRest(*clock, *graph), 0);
    EXPECT_TRUE(graph->atRest());
    EXPECT_EQ(clock->activeTicks(), 0u);
    EXPECT_GT(redraws, 1) << "every frame of the layout is drawn";

    const auto rested = positionsOf(*graph);
    const int drawn = redraws;
    clock->advance(2000);
    EXPECT_EQ(positionsOf(*graph).size(), rested.size());
    for (const auto& [key, p] : positionsOf(*graph)) EXPECT_EQ(p, rested.at(key)) << key;
    EXPECT_EQ(redraws, drawn);

    for (const auto& n : graph->nodes()) {
      EXPECT_TRUE(std::isfinite(n.position.x) && std::isfinite(n.position.y));
      for (const auto& m : graph->nodes()) {
        if (m.key != n.key) {
          EXPECT_GT(distance(*graph, n.key, m.key), 60) << n.key << " and " << m.key;
        }
      }
    }
  }
}

TEST(ForceGraphTest, EdgesPullTheirEndsCloserThanUnrelatedNodes) {
  auto clock = std::make_shared<FakeFrameClock>();
  auto graph = build(clock, shapes()[2]);  // the chain
  graph->notify();
  ASSERT_GT(runToRest(*clock, *graph), 0);
  for (int i = 0; i + 1 < 5; ++i) EXPECT_LT(distance(*graph, i, i + 1), distance(*graph, 0, 4)) << i;
  EXPECT_LT(distance(*graph, 0, 1), distance(*graph, 0, 2));
}

TEST(ForceGraphTest, StaticNodesNeverMoveWhileTheOthersDo) {
  for (const Shape& shape : shapes()) {
    if (shape.statics.empty()) continue;
    SCOPED_TRACE(shape.name);
    auto clock = std::make_shared<FakeFrameClock>();
    auto graph = build(clock, shape);
    const auto start = positionsOf(*graph);
    graph->notify();
    ASSERT_GT(runToRest(*clock, *graph), 0);
    bool someMoved = false;
    for (const auto& n : graph->nodes()) {
      bool isStatic = std::find(shape.statics.begin(), shape.statics.end(), n.key) != shape.statics.end();
      EXPECT_EQ(n.isStatic, isStatic);
      if (isStatic) EXPECT_EQ(n.position, start.at(n.key)) << n.key;
      else someMoved = someMoved || !(n.position == start.at(n.key));
    }
    EXPECT_TRUE(someMoved);
  }
}

TEST(ForceGraphTest, TheSameSeedGivesTheSameLayoutAndAnotherSeedAnother) {
  for (const Shape& shape : shapes()) {
    if (shape.nodes < 2) continue;
    SCOPED_TRACE(shape.name);
    std::map<GraphNodeKey, GraphPoint> rested[3];
    std::map<GraphNodeKey, GraphPoint> started[3];
    const std::uint32_t seeds[3] = {7, 7, 8};
    for (int run = 0; run < 3; ++run) {
      auto clock = std::make_shared<FakeFrameClock>();
      auto graph = build(clock, shape, seeds[run]);
      started[run] = positionsOf(*graph);
      for (const auto& [key, p] : started[run])
        EXPECT_LE(std::hypot(p.x, p.y), graph->settings().startRadius) << "starts on the disc";
      graph->notify();
      ASSERT_GT(runToRest(*clock, *graph), 0);
      rested[run] = positionsOf(*graph);
    }
    EXPECT_EQ(started[0], started[1]);
    EXPECT_EQ(rested[0], rested[1]);
    EXPECT_NE(started[0], started[2]);
  }
}

TEST(ForceGraphTest, ParkedOrHeldNodesStopTheLayoutOnlyWhenLetGo) {
  auto clock = std::make_shared<FakeFrameClock>();
  auto graph = build(clock, shapes()[3]);
  graph->notify();
  clock->pump();
  ASSERT_TRUE(graph->isRunning());
  graph->parkAll();
  const auto parked = positionsOf(*graph);
  clock->pump();
  EXPECT_FALSE(graph->isRunning()) << "nothing left to move";
  EXPECT_EQ(positionsOf(*graph), parked);

  // A held node stays where the pointer put it and keeps the layout going until it is let go.
  graph->releaseAll();
  graph->hold(3);
  graph->setPosition(3, {500, -400});
  graph->notify();
  clock->advance(30000);
  EXPECT_TRUE(graph->isRunning());
  EXPECT_EQ(graph->node(3)->position, (GraphPoint{500, -400}));
  graph->hold(std::nullopt);
  ASSERT_GT(runToRest(*clock, *graph), 0);
  EXPECT_NE(graph->node(3)->position, (GraphPoint{500, -400}));
}

TEST(ForceGraphTest, NodesAndEdgesAreAddedOnceAndRemovedWithTheirEdges) {
  auto graph = ForceGraphController::create(nullptr);
  EXPECT_TRUE(graph->addNode(1, GraphPoint{10, 20}));
  EXPECT_FALSE(graph->addNode(1, GraphPoint{0, 0}));
  EXPECT_EQ(graph->node(1)->position, (GraphPoint{10, 20}));

  EXPECT_TRUE(graph->addEdge(1, 2)) << "the missing end is added";
  EXPECT_TRUE(graph->addEdge(3, 1));
  EXPECT_TRUE(graph->addEdge(2, 3));
  EXPECT_FALSE(graph->addEdge(2, 1)) << "the same two nodes in the other order";
  EXPECT_FALSE(graph->addEdge(4, 4));
  EXPECT_EQ(graph->node(4), nullptr) << "a refused edge adds no node";
  EXPECT_EQ(graph->nodes().size(), 3u);
  EXPECT_EQ(graph->edges().size(), 3u);

  EXPECT_TRUE(graph->removeEdge(3, 2));
  EXPECT_FALSE(graph->removeEdge(3, 2));
  EXPECT_TRUE(graph->removeNode(1));
  EXPECT_FALSE(graph->removeNode(1));
  EXPECT_TRUE(graph->edges().empty()) << "both edges of node 1 went with it";
  EXPECT_EQ(graph->nodes().size(), 2u);
  EXPECT_TRUE(graph->addEdge(2, 3));
}

TEST(ForceGraphTest, ScaleIsClampedAndReported) {
  struct Case {
    double asked, stored;
  } cases[] = {{1.3, 1.3}, {0.1, 0.25}, {0.25, 0.25}, {2.0, 2.0}, {7, 2.0}, {-1, 0.25}};
  auto graph = ForceGraphController::create(nullptr);
  std::vector<double> reported;
  int redraws = 0;
  graph->setScaleChanged([&](double s) { reported.push_back(s); });
  graph->addListener([&] { ++redraws; });
  for (const Case& c : cases) {
    graph->setScale(c.asked);
    EXPECT_DOUBLE_EQ(graph->scale(), c.stored) << c.asked;
    EXPECT_DOUBLE_EQ(reported.back(), c.stored) << c.asked;
  }
  EXPECT_EQ(reported.size(), std::size(cases));
  EXPECT_EQ(redraws, static_cast<int>(std::size(cases)));
}

// Screen positions of every node in an 800 x 600 view.
std::map<GraphNodeKey, GraphPoint> onScreen(const ForceGraphController& graph) {
  std::map<GraphNodeKey, GraphPoint> out;
  for (const auto& n : graph.nodes()) out[n.key] = graphToScreen(n.position, 800, 600, graph.scale());
  return out;
}

TEST(ForceGraphTest, WheelZoomKeepsThePointUnderThePointerAndStopsAtTheLimits) {
  struct Case {
    std::string name;
    double startScale;
    GraphPoint pointer;  // screen
    std::vector<double> wheel;
  } cases[] = {
      {"in about the centre", 1.0, {400, 300}, {-100, -100}},
      {"out about a corner", 1.0, {20, 580}, {100, 100, 100}},
      {"in then out off centre", 0.8, {650, 120}, {-53, -53, 120, 30}},
      {"out to the floor and further", 0.5, {300, 400}, {200, 200, 200, 200}},
      {"in to the ceiling and further", 1.5, {100, 100}, {-200, -200, -200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto graph = ForceGraphController::create(nullptr);
    graph->addNode(1, GraphPoint{0, 0});
    graph->addNode(2, GraphPoint{-250, 130});
    graph->addNode(3, GraphPoint{310, -90});
    // A node right under the pointer.
    graph->addNode(4, screenToGraph(c.pointer, 800, 600, c.startScale));
    graph->setScale(c.startScale);
    std::vector<double> reported;
    graph->setScaleChanged([&](double s) { reported.push_back(s); });
    const GraphPoint fromCentre{c.pointer.x - 400, c.pointer.y - 300};

    for (double dy : c.wheel) {
      const double old = graph->scale();
      const auto before = onScreen(*graph);
      const double expected = std::clamp(std::exp(-dy / 200) * old, 0.25, 2.0);
      const bool changed = graph->wheelZoom(fromCentre, dy);
      EXPECT_EQ(changed, expected != old) << dy;
      EXPECT_DOUBLE_EQ(graph->scale(), expected);
      if (dy > 0) {
        EXPECT_LE(graph->scale(), old) << "scrolling down zooms out";
      } else {
        EXPECT_GE(graph->scale(), old);
      }
      const double factor = graph->scale() / old;
      for (const auto& [key, p] : onScreen(*graph)) {
        EXPECT_NEAR(p.x - c.pointer.x, (before.at(key).x - c.pointer.x) * factor, 1e-9) << key;
        EXPECT_NEAR(p.y - c.pointer.y, (before.at(key).y - c.pointer.y) * factor, 1e-9) << key;
      }
      EXPECT_NEAR(onScreen(*graph).at(4).x, c.pointer.x, 1e-9);
      EXPECT_NEAR(onScreen(*graph).at(4).y, c.pointer.y, 1e-9);
    }
    for (double s : reported) EXPECT_TRUE(s >= 0.25 && s <= 2.0);
  }
  // At the limit a further step the same way reports nothing.
  auto graph = ForceGraphController::create(nullptr);
  graph->addNode(1, GraphPoint{40, 40});
  graph->setScale(2.0);
  int reports = 0;
  graph->setScaleChanged([&](double) { ++reports; });
  EXPECT_FALSE(graph->wheelZoom({100, 50}, -120));
  EXPECT_FALSE(graph->wheelZoom({100, 50}, 0));
  EXPECT_EQ(reports, 0);
  EXPECT_EQ(graph->node(1)->position, (GraphPoint{40, 40}));
}

TEST(ForceGraphTest, PanMovesTheContentAgainstTheScrollDelta) {
  struct Case {
    double scale;
    double dx, dy;
  } cases[] = {{1.0, 30, 0}, {1.0, 0, -45}, {0.25, 12.5, 7}, {2.0, -80, 33}, {0.6, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scale << " " << c.dx << "," << c.dy);
    auto clock = std::make_shared<FakeFrameClock>();
    auto graph = ForceGraphController::create(clock);
    graph->addNode(1, GraphPoint{0, 0});
    graph->addNode(2, GraphPoint{-200, 75});
    graph->setStatic(2, true);
    graph->setScale(c.scale);
    const auto before = onScreen(*graph);
    graph->panBy(c.dx, c.dy);
    for (const auto& [key, p] : onScreen(*graph)) {
      EXPECT_NEAR(p.x, before.at(key).x - c.dx, 1e-9) << key;
      EXPECT_NEAR(p.y, before.at(key).y - c.dy, 1e-9) << key;
    }
    EXPECT_TRUE(graph->isRunning()) << "a pan lets the layout run again";
  }
}

TEST(ForceGraphTest, HitTestingFindsTheTopmostBoxAtAnyScale) {
  auto graph = ForceGraphController::create(nullptr);
  graph->addNode(1, GraphPoint{0, 0});
  graph->addNode(2, GraphPoint{100, 0});
  graph->setSize(1, 240, 60);
  graph->setSize(2, 240, 60);
  struct Case {
    double scale;
    GraphPoint screen;
    std::optional<GraphNodeKey> found;
  } cases[] = {
      // At scale 1 the boxes span x 280..520 and 380..620, y 270..330; they overlap in 380..520.
      {1.0, {300, 300}, 1},
      {1.0, {450, 300}, 2},
      {1.0, {510, 300}, 2},
      {1.0, {279, 300}, std::nullopt},
      {1.0, {300, 331}, std::nullopt},
      {1.0, {630, 300}, std::nullopt},
      {2.0, {170, 300}, 1},
      {2.0, {150, 300}, std::nullopt},
      {2.0, {300, 245}, 1},
      {0.5, {480, 310}, 2},
      {0.5, {345, 300}, 1},
      {0.5, {339, 300}, std::nullopt},
  };
  for (const Case& c : cases) {
    graph->setScale(c.scale);
    EXPECT_EQ(forceGraphNodeAt(*graph, c.screen, 800, 600), c.found) << c.scale << " " << c.screen.x << "," << c.screen.y;
  }
}

TEST(ForceGraphTest, PaintersDrawInTheFramesOfTheirNodesAndEdges) {
  auto graph = ForceGraphController::create(nullptr);
  graph->addNode(1, GraphPoint{-100, 50});
  graph->addNode(2, GraphPoint{120, -30});
  graph->addEdge(1, 2);
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 800, 600);
  auto cr = Cairo::Context::create(surface);
  for (double scale : {1.0, 0.5, 1.75}) {
    SCOPED_TRACE(scale);
    graph->setScale(scale);
    std::map<GraphNodeKey, GraphPoint> origins;
    std::vector<std::string> order;
    paintForceGraph(
        cr, *graph, 800, 600,
        [&](const Cairo::RefPtr<Cairo::Context>& c, const ForceGraphNode& n) {
          double x = 0, y = 0, ux = 1, uy = 0;
          c->user_to_device(x, y);
          c->user_to_device_distance(ux, uy);
          EXPECT_DOUBLE_EQ(ux, scale);
          origins[n.key] = {x, y};
          order.push_back("node");
        },
        [&](const Cairo::RefPtr<Cairo::Context>& c, const ForceGraphEdge&, GraphPoint from, GraphPoint to) {
          order.push_back("edge");
          double fx = from.x, fy = from.y, tx = to.x, ty = to.y;
          c->user_to_device(fx, fy);
          c->user_to_device(tx, ty);
          GraphPoint a = graphToScreen(graph->node(1)->position, 800, 600, scale);
          GraphPoint b = graphToScreen(graph->node(2)->position, 800, 600, scale);
          EXPECT_NEAR(fx, a.x, 1e-9);
          EXPECT_NEAR(fy, a.y, 1e-9);
          EXPECT_NEAR(tx, b.x, 1e-9);
          EXPECT_NEAR(ty, b.y, 1e-9);
          EXPECT_NEAR(from.x, -to.x, 1e-9) << "the origin is the midpoint";
        });
    EXPECT_EQ(order, (std::vector<std::string>{"edge", "node", "node"}));
    for (const auto& n : graph->nodes()) {
      GraphPoint s = graphToScreen(n.position, 800, 600, scale);
      EXPECT_NEAR(origins[n.key].x, s.x, 1e-9);
      EXPECT_NEAR(origins[n.key].y, s.y, 1e-9);
    }
  }
  // y grows upwards in the graph.
  EXPECT_LT(graphToScreen({0, 10}, 800, 600, 1).y, 300);
}

}  // namespace
}  // namespace veltra::platform::ui
