// The directed graph: vertices kept apart by value, edge data sets, removals, and the traversal orders that joins
// and save orders are built from.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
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
template <class Gr>
std::vector<typename Gr::Path> listSearchedPaths(const Gr& g, const std::vector<typename Gr::Vertex>& starts,
                                                 const std::function<bool(const typename Gr::Vertex&)>& isTarget,
                                                 const std::function<bool(const typename Gr::Datum&)>& edgePredicate) {
  using Path = typename Gr::Path;
  using Edge = typename Gr::Edge;
  std::vector<Path> result;
  std::vector<Edge> visited;
  std::deque<Path> queue;
  for (const auto& s : starts)
    if (g.containsVertex(s)) queue.emplace_back(s);
  while (!queue.empty()) {
    Path p = std::move(queue.front());
    queue.pop_front();
    if (const Edge* e = p.lastEdge()) {
      if (std::find(visited.begin(), visited.end(), *e) != visited.end()) continue;
      visited.push_back(*e);
    }
    const auto c = p.current();
    if (isTarget(c)) {
      if (std::find(result.begin(), result.end(), p) == result.end()) result.push_back(std::move(p));
      continue;
    }
    for (const auto& n : g.getNeighbors(c)) {
      auto data = g.getEdgeDataBidirectional(c, n);
      if (edgePredicate && std::none_of(data.begin(), data.end(), edgePredicate)) continue;
      for (const auto& d : data) queue.push_back(p.extend(n, Edge{c, n, d}));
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

// Each vertex in order with its outgoing and incoming neighbours, then every datum in edge-data order.
std::string adjacencyText(const G& g) {
  std::string out;
  for (const auto& v : g.vertices()) {
    out += v + ">";
    for (const auto& n : g.getOutgoingNeighbors(v)) out += n;
    out += "<";
    for (const auto& n : g.getIncomingNeighbors(v)) out += n;
    out += " ";
  }
  out += "|";
  g.forEachDatum([&](const std::string& from, const std::string& to, const std::string& d) {
    out += " " + from + to + ":" + d;
  });
  return out;
}

// Steps: "AB:x" joins A to B with x, "-AB:x" takes x off, "-AB" the whole connection, "-A" the vertex.
void apply(G& g, const std::string& step) {
  const bool remove = step[0] == '-';
  const std::string s = remove ? step.substr(1) : step;
  const auto colon = s.find(':');
  const std::string from = s.substr(0, 1);
  if (s.size() == 1) {
    g.removeVertex(from);
    return;
  }
  const std::string to = s.substr(1, 1);
  if (!remove)
    g.addEdge(from, to, s.substr(colon + 1));
  else if (colon == std::string::npos)
    g.removeEdge(from, to);
  else
    g.removeEdge(from, to, s.substr(colon + 1));
}

TEST(GraphTest, NeighboursAndDataKeepTheOrderTheyCameInAndNeverRepeat) {
  struct Case {
    const char* what;
    std::vector<std::string> steps;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"a connection added twice is one neighbour and one datum",
       {"AB:x", "AB:x"},
       "A>B< B><A | AB:x"},
      {"a second datum joins the same neighbours without repeating them",
       {"AB:x", "AC:y", "AB:z", "AB:x"},
       "A>BC< B><A C><A | AB:x AB:z AC:y"},
      {"neighbours follow the first datum to each, not the latest",
       {"AC:x", "AB:x", "AC:y", "DB:x", "AB:y"},
       "A>CB< C><A B><AD D>B< | AC:x AC:y AB:x AB:y DB:x"},
      {"both directions and a self-loop each count once",
       {"AB:x", "BA:x", "AA:s", "AA:s", "BA:x"},
       "A>BA<BA B>A<A | AB:x AA:s BA:x"},
      {"a connection taken off and made again goes to the end",
       {"AB:x", "AC:x", "-AB", "AB:y", "AB:y"},
       "A>CB< B><A C><A | AC:x AB:y"},
      {"a connection stays while one datum is left, and a datum given again is not repeated",
       {"AB:x", "AB:y", "AC:x", "-AB:x", "AB:y", "AB:x"},
       "A>BC< B><A C><A | AB:y AB:x AC:x"},
      {"the last datum taken off ends the connection",
       {"AB:x", "AC:x", "-AB:x", "AB:x"},
       "A>CB< B><A C><A | AC:x AB:x"},
      {"a vertex removed and joined again comes back once, at the end",
       {"AB:x", "CB:x", "-B", "AB:x", "CB:x", "CB:x"},
       "A>B< C>B< B><AC | AB:x CB:x"},
  };
  for (const auto& c : cases) {
    G g;
    for (const auto& step : c.steps) apply(g, step);
    EXPECT_EQ(adjacencyText(g), c.expected) << c.what;
  }
}

// The graph kept as plain lists, each connection found by a scan: what the hashed graph must match after any
// sequence of additions and removals.
struct ListGraph {
  std::vector<std::string> vertices;
  std::vector<std::pair<std::string, std::vector<std::string>>> outgoing, incoming;
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::vector<std::string>>>>> data;

  template <class P>
  static auto* entry(P& pairs, const std::string& k) {
    auto it = std::find_if(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == k; });
    return it == pairs.end() ? nullptr : &it->second;
  }
  template <class P>
  static auto& slot(P& pairs, const std::string& k) {
    if (auto* e = entry(pairs, k)) return *e;
    pairs.emplace_back(k, typename P::value_type::second_type{});
    return pairs.back().second;
  }
  template <class P>
  static void erase(P& pairs, const std::string& k) {
    std::erase_if(pairs, [&](const auto& p) { return p.first == k; });
  }
  static void once(std::vector<std::string>& list, const std::string& v) {
    if (std::find(list.begin(), list.end(), v) == list.end()) list.push_back(v);
  }
  static void dropFirst(std::vector<std::string>& list, const std::string& v) {
    if (auto it = std::find(list.begin(), list.end(), v); it != list.end()) list.erase(it);
  }

  void add(const std::string& v) {
    if (std::find(vertices.begin(), vertices.end(), v) != vertices.end()) return;
    vertices.push_back(v);
    slot(outgoing, v);
    slot(incoming, v);
  }
  void join(const std::string& f, const std::string& t, const std::string& d) {
    add(f);
    add(t);
    once(slot(outgoing, f), t);
    once(slot(incoming, t), f);
    once(slot(slot(data, f), t), d);
  }
  void cut(const std::string& f, const std::string& t, const std::optional<std::string>& d) {
    auto* targets = entry(data, f);
    if (d && targets)
      if (auto* held = entry(*targets, t)) {
        dropFirst(*held, *d);
        if (!held->empty()) return;
      }
    if (targets) erase(*targets, t);
    if (auto* out = entry(outgoing, f)) dropFirst(*out, t);
    if (auto* in = entry(incoming, t)) dropFirst(*in, f);
  }
  void remove(const std::string& v) {
    if (std::find(vertices.begin(), vertices.end(), v) == vertices.end()) return;
    for (const auto& t : *entry(outgoing, v)) dropFirst(*entry(incoming, t), v);
    erase(data, v);
    erase(outgoing, v);
    for (const auto& s : *entry(incoming, v)) {
      dropFirst(*entry(outgoing, s), v);
      if (auto* targets = entry(data, s)) erase(*targets, v);
    }
    erase(incoming, v);
    std::erase(vertices, v);
  }
  std::string text() const {
    std::string out;
    for (const auto& v : vertices) {
      out += v + ">";
      for (const auto& n : *entry(outgoing, v)) out += n;
      out += "<";
      for (const auto& n : *entry(incoming, v)) out += n;
      out += " ";
    }
    out += "|";
    for (const auto& [f, targets] : data)
      for (const auto& [t, held] : targets)
        for (const auto& d : held) out += " " + f + t + ":" + d;
    return out;
  }
};

TEST(GraphTest, AnySequenceOfChangesLeavesWhatPlainListsWould) {
  std::mt19937 random(8121);
  for (int round = 0; round < 80; ++round) {
    SCOPED_TRACE(round);
    G g;
    ListGraph lists;
    const int vertices = 2 + round % 5;
    std::uniform_int_distribution<int> vertex(0, vertices - 1), datum(0, 2), kind(0, 9), steps(5, 40);
    auto name = [](int v) { return std::string(1, static_cast<char>('A' + v)); };
    for (int s = steps(random); s > 0; --s) {
      const std::string f = name(vertex(random)), t = name(vertex(random)), d = "d" + std::to_string(datum(random));
      const int k = kind(random);
      if (k < 6) {
        g.addEdge(f, t, d);
        lists.join(f, t, d);
      } else if (k == 6) {
        g.removeEdge(f, t, d);
        lists.cut(f, t, d);
      } else if (k == 7) {
        g.removeEdge(f, t);
        lists.cut(f, t, std::nullopt);
      } else if (k == 8) {
        g.removeVertex(f);
        lists.remove(f);
      } else {
        g.addVertex(f);
        lists.add(f);
      }
      ASSERT_EQ(adjacencyText(g), lists.text());
    }
    std::size_t data = 0;
    for (const auto& [f, targets] : lists.data)
      for (const auto& [t, held] : targets) data += held.size();
    EXPECT_EQ(g.edgeCount(), data);
  }
}

// The search reads the graph in place: after each change it must see the graph as it is then, and of paths of
// equal length it must give first the one whose first connection came first, as the list search does.
TEST(GraphTest, PathSearchesFollowTheGraphAsItIsChanged) {
  const auto toD = [](const std::string& v) { return v == "D"; };
  struct Case {
    const char* what;
    std::vector<std::string> steps;
    std::vector<std::string> expected;
  };
  const std::vector<Case> diamond{
      {"two paths of equal length, in the order of the first connections",
       {"AB:x", "AC:y", "BD:x", "CD:y"},
       {"ABD A>B:x B>D:x", "ACD A>C:y C>D:y"}},
      {"a first connection made again goes last, and so does its path", {"-AB", "AB:x"},
       {"ACD A>C:y C>D:y", "ABD A>B:x B>D:x"}},
      {"a removed vertex takes its path with it", {"-C"}, {"ABD A>B:x B>D:x"}},
      {"a connection into the start is walked against its direction, incoming first", {"DA:z"},
       {"AD A>D:z", "ABD A>B:x B>D:x"}},
      {"a second datum is a second path over the same vertices", {"-DA", "BD:w"},
       {"ABD A>B:x B>D:x", "ABD A>B:x B>D:w"}},
  };
  G g;
  for (const auto& c : diamond) {
    for (const auto& step : c.steps) apply(g, step);
    EXPECT_EQ(pathText(g.findConnectedVerticePaths({"A"}, toD)), c.expected) << c.what;
  }

  // Keyed by id: a path starts from the start as it was given, and goes on through the graph's own vertices.
  using Named = std::pair<int, std::string>;
  Graph<Named, std::string, int> byId([](const Named& v) { return v.first; });
  byId.addEdge({1, "one"}, {2, "two"}, "12");
  byId.addEdge({3, "three"}, {2, "second"}, "32");
  auto found = byId.findConnectedVerticePaths({{1, "asked"}}, [](const Named& v) { return v.first == 3; });
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].vertices, (std::vector<Named>{{1, "asked"}, {2, "two"}, {3, "three"}}));
  EXPECT_EQ(found[0].edges.at(0).from, (Named{1, "asked"}));
  EXPECT_EQ(found[0].edges.at(1).to, (Named{3, "three"}));

  // One graph changed step by step and searched after every step.
  std::mt19937 random(4181);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    G h;
    const int vertices = 3 + round % 5;
    std::uniform_int_distribution<int> vertex(0, vertices - 1), datum(0, 2), kind(0, 9), steps(5, 30);
    auto name = [](int v) { return std::string(1, static_cast<char>('A' + v)); };
    auto notD0 = [](const std::string& d) { return d != "d0"; };
    for (int s = steps(random); s > 0; --s) {
      const std::string f = name(vertex(random)), t = name(vertex(random)), d = "d" + std::to_string(datum(random));
      const int k = kind(random);
      const std::string step = k < 6 ? f + t + ":" + d : k == 6 ? "-" + f + t + ":" + d : k == 7 ? "-" + f + t : "-" + f;
      apply(h, step);
      const std::vector<std::string> starts{name(vertex(random)), name(vertex(random))};
      const std::string goal = name(vertex(random));
      auto isGoal = [goal](const std::string& v) { return v == goal; };
      for (const auto& predicate : std::vector<std::function<bool(const std::string&)>>{{}, notD0}) {
        EXPECT_EQ(pathText(h.findConnectedVerticePaths(starts, isGoal, predicate)),
                  pathText(listSearchedPaths(h, starts, isGoal, predicate)));
      }
    }
  }
}

// The reach of the start that runs out first, going through no other start, over connections whose data pass.
TEST(GraphTest, TheSmallestReachStopsAtTheOtherStarts) {
  // A team T with players P, Q, R and S; P, Q and S with loads; a figure on one of P's loads.
  const std::vector<std::string> team{"PT:team",   "QT:team",   "RT:team",   "ST:team",
                                      "LP:player", "MP:player", "NQ:player", "KS:player", "FL:load"};
  struct Case {
    const char* what;
    std::vector<std::string> starts;
    std::function<bool(const std::string&)> predicate;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"a player's side ends at the team, which is a start", {"T", "P"}, {}, "FLMPT"},
      {"the order of the starts does not matter", {"P", "T"}, {}, "FLMPT"},
      {"a start alone reaches all it is joined to", {"Q"}, {}, "FKLMNPQRST"},
      {"only the connections that pass are walked", {"Q"}, [](const std::string& d) { return d != "team"; }, "NQ"},
      {"unknown starts are left out", {"Z", "R", "T"}, {}, "RT"},
      {"no known start, no reach", {"Z"}, {}, ""},
  };
  G g;
  for (const auto& step : team) apply(g, step);
  for (const auto& c : cases) {
    const auto reach = g.smallestReach(c.starts, c.predicate);
    std::string keys;
    for (const auto& k : reach) keys += k;
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, c.expected) << c.what;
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
