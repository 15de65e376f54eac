#pragma once
// One way of reaching a table of a form's data view from the form's root table: the steps taken, the table reached,
// and where the path branches. A table reached in several ways has one form path per way; forms find their paths
// (selections, row caches, layout) by the path's id text.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "veltra/persistence/data_sources/data_source_types.h"

namespace veltra::document_manager {

using persistence::data_sources::DataSourceRelation;
using persistence::data_sources::DataSourceTablePtr;
using platform::tsid::Tsid;

struct FormPathPathElement {
  Tsid tableId;
  std::optional<Tsid> relationId;  // none on the root table's element

  // "<relation id or none>&<table id>", identifiers as their 13-character text.
  std::string text() const;
  friend bool operator==(const FormPathPathElement&, const FormPathPathElement&) = default;
};

struct FormPath {
  std::vector<FormPathPathElement> path;
  DataSourceTablePtr table;
  std::optional<DataSourceRelation> ramificationRelation;
  std::int64_t ramificationIndex = 0;
  // One (parent path id, relation id) pair per parent, by parent id; only on a path with two or more parents.
  std::optional<std::vector<std::pair<std::string, Tsid>>> parentCombination;

  // Without a path, the one-element path of the table.
  FormPath(std::int64_t ramificationIndex, std::optional<DataSourceRelation> ramificationRelation,
           DataSourceTablePtr table, std::optional<std::vector<FormPathPathElement>> path = std::nullopt,
           std::optional<std::vector<std::pair<std::string, Tsid>>> parentCombination = std::nullopt);

  Tsid tableId() const;
  bool isRoot() const { return path.size() == 1; }
  // The path elements' texts joined with "/".
  std::string id() const;
  friend bool operator==(const FormPath& a, const FormPath& b);
};

}  // namespace veltra::document_manager
