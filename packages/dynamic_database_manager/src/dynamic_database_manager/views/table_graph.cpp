#include "veltra/dynamic_database_manager/designer/table_graph.h"

#include <algorithm>
#include <set>

namespace veltra::dynamic_database_manager {

double tableCardWidth(double nameWidth) {
  return std::clamp(nameWidth + kTableCardExtraWidth, kTableCardMinWidth, kTableCardMaxWidth);
}

const GraphNode* GraphLayout::node(Tsid tableId) const {
  for (const auto& n : nodes)
    if (n.tableId == tableId) return &n;
  return nullptr;
}

std::vector<std::pair<Tsid, Tsid>> wantedConnectors(const DDMBlocModel& model) {
  std::vector<std::pair<Tsid, Tsid>> out;
  std::set<std::pair<Tsid, Tsid>> seen;
  const auto& tables = model.tables();
  for (const auto& r : model.allRelations()) {
    if (r.sourceTableId == r.targetTableId) continue;
    if (!tables.contains(r.sourceTableId) || !tables.contains(r.targetTableId)) continue;
    auto pair = std::minmax(r.sourceTableId, r.targetTableId);
    if (seen.insert({pair.first, pair.second}).second) out.emplace_back(r.sourceTableId, r.targetTableId);
  }
  return out;
}

bool TableGraphNodes::sync(ForceGraphController& graph, const DDMBlocModel& model,
                           const std::function<double(const DynamicTable&)>& cardWidth) {
  bool changed = false;
  const auto& tables = model.tables();
  // Tables gone or changed lose their node, with its connectors.
  for (auto it = entries_.begin(); it != entries_.end();) {
    auto now = tables.find(it->first);
    if (now != tables.end() && now->second == it->second.table) {
      ++it;
      continue;
    }
    graph.removeNode(it->second.key);
    it = entries_.erase(it);
    changed = true;
  }
  for (const auto& [id, table] : tables) {
    if (entries_.contains(id)) continue;
    GraphNodeKey key = next_++;
    entries_.emplace(id, Entry{table, key});
    graph.addNode(key);
    graph.setSize(key, cardWidth ? cardWidth(table) : kTableCardMinWidth, kTableCardHeight);
    changed = true;
  }
  std::vector<std::pair<GraphNodeKey, GraphNodeKey>> wanted;
  for (const auto& [a, b] : wantedConnectors(model)) wanted.emplace_back(*keyOf(a), *keyOf(b));
  std::vector<platform::ui::ForceGraphEdge> unwanted;
  for (const auto& e : graph.edges()) {
    bool keep = std::any_of(wanted.begin(), wanted.end(), [&](auto& w) { return e.joins(w.first, w.second); });
    if (!keep) unwanted.push_back(e);
  }
  for (const auto& e : unwanted) changed = graph.removeEdge(e.a, e.b) || changed;
  for (const auto& [a, b] : wanted) changed = graph.addEdge(a, b) || changed;
  if (changed) graph.notify();
  return changed;
}

std::optional<Tsid> TableGraphNodes::tableOf(GraphNodeKey key) const {
  for (const auto& [id, entry] : entries_)
    if (entry.key == key) return id;
  return std::nullopt;
}

std::optional<GraphNodeKey> TableGraphNodes::keyOf(Tsid tableId) const {
  auto it = entries_.find(tableId);
  if (it == entries_.end()) return std::nullopt;
  return it->second.key;
}

const DynamicTable* TableGraphNodes::table(Tsid tableId) const {
  auto it = entries_.find(tableId);
  return it == entries_.end() ? nullptr : &it->second.table;
}

NodePositions nodePositionsOf(const ForceGraphController& graph, const TableGraphNodes& tables) {
  NodePositions out;
  for (const auto& n : graph.nodes())
    if (auto id = tables.tableOf(n.key)) out[*id] = Offset{n.position.x, n.position.y};
  return out;
}

int applyNodePositions(ForceGraphController& graph, const TableGraphNodes& tables, const NodePositions& positions) {
  int placed = 0;
  for (const auto& [id, at] : positions) {
    auto key = tables.keyOf(id);
    if (!key) continue;
    graph.setPosition(*key, {at.x, at.y});
    graph.setStatic(*key, true);
    ++placed;
  }
  graph.notify();
  return placed;
}

GraphLayout screenLayout(const ForceGraphController& graph, const TableGraphNodes& tables, double width,
                         double height, std::optional<Tsid> selected) {
  GraphLayout layout;
  const double scale = graph.scale();
  for (const auto& n : graph.nodes()) {
    auto id = tables.tableOf(n.key);
    if (!id) continue;
    auto centre = platform::ui::graphToScreen(n.position, width, height, scale);
    GraphNode box;
    box.tableId = *id;
    box.name = tables.table(*id)->name;
    box.width = n.width * scale;
    box.height = n.height * scale;
    box.x = centre.x - box.width / 2;
    box.y = centre.y - box.height / 2;
    box.selected = selected == *id;
    layout.nodes.push_back(box);
  }
  return layout;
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
