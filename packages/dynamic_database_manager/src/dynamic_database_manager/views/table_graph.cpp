#include "veltra/dynamic_database_manager/designer/table_graph.h"

#include <algorithm>
#include <cmath>

namespace veltra::dynamic_database_manager {

const GraphNode* GraphLayout::node(Tsid tableId) const {
  for (const auto& n : nodes)
    if (n.tableId == tableId) return &n;
  return nullptr;
}

GraphLayout layoutTableGraph(const DDMBlocModel& model, const NodePositions& positions, double width, double height,
                             double scale) {
  GraphLayout layout;
  const std::size_t count = model.tables().size();
  const double radius = std::max(0.0, std::min(width, height) / 2 - kGraphNodeWidth / 2 - 10);
  std::size_t index = 0;
  for (const auto& [id, table] : model.tables()) {
    double cx, cy;
    if (auto stored = positions.find(id); stored != positions.end()) {
      cx = stored->second.x * scale;
      cy = stored->second.y * scale;
    } else if (count == 1) {
      cx = width / 2;
      cy = height / 2;
    } else {
      const double angle = 2 * M_PI * static_cast<double>(index) / static_cast<double>(count) - M_PI / 2;
      cx = width / 2 + radius * std::cos(angle);
      cy = height / 2 + radius * std::sin(angle);
    }
    ++index;
    GraphNode n;
    n.tableId = id;
    n.name = table.name;
    n.width = kGraphNodeWidth * scale;
    n.height = kGraphNodeHeight * scale;
    n.x = cx - n.width / 2;
    n.y = cy - n.height / 2;
    n.selected = model.selectedTableId() == id;
    auto data = model.tablesHaveData().find(id);
    n.hasData = data != model.tablesHaveData().end() && data->second;
    layout.nodes.push_back(std::move(n));
  }
  for (const auto& r : model.allRelations()) {
    if (!layout.node(r.sourceTableId) || !layout.node(r.targetTableId)) continue;
    layout.edges.push_back(GraphEdge{r.id, r.sourceTableId, r.targetTableId, r.relationType});
  }
  return layout;
}

std::optional<Tsid> tableAt(const GraphLayout& layout, double x, double y) {
  for (auto it = layout.nodes.rbegin(); it != layout.nodes.rend(); ++it)
    if (x >= it->x && x <= it->x + it->width && y >= it->y && y <= it->y + it->height) return it->tableId;
  return std::nullopt;
}

NodePositions nodePositionsOf(const GraphLayout& layout, double scale) {
  NodePositions out;
  for (const auto& n : layout.nodes) out[n.tableId] = Offset{(n.x + n.width / 2) / scale, (n.y + n.height / 2) / scale};
  return out;
}

std::optional<NodeDrag> beginNodeDrag(const GraphLayout& layout, double x, double y) {
  const auto table = tableAt(layout, x, y);
  if (!table) return std::nullopt;
  const auto* n = layout.node(*table);
  NodeDrag drag;
  drag.tableId = *table;
  drag.pressX = x;
  drag.pressY = y;
  drag.grabX = x - (n->x + n->width / 2);
  drag.grabY = y - (n->y + n->height / 2);
  drag.halfWidth = n->width / 2;
  drag.halfHeight = n->height / 2;
  return drag;
}

std::optional<Offset> dragTarget(NodeDrag& drag, double x, double y, double width, double height, double scale) {
  if (!drag.dragged && std::hypot(x - drag.pressX, y - drag.pressY) <= kGraphDragSlop) return std::nullopt;
  drag.dragged = true;
  // An area smaller than the node pins it to the top-left corner rather than past it.
  const auto inside = [](double v, double half, double extent) { return std::max(half, std::min(v, extent - half)); };
  const double cx = inside(x - drag.grabX, drag.halfWidth, width);
  const double cy = inside(y - drag.grabY, drag.halfHeight, height);
  return Offset{cx / scale, cy / scale};
}

double zoomedScale(double scale, int steps) {
  const double next = scale * std::pow(1.1, steps);
  // Snapped to hundredths, so a zoom in and back out stores the scale it started from.
  return std::clamp(std::round(next * 100) / 100, kGraphMinScale, kGraphMaxScale);
}

std::string relationLabel(persistence::RelationType type) {
  switch (type) {
    case persistence::RelationType::oneToOne: return "1:1";
    case persistence::RelationType::oneToMany: return "1:n";
    case persistence::RelationType::manyToOne: return "n:1";
    case persistence::RelationType::manyToMany: return "n:m";
  }
  return "";
}

}  // namespace veltra::dynamic_database_manager
