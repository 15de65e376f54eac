// Annotations stored on the user's second device travel through the backend stand-in and are drawn on the first,
// with the same metadata digests; a change made there reaches the scene open here.

#include <gtest/gtest.h>

#include "annotate_video_cut/game/analysis_game.h"
#include "annotate_video_cut/game/annotations/arrow/arrow.h"
#include "annotate_video_cut/game/annotations/common/stored_rows_sync.h"
#include "annotate_video_cut/game/annotations/connector/connector.h"
#include "annotate_video_cut/game/annotations/light_beam/light_beam.h"
#include "annotate_video_cut/game/annotations/ring/ring.h"
#include "veltra/artifacts_references/references.h"
#include "veltra/match_analysis/match_analysis_service.h"
#include "veltra/persistence/database/converters/digested_jsonb.h"
#include "veltra/persistence/testing/stand_in_devices.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/tsid/tsid_generator.h"
#include "veltra/tags/tags_service.h"
#include "veltra/match_analysis/testing/device_services.h"

namespace veltra::match_analysis::game {
namespace {

using namespace std::chrono_literals;
using persistence::testing::SyncedDevice;
namespace p = persistence;

using ServicesOn = match_analysis::testing::MatchAnalysisOn;

class SecondDevice : public persistence::testing::TwoSyncedDevicesTest {
 protected:
  ~SecondDevice() override {
    if (a) {
      platform::async::Loop::Scope scope(a->loop);
      onA.reset();
    }
    if (b) {
      platform::async::Loop::Scope scope(b->loop);
      onB.reset();
    }
  }
  template <class F>
  auto on(SyncedDevice& d, F start) {
    using T = typename decltype(start())::value_type;
    return await<T>(d, match_analysis::testing::borrowedStart<T>(start));
  }
  // Reads on the device until the read gives a value (the backend's change may still be on its way).
  template <class F, class Ready>
  auto eventually(SyncedDevice& d, F read, Ready ready) {
    return readUntil(d, [&] { return on(d, read); }, ready);
  }
  // A cut of a video of a project made on A, the cut itself made on B; both devices live.
  auto cutMadeOnB() {
    goLive();
    onA = std::make_unique<ServicesOn>(*a);
    onB = std::make_unique<ServicesOn>(*b);
    auto& ma = onA->service;
    auto& mb = onB->service;
    auto project = on(*a, [&] { return ma->createProject(core::DateTime{}, "Derby"); });
    auto coordinate = on(*a, [&] { return ma->getArtifactCoordinateByArtifactId(project.id, kProjectType); });
    if (!coordinate) throw std::runtime_error("the project has no coordinate");
    auto asset = on(*a, [&] {
      return onA->references->createArtifactCoordinate(Tsid(500), "assets_manager", "asset", "/", false);
    });
    auto reference = on(*a, [&] { return ma->createArtifactReference(coordinate->id, asset.id); });
    auto file = on(*a, [&] { return ma->repository().insertVideoFile(reference.id, project.id, "first half"); });
    if (!eventually(*b, [&] { return mb->repository().getVideoFile(file.id); }, [](auto& v) { return v.has_value(); })) {
      throw std::runtime_error("the video file never reached the second device");
    }
    return on(*b, [&] {
      return mb->repository().insertVideoCut(core::DateTime{}, 5s, "goal", std::nullopt, project.id, 1s, std::nullopt,
                                             std::nullopt, file.id);
    });
  }
  std::unique_ptr<ServicesOn> onA, onB;
};

TEST_F(SecondDevice, AnArrowWrittenOnTheOtherDeviceIsDrawnHereWithTheSameDigest) {
  auto cut = cutMadeOnB();
  auto& mb = onB->service;
  auto& ma = onA->service;
  auto drawn = Arrow::init("arrow", onB->ids->generator.next(), 0.5, 3, 1);
  drawn->keyframedProperties()[0]->addOrUpdateKeyframe({300.5, 200}, 0.5);
  drawn->setP2({150, -60});
  drawn->setFillType(ArrowFillType::dashed);
  auto row = drawn->toAnnotation(cut.id, 1);
  on(*b, [&] { return mb->addAnnotation(row); });

  auto here = eventually(*a, [&] { return ma->getVideoCutAnnotations(cut.id); }, [](auto& v) { return !v.empty(); });
  auto shown = annotationsFromRows(here, 1);
  ASSERT_EQ(shown.size(), 1u);
  auto* arrow = dynamic_cast<Arrow*>(shown[0].get());
  ASSERT_TRUE(arrow);
  EXPECT_EQ(arrow->p2(), Vec2(150, -60));
  EXPECT_EQ(arrow->position(), Vec2(300.5, 200));
  EXPECT_EQ(p::DigestedValue::fromValue(arrow->metadataToJsonMap()).digest,
            p::DigestedValue::fromValue(row.metadata.value).digest);
}


TEST_F(SecondDevice, ARingRestyledAndMovedOnTheOtherDeviceChangesInTheOpenSceneAndOtherRowsKeepTheirDigests) {
  auto cut = cutMadeOnB();
  auto& mb = onB->service;
  auto& ma = onA->service;
  auto ring = Ring::init("ring", onB->ids->generator.next(), 0, 5, 1);
  ring->renderPosition({400, 300});
  auto beam = LightBeam::init("beam", onB->ids->generator.next(), 1, 4, 1);
  beam->renderPosition({900, 600});
  on(*b, [&] { return mb->addAnnotation(ring->toAnnotation(cut.id, 1)); });
  on(*b, [&] { return mb->addAnnotation(beam->toAnnotation(cut.id, 2)); });
  auto read = [&] { return ma->getVideoCutAnnotations(cut.id); };
  auto here = eventually(*a, read, [](auto& v) { return v.size() == 2; });
  ASSERT_EQ(here.size(), 2u);
  auto digestOf = [](const std::vector<persistence::Annotation>& rows, Tsid id) {
    for (auto& r : rows) {
      if (r.id == id) return p::DigestedValue::fromValue(r.metadata.value).digest;
    }
    return std::string();
  };
  std::string beamDigest = digestOf(here, beam->id());

  // The cut open on the first device at 2 s.
  Duration at = std::chrono::seconds(2);
  std::shared_ptr<AnalysisGame> game;
  AnalysisGameCallbacks callbacks;
  callbacks.getPosition = [&at] { return at; };
  {
    platform::async::Loop::Scope scope(a->loop);
    game = std::make_shared<AnalysisGame>(Vec2{1920, 1080}, std::move(callbacks));
    game->load();
    game->setCanvasSize({1920, 1080});
    game->addAnnotations(annotationsFromRows(here, 1));
    game->stepOnce(0);
    GamePlayback(*game).seekTo(at);
  }
  auto* shown = game->getAnnotationById<Ring>(ring->id());
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->position(), Vec2(343, 283));

  Json changed = ring->metadataToJsonMap();
  changed["border_color"] = 0xFF00FF00u;
  changed["position"] = KeyframesMapConverter::toJson({{0.0, {343, 283}}, {2.0, {600, 500}}});
  AnnotationChanges changes;
  changes.metadata = persistence::JsonObject(changed);
  on(*b, [&] { return mb->updateAnnotation(ring->id(), changes); });
  auto later = eventually(*a, read, [&](auto& v) { return digestOf(v, ring->id()) != digestOf(here, ring->id()); });
  ASSERT_NE(digestOf(later, ring->id()), digestOf(here, ring->id()));

  std::vector<Tsid> updated;
  {
    platform::async::Loop::Scope scope(a->loop);
    updated = updateAnnotationsFromRows(*game, later);
  }
  EXPECT_EQ(updated, std::vector<Tsid>{ring->id()});
  EXPECT_EQ(game->getAnnotationById<Ring>(ring->id()), shown);  // the same drawn ring: the cut was not reopened
  EXPECT_EQ(shown->borderColor(), 0xFF00FF00u);
  EXPECT_EQ(shown->outterBorderGradientColors()[0], 0xFF00FF00u);
  EXPECT_EQ(shown->position(), Vec2(600, 500));  // the new keyframe at the moment shown
  EXPECT_EQ(p::DigestedValue::fromValue(shown->metadataToJsonMap()).digest, digestOf(later, ring->id()));
  // The light beam nobody changed keeps its digest, drawn and stored, and nothing is applied twice.
  EXPECT_EQ(digestOf(later, beam->id()), beamDigest);
  EXPECT_EQ(p::DigestedValue::fromValue(game->getAnnotationById(beam->id())->metadataToJsonMap()).digest, beamDigest);
  {
    platform::async::Loop::Scope scope(a->loop);
    EXPECT_TRUE(updateAnnotationsFromRows(*game, later).empty());
    game.reset();
  }
}

// Rings of 114 x 34 centred on the given points, each keyed at the given moments.
Json connectorRings(const std::vector<std::vector<std::pair<double, Vec2>>>& rings) {
  Json list = Json::array();
  for (auto& keys : rings) {
    Keyframes k;
    for (auto& [moment, centre] : keys) k[moment] = centre - Vec2{57, 17};
    list.push_back({{"position", KeyframesMapConverter::toJson(k)}, {"size", Vector2JsonConverter::toJson({114, 34})},
                     {"associated_track_id", nullptr}});
  }
  return list;
}

std::shared_ptr<Connector> connectorOf(Tsid id, const Json& rings) {
  auto c = Connector::init("chain", id, 0, 5, 1);
  Json m = c->metadataToJson();
  m["reference_points"] = rings;
  m["position"] = Vector2JsonConverter::toJson({0, 0});
  c->populateMetadataFromJson(m);
  return c;
}

TEST_F(SecondDevice, AConnectorChangedOnTheOtherDeviceMovesAndRecountsItsRingsInTheOpenScene) {
  auto cut = cutMadeOnB();
  auto& mb = onB->service;
  auto& ma = onA->service;
  auto chain = connectorOf(onB->ids->generator.next(), connectorRings({{{0, {300, 500}}}, {{0, {900, 400}}}}));
  auto other = connectorOf(onB->ids->generator.next(), connectorRings({{{0, {200, 900}}}, {{0, {600, 950}}}}));
  on(*b, [&] { return mb->addAnnotation(chain->toAnnotation(cut.id, 1)); });
  on(*b, [&] { return mb->addAnnotation(other->toAnnotation(cut.id, 2)); });
  auto read = [&] { return ma->getVideoCutAnnotations(cut.id); };
  auto here = eventually(*a, read, [](auto& v) { return v.size() == 2; });
  ASSERT_EQ(here.size(), 2u);
  auto rowOf = [](const std::vector<persistence::Annotation>& rows, Tsid id) -> const persistence::Annotation* {
    for (auto& r : rows) {
      if (r.id == id) return &r;
    }
    return nullptr;
  };
  auto digestOf = [&](const std::vector<persistence::Annotation>& rows, Tsid id) {
    auto* r = rowOf(rows, id);
    return r ? p::DigestedValue::fromValue(r->metadata.value).digest : std::string();
  };
  // What the other device wrote is what it drew, to the byte.
  ASSERT_TRUE(rowOf(here, chain->id()));
  EXPECT_EQ(digestOf(here, chain->id()), p::DigestedValue::fromValue(chain->metadataToJsonMap()).digest);
  std::string otherDigest = digestOf(here, other->id());

  Duration at = std::chrono::seconds(2);
  std::shared_ptr<AnalysisGame> game;
  AnalysisGameCallbacks callbacks;
  callbacks.getPosition = [&at] { return at; };
  {
    platform::async::Loop::Scope scope(a->loop);
    game = std::make_shared<AnalysisGame>(Vec2{1920, 1080}, std::move(callbacks));
    game->load();
    game->setCanvasSize({1920, 1080});
    game->addAnnotations(annotationsFromRows(here, 1));
    game->stepOnce(0);
    GamePlayback(*game).seekTo(at);
  }
  auto* shown = game->getAnnotationById<Connector>(chain->id());
  ASSERT_TRUE(shown);
  ASSERT_EQ(shown->connectorRings().size(), 2u);
  EXPECT_EQ(shown->connectorRings()[1]->centre(), Vec2(900, 400));
  EXPECT_EQ(p::DigestedValue::fromValue(shown->metadataToJsonMap()).digest, digestOf(here, chain->id()));

  // On the other device: the second ring keyed to a new place at 2 s, a third ring, and new ring colours; then the
  // chain cut back to one ring. The scene follows each row without being built again.
  struct Change {
    Json rings;
    std::vector<Vec2> centres;  // shown at 2 s
  } changes[] = {
      {connectorRings({{{0, {300, 500}}}, {{0, {900, 400}}, {2, {1000, 450}}}, {{0, {1500, 700}}}}),
       {{300, 500}, {1000, 450}, {1500, 700}}},
      {connectorRings({{{0, {700, 300}}}}), {{700, 300}}},
  };
  auto previous = here;
  for (auto& change : changes) {
    SCOPED_TRACE(change.centres.size());
    Json m = chain->metadataToJsonMap();
    m["reference_points"] = change.rings;
    m["ring_fill_color"] = 0xFF0000AAu;
    AnnotationChanges update;
    update.metadata = persistence::JsonObject(m);
    on(*b, [&] { return mb->updateAnnotation(chain->id(), update); });
    auto later = eventually(*a, read, [&](auto& v) { return digestOf(v, chain->id()) != digestOf(previous, chain->id()); });
    ASSERT_NE(digestOf(later, chain->id()), digestOf(previous, chain->id()));
    {
      platform::async::Loop::Scope scope(a->loop);
      EXPECT_EQ(updateAnnotationsFromRows(*game, later), std::vector<Tsid>{chain->id()});
      game->stepOnce(0);  // the rebuilt rings are mounted at the next update
    }
    EXPECT_EQ(game->getAnnotationById<Connector>(chain->id()), shown);
    ASSERT_EQ(shown->connectorRings().size(), change.centres.size());
    EXPECT_EQ(shown->childrenOfType<ConnectorRing>().size(), change.centres.size());
    for (std::size_t i = 0; i < change.centres.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(shown->connectorRings()[i]->ringIndex(), static_cast<int>(i));
      EXPECT_EQ(shown->connectorRings()[i]->centre(), change.centres[i]);
      EXPECT_EQ(shown->connectorRings()[i]->fillColor(), 0xFF0000AAu);
    }
    EXPECT_EQ(p::DigestedValue::fromValue(shown->metadataToJsonMap()).digest, digestOf(later, chain->id()));
    // The connector nobody changed keeps its digest, stored and drawn.
    EXPECT_EQ(digestOf(later, other->id()), otherDigest);
    EXPECT_EQ(p::DigestedValue::fromValue(game->getAnnotationById(other->id())->metadataToJsonMap()).digest,
              otherDigest);
    previous = later;
  }
  {
    platform::async::Loop::Scope scope(a->loop);
    EXPECT_TRUE(updateAnnotationsFromRows(*game, previous).empty());
    game.reset();
  }
}

}  // namespace
}  // namespace veltra::match_analysis::game
