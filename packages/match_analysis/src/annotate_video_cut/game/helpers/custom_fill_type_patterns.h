#pragma once
// The style values shared by the kinds and the diagonal-stripes fill.

#include <cstdint>

#include "veltra/platform/scene/path.h"

typedef struct _cairo cairo_t;

namespace veltra::match_analysis::game {

enum class FillType { filled, diagonalStripes };
enum class LineFillType { solid, dashed };
enum class ArrowFillType { filled, dashed };
enum class DrawingPosition { top, bottom };

// Limits that keep a drawing of stored values finite whatever the values are: no more bands, chevrons or dashes
// than these are drawn (the stored values are kept as they are).
inline constexpr int kMaxStripes = 4000;
inline constexpr int kMaxChevrons = 4000;
inline constexpr std::size_t kMaxDashes = 10000;

struct AngleStripePattern {
  std::uint32_t background = 0;
  std::uint32_t stripeColour = 0;
  double stripeWidth = 50;
  double spacing = 15;
  double angle = -0.7853981633974483;

  // Bands across a square of side 2·diagonal around the rectangle, rotated about its centre.
  void paintWithPattern(cairo_t* cr, double x, double y, double width, double height) const;
  // Clipped to the path, over its bounding rectangle.
  void paintOnPath(cairo_t* cr, const platform::scene::Path& path) const;
};

}  // namespace veltra::match_analysis::game
