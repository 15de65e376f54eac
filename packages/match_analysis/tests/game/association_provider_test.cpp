// The link contract of every kind: which kinds follow tracks (as a whole or element by element), and that a link,
// a relink for another track and a release through the contract show in the track ids the annotation stores.

#include "annotate_video_cut/game/annotations/connector/connector.h"
#include "annotate_video_cut/game/annotations/polygon/polygon.h"
#include "annotate_video_cut/game/helpers/association_provider.h"
#include "game_fixture.h"
#include "veltra/core/shared/models/enum_members.h"

namespace veltra::match_analysis::game {
namespace {

using testing::GameFixture;
using T = AnnotationType;

enum class Links { none, whole, elements };

struct AssociationProviderTest : GameFixture {
  std::shared_ptr<GameAnnotation> made(T type, std::int64_t id) {
    auto a = GameAnnotation::initFromType(Tsid(id), type, toDuration(0), toDuration(10), "a", 1);
    Json m = a->metadataToJson();
    if (type == T::polygon) {
      m["vertices"] = Json::array();
      for (Vec2 v : {Vec2{100, 100}, Vec2{300, 100}, Vec2{200, 300}}) {
        m["vertices"].push_back({{"offset", Vector2JsonConverter::toJson(v)}});
      }
    } else if (type == T::connector) {
      m["reference_points"] = Json::array();
      for (Vec2 c : {Vec2{400, 800}, Vec2{800, 800}}) {
        m["reference_points"].push_back({{"position", KeyframesMapConverter::toJson({{0.0, c}})},
                                         {"size", Vector2JsonConverter::toJson({114, 34})}});
      }
    }
    a->populateMetadataFromJson(m);
    return a;
  }
  static TrackBoundingBoxKeyframes boxes(double left) {
    TrackBoundingBoxKeyframes k;
    k.positions = {{0.0, {left, 300}}, {5.0, {left + 100, 300}}};
    k.sizes = {{0.0, {40, 100}}, {5.0, {40, 100}}};
    return k;
  }
  // The annotation's element 1 is selected (element kinds only).
  static void selectSecond(GameAnnotation& a) {
    if (auto* p = dynamic_cast<Polygon*>(&a)) p->selectVertex(1);
    if (auto* c = dynamic_cast<Connector*>(&a)) c->selectRing(1);
  }
};

TEST_F(AssociationProviderTest, EveryKindThatFollowsTracksLinksRelinksAndReleasesThroughTheContract) {
  const std::vector<std::pair<T, Links>> kinds{
      {T::arrow, Links::whole},        {T::lightBeam, Links::whole},   {T::ring, Links::whole},
      {T::quadrilateral, Links::none}, {T::circle, Links::none},       {T::polygon, Links::elements},
      {T::triangle, Links::none},      {T::connector, Links::elements}, {T::id, Links::whole},
      {T::text, Links::whole},         {T::freeHand, Links::none},     {T::boundingBoxWithId, Links::none},
      {T::fieldOfView, Links::none},
  };
  std::int64_t id = 1;
  for (auto [type, links] : kinds) {
    SCOPED_TRACE(std::string(core::enumMemberName(type)));
    if (!annotationKind(type)) continue;
    auto a = made(type, id++);
    addAndMount(a);
    auto* provider = dynamic_cast<AssociationProvider*>(a.get());
    auto* elements = dynamic_cast<ElementAssociationProvider*>(a.get());
    ASSERT_EQ(provider != nullptr, links != Links::none);
    ASSERT_EQ(elements != nullptr, links == Links::elements);
    if (!provider) continue;

    auto stored = [&] { return a->metadataToJsonMap()["associatedTrackIds"]; };
    if (elements) {
      EXPECT_FALSE(provider->isAssociationEnabled()) << "nothing selected";
      EXPECT_FALSE(provider->linkSelectedToTrackData(boxes(500)));
      selectSecond(*a);
    }
    EXPECT_TRUE(provider->isAssociationEnabled());
    EXPECT_FALSE(provider->linkSelectedToTrackData({})) << "no boxes";
    EXPECT_TRUE(provider->linkedTrackIds().empty());

    ASSERT_TRUE(provider->linkSelectedToTrackData(boxes(500)));
    provider->setSelectedAssociatedTrackId("7");
    EXPECT_EQ(provider->getAssociatedTrackId(), "7");
    EXPECT_EQ(provider->linkedTrackIds(), std::vector<std::string>{"7"});
    EXPECT_EQ(stored(), Json::array({"7"}));
    if (elements) {
      EXPECT_EQ(elements->trackOfElement(0), "");
      EXPECT_EQ(elements->trackOfElement(1), "7");
      EXPECT_EQ(elements->trackOfElement(9), "") << "out of range";
      elements->linkElementToTrack(0, boxes(900), "9");
      EXPECT_EQ(elements->trackOfElement(0), "9");
      EXPECT_EQ(provider->linkedTrackIds(), (std::vector<std::string>{"9", "7"}));
      elements->unlinkElementFromTrack(0);
      EXPECT_EQ(elements->trackOfElement(0), "");
    }

    auto before = a->metadataToJsonMap();
    provider->relinkTrack(boxes(1200), "8");
    EXPECT_EQ(a->metadataToJsonMap(), before) << "another track's boxes change nothing";
    provider->relinkTrack(boxes(1200), "7");
    EXPECT_NE(a->metadataToJsonMap(), before) << "its own track's new boxes are followed";
    EXPECT_EQ(provider->linkedTrackIds(), std::vector<std::string>{"7"});

    provider->unlinkSelectedFromTrack(a->position(), 2.0);
    EXPECT_EQ(provider->getAssociatedTrackId(), "");
    EXPECT_TRUE(provider->linkedTrackIds().empty());
    EXPECT_EQ(stored(), Json::array());
  }
}

}  // namespace
}  // namespace veltra::match_analysis::game
