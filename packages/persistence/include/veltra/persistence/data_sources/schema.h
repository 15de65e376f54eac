#pragma once
// Paths through a source's schema: the sub-schema of a set of tables, neighbours, table paths, and the flat column
// path from a view's root table through relations to one column, with its JSON form.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "veltra/persistence/data_sources/data_source_types.h"
#include "veltra/persistence/utils/graph.h"

namespace veltra::persistence::data_sources {

// One relation end at a table: the relation and the table at its other end.
struct SchemaLink {
  Tsid relationId;
  Tsid targetTableId;
  friend bool operator==(const SchemaLink&, const SchemaLink&) = default;
};
// Table id to its relation ends, tables in the order given.
using SubSchema = graph_detail::OrderedMap<Tsid, std::vector<SchemaLink>>;

struct TableNeighbours {
  std::vector<Tsid> relationIds;
  std::vector<Tsid> tableIds;
  friend bool operator==(const TableNeighbours&, const TableNeighbours&) = default;
};

// Table ids from a start to an end, consecutive ones joined by a relation, none twice.
using TablePath = std::vector<Tsid>;

// Relations are walked either way.
SubSchema subSchemaOf(const std::vector<Tsid>& tableIds, const std::vector<DataSourceRelation>& relations);
TableNeighbours tableNeighboursIn(const SubSchema& schema, Tsid tableId);
// Every simple path, once per way of walking it (two relations between a pair give the pair twice), shortest first.
std::vector<TablePath> pathsBetween(const std::vector<DataSourceRelation>& relations, Tsid from, Tsid to);
// Table id to the paths from start that stay inside the tables; fails with DataSourceArgumentError when start is
// not among them.
graph_detail::OrderedMap<Tsid, std::vector<TablePath>> pathsWithinTables(const std::vector<Tsid>& tableIds,
                                                                         Tsid start,
                                                                         const std::vector<DataSourceRelation>& relations);
// Depth-first path enumeration: at a target, report the path plus the node; otherwise go on through every
// neighbour not on the current path.
void dfs(const graph_detail::OrderedMap<Tsid, std::vector<Tsid>>& adjacency, Tsid node, const TablePath& path,
         const std::function<bool(Tsid)>& isTarget, const std::function<void(const TablePath&)>& onPath,
         std::unordered_set<Tsid>& visited);

class FlatColumnPathJsonError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

struct FlatColumnPathElement {
  Tsid id;
  PathElementType type = PathElementType::table;
  std::string name;

  // {"id": decimal text, "type": "table" | "relation" | "column", "name"}
  nlohmann::ordered_json toJson() const;
  static FlatColumnPathElement fromJson(const nlohmann::json& json);
  // "PathElement(table: Players [42])"
  std::string toString() const;
  friend bool operator==(const FlatColumnPathElement&, const FlatColumnPathElement&) = default;
};

// The root table, then a relation and a table per step, then the column.
struct FlatColumnPath {
  std::vector<FlatColumnPathElement> elements;

  const FlatColumnPathElement& rootTable() const;
  std::vector<FlatColumnPathElement> tables() const;
  std::vector<FlatColumnPathElement> relations() const;
  // The last table element that differs from the root, else the root.
  const FlatColumnPathElement& targetTable() const;
  const FlatColumnPathElement& targetColumn() const;

  nlohmann::ordered_json toJson() const;
  static FlatColumnPath fromJson(const nlohmann::json& json);
  std::string toString() const;
  friend bool operator==(const FlatColumnPath&, const FlatColumnPath&) = default;
};

struct FlatDataViewColumn {
  DataSourceColumnPtr column;
  FlatColumnPath path;

  std::string toString() const;
  friend bool operator==(const FlatDataViewColumn& a, const FlatDataViewColumn& b);
};

}  // namespace veltra::persistence::data_sources
