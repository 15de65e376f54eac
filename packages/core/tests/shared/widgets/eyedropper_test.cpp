// The eyedropper's pixel arithmetic and the sampling logic of its region, without a display.

#include <cairo.h>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <stdexcept>
#include <vector>

#include "veltra/core/shared/widgets/eyedropper.h"
#include "veltra/core/shared/widgets/eyedropper_frame.h"
#include "veltra/platform/async/loop.h"

namespace veltra::core {
namespace eyedropper_tests {

// A frame whose pixel (x, y) has red x * 10, green y * 10, blue 7 and alpha 255 - x.
EyedropperFramePtr gradient(int w, int h) {
  std::vector<std::uint8_t> bytes;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      bytes.insert(bytes.end(), {static_cast<std::uint8_t>(x * 10), static_cast<std::uint8_t>(y * 10), 7,
                                 static_cast<std::uint8_t>(255 - x)});
    }
  }
  return std::make_shared<EyedropperFrame>(w, h, std::move(bytes));
}

TEST(EyedropperFrameTest, MapsPositionsOntoPixelsInProportionToTheArea) {
  auto frame = gradient(20, 10);
  EyedropperSize area{200, 50};
  struct PixelCase {
    EyedropperPoint at;
    std::optional<EyedropperPixel> pixel;
  };
  const PixelCase cases[] = {
      {{0, 0}, EyedropperPixel{0, 0}},
      {{199.99, 49.99}, EyedropperPixel{19, 9}},
      {{105, 26}, EyedropperPixel{10, 5}},
      {{200, 10}, std::nullopt},  // the right and bottom edges are outside
      {{10, 50}, std::nullopt},
      {{-0.1, 10}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(frame->pixelAt(c.at, area), c.pixel) << c.at.x << "," << c.at.y;
  EXPECT_EQ(frame->pixelAt({1, 1}, {0, 50}), std::nullopt);
  auto single = gradient(1, 1);
  EXPECT_EQ(single->pixelAt({150, 40}, area), (EyedropperPixel{0, 0}));
  EXPECT_THROW(EyedropperFrame(2, 2, std::vector<std::uint8_t>(15)), std::invalid_argument);
  EXPECT_THROW(EyedropperFrame(0, 1, {}), std::invalid_argument);
}

TEST(EyedropperFrameTest, SampledBlocksShrinkAtTheEdgesAndAverageOnlyTheirOwnPixels) {
  auto frame = gradient(20, 10);
  EXPECT_EQ(frame->sampleAreaAround(10, 5, 2), (EyedropperSampleArea{8, 3, 13, 8}));
  EXPECT_EQ(frame->sampleAreaAround(10, 5, 2).pixelCount(), 25);
  EXPECT_EQ(frame->sampleAreaAround(0, 0, 2), (EyedropperSampleArea{0, 0, 3, 3}));
  EXPECT_EQ(frame->sampleAreaAround(-4, 40, 2), (EyedropperSampleArea{0, 7, 3, 10}));  // centre clamped first
  EXPECT_EQ(frame->sampleAreaAround(3, 3, -1), (EyedropperSampleArea{3, 3, 4, 4}));
  EXPECT_EQ(frame->sampleAreaAround(0, 0, 2).toString(), "EyedropperSampleArea(0, 0, 3, 3)");
  EXPECT_EQ((EyedropperPixel{3, 4}).toString(), "EyedropperPixel(3, 4)");

  // Corner block: x 0..2, y 0..2: red 0,10,20 -> 10; green 10; alpha 255,254,253 -> 254.
  EXPECT_EQ(frame->averageAround(0, 0), Color(0xFE0A0A07u));
  // Halves round away from zero: two columns 0 and 10 give red 5, alpha 254.5 gives 255.
  auto narrow = gradient(2, 1);
  EXPECT_EQ(narrow->averageAround(0, 0), Color(0xFF050007u));
  EXPECT_EQ(frame->colorAt(19, 9), Color(0xECBE5A07u));
  EXPECT_EQ(frame->colorAt(20, 0), std::nullopt);
  EXPECT_EQ(frame->colorAt(0, -1), std::nullopt);
}

TEST(EyedropperFrameTest, OutlinesAreSolidOverLargeBlocksAndDashedSquaresOverSmallOnes) {
  // One frame pixel per 10 logical pixels: the 5 x 5 block covers 50 x 50, solid.
  auto coarse = gradient(20, 10);
  auto solid = EyedropperPreviewGeometry::forSample(*coarse, {10, 5}, {200, 100});
  EXPECT_FALSE(solid.dashed);
  EXPECT_EQ(solid.rect, (EyedropperRect{80, 30, 130, 80}));
  // About one frame pixel per logical pixel: a dashed 12 x 12 square around the block's centre.
  auto fine = gradient(200, 100);
  auto dashed = EyedropperPreviewGeometry::forSample(*fine, {100, 50}, {200, 100});
  EXPECT_TRUE(dashed.dashed);
  EXPECT_DOUBLE_EQ(dashed.rect.width(), 12);
  EXPECT_DOUBLE_EQ(dashed.rect.height(), 12);
  EXPECT_DOUBLE_EQ((dashed.rect.left + dashed.rect.right) / 2, 100.5);
  // A frame of one pixel: the whole area.
  auto single = gradient(1, 1);
  EXPECT_EQ(EyedropperPreviewGeometry::forSample(*single, {0, 0}, {40, 30}),
            (EyedropperPreviewGeometry{{0, 0, 40, 30}, false}));
}

TEST(EyedropperFrameTest, TheLoupeSitsBelowRightAndFlipsAtTheFarEdges) {
  EyedropperSize area{800, 600};
  EXPECT_EQ(loupePosition({100, 100}, area), (EyedropperPoint{120, 120}));
  EXPECT_EQ(loupePosition({700, 100}, area), (EyedropperPoint{700 - 20 - 126, 120}));
  EXPECT_EQ(loupePosition({100, 500}, area), (EyedropperPoint{120, 500 - 20 - 154}));
  // Flipped near a small area's top-left corner, it is not pulled back inside.
  EXPECT_EQ(loupePosition({10, 10}, {100, 100}), (EyedropperPoint{-136, -164}));
  EXPECT_EQ(eyedropperHex(Color(0x800AAB05u)), "#0AAB05");
  EXPECT_EQ(eyedropperHex(Color(0xFF000000u)), "#000000");
}

TEST(EyedropperFrameTest, TheLoupeMagnifiesElevenPixelsAndFillsOutsideTheFrameWithTheFallback) {
  auto frame = gradient(20, 10);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 110, 110);
  cairo_t* cr = cairo_create(surface);
  paintLoupePixels(cr, 110, *frame, {0, 0}, 2, Color(0xFF123456u), Color(0xFF000000u));
  cairo_surface_flush(surface);
  auto at = [&](int x, int y) {
    auto* row = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface) +
                                                 y * cairo_image_surface_get_stride(surface));
    return row[x];
  };
  // The top-left cells lie outside the frame; the centre cell (5, 5) is the pixel itself.
  EXPECT_EQ(at(5, 5), 0xFF123456u);
  EXPECT_EQ(at(45, 25), 0xFF123456u);
  std::uint32_t centre = at(52, 52);  // premultiplied: alpha 255 for x = 0
  EXPECT_EQ(centre, 0xFF000007u);
  std::uint32_t right = at(62 + 3, 52);  // pixel (1, 0): red 10, alpha 254
  EXPECT_EQ(right >> 24, 254u);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

// --- sampling -------------------------------------------------------------------------------------------------

struct FakeSource : EyedropperFrameSource {
  std::vector<EyedropperCaptureContext> contexts;
  std::deque<platform::async::Completer<EyedropperFramePtr>> pending;
  bool throwNow = false;
  platform::async::Future<EyedropperFramePtr> capture(EyedropperCaptureContext context) override {
    if (throwNow) throw std::runtime_error("no player");
    contexts.push_back(context);
    pending.emplace_back();
    return pending.back().future();
  }
  void complete(EyedropperFramePtr frame) {
    auto c = pending.front();
    pending.pop_front();
    c.complete(std::move(frame));
  }
  void fail() {
    auto c = pending.front();
    pending.pop_front();
    c.completeException(std::runtime_error("snapshot failed"));
  }
};

struct SamplerFixture : ::testing::Test {
  SamplerFixture() {
    EyedropperSampler::Hooks hooks;
    hooks.afterFrame = [this](std::function<void()> work) { afterFrame.push_back(std::move(work)); };
    hooks.redraw = [] {};
    hooks.onActivated = [this] { ++activations; };
    hooks.onDeactivated = [this] { ++deactivations; };
    sampler = EyedropperSampler::create(controller, source, std::int64_t{0}, 2, hooks);
    sampler->onColorPicked = [this](Color c) { picked.push_back(c); };
  }
  void frame() {
    auto work = std::move(afterFrame);
    afterFrame.clear();
    for (auto& w : work) w();
    loop.runUntilIdle();
  }

  platform::async::Loop loop;
  platform::async::Loop::Scope scope{loop};
  std::shared_ptr<EyedropperController> controller = std::make_shared<EyedropperController>();
  std::shared_ptr<FakeSource> source = std::make_shared<FakeSource>();
  std::vector<std::function<void()>> afterFrame;
  std::shared_ptr<EyedropperSampler> sampler;
  std::vector<Color> picked;
  int activations = 0, deactivations = 0;
};

TEST_F(SamplerFixture, CapturesAfterTheFrameOnceAndPicksTheAveragedColourOnce) {
  sampler->onRegionSized({200, 100});
  controller->activate();
  EXPECT_EQ(activations, 1);
  EXPECT_TRUE(source->contexts.empty());  // deferred to after the frame
  sampler->onDevicePixelRatio(2.0);       // merged into the waiting request
  EXPECT_EQ(afterFrame.size(), 1u);
  frame();
  ASSERT_EQ(source->contexts.size(), 1u);
  EXPECT_EQ(source->contexts[0].logicalSize, (EyedropperSize{200, 100}));
  EXPECT_EQ(source->contexts[0].devicePixelRatio, 2.0);
  EXPECT_TRUE(sampler->isLoading());
  sampler->onPointerDown(true, false, {105, 55});
  EXPECT_TRUE(picked.empty());  // nothing to pick while loading
  EXPECT_TRUE(controller->isActive());

  source->complete(gradient(20, 10));
  loop.runUntilIdle();
  EXPECT_FALSE(sampler->isLoading());
  ASSERT_TRUE(sampler->validFrame());
  // A state that has its frame is never captured again.
  controller->activate();
  sampler->onRegionSized({200, 100});
  frame();
  EXPECT_EQ(source->contexts.size(), 1u);

  sampler->onPointerDown(true, false, {105, 55});
  ASSERT_EQ(picked.size(), 1u);
  EXPECT_EQ(picked[0], gradient(20, 10)->averageAround(10, 5));
  EXPECT_FALSE(controller->isActive());
  EXPECT_EQ(deactivations, 1);
  EXPECT_FALSE(sampler->validFrame());  // each activation starts afresh
  sampler->onPointerDown(true, false, {105, 55});
  EXPECT_EQ(picked.size(), 1u);

  controller->activate();
  frame();
  EXPECT_EQ(source->contexts.size(), 2u);
}

TEST_F(SamplerFixture, AResultForAnOutdatedStateIsDroppedAndTheNextCaptureStartsAtOnce) {
  sampler->onRegionSized({200, 100});
  controller->activate();
  frame();
  ASSERT_EQ(source->contexts.size(), 1u);
  // The video moves on and the area grows while the capture runs: no second capture in flight.
  sampler->setFrameKey(std::int64_t{40});
  sampler->onRegionSized({300, 100});
  frame();
  EXPECT_EQ(source->contexts.size(), 1u);
  source->complete(gradient(20, 10));
  loop.runUntilIdle();
  EXPECT_TRUE(sampler->isLoading());
  ASSERT_EQ(source->contexts.size(), 2u);
  EXPECT_EQ(source->contexts[1].logicalSize, (EyedropperSize{300, 100}));
  source->complete(gradient(30, 10));
  loop.runUntilIdle();
  ASSERT_TRUE(sampler->validFrame());
  EXPECT_EQ(sampler->validFrame()->width(), 30);
}

TEST_F(SamplerFixture, AFailedCaptureIsNotRepeatedUntilTheStateChangesAndCancellingStillWorks) {
  sampler->onRegionSized({200, 100});
  controller->activate();
  frame();
  source->fail();
  loop.runUntilIdle();
  EXPECT_FALSE(sampler->isLoading());
  EXPECT_FALSE(sampler->validFrame());
  sampler->onPointerDown(true, false, {10, 10});
  EXPECT_TRUE(picked.empty());
  EXPECT_TRUE(controller->isActive());
  sampler->onRegionSized({200, 100});
  controller->activate();
  frame();
  EXPECT_EQ(source->contexts.size(), 1u);
  sampler->setFrameKey(std::string("next"));
  frame();
  EXPECT_EQ(source->contexts.size(), 2u);
  source->complete(gradient(20, 10));
  loop.runUntilIdle();
  // Both buttons at once cancel and pick nothing; Escape is handled while active.
  sampler->onPointerDown(true, true, {10, 10});
  EXPECT_TRUE(picked.empty());
  EXPECT_FALSE(controller->isActive());
  controller->activate();
  EXPECT_FALSE(sampler->onKeyDown(false));
  EXPECT_TRUE(sampler->onKeyDown(true));
  EXPECT_FALSE(controller->isActive());
  // A source that throws counts as a failed capture.
  source->throwNow = true;
  controller->activate();
  frame();
  EXPECT_FALSE(sampler->isLoading());
  EXPECT_FALSE(sampler->isCapturing());
}

TEST_F(SamplerFixture, CancellingWhileCapturingDropsTheResultAndAZeroAreaIsNeverCaptured) {
  controller->activate();
  frame();
  EXPECT_TRUE(source->contexts.empty());  // no size yet
  sampler->onRegionSized({0, 100});
  frame();
  EXPECT_TRUE(source->contexts.empty());
  sampler->onRegionSized({200, 100});
  frame();
  ASSERT_EQ(source->contexts.size(), 1u);
  controller->cancel();
  source->complete(gradient(20, 10));
  loop.runUntilIdle();
  EXPECT_FALSE(sampler->validFrame());
  EXPECT_TRUE(afterFrame.empty());
  sampler->dispose();
  controller->activate();
  EXPECT_EQ(activations, 1);  // a disposed region no longer follows the controller
}

}  // namespace eyedropper_tests
}  // namespace veltra::core
