#pragma once
// The style that the quadrilateral, triangle and circle share: fill (plain or stripes), border (solid or dashed),
// and their six metadata keys.

#include <cstdint>

#include "annotate_video_cut/game/helpers/custom_fill_type_patterns.h"
#include "annotate_video_cut/game/helpers/json_converters.h"

namespace veltra::match_analysis::game {

struct ShapeStyle {
  std::uint32_t fillColor = 0x3EFF0000;
  LineFillType borderType = LineFillType::solid;
  double borderWidth = 2.0;
  std::uint32_t borderColor = 0xFFFF0000;
  FillType fillType = FillType::filled;
  double stripesWidth = 50.0;

  void writeTo(Json& j) const;
  static ShapeStyle read(const MetadataReader& r);
  // Fill, then the border over it; `dashed` is the outline already cut into dashes.
  void paint(cairo_t* cr, const platform::scene::Path& outline, const platform::scene::Path& dashed) const;
};

// The outline cut into 20 on, 5 off.
platform::scene::Path dashedOutline(const platform::scene::Path& outline);

}  // namespace veltra::match_analysis::game
