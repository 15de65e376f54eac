#pragma once
// The values in which callers describe queries on user-defined tables to the SQL engine: the joins between
// tables, what a select returns and how its rows are ordered.

#include <veltra/platform/tsid/tsid.h>

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

#include "veltra/persistence/models/dynamic_database/join_dependency_tree.h"

namespace veltra::persistence {

using platform::tsid::Tsid;

// One join between two user tables along one foreign key, with the joins that continue from it.
struct JoinNode {
  Tsid foreignKeyId;
  Tsid relationId;
  Tsid sourceTable;     // the table of the foreign key's source column
  Tsid targetTable;     // the table of the foreign key's target column
  Tsid sourceProperty;  // the source column
  Tsid targetProperty;  // the target column
  std::vector<JoinNode> next;

  // This node and every node below it, depth first, each before its continuations.
  std::vector<JoinNode> getAllNodes() const;
  bool isOwner(Tsid tableId) const { return sourceTable == tableId; }
  // Whether the node joins a and b, in either direction.
  bool belongsTo(Tsid a, Tsid b) const {
    return (sourceTable == a && targetTable == b) || (sourceTable == b && targetTable == a);
  }
  // Identifiers as JSON integers.
  nlohmann::ordered_json toJson() const;

  friend bool operator==(const JoinNode&, const JoinNode&) = default;
};

// The join plan has no single root and cannot fall back to a single table, or it leads back into itself.
class JoinMetadataStateError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// The joins of one root table.
struct JoinMetadata {
  std::vector<JoinNode> nodes;
  std::vector<Tsid> participantTablesIds;  // the root first, in the order met

  nlohmann::ordered_json toJson() const;
  // The tables in the order rows must be written: each table's node holds the tables its foreign keys point to.
  // Every table is listed once, under the first table that reaches it; a join back onto the path from the root
  // fails.
  JoinDependencyTree buildDependenciesTree() const;

  friend bool operator==(const JoinMetadata&, const JoinMetadata&) = default;
};

// What a select returns. Absent table lists select every column of the joined tables.
struct ColumnsProjection {
  std::optional<std::vector<Tsid>> selectTableIds;
  friend bool operator==(const ColumnsProjection&, const ColumnsProjection&) = default;
};
struct ColumnValuesProjection {
  Tsid columnId;
  friend bool operator==(const ColumnValuesProjection&, const ColumnValuesProjection&) = default;
};
struct RowByIndexProjection {
  std::int64_t index = 0;  // from 0
  std::optional<std::vector<Tsid>> selectTableIds;
  friend bool operator==(const RowByIndexProjection&, const RowByIndexProjection&) = default;
};
using SelectProjection = std::variant<ColumnsProjection, ColumnValuesProjection, RowByIndexProjection>;

std::size_t hashValue(const ColumnsProjection& p);
std::size_t hashValue(const ColumnValuesProjection& p);
std::size_t hashValue(const RowByIndexProjection& p);

enum class SortOrder { asc };

struct SortColumn {
  Tsid columnId;
  SortOrder order = SortOrder::asc;

  static SortColumn asc(Tsid columnId) { return SortColumn{columnId, SortOrder::asc}; }
  friend bool operator==(const SortColumn&, const SortColumn&) = default;
};

struct SortBy {
  std::vector<SortColumn> columns;  // the first the most significant

  static SortBy fromColumnsAsc(const std::vector<Tsid>& columnIds);
  bool isEmpty() const { return columns.empty(); }
  friend bool operator==(const SortBy&, const SortBy&) = default;
};

}  // namespace veltra::persistence
