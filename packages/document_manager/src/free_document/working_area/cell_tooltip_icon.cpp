#include "veltra/document_manager/free_document/working_area/cell_tooltip_icon.h"

#include <pango/pangocairo.h>

#include <cmath>

#include "veltra/core/shared/widgets/icons.h"

namespace veltra::document_manager::working_area {

namespace {

constexpr std::uint32_t kTooltipInfoGlyph = 0xE88E;
constexpr std::uint32_t kTooltipWarningGlyph = 0xF083;

void tooltipSource(const Cairo::RefPtr<Cairo::Context>& cr, Color c) {
  cr->set_source_rgba(c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0, c.alpha() / 255.0);
}

}  // namespace

void paintSymbol(const Cairo::RefPtr<Cairo::Context>& cr, std::uint32_t codePoint, double size, Color colour, double w,
                 double h) {
  PangoLayout* layout = pango_cairo_create_layout(cr->cobj());
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, core::kOutlinedSymbolsFont);
  pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  char text[8] = {};
  g_unichar_to_utf8(static_cast<gunichar>(codePoint), text);
  pango_layout_set_text(layout, text, -1);
  int lw = 0, lh = 0;
  pango_layout_get_pixel_size(layout, &lw, &lh);
  tooltipSource(cr, colour);
  cr->move_to((w - lw) / 2, (h - lh) / 2);
  pango_cairo_show_layout(cr->cobj(), layout);
  pango_font_description_free(font);
  g_object_unref(layout);
}

CellTooltipIcon::CellTooltipIcon() {
  set_size_request(kSize, kSize);
  signal_realize().connect(
      [this] {
        if (auto window = get_window()) window->set_cursor(Gdk::Cursor::create(get_display(), "pointer"));
      },
      true);
  set_halign(Gtk::ALIGN_END);
  set_valign(Gtk::ALIGN_CENTER);
  signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
    tooltipSource(cr, colours_.circle);
    cr->arc(kSize / 2.0, kSize / 2.0, kSize / 2.0, 0, 2 * M_PI);
    cr->fill();
    paintSymbol(cr, colours_.warningIcon ? kTooltipWarningGlyph : kTooltipInfoGlyph, 16, colours_.icon, kSize, kSize);
    return true;
  });
}

void CellTooltipIcon::configure(const std::string& markup, TooltipColours colours, int rightMargin) {
  colours_ = colours;
  set_margin_end(rightMargin);
  if (get_tooltip_markup() != markup) set_tooltip_markup(markup);
  queue_draw();
}

}  // namespace veltra::document_manager::working_area
