#include <gtest/gtest.h>

#include "annotate_video_cut/game/annotations/auto_tracking/auto_tracking_bounding_boxes.h"
#include "game_fixture.h"
#include "veltra/platform/scene/chroma_key.h"

namespace veltra::match_analysis::game {
namespace {

using testing::GameFixture;
using testing::Surface;

struct MaskTest : GameFixture {
  MaskTest() : GameFixture({400, 200}) {}
  void layers(Surface& affected, Surface& unaffected) {
    game->analysisWorld().renderTreeAffectedMaskAnnotations(affected.cr());
    game->renderAnnotationBeingAdded(affected.cr());
    game->analysisWorld().renderTreeUnaffectedMaskAnnotations(unaffected.cr());
  }
};

TEST_F(MaskTest, OccludedBodiesGoUnderTheMaskAndEveryHandleAbove) {
  auto under = arrow(1, {20, 50}, {150, 0});   // affected by default
  auto over = arrow(2, {20, 150}, {150, 0});
  over->setOccludedByMask(false);
  under->setLineWidth(48);  // the size ratio of a 400 x 200 video is small
  over->setLineWidth(48);
  addAndMount(under);
  addAndMount(over);
  under->startEditingMode();
  game->stepOnce(0);

  Surface affected(400, 200), unaffected(400, 200);
  layers(affected, unaffected);
  EXPECT_GT(affected.alpha(160, 50), 200u);    // the occluded body
  EXPECT_EQ(unaffected.alpha(160, 50), 0u);
  EXPECT_GT(unaffected.alpha(160, 150), 200u); // the other one, whole
  EXPECT_EQ(affected.alpha(160, 150), 0u);
  // The occluded annotation's grips lie in the unaffected layer only.
  EXPECT_EQ(unaffected.pixel(20, 50), 0xFFFFFFFFu);
  EXPECT_LT(affected.alpha(20, 50), 10u);  // only the clear tail of the body

  // In layers the camera itself draws no annotation.
  game->drawsWorldInLayers = true;
  Surface camera(400, 200);
  game->render(camera.cr());
  EXPECT_EQ(camera.alpha(160, 50), 0u);

  // The switch is stored only once it is used.
  EXPECT_FALSE(under->metadataToJsonMap().contains("occludedByMask"));
  EXPECT_EQ(over->metadataToJsonMap()["occludedByMask"], false);
}

TEST_F(MaskTest, TheCompositorShowsTheOccludedLayerOnlyOverTheKeyColour) {
  // One arrow's head over the pitch, the other's over the shirt; heads large enough to aim at.
  auto pitch = arrow(1, {0, 100}, {195, 0});
  auto shirt = arrow(2, {200, 100}, {195, 0});
  for (auto& a : {pitch, shirt}) {
    a->setHeadWidth(100);
    a->setHeadLength(100);
    addAndMount(a);
  }
  Surface affected(400, 200), unaffected(400, 200);
  layers(affected, unaffected);
  // A frame: pitch green on the left half, a white shirt on the right.
  std::vector<std::uint8_t> frame(400 * 200 * 4);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 400; ++x) {
      auto* p = &frame[(y * 400 + x) * 4];
      bool pitch = x < 200;
      p[0] = pitch ? 30 : 250;
      p[1] = pitch ? 160 : 250;
      p[2] = pitch ? 40 : 250;
      p[3] = 255;
    }
  }
  Surface out(400, 200);
  cairo_surface_flush(affected.surface());
  cairo_surface_flush(unaffected.surface());
  scene::ChromaKeyImages im{400, 200, frame.data(), 400 * 4, cairo_image_surface_get_data(affected.surface()),
                            cairo_image_surface_get_data(unaffected.surface()),
                            cairo_image_surface_get_data(out.surface()),
                            static_cast<std::size_t>(cairo_image_surface_get_stride(out.surface()))};
  scene::chromaKeyComposite(im, scene::ChromaKeyConfig{0xFF20A030, 0.08, 0.05, false});
  cairo_surface_mark_dirty(out.surface());
  EXPECT_EQ(out.pixel(185, 100), 0xFFFF0000u);  // the red head over the pitch
  EXPECT_EQ(out.pixel(385, 100), 0xFFFAFAFAu);  // covered by the shirt
  EXPECT_EQ(out.pixel(100, 20), 0xFF1EA028u);   // the pitch where nothing is drawn
}

TEST_F(MaskTest, TheTrackedObjectsLieAboveTheMaskAndTheCreationUnderIt) {
  auto overlay = std::make_shared<AutoTrackingBoundingBoxes>();
  game->addComponentToWorld(overlay);
  game->stepOnce(0);
  EXPECT_FALSE(game->analysisWorld().isOccludedByMask(*overlay));
  auto q = Quadrilateral::init("q", Tsid(3), 0, 5, 1);
  game->startAnnotationCreation(q);
  game->stepOnce(0);
  EXPECT_TRUE(game->analysisWorld().isOccludedByMask(*game->creationInput()));

  int notified = 0;
  game->addListener([&] { ++notified; });
  game->setHasMask(true);
  EXPECT_EQ(notified, 0);  // told after the frame
  Surface s(4, 4);
  game->render(s.cr());
  EXPECT_EQ(notified, 1);
  game->setHasMask(true);
  game->render(s.cr());
  EXPECT_EQ(notified, 1);
}

TEST_F(MaskTest, AKindsDefaultHoldsUntilTheSwitchIsUsedAndAStoredNonBooleanIsNoChoice) {
  using T = AnnotationType;
  const struct {
    T type;
    bool underTheKey;
  } kinds[] = {{T::arrow, true},   {T::lightBeam, false},        {T::ring, true},       {T::quadrilateral, true},
               {T::circle, true},  {T::polygon, true},           {T::triangle, true},   {T::connector, true},
               {T::id, false},     {T::text, true},              {T::freeHand, true},   {T::boundingBoxWithId, true},
               {T::fieldOfView, true}};
  std::int64_t next = 10;
  for (const auto& kind : kinds) {
    SCOPED_TRACE(static_cast<int>(kind.type));
    auto a = GameAnnotation::initFromType(Tsid(next++), kind.type, std::chrono::seconds(0), std::chrono::seconds(5),
                                          "a", 1);
    EXPECT_EQ(a->isOccludedByMask(), kind.underTheKey);
    EXPECT_FALSE(a->metadataToJsonMap().contains("occludedByMask"));

    // A text where the flag belongs reads as never switched: the kind's default again.
    auto row = a->toAnnotation(Tsid(1), 0);
    row.metadata.value["occludedByMask"] = "no";
    auto reloaded = GameAnnotation::fromAnnotation(row, 1);
    EXPECT_EQ(reloaded->isOccludedByMask(), kind.underTheKey);

    a->setOccludedByMask(!kind.underTheKey);
    EXPECT_EQ(a->metadataToJsonMap()["occludedByMask"], !kind.underTheKey);
  }
}

}  // namespace
}  // namespace veltra::match_analysis::game
