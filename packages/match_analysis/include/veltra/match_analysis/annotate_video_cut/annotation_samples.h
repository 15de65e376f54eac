#pragma once
// Samples of the annotation kinds the editor draws, for pages that show what the kinds look like (the component
// gallery): each sample is a small scene of its own with one annotation of the kind, idle or in edit mode.

#include <string>
#include <vector>

#include "veltra/persistence/models/match_analysis/annotation_type.h"

typedef struct _cairo cairo_t;

namespace veltra::match_analysis {

struct AnnotationSampleKind {
  persistence::AnnotationType type;
  std::string title;  // as the editor names a new one
};

// Every kind that is drawn (the pause is not), in the tools band's order.
std::vector<AnnotationSampleKind> annotationSampleKinds();

// Draws a sample of `type` scaled into the box (0, 0, width, height) of `cr`, over nothing (the caller paints the
// background): idle, or in edit mode with its handles. False for a kind that is not drawn.
bool drawAnnotationSample(cairo_t* cr, persistence::AnnotationType type, double width, double height, bool editing);

}  // namespace veltra::match_analysis
