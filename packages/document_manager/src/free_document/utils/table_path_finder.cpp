#include "veltra/document_manager/free_document/utils/table_path_finder.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>

namespace veltra::document_manager {

using platform::tsid::Tsid;

std::vector<Tsid> TablePathFinder::findOrphanedTables(
    const std::vector<Tsid>& tableIds, Tsid mainTableId,
    const std::vector<persistence::data_sources::DataSourceRelation>& relations, Tsid removedTableId) {
  std::vector<Tsid> others;
  for (Tsid id : tableIds)
    if (id != removedTableId && std::find(others.begin(), others.end(), id) == others.end()) others.push_back(id);
  if (others.empty()) return {};
  if (mainTableId == removedTableId || std::find(others.begin(), others.end(), mainTableId) == others.end())
    return others;
  const std::set<Tsid> kept(others.begin(), others.end());
  std::map<Tsid, std::vector<Tsid>> links;
  for (const auto& relation : relations) {
    if (!kept.count(relation.sourceTableId) || !kept.count(relation.targetTableId)) continue;
    links[relation.sourceTableId].push_back(relation.targetTableId);
    links[relation.targetTableId].push_back(relation.sourceTableId);
  }
  std::set<Tsid> reached;
  std::deque<Tsid> queue{mainTableId};
  while (!queue.empty()) {
    Tsid table = queue.front();
    queue.pop_front();
    if (!reached.insert(table).second) continue;
    for (Tsid next : links[table])
      if (!reached.count(next)) queue.push_back(next);
  }
  std::vector<Tsid> out;
  for (Tsid id : others)
    if (!reached.count(id)) out.push_back(id);
  return out;
}

}  // namespace veltra::document_manager
