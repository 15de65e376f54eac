#pragma once
// What a page's sheet is painted with: the soft shadow behind it and its grid paper.

#include <cairo.h>

#include <vector>

#include "veltra/document_manager/free_document/models/format_bloc_model.h"

namespace veltra::document_manager::working_area {

// Draws the shadow of `sheet` (user coordinates of `cr`). Where the user-to-device matrix only moves, the outlines are
// filled in four pixel-aligned strips around the sheet, so the sheet's inside, which covers them, is not swept.
void paintSheetShadow(cairo_t* cr, const Rect& sheet);
// The same outlines filled in one pass over the sheet's whole box.
void paintSheetShadowWhole(cairo_t* cr, const Rect& sheet);

// Grid paper on a w x h sheet in the source already set: lines every `step` (a stronger one every fourth, counted
// from `offsetX` across), each only across the rectangles of `areas` it crosses, filled as the box its butt-capped
// stroke covers. Lines of one direction and strength never meet; crossing ones are filled apart so each lays its tint
// over the other.
// `strokeEachLine`: one fill per line, so what is rasterized is the line's own box, not the box around all the lines
// of its strength (a display server rasterizes a fill's whole box); otherwise one fill per strength over each group
// of rectangles that meet, which keeps that box near them.
void paintGridPaper(cairo_t* cr, double w, double h, double step, double offsetX, const std::vector<Rect>& areas,
                    bool strokeEachLine = true);

}  // namespace veltra::document_manager::working_area
