// An arrow stored on the user's second device travels through the backend stand-in and is drawn on the first,
// with the same metadata digest.

#include <gtest/gtest.h>

#include "annotate_video_cut/game/annotations/arrow/arrow.h"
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
  std::unique_ptr<ServicesOn> onA, onB;
};

TEST_F(SecondDevice, AnArrowWrittenOnTheOtherDeviceIsDrawnHereWithTheSameDigest) {
  goLive();
  onA = std::make_unique<ServicesOn>(*a);
  onB = std::make_unique<ServicesOn>(*b);
  auto& ma = onA->service;
  auto& mb = onB->service;
  auto project = on(*a, [&] { return ma->createProject(core::DateTime{}, "Derby"); });
  auto coordinate = on(*a, [&] { return ma->getArtifactCoordinateByArtifactId(project.id, kProjectType); });
  ASSERT_TRUE(coordinate);
  auto asset = on(*a, [&] {
    return onA->references->createArtifactCoordinate(Tsid(500), "assets_manager", "asset", "/", false);
  });
  auto reference = on(*a, [&] { return ma->createArtifactReference(coordinate->id, asset.id); });
  auto file = on(*a, [&] { return ma->repository().insertVideoFile(reference.id, project.id, "first half"); });
  ASSERT_TRUE(eventually(*b, [&] { return mb->repository().getVideoFile(file.id); }, [](auto& v) { return v.has_value(); }));
  auto cut = on(*b, [&] {
    return mb->repository().insertVideoCut(core::DateTime{}, 5s, "goal", std::nullopt, project.id, 1s, std::nullopt,
                                           std::nullopt, file.id);
  });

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

}  // namespace
}  // namespace veltra::match_analysis::game
