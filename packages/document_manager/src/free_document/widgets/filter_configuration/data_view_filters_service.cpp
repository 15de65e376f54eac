#include "veltra/document_manager/free_document/widgets/filter_configuration/data_view_filters_service.h"

#include <algorithm>
#include <sstream>

#include "veltra/core/shared/utils/ordered_map.h"

namespace veltra::document_manager {

using platform::async::Future;
using platform::tsid::Tsid;

Future<DataViewFiltersService::DataViewPtr> DataViewFiltersService::getDataView(Tsid dataViewCoordinateId) const {
  auto pending = dataSource();
  auto source = co_await pending;
  if (!source) co_return nullptr;
  auto loading = source->getDataViewByCoordinateId(dataViewCoordinateId);
  co_return co_await loading;
}

Future<std::vector<DataViewFiltersService::TablePtr>> DataViewFiltersService::getRelatedTables(
    DataViewPtr dataView) const {
  auto pending = dataSource();
  auto source = co_await pending;
  if (!source) co_return std::vector<TablePtr>{};
  auto reading = source->getSchemaTables();
  const auto schemaTables = co_await reading;
  // The schema's tables by id, looked up once per start table and neighbour: one sorted list, the first of an id
  // kept.
  std::vector<std::pair<Tsid, TablePtr>> schema;
  schema.reserve(schemaTables.size());
  for (const auto& t : schemaTables)
    if (t) schema.emplace_back(t->id(), t);
  std::stable_sort(schema.begin(), schema.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  const auto lookUp = [&schema](Tsid id) -> const TablePtr* {
    auto at = std::lower_bound(schema.begin(), schema.end(), id, [](const auto& e, Tsid k) { return e.first < k; });
    return at != schema.end() && at->first == id ? &at->second : nullptr;
  };

  core::OrderedMap<TablePtr> offered;
  std::vector<Tsid> startIds;
  if (const auto& dm = dmDataSource()) {
    if (logger().isLoggable(platform::logging::Level::FINE)) {
      std::ostringstream list;
      list << '[';
      for (std::size_t i = 0; i < dm->tables.size(); ++i) list << (i ? ", " : "") << dm->tables[i].toDecimal();
      list << ']';
      logger().fine("Using DMDataSource tables: " + list.str());
    }
    for (const Tsid id : dm->tables) {
      startIds.push_back(id);
      const auto* found = lookUp(id);
      if (!found) {
        logger().warning("Table " + id.toDecimal() + " from DMDataSource not found in schema");
        continue;
      }
      if (!offered.contains(id)) offered.put(id, *found);
    }
  } else if (dataView) {
    auto viewing = dataView->tablesSchema();
    const auto own = co_await viewing;
    for (const auto& t : own) {
      if (!t) continue;
      startIds.push_back(t->id());
      if (!offered.contains(t->id())) offered.put(t->id(), t);
    }
  }

  for (const Tsid start : startIds) {
    // A table the schema no longer has cannot lead to its neighbours either.
    if (!offered.contains(start)) continue;
    auto asking = source->getTableNeighbours(start);
    const auto neighbours = co_await asking;
    for (const Tsid id : neighbours.tableIds) {
      if (offered.contains(id)) continue;
      const auto* found = lookUp(id);
      if (!found) {
        logger().warning("Neighbour table " + id.toDecimal() + " not found in schema");
        continue;
      }
      offered.put(id, *found);
    }
  }
  co_return std::vector<TablePtr>(offered.values());
}

}  // namespace veltra::document_manager
