#include "veltra/persistence/data_sources/data_view.h"

#include <algorithm>
#include <unordered_set>

#include "veltra/persistence/data_sources/data_source.h"
#include "veltra/persistence/data_sources/exceptions.h"

namespace veltra::persistence::data_sources {

Tsid DataViewRow::createdByArtifactCoordinateId() const { return dataView()->createdByArtifactCoordinateId; }

namespace {
Future<std::vector<Tsid>> reachableIn(std::shared_ptr<DataView> self, Tsid mainTableId) {
  std::shared_ptr<TableGraph> graph;
  bool unavailable = false;
  try {
    graph = co_await self->schemaGraph();
  } catch (const UnimplementedError&) {
    unavailable = true;
  }
  if (unavailable || !graph) {
    auto source = self->dataSource();
    if (!source) co_return std::vector<Tsid>{};
    auto asking = source->getTablesIdsReachableFrom(mainTableId);
    auto fromSource = co_await asking;
    co_return fromSource;
  }
  std::vector<DataSourceTablePtr> start;
  for (const auto& t : graph->vertices())
    if (t && t->id() == mainTableId) start.push_back(t);
  std::vector<Tsid> out;
  if (start.empty()) co_return out;
  auto paths = graph->findPathsWhereAllEdgesMatch(
      [](const DataSourceRelation& r) { return r.status == DataSourceRelationStatus::active; }, start);
  for (const auto& p : paths) {
    if (std::any_of(p.vertices.begin(), p.vertices.end(), [](const auto& t) { return !t->isActive(); })) continue;
    for (const auto& t : p.vertices)
      if (std::find(out.begin(), out.end(), t->id()) == out.end()) out.push_back(t->id());
  }
  co_return out;
}
}  // namespace

Future<std::vector<Tsid>> DataView::getTablesIdsReachableFrom(Tsid mainTableId) {
  return reachableIn(shared_from_this(), mainTableId);
}

std::vector<DataSourceColumnPtr> BaseDataView::columns() const {
  // Asked once per row by the rows' cells: a view selects a few columns, which a scan finds sooner than a hash set
  // built for each call.
  constexpr std::size_t kScanned = 32;
  std::vector<DataSourceColumnPtr> out;
  if (columnIds.size() <= kScanned) {
    for (const auto& c : allColumns)
      if (c->isVirtual || std::find(columnIds.begin(), columnIds.end(), c->id) != columnIds.end()) out.push_back(c);
    return out;
  }
  std::unordered_set<Tsid> selected(columnIds.begin(), columnIds.end());
  for (const auto& c : allColumns)
    if (c->isVirtual || selected.count(c->id)) out.push_back(c);
  return out;
}

DataSourceColumnPtr BaseDataView::getColumn(Tsid columnId) const {
  for (const auto& c : allColumns)
    if (c->id == columnId) return c;
  throw NoSuchElementError("No column with id " + columnId.toDecimal() + " in data view " + id.toDecimal());
}

namespace {
Future<void> resetColumnsOf(std::shared_ptr<BaseDataView> self) {
  auto tables = co_await self->tablesSchema();
  std::vector<DataSourceColumnPtr> all;
  for (const auto& t : tables) {
    auto columns = t->columns();
    all.insert(all.end(), columns.begin(), columns.end());
  }
  self->allColumns = std::move(all);
}
}  // namespace

Future<void> BaseDataView::resetColumns() {
  return resetColumnsOf(std::static_pointer_cast<BaseDataView>(shared_from_this()));
}

std::vector<Tsid> withoutDuplicates(const std::vector<Tsid>& ids) {
  std::unordered_set<Tsid> seen;
  std::vector<Tsid> out;
  for (const auto& id : ids)
    if (seen.insert(id).second) out.push_back(id);
  return out;
}

}  // namespace veltra::persistence::data_sources
