#pragma once
// Two small painting helpers of the drawing layer on a Cairo context: a text laid out in one paragraph with its
// top-left corner at a point, and painting rotated about a pivot.

#include <functional>
#include <string>

#include "veltra/match_analysis/annotation_constants.h"

typedef struct _cairo cairo_t;

namespace veltra::match_analysis {

// One justified, left-to-right paragraph without a width limit; answers the size it took.
Vector2 drawText(cairo_t* cr, Vector2 offset, const std::string& text, const CanvasTextStyle& style);
// Runs `paint` with the context turned by `angle` radians about `pivot`; the context's state is restored after.
void renderRotated(cairo_t* cr, Vector2 pivot, const std::function<void(cairo_t*)>& paint, double angle);

}  // namespace veltra::match_analysis
