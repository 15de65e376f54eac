#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "veltra/platform/scene/game.h"

namespace veltra::platform::scene {
namespace {

std::vector<std::string> journal;

class Target : public PositionComponent, public TapCallbacks, public DragCallbacks, public DoubleTapCallbacks {
 public:
  Target(std::string name, Rect r, int priority, bool passThrough = false) : name_(std::move(name)), pass_(passThrough) {
    setPosition(r.topLeft());
    setSize({r.width, r.height});
    setPriority(priority);
  }
  void onTapDown(TapDownEvent& e) override {
    journal.push_back(name_ + " down " + fmt(e.localPosition));
    e.continuePropagation = pass_;
  }
  void onTapUp(TapUpEvent&) override { journal.push_back(name_ + " up"); }
  void onTapCancel(TapCancelEvent&) override { journal.push_back(name_ + " tap cancel"); }
  void onDragStart(DragStartEvent& e) override {
    DragCallbacks::onDragStart(e);
    journal.push_back(name_ + " drag start " + fmt(e.localPosition));
    e.continuePropagation = pass_;
  }
  void onDragUpdate(DragUpdateEvent& e) override {
    journal.push_back(name_ + " drag " + fmt(e.localDelta));
    setPosition(position() + e.localDelta);
  }
  void onDragEnd(DragEndEvent& e) override {
    DragCallbacks::onDragEnd(e);
    journal.push_back(name_ + (e.cancelled ? " drag end (cancelled)" : " drag end"));
  }
  void onDoubleTapDown(DoubleTapDownEvent&) override { journal.push_back(name_ + " double down"); }
  void onDoubleTap(DoubleTapEvent&) override { journal.push_back(name_ + " double"); }
  static std::string fmt(Vec2 v) {
    auto r = [](double d) { return std::to_string(static_cast<long long>(std::llround(d))); };
    return r(v.x) + "," + r(v.y);
  }

 private:
  std::string name_;
  bool pass_;
};

class HoverTarget : public PositionComponent, public HoverCallbacks {
 public:
  HoverTarget(std::string name, Rect r, int priority) : name_(std::move(name)) {
    setPosition(r.topLeft());
    setSize({r.width, r.height});
    setPriority(priority);
  }
  void onHoverEnter() override { journal.push_back(name_ + " enter"); }
  void onHoverExit() override { journal.push_back(name_ + " exit"); }

 private:
  std::string name_;
};

class TestGame : public Game {
 public:
  using Game::Game;

 protected:
  void onTapDown(TapDownEvent& e) override { journal.push_back("game down " + Target::fmt(e.localPosition)); }
};

struct InputTest : ::testing::Test {
  TestGame game{{200, 100}};
  std::shared_ptr<Target> low = std::make_shared<Target>("low", Rect{0, 0, 100, 100}, 1);
  std::shared_ptr<Target> high = std::make_shared<Target>("high", Rect{50, 0, 100, 100}, 2);
  InputTest() {
    journal.clear();
    game.load();
    game.setCanvasSize({400, 200});  // two canvas pixels a world unit
    (void)game.world().add(low);
    (void)game.world().add(high);
    game.update(0);
  }
  void tap(Vec2 canvas, double ms = 0) {
    game.pointerDown(canvas, ms);
    game.pointerUp(canvas, ms + 50);
  }
};

TEST_F(InputTest, ATapGoesToTheHighestComponentUnderThePointerOrToTheGame) {
  tap({150, 50});  // world (75, 25): both overlap there
  EXPECT_EQ(journal, (std::vector<std::string>{"high down 25,25", "high up"}));
  journal.clear();
  tap({20, 20}, 1000);  // world (10, 10): only the low one
  EXPECT_EQ(journal, (std::vector<std::string>{"low down 10,10", "low up"}));
  journal.clear();
  tap({390, 20}, 2000);  // world (195, 10): nothing
  EXPECT_EQ(journal, (std::vector<std::string>{"game down 195,10"}));
  journal.clear();
  high->setVisible(false);
  tap({150, 50}, 3000);
  EXPECT_EQ(journal, (std::vector<std::string>{"low down 75,25", "low up"}));
}

TEST_F(InputTest, AComponentThatLetsTheEventThroughPassesItToThoseBeneath) {
  auto glass = std::make_shared<Target>("glass", Rect{0, 0, 200, 100}, 10, true);
  (void)game.world().add(glass);
  game.update(0);
  tap({150, 50});
  EXPECT_EQ(journal, (std::vector<std::string>{"glass down 75,25", "high down 25,25", "glass up", "high up"}));
}

TEST_F(InputTest, ADragStartsPastTheSlopAtThePressPointAndMovesByWorldDeltas) {
  game.pointerDown({20, 20}, 0);
  game.pointerMove({22, 20}, 10);  // inside the slop: still a tap
  EXPECT_EQ(journal, (std::vector<std::string>{"low down 10,10"}));
  game.pointerMove({40, 20}, 20);
  game.pointerMove({40, 40}, 30);
  game.pointerUp({40, 40}, 40);
  EXPECT_EQ(journal, (std::vector<std::string>{"low down 10,10", "low tap cancel", "low drag start 10,10",
                                               "low drag 10,0", "low drag 0,10", "low drag end"}));
  EXPECT_EQ(low->position(), Vec2(10, 10));
  EXPECT_FALSE(low->isDragged());

  // A cancelled drag ends it.
  journal.clear();
  game.pointerDown({30, 30}, 100);
  game.pointerMove({60, 30}, 110);
  ASSERT_TRUE(low->isDragged());
  game.pointerCancel();
  EXPECT_FALSE(low->isDragged());
  EXPECT_EQ(journal.back(), "low drag end (cancelled)");
}

TEST_F(InputTest, TwoQuickTapsNearEachOtherMakeADoubleTapAndAThirdStartsAgain) {
  tap({20, 20}, 0);
  tap({24, 22}, 200);
  EXPECT_EQ(journal, (std::vector<std::string>{"low down 10,10", "low up", "low down 12,11", "low double down",
                                               "low up", "low double"}));
  journal.clear();
  tap({24, 22}, 400);
  EXPECT_EQ(journal, (std::vector<std::string>{"low down 12,11", "low up"}));
  journal.clear();
  tap({24, 22}, 1000);  // too late after the previous one
  tap({100, 100}, 1100);  // too far
  for (auto& line : journal) EXPECT_EQ(line.find("double"), std::string::npos) << line;
}

TEST_F(InputTest, HoverEntersTheHighestComponentAndExitsWhenThePointerLeaves) {
  auto low = std::make_shared<HoverTarget>("low", Rect{0, 0, 100, 100}, 3);
  auto high = std::make_shared<HoverTarget>("high", Rect{50, 0, 100, 100}, 4);
  (void)game.world().add(low);
  (void)game.world().add(high);
  game.update(0);
  game.pointerMove({20, 20}, 0);
  game.pointerMove({150, 50}, 10);
  game.pointerMove({150, 60}, 20);
  game.pointerLeave();
  EXPECT_EQ(journal, (std::vector<std::string>{"low enter", "low exit", "high enter", "high exit"}));
  EXPECT_FALSE(high->isHovered());
}

TEST_F(InputTest, AComponentRemovedDuringADragGetsNoFurtherEvents) {
  game.pointerDown({20, 20}, 0);
  game.pointerMove({40, 20}, 10);
  low->removeFromParent();
  game.update(0);
  journal.clear();
  game.pointerMove({60, 20}, 20);
  EXPECT_TRUE(journal.empty());
  game.pointerUp({60, 20}, 30);
  EXPECT_EQ(journal, (std::vector<std::string>{"low drag end"}));
}

}  // namespace
}  // namespace veltra::platform::scene
