#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "annotate_video_cut/game/annotations/auto_tracking/auto_tracking_bounding_boxes.h"
#include "annotate_video_cut/game/annotations/polygon/polygon.h"
#include "annotate_video_cut/game/annotations/ring/ring.h"
#include "veltra/platform/logging/logging.h"
#include "game_fixture.h"

namespace veltra::match_analysis::game {
namespace {

using testing::GameFixture;
using testing::Surface;

TrackDataStore store() {
  TrackDataStore s;
  s.videoSize = {1000, 1000};
  s.tracks = {{"near", {{1.0, 0.10, 0.10, 0.10, 0.30}, {3.0, 0.30, 0.10, 0.10, 0.30}}},
              {"far", {{0.0, 0.12, 0.05, 0.10, 0.20}, {10.0, 0.12, 0.05, 0.10, 0.20}}},
              {"empty", {}}};
  return s;
}

TEST(TrackDataStoreTest, BoxesInterpolateBetweenKeyframesAndExistOnlyWithinTheTrack) {
  auto s = store();
  struct Case {
    double t;
    std::size_t count;
    double nearLeft;  // negative when the track has no box
  };
  for (auto c : {Case{0.5, 1, -1}, Case{1.0, 2, 100}, Case{2.0, 2, 200}, Case{3.0, 2, 300}, Case{3.5, 1, -1}}) {
    auto boxes = s.getVisibleBoxes(c.t);
    EXPECT_EQ(boxes.size(), c.count) << c.t;
    auto it = std::find_if(boxes.begin(), boxes.end(), [](auto& b) { return b.trackId == "near"; });
    if (c.nearLeft < 0) {
      EXPECT_EQ(it, boxes.end()) << c.t;
    } else {
      ASSERT_NE(it, boxes.end()) << c.t;
      EXPECT_NEAR(it->left, c.nearLeft, 1e-9);
      EXPECT_NEAR(it->bottom, 400, 1e-9);
    }
  }
  auto boxes = s.getVisibleBoxes(1.0);
  // Overlapping boxes: the lower bottom edge (nearer the camera) wins; just outside a box, a quarter of its width
  // still finds it.
  EXPECT_EQ(TrackAssociationZone::resolve(boxes, {150, 200}), "near");
  EXPECT_EQ(TrackAssociationZone::resolve(boxes, {215, 350}), "near");
  EXPECT_EQ(TrackAssociationZone::resolve(boxes, {260, 350}), std::nullopt);
}

struct TrackingTest : GameFixture {
  std::shared_ptr<AutoTrackingBoundingBoxes> overlay = std::make_shared<AutoTrackingBoundingBoxes>();
  TrackingTest() : GameFixture({1000, 1000}) {
    game->addComponentToWorld(overlay);
    game->stepOnce(0);
    overlay->trackData = store();
  }
};

TEST_F(TrackingTest, TheOverlayIsTheGamesSurfaceOnlyWhileShownWithTracks) {
  EXPECT_FALSE(game->trackAssociation().isAssociationActive());
  overlay->setVisibleState(true);
  EXPECT_EQ(&game->trackAssociation(), overlay.get());
  EXPECT_TRUE(game->trackAssociation().isAssociationActive());
  position = std::chrono::milliseconds(2000);
  game->stepOnce(0.016);
  EXPECT_EQ(overlay->trackIdAt({250, 300}), "near");
  EXPECT_EQ(overlay->trackAnchorAt("near"), Vec2(250, 400));
  overlay->trackData->tracks.clear();
  EXPECT_FALSE(overlay->isAssociationActive());
}

TEST_F(TrackingTest, HoveringLightsABoxWithinFiftyMillisecondsAndHidingDropsIt) {
  overlay->setVisibleState(true);
  position = std::chrono::milliseconds(1000);
  game->stepOnce(0.016);
  game->pointerMove({150, 200}, 0);
  EXPECT_EQ(overlay->hoveredTrackId(), "near");
  for (int i = 0; i < 4; ++i) game->stepOnce(0.0125);
  EXPECT_EQ(overlay->emphasisOf("near"), 1.0);
  game->pointerMove({900, 900}, 10);  // off every box: the hover ends
  EXPECT_FALSE(overlay->hoveredTrackId());
  for (int i = 0; i < 4; ++i) game->stepOnce(0.0125);
  EXPECT_EQ(overlay->emphasisOf("near"), 0.0);

  Surface s(1000, 1000);
  game->render(s.cr());
  EXPECT_GT(s.alpha(100, 300), 150u);       // the near box's left edge, plain again
  EXPECT_LT(s.alpha(100, 300), 175u);
  EXPECT_NEAR(s.alpha(150, 300), 20, 3);    // its faint fill
  overlay->setVisibleState(false);
  Surface hidden(1000, 1000);
  game->render(hidden.cr());
  EXPECT_EQ(hidden.alpha(100, 300), 0u);
}

TEST_F(TrackingTest, ASelectedAnnotationLightsOnlyTheTracksItCanFollow) {
  overlay->setVisibleState(true);
  position = std::chrono::milliseconds(2000);
  game->stepOnce(0.016);
  struct Case {
    const char* kind;
    std::function<std::shared_ptr<GameAnnotation>(std::int64_t)> make;
    std::set<std::string> lit;
  };
  std::vector<Case> cases{
      {"arrow following a track as a whole",
       [&](std::int64_t id) -> std::shared_ptr<GameAnnotation> {
         auto a = arrow(static_cast<std::uint64_t>(id), {600, 600}, {100, 0});
         a->updateAssociatedTrackIds({"near"});
         return a;
       },
       {"near"}},
      {"polygon following by one vertex",
       [&](std::int64_t id) -> std::shared_ptr<GameAnnotation> {
         auto p = Polygon::init("p", Tsid(id), 0, 10, 1);
         Json m = p->metadataToJson();
         m["vertices"] = Json::array();
         for (Vec2 v : {Vec2{0, 0}, Vec2{100, 0}, Vec2{0, 100}}) {
           m["vertices"].push_back({{"offset", Vector2JsonConverter::toJson(v)}});
         }
         m["position"] = KeyframesMapConverter::toJson({{0.0, {500, 500}}});
         p->populateMetadataFromJson(m);
         p->setVertexAssociatedTrackId(1, "far");
         return p;
       },
       {"far"}},
      // A shape that cannot follow a track: ids its stored row carries light nothing.
      {"quadrilateral with stored track ids",
       [&](std::int64_t id) -> std::shared_ptr<GameAnnotation> {
         auto q = quad(static_cast<std::uint64_t>(id), {500, 500, 100, 100});
         q->updateAssociatedTrackIds({"near", "far"});
         return q;
       },
       {}},
  };
  std::int64_t id = 1;
  for (auto& c : cases) {
    auto a = c.make(id++);
    addAndMount(a);
    a->startEditingMode();
    for (int i = 0; i < 4; ++i) game->stepOnce(0.0125);
    std::set<std::string> lit;
    for (const char* track : {"near", "far"}) {
      if (overlay->emphasisOf(track) == 1.0) lit.insert(track);
    }
    EXPECT_EQ(lit, c.lit) << c.kind;
    a->exitEditMode();
    for (int i = 0; i < 4; ++i) game->stepOnce(0.0125);
    EXPECT_EQ(overlay->emphasisOf("near") + overlay->emphasisOf("far"), 0.0) << c.kind;
  }
}

TEST_F(TrackingTest, DroppingAnArrowOnABoxAsksForALinkAndOnEmptyVideoForAnUnlink) {
  overlay->setVisibleState(true);
  position = std::chrono::milliseconds(1000);
  game->stepOnce(0.016);
  auto a = arrow(1, {600, 600}, {100, 0});
  addAndMount(a);
  double ms = 0;
  drag({650, 600}, {200, 300}, ms);  // the arrow's origin lands at (150, 300): in the near box
  ASSERT_EQ(reports.trackChanges.size(), 1u);
  EXPECT_EQ(reports.trackChanges[0].second, "near");
  EXPECT_FALSE(overlay->hoveredTrackId());

  // The editor links it; dragged off onto empty video, it asks to be unlinked.
  a->updateAssociatedTrackIds({"near"});
  drag({200, 300}, {750, 800}, ms);
  ASSERT_EQ(reports.trackChanges.size(), 2u);
  EXPECT_EQ(reports.trackChanges[1].second, std::nullopt);

  // An unlinked arrow dropped on empty video sends nothing; with the overlay hidden drops only move.
  a->updateAssociatedTrackIds({});
  drag({750, 800}, {760, 820}, ms);
  EXPECT_EQ(reports.trackChanges.size(), 2u);
  overlay->setVisibleState(false);
  drag({760, 820}, {200, 300}, ms);
  EXPECT_EQ(reports.trackChanges.size(), 2u);
  EXPECT_EQ(a->position(), Vec2(150, 300));
}

// A drag that the pointer's host cancels still ends as a drop: a ring let go over a box asks for the link, no box
// stays lit, and the track log says the drag was cancelled.
TEST_F(TrackingTest, ACancelledDragOfARingStillDropsItAndSaysSo) {
  overlay->setVisibleState(true);
  position = std::chrono::milliseconds(1000);
  game->stepOnce(0.016);
  auto r = Ring::init("r", Tsid(7), 0, 10, game->annotationsRatio());
  r->renderPosition({600, 600});
  addAndMount(r);
  std::vector<std::string> steps;
  auto listener = platform::logging::LogHub::instance().addListener([&](const platform::logging::LogRecord& record) {
    if (record.message.find("TRACK-ASSOC") != std::string::npos) steps.push_back(record.message);
  });
  double ms = 0;
  game->pointerDown({600, 600}, ms);
  for (int i = 1; i <= 4; ++i) game->pointerMove(lerp(Vec2{600, 600}, Vec2{150, 200}, i / 4.0), ms += 16);
  EXPECT_EQ(overlay->hoveredTrackId(), "near") << "the box under the ring is lit while it is dragged";
  game->pointerCancel();
  platform::logging::LogHub::instance().removeListener(listener);
  ASSERT_EQ(reports.trackChanges.size(), 1u);
  EXPECT_EQ(reports.trackChanges[0].second, "near");
  EXPECT_FALSE(overlay->hoveredTrackId());
  EXPECT_TRUE(std::any_of(steps.begin(), steps.end(), [](const std::string& m) {
    return m.find("drag cancelled on " + Tsid(7).toString() + " (ring)") != std::string::npos;
  }));
}

TEST_F(TrackingTest, ClicksOnABoxSnapToItsAnchorAndReportTheTrackOfEachPart) {
  struct Parts : GameAnnotation, MultipleClickCreationAnnotation, ElementTrackDropTarget {
    using GameAnnotation::GameAnnotation;
    AnnotationType type() const override { return AnnotationType::connector; }
    Flags temporaryRender(cairo_t*, const std::vector<Vec2>& p, double) override {
      points = p;
      return {};
    }
    bool finishesWithMenu() const override { return true; }
    std::optional<MultipleClickCreationAnnotationMenuData> creationMenuData() const override {
      return MultipleClickCreationAnnotationMenuData{{0, 20}, {-10, -10}, {20, 20}};
    }
    int droppableElementCount() const override { return static_cast<int>(points.size()); }
    Vec2 elementAnchor(int i) const override { return points[i]; }
    void previewElementDrop(Vec2) override {}
    void onElementDropped(int, Vec2) override {}
    std::vector<Vec2> points;
  };
  overlay->setVisibleState(true);
  position = std::chrono::milliseconds(1000);
  game->stepOnce(0.016);
  auto parts = std::make_shared<Parts>(Tsid(5), "c", 0, 5);
  game->startAnnotationCreation(parts);
  game->stepOnce(0);
  double ms = 0;
  tap({150, 200}, ms);
  Surface frame(8, 8);
  game->render(frame.cr());
  EXPECT_FALSE(game->isOverlayActive(AnalysisGame::kMenuOverlay));  // one click: no menu yet
  tap({800, 800}, ms);
  game->render(frame.cr());
  ASSERT_TRUE(game->isOverlayActive(AnalysisGame::kMenuOverlay));
  EXPECT_EQ(parts->points, (std::vector<Vec2>{{150, 400}, {800, 800}}));
  EXPECT_FALSE(game->hasMenuAction(1));  // no copy or delete while creating
  game->pressMenuAction(0);
  ASSERT_EQ(reports.added.size(), 1u);
  EXPECT_EQ(game->pendingElementTrackIds, (std::vector<std::optional<std::string>>{"near", std::nullopt}));
}

}  // namespace
}  // namespace veltra::match_analysis::game
