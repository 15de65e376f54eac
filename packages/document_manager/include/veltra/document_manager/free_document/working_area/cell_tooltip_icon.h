#pragma once
// The small round icon at the right edge of a cell or column header that explains, on hover, why the cell does not
// look as its rules say or where its data comes from. Its tooltip is Pango markup made by the tooltip's markup
// functions, which escape every text they are given (names and formula messages are the user's).

#include <gtkmm/drawingarea.h>

#include <cstdint>
#include <string>

#include "veltra/document_manager/free_document/working_area/table_view_model.h"

namespace veltra::document_manager::working_area {

// A glyph of the symbols font, centred in a w x h box.
void paintSymbol(const Cairo::RefPtr<Cairo::Context>& cr, std::uint32_t codePoint, double size, Color colour, double w,
                 double h);

class CellTooltipIcon : public Gtk::DrawingArea {
 public:
  static constexpr int kSize = 20;
  CellTooltipIcon();
  // The tooltip shown on hover (markup), the circle's and glyph's colours (the warning glyph or the info one) and
  // the space kept on its right. The pointer over the icon is a hand.
  void configure(const std::string& markup, TooltipColours colours, int rightMargin);

 private:
  TooltipColours colours_{Color(0xFFFFFFFF), Color(0xFF000000)};
};

}  // namespace veltra::document_manager::working_area
