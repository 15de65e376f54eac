#include "veltra/document_manager/form_document/models/table_constraints.h"

#include <algorithm>
#include <set>

namespace veltra::document_manager {

namespace {

using persistence::RelationType;

bool holdsReference(const DataSourceRelation& r, Tsid table) {
  switch (r.relationType) {
    case RelationType::oneToOne: return r.sourceTableId == table;
    case RelationType::oneToMany: return r.targetTableId == table;
    case RelationType::manyToOne: return r.sourceTableId == table;
    case RelationType::manyToMany: return false;
  }
  return false;
}

bool onOneSide(const DataSourceRelation& r, Tsid table) {
  return (r.relationType == RelationType::oneToMany && r.sourceTableId == table) ||
         (r.relationType == RelationType::manyToOne && r.targetTableId == table);
}

Tsid otherTable(const DataSourceRelation& r, Tsid table) {
  return r.sourceTableId == table ? r.targetTableId : r.sourceTableId;
}

}  // namespace

std::string toString(TableElementMode mode) {
  switch (mode) {
    case TableElementMode::insert: return "TableElementMode.insert";
    case TableElementMode::view: return "TableElementMode.view";
    case TableElementMode::associateAndInsert: return "TableElementMode.associateAndInsert";
  }
  return "TableElementMode.insert";
}

std::optional<TableConstraints> getTableConstraintsFromGraph(const FormPathGraph& graph,
                                                             const std::vector<DataSourceRelation>& relations,
                                                             const std::string& pathId) {
  auto paths = graph.vertices();
  auto found = std::find_if(paths.begin(), paths.end(), [&](const FormPath& p) { return p.id() == pathId; });
  if (found == paths.end()) return std::nullopt;
  const FormPath& path = *found;
  Tsid table = path.tableId();

  std::set<Tsid> formTables, treeRelations, reachingIds;
  for (const auto& p : paths) {
    formTables.insert(p.tableId());
    for (const auto& e : p.path) {
      if (e.relationId) treeRelations.insert(*e.relationId);
      if (p.tableId() == table && e.tableId == table && e.relationId) reachingIds.insert(*e.relationId);
    }
  }

  bool viewOnly = false, mandatoryTreeReference = false;
  std::vector<const DataSourceRelation*> reaching;
  for (const auto& r : relations) {
    bool inTree = treeRelations.count(r.id) != 0;
    if (!inTree && !r.isNullable && holdsReference(r, table) && !formTables.count(otherTable(r, table))) {
      viewOnly = true;
    }
    if (inTree && holdsReference(r, table) && !r.isNullable) mandatoryTreeReference = true;
    if (reachingIds.count(r.id)) reaching.push_back(&r);
  }

  TableConstraints c;
  bool anyOneToOne = std::any_of(reaching.begin(), reaching.end(),
                                 [](const DataSourceRelation* r) { return r->relationType == RelationType::oneToOne; });
  c.singleRow = anyOneToOne || (!reaching.empty() && std::all_of(reaching.begin(), reaching.end(), [&](auto* r) {
                                  return onOneSide(*r, table);
                                }));
  if (graph.getIncomingNeighbors(path).empty()) {
    c.mode = TableElementMode::insert;
  } else if (viewOnly) {
    c.mode = TableElementMode::view;
  } else if (mandatoryTreeReference) {
    c.mode = TableElementMode::insert;
  } else {
    c.mode = TableElementMode::associateAndInsert;
  }
  return c;
}

}  // namespace veltra::document_manager
