#include "veltra/persistence/data_sources/schema.h"

#include <algorithm>
#include <unordered_set>

#include "veltra/persistence/data_sources/exceptions.h"

namespace veltra::persistence::data_sources {

SubSchema subSchemaOf(const std::vector<Tsid>& tableIds, const std::vector<DataSourceRelation>& relations) {
  SubSchema schema;
  for (const auto& id : tableIds) schema[id];
  for (const auto& r : relations) {
    if (auto* links = schema.find(r.sourceTableId)) links->push_back({r.id, r.targetTableId});
    if (auto* links = schema.find(r.targetTableId)) links->push_back({r.id, r.sourceTableId});
  }
  return schema;
}

namespace {

struct OrderedIds {
  std::vector<Tsid> order;
  std::unordered_set<Tsid> seen;
  void add(Tsid id) {
    if (seen.insert(id).second) order.push_back(id);
  }
  bool contains(Tsid id) const { return seen.count(id) != 0; }
};

void visitNeighbours(const SubSchema& schema, Tsid table, int depth, OrderedIds& reached, OrderedIds& used) {
  if (depth != 0) reached.add(table);
  const auto* links = schema.find(table);
  if (!links) return;
  for (const auto& link : *links) {
    if (reached.contains(link.targetTableId)) continue;
    used.add(link.relationId);
    visitNeighbours(schema, link.targetTableId, depth + 1, reached, used);
  }
}

graph_detail::OrderedMap<Tsid, std::vector<Tsid>> adjacencyOf(const std::vector<DataSourceRelation>& relations) {
  graph_detail::OrderedMap<Tsid, std::vector<Tsid>> adjacency;
  for (const auto& r : relations) {
    adjacency[r.sourceTableId];
    adjacency[r.targetTableId];
    adjacency[r.sourceTableId].push_back(r.targetTableId);
    adjacency[r.targetTableId].push_back(r.sourceTableId);
  }
  return adjacency;
}

std::vector<TablePath> pathsOver(const graph_detail::OrderedMap<Tsid, std::vector<Tsid>>& adjacency, Tsid from,
                                 Tsid to) {
  if (from == to) return {{from}};
  std::vector<TablePath> found;
  std::unordered_set<Tsid> visited;
  dfs(adjacency, from, {}, [to](Tsid node) { return node == to; }, [&](const TablePath& p) { found.push_back(p); },
      visited);
  std::stable_sort(found.begin(), found.end(), [](const TablePath& a, const TablePath& b) { return a.size() < b.size(); });
  return found;
}

}  // namespace

TableNeighbours tableNeighboursIn(const SubSchema& schema, Tsid tableId) {
  OrderedIds reached, used;
  visitNeighbours(schema, tableId, 0, reached, used);
  return {used.order, reached.order};
}

void dfs(const graph_detail::OrderedMap<Tsid, std::vector<Tsid>>& adjacency, Tsid node, const TablePath& path,
         const std::function<bool(Tsid)>& isTarget, const std::function<void(const TablePath&)>& onPath,
         std::unordered_set<Tsid>& visited) {
  TablePath here = path;
  here.push_back(node);
  if (isTarget(node)) {
    onPath(here);
    return;
  }
  visited.insert(node);
  if (const auto* neighbours = adjacency.find(node)) {
    for (const auto& n : *neighbours)
      if (!visited.count(n)) dfs(adjacency, n, here, isTarget, onPath, visited);
  }
  visited.erase(node);
}

std::vector<TablePath> pathsBetween(const std::vector<DataSourceRelation>& relations, Tsid from, Tsid to) {
  if (from == to) return {{from}};
  return pathsOver(adjacencyOf(relations), from, to);
}

graph_detail::OrderedMap<Tsid, std::vector<TablePath>> pathsWithinTables(const std::vector<Tsid>& tableIds, Tsid start,
                                                                         const std::vector<DataSourceRelation>& relations) {
  std::unordered_set<Tsid> ids(tableIds.begin(), tableIds.end());
  if (!ids.count(start)) throw DataSourceArgumentError("Starting point must be included in the provided tables");
  auto adjacency = adjacencyOf(relations);
  graph_detail::OrderedMap<Tsid, std::vector<TablePath>> result;
  for (const auto& id : tableIds) {
    result[id];
    if (id == start) continue;
    std::vector<TablePath> inside;
    for (auto& p : pathsOver(adjacency, start, id))
      if (std::all_of(p.begin(), p.end(), [&](Tsid t) { return ids.count(t) != 0; })) inside.push_back(std::move(p));
    if (!inside.empty()) result.set(id, std::move(inside));
  }
  return result;
}

// ---- flat column paths --------------------------------------------------------------------------------------

namespace {

[[noreturn]] void badJson(const char* className, const std::string& key, const std::string& problem) {
  throw FlatColumnPathJsonError(std::string(className) + ": \"" + key + "\" " + problem);
}

std::string textAt(const nlohmann::json& json, const char* className, const char* key) {
  auto it = json.find(key);
  if (it == json.end()) badJson(className, key, "is missing");
  if (!it->is_string()) badJson(className, key, "must be a text");
  return it->get<std::string>();
}

}  // namespace

nlohmann::ordered_json FlatColumnPathElement::toJson() const {
  nlohmann::ordered_json out;
  out["id"] = id.toDecimal();
  out["type"] = valueName(type);
  out["name"] = name;
  return out;
}

FlatColumnPathElement FlatColumnPathElement::fromJson(const nlohmann::json& json) {
  constexpr const char* kClass = "FlatColumnPathElement";
  if (!json.is_object()) throw FlatColumnPathJsonError(std::string(kClass) + ": must be a JSON object");
  FlatColumnPathElement e;
  std::string id = textAt(json, kClass, "id");
  try {
    e.id = Tsid::fromDecimal(id);
  } catch (const platform::tsid::TsidError&) {
    badJson(kClass, "id", "`" + id + "` is not a decimal id");
  }
  std::string type = textAt(json, kClass, "type");
  if (type == "table") e.type = PathElementType::table;
  else if (type == "relation") e.type = PathElementType::relation;
  else if (type == "column") e.type = PathElementType::column;
  else badJson(kClass, "type", "`" + type + "` is not one of the supported values: table, relation, column");
  e.name = textAt(json, kClass, "name");
  return e;
}

std::string FlatColumnPathElement::toString() const {
  return std::string("PathElement(") + valueName(type) + ": " + name + " [" + id.toDecimal() + "])";
}

const FlatColumnPathElement& FlatColumnPath::rootTable() const {
  if (elements.empty()) throw NoSuchElementError("FlatColumnPath has no elements");
  return elements.front();
}

std::vector<FlatColumnPathElement> FlatColumnPath::tables() const {
  std::vector<FlatColumnPathElement> out;
  for (const auto& e : elements)
    if (e.type == PathElementType::table) out.push_back(e);
  return out;
}

std::vector<FlatColumnPathElement> FlatColumnPath::relations() const {
  std::vector<FlatColumnPathElement> out;
  for (const auto& e : elements)
    if (e.type == PathElementType::relation) out.push_back(e);
  return out;
}

const FlatColumnPathElement& FlatColumnPath::targetTable() const {
  const auto& root = rootTable();
  for (auto it = elements.rbegin(); it != elements.rend(); ++it)
    if (it->type == PathElementType::table && !(*it == root)) return *it;
  return root;
}

const FlatColumnPathElement& FlatColumnPath::targetColumn() const {
  for (auto it = elements.rbegin(); it != elements.rend(); ++it)
    if (it->type == PathElementType::column) return *it;
  throw NoSuchElementError("FlatColumnPath has no column element");
}

nlohmann::ordered_json FlatColumnPath::toJson() const {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& e : elements) list.push_back(e.toJson());
  nlohmann::ordered_json out;
  out["elements"] = std::move(list);
  return out;
}

FlatColumnPath FlatColumnPath::fromJson(const nlohmann::json& json) {
  constexpr const char* kClass = "FlatColumnPath";
  if (!json.is_object()) throw FlatColumnPathJsonError(std::string(kClass) + ": must be a JSON object");
  auto it = json.find("elements");
  if (it == json.end()) badJson(kClass, "elements", "is missing");
  if (!it->is_array()) badJson(kClass, "elements", "must be an array");
  FlatColumnPath path;
  for (const auto& e : *it) path.elements.push_back(FlatColumnPathElement::fromJson(e));
  return path;
}

std::string FlatColumnPath::toString() const {
  std::string out;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (i) out += " -> ";
    out += elements[i].toString();
  }
  return out;
}

std::string FlatDataViewColumn::toString() const {
  return "FlatDataViewColumn(path: " + path.toString() + ", column: " + (column ? column->name : "") + ")";
}

bool operator==(const FlatDataViewColumn& a, const FlatDataViewColumn& b) {
  if (!(a.path == b.path)) return false;
  if (a.column == b.column) return true;
  return a.column && b.column && *a.column == *b.column;
}

}  // namespace veltra::persistence::data_sources
