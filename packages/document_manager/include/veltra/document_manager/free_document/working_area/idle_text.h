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

// The same drawing for a view that draws one box again and again: the text is read and shaped once and kept while
// its stored text, style and width stay, so a box drawn again because a neighbour or a guideline passed over it
// is only shown. A change of the target's resolution or font options lays it out again.
class IdleTextPainter {
 public:
  IdleTextPainter() = default;
  ~IdleTextPainter();
  IdleTextPainter(const IdleTextPainter&) = delete;
  IdleTextPainter& operator=(const IdleTextPainter&) = delete;

  // A text longer than its box ends its last shown line with an ellipsis, so the user sees that more is there.
  void paint(cairo_t* cr, const GeneralConfigs& configs, double w, double h);
  // Whether the last painting cut the text.
  bool cut() const;

 private:
  // What of the drawing target the layout's metrics depend on: the scale and skew, the font options, the kind.
  struct Target {
    double xx = 0, yx = 0, xy = 0, yy = 0;
    unsigned long fontOptions = 0;
    int surfaceType = -1;
    bool operator==(const Target&) const = default;
  };
  static Target targetOf(cairo_t* cr);

  // The text laid out for one target. Two are kept: a view drawn in turn on the window and into a kept drawing
  // (another kind of surface, other font options) would otherwise lay its text out again at every switch.
  struct Laid {
    PangoLayout* layout = nullptr;
    Target target;
    bool readable = false;
    std::optional<std::string> stored;
    std::optional<ElementTextStyle> style;
    double width = -1;
  };
  Laid laid_[2];
  // The one painted last.
  int last_ = 0;
};

}  // namespace veltra::document_manager::working_area
