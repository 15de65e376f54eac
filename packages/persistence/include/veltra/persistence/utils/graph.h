#pragma once
// A small directed graph whose connections carry sets of data (the relations that join two tables, the links
// between rows). Vertices are identified by a key; by default the key is the vertex value itself, so two
// different vertices never merge because their hashes collide. Callers that identify vertices by an id pass a
// key extractor that gives it. Every container keeps insertion order: joins, paths and save orders are built
// from the traversal orders.

#include <algorithm>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace veltra::persistence {

// A graph that cannot be ordered because of a cycle (raised by callers of topologicalSort).
class CycleGraphException : public std::exception {
 public:
  const char* what() const noexcept override { return "CycleGraphException"; }
};

namespace graph_detail {

// An insertion-ordered map; erasing costs time proportional to its size, which suits the small graphs here.
template <class K, class V>
class OrderedMap {
 public:
  bool contains(const K& k) const { return index_.count(k) != 0; }
  V* find(const K& k) {
    auto it = index_.find(k);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  const V* find(const K& k) const {
    auto it = index_.find(k);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  V& at(const K& k) {
    if (V* v = find(k)) return *v;
    throw std::out_of_range("no such key");
  }
  const V& at(const K& k) const {
    if (const V* v = find(k)) return *v;
    throw std::out_of_range("no such key");
  }
  // The value under k, added at the end when new.
  V& operator[](const K& k) {
    auto [it, added] = index_.try_emplace(k, entries_.size());
    if (!added) return entries_[it->second].second;
    try {
      entries_.emplace_back(k, V{});
    } catch (...) {
      index_.erase(it);
      throw;
    }
    return entries_.back().second;
  }
  void set(const K& k, V v) { (*this)[k] = std::move(v); }
  void erase(const K& k) {
    auto it = index_.find(k);
    if (it == index_.end()) return;
    std::size_t at = it->second;
    index_.erase(it);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
    for (std::size_t i = at; i < entries_.size(); ++i) index_[entries_[i].first] = i;
  }
  // The place of k among the entries, or npos; places hold until the next erase.
  std::size_t indexOf(const K& k) const {
    auto it = index_.find(k);
    return it == index_.end() ? npos : it->second;
  }
  const std::pair<K, V>& entryAt(std::size_t at) const { return entries_[at]; }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  auto begin() { return entries_.begin(); }
  auto end() { return entries_.end(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  std::vector<std::pair<K, V>> entries_;
  std::unordered_map<K, std::size_t> index_;
};

template <class T>
void removeFirst(std::vector<T>& list, const T& value) {
  auto it = std::find(list.begin(), list.end(), value);
  if (it != list.end()) list.erase(it);
}

template <class T>
void appendUnique(std::vector<T>& list, const T& value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

template <class T>
std::string text(const T& value) {
  if constexpr (std::is_convertible_v<const T&, std::string>) {
    return std::string(value);
  } else if constexpr (requires(const T& v) { v.toString(); }) {
    return value.toString();
  } else if constexpr (requires(const T& v) { toString(v); }) {
    return toString(value);
  } else {
    std::ostringstream out;
    out << value;
    return out.str();
  }
}

template <class T>
std::string listText(const std::vector<T>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ", ";
    out += text(values[i]);
  }
  return out + "]";
}

}  // namespace graph_detail

template <class V, class E>
struct GraphEdge {
  V from;
  V to;
  E data;

  friend bool operator==(const GraphEdge& a, const GraphEdge& b) {
    return a.from == b.from && a.to == b.to && a.data == b.data;
  }
  std::string toString() const {
    return "GraphEdge(from: " + graph_detail::text(from) + ", to: " + graph_detail::text(to) +
           ", data: " + graph_detail::text(data) + ")";
  }
};

template <class V, class E>
struct GraphPath {
  std::vector<V> vertices;  // at least one
  std::vector<GraphEdge<V, E>> edges;

  explicit GraphPath(V start) : vertices{std::move(start)} {}
  GraphPath(std::vector<V> vertices, std::vector<GraphEdge<V, E>> edges)
      : vertices(std::move(vertices)), edges(std::move(edges)) {}

  // A new path; this one is left as it is.
  GraphPath extend(V vertex, GraphEdge<V, E> edge) const {
    GraphPath next = *this;
    next.vertices.push_back(std::move(vertex));
    next.edges.push_back(std::move(edge));
    return next;
  }
  const GraphEdge<V, E>* lastEdge() const { return edges.empty() ? nullptr : &edges.back(); }
  const V& current() const { return vertices.back(); }

  friend bool operator==(const GraphPath& a, const GraphPath& b) {
    return a.vertices == b.vertices && a.edges == b.edges;
  }
  std::string toString() const {
    return "GraphPath(vertices: " + graph_detail::listText(vertices) + ", edges: " + graph_detail::listText(edges) +
           ")";
  }
};

template <class V, class E, class K = V>
class Graph {
 public:
  using Vertex = V;
  using Datum = E;
  using Key = K;
  using Edge = GraphEdge<V, E>;
  using Path = GraphPath<V, E>;
  using KeyExtractor = std::function<K(const V&)>;

  Graph() requires std::is_convertible_v<const V&, K> : keyExtractor_([](const V& v) { return K(v); }) {}
  explicit Graph(KeyExtractor keyExtractor) : keyExtractor_(std::move(keyExtractor)) {}

  K keyOf(const V& v) const { return keyExtractor_(v); }
  const KeyExtractor& keyExtractor() const { return keyExtractor_; }

  // In insertion order; a copy, so that a caller may remove vertices while it walks them.
  std::vector<V> vertices() const {
    std::vector<V> out;
    out.reserve(vertices_.size());
    for (const auto& [k, v] : vertices_) out.push_back(v);
    return out;
  }
  std::size_t vertexCount() const { return vertices_.size(); }

  // A known key keeps its vertex, or takes onDuplicate(existing, new) with its connections kept.
  void addVertex(const V& v, const std::function<V(const V&, const V&)>& onDuplicate = {}) {
    K k = keyOf(v);
    if (V* existing = vertices_.find(k)) {
      if (onDuplicate) *existing = onDuplicate(*existing, v);
      return;
    }
    addNewVertex(k, v);
  }

  void addEdge(const V& from, const V& to, const E& datum) {
    const K f = keyOf(from), t = keyOf(to);
    if (!vertices_.contains(f)) addNewVertex(f, from);
    if (!vertices_.contains(t)) addNewVertex(t, to);
    // Two vertices are neighbours exactly when data joins them, so the data's index tells whether the connection
    // is new: a scan of the neighbour lists made linking a row that thousands share (a record's root) slow.
    auto& targets = edgeData_[f];
    if (auto* data = targets.find(t)) {
      graph_detail::appendUnique(*data, datum);
      return;
    }
    outgoing_.at(f).push_back(t);
    incoming_.at(t).push_back(f);
    targets[t].push_back(datum);
  }

  bool containsVertex(const V& v) const { return outgoing_.contains(keyOf(v)); }

  std::vector<V> getOutgoingNeighbors(const V& v) const { return verticesOf(outgoing_.find(keyOf(v))); }
  std::vector<V> getIncomingNeighbors(const V& v) const { return verticesOf(incoming_.find(keyOf(v))); }
  // Incoming, then outgoing: a vertex joined both ways, or to itself, appears twice.
  std::vector<V> getNeighbors(const V& v) const {
    auto out = getIncomingNeighbors(v);
    auto more = getOutgoingNeighbors(v);
    out.insert(out.end(), more.begin(), more.end());
    return out;
  }

  std::vector<E> getEdgeData(const V& from, const V& to) const { return dataOf(keyOf(from), keyOf(to)); }
  std::vector<E> getEdgeDataBidirectional(const V& a, const V& b) const {
    auto out = getEdgeData(a, b);
    auto back = getEdgeData(b, a);
    out.insert(out.end(), back.begin(), back.end());
    return out;
  }
  // Sources in the order they received their first edge, then targets and data in insertion order.
  std::vector<E> getAllEdgeData() const {
    std::vector<E> out;
    for (const auto& [s, targets] : edgeData_)
      for (const auto& [t, data] : targets) out.insert(out.end(), data.begin(), data.end());
    return out;
  }
  std::size_t edgeCount() const {
    std::size_t n = 0;
    for (const auto& [s, targets] : edgeData_)
      for (const auto& [t, data] : targets) n += data.size();
    return n;
  }

  void removeVertex(const V& v) { removeKey(keyOf(v)); }

  void removeIf(const std::function<bool(const V&)>& test) {
    std::vector<K> doomed;
    for (const auto& [k, v] : vertices_)
      if (test(v)) doomed.push_back(k);
    for (const auto& k : doomed) removeKey(k);
  }

  // Without a datum the whole connection goes; with one, the connection goes when its last datum does.
  void removeEdge(const V& from, const V& to, const std::optional<E>& datum = std::nullopt) {
    removeEdgeByKeys(keyOf(from), keyOf(to), datum);
  }

  void removeEdgeIf(const std::function<bool(const E&)>& test) {
    struct Doomed {
      E datum;
      K source;
      K target;
    };
    std::vector<Doomed> doomed;
    for (const auto& [s, targets] : edgeData_)
      for (const auto& [t, data] : targets)
        for (const auto& d : data)
          if (test(d)) doomed.push_back({d, s, t});
    for (const auto& d : doomed) removeEdgeByKeys(d.source, d.target, d.datum);
  }

  // Sinks first: every vertex comes after all of its targets. Vertices on or above a cycle are left out.
  std::vector<V> topologicalSort() const {
    std::unordered_map<K, std::size_t> counts;
    std::deque<K> queue;
    for (const auto& [k, targets] : outgoing_) {
      counts[k] = targets.size();
      if (targets.empty()) queue.push_back(k);
    }
    std::vector<V> result;
    while (!queue.empty()) {
      K k = queue.front();
      queue.pop_front();
      result.push_back(vertices_.at(k));
      for (const auto& s : incoming_.at(k))
        if (--counts[s] == 0) queue.push_back(s);
    }
    return result;
  }

  // Breadth first from the starts to the vertices that pass the target test, over connections in either
  // direction; edges are recorded in the direction of travel and each is expanded once.
  std::vector<Path> findConnectedVerticePaths(const std::vector<V>& starts, const std::function<bool(const V&)>& isTarget,
                                              const std::function<bool(const E&)>& edgePredicate = {}) const {
    // Each step is kept once with the step it came from, and paths are put together only for the targets reached:
    // copying the path, the neighbours and the data at every step made an import's searches the bulk of its work.
    // Vertices are named by their place, so a travelled edge (its ends and its datum's first place among the data
    // between them; equal data share one place) is three numbers.
    constexpr std::size_t none = graph_detail::OrderedMap<K, V>::npos;
    struct Step {
      std::size_t from;  // the step before, or none for a start
      std::size_t vertex;
      const V* value;  // a start's own value, else the graph's
      const E* datum;  // null for a start
    };
    struct Visit {
      std::size_t from;
      std::size_t to;
      std::size_t datum;
      bool operator==(const Visit&) const = default;
    };
    struct VisitHash {
      std::size_t operator()(const Visit& v) const {
        std::size_t h = v.from;
        h ^= v.to + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        h ^= v.datum + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        return h;
      }
    };
    std::vector<Step> steps;
    for (const auto& s : starts)
      if (const std::size_t at = vertices_.indexOf(keyOf(s)); at != none) steps.push_back({none, at, &s, nullptr});
    // The steps are the queue. A step is taken when no earlier one travelled its edge, which is what checking it
    // when it comes out of the queue would decide, with fewer steps kept.
    std::unordered_set<Visit, VisitHash> visited;
    std::vector<Path> result;
    std::vector<const E*> data;
    for (std::size_t at = 0; at < steps.size(); ++at) {
      const Step step = steps[at];
      if (isTarget(*step.value)) {
        // A path that travelled ends with an edge travelled once only, so it is new; only starts can repeat. A scan
        // of the results made an import of a few hundred rows cubic.
        if (step.datum)
          result.push_back(pathTo(steps, at));
        else
          addUnique(result, pathTo(steps, at));
        continue;
      }
      const K& ck = vertices_.entryAt(step.vertex).first;
      const auto* forward = edgeData_.find(ck);
      // Incoming, then outgoing, as getNeighbors gives them.
      for (const auto* neighbours : {incoming_.find(ck), outgoing_.find(ck)}) {
        if (!neighbours) continue;
        for (const K& nk : *neighbours) {
          data.clear();
          if (forward)
            if (const auto* there = forward->find(nk))
              for (const auto& d : *there) data.push_back(&d);
          if (const auto* backward = edgeData_.find(nk))
            if (const auto* back = backward->find(ck))
              for (const auto& d : *back) data.push_back(&d);
          if (edgePredicate && std::none_of(data.begin(), data.end(), [&](const E* d) { return edgePredicate(*d); }))
            continue;
          const std::size_t n = vertices_.indexOf(nk);
          const V* value = &vertices_.entryAt(n).second;
          for (std::size_t i = 0; i < data.size(); ++i) {
            std::size_t first = 0;
            while (!(*data[first] == *data[i])) ++first;
            if (visited.insert(Visit{step.vertex, n, first}).second) steps.push_back({at, n, value, data[i]});
          }
        }
      }
    }
    return result;
  }

  // The keys that one of the starts reaches over connections in either direction whose data pass the test, going on
  // through no other start: of all the starts, the one that reaches least. Every start looks at one more connection
  // in turn and the first to run out wins, so the work is the starts times the smallest reach, not the whole graph:
  // a path search from all of a table's rows to a few given ones grew with the graph on every call.
  std::unordered_set<K> smallestReach(const std::vector<V>& starts,
                                      const std::function<bool(const E&)>& edgePredicate = {}) const {
    std::unordered_set<K> stops;
    for (const auto& s : starts)
      if (containsVertex(s)) stops.insert(keyOf(s));
    // Vertices by place, so widening copies no key; the starts take turns in the order of the set above.
    std::vector<std::size_t> stopPlaces;
    for (const auto& k : stops) stopPlaces.push_back(vertices_.indexOf(k));
    std::vector<std::size_t> isStop = stopPlaces;
    std::sort(isStop.begin(), isStop.end());
    struct Widening {
      std::vector<std::size_t> queue;
      std::size_t next = 0;
      std::unordered_set<std::size_t> seen;
      const K* from = nullptr;
      const std::vector<K>* lists[2] = {nullptr, nullptr};
      std::size_t list = 2;
      std::size_t at = 0;
    };
    std::vector<Widening> all(stopPlaces.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
      all[i].queue.push_back(stopPlaces[i]);
      all[i].seen.insert(stopPlaces[i]);
    }
    if (all.empty()) return {};
    auto passesOneWay = [&](const K& from, const K& to) {
      auto* targets = edgeData_.find(from);
      auto* data = targets ? targets->find(to) : nullptr;
      return data && std::any_of(data->begin(), data->end(), edgePredicate);
    };
    for (;;) {
      for (auto& w : all) {
        // The next connection of the vertex being widened, or the next vertex's first one.
        while (w.list < 2 && (!w.lists[w.list] || w.at >= w.lists[w.list]->size())) {
          ++w.list;
          w.at = 0;
        }
        if (w.list == 2) {
          if (w.next == w.queue.size()) {
            std::unordered_set<K> out;
            for (const std::size_t place : w.seen) out.insert(vertices_.entryAt(place).first);
            return out;
          }
          w.from = &vertices_.entryAt(w.queue[w.next++]).first;
          w.lists[0] = incoming_.find(*w.from);
          w.lists[1] = outgoing_.find(*w.from);
          w.list = 0;
          w.at = 0;
          continue;
        }
        const K& nk = (*w.lists[w.list])[w.at++];
        const std::size_t n = vertices_.indexOf(nk);
        if (w.seen.contains(n)) continue;
        if (edgePredicate && !passesOneWay(*w.from, nk) && !passesOneWay(nk, *w.from)) continue;
        w.seen.insert(n);
        if (!std::binary_search(isStop.begin(), isStop.end(), n)) w.queue.push_back(n);
      }
    }
  }

  // In insertion order, the vertices whose keys are in the set.
  std::vector<V> verticesIn(const std::unordered_set<K>& keys) const {
    std::vector<V> out;
    for (const auto& [k, v] : vertices_)
      if (keys.contains(k)) out.push_back(v);
    return out;
  }

  // Every simple path from the starts whose every edge passes the test; the starts' one-vertex paths included.
  std::vector<Path> findPathsWhereAllEdgesMatch(const std::function<bool(const E&)>& test,
                                                const std::vector<V>& starts) const {
    std::vector<Path> result;
    std::deque<Path> queue;
    for (const auto& s : starts) {
      if (!containsVertex(s)) continue;
      queue.emplace_back(s);
      addUnique(result, Path(s));
    }
    while (!queue.empty()) {
      Path p = std::move(queue.front());
      queue.pop_front();
      const V c = p.current();
      for (const auto& n : getNeighbors(c)) {
        K nk = keyOf(n);
        bool seen = std::any_of(p.vertices.begin(), p.vertices.end(), [&](const V& v) { return keyOf(v) == nk; });
        if (seen) continue;
        for (const auto& d : getEdgeDataBidirectional(c, n)) {
          if (!test(d)) continue;
          Path q = p.extend(n, Edge{c, n, d});
          addUnique(result, q);
          queue.push_back(std::move(q));
        }
      }
    }
    return result;
  }

  // Keys in this graph come from this graph's extractor.
  template <class OK>
  void mergeInto(const Graph<V, E, OK>& other, const std::function<V(const V&, const V&)>& onDuplicate = {}) {
    for (const auto& v : other.vertices()) addVertex(v, onDuplicate);
    other.forEachDatum([&](const V& from, const V& to, const E& d) { addEdge(from, to, d); });
  }

  // A new graph keyed by value; f runs again for each endpoint of each datum.
  template <class F>
  auto map(F f) const {
    using W = std::decay_t<std::invoke_result_t<F, const V&>>;
    Graph<W, E, W> out;
    for (const auto& v : vertices()) out.addVertex(f(v), [](const W&, const W& later) { return later; });
    forEachDatum([&](const V& from, const V& to, const E& d) { out.addEdge(f(from), f(to), d); });
    return out;
  }

  // Calls f(source vertex, target vertex, datum) in edge-data order.
  template <class F>
  void forEachDatum(F&& f) const {
    for (const auto& [s, targets] : edgeData_)
      for (const auto& [t, data] : targets)
        for (const auto& d : data) f(vertices_.at(s), vertices_.at(t), d);
  }

  std::string toString() const {
    std::string out = "{adjacency: {";
    bool first = true;
    for (const auto& [k, targets] : outgoing_) {
      if (!first) out += ", ";
      first = false;
      out += graph_detail::text(k) + ": " + graph_detail::listText(targets);
    }
    return out + "}, edges: " + std::to_string(edgeCount()) + "}";
  }

 private:
  std::vector<V> verticesOf(const std::vector<K>* keys) const {
    std::vector<V> out;
    if (!keys) return out;
    for (const auto& k : *keys) out.push_back(vertices_.at(k));
    return out;
  }
  std::vector<E> dataOf(const K& from, const K& to) const {
    if (auto* targets = edgeData_.find(from))
      if (auto* data = targets->find(to)) return *data;
    return {};
  }
  void addNewVertex(const K& k, const V& v) {
    vertices_.set(k, v);
    outgoing_[k];
    incoming_[k];
  }
  // The path that led to steps[at], from its start.
  template <class Step>
  static Path pathTo(const std::vector<Step>& steps, std::size_t at) {
    std::vector<std::size_t> chain;
    for (std::size_t i = at;; i = steps[i].from) {
      chain.push_back(i);
      if (!steps[i].datum) break;
    }
    std::vector<V> vertices;
    std::vector<Edge> edges;
    vertices.reserve(chain.size());
    edges.reserve(chain.size() - 1);
    for (std::size_t i = chain.size(); i-- > 0;) {
      const auto& step = steps[chain[i]];
      vertices.push_back(*step.value);
      if (step.datum) edges.push_back(Edge{*steps[step.from].value, *step.value, *step.datum});
    }
    return Path(std::move(vertices), std::move(edges));
  }
  static void addUnique(std::vector<Path>& set, Path p) {
    if (std::find(set.begin(), set.end(), p) == set.end()) set.push_back(std::move(p));
  }

  void removeKey(const K& k) {
    if (!vertices_.contains(k)) return;
    if (auto* targets = outgoing_.find(k))
      for (const auto& t : std::vector<K>(*targets))
        if (auto* in = incoming_.find(t)) graph_detail::removeFirst(*in, k);
    edgeData_.erase(k);
    outgoing_.erase(k);
    if (auto* sources = incoming_.find(k)) {
      for (const auto& s : std::vector<K>(*sources)) {
        if (auto* out = outgoing_.find(s)) graph_detail::removeFirst(*out, k);
        if (auto* data = edgeData_.find(s)) data->erase(k);
      }
    }
    incoming_.erase(k);
    vertices_.erase(k);
  }

  void removeEdgeByKeys(const K& from, const K& to, const std::optional<E>& datum) {
    auto* targets = edgeData_.find(from);
    if (datum && targets) {
      if (auto* data = targets->find(to)) {
        graph_detail::removeFirst(*data, *datum);
        if (!data->empty()) return;
      }
    }
    if (targets) targets->erase(to);
    if (auto* out = outgoing_.find(from)) graph_detail::removeFirst(*out, to);
    if (auto* in = incoming_.find(to)) graph_detail::removeFirst(*in, from);
  }

  KeyExtractor keyExtractor_;
  graph_detail::OrderedMap<K, V> vertices_;
  graph_detail::OrderedMap<K, std::vector<K>> outgoing_;
  graph_detail::OrderedMap<K, std::vector<K>> incoming_;
  graph_detail::OrderedMap<K, graph_detail::OrderedMap<K, std::vector<E>>> edgeData_;
};

}  // namespace veltra::persistence
