#include "veltra/platform/scene/chroma_key.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace veltra::platform::scene {

namespace {

// Chroma of a colour (the Cb and Cr of BT.601, each -0.5..0.5), so brightness changes of the pitch under shade
// or floodlight keep it keyed.
struct Chroma {
  double cb, cr;
};
Chroma chromaOf(double r, double g, double b) {
  return {-0.168736 * r - 0.331264 * g + 0.5 * b, 0.5 * r - 0.418688 * g - 0.081312 * b};
}

// 0 at the key, 1 at the largest distance two chromas can have.
double chromaDistance(Chroma a, Chroma b) {
  constexpr double kDiagonal = 1.4142135623730951;  // of the -0.5..0.5 square
  return std::min(1.0, std::hypot(a.cb - b.cb, a.cr - b.cr) / kDiagonal);
}

double coverageFromDistance(double d, double threshold, double smoothness) {
  if (!(smoothness > 0)) return d <= threshold ? 1.0 : 0.0;
  double t = std::clamp((d - threshold) / smoothness, 0.0, 1.0);
  return 1.0 - t * t * (3 - 2 * t);
}

inline std::uint32_t load(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void store(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

}  // namespace

double chromaKeyCoverage(std::uint8_t r, std::uint8_t g, std::uint8_t b, const ChromaKeyConfig& config) {
  auto key = chromaOf(((config.target >> 16) & 0xff) / 255.0, ((config.target >> 8) & 0xff) / 255.0,
                      (config.target & 0xff) / 255.0);
  double d = chromaDistance(chromaOf(r / 255.0, g / 255.0, b / 255.0), key);
  return coverageFromDistance(d, config.threshold, config.smoothness);
}

namespace {

// The key's chroma and the two distances that bound the soft edge, worked out once per frame; the distance is
// compared squared so that most pixels (well inside or well outside the key) need no square root.
struct PreparedKey {
  Chroma key;
  double threshold, smoothness;
  double full2, none2;  // squared distances below which a pixel is fully keyed and above which not at all
  static constexpr double kDiagonal = 1.4142135623730951;

  explicit PreparedKey(const ChromaKeyConfig& c)
      : key(chromaOf(((c.target >> 16) & 0xff) / 255.0, ((c.target >> 8) & 0xff) / 255.0, (c.target & 0xff) / 255.0)),
        threshold(c.threshold),
        smoothness(c.smoothness) {
    double full = std::max(0.0, threshold) * kDiagonal;
    double none = (smoothness > 0 ? threshold + smoothness : threshold) * kDiagonal;
    full2 = threshold >= 0 ? full * full : -1;
    none2 = none >= 0 ? none * none : -1;
  }

  double coverage(std::uint8_t r, std::uint8_t g, std::uint8_t b) const {
    Chroma c = chromaOf(r / 255.0, g / 255.0, b / 255.0);
    double dcb = c.cb - key.cb, dcr = c.cr - key.cr;
    double d2 = dcb * dcb + dcr * dcr;
    if (d2 <= full2 && (threshold >= 0)) return 1.0;
    // Beyond the soft edge; distances are capped at 1, so an edge that reaches 1 is worked out in full.
    if (d2 > none2 && threshold + std::max(0.0, smoothness) < 1.0) return 0.0;
    return coverageFromDistance(std::min(1.0, std::sqrt(d2) / kDiagonal), threshold, smoothness);
  }
};

// Premultiplied source over premultiplied destination with the source scaled by `coverage` (0..256, 256 = 1).
inline std::uint32_t overFixed(std::uint32_t src, std::uint32_t dst, std::uint32_t coverage) {
  std::uint32_t sa = ((src >> 24) * coverage + 128) >> 8;
  if (sa == 0) return dst;
  std::uint32_t keep = 255 - sa;
  std::uint32_t out = 0;
  for (int s : {0, 8, 16, 24}) {
    std::uint32_t sv = (((src >> s) & 0xff) * coverage + 128) >> 8;
    std::uint32_t dv = ((dst >> s) & 0xff) * keep;
    std::uint32_t v = sv + (dv + 127) / 255;
    out |= (v > 255 ? 255 : v) << s;
  }
  return out;
}

// One row of the frame (RGBA) as premultiplied ARGB: c * a / 255 with the division exact for every product of two
// bytes, in 16-bit steps with no branch, so that the compiler runs it on many pixels at once.
void premultiplyRow(const std::uint8_t* __restrict f, std::uint8_t* __restrict o, int width) {
  for (int x = 0; x < width; ++x) {
    const std::uint16_t r = f[4 * x], g = f[4 * x + 1], b = f[4 * x + 2], a = f[4 * x + 3];
    auto times = [a](std::uint16_t c) {
      const auto p = static_cast<std::uint16_t>(c * a);
      return static_cast<std::uint8_t>((p + 1 + (p >> 8)) >> 8);
    };
    o[4 * x] = times(b);
    o[4 * x + 1] = times(g);
    o[4 * x + 2] = times(r);
    o[4 * x + 3] = static_cast<std::uint8_t>(a);
  }
}

// One pixel with the layers drawn over it: `video` is the frame's premultiplied pixel.
inline std::uint32_t keyedPixel(const std::uint8_t* f, std::uint32_t video, std::uint32_t masked,
                                std::uint32_t unmasked, const PreparedKey& key, bool preview) {
  std::uint32_t px = video;
  if (preview || masked) {
    double coverage = key.coverage(f[0], f[1], f[2]);
    if (preview) {
      auto g = static_cast<std::uint32_t>(coverage * 255 + 0.5);
      px = 0xff000000u | (g << 16) | (g << 8) | g;
    }
    if (masked) px = overFixed(masked, px, static_cast<std::uint32_t>(coverage * 256 + 0.5));
  }
  if (unmasked) px = overFixed(unmasked, px, 256);
  return px;
}

}  // namespace

void chromaKeyComposite(const ChromaKeyImages& im, const ChromaKeyConfig& config) {
  if (im.width <= 0 || im.height <= 0 || !im.frame || !im.out) return;
  PreparedKey key(config);
  for (int y = 0; y < im.height; ++y) {
    const std::uint8_t* f = im.frame + y * im.frameStride;
    std::uint8_t* o = im.out + y * im.layerStride;
    const std::uint8_t* m = im.masked ? im.masked + y * im.layerStride : nullptr;
    const std::uint8_t* u = im.unmasked ? im.unmasked + y * im.layerStride : nullptr;
    // The frame as it is first, the whole row at once: most of every frame has nothing drawn over it.
    premultiplyRow(f, o, im.width);
    if (!config.preview && !m && !u) continue;
    int x = 0;
    if (!config.preview) {
      // Two pixels of both layers read at a time; only where something is drawn is a pixel worked out again.
      for (; x + 2 <= im.width; x += 2) {
        std::uint64_t mm = 0, uu = 0;
        if (m) std::memcpy(&mm, m + 4 * x, 8);
        if (u) std::memcpy(&uu, u + 4 * x, 8);
        if ((mm | uu) == 0) continue;
        for (int i = x; i < x + 2; ++i) {
          const std::uint32_t masked = m ? load(m + 4 * i) : 0, unmasked = u ? load(u + 4 * i) : 0;
          if (masked == 0 && unmasked == 0) continue;
          store(o + 4 * i, keyedPixel(f + 4 * i, load(o + 4 * i), masked, unmasked, key, false));
        }
      }
    }
    for (; x < im.width; ++x) {
      const std::uint32_t masked = m ? load(m + 4 * x) : 0, unmasked = u ? load(u + 4 * x) : 0;
      if (!config.preview && masked == 0 && unmasked == 0) continue;
      store(o + 4 * x, keyedPixel(f + 4 * x, load(o + 4 * x), masked, unmasked, key, config.preview));
    }
  }
}

}  // namespace veltra::platform::scene
