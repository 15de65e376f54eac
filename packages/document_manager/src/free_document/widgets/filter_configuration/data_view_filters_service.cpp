#include "veltra/document_manager/free_document/widgets/filter_configuration/data_view_filters_service.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <sstream>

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
  auto source = co_await std::move(pending);
  auto relating = getRelatedTables(std::move(source), std::move(dataView));
  co_return co_await std::move(relating);
}

namespace {

using DvfsTablePtr = DataViewFiltersService::TablePtr;

// The offered tables as they are found, each once, over the source's cached schema: only positions into it are
// kept, not copies of its tables. Plain code between the awaits, so the coroutine's frame stays small.
class DvfsOffering {
 public:
  explicit DvfsOffering(const std::vector<DvfsTablePtr>& schemaTables) : schemaTables_(schemaTables) {
    // The schema's positions by table id, looked up once per start table and neighbour: an open-addressed table
    // at least twice the schema's size, the first of an id kept. Positions and ids are kept apart, so that both
    // stay small blocks for the allocator (a block over a kilobyte makes it consolidate its free lists).
    std::size_t room = 16;
    while (room < schemaTables.size() * 2) room *= 2;
    slots_.assign(room, 0);
    ids_.resize(schemaTables.size());
    for (std::size_t i = 0; i < schemaTables.size(); ++i) {
      if (!schemaTables[i]) continue;
      const Tsid id = schemaTables[i]->id();
      ids_[i] = id;
      std::size_t s = home(id);
      while (slots_[s] != 0 && ids_[slots_[s] - 1] != id) s = (s + 1) & (room - 1);
      if (slots_[s] == 0) slots_[s] = static_cast<std::uint32_t>(i + 1);
    }
    taken_.assign(schemaTables.size(), 0);
    offered_.reserve(schemaTables.size());
  }

  // A table of the schema, when it has one of that id.
  bool offerFromSchema(Tsid id) {
    const auto at = lookUp(id);
    if (!at) return false;
    if (!taken_[*at]) {
      taken_[*at] = 1;
      offered_.push_back(schemaTables_[*at]);
    }
    return true;
  }
  // One of the view's own tables, whether the schema has it or not.
  void offerOwn(const DvfsTablePtr& table) {
    if (isOffered(table->id())) return;
    if (const auto at = lookUp(table->id())) taken_[*at] = 1;
    else outside_.push_back(table->id());
    offered_.push_back(table);
  }
  bool isOffered(Tsid id) const {
    if (const auto at = lookUp(id)) return taken_[*at] != 0;
    return std::find(outside_.begin(), outside_.end(), id) != outside_.end();
  }
  // The neighbours the schema has, in order; the others are logged, unless offered as the view's own.
  void offerNeighbours(const std::vector<Tsid>& ids, const platform::logging::Logger& logger) {
    for (const Tsid id : ids)
      if (!offerFromSchema(id) && std::find(outside_.begin(), outside_.end(), id) == outside_.end())
        logger.warning("Neighbour table " + id.toDecimal() + " not found in schema");
  }
  std::vector<DvfsTablePtr> take() { return std::move(offered_); }

 private:
  std::size_t home(Tsid id) const {
    const std::uint64_t h = static_cast<std::uint64_t>(id.toLong()) * 0x9E3779B97F4A7C15ULL;
    return static_cast<std::size_t>(h >> 32) & (slots_.size() - 1);
  }
  std::optional<std::size_t> lookUp(Tsid id) const {
    for (std::size_t s = home(id);; s = (s + 1) & (slots_.size() - 1)) {
      const std::uint32_t slot = slots_[s];
      if (slot == 0) return std::nullopt;
      if (ids_[slot - 1] == id) return slot - 1;
    }
  }

  const std::vector<DvfsTablePtr>& schemaTables_;
  std::vector<std::uint32_t> slots_;  // schema position + 1, 0 for an empty slot
  std::vector<Tsid> ids_;             // by schema position
  std::vector<char> taken_;     // by schema position
  std::vector<Tsid> outside_;   // the view's own tables the schema lacks
  std::vector<DvfsTablePtr> offered_;
};

// The document data source's tables, each offered when the schema has it; the start tables in order.
std::vector<Tsid> dvfsOfferStartTables(const DMDataSource& dm, DvfsOffering& offering,
                                       const platform::logging::Logger& logger) {
  if (logger.isLoggable(platform::logging::Level::FINE)) {
    std::ostringstream list;
    list << '[';
    for (std::size_t i = 0; i < dm.tables.size(); ++i) list << (i ? ", " : "") << dm.tables[i].toDecimal();
    list << ']';
    logger.fine("Using DMDataSource tables: " + list.str());
  }
  for (const Tsid id : dm.tables)
    if (!offering.offerFromSchema(id)) logger.warning("Table " + id.toDecimal() + " from DMDataSource not found in schema");
  return dm.tables;
}

std::vector<Tsid> dvfsOfferOwnTables(const std::vector<DvfsTablePtr>& own, DvfsOffering& offering) {
  std::vector<Tsid> startIds;
  for (const auto& t : own) {
    if (!t) continue;
    startIds.push_back(t->id());
    offering.offerOwn(t);
  }
  return startIds;
}

}  // namespace

Future<std::vector<DataViewFiltersService::TablePtr>> DataViewFiltersService::getRelatedTables(
    DataSourcePtr source, DataViewPtr dataView) const {
  if (!source) co_return std::vector<TablePtr>{};
  auto reading = source->getSchemaTables();
  const auto schemaTables = co_await std::move(reading);
  DvfsOffering offering(schemaTables);
  std::vector<Tsid> startIds;
  if (const auto& dm = dmDataSource()) {
    startIds = dvfsOfferStartTables(*dm, offering, logger());
  } else if (dataView) {
    auto viewing = dataView->tablesSchema();
    const auto own = co_await std::move(viewing);
    startIds = dvfsOfferOwnTables(own, offering);
  }
  for (const Tsid start : startIds) {
    // A table the schema no longer has cannot lead to its neighbours either.
    if (!offering.isOffered(start)) continue;
    auto asking = source->getTableNeighbours(start);
    const auto neighbours = co_await std::move(asking);
    offering.offerNeighbours(neighbours.tableIds, logger());
  }
  co_return offering.take();
}

}  // namespace veltra::document_manager
