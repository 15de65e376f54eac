// The player identifier: the label's layout, its pointer on the player above or below the body box, hits on the
// label only, the box and menu, track links and the player choice.

#include <gtest/gtest.h>

#include "annotate_video_cut/game/annotations/player_identifier/player_identifier.h"
#include "game_fixture.h"
#include "veltra/core/shared/l10n/localization.h"
#include "veltra/match_analysis/localizations.h"

namespace veltra::match_analysis::game {
namespace {

using testing::GameFixture;
using testing::Surface;

struct PlayerIdentifierTest : GameFixture {
  std::shared_ptr<ID> placed(std::int64_t id, Vec2 at) {
    auto a = ID::init("id", Tsid(id), 0, 10, game->annotationsRatio());
    a->renderPosition(at);
    return a;
  }
};

TEST_F(PlayerIdentifierTest, TheLabelIsLaidOutFromItsTextsAndItsPointerTipIsOnThePosition) {
  struct Case {
    std::string name;
    DrawingPosition side;
  } cases[] = {{"Player", DrawingPosition::top}, {"", DrawingPosition::top}, {"Ana Lima", DrawingPosition::bottom}};
  for (auto& k : cases) {
    SCOPED_TRACE(k.name);
    auto a = placed(1, {300, 200});
    Json m = a->metadataToJson();
    m["player_name"] = k.name;
    a->populateMetadataFromJson(m);
    a->setDrawingPosition(k.side);
    auto info = a->painterInfo();
    double row = std::max(24.0, info.nameSize.y);
    EXPECT_EQ(info.textSize, Vec2(info.numberSize.x + 20 + info.nameSize.x, row));
    EXPECT_EQ(info.containerSize, Vec2(info.textSize.x + 24, row + 4 + 16));
    if (k.name.empty()) {
      EXPECT_EQ(info.nameSize.x, 0);
    }

    Surface s(400, 400);
    cairo_translate(s.cr(), 200, 100);
    a->render(s.cr());
    auto dark = [&](int x, int y) { return s.pixel(x, y) == 0xFF1E1E1Eu; };
    double h = info.containerSize.y;
    if (k.side == DrawingPosition::top) {
      // The tip at the origin, the label above it.
      EXPECT_TRUE(dark(200, 98));
      EXPECT_EQ(s.alpha(200, 101), 0u);
      EXPECT_EQ(s.alpha(205, 99), 0u);  // beside the pointer's narrow end
      EXPECT_TRUE(dark(200 - static_cast<int>(info.containerSize.x / 2) + 2, 100 - static_cast<int>(h) + 6));
      EXPECT_EQ(s.alpha(200, 100 - static_cast<int>(h) - 2), 0u);
    } else {
      // Below the body box: the tip at (0, size.y + H / 2).
      int tip = 100 + static_cast<int>(a->size().y + h / 2);
      EXPECT_TRUE(dark(200, tip + 2));
      EXPECT_EQ(s.alpha(200, tip - 2), 0u);
      EXPECT_EQ(s.alpha(200, 150), 0u);  // the body box itself is not drawn
    }
    // White ink of the number and, with a name, of the separator and the name.
    int inkLeft = 0, inkRight = 0;
    int mid = 200, y0 = k.side == DrawingPosition::top ? 100 - static_cast<int>(h) : 100 + static_cast<int>(a->size().y + h / 2);
    for (int y = y0; y < y0 + static_cast<int>(h); ++y)
      for (int x = 0; x < 400; ++x)
        if (((s.pixel(x, y) >> 16) & 0xFF) > 0x80) (x < mid ? inkLeft : inkRight)++;
    EXPECT_GT(inkLeft, 0);
    if (!k.name.empty()) {
      EXPECT_GT(inkRight, 0);
    }
  }
}

TEST_F(PlayerIdentifierTest, OnlyTheLabelIsHitAndTheBoxAndMenuFollowTheSide) {
  auto a = placed(1, {600, 500});
  addAndMount(a);
  auto info = a->painterInfo();
  double h = info.containerSize.y, w = info.containerSize.x;
  EXPECT_FALSE(a->containsLocalPoint({0, 50}));  // the body box below the label
  EXPECT_TRUE(a->containsLocalPoint({0, -2}));   // the pointer
  EXPECT_TRUE(a->containsLocalPoint({-w / 2 + 3, -h + 3}));
  auto box = a->annotationBoundingBox();
  EXPECT_EQ(box.topLeft, Vec2(600 - std::max(w, 50.0) / 2 - 10, 500 - h));  // no margin above the label
  EXPECT_EQ(box.topLeft.y + box.size.y, 500 + 100 + 20);                     // 20 below the body box
  EXPECT_EQ(a->editMenuPosition(), box.topLeft + Vec2(box.size.x / 2, box.size.y + 22));
  double ms = 0;
  tap({600, 560}, ms);
  EXPECT_FALSE(a->inEditMode());
  tap({600, 498}, ms);
  ASSERT_TRUE(a->inEditMode());
  game->stepOnce(0);
  auto controls = a->childrenOfType<RectangleControls>();
  ASSERT_EQ(controls.size(), 1u);
  EXPECT_EQ(controls[0]->position(), Vec2(-25, 10));

  Vec2 menuAbove = a->editMenuPosition();
  a->setDrawingPosition(DrawingPosition::bottom);
  EXPECT_GT(a->editMenuPosition().y, menuAbove.y);
  EXPECT_EQ(controls[0]->position(), Vec2(-25, h / 2 - 10));
  EXPECT_TRUE(a->containsLocalPoint({0, 100 + h / 2 + 2}));
  EXPECT_FALSE(a->containsLocalPoint({0, -2}));
}

TEST_F(PlayerIdentifierTest, ALinkPutsThePointerAboveTheTrackedBoxAndTakesItsFirstSize) {
  auto a = placed(1, {100, 100});
  TrackBoundingBoxKeyframes none;
  auto before = a->metadataToJson();
  a->linkToTrackData(none);
  EXPECT_EQ(a->metadataToJson(), before);

  TrackBoundingBoxKeyframes k;
  k.positions = {{0.5, {400, 300}}, {2.0, {480, 320}}};
  k.sizes = {{0.5, {44, 110}}, {2.0, {50, 120}}};
  a->linkToTrackData(k);
  EXPECT_EQ(a->size(), Vec2(44, 110));
  EXPECT_EQ(a->keyframedPosition().getKeyframe(0.5), Vec2(422, 292));
  EXPECT_EQ(a->keyframedPosition().getKeyframe(2.0), Vec2(505, 312));
}

TEST_F(PlayerIdentifierTest, APlayerChoiceFillsNameAndNumberAndNoneGivesTheDefaults) {
  auto a = placed(1, {100, 100});
  addAndMount(a);
  auto m = a->updateMetadataOnPlayerChange(ID::AssignedPlayer{Tsid(77), "Rui Costa", 10});
  EXPECT_EQ(a->playerId, Tsid(77));
  EXPECT_EQ(m["player_name"], "Rui Costa");
  EXPECT_EQ(m["player_number"], 10);
  EXPECT_TRUE(m.contains("associatedTrackIds"));
  m = a->updateMetadataOnPlayerChange(std::nullopt);
  EXPECT_FALSE(a->playerId);
  EXPECT_EQ(m["player_name"], "Player");
  EXPECT_EQ(m["player_number"], 15);
  // A new identifier and a choice of no player take the default name in the texts in force.
  struct Language {
    const char* code;
    const char* name;
  } languages[] = {{"en", "Player"}, {"pt", "Jogador"}};
  for (auto& l : languages) {
    SCOPED_TRACE(l.code);
    auto texts = lookupMatchAnalysisLocalizations(core::Locale(l.code, ""));
    auto made = GameAnnotation::initFromType(Tsid(9), AnnotationType::id, {}, std::chrono::seconds(5), "id", 1,
                                             texts.get());
    auto* fresh = dynamic_cast<ID*>(made.get());
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->playerName(), l.name);
    a->updateMetadataOnPlayerChange(ID::AssignedPlayer{Tsid(77), "Rui Costa", 10}, texts.get());
    EXPECT_EQ(a->updateMetadataOnPlayerChange(std::nullopt, texts.get())["player_name"], l.name);
  }
  loop.advance(std::chrono::seconds(1));
  EXPECT_TRUE(reports.metadata.empty());  // the assignment carries the metadata itself
}

TEST_F(PlayerIdentifierTest, UpdatesFromTheRowAtRatioTwoScaleTheMetricsOnceAndKeepTheSize) {
  auto made = ID::init("id", Tsid(1), 0, 5, 2);
  EXPECT_EQ(made->size(), Vec2(100, 200));
  persistence::Annotation row = made->toAnnotation(Tsid(9), 0);
  auto a = ID::fromAnnotation(row, 2);
  for (int i = 0; i < 3; ++i) a->updateAnnotation(row);
  EXPECT_EQ(a->fontSize(), 32);
  EXPECT_EQ(a->labelPadding(), Vec2(24, 16));
  EXPECT_EQ(a->size(), Vec2(100, 200));
}

}  // namespace
}  // namespace veltra::match_analysis::game
