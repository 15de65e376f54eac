// The presentation's controller over the real drawing layer: the current cut's annotations drawn in view-only mode,
// rows that cannot be drawn left out, and the camera following the current file's picture size.

#include <gtest/gtest.h>

#include "annotate_video_cut/game/annotations/arrow/arrow.h"
#include "presentation/controller/analysis_game_layer.h"
#include "presentation_fixture.h"

namespace veltra::match_analysis::presentation::testing {
namespace {

Annotation arrowRow(std::int64_t id, std::int64_t order) {
  auto a = game::Arrow::init("arrow " + std::to_string(id), Tsid(id), 0, 60, 1);
  a->setP1({0, 0});
  a->setP2({100, 50});
  a->setSize({100, 50});
  return a->toAnnotation(Tsid(1), order);
}

struct GameLayerTest : PresentationControllerFixture {
  GameLayerTest() {
    files[2] = {60s, 1280, 720};
    analysisGame = std::make_shared<game::AnalysisGame>(game::Vec2{1920, 1080}, game::AnalysisGameCallbacks{});
    analysisGame->load();
    gameLayer = std::make_shared<AnalysisGameLayer>(analysisGame);
  }
  std::shared_ptr<game::AnalysisGame> analysisGame;
  std::shared_ptr<AnalysisGameLayer> gameLayer;
};

TEST_F(GameLayerTest, TheCurrentCutsAnnotationsAreDrawnAndTheCameraFollowsItsFile) {
  auto broken = arrowRow(12, 2);
  broken.metadata = persistence::JsonObject(nlohmann::ordered_json{{"p1", "nowhere"}, {"position", 5}});
  make({{1, 0, 1, 0s, 4s, {arrowRow(10, 0), pauseAt(11, 1s, 2s), broken}}, {2, 1, 2, 0s, 4s, {arrowRow(20, 0)}}},
       false);
  controller->setAnalysisGame(gameLayer);
  EXPECT_EQ(analysisGame->state(), game::AnalysisGameState::viewOnly);
  await(controller->initialize());
  EXPECT_TRUE(analysisGame->containsAnnotationWithId(Tsid(10)));
  EXPECT_FALSE(analysisGame->containsAnnotationWithId(Tsid(11)));  // pauses are not drawn
  EXPECT_FALSE(analysisGame->containsAnnotationWithId(Tsid(12)));
  EXPECT_EQ(analysisGame->cameraResolution(), (game::Vec2{1920, 1080}));

  await(controller->seekTo(5s));
  EXPECT_FALSE(analysisGame->containsAnnotationWithId(Tsid(10)));
  EXPECT_TRUE(analysisGame->containsAnnotationWithId(Tsid(20)));
  EXPECT_EQ(analysisGame->cameraResolution(), (game::Vec2{1280, 720}));
  await(controller->seekTo(1s));
  EXPECT_EQ(analysisGame->cameraResolution(), (game::Vec2{1920, 1080}));
  EXPECT_TRUE(analysisGame->containsAnnotationWithId(Tsid(10)));
}

}  // namespace
}  // namespace veltra::match_analysis::presentation::testing
