#pragma once
// Where the designer graph puts its tables and relations: plain geometry from the model and the stored node
// positions, so drawing and hit-testing are tested without a display.

#include "veltra/dynamic_database_manager/designer/ddm_bloc_model.h"
#include "veltra/dynamic_database_manager/designer/graph_positions.h"

#include <optional>
#include <string>
#include <vector>

namespace veltra::dynamic_database_manager {

struct GraphNode {
  Tsid tableId;
  std::string name;
  double x = 0, y = 0, width = 0, height = 0;  // the node's box, top-left corner and size
  bool selected = false;
  bool hasData = false;
};

struct GraphEdge {
  Tsid relationId;
  Tsid from, to;
  persistence::RelationType relationType{};
};

struct GraphLayout {
  std::vector<GraphNode> nodes;
  std::vector<GraphEdge> edges;
  const GraphNode* node(Tsid tableId) const;
};

inline constexpr double kGraphNodeWidth = 150;
inline constexpr double kGraphNodeHeight = 44;

// Stored positions are node centres in graph units; tables without one go on a circle around the middle.
GraphLayout layoutTableGraph(const DDMBlocModel& model, const NodePositions& positions, double width, double height,
                             double scale = 1.0);
// The table whose box holds the point, the topmost (last drawn) first.
std::optional<Tsid> tableAt(const GraphLayout& layout, double x, double y);
// "1:1", "1:n", "n:1", "n:m".
std::string relationLabel(persistence::RelationType type);

}  // namespace veltra::dynamic_database_manager
