#pragma once
// What is drawn over a pitch: lines across it (whole or in stretches) and numbered round tokens, in pixels of the
// pitch rectangle. Pure Cairo and Pango, so the same painting serves the views and off-screen drawing.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

typedef struct _cairo cairo_t;

namespace veltra::pitch {

struct OverlayLine {
  bool vertical = true;
  double position = 0;  // share of the width (vertical) or height (horizontal)
  // Drawn stretches as shares of the line's length; empty: the whole line.
  std::vector<std::pair<double, double>> drawn;
};

struct OverlayToken {
  double x = 0, y = 0;  // shares of the width and height
  std::string label;
  std::uint32_t fill = 0xFF1A338C;
};

struct OverlayStyle {
  double lineWidth = 2;
  double dash = 8, gap = 6;
  double lineAlpha = 0.9;
};

// The token's radius on a pitch of that size.
double overlayTokenRadius(double width, double height);
void paintFieldOverlay(cairo_t* cr, const std::vector<OverlayLine>& lines, const std::vector<OverlayToken>& tokens,
                       double width, double height, const OverlayStyle& style = {});

}  // namespace veltra::pitch
