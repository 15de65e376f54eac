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
// Every node's centre in graph units, the form in which positions are stored: laid out again with them at the
// same scale, each node keeps its box, also one that had no stored position.
NodePositions nodePositionsOf(const GraphLayout& layout, double scale);

// A press on a node that may become a drag. Until the pointer leaves the press by more than the slop it is a
// click; from then on the node's centre follows the pointer, keeping where on the node it was grabbed.
struct NodeDrag {
  Tsid tableId;
  double pressX = 0, pressY = 0;
  double grabX = 0, grabY = 0;  // the pointer's offset from the node's centre at the press
  double halfWidth = 0, halfHeight = 0;
  bool dragged = false;
};
inline constexpr double kGraphDragSlop = 4;
// None when the press is on no node.
std::optional<NodeDrag> beginNodeDrag(const GraphLayout& layout, double x, double y);
// The node's new centre in graph units for the pointer at (x, y), its box kept inside the area; none while the
// drag is still a click.
std::optional<Offset> dragTarget(NodeDrag& drag, double x, double y, double width, double height, double scale);

// The scale after `steps` zoom steps (negative: out), kept within the limits.
inline constexpr double kGraphMinScale = 0.5;
inline constexpr double kGraphMaxScale = 2.0;
double zoomedScale(double scale, int steps);

// "1:1", "1:n", "n:1", "n:m".
std::string relationLabel(persistence::RelationType type);

}  // namespace veltra::dynamic_database_manager
