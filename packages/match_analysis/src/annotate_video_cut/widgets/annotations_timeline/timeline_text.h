#pragma once
// One line of timeline text laid out with Pango: measured without a display, painted on any Cairo context.

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/platform/scene/geometry.h"
#include "veltra/platform/scene/paint.h"

typedef struct _cairo cairo_t;
typedef struct _PangoLayout PangoLayout;

namespace veltra::match_analysis::annotate {

struct TimelineTextSpan {
  std::string text;
  platform::scene::TextStyle style;
};

class TimelineText {
 public:
  // Ellipsized with "…" to the larger of 0 and `maxWidth`.
  static TimelineText of(std::string text, const platform::scene::TextStyle& style,
                         double maxWidth = std::numeric_limits<double>::infinity());
  // Several styled pieces on one line, no width limit.
  static TimelineText spans(const std::vector<TimelineTextSpan>& spans);

  double width() const { return width_; }
  // The line height: the font size times the style's line height when one is set, else the font's own.
  double height() const { return height_; }
  const std::string& text() const { return text_; }
  void paint(cairo_t* cr, platform::scene::Vec2 topLeft) const;

 private:
  static TimelineText layOut(std::string text, const platform::scene::TextStyle& style, double maxWidth);
  void measure(double lineHeight);

  std::shared_ptr<PangoLayout> layout_;
  std::string text_;
  double width_ = 0;
  double height_ = 0;
  double lineHeight_ = 0;
  std::optional<platform::scene::Argb> colour_;  // one style: drawn in it; several: each piece in its own
  double inkShift_ = 0;  // moves Pango's logical box to the middle of the line height
};

}  // namespace veltra::match_analysis::annotate
