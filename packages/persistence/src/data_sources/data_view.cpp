#include "veltra/persistence/data_sources/data_view.h"

#include <unordered_set>

#include "veltra/persistence/data_sources/exceptions.h"

namespace veltra::persistence::data_sources {

Tsid DataViewRow::createdByArtifactCoordinateId() const { return dataView()->createdByArtifactCoordinateId; }

std::vector<DataSourceColumnPtr> BaseDataView::columns() const {
  std::unordered_set<Tsid> selected(columnIds.begin(), columnIds.end());
  std::vector<DataSourceColumnPtr> out;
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
