#include <gtest/gtest.h>

#include "game_fixture.h"

namespace veltra::match_analysis::game {
namespace {

using testing::GameFixture;
using testing::Surface;

struct ManagementTest : GameFixture {};

// Stands for the overlay of tracked objects: a child of the world that is not an annotation.
struct Overlay : scene::Component {};

TEST_F(ManagementTest, RanksBecomePrioritiesCappedBelowTheReservedOnes) {
  game->applyDrawRanks({{Tsid(1), 0}, {Tsid(2), 1}, {Tsid(3), 2}, {Tsid(5), 1500}});
  struct Case {
    std::uint64_t id;
    int rank;
  };
  std::vector<std::shared_ptr<Arrow>> arrows;
  for (auto c : {Case{1, 0}, Case{2, 1}, Case{3, 2}, Case{4, 4}, Case{5, 998}}) {
    auto a = arrow(c.id, {100.0 * c.id, 100}, {80, 0});
    addAndMount(a);
    EXPECT_EQ(a->drawRank(), c.rank) << c.id;
    EXPECT_EQ(a->priority(), c.rank) << c.id;
    arrows.push_back(a);
  }
  // Drawn and hit in rank order: the last child is the highest.
  EXPECT_EQ(game->world().children().back().get(), arrows[4].get());

  // Dragged, an annotation goes above every rank, and back afterwards.
  double ms = 0;
  game->pointerDown({320, 100}, ms);  // on arrow 3's body
  game->pointerMove({340, 120}, ms += 16);
  EXPECT_EQ(arrows[2]->priority(), GameAnnotation::kDraggedPriority);
  game->pointerUp({340, 120}, ms += 16);
  EXPECT_EQ(arrows[2]->priority(), 2);
  EXPECT_EQ(arrows[2]->position(), Vec2(320, 120));
}

TEST_F(ManagementTest, SelectionHoldsOneAnnotationAndTellsTheHostEveryTime) {
  auto a = arrow(1, {100, 100}, {80, 0});
  auto b = arrow(2, {400, 100}, {80, 0});
  addAndMount(a);
  addAndMount(b);
  int notified = 0;
  game->addListener([&] { ++notified; });

  a->startEditingMode();
  EXPECT_TRUE(a->inEditMode());
  b->startEditingMode();  // selecting b takes a out of edit mode
  EXPECT_FALSE(a->inEditMode());
  ASSERT_EQ(game->selectedAnnotations().size(), 1u);
  EXPECT_EQ(game->selectedAnnotations()[0], b.get());
  EXPECT_EQ(game->getSelectedAnnotations(), std::vector<GameAnnotation*>{b.get()});

  int before = notified;
  auto selectedBefore = reports.selected.size();
  game->selectAnnotationById(Tsid(2));  // already selected: unchanged, still reported
  EXPECT_EQ(game->selectedAnnotations().size(), 1u);
  EXPECT_EQ(reports.selected.size(), selectedBefore + 1);
  EXPECT_GT(notified, before);

  game->selectAnnotationById(Tsid(77));  // not in the world: empties the selection
  EXPECT_TRUE(game->selectedAnnotations().empty());
  EXPECT_FALSE(b->inEditMode());

  game->viewOnly();
  game->selectAnnotationById(Tsid(1));
  EXPECT_TRUE(game->selectedAnnotations().empty());
  EXPECT_EQ(reports.selected.back(), Tsid(1));
  a->startEditingMode();
  EXPECT_FALSE(a->inEditMode());
}

TEST_F(ManagementTest, RemovalsDeselectAndRemoveAllKeepsOtherChildrenWithoutTellingTheHost) {
  auto a = arrow(1, {100, 100}, {80, 0});
  auto b = arrow(2, {400, 100}, {80, 0});
  auto overlay = std::make_shared<Overlay>();
  addAndMount(a);
  addAndMount(b);
  game->addComponentToWorld(overlay);
  game->stepOnce(0);

  a->startEditingMode();
  reports.deselected.clear();
  game->removeAnnotationsByIds({Tsid(1), Tsid(42)});
  EXPECT_EQ(reports.deselected, (std::vector<Tsid>{Tsid(1), Tsid(42)}));
  EXPECT_FALSE(a->inEditMode());
  game->stepOnce(0);
  EXPECT_FALSE(game->containsAnnotationWithId(Tsid(1)));

  b->startEditingMode();
  reports.deselected.clear();
  game->removeAllAnnotations();
  game->stepOnce(0);
  EXPECT_TRUE(reports.deselected.empty());
  EXPECT_TRUE(game->selectedAnnotations().empty());
  EXPECT_FALSE(b->inEditMode());
  ASSERT_EQ(game->world().children().size(), 1u);
  EXPECT_EQ(game->world().children()[0].get(), overlay.get());
}

TEST_F(ManagementTest, TheMenusCopyAndDeleteReachTheHost) {
  auto a = arrow(1, {100, 100}, {80, 0});
  addAndMount(a);
  game->measureOverlay = [](const std::string&) { return std::optional<Vec2>(Vec2{120, 40}); };
  a->startEditingMode();
  Surface s(4, 4);
  game->render(s.cr());  // the menu is measured after the frame
  ASSERT_TRUE(game->menuPlacement());
  EXPECT_TRUE(game->menuPlacement()->visible);
  EXPECT_TRUE(game->hasMenuAction(1));
  game->pressMenuAction(1);
  ASSERT_EQ(reports.duplicated.size(), 1u);
  EXPECT_EQ(reports.duplicated[0].get(), a.get());
  EXPECT_FALSE(a->inEditMode());
  EXPECT_FALSE(game->menuPlacement());

  a->startEditingMode();
  game->pressMenuAction(2);
  ASSERT_EQ(reports.deleted.size(), 1u);
  game->removeAnnotationById(a->id());
  EXPECT_FALSE(a->inEditMode());

  // Done leaves edit mode and deselects.
  auto b = arrow(2, {400, 100}, {80, 0});
  addAndMount(b);
  b->startEditingMode();
  reports.deselected.clear();
  game->pressMenuAction(0);
  EXPECT_FALSE(b->inEditMode());
  EXPECT_EQ(reports.deselected, std::vector<Tsid>{Tsid(2)});
  EXPECT_FALSE(game->isOverlayActive(AnalysisGame::kMenuOverlay));
}

TEST(MenuPlacementTest, TheMenuGoesBesideTheAnnotationInsideTheView) {
  const Vec2 view{1280, 720};
  const Vec2 menu{150, 40};
  struct Case {
    const char* name;
    Vec2 boxTopLeft, boxSize, size, expected;
  };
  for (auto c : {Case{"below", {500, 100}, {100, 50}, menu, {475, 162}},
                 Case{"below at the left edge", {0, 100}, {40, 50}, menu, {0, 162}},
                 Case{"above at the bottom", {500, 650}, {100, 60}, menu, {475, 598}},
                 Case{"left at the bottom right corner", {1200, 20}, {80, 690}, menu, {1038, 345}},
                 Case{"wider than the view", {500, 100}, {100, 50}, {1500, 40}, {0, 162}},
                 Case{"right when neither below nor above fits", {100, 0}, {100, 720}, menu, {212, 340}}}) {
    Vec2 p = safeWidgetPosition({0, 0}, c.size, OverlayAlignment::topCenter(), view, c.boxTopLeft, c.boxSize);
    EXPECT_EQ(p, c.expected) << c.name;
  }
  // Without an annotation: the top centre on the anchor, kept inside; top left exactly at the anchor.
  EXPECT_EQ(safeWidgetPosition({640, 100}, {200, 50}, OverlayAlignment::topCenter(), view), Vec2(540, 100));
  EXPECT_EQ(safeWidgetPosition({1270, 700}, {200, 50}, OverlayAlignment::topCenter(), view), Vec2(1080, 650));
  EXPECT_EQ(safeWidgetPosition({1270, 700}, {200, 50}, OverlayAlignment::topLeft(), view), Vec2(1270, 700));
}

TEST(SizeRatioTest, TheSmallerScaleOfTheTwoWins) {
  struct Case {
    Vec2 resolution;
    double ratio;
  };
  for (auto c : {Case{{1920, 1080}, 1}, Case{{1280, 720}, 0.6667}, Case{{3840, 1600}, 1.4815}, Case{{720, 1280}, 0.375}}) {
    EXPECT_NEAR(AnalysisGame::annotationsSizeRatio(c.resolution), c.ratio, 1e-4);
  }
}

}  // namespace
}  // namespace veltra::match_analysis::game
