#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "scene_test_support.h"
#include "veltra/platform/async/test_support.h"
#include "veltra/platform/scene/game.h"

namespace veltra::platform::scene {
namespace {

using testing::Canvas;

struct Log {
  std::vector<std::string> lines;
};

class Named : public PositionComponent {
 public:
  Named(std::string name, Log& log, int priority = 0) : name_(std::move(name)), log_(log) { setPriority(priority); }
  void render(cairo_t*) override { log_.lines.push_back("render " + name_); }
  void onLoad() override { log_.lines.push_back("load " + name_); }
  void onMount() override { log_.lines.push_back("mount " + name_); }
  void onRemove() override { log_.lines.push_back("remove " + name_); }
  void onGameResize(Vec2 size) override {
    log_.lines.push_back("resize " + name_ + " " + std::to_string(static_cast<int>(size.x)) + "x" +
                         std::to_string(static_cast<int>(size.y)));
  }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  Log& log_;
};

class Filled : public PositionComponent {
 public:
  explicit Filled(Rect r, int priority = 0) {
    setPosition(r.topLeft());
    setSize({r.width, r.height});
    setPriority(priority);
  }
  void render(cairo_t* cr) override {
    cairo_rectangle(cr, 0, 0, size().x, size().y);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_fill(cr);
  }
};

std::vector<std::string> rendered(Game& game, Log& log) {
  log.lines.clear();
  Canvas canvas(4, 4);
  game.render(canvas.cr());
  return log.lines;
}

struct ComponentTest : async::testing::LoopFixture {
  Log log;
  Game game{{100, 100}};
  ComponentTest() { game.load(); }
};

TEST_F(ComponentTest, DrawsByAscendingPriorityWithTiesInInsertionOrderAndReordersOnChange) {
  auto a = std::make_shared<Named>("a", log, 5);
  auto b = std::make_shared<Named>("b", log, 1);
  auto c = std::make_shared<Named>("c", log, 5);
  auto d = std::make_shared<Named>("d", log, 1);
  for (auto& x : {a, b, c, d}) (void)game.world().add(x);
  game.update(0);
  EXPECT_EQ(rendered(game, log), (std::vector<std::string>{"render b", "render d", "render a", "render c"}));

  a->setPriority(0);
  c->setPriority(-1);
  EXPECT_EQ(rendered(game, log), (std::vector<std::string>{"render c", "render a", "render b", "render d"}));

  // A hidden component and its children are skipped.
  auto child = std::make_shared<Named>("b.child", log);
  (void)b->add(child);
  game.update(0);
  EXPECT_EQ(rendered(game, log),
            (std::vector<std::string>{"render c", "render a", "render b", "render b.child", "render d"}));
  b->setVisible(false);
  EXPECT_EQ(rendered(game, log), (std::vector<std::string>{"render c", "render a", "render d"}));
}

TEST_F(ComponentTest, AdditionsAndRemovalsWaitForTheNextUpdateAndTheFutureCompletesAtMount) {
  auto a = std::make_shared<Named>("a", log);
  auto child = std::make_shared<Named>("a.child", log);
  (void)a->add(child);  // added to a parent that is not mounted yet: mounted with it
  auto mounted = game.world().add(a);
  loop.runUntilIdle();
  EXPECT_FALSE(mounted.isCompleted());
  EXPECT_FALSE(a->isMounted());
  EXPECT_TRUE(game.world().children().empty());

  game.stepOnce(0);
  EXPECT_TRUE(a->isMounted());
  EXPECT_TRUE(child->isMounted());
  await(mounted);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"load a", "mount a", "load a.child", "mount a.child"}));
  // Adding again answers at once and mounts nothing twice.
  EXPECT_TRUE(game.world().add(a).isCompleted());
  EXPECT_EQ(game.world().children().size(), 1u);

  log.lines.clear();
  a->removeFromParent();
  EXPECT_TRUE(a->isMounted());
  game.update(0);
  EXPECT_FALSE(a->isMounted());
  EXPECT_FALSE(child->isMounted());
  EXPECT_EQ(log.lines, (std::vector<std::string>{"remove a.child", "remove a"}));
  EXPECT_EQ(a->parent(), nullptr);

  // Back again: loaded once, mounted again with its subtree; a pending addition removed before the update is
  // dropped without being mounted.
  log.lines.clear();
  (void)game.world().add(a);
  auto b = std::make_shared<Named>("b", log);
  (void)game.world().add(b);
  game.world().remove(b.get());
  game.update(0);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"mount a", "mount a.child"}));
  EXPECT_FALSE(b->isMounted());
  EXPECT_EQ(b->parent(), nullptr);
}

TEST_F(ComponentTest, ANewCanvasSizeReachesEveryMountedComponentParentsFirst) {
  auto a = std::make_shared<Named>("a", log);
  (void)a->add(std::make_shared<Named>("a.child", log));
  (void)game.world().add(a);
  (void)game.world().add(std::make_shared<Named>("b", log, 1));
  game.stepOnce(0);
  auto pending = std::make_shared<Named>("pending", log);
  (void)game.world().add(pending);  // not mounted until the next update
  log.lines.clear();
  struct Case {
    Vec2 size;
    std::vector<std::string> lines;
  } cases[] = {
      {{640, 360}, {"resize a 640x360", "resize a.child 640x360", "resize b 640x360"}},
      {{640, 360}, {}},  // the same size again
      {{1280, 720}, {"resize a 1280x720", "resize a.child 1280x720", "resize b 1280x720"}},
  };
  for (auto& k : cases) {
    log.lines.clear();
    game.setCanvasSize(k.size);
    EXPECT_EQ(log.lines, k.lines) << k.size.x;
  }
  game.stepOnce(0);
  log.lines.clear();
  game.setCanvasSize({100, 100});
  EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), "resize pending 100x100"), 1);
  EXPECT_EQ(log.lines.size(), 4u);
}

TEST_F(ComponentTest, ARemovalUndoneByAddingAgainKeepsTheComponentMounted) {
  auto a = std::make_shared<Named>("a", log);
  (void)game.world().add(a);
  game.update(0);
  a->removeFromParent();
  (void)game.world().add(a);
  log.lines.clear();
  game.update(0);
  EXPECT_TRUE(a->isMounted());
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(ComponentTest, MovingToAnotherParentLeavesTheOldOneAtOnce) {
  auto p1 = std::make_shared<Named>("p1", log);
  auto p2 = std::make_shared<Named>("p2", log);
  auto c = std::make_shared<Named>("c", log);
  (void)game.world().add(p1);
  (void)game.world().add(p2);
  (void)p1->add(c);
  game.update(0);
  (void)p2->add(c);
  EXPECT_TRUE(p1->children().empty());
  game.update(0);
  ASSERT_EQ(p2->children().size(), 1u);
  EXPECT_EQ(c->parent(), p2.get());
  EXPECT_TRUE(c->isMounted());
}

TEST_F(ComponentTest, TheTreeRevisionChangesWithEveryMountUnmountAndReorderAndNothingElse) {
  auto a = std::make_shared<Named>("a", log);
  auto b = std::make_shared<Named>("b", log);
  struct Step {
    const char* what;
    std::function<void()> act;
    bool changes;
  };
  const std::vector<Step> steps{
      {"an addition waiting for the update", [&] { (void)game.world().add(a); }, false},
      {"its mount", [&] { game.update(0); }, true},
      {"an update with nothing pending", [&] { game.update(0); }, false},
      {"a child mounted below it", [&] { (void)a->add(b); game.update(0); }, true},
      {"a move and a resize", [&] { a->setPosition({1, 2}); a->setSize({3, 4}); }, false},
      {"hidden and shown", [&] { a->setVisible(false); a->setVisible(true); }, false},
      {"a new priority", [&] { b->setPriority(3); }, true},
      {"the same priority again", [&] { b->setPriority(3); }, false},
      {"a move to another parent", [&] { (void)game.world().add(b); }, true},
      {"that parent's update mounting it", [&] { game.update(0); }, true},
      {"a removal waiting for the update", [&] { a->removeFromParent(); }, false},
      {"its unmount", [&] { game.update(0); }, true},
      {"a new world", [&] { game.setWorld(std::make_shared<World>()); }, true},
  };
  for (const auto& step : steps) {
    auto before = game.treeRevision();
    step.act();
    EXPECT_EQ(game.treeRevision() != before, step.changes) << step.what;
  }
}

TEST_F(ComponentTest, ListenersRunInsideTheChangeAndNotForTheSameValue) {
  auto a = std::make_shared<Named>("a", log);
  std::vector<Vec2> seen;
  int sizes = 0;
  auto id = a->addPositionListener([&] { seen.push_back(a->position()); });
  a->addSizeListener([&] { ++sizes; });
  a->setPosition({3, 4});
  ASSERT_EQ(seen.size(), 1u);  // before setPosition returned
  EXPECT_EQ(seen[0], Vec2(3, 4));
  a->setPosition({3, 4});
  a->setSize({1, 1});
  a->setSize({1, 1});
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(sizes, 1);
  a->removePositionListener(id);
  a->setPosition({0, 0});
  EXPECT_EQ(seen.size(), 1u);
}

TEST_F(ComponentTest, TransformsMapPointsBothWaysAndAncestorsAreFound) {
  struct Case {
    Vec2 position, size, anchor, scale;
    double angle;
  };
  for (auto c : {Case{{10, 20}, {40, 20}, {0, 0}, {1, 1}, 0}, Case{{10, 20}, {40, 20}, {0.5, 0.5}, {1, 1}, 0.7},
                 Case{{-5, 3}, {8, 8}, {1, 0}, {2, 0.5}, -2.1}}) {
    auto parent = std::make_shared<Named>("p", log);
    parent->setPosition({7, -3});
    parent->setAngle(0.3);
    auto child = std::make_shared<Named>("c", log);
    child->setPosition(c.position);
    child->setSize(c.size);
    child->setAnchor(c.anchor);
    child->setScale(c.scale);
    child->setAngle(c.angle);
    (void)parent->add(child);
    for (Vec2 p : {Vec2{0, 0}, Vec2{13.5, -2}, Vec2{100, 50}}) {
      Vec2 back = child->localToParent(child->parentToLocal(p));
      EXPECT_NEAR(back.x, p.x, 1e-9);
      EXPECT_NEAR(back.y, p.y, 1e-9);
      Vec2 world = child->localToWorld(child->worldToLocal(p));
      EXPECT_NEAR(world.x, p.x, 1e-9);
      EXPECT_NEAR(world.y, p.y, 1e-9);
    }
    // The anchor lands on the position.
    Vec2 anchorLocal = c.anchor.scaled(c.size);
    Vec2 at = child->localToParent(anchorLocal);
    EXPECT_NEAR(at.x, c.position.x, 1e-9);
    EXPECT_NEAR(at.y, c.position.y, 1e-9);
    EXPECT_EQ(child->findAncestor<Named>(), parent.get());
    EXPECT_EQ(parent->findAncestor<Named>(), nullptr);
  }
}

TEST(CameraTest, FitsTheResolutionUniformlyCentredInTheCanvas) {
  struct Case {
    Vec2 resolution, canvas;
    double scale;
    Vec2 offset;
  };
  for (auto c : {Case{{1920, 1080}, {1280, 720}, 2.0 / 3, {0, 0}},
                 Case{{1920, 1080}, {1000, 1000}, 1000.0 / 1920, {0, (1000 - 1080 * 1000.0 / 1920) / 2}},
                 Case{{720, 1280}, {1280, 720}, 720.0 / 1280, {(1280 - 720 * 720.0 / 1280) / 2, 0}},
                 Case{{1920, 1080}, {0, 0}, 1, {0, 0}}}) {
    auto fit = fitViewport(c.resolution, c.canvas);
    EXPECT_NEAR(fit.scale, c.scale, 1e-12);
    EXPECT_NEAR(fit.offset.x, c.offset.x, 1e-9);
    EXPECT_NEAR(fit.offset.y, c.offset.y, 1e-9);
  }
  Camera camera({1920, 1080});
  Vec2 w = camera.canvasToWorld({1000, 1000}, {500, 500});
  EXPECT_NEAR(w.x, 960, 1e-9);
  EXPECT_NEAR(w.y, 540, 1e-9);
  Vec2 back = camera.worldToCanvas({1000, 1000}, w);
  EXPECT_NEAR(back.x, 500, 1e-9);
}

TEST_F(ComponentTest, RendersTheWorldLetterboxedAndClippedToTheResolution) {
  Game wide({200, 100});
  wide.load();
  wide.setCanvasSize({400, 400});  // scale 2, the world spans canvas y 100..300
  // A square that overflows the world to the right and bottom.
  (void)wide.world().add(std::make_shared<Filled>(Rect{150, 50, 100, 100}));
  wide.update(0);
  Canvas canvas(400, 400);
  wide.render(canvas.cr());
  EXPECT_EQ(canvas.pixel(350, 250), 0xffff0000u);  // world (175, 75)
  EXPECT_EQ(canvas.alpha(250, 250), 0u);           // world (125, 75): left of the square
  EXPECT_EQ(canvas.alpha(350, 350), 0u);           // below the world: clipped
  EXPECT_EQ(canvas.alpha(350, 50), 0u);            // above the world
  EXPECT_EQ(canvas.pixel(399, 299), 0xffff0000u);  // last pixel inside the world
}

TEST_F(ComponentTest, APausedLoopSkipsTicksButStepOnceUpdatesAndRepaints) {
  struct Counter : Component {
    double total = 0;
    void update(double dt) override { total += dt; }
  };
  auto counter = std::make_shared<Counter>();
  int repaints = 0;
  game.setRepaintHandler([&] { ++repaints; });
  (void)game.world().add(counter);
  game.tick(0.5);
  EXPECT_DOUBLE_EQ(counter->total, 0.5);
  game.pauseEngine();
  game.tick(1);
  EXPECT_DOUBLE_EQ(counter->total, 0.5);
  EXPECT_EQ(repaints, 1);
  game.stepOnce(2);
  EXPECT_DOUBLE_EQ(counter->total, 2.5);
  EXPECT_EQ(repaints, 2);
  EXPECT_TRUE(game.isEnginePaused());
  game.resumeEngine();
  game.tick(0.25);
  EXPECT_DOUBLE_EQ(counter->total, 2.75);
}

TEST_F(ComponentTest, TheUpdateWalkPassesOverHeldComponentsWhoseChildrenAreAllIdleAndReachesOnesThatWake) {
  // Counts the updates the walk gives it; holding stands for a pause (its own update would then do nothing).
  struct Holdable : Component {
    std::string name;
    std::vector<std::string>* visits;
    Holdable(std::string n, std::vector<std::string>* v) : name(std::move(n)), visits(v) {}
    void update(double) override { visits->push_back(name); }
    void hold(bool held) { setUpdateHeld(held); }
  };
  std::vector<std::string> visits;
  auto make = [&](const char* name) { return std::make_shared<Holdable>(name, &visits); };
  auto a = make("a"), b = make("b"), c = make("c"), d = make("d"), e = make("e");
  (void)game.world().add(a);
  (void)a->add(b);
  (void)b->add(c);
  (void)game.world().add(d);
  game.update(0);
  struct Step {
    const char* what;
    std::function<void()> change;
    std::vector<std::string> visited;
  };
  const Step steps[] = {
      {"nothing held", [] {}, {"a", "b", "c", "d"}},
      {"the leaf held", [&] { c->hold(true); }, {"a", "b", "d"}},
      {"the chain held from the top", [&] { a->hold(true), b->hold(true); }, {"d"}},
      {"the leaf wakes", [&] { c->hold(false); }, {"a", "b", "c", "d"}},
      {"the leaf held again", [&] { c->hold(true); }, {"d"}},
      {"an active child joins the middle", [&] { (void)b->add(e); }, {"a", "b", "e", "d"}},
      {"it leaves", [&] { b->remove(e.get()); }, {"d"}},
      {"a held child joins instead", [&] { e->hold(true), (void)b->add(e); }, {"d"}},
      {"the middle wakes alone", [&] { b->hold(false); }, {"a", "b", "d"}},
      {"and the top", [&] { a->hold(false); }, {"a", "b", "d"}},
      {"the middle held, its held children moved away", [&] { b->hold(true), (void)d->add(c), (void)d->add(e); },
       {"a", "d"}},
  };
  for (const auto& step : steps) {
    step.change();
    game.update(0);  // additions and removals are applied before the walk
    visits.clear();
    game.update(1);
    EXPECT_EQ(visits, step.visited) << step.what;
  }
}

}  // namespace
}  // namespace veltra::platform::scene
