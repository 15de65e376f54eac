#include <gtest/gtest.h>

#include "annotate_video_cut/game/helpers/control_handles.h"
#include "game_fixture.h"

namespace veltra::match_analysis::game {
namespace {

using testing::GameFixture;

TEST(ResizeTest, CornersAndEdgesResizeAndTheOppositeSideStaysEvenAtTheMinimum) {
  struct Case {
    const char* name;
    Vec2 size;
    std::optional<ControlHandleRole> corner;
    std::optional<LineHandleRole> edge;
    Vec2 delta, newSize, displacement;
  };
  using C = ControlHandleRole;
  using L = LineHandleRole;
  for (auto c : std::vector<Case>{
           {"top left", {100, 60}, C::topLeft, {}, {10, 5}, {90, 55}, {10, 5}},
           {"top right", {100, 60}, C::topRight, {}, {10, 5}, {110, 55}, {0, 5}},
           {"bottom left", {100, 60}, C::bottomLeft, {}, {10, 5}, {90, 65}, {10, 0}},
           {"bottom right clamped", {12, 12}, C::bottomRight, {}, {-5, -5}, {10, 10}, {0, 0}},
           // Past the minimum the corner stops: it moves only by what the size gave up.
           {"top left clamped", {12, 12}, C::topLeft, {}, {5, 5}, {10, 10}, {2, 2}},
           {"top right clamped", {50, 12}, C::topRight, {}, {0, 9}, {50, 10}, {0, 2}},
           {"free grip", {50, 50}, C::notDocked, {}, {9, 9}, {50, 50}, {0, 0}},
           {"top edge", {50, 50}, {}, L::top, {0, -4}, {50, 54}, {0, -4}},
           {"left edge clamped", {14, 50}, {}, L::left, {8, 0}, {10, 50}, {4, 0}},
           {"right edge", {14, 50}, {}, L::right, {8, 0}, {22, 50}, {0, 0}},
       }) {
    auto r = c.corner ? RectangleControls::cornerResize(c.size, *c.corner, c.delta)
                      : RectangleControls::edgeResize(c.size, *c.edge, c.delta);
    EXPECT_EQ(r.size, c.newSize) << c.name;
    EXPECT_EQ(r.displacement, c.displacement) << c.name;
  }
}

TEST(LineBoxTest, ABoxOfTheWidthAroundTheSegment) {
  auto p = lineBox({0, 0}, {10, 0}, 4);
  ASSERT_EQ(p.elements().size(), 5u);
  EXPECT_EQ(p.elements()[0].p[0], Vec2(0, 2));
  EXPECT_EQ(p.elements()[1].p[0], Vec2(10, 2));
  EXPECT_EQ(p.elements()[2].p[0], Vec2(10, -2));
  EXPECT_EQ(p.elements()[3].p[0], Vec2(0, -2));
  EXPECT_TRUE(p.contains({5, 1}));
  EXPECT_FALSE(p.contains({5, 3}));
  auto empty = lineBox({3, 3}, {3, 3}, 4);
  EXPECT_FALSE(empty.contains({3, 3}));
  EXPECT_EQ(empty.bounds(), (scene::Rect{3, 3, 0, 0}));
}

struct HandlesTest : GameFixture {
  HandlesTest() : GameFixture({2880, 1620}) {}  // size ratio 1.5
};

TEST_F(HandlesTest, GripsScaleWithTheRatioAndMoveTheArrowsEnds) {
  auto a = arrow(1, {300, 300}, {300, 0});
  addAndMount(a);
  a->startEditingMode();
  game->stepOnce(0);
  auto controls = a->childrenOfType<FromReferencePointsControls>();
  ASSERT_EQ(controls.size(), 1u);
  auto& grips = controls[0]->grips();
  ASSERT_EQ(grips.size(), 2u);
  EXPECT_EQ(grips[0]->radius(), 15);
  EXPECT_EQ(grips[0]->size(), Vec2(30, 30));

  // Drag the tip's grip 60 video pixels down (the canvas is the video's size).
  reports.metadata.clear();
  double ms = 0;
  drag({600, 300}, {600, 360}, ms);
  EXPECT_EQ(a->p2(), Vec2(300, 60));
  EXPECT_EQ(a->position(), Vec2(300, 300));  // the grip took the drag, not the body
  EXPECT_EQ(grips[1]->position(), Vec2(300, 60));
  EXPECT_TRUE(a->hasPendingMetadataReport());
  loop.advance(std::chrono::milliseconds(500));
  ASSERT_EQ(reports.metadata.size(), 1u);
  EXPECT_EQ(reports.metadata[0].second["p2"]["y"], 60.0);

  // Leaving edit mode takes the grips away.
  a->exitEditMode();
  game->stepOnce(0);
  EXPECT_TRUE(a->childrenOfType<FromReferencePointsControls>().empty());
}

TEST_F(HandlesTest, ResizeBoxGripsReportToTheirOwner) {
  Vec2 size, moved;
  auto box = std::make_shared<RectangleControls>(
      [&](Vec2 s, Vec2 d) {
        size = s;
        moved += d;
      },
      Vec2{100, 60});
  auto holder = arrow(1, {1000, 1000}, {10, 0});
  addAndMount(holder);
  (void)holder->add(box);
  game->stepOnce(0);
  EXPECT_EQ(box->controllHandles().size(), 4u);
  EXPECT_EQ(box->lineHandles().at(LineHandleRole::top)->strokeWidth(), 3);
  EXPECT_EQ(box->lineHandles().at(LineHandleRole::top)->hitWidth(), 9);
  // The top-left corner grip sits on the holder's origin.
  double ms = 0;
  drag({1000, 1000}, {1010, 1005}, ms);
  EXPECT_EQ(size, Vec2(90, 55));
  EXPECT_EQ(moved, Vec2(10, 5));
}

}  // namespace
}  // namespace veltra::match_analysis::game
