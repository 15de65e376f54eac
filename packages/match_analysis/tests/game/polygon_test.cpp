// The polygon: clicked vertex by vertex and closed near its first, hit on its own shape, and vertices that follow
// their own tracked players.

#include <gtest/gtest.h>

#include <cmath>

#include "annotate_video_cut/game/annotations/auto_tracking/auto_tracking_bounding_boxes.h"
#include "annotate_video_cut/game/annotations/polygon/polygon.h"
#include "game_fixture.h"

namespace veltra::match_analysis::game {
namespace {

using testing::GameFixture;
using testing::Surface;

struct PolygonTest : GameFixture {
  Surface frame{8, 8};
  double ms = 0;
  std::shared_ptr<Polygon> clicked(std::int64_t id, const std::vector<Vec2>& clicks) {
    auto p = Polygon::init("p", Tsid(id), 0, 20, game->annotationsRatio());
    game->startAnnotationCreation(p);
    game->stepOnce(0);
    for (auto c : clicks) {
      tap(c, ms);
      game->render(frame.cr());
    }
    return p;
  }
  std::shared_ptr<Polygon> square(std::int64_t id, Vec2 at, double side) {
    auto p = Polygon::init("p", Tsid(id), 0, 20, 1);
    Json m = p->metadataToJson();
    Json vs = Json::array();
    for (Vec2 v : {Vec2{0, 0}, Vec2{side, 0}, Vec2{side, side}, Vec2{0, side}}) {
      vs.push_back({{"offset", Vector2JsonConverter::toJson(v)}});
    }
    m["vertices"] = vs;
    m["position"] = KeyframesMapConverter::toJson({{0.0, at}});
    p->populateMetadataFromJson(m);
    return p;
  }
};

TEST_F(PolygonTest, ClosingNearTheFirstVertexFinishesOnlyWithThreeVerticesLeftInAngleOrder) {
  // A closing click after two vertices is dropped, the drawing goes on, and the next close finishes.
  auto p = clicked(1, {{100, 100}, {300, 100}, {110, 105}});
  EXPECT_TRUE(reports.added.empty());
  tap({300, 300}, ms);
  game->render(frame.cr());
  tap({100, 300}, ms);
  game->render(frame.cr());
  EXPECT_TRUE(reports.added.empty());
  tap({100 + 31.9, 100}, ms);  // just inside the marker size
  game->render(frame.cr());
  ASSERT_EQ(reports.added.size(), 1u);
  EXPECT_EQ(p->vertices().size(), 4u);

  // Four clicks in a crossing order are stored around their centre; a click at exactly the marker size does not close.
  auto q = clicked(2, {{500, 500}, {700, 700}, {700, 500}, {500, 700}, {532, 500}});
  EXPECT_EQ(reports.added.size(), 1u);
  tap({501, 501}, ms);
  game->render(frame.cr());
  ASSERT_EQ(reports.added.size(), 2u);
  ASSERT_EQ(q->vertices().size(), 5u);
  std::vector<Vec2> ordered = MultipleClickCreationHandler::orderPointsByPolarAngle(
      {{500, 500}, {700, 700}, {700, 500}, {500, 700}, {532, 500}});
  EXPECT_EQ(q->vertices(), ordered);
  EXPECT_EQ(q->metadataToJson()["vertices"].size(), 5u);

  // One click never finishes.
  auto one = clicked(3, {{900, 900}});
  game->render(frame.cr());
  EXPECT_EQ(reports.added.size(), 2u);
}

TEST_F(PolygonTest, OnlyItsOwnShapeIsHitAndItsBoxAndMenuFollowTheVertices) {
  auto p = square(1, {200, 200}, 200);
  addAndMount(p);
  EXPECT_TRUE(p->containsLocalPoint({100, 100}));
  EXPECT_TRUE(p->containsLocalPoint({-5, 100}));  // on the border
  EXPECT_FALSE(p->containsLocalPoint({-100, 100}));
  EXPECT_FALSE(p->containsLocalPoint({600, 600}));
  auto box = p->annotationBoundingBox();
  EXPECT_EQ(box.topLeft, Vec2(200, 200));
  EXPECT_EQ(box.size, Vec2(200, 200));
  EXPECT_EQ(p->editMenuPosition(), Vec2(300, 412));
  tap({50, 50}, ms);
  EXPECT_FALSE(p->inEditMode());
  tap({300, 300}, ms);
  EXPECT_TRUE(p->inEditMode());

  // Dashes appear at once and go with solid again.
  p->setBorderType(LineFillType::dashed);
  EXPECT_EQ(p->dashedOutlinePath().subPathCount(), 32u);
  Surface s(500, 500);
  p->style().fillColor = 0;
  p->render(s.cr());
  EXPECT_GT(s.alpha(10, 0), 100u);
  EXPECT_EQ(s.alpha(22, 0), 0u);
}

TEST_F(PolygonTest, ALinkedVertexFollowsItsTrackWhateverThePolygonsPosition) {
  auto p = square(1, {100, 100}, 100);
  TrackBoundingBoxKeyframes track;
  track.positions = {{10.0, {400, 300}}, {12.0, {600, 300}}};
  track.sizes = {{10.0, {40, 100}}, {12.0, {40, 100}}};
  p->linkElementToTrack(2, track, "  t7 ");
  EXPECT_EQ(p->getVertexAssociatedTrackId(2), "t7");
  EXPECT_EQ(p->associatedTrackIds(), std::vector<std::string>{"t7"});
  addAndMount(p);
  struct Case {
    double at;
    Vec2 scene;
  } cases[] = {{5, {420, 400}}, {10, {420, 400}}, {11, {520, 400}}, {12, {620, 400}}, {15, {620, 400}}};
  for (auto& k : cases) {
    position = toDuration(k.at);
    game->stepOnce(0);
    EXPECT_EQ(p->elementAnchor(2), k.scene) << k.at;
  }
  EXPECT_EQ(p->vertices()[0], Vec2(0, 0));  // the others stay

  // Moving the polygon leaves the linked vertex on its track: its offset changes instead.
  p->setPosition({150, 180});
  game->stepOnce(0);
  EXPECT_EQ(p->elementAnchor(2), Vec2(620, 400));
  EXPECT_EQ(p->elementAnchor(0), Vec2(150, 180));

  // Read back: the vertex keeps its track positions and id.
  auto row = p->toAnnotation(Tsid(9), 0);
  auto back = GameAnnotation::fromAnnotation(row, 1);
  auto* again = dynamic_cast<Polygon*>(back.get());
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->hasVertexTrack(2));
  EXPECT_FALSE(again->hasVertexTrack(0));
  EXPECT_EQ(again->getVertexAssociatedTrackId(2), "t7");
  EXPECT_EQ(again->metadataToJsonMap(), p->metadataToJsonMap());

  p->unlinkElementFromTrack(2);
  EXPECT_FALSE(p->hasVertexTrack(2));
  EXPECT_TRUE(p->associatedTrackIds().empty());
  Vec2 kept = p->elementAnchor(2);
  position = toDuration(11);
  game->stepOnce(0);
  EXPECT_EQ(p->elementAnchor(2), kept);
}

TEST_F(PolygonTest, EveryLinkedVertexMovesWithTheCutsTimesAndLeavingEditModeDropsTheSelection) {
  // Ten vertices around a circle, each linked to a track of its own.
  auto p = Polygon::init("p", Tsid(1), 0, 20, 1);
  Json m = p->metadataToJson();
  Json vs = Json::array();
  const int n = 10;
  for (int i = 0; i < n; ++i) {
    Vec2 v{100 + 80 * std::cos(2 * M_PI * i / n), 100 + 80 * std::sin(2 * M_PI * i / n)};
    vs.push_back({{"offset", Vector2JsonConverter::toJson(v)}});
  }
  m["vertices"] = vs;
  m["position"] = KeyframesMapConverter::toJson({{0.0, Vec2{100, 100}}});
  p->populateMetadataFromJson(m);
  for (int i = 0; i < n; ++i) {
    TrackBoundingBoxKeyframes track;
    track.positions = {{10.0, {400.0 + 10 * i, 300}}, {12.0, {600.0 + 10 * i, 300}}};
    track.sizes = {{10.0, {40, 100}}, {12.0, {40, 100}}};
    p->linkElementToTrack(i, track, "t" + std::to_string(i));
  }
  addAndMount(p);
  // The cut's times move five seconds later: every vertex reaches the middle of its track one second after the
  // track's first moment, at 16.
  p->remapTimes([](double t, bool) { return t + 5; });
  position = toDuration(16);
  game->stepOnce(0);
  for (int i = 0; i < n; ++i) EXPECT_EQ(p->elementAnchor(i), Vec2(520.0 + 10 * i, 400)) << "vertex " << i;


  auto q = square(2, {1200, 600}, 200);
  addAndMount(q);
  tap({1300, 700}, ms);
  ASSERT_TRUE(q->inEditMode());
  q->selectVertex(3);
  ASSERT_EQ(q->selectedVertexIndex(), std::optional<int>(3));
  EXPECT_TRUE(q->isAssociationEnabled());
  q->exitEditMode();
  EXPECT_FALSE(q->inEditMode());
  EXPECT_EQ(q->selectedVertexIndex(), std::nullopt);
  EXPECT_FALSE(q->isAssociationEnabled()) << "the link commands act on no vertex";
}

struct PolygonDropTest : GameFixture {
  std::shared_ptr<AutoTrackingBoundingBoxes> overlay = std::make_shared<AutoTrackingBoundingBoxes>();
  PolygonDropTest() : GameFixture({1000, 1000}) {
    game->addComponentToWorld(overlay);
    game->stepOnce(0);
    TrackDataStore s;
    s.videoSize = {1000, 1000};
    s.tracks = {{"a", {{0.0, 0.50, 0.50, 0.10, 0.20}, {20.0, 0.50, 0.50, 0.10, 0.20}}},
                {"b", {{0.0, 0.80, 0.10, 0.10, 0.20}, {20.0, 0.80, 0.10, 0.10, 0.20}}}};
    overlay->trackData = s;
    overlay->setVisibleState(true);
  }
};

TEST_F(PolygonDropTest, DroppingAVertexAsksToLinkItOrUnlinkItAloneAndAHeldVertexIgnoresItsTrack) {
  auto p = Polygon::init("p", Tsid(1), 0, 20, 1);
  Json m = p->metadataToJson();
  m["vertices"] = Json::array();
  for (Vec2 v : {Vec2{100, 100}, Vec2{300, 100}, Vec2{200, 300}}) m["vertices"].push_back({{"offset", Vector2JsonConverter::toJson(v)}});
  p->populateMetadataFromJson(m);
  TrackBoundingBoxKeyframes b;
  b.positions = {{0.0, {800, 100}}};
  b.sizes = {{0.0, {100, 200}}};
  TrackBoundingBoxKeyframes c;
  c.positions = {{0.0, {100, 800}}};
  c.sizes = {{0.0, {100, 100}}};
  p->linkElementToTrack(0, b, "b");
  p->linkElementToTrack(1, c, "c");
  addAndMount(p);
  game->stepOnce(0);
  EXPECT_EQ(p->elementAnchor(0), Vec2(850, 300));
  p->startEditingMode();
  game->stepOnce(0);

  // Vertex 0 dragged onto empty video: an unlink request for it alone; while held it stays where it is held.
  double ms = 0;
  game->pointerDown({850, 300}, ms);
  game->pointerMove({700, 850}, ms += 16);
  game->stepOnce(0);
  EXPECT_EQ(p->elementAnchor(0), Vec2(700, 850));
  game->pointerMove({650, 900}, ms += 16);
  game->pointerUp({650, 900}, ms += 16);
  ASSERT_EQ(reports.trackChanges.size(), 1u);
  EXPECT_EQ(reports.trackChanges[0], std::pair(Tsid(1), std::optional<std::string>()));
  EXPECT_EQ(p->selectedVertexIndex(), 0);
  EXPECT_EQ(p->getVertexAssociatedTrackId(1), "c");

  // Vertex 2 dropped on track a's box: a link request for a.
  game->pointerDown({200, 300}, ms += 1000);
  game->pointerMove({530, 600}, ms += 16);
  game->pointerMove({550, 650}, ms += 16);
  game->pointerUp({550, 650}, ms += 16);
  ASSERT_EQ(reports.trackChanges.size(), 2u);
  EXPECT_EQ(reports.trackChanges[1], std::pair(Tsid(1), std::optional<std::string>("a")));
}

}  // namespace
}  // namespace veltra::match_analysis::game
