#pragma once
// How a text box that is not being edited shows its stored rich text: one Pango layout built from the delta, the
// text always taken as plain text (never as markup) and its inline styles as attributes, sizes read as logical
// pixels as the editor reads them. The element's text style gives what the text leaves unset, so an idle box looks
// like the same box being edited.

#include <cairo.h>
#include <pango/pango.h>

#include <optional>
#include <string>

#include "veltra/document_manager/free_document/models/general_configs.h"

namespace veltra::document_manager::working_area {

// Fills `layout` with the stored text at the given width (Pango units are applied here). False, with an empty
// layout, when the stored text cannot be read as a document: a damaged box shows nothing rather than its JSON.
bool layOutStoredText(PangoLayout* layout, const std::optional<std::string>& stored,
                      const std::optional<ElementTextStyle>& style, double width);

// Draws the stored text inside a w x h box at its origin, placed vertically as the element asks and clipped to it.
void paintIdleText(cairo_t* cr, const GeneralConfigs& configs, double w, double h);

}  // namespace veltra::document_manager::working_area
