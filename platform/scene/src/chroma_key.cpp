#include "veltra/platform/scene/chroma_key.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Each channel's share of the two chromas, for every byte: the products chromaOf forms, so that their sums are the
// same to the last bit.
struct ChromaTables {
  double cbR[256], cbG[256], cbB[256], crR[256], crG[256], crB[256];
  ChromaTables() {
    for (int v = 0; v < 256; ++v) {
      const double c = v / 255.0;
      cbR[v] = -0.168736 * c;
      cbG[v] = 0.331264 * c;
      cbB[v] = 0.5 * c;
      crR[v] = 0.5 * c;
      crG[v] = 0.418688 * c;
      crB[v] = 0.081312 * c;
    }
  }
  Chroma of(std::uint8_t r, std::uint8_t g, std::uint8_t b) const {
    return {cbR[r] - cbG[g] + cbB[b], crR[r] - crG[g] - crB[b]};
  }
};

const ChromaTables& chromaTables() {
  static const ChromaTables tables;
  return tables;
}

// The key's chroma and the two distances that bound the soft edge, worked out once per frame; the distance is
// compared squared so that most pixels (well inside or well outside the key) need no square root.
struct PreparedKey {
  Chroma key;
  double threshold, smoothness;
  double full2, none2;  // squared distances below which a pixel is fully keyed and above which not at all
  const ChromaTables& tables = chromaTables();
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
    const Chroma c = tables.of(r, g, b);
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

// The frame's pixel (RGBA) premultiplied, as ARGB.
inline std::uint32_t videoPixel(const std::uint8_t* f) {
  const std::uint32_t a = f[3];
  if (a == 255) return 0xff000000u | (std::uint32_t(f[0]) << 16) | (std::uint32_t(f[1]) << 8) | f[2];
  return (a << 24) | ((std::uint32_t(f[0]) * a / 255) << 16) | ((std::uint32_t(f[1]) * a / 255) << 8) |
         (std::uint32_t(f[2]) * a / 255);
}

// One pixel with the layers drawn over it: `video` is the frame's premultiplied pixel.
inline std::uint32_t keyedPixel(const std::uint8_t* f, std::uint32_t masked, std::uint32_t unmasked,
                                const PreparedKey& key, bool preview) {
  std::uint32_t px = videoPixel(f);
  if (!preview && masked == 0 && unmasked == 0) return px;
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

#if defined(__SSE2__)
// Four pixels at a time where nothing is drawn and the frame is opaque (as decoded video is): the frame's red and
// blue change places, nothing else; any other four go pixel by pixel.
int keyFourAtATime(const std::uint8_t* f, std::uint8_t* o, const std::uint8_t* m, const std::uint8_t* u, int width,
                   const PreparedKey& key) {
  const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi32(-1);
  const __m128i alphaGreen = _mm_set1_epi32(static_cast<int>(0xff00ff00u)), low = _mm_set1_epi32(0xff);
  int x = 0;
  for (; x + 4 <= width; x += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + 4 * x));
    __m128i drawn = zero;
    if (m) drawn = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + 4 * x));
    if (u) drawn = _mm_or_si128(drawn, _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + 4 * x)));
    const bool nothingDrawn = _mm_movemask_epi8(_mm_cmpeq_epi8(drawn, zero)) == 0xffff;
    const bool opaque = (_mm_movemask_epi8(_mm_cmpeq_epi8(v, ones)) & 0x8888) == 0x8888;
    if (nothingDrawn && opaque) {
      const __m128i swapped = _mm_or_si128(
          _mm_and_si128(v, alphaGreen),
          _mm_or_si128(_mm_slli_epi32(_mm_and_si128(v, low), 16), _mm_and_si128(_mm_srli_epi32(v, 16), low)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 4 * x), swapped);
      continue;
    }
    for (int i = x; i < x + 4; ++i)
      store(o + 4 * i, keyedPixel(f + 4 * i, m ? load(m + 4 * i) : 0, u ? load(u + 4 * i) : 0, key, false));
  }
  return x;
}
#endif

}  // namespace

void chromaKeyComposite(const ChromaKeyImages& im, const ChromaKeyConfig& config) {
  if (im.width <= 0 || im.height <= 0 || !im.frame || !im.out) return;
  PreparedKey key(config);
  for (int y = 0; y < im.height; ++y) {
    const std::uint8_t* f = im.frame + y * im.frameStride;
    std::uint8_t* o = im.out + y * im.layerStride;
    const std::uint8_t* m = im.masked ? im.masked + y * im.layerStride : nullptr;
    const std::uint8_t* u = im.unmasked ? im.unmasked + y * im.layerStride : nullptr;
    int x = 0;
#if defined(__SSE2__)
    // Most of every frame has nothing drawn over it: those pixels are the frame as it is.
    if (!config.preview) x = keyFourAtATime(f, o, m, u, im.width, key);
#endif
    for (; x < im.width; ++x) {
      store(o + 4 * x, keyedPixel(f + 4 * x, m ? load(m + 4 * x) : 0, u ? load(u + 4 * x) : 0, key, config.preview));
    }
  }
}

}  // namespace veltra::platform::scene
