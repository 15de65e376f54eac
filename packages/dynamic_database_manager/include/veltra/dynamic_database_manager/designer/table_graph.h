#pragma once
// The designer's graph on the force-directed graph view: which cards and connectors the model asks for, where
// saved positions go, and the cards' boxes on screen, so synchronisation and hit-testing are tested without a
// display.

#include <veltra/platform/ui/force_graph.h>

#include "veltra/dynamic_database_manager/designer/ddm_bloc_model.h"
#include "veltra/dynamic_database_manager/designer/graph_positions.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace veltra::dynamic_database_manager {

using platform::ui::ForceGraphController;
using platform::ui::GraphNodeKey;

// A card is as wide as its name on one line plus its padding, gap and button, within these limits; its height is
// the button's with the card's vertical padding.
inline constexpr double kTableCardMinWidth = 235;
inline constexpr double kTableCardMaxWidth = 316;
inline constexpr double kTableCardExtraWidth = 92;
inline constexpr double kTableCardHeight = 56;
double tableCardWidth(double nameWidth);

// A card's box on screen: top-left corner and size in pixels.
struct GraphNode {
  Tsid tableId;
  std::string name;
  double x = 0, y = 0, width = 0, height = 0;
  bool selected = false;
};

struct GraphLayout {
  std::vector<GraphNode> nodes;
  const GraphNode* node(Tsid tableId) const;
};

// The pairs of tables joined by a connector: one per pair of different tables that are both shown, however many
// relations join them and in whichever direction, in the order of their first relation.
std::vector<std::pair<Tsid, Tsid>> wantedConnectors(const DDMBlocModel& model);

// The tables on the graph. A node stands for one table row: a table whose row changed (renamed, a new version)
// gets a new node, which starts where the layout puts new nodes.
class TableGraphNodes {
 public:
  // Brings the graph in step with the model: unwanted connectors and the nodes of tables gone first, then the
  // missing connectors and nodes. `cardWidth` gives a new node's width. Answers whether anything changed.
  bool sync(ForceGraphController& graph, const DDMBlocModel& model,
            const std::function<double(const DynamicTable&)>& cardWidth);
  std::optional<Tsid> tableOf(GraphNodeKey key) const;
  std::optional<GraphNodeKey> keyOf(Tsid tableId) const;
  const DynamicTable* table(Tsid tableId) const;

 private:
  struct Entry {
    DynamicTable table;
    GraphNodeKey key = 0;
  };
  std::map<Tsid, Entry> entries_;
  GraphNodeKey next_ = 1;
};

// Every table's node centre in graph coordinates (x right, y up, origin at the view's centre).
NodePositions nodePositionsOf(const ForceGraphController& graph, const TableGraphNodes& tables);
// Puts each table that has a saved position there and makes it static; the others keep theirs and stay free.
// Answers how many were placed.
int applyNodePositions(ForceGraphController& graph, const TableGraphNodes& tables, const NodePositions& positions);
// The cards' boxes in a view of the given size, in drawing order.
GraphLayout screenLayout(const ForceGraphController& graph, const TableGraphNodes& tables, double width,
                         double height, std::optional<Tsid> selected);

// "1:1", "1:n", "n:1", "n:m".
std::string relationLabel(persistence::RelationType type);

}  // namespace veltra::dynamic_database_manager
