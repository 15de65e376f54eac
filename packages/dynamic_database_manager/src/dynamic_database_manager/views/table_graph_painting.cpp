#include "veltra/dynamic_database_manager/designer/table_graph_painting.h"
#include "veltra/platform/ui/rounded_rect.h"

#include <pangomm/layout.h>
#include <veltra/core/shared/theme/app_theme.h>

#include <algorithm>
#include <cmath>

namespace veltra::dynamic_database_manager {

ConnectorPath connectorPath(GraphPoint from, GraphPoint to) {
  // Always from the left end to the right one, so the direction's cosine is not negative.
  GraphPoint v{to.x - from.x, to.y - from.y};
  if (v.x < 0 || (v.x == 0 && v.y < 0)) v = {-v.x, -v.y};
  const GraphPoint a{-v.x / 2, -v.y / 2};
  const GraphPoint b{v.x / 2, v.y / 2};
  const double s = v.y > 0 ? 1 : v.y < 0 ? -1 : 0;
  // The corner is at most half of either distance, so a line never runs back past the corner it leads to.
  const double r = std::min({v.x / 2, kConnectorRadius, std::abs(v.y) / 2});
  ConnectorPath path{a, {}};
  path.pieces.push_back({false, {}, {a.x, -s * r}});
  path.pieces.push_back({true, {a.x, 0}, {a.x + r, 0}});
  path.pieces.push_back({false, {}, {b.x - r, 0}});
  path.pieces.push_back({true, {b.x, 0}, {b.x, s * r}});
  path.pieces.push_back({false, {}, b});
  return path;
}

void appendConnector(const Cairo::RefPtr<Cairo::Context>& cr, const ConnectorPath& path) {
  cr->move_to(path.start.x, path.start.y);
  GraphPoint at = path.start;
  for (const auto& p : path.pieces) {
    if (p.curve) {
      // A quadratic curve as the cubic Cairo draws.
      cr->curve_to(at.x + 2.0 / 3 * (p.control.x - at.x), at.y + 2.0 / 3 * (p.control.y - at.y),
                   p.to.x + 2.0 / 3 * (p.control.x - p.to.x), p.to.y + 2.0 / 3 * (p.control.y - p.to.y), p.to.x,
                   p.to.y);
    } else {
      cr->line_to(p.to.x, p.to.y);
    }
    at = p.to;
  }
}

namespace {
void rgb(double out[3], core::Color c) {
  out[0] = c.red() / 255.0;
  out[1] = c.green() / 255.0;
  out[2] = c.blue() / 255.0;
}

void cardOutline(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double w, double h, double r) {
  platform::ui::roundedRectPath(cr->cobj(), x, y, w, h, r);
}
}  // namespace

const TableCardStyle& tableCardStyle() {
  static const TableCardStyle style = [] {
    const auto& scheme = core::mainTheme().colorScheme;
    TableCardStyle s{};
    rgb(s.background, scheme.surfaceContainerHighest);
    rgb(s.border, scheme.primary);
    rgb(s.text, scheme.onSurface);
    rgb(s.connector, scheme.outlineVariant);
    rgb(s.connectorHighlight, scheme.primary);
    return s;
  }();
  return style;
}

void paintTableCard(const Cairo::RefPtr<Cairo::Context>& cr, const Glib::RefPtr<Pango::Layout>& name,
                    const Glib::RefPtr<Pango::Layout>& icons, double width, bool selected) {
  const auto& style = tableCardStyle();
  const double h = kTableCardHeight;
  cardOutline(cr, -width / 2, -h / 2, width, h, 4);
  cr->set_source_rgb(style.background[0], style.background[1], style.background[2]);
  if (selected) {
    cr->fill_preserve();
    cr->set_source_rgb(style.border[0], style.border[1], style.border[2]);
    cr->set_line_width(2);
    cr->stroke();
  } else {
    cr->fill();
  }
  cr->set_source_rgb(style.text[0], style.text[1], style.text[2]);
  int iconsWidth = 0, iconsHeight = 0;
  if (icons) icons->get_pixel_size(iconsWidth, iconsHeight);
  if (name) {
    // A name longer than the card has room for wraps onto a second line, cut after it, 16 px short of the
    // buttons, so it never runs under them.
    const double room = std::max(0.0, width - 16 - 16 - 16 - iconsWidth);
    name->set_width(static_cast<int>(room * PANGO_SCALE));
    name->set_wrap(Pango::WRAP_WORD_CHAR);
    name->set_height(-2);
    name->set_ellipsize(Pango::ELLIPSIZE_END);
    int w = 0, th = 0;
    name->get_pixel_size(w, th);
    cr->move_to(-width / 2 + 16, -th / 2.0);
    name->show_in_cairo_context(cr);
  }
  if (icons) {
    cr->move_to(width / 2 - 16 - iconsWidth, -iconsHeight / 2.0);
    icons->show_in_cairo_context(cr);
  }
}

void paintConnector(const Cairo::RefPtr<Cairo::Context>& cr, GraphPoint from, GraphPoint to, bool highlighted) {
  const auto& style = tableCardStyle();
  const double* c = highlighted ? style.connectorHighlight : style.connector;
  cr->set_source_rgb(c[0], c[1], c[2]);
  cr->set_line_width(2.5);
  appendConnector(cr, connectorPath(from, to));
  cr->stroke();
}

}  // namespace veltra::dynamic_database_manager
