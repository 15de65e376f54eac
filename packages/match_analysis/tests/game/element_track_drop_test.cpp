// The kinds whose elements follow tracks one by one (a connector's rings, a polygon's vertices): what dropping each
// element asks for, through the contract both kinds share, whether the tracked objects are shown or not.

#include <gtest/gtest.h>

#include "annotate_video_cut/game/annotations/auto_tracking/auto_tracking_bounding_boxes.h"
#include "annotate_video_cut/game/annotations/connector/connector.h"
#include "annotate_video_cut/game/annotations/polygon/polygon.h"
#include "game_fixture.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::match_analysis::game {
namespace {

using testing::GameFixture;

// One kind, made with its elements' anchors at given scene points.
struct ElementKind {
  const char* name;
  std::function<std::shared_ptr<GameAnnotation>(std::int64_t id, const std::vector<Vec2>& anchors)> make;
  // Records element i as following the track without moving it.
  std::function<void(GameAnnotation&, int, const std::string&)> markLinked;
  std::function<std::optional<int>(const GameAnnotation&)> selected;
};

std::vector<ElementKind> elementKinds() {
  return {
      {"connector",
       [](std::int64_t id, const std::vector<Vec2>& anchors) -> std::shared_ptr<GameAnnotation> {
         auto c = Connector::init("c", Tsid(id), 0, 10, 1);
         Json m = c->metadataToJson();
         m["reference_points"] = Json::array();
         for (Vec2 a : anchors) {
           m["reference_points"].push_back({{"position", KeyframesMapConverter::toJson({{0.0, a - Vec2{57, 17}}})},
                                            {"size", Vector2JsonConverter::toJson({114, 34})},
                                            {"associated_track_id", nullptr}});
         }
         m["position"] = Vector2JsonConverter::toJson({0, 0});
         c->populateMetadataFromJson(m);
         return c;
       },
       [](GameAnnotation& a, int i, const std::string& track) {
         dynamic_cast<Connector&>(a).setRingAssociatedTrackId(i, track);
       },
       [](const GameAnnotation& a) { return dynamic_cast<const Connector&>(a).selectedRingIndex(); }},
      {"polygon",
       [](std::int64_t id, const std::vector<Vec2>& anchors) -> std::shared_ptr<GameAnnotation> {
         auto p = Polygon::init("p", Tsid(id), 0, 10, 1);
         Json m = p->metadataToJson();
         m["vertices"] = Json::array();
         for (Vec2 a : anchors) m["vertices"].push_back({{"offset", Vector2JsonConverter::toJson(a)}});
         m["position"] = KeyframesMapConverter::toJson({{0.0, {0, 0}}});
         p->populateMetadataFromJson(m);
         return p;
       },
       [](GameAnnotation& a, int i, const std::string& track) {
         dynamic_cast<Polygon&>(a).setVertexAssociatedTrackId(i, track);
       },
       [](const GameAnnotation& a) { return dynamic_cast<const Polygon&>(a).selectedVertexIndex(); }},
  };
}

struct ElementTrackDropTest : GameFixture {
  std::shared_ptr<AutoTrackingBoundingBoxes> overlay = std::make_shared<AutoTrackingBoundingBoxes>();
  std::vector<std::string> declined;
  platform::logging::ListenerId listener;

  ElementTrackDropTest() : GameFixture({1000, 1000}) {
    game->addComponentToWorld(overlay);
    TrackDataStore tracks;
    tracks.videoSize = {1000, 1000};
    // At 1 s "near" covers x 100..200, y 100..400, and "far" x 700..800, y 50..250.
    tracks.tracks = {{"near", {{0.0, 0.10, 0.10, 0.10, 0.30}, {10.0, 0.10, 0.10, 0.10, 0.30}}},
                     {"far", {{0.0, 0.70, 0.05, 0.10, 0.20}, {10.0, 0.70, 0.05, 0.10, 0.20}}}};
    overlay->trackData = tracks;
    position = std::chrono::seconds(1);
    game->stepOnce(0);
    listener = platform::logging::LogHub::instance().addListener([this](const platform::logging::LogRecord& r) {
      if (r.loggerName == "TrackAssociation" && r.message.find("drop ignored") != std::string::npos) {
        declined.push_back(r.message);
      }
    });
  }
  ~ElementTrackDropTest() override { platform::logging::LogHub::instance().removeListener(listener); }
};

TEST_F(ElementTrackDropTest, EachElementDroppedAsksForItsOwnLinkOrReleaseOnlyWhileTheTracksAreShown) {
  const std::vector<Vec2> beside{{400, 700}, {550, 700}, {700, 700}};  // on no track's box
  const Vec2 onNear{150, 300};
  struct Case {
    const char* what;
    bool shown;
    bool onTrack;                       // the element is dropped on "near"
    std::optional<std::string> follows;  // the element's track before the drop
    std::optional<std::optional<std::string>> asked;  // the request sent: a link to a track, or a release
  } cases[] = {
      {"tracks hidden, on a box", false, true, std::nullopt, std::nullopt},
      {"tracks hidden, linked, beside", false, false, "far", std::nullopt},
      {"on a box", true, true, std::nullopt, std::optional<std::string>("near")},
      {"on the box it follows", true, true, "near", std::optional<std::string>("near")},
      {"linked elsewhere, on a box", true, true, "far", std::optional<std::string>("near")},
      {"linked, beside every box", true, false, "far", std::optional<std::string>()},
      {"unlinked, beside every box", true, false, std::nullopt, std::nullopt},
  };
  std::int64_t id = 1;
  for (auto& kind : elementKinds()) {
    for (auto& k : cases) {
      for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(std::string(kind.name) + ", element " + std::to_string(i) + ": " + k.what);
        overlay->setVisibleState(k.shown);
        auto anchors = beside;
        if (k.onTrack) anchors[static_cast<std::size_t>(i)] = onNear;
        auto a = kind.make(id++, anchors);
        addAndMount(a);
        if (k.follows) kind.markLinked(*a, i, *k.follows);
        auto* target = dynamic_cast<ElementTrackDropTarget*>(a.get());
        ASSERT_TRUE(target);
        ASSERT_EQ(target->droppableElementCount(), 3);
        for (int e = 0; e < 3; ++e) EXPECT_EQ(target->elementAnchor(e), anchors[static_cast<std::size_t>(e)]) << e;

        // While dragged, the box under the element is marked; the drop clears the mark.
        target->previewElementDrop(target->elementAnchor(i));
        EXPECT_EQ(game->trackAssociation().hoveredTrackId(),
                  k.shown && k.onTrack ? std::optional<std::string>("near") : std::nullopt);
        reports.trackChanges.clear();
        reports.trackChangeElements.clear();
        declined.clear();
        target->onElementDropped(i, target->elementAnchor(i));
        EXPECT_EQ(overlay->hoveredTrackId(), std::nullopt);

        if (!k.shown) {
          EXPECT_EQ(declined.size(), 1u);
          EXPECT_TRUE(reports.trackChanges.empty());
          EXPECT_EQ(kind.selected(*a), std::nullopt);  // nothing selected either
        } else {
          EXPECT_TRUE(declined.empty());
          EXPECT_EQ(kind.selected(*a), i);
          if (k.asked) {
            ASSERT_EQ(reports.trackChanges.size(), 1u);
            EXPECT_EQ(reports.trackChanges[0].first, a->id());
            EXPECT_EQ(reports.trackChanges[0].second, *k.asked);
            EXPECT_EQ(reports.trackChangeElements[0], i);
          } else {
            EXPECT_TRUE(reports.trackChanges.empty());
          }
        }
        // A drop only asks: no element's track changed here.
        if (auto* links = dynamic_cast<ElementAssociationProvider*>(a.get())) {
          for (int e = 0; e < 3; ++e) {
            EXPECT_EQ(links->trackOfElement(e), e == i ? k.follows.value_or("") : "") << e;
          }
        }
        game->removeAnnotationById(a->id());
        game->stepOnce(0);
      }
    }
  }
}

}  // namespace
}  // namespace veltra::match_analysis::game
