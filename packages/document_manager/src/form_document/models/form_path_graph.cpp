#include "veltra/document_manager/form_document/models/form_path_graph.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <set>

namespace veltra::document_manager {

namespace {

using persistence::RelationType;
using TablePtr = DataSourceTablePtr;

struct PathBuilder {
  const TableGraph& schema;
  TablePtr root;
  std::vector<TablePtr> reachable;
  std::set<Tsid> isReachable;
  std::map<Tsid, std::int64_t> minDepth;
  TableGraph oriented{[](const TablePtr& t) { return t->id(); }};

  std::int64_t depth(Tsid t) const {
    auto it = minDepth.find(t);
    return it == minDepth.end() ? 0 : it->second;
  }

  void findReachable() {
    std::vector<TablePtr> starts;
    for (const auto& t : schema.vertices()) {
      if (schema.getIncomingNeighbors(t).empty()) starts.push_back(t);
    }
    if (std::none_of(starts.begin(), starts.end(), [&](const TablePtr& t) { return t->id() == root->id(); })) {
      starts.push_back(root);
    }
    std::function<void(const TablePtr&)> dfs = [&](const TablePtr& t) {
      if (!isReachable.insert(t->id()).second) return;
      reachable.push_back(t);
      for (const auto& next : schema.getOutgoingNeighbors(t)) dfs(next);
    };
    for (const auto& start : starts) dfs(start);
  }

  // Breadth-first over both directions through reachable tables.
  void computeMinDepths() {
    std::deque<TablePtr> queue{root};
    minDepth[root->id()] = 0;
    while (!queue.empty()) {
      TablePtr t = queue.front();
      queue.pop_front();
      for (const auto& n : schema.getNeighbors(t)) {
        if (!isReachable.count(n->id()) || minDepth.count(n->id())) continue;
        minDepth[n->id()] = minDepth[t->id()] + 1;
        queue.push_back(n);
      }
    }
  }

  bool reachesRootWithout(const TablePtr& from, const TablePtr& avoided) const {
    if (from->id() == root->id()) return true;
    std::set<Tsid> seen{from->id()};
    std::deque<TablePtr> queue{from};
    while (!queue.empty()) {
      TablePtr t = queue.front();
      queue.pop_front();
      for (const auto& n : schema.getNeighbors(t)) {
        if (n->id() == avoided->id() || !isReachable.count(n->id())) continue;
        if (n->id() == root->id()) return true;
        if (seen.insert(n->id()).second) queue.push_back(n);
      }
    }
    return false;
  }

  void buildOriented() {
    for (const auto& t : reachable) oriented.addVertex(t);
    for (const auto& c : reachable) {
      for (const auto& i : schema.getOutgoingNeighbors(c)) {
        if (!isReachable.count(i->id())) continue;
        for (const auto& r : schema.getEdgeData(c, i)) {
          bool forward = true;  // from c to i
          std::int64_t dc = depth(c->id()), di = depth(i->id());
          if (c->id() == root->id()) {
            forward = true;
          } else if (i->id() == root->id()) {
            forward = false;
          } else if (dc < di) {
            forward = true;
          } else if (dc > di) {
            forward = r.relationType != RelationType::manyToOne && reachesRootWithout(c, i);
          } else if (r.relationType == RelationType::manyToOne) {
            forward = r.sourceTableId != c->id();
          } else if (r.relationType == RelationType::oneToMany) {
            forward = r.sourceTableId == c->id();
          }
          if (forward) {
            oriented.addEdge(c, i, r);
          } else {
            oriented.addEdge(i, c, r);
          }
        }
      }
    }
  }

  std::map<Tsid, std::int64_t> computeMaxDepths() const {
    std::map<Tsid, std::int64_t> maxDepth{{root->id(), 0}};
    std::set<Tsid> chain;
    std::function<void(const TablePtr&)> visit = [&](const TablePtr& t) {
      if (maxDepth.count(t->id()) || chain.count(t->id())) return;
      chain.insert(t->id());
      auto parents = oriented.getIncomingNeighbors(t);
      std::int64_t largest = -1;
      for (const auto& p : parents) {
        visit(p);
        auto it = maxDepth.find(p->id());
        largest = std::max(largest, it == maxDepth.end() ? 0 : it->second);
      }
      chain.erase(t->id());
      maxDepth[t->id()] = parents.empty() ? 0 : 1 + largest;
    };
    for (const auto& t : reachable) visit(t);
    return maxDepth;
  }
};

struct Pair {
  std::size_t path;  // index into the made paths
  DataSourceRelation relation;
};

std::string rootNotFound(const TableGraph& schema, Tsid rootId) {
  std::string out = "Root table with id " + rootId.toString() + " not found in graph. Available tables: ";
  bool first = true;
  for (const auto& t : schema.vertices()) {
    if (!first) out += ", ";
    first = false;
    out += t->name() + " (" + t->id().toString() + ")";
  }
  return out;
}

}  // namespace

FormPathGraph toFormPathGraph(const TableGraph& schema, Tsid rootTableId) {
  TablePtr root;
  for (const auto& t : schema.vertices()) {
    if (t->id() == rootTableId) {
      root = t;
      break;
    }
  }
  if (!root) throw std::invalid_argument(rootNotFound(schema, rootTableId));

  PathBuilder b{schema, root, {}, {}, {}};
  b.findReachable();
  b.computeMinDepths();
  b.buildOriented();
  auto maxDepth = b.computeMaxDepths();
  std::vector<TablePtr> order = b.reachable;
  std::stable_sort(order.begin(), order.end(), [&](const TablePtr& x, const TablePtr& y) {
    std::int64_t dx = maxDepth[x->id()], dy = maxDepth[y->id()];
    if (dx != dy) return dx < dy;
    return x->id().toString() < y->id().toString();
  });

  std::vector<FormPath> paths{FormPath(0, std::nullopt, root)};
  std::vector<std::pair<std::size_t, std::pair<std::size_t, DataSourceRelation>>> edges;  // to, (from, relation)
  std::map<Tsid, std::vector<std::size_t>> pathsOf{{root->id(), {0}}};
  std::int64_t counter = 0;
  for (const auto& t : order) {
    if (t->id() == root->id()) continue;
    std::vector<std::vector<Pair>> parents;
    bool ramification = false;
    for (const auto& p : b.oriented.getIncomingNeighbors(t)) {
      auto own = pathsOf.find(p->id());
      if (own == pathsOf.end()) continue;
      auto relations = b.oriented.getEdgeData(p, t);
      if (relations.size() >= 2) ramification = true;
      std::vector<Pair> pairs;
      for (std::size_t path : own->second) {
        for (const auto& r : relations) pairs.push_back({path, r});
      }
      if (!pairs.empty()) parents.push_back(std::move(pairs));
    }
    if (parents.empty()) continue;
    std::size_t longest = 0;
    for (const auto& pairs : parents) {
      for (const auto& pair : pairs) longest = std::max(longest, paths[pair.path].path.size());
    }
    std::vector<std::vector<Pair>> kept;
    for (auto& pairs : parents) {
      std::vector<Pair> longOnes;
      for (auto& pair : pairs) {
        if (paths[pair.path].path.size() == longest) longOnes.push_back(pair);
      }
      if (!longOnes.empty()) kept.push_back(std::move(longOnes));
    }
    // First parent slowest, last fastest.
    std::vector<std::vector<Pair>> combinations{{}};
    for (const auto& pairs : kept) {
      std::vector<std::vector<Pair>> next;
      for (const auto& combination : combinations) {
        for (const auto& pair : pairs) {
          auto longer = combination;
          longer.push_back(pair);
          next.push_back(std::move(longer));
        }
      }
      combinations = std::move(next);
    }
    if (ramification) ++counter;
    std::vector<std::size_t> made;
    for (const auto& combination : combinations) {
      const Pair& first = combination.front();
      auto steps = paths[first.path].path;
      steps.push_back({t->id(), first.relation.id});
      std::optional<std::vector<std::pair<std::string, Tsid>>> parentCombination;
      if (combination.size() >= 2) {
        parentCombination.emplace();
        for (const auto& pair : combination) parentCombination->emplace_back(paths[pair.path].id(), pair.relation.id);
        std::stable_sort(parentCombination->begin(), parentCombination->end(),
                         [](const auto& x, const auto& y) { return x.first < y.first; });
      }
      paths.emplace_back(counter, ramification ? std::optional<DataSourceRelation>(first.relation) : std::nullopt, t,
                         std::move(steps), std::move(parentCombination));
      made.push_back(paths.size() - 1);
      for (const auto& pair : combination) edges.push_back({paths.size() - 1, {pair.path, pair.relation}});
    }
    // Paths that differ only in their parent combination would share an id: theirs name the combination.
    std::map<std::string, std::vector<std::size_t>> byId;
    for (std::size_t m : made) byId[paths[m].id()].push_back(m);
    for (const auto& [id, same] : byId) {
      if (same.size() < 2) continue;
      for (std::size_t m : same) paths[m].idWithCombination = true;
    }
    pathsOf[t->id()] = std::move(made);
  }

  FormPathGraph graph([](const FormPath& p) { return p.id(); });
  for (const auto& p : paths) graph.addVertex(p);
  for (const auto& [to, from] : edges) graph.addEdge(paths[from.first], paths[to], from.second);
  return graph;
}

FormPathColumns toFormPathColumns(
    const std::vector<std::pair<DataSourceTablePtr, std::vector<DataSourceColumnPtr>>>& columnsByTable,
    const FormPathGraph& graph) {
  FormPathColumns out;
  for (const auto& path : graph.vertices()) {
    std::vector<DataSourceColumnPtr> columns;
    for (const auto& [table, chosen] : columnsByTable) {
      if (table->id() == path.tableId()) {
        columns = chosen;
        break;
      }
    }
    out.emplace_back(path, std::move(columns));
  }
  return out;
}

}  // namespace veltra::document_manager
