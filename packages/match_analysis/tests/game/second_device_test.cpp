// Annotations stored on the user's second device travel through the backend stand-in and are drawn on the first,
// with the same metadata digests; a change made there reaches the scene open here.

#include <gtest/gtest.h>

#include "annotate_video_cut/game/analysis_game.h"
#include "annotate_video_cut/game/annotations/arrow/arrow.h"
#include "annotate_video_cut/game/annotations/common/stored_rows_sync.h"
#include "annotate_video_cut/game/annotations/light_beam/light_beam.h"
#include "annotate_video_cut/game/annotations/ring/ring.h"
#include "veltra/artifacts_references/references.h"
#include "veltra/match_analysis/match_analysis_service.h"
#include "veltra/persistence/database/converters/digested_jsonb.h"
#include "veltra/persistence/testing/stand_in_devices.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/tsid/tsid_generator.h"
#include "veltra/tags/tags_service.h"
#include "../device_services.h"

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
    return await<T>(d, std::function<Future<T>()>(start));
  }
  // Reads on the device until the read gives a value (the backend's change may still be on its way).
  template <class F, class Ready>
  auto eventually(SyncedDevice& d, F read, Ready ready) {
    auto deadline = std::chrono::steady_clock::now() + 60s;
    auto value = on(d, read);
    while (!ready(value) && std::chrono::steady_clock::now() < deadline) {
      until([] { return false; }, 100ms);
      value = on(d, read);
    }
    return value;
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

}  // namespace
}  // namespace veltra::match_analysis::game
