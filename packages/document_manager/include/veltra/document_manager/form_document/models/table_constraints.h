#pragma once
// What a form table lets the user do with the rows of the record being written, and whether the record can have
// at most one row of it, derived from the form path graph and the data source's relations.

#include <optional>
#include <string>
#include <vector>

#include "veltra/document_manager/form_document/models/form_path_graph.h"

namespace veltra::document_manager {

enum class TableElementMode { insert, view, associateAndInsert };

// "TableElementMode.insert".
std::string toString(TableElementMode mode);

struct TableConstraints {
  TableElementMode mode = TableElementMode::insert;
  bool singleRow = false;
  friend bool operator==(const TableConstraints&, const TableConstraints&) = default;
};

// None when no path of the graph has the id.
std::optional<TableConstraints> getTableConstraintsFromGraph(const FormPathGraph& graph,
                                                             const std::vector<DataSourceRelation>& relations,
                                                             const std::string& pathId);

}  // namespace veltra::document_manager
