#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "annotate_video_cut/widgets/shader_compositor/shader_compositor.h"
#include "veltra/platform/ui/frame_clock.h"
#include "veltra/platform/video/video_player.h"

namespace veltra::match_analysis::annotate {
namespace {

using platform::scene::Vec2;

constexpr int kW = 64, kH = 32;

// Left half the key green, right half red.
platform::video::Frame splitFrame() {
  platform::video::Frame f;
  f.width = kW;
  f.height = kH;
  f.rgba.resize(kW * kH * 4);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      std::uint8_t* p = &f.rgba[(y * kW + x) * 4];
      bool left = x < kW / 2;
      p[0] = left ? 20 : 230;
      p[1] = left ? 200 : 30;
      p[2] = left ? 30 : 40;
      p[3] = 255;
    }
  }
  return f;
}

ChromaKeyConfig keyOn(std::uint32_t argb, double threshold = 0.15, double smoothness = 0.05, bool preview = false) {
  return {persistence::Color::fromArgb(argb), threshold, smoothness, preview};
}

// A band across both halves, rows 8 to 16 of the image.
ShaderCompositor::Painter band(std::uint32_t argb) {
  return [argb](cairo_t* cr, Vec2 size) {
    cairo_set_source_rgba(cr, ((argb >> 16) & 0xff) / 255.0, ((argb >> 8) & 0xff) / 255.0, (argb & 0xff) / 255.0,
                          (argb >> 24) / 255.0);
    cairo_rectangle(cr, 0, size.y / 4, size.x, size.y / 4);
    cairo_fill(cr);
  };
}

std::uint32_t pixel(const SurfaceRef& s, int x, int y) {
  auto* data = cairo_image_surface_get_data(s.get());
  int stride = cairo_image_surface_get_stride(s.get());
  return *reinterpret_cast<std::uint32_t*>(data + y * stride + x * 4);
}

::testing::AssertionResult within4(std::uint32_t got, std::uint32_t expected) {
  for (int shift : {0, 8, 16, 24}) {
    int d = std::abs(static_cast<int>((got >> shift) & 0xff) - static_cast<int>((expected >> shift) & 0xff));
    if (d > 4) return ::testing::AssertionFailure() << std::hex << got << " is not " << expected;
  }
  return ::testing::AssertionSuccess();
}

constexpr std::uint32_t kGreenKey = 0xFF14C81E;  // the frame's green
constexpr std::uint32_t kBlue = 0xFF2060E0;
constexpr std::uint32_t kFrameGreen = 0xFF14C81E;
constexpr std::uint32_t kFrameRed = 0xFFE61E28;

TEST(ShaderCompositorTest, AnAffectedAnnotationShowsOnlyOverTheKeyAndAnUnaffectedOneOverEverything) {
  auto clock = std::make_shared<platform::ui::FakeFrameClock>();
  int source = 0;
  auto c = ShaderCompositor::create(clock, keyOn(kGreenKey), &source, {kW, kH});
  auto frame = splitFrame();

  c->updateAffectedAnnotations(band(kBlue));
  auto out = c->compose(frame);
  ASSERT_TRUE(out);
  EXPECT_TRUE(within4(pixel(out, 10, 12), kBlue));       // over the green
  EXPECT_TRUE(within4(pixel(out, 50, 12), kFrameRed));   // the red covers it
  EXPECT_TRUE(within4(pixel(out, 10, 28), kFrameGreen));  // no annotation: the frame as it is
  EXPECT_TRUE(within4(pixel(out, 50, 28), kFrameRed));

  c->updateAffectedAnnotations(nullptr);
  c->updateUnaffectedAnnotations(band(kBlue));
  out = c->compose(frame);
  EXPECT_TRUE(within4(pixel(out, 10, 12), kBlue));
  EXPECT_TRUE(within4(pixel(out, 50, 12), kBlue));

  // The preview marks the keyed area white and the rest black, under the annotations.
  c->updateUnaffectedAnnotations(nullptr);
  c->updateChromaKeyConfig(keyOn(kGreenKey, 0.15, 0.05, true));
  out = c->compose(frame);
  EXPECT_TRUE(within4(pixel(out, 10, 28), 0xFFFFFFFF));
  EXPECT_TRUE(within4(pixel(out, 50, 28), 0xFF000000));
}

TEST(ShaderCompositorTest, KeyChangesRewriteTheNamedValuesWithoutARebuild) {
  auto clock = std::make_shared<platform::ui::FakeFrameClock>();
  int source = 0;
  auto c = ShaderCompositor::create(clock, keyOn(0xFF336699, 0.3, 0.1), &source, {kW, kH});
  std::vector<CompositorUniform> expected = {{"uTargetRgb.r", 0.2}, {"uTargetRgb.g", 0.4}, {"uTargetRgb.b", 0.6},
                                             {"uThreshold", 0.3},   {"uSmoothness", 0.1}, {"uShowPreview", 0}};
  ASSERT_EQ(c->uniforms().size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(c->uniforms()[i].name, expected[i].name);
    EXPECT_NEAR(c->uniforms()[i].value, expected[i].value, 1e-9);
  }
  auto frame = splitFrame();
  c->updateAffectedAnnotations(band(kBlue));
  // Keyed on the red now: the annotation moves to the right half at once, with no placeholder.
  c->configure(keyOn(kFrameRed), &source, {kW, kH});
  EXPECT_FALSE(c->recovering());
  EXPECT_EQ(c->generation(), 0);
  auto out = c->compose(frame);
  ASSERT_TRUE(out);
  EXPECT_TRUE(within4(pixel(out, 10, 12), kFrameGreen));
  EXPECT_TRUE(within4(pixel(out, 50, 12), kBlue));
  // A threshold that takes in every colour shows it over both.
  c->configure(keyOn(kFrameRed, 1.0, 0), &source, {kW, kH});
  EXPECT_EQ(c->generation(), 0);
  out = c->compose(frame);
  EXPECT_TRUE(within4(pixel(out, 10, 12), kBlue));
  EXPECT_TRUE(within4(pixel(out, 50, 12), kBlue));
  EXPECT_DOUBLE_EQ(c->uniforms()[3].value, 1.0);
}

TEST(ShaderCompositorTest, ANewVideoShowsThePlaceholderForOneFrameAndKeepsTheLifecyclePause) {
  auto clock = std::make_shared<platform::ui::FakeFrameClock>();
  int first = 0, second = 0;
  auto c = ShaderCompositor::create(clock, keyOn(kGreenKey), &first, {kW, kH});
  auto frame = splitFrame();
  c->updateAffectedAnnotations(band(kBlue));
  ASSERT_TRUE(c->compose(frame));
  std::weak_ptr<cairo_surface_t> oldImage = c->affectedImage();

  c->setHiddenByLifecycle(true);
  EXPECT_FALSE(c->playing());
  c->configure(keyOn(kGreenKey), &second, {kW, kH});
  EXPECT_TRUE(c->recovering());
  EXPECT_EQ(c->generation(), 1);
  EXPECT_FALSE(c->compose(frame));  // the placeholder
  EXPECT_FALSE(c->affectedImage());
  EXPECT_FALSE(oldImage.expired());  // the frame being drawn may still use it
  clock->pump();
  EXPECT_FALSE(c->recovering());
  EXPECT_TRUE(oldImage.expired());
  auto out = c->compose(frame);
  ASSERT_TRUE(out);
  // Empty layers until the owner refreshes them.
  EXPECT_TRUE(within4(pixel(out, 10, 12), kFrameGreen));
  clock->pump();
  EXPECT_FALSE(c->playing());
  c->setHiddenByLifecycle(false);
  EXPECT_TRUE(c->playing());

  // Another size rebuilds too; the same video and size do not.
  c->configure(keyOn(kGreenKey), &second, {kW * 2, kH * 2});
  EXPECT_EQ(c->generation(), 2);
  clock->pump();
  c->configure(keyOn(kGreenKey), &second, {kW * 2, kH * 2});
  EXPECT_EQ(c->generation(), 2);
}

TEST(ShaderCompositorTest, AnnotationImagesTakeTheLaidOutSizeAtThePixelRatioAndTheVideoSizeBefore) {
  int source = 0;
  auto c = ShaderCompositor::create(nullptr, keyOn(kGreenKey), &source, {kW, kH});
  Vec2 painted;
  auto record = [&](cairo_t*, Vec2 size) { painted = size; };
  c->updateAffectedAnnotations(record);
  EXPECT_EQ(painted, (Vec2{kW, kH}));
  EXPECT_EQ(cairo_image_surface_get_width(c->affectedImage().get()), kW);
  c->setLayoutSize({100.4, 50.2});
  c->setDevicePixelRatio(2);
  c->updateUnaffectedAnnotations(record);
  EXPECT_EQ(painted, (Vec2{100.4, 50.2}));
  EXPECT_EQ(cairo_image_surface_get_width(c->unaffectedImage().get()), 201);
  EXPECT_EQ(cairo_image_surface_get_height(c->unaffectedImage().get()), 100);
  // Drawn at another size than the frame, the image is fitted to it.
  c->updateUnaffectedAnnotations(band(kBlue));
  auto out = c->compose(splitFrame());
  ASSERT_TRUE(out);
  EXPECT_TRUE(within4(pixel(out, 50, 12), kBlue));
  EXPECT_TRUE(within4(pixel(out, 50, 28), kFrameRed));

  // Bad sizes and frames give no image rather than a failure.
  c->setDevicePixelRatio(NAN);
  c->setLayoutSize({1e9, 1e9});
  c->updateAffectedAnnotations(band(kBlue));
  EXPECT_FALSE(c->affectedImage());
  platform::video::Frame shortFrame = splitFrame();
  shortFrame.rgba.resize(10);
  EXPECT_FALSE(c->compose(shortFrame));
  c->dispose();
  EXPECT_FALSE(c->compose(splitFrame()));
}

// Layers are drawn again on every frame of the clock; only a drawing that differs counts as a change, and what a
// change leaves behind (the image drawn into again, the layer scaled to the frame) never shows stale pixels.
TEST(ShaderCompositorTest, OnlyALayerDrawnDifferentlyMovesTheRevisionAndNoStalePixelsShow) {
  int source = 0;
  auto c = ShaderCompositor::create(nullptr, keyOn(kGreenKey), &source, {kW, kH});
  // Drawn at twice the frame's size, so that composing scales the layers to the frame.
  c->setDevicePixelRatio(2);
  auto frame = splitFrame();
  auto fullBand = [](std::uint32_t argb) {
    return [argb](cairo_t* cr, Vec2 size) {
      cairo_set_source_rgba(cr, ((argb >> 16) & 0xff) / 255.0, ((argb >> 8) & 0xff) / 255.0, (argb & 0xff) / 255.0,
                            1);
      cairo_rectangle(cr, 0, 0, size.x, size.y / 2);
      cairo_fill(cr);
    };
  };
  struct Step {
    const char* what;
    ShaderCompositor::Painter painter;
    bool changes;
    std::uint32_t top;    // the keyed picture over the green at row 4
    std::uint32_t below;  // and at row 28, below every band
    bool holdPrevious;    // the image shown before the step is kept by someone (a frame being drawn)
  };
  const std::uint32_t kRed = 0xFFE01010, kYellow = 0xFFE0E010;
  std::vector<Step> steps = {
      {"a band", fullBand(kBlue), true, kBlue, kFrameGreen, false},
      {"the same band again", fullBand(kBlue), false, kBlue, kFrameGreen, false},
      {"another colour", fullBand(kRed), true, kRed, kFrameGreen, true},
      {"a third colour while the first image is held", fullBand(kYellow), true, kYellow, kFrameGreen, false},
      {"the lower band only, in an image drawn before", band(kBlue), true, kFrameGreen, kFrameGreen, false},
      {"nothing", nullptr, true, kFrameGreen, kFrameGreen, false},
      {"nothing again", nullptr, false, kFrameGreen, kFrameGreen, false},
  };
  std::vector<std::pair<SurfaceRef, std::vector<std::uint8_t>>> held;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    auto before = c->revision();
    if (s.holdPrevious) {
      auto image = c->affectedImage();
      ASSERT_TRUE(image);
      auto* data = cairo_image_surface_get_data(image.get());
      auto bytes = static_cast<std::size_t>(cairo_image_surface_get_stride(image.get())) * kH * 2;
      held.emplace_back(image, std::vector<std::uint8_t>(data, data + bytes));
    }
    c->updateAffectedAnnotations(s.painter);
    EXPECT_EQ(c->revision() != before, s.changes);
    // An image someone still holds is never drawn into.
    for (const auto& [image, pixels] : held) {
      EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), cairo_image_surface_get_data(image.get())));
    }
    auto out = c->compose(frame);
    ASSERT_TRUE(out);
    EXPECT_TRUE(within4(pixel(out, 10, 4), s.top));
    EXPECT_TRUE(within4(pixel(out, 10, 28), s.below));
    EXPECT_TRUE(within4(pixel(out, 50, 4), kFrameRed));  // the red half covers what the key masks
  }
  // The key counts as a change too; so does a rebuild.
  auto before = c->revision();
  c->updateChromaKeyConfig(keyOn(kFrameRed));
  EXPECT_NE(c->revision(), before);
  before = c->revision();
  int other = 0;
  c->configure(keyOn(kFrameRed), &other, {kW, kH});
  EXPECT_NE(c->revision(), before);
}

}  // namespace
}  // namespace veltra::match_analysis::annotate
