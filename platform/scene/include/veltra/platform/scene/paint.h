#pragma once
// Colours, gradients and plain text on a Cairo context. Colours are 32-bit 0xAARRGGBB values.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "veltra/platform/scene/geometry.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_pattern cairo_pattern_t;

namespace veltra::platform::scene {

using Argb = std::uint32_t;

constexpr double alphaOf(Argb c) { return ((c >> 24) & 0xff) / 255.0; }
constexpr Argb withAlpha(Argb c, double alpha) {
  double a = alpha < 0 ? 0 : alpha > 1 ? 1 : alpha;
  return (static_cast<Argb>(a * 255 + 0.5) << 24) | (c & 0xffffff);
}
void setSourceArgb(cairo_t* cr, Argb colour);

struct PatternDeleter {
  void operator()(cairo_pattern_t* p) const;
};
using Pattern = std::unique_ptr<cairo_pattern_t, PatternDeleter>;

struct GradientStop {
  double offset;
  Argb colour;
};
// Colours outside the ends repeat the end colours.
Pattern linearGradient(Vec2 from, Vec2 to, const std::vector<GradientStop>& stops);
Pattern radialGradient(Vec2 centre, double radius, const std::vector<GradientStop>& stops);

enum class TextAlign { left, right, center, justify, start, end };

struct TextStyle {
  std::string family = "Sans";
  double size = 14;  // pixels
  int weight = 400;
  Argb colour = 0xff000000;
  double lineHeight = 0;  // a multiple of the size; 0 keeps the font's own
};

// Plain text laid out with Pango: wrapped at `maxWidth` when it is above 0, at most `maxLines` lines when above 0
// (the last one ellipsized).
struct TextBlock {
  std::string text;
  TextStyle style;
  double maxWidth = 0;
  TextAlign align = TextAlign::left;
  int maxLines = 0;
  // Laid out alike at every scale (advances not fitted to device pixels), so a width measured once still holds
  // the same words when drawn scaled.
  bool scaleIndependent = false;
};
Vec2 measureText(const TextBlock& block);
// Draws with the top left of the block at `origin`.
void drawText(cairo_t* cr, const TextBlock& block, Vec2 origin);

// A block's text as laid out when it was measured, kept so that drawing many labels does not lay each out twice.
struct KeptText;
// Measures like measureText and hands back the laid-out text in `kept`.
Vec2 measureText(const TextBlock& block, std::shared_ptr<const KeptText>& kept);
// Draws `kept` when it holds this very block laid out as it would be for `cr` (unturned, unscaled, the same font
// options); otherwise lays the block out afresh, so the pixels are the same either way.
void drawText(cairo_t* cr, const TextBlock& block, Vec2 origin, const KeptText* kept);

}  // namespace veltra::platform::scene
