// The directed graph: vertices kept apart by value, edge data sets, removals, and the traversal orders that joins
// and save orders are built from.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <random>

#include "veltra/persistence/utils/graph.h"

namespace veltra::persistence {
namespace {

// Vertices whose hashes all collide: only their values tell them apart.
struct Clash {
  int id;
  friend bool operator==(const Clash&, const Clash&) = default;
};

}  // namespace
}  // namespace veltra::persistence

template <>
struct std::hash<veltra::persistence::Clash> {
  std::size_t operator()(const veltra::persistence::Clash&) const noexcept { return 7; }
};

namespace veltra::persistence {
namespace {

using G = Graph<std::string, std::string>;

std::vector<std::string> pathText(const std::vector<G::Path>& paths) {
  std::vector<std::string> out;
  for (const auto& p : paths) {
    std::string s;
    for (const auto& v : p.vertices) s += v;
    for (const auto& e : p.edges) s += " " + e.from + ">" + e.to + ":" + e.data;
    out.push_back(s);
  }
  return out;
}

TEST(GraphTest, VerticesWithCollidingHashesStayApart) {
  Graph<Clash, int> g;
  g.addEdge(Clash{1}, Clash{2}, 10);
  g.addVertex(Clash{3});
  ASSERT_EQ(g.vertexCount(), 3u);
  EXPECT_EQ(g.getOutgoingNeighbors(Clash{1}), std::vector<Clash>{Clash{2}});
  EXPECT_TRUE(g.getOutgoingNeighbors(Clash{3}).empty()) << "the edge must not attach to a vertex with an equal hash";

  // A caller that identifies vertices by an id merges the vertices that share it.
  Graph<std::pair<int, std::string>, int, int> byId([](const auto& v) { return v.first; });
  byId.addVertex({1, "first"});
  byId.addVertex({1, "second"});
  byId.addVertex({1, "third"}, [](const auto& existing, const auto& later) {
    return std::pair<int, std::string>{existing.first, existing.second + "+" + later.second};
  });
  ASSERT_EQ(byId.vertexCount(), 1u);
  EXPECT_EQ(byId.vertices()[0].second, "first+third");
}

TEST(GraphTest, ConnectionsHoldSetsOfDataAndGoWithTheirLastDatum) {
  G g;
  g.addEdge("A", "B", "d1");
  g.addEdge("A", "B", "d1");
  g.addEdge("A", "B", "d2");
  EXPECT_EQ(g.getEdgeData("A", "B"), (std::vector<std::string>{"d1", "d2"}));
  EXPECT_EQ(g.getOutgoingNeighbors("A"), std::vector<std::string>{"B"});
  EXPECT_EQ(g.getIncomingNeighbors("B"), std::vector<std::string>{"A"});

  g.removeEdge("A", "B", std::string("d1"));
  EXPECT_EQ(g.getOutgoingNeighbors("A"), std::vector<std::string>{"B"}) << "one datum left: the connection stays";
  g.removeEdge("A", "B", std::string("d2"));
  EXPECT_TRUE(g.getOutgoingNeighbors("A").empty());
  EXPECT_TRUE(g.getIncomingNeighbors("B").empty());

  g.addEdge("A", "B", "d1");
  g.addEdge("A", "B", "d2");
  g.removeEdge("A", "B");
  EXPECT_TRUE(g.getEdgeData("A", "B").empty());
  EXPECT_TRUE(g.getIncomingNeighbors("B").empty());

  // Unknown vertices and connections change nothing.
  auto before = g.toString();
  g.removeVertex("Z");
  g.removeEdge("B", "A");
  g.removeEdge("A", "Z", std::string("d9"));
  EXPECT_EQ(g.toString(), before);
}

TEST(GraphTest, RemovingVerticesKeepsBothAdjacenciesInStep) {
  G g;
  g.addEdge("A", "B", "ab");
  g.addEdge("B", "C", "bc");
  g.addEdge("C", "A", "ca");
  g.addEdge("D", "B", "db");
  g.removeVertex("B");
  EXPECT_EQ(g.vertices(), (std::vector<std::string>{"A", "C", "D"}));
  EXPECT_TRUE(g.getOutgoingNeighbors("A").empty());
  EXPECT_TRUE(g.getOutgoingNeighbors("D").empty());
  EXPECT_TRUE(g.getIncomingNeighbors("C").empty());
  EXPECT_EQ(g.getAllEdgeData(), std::vector<std::string>{"ca"});
  EXPECT_EQ(g.toString(), "{adjacency: {A: [], C: [A], D: []}, edges: 1}");

  g.removeIf([](const std::string& v) { return v != "D"; });
  EXPECT_EQ(g.vertices(), std::vector<std::string>{"D"});
  EXPECT_EQ(g.edgeCount(), 0u);

  G h;
  h.addEdge("A", "B", "keep");
  h.addEdge("A", "C", "drop");
  h.addEdge("C", "B", "drop");
  h.removeEdgeIf([](const std::string& d) { return d == "drop"; });
  EXPECT_EQ(h.getAllEdgeData(), std::vector<std::string>{"keep"});
  EXPECT_TRUE(h.getOutgoingNeighbors("C").empty());
}

TEST(GraphTest, TopologicalOrderPutsSinksFirstAndLeavesCyclesOut) {
  G g;
  g.addEdge("a", "b", "1");
  g.addEdge("b", "c", "2");
  EXPECT_EQ(g.topologicalSort(), (std::vector<std::string>{"c", "b", "a"}));
  g.addEdge("c", "a", "3");
  EXPECT_TRUE(g.topologicalSort().empty());

  G loop;
  loop.addEdge("s", "s", "self");
  loop.addEdge("t", "u", "x");
  EXPECT_EQ(loop.topologicalSort(), (std::vector<std::string>{"u", "t"}));
  EXPECT_EQ(loop.getNeighbors("s"), (std::vector<std::string>{"s", "s"}));
}

TEST(GraphTest, AllEdgeDataFollowsTheSourcesFirstEdges) {
  G g;
  g.addVertex("A");
  g.addVertex("B");
  g.addEdge("B", "A", "ba");
  g.addEdge("A", "B", "ab");
  g.addEdge("B", "C", "bc");
  EXPECT_EQ(g.getAllEdgeData(), (std::vector<std::string>{"ba", "bc", "ab"}));
  EXPECT_EQ(g.getEdgeDataBidirectional("A", "B"), (std::vector<std::string>{"ab", "ba"}));
}

TEST(GraphTest, PathSearchesWalkBothWaysInTheirOrder) {
  G g;
  g.addEdge("A", "B", "d1");
  g.addEdge("C", "A", "d2");
  auto all = [](const std::string&) { return true; };
  // The exact order of the enumeration, and no path visits a vertex twice.
  auto paths = g.findPathsWhereAllEdgesMatch(all, {"A", "Z"});
  EXPECT_EQ(pathText(paths), (std::vector<std::string>{"A", "AC A>C:d2", "AB A>B:d1"}));
  G cycle = g;
  cycle.addEdge("B", "C", "d3");
  for (const auto& p : cycle.findPathsWhereAllEdgesMatch(all, {"A"})) {
    auto v = p.vertices;
    std::sort(v.begin(), v.end());
    EXPECT_EQ(std::adjacent_find(v.begin(), v.end()), v.end()) << p.toString();
  }

  auto none = g.findPathsWhereAllEdgesMatch([](const std::string& d) { return d == "d1"; }, {"C"});
  EXPECT_EQ(pathText(none), std::vector<std::string>{"C"});

  // A start that is itself a target gives only its own path.
  auto found = g.findConnectedVerticePaths({"A"}, [](const std::string& v) { return v == "A" || v == "B"; });
  EXPECT_EQ(pathText(found), std::vector<std::string>{"A"});
  auto toB = g.findConnectedVerticePaths({"C"}, [](const std::string& v) { return v == "B"; });
  EXPECT_EQ(pathText(toB), std::vector<std::string>{"CAB C>A:d2 A>B:d1"});
  auto filtered = g.findConnectedVerticePaths({"C"}, [](const std::string& v) { return v == "B"; },
                                              [](const std::string& d) { return d != "d2"; });
  EXPECT_TRUE(filtered.empty());

  // Cycles end: every edge is expanded once.
  auto cyclic = cycle.findConnectedVerticePaths({"A"}, [](const std::string& v) { return v == "none"; });
  EXPECT_TRUE(cyclic.empty());
}

// The connected-path search as it was first written: every travelled edge kept in one list and searched whole.
std::vector<G::Path> listSearchedPaths(const G& g, const std::vector<std::string>& starts,
                                       const std::function<bool(const std::string&)>& isTarget,
                                       const std::function<bool(const std::string&)>& edgePredicate) {
  std::vector<G::Path> result;
  std::vector<G::Edge> visited;
  std::deque<G::Path> queue;
  for (const auto& s : starts)
    if (g.containsVertex(s)) queue.emplace_back(s);
  while (!queue.empty()) {
    G::Path p = std::move(queue.front());
    queue.pop_front();
    if (const G::Edge* e = p.lastEdge()) {
      if (std::find(visited.begin(), visited.end(), *e) != visited.end()) continue;
      visited.push_back(*e);
    }
    const std::string& c = p.current();
    if (isTarget(c)) {
      if (std::find(result.begin(), result.end(), p) == result.end()) result.push_back(std::move(p));
      continue;
    }
    for (const auto& n : g.getNeighbors(c)) {
      auto data = g.getEdgeDataBidirectional(c, n);
      if (edgePredicate && std::none_of(data.begin(), data.end(), edgePredicate)) continue;
      for (const auto& d : data) queue.push_back(p.extend(n, G::Edge{c, n, d}));
    }
  }
  return result;
}

// Graphs with parallel data, both directions, self-loops, shared data names and cycles: the hashed search finds
// the paths the list search finds, in the same order.
TEST(GraphTest, ConnectedPathsAreThoseTheListSearchFinds) {
  std::mt19937 random(20260);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    G g;
    const int vertices = 2 + round % 7;
    std::uniform_int_distribution<int> vertex(0, vertices - 1), datum(0, 3), edges(1, 3 * vertices);
    auto name = [](int v) { return std::string(1, static_cast<char>('A' + v)); };
    for (int v = 0; v < vertices; ++v) g.addVertex(name(v));
    for (int e = edges(random); e > 0; --e) g.addEdge(name(vertex(random)), name(vertex(random)), "d" + std::to_string(datum(random)));
    const std::vector<std::string> starts{name(vertex(random)), name(vertex(random)), "Z"};
    const std::string goal = name(vertex(random));
    auto isGoal = [goal](const std::string& v) { return v == goal; };
    auto isLast = [vertices, name](const std::string& v) { return v == name(vertices - 1) || v == "none"; };
    auto notD0 = [](const std::string& d) { return d != "d0"; };
    for (const auto& [target, predicate] :
         std::vector<std::pair<std::function<bool(const std::string&)>, std::function<bool(const std::string&)>>>{
             {isGoal, {}}, {isLast, {}}, {isGoal, notD0}, {[](const std::string&) { return false; }, {}}}) {
      auto found = g.findConnectedVerticePaths(starts, target, predicate);
      EXPECT_EQ(pathText(found), pathText(listSearchedPaths(g, starts, target, predicate)));
    }
  }
}

TEST(GraphTest, MapAndMergeCarryEveryDatum) {
  G g;
  g.addEdge("a", "b", "1");
  g.addEdge("b", "c", "2");
  auto upper = g.map([](const std::string& v) { return std::string(1, static_cast<char>(std::toupper(v[0]))); });
  EXPECT_EQ(upper.vertices(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(upper.getEdgeData("B", "C"), std::vector<std::string>{"2"});

  G into;
  into.addEdge("a", "x", "0");
  into.mergeInto(g);
  EXPECT_EQ(into.vertices(), (std::vector<std::string>{"a", "x", "b", "c"}));
  EXPECT_EQ(into.getAllEdgeData(), (std::vector<std::string>{"0", "1", "2"}));

  GraphPath<std::string, std::string> p("a");
  auto q = p.extend("b", {"a", "b", "1"});
  EXPECT_EQ(p.vertices.size(), 1u);
  EXPECT_EQ(q.current(), "b");
  EXPECT_EQ(p.lastEdge(), nullptr);
  EXPECT_EQ(q.toString(), "GraphPath(vertices: [a, b], edges: [GraphEdge(from: a, to: b, data: 1)])");
}

}  // namespace
}  // namespace veltra::persistence
