#include "veltra/dynamic_database_manager/designer/table_graph.h"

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
