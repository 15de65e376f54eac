#pragma once
// How the designer draws its graph: table cards and the rounded connectors between them, as plain geometry and
// Cairo painting, so both are tested and measured without a display.

#include <cairomm/context.h>
#include <pangomm/layout.h>

#include <veltra/platform/ui/force_graph.h>

#include "veltra/dynamic_database_manager/designer/table_graph.h"

#include <string>
#include <vector>

namespace veltra::dynamic_database_manager {

using platform::ui::GraphPoint;

// One piece of a connector: a straight line to `to`, or a quadratic curve through `control` to `to`.
struct ConnectorPiece {
  bool curve = false;
  GraphPoint control;
  GraphPoint to;
  friend bool operator==(const ConnectorPiece&, const ConnectorPiece&) = default;
};
struct ConnectorPath {
  GraphPoint start;
  std::vector<ConnectorPiece> pieces;
};
inline constexpr double kConnectorRadius = 20;
// In the frame centred on the midpoint of the two card centres (y down): leaves one card vertically, turns onto
// the horizontal line through the midpoint with rounded corners and reaches the other card vertically.
ConnectorPath connectorPath(GraphPoint from, GraphPoint to);
void appendConnector(const Cairo::RefPtr<Cairo::Context>& cr, const ConnectorPath& path);

struct TableCardStyle {
  double background[3];
  double border[3];
  double text[3];
  double connector[3];
  double connectorHighlight[3];
};
const TableCardStyle& tableCardStyle();

// The card centred on the origin; `name` is laid out in the card's text style already.
void paintTableCard(const Cairo::RefPtr<Cairo::Context>& cr, const Glib::RefPtr<Pango::Layout>& name,
                    const Glib::RefPtr<Pango::Layout>& icons, double width, bool selected);
void paintConnector(const Cairo::RefPtr<Cairo::Context>& cr, GraphPoint from, GraphPoint to, bool highlighted);

}  // namespace veltra::dynamic_database_manager
