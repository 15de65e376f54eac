#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "veltra/platform/scene/chroma_key.h"

namespace veltra::platform::scene {
namespace {

// A frame of four pixels: pitch green, a white shirt, a darker green (shade) and a colour halfway to the key.
struct Fixture {
  static constexpr int W = 4;
  std::vector<std::uint8_t> frame{30, 160, 40, 255, 250, 250, 250, 255, 15, 90, 20, 255, 120, 140, 110, 255};
  std::vector<std::uint32_t> masked = std::vector<std::uint32_t>(W, 0xffff0000);  // red drawing under the mask
  std::vector<std::uint32_t> unmasked = std::vector<std::uint32_t>(W, 0);
  std::vector<std::uint32_t> out = std::vector<std::uint32_t>(W, 0);
  ChromaKeyConfig config{0xff20a030, 0.08, 0.05, false};

  void run(bool withMasked = true, bool withUnmasked = true) {
    ChromaKeyImages im;
    im.width = W;
    im.height = 1;
    im.frame = frame.data();
    im.frameStride = W * 4;
    im.masked = withMasked ? reinterpret_cast<const std::uint8_t*>(masked.data()) : nullptr;
    im.unmasked = withUnmasked ? reinterpret_cast<const std::uint8_t*>(unmasked.data()) : nullptr;
    im.out = reinterpret_cast<std::uint8_t*>(out.data());
    im.layerStride = W * 4;
    chromaKeyComposite(im, config);
  }
  std::uint32_t videoPixel(int i) const {
    return 0xff000000u | (frame[i * 4] << 16) | (frame[i * 4 + 1] << 8) | frame[i * 4 + 2];
  }
};

TEST(ChromaKeyTest, TheMaskedLayerShowsOnTheKeyColourOnlyAndTheOtherLayerEverywhere) {
  Fixture f;
  f.unmasked[3] = 0xff0000ff;  // a handle drawn over the halfway pixel
  f.run();
  EXPECT_EQ(f.out[0], 0xffff0000u);     // pitch: the drawing shows
  EXPECT_EQ(f.out[1], f.videoPixel(1));  // shirt: it covers the drawing
  EXPECT_EQ(f.out[2], 0xffff0000u);     // shaded pitch keeps its chroma
  EXPECT_EQ(f.out[3], 0xff0000ffu);     // the top layer lies over everything
}

TEST(ChromaKeyTest, CoverageFallsSmoothlyAcrossTheEdgeAndHalfTransparentDrawingsBlend) {
  ChromaKeyConfig c{0xff20a030, 0.05, 0.2, false};
  double previous = 2;
  for (int step = 0; step <= 10; ++step) {
    // From the key colour to white.
    auto mix = [&](int a, int b) { return static_cast<std::uint8_t>(a + (b - a) * step / 10); };
    double cov = chromaKeyCoverage(mix(0x20, 255), mix(0xa0, 255), mix(0x30, 255), c);
    EXPECT_LE(cov, previous);
    EXPECT_GE(cov, 0);
    previous = cov;
  }
  EXPECT_EQ(chromaKeyCoverage(0x20, 0xa0, 0x30, c), 1.0);
  EXPECT_EQ(chromaKeyCoverage(255, 0, 255, c), 0.0);

  Fixture f;
  f.masked[0] = 0x80800000;  // red at half opacity, premultiplied
  f.run();
  auto px = f.out[0];
  EXPECT_EQ(px >> 24, 0xffu);
  EXPECT_NEAR((px >> 16) & 0xff, 0x80 + 30 / 2, 2);
  EXPECT_NEAR((px >> 8) & 0xff, 160 / 2, 2);
}

TEST(ChromaKeyTest, EmptyLayersGiveTheFrameAndThePreviewShowsTheMask) {
  Fixture f;
  f.run(false, false);
  for (int i = 0; i < Fixture::W; ++i) EXPECT_EQ(f.out[i], f.videoPixel(i)) << i;
  f.masked.assign(Fixture::W, 0);
  f.run();
  for (int i = 0; i < Fixture::W; ++i) EXPECT_EQ(f.out[i], f.videoPixel(i)) << i;

  f.config.preview = true;
  f.run(false, false);
  EXPECT_EQ(f.out[0], 0xffffffffu);
  EXPECT_EQ(f.out[1], 0xff000000u);
}

TEST(ChromaKeyTest, TheFrameKeyerAgreesWithTheCoverageOfEveryColour) {
  // Colours across the cube, each under an opaque white drawing of the masked layer.
  std::vector<std::uint8_t> frame;
  for (int r = 0; r < 256; r += 17)
    for (int g = 0; g < 256; g += 17)
      for (int b = 0; b < 256; b += 17) frame.insert(frame.end(), {std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), 255});
  int n = static_cast<int>(frame.size() / 4);
  std::vector<std::uint32_t> white(static_cast<std::size_t>(n), 0xffffffffu), out(static_cast<std::size_t>(n));
  const ChromaKeyConfig configs[] = {{0xff20a030, 0.08, 0.05, false}, {0xff20a030, 0.3, 0, false},
                                     {0xffe02020, 0.5, 0.4, false},  {0xff20a030, 0.9, 0.5, false},
                                     {0xff20a030, 1.0, 0, false},    {0xff2040e0, 0, 0.3, false}};
  for (const auto& config : configs) {
    SCOPED_TRACE(std::to_string(config.threshold) + "/" + std::to_string(config.smoothness));
    ChromaKeyImages im;
    im.width = n;
    im.height = 1;
    im.frame = frame.data();
    im.frameStride = frame.size();
    im.masked = reinterpret_cast<const std::uint8_t*>(white.data());
    im.out = reinterpret_cast<std::uint8_t*>(out.data());
    im.layerStride = static_cast<std::size_t>(n) * 4;
    chromaKeyComposite(im, config);
    for (int i = 0; i < n; ++i) {
      const std::uint8_t* p = &frame[static_cast<std::size_t>(i) * 4];
      double cov = chromaKeyCoverage(p[0], p[1], p[2], config);
      for (int c = 0; c < 3; ++c) {
        double expected = 255 * cov + p[c] * (1 - cov);
        int got = static_cast<int>((out[static_cast<std::size_t>(i)] >> (16 - 8 * c)) & 0xff);
        ASSERT_NEAR(got, expected, 1.5) << "colour " << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
      }
    }
  }
}

// The keyer worked out pixel by pixel in the plainest form: the frame premultiplied with a division, the masked
// layer over it scaled by the pixel's coverage, the other layer over that.
std::uint32_t plainOver(std::uint32_t src, std::uint32_t dst, std::uint32_t coverage) {
  std::uint32_t sa = ((src >> 24) * coverage + 128) >> 8;
  if (sa == 0) return dst;
  std::uint32_t out = 0;
  for (int s : {0, 8, 16, 24}) {
    std::uint32_t v = ((((src >> s) & 0xff) * coverage + 128) >> 8) + (((dst >> s) & 0xff) * (255 - sa) + 127) / 255;
    out |= (v > 255 ? 255 : v) << s;
  }
  return out;
}

std::uint32_t plainPixel(const std::uint8_t* f, std::uint32_t masked, std::uint32_t unmasked,
                         const ChromaKeyConfig& config) {
  const std::uint32_t a = f[3];
  std::uint32_t px = (a << 24) | ((f[0] * a / 255) << 16) | ((f[1] * a / 255) << 8) | (f[2] * a / 255);
  if (config.preview || masked) {
    const double coverage = chromaKeyCoverage(f[0], f[1], f[2], config);
    if (config.preview) {
      const auto g = static_cast<std::uint32_t>(coverage * 255 + 0.5);
      px = 0xff000000u | (g << 16) | (g << 8) | g;
    }
    if (masked) px = plainOver(masked, px, static_cast<std::uint32_t>(coverage * 256 + 0.5));
  }
  if (unmasked) px = plainOver(unmasked, px, 256);
  return px;
}

// Random frames (every alpha, odd widths, padded rows) under sparse drawings, with and without either layer and
// in preview: every pixel as the plain keyer gives it; exactly where no coverage is involved, within one step of
// rounding where it is.
TEST(ChromaKeyTest, AgreesWithThePlainKeyerPixelByPixel) {
  std::mt19937 rng(5);
  auto byte = [&] { return static_cast<std::uint8_t>(rng() % 256); };
  auto drawing = [&] {
    if (rng() % 8 != 0) return std::uint32_t{0};
    const std::uint32_t a = rng() % 3 == 0 ? 255 : rng() % 256;
    std::uint32_t v = a << 24;
    for (int s : {0, 8, 16}) v |= (a ? rng() % (a + 1) : 0) << s;
    return v;
  };
  for (const int width : {1, 2, 7, 37, 64}) {
    const int height = 3;
    const std::size_t frameStride = static_cast<std::size_t>(width) * 4 + 8, layerStride = static_cast<std::size_t>(width) * 4 + 4;
    std::vector<std::uint8_t> frame(frameStride * height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        std::uint8_t* p = &frame[y * frameStride + static_cast<std::size_t>(x) * 4];
        const bool green = rng() % 2 == 0;
        p[0] = green ? 30 + rng() % 20 : byte();
        p[1] = green ? 150 + rng() % 30 : byte();
        p[2] = green ? 40 + rng() % 20 : byte();
        const unsigned kind = rng() % 4;
        p[3] = kind == 0 ? 0 : kind == 1 ? byte() : 255;
      }
    std::vector<std::uint8_t> masked(layerStride * height), unmasked(layerStride * height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const std::uint32_t m = drawing(), u = drawing();
        std::memcpy(&masked[y * layerStride + static_cast<std::size_t>(x) * 4], &m, 4);
        std::memcpy(&unmasked[y * layerStride + static_cast<std::size_t>(x) * 4], &u, 4);
      }
    for (const bool preview : {false, true})
      for (const int layers : {0, 1, 2, 3}) {
        SCOPED_TRACE(std::to_string(width) + (preview ? " preview" : "") + " layers " + std::to_string(layers));
        const ChromaKeyConfig config{0xff28a028, 0.15, 0.08, preview};
        std::vector<std::uint8_t> out(layerStride * height, 0xab);
        ChromaKeyImages im;
        im.width = width;
        im.height = height;
        im.frame = frame.data();
        im.frameStride = frameStride;
        im.masked = layers & 1 ? masked.data() : nullptr;
        im.unmasked = layers & 2 ? unmasked.data() : nullptr;
        im.out = out.data();
        im.layerStride = layerStride;
        chromaKeyComposite(im, config);
        for (int y = 0; y < height; ++y)
          for (int x = 0; x < width; ++x) {
            const std::size_t at = y * layerStride + static_cast<std::size_t>(x) * 4;
            std::uint32_t m = 0, u = 0, got = 0;
            if (im.masked) std::memcpy(&m, &masked[at], 4);
            if (im.unmasked) std::memcpy(&u, &unmasked[at], 4);
            std::memcpy(&got, &out[at], 4);
            const std::uint32_t expected = plainPixel(&frame[y * frameStride + static_cast<std::size_t>(x) * 4], m, u, config);
            if (!preview && m == 0) {
              ASSERT_EQ(got, expected) << x << "," << y;
            } else {
              for (int s : {0, 8, 16, 24})
                ASSERT_NEAR(static_cast<int>((got >> s) & 0xff), static_cast<int>((expected >> s) & 0xff), 1)
                    << x << "," << y;
            }
          }
        // The padding past each row is left alone.
        for (int y = 0; y < height; ++y) EXPECT_EQ(out[y * layerStride + static_cast<std::size_t>(width) * 4], 0xab);
      }
  }
}

}  // namespace
}  // namespace veltra::platform::scene
