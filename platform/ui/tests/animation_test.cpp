#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "veltra/platform/ui/animation.h"

namespace veltra::platform::ui {
namespace {

TEST(CurveTest, EveryCurveRunsFromZeroToOneWithoutTurningBack) {
  const Curve all[] = {curves::linear,        curves::ease,       curves::easeIn,       curves::easeOut,
                       curves::easeInOut,     curves::fastOutSlowIn, curves::easeOutCubic, curves::easeInOutCubic};
  for (const Curve& c : all) {
    EXPECT_DOUBLE_EQ(c.transform(0), 0);
    EXPECT_DOUBLE_EQ(c.transform(1), 1);
    EXPECT_DOUBLE_EQ(c.transform(-0.5), 0);
    EXPECT_DOUBLE_EQ(c.transform(1.5), 1);
    double last = 0;
    for (int i = 1; i <= 100; ++i) {
      double v = c.transform(i / 100.0);
      EXPECT_GE(v, last - 1e-9) << "at " << i;
      last = v;
    }
  }
  EXPECT_NEAR(curves::linear.transform(0.3), 0.3, 1e-6);
  EXPECT_NEAR(curves::easeInOut.transform(0.5), 0.5, 1e-6);
  // Ease-in starts slow and ease-out starts fast.
  EXPECT_LT(curves::easeIn.transform(0.25), 0.25);
  EXPECT_GT(curves::easeOut.transform(0.25), 0.25);
}

TEST(AnimationControllerTest, RunsForItsDurationFromTheFrameAfterItStartedAndReportsStatus) {
  auto clock = std::make_shared<FakeFrameClock>();
  auto controller = AnimationController::create(clock, 320, curves::linear);
  std::vector<double> values;
  std::vector<AnimationStatus> statuses;
  controller->addListener([&](double v) { values.push_back(v); });
  controller->addStatusListener([&](AnimationStatus s) { statuses.push_back(s); });

  controller->forward();
  EXPECT_TRUE(controller->isAnimating());
  clock->pump();  // the first frame fixes the start
  EXPECT_DOUBLE_EQ(controller->progress(), 0);
  clock->advance(160);
  EXPECT_NEAR(controller->progress(), 0.5, 1e-9);
  clock->advance(200);
  EXPECT_DOUBLE_EQ(controller->progress(), 1);
  EXPECT_FALSE(controller->isAnimating());
  EXPECT_EQ(clock->activeTicks(), 0u);
  EXPECT_EQ(statuses, (std::vector<AnimationStatus>{AnimationStatus::forward, AnimationStatus::completed}));
  for (std::size_t i = 1; i < values.size(); ++i) EXPECT_GE(values[i], values[i - 1]);
  EXPECT_DOUBLE_EQ(values.back(), 1);

  // Reversing from half way takes half the duration.
  controller->setProgress(0.5);
  controller->reverse();
  clock->pump();
  clock->advance(160);
  EXPECT_DOUBLE_EQ(controller->progress(), 0);
  EXPECT_EQ(controller->status(), AnimationStatus::dismissed);
}

TEST(AnimationControllerTest, CurvedValueAndStopAndDestructionLeaveNoTick) {
  auto clock = std::make_shared<FakeFrameClock>();
  {
    auto controller = AnimationController::create(clock, 100, curves::easeIn);
    controller->forward();
    clock->pump();
    clock->advance(48);
    EXPECT_LT(controller->value(), controller->progress());
    controller->stop();
    double held = controller->progress();
    clock->advance(100);
    EXPECT_DOUBLE_EQ(controller->progress(), held);
    controller->forward();
    EXPECT_EQ(clock->activeTicks(), 1u);
  }
  // A controller gone mid-run leaves the clock.
  EXPECT_EQ(clock->activeTicks(), 0u);
  clock->advance(100);
}

TEST(FakeFrameClockTest, FramesRunTicksThenPostFrameWorkThenDueTimeoutsInOrder) {
  FakeFrameClock clock;
  std::vector<std::string> log;
  clock.addTimeout(40, [&] { log.push_back("t40"); });
  clock.addTimeout(20, [&] { log.push_back("t20"); });
  clock.addTick([&](std::int64_t now) {
    log.push_back("tick" + std::to_string(now / 1000));
    return now < 32000;
  });
  clock.addPostFrameCallback([&] {
    log.push_back("post");
    // Added during a frame: runs after the next one.
    clock.addPostFrameCallback([&] { log.push_back("post2"); });
  });
  clock.advance(48);
  EXPECT_EQ(log, (std::vector<std::string>{"tick16", "post", "tick32", "post2", "t20", "t40"}));
  EXPECT_EQ(clock.activeTicks(), 0u);
  EXPECT_EQ(clock.pendingTimeouts(), 0u);
  auto id = clock.addTimeout(10, [&] { log.push_back("never"); });
  clock.removeTimeout(id);
  clock.advance(20);
  EXPECT_EQ(log.back(), "t40");
}

}  // namespace
}  // namespace veltra::platform::ui
