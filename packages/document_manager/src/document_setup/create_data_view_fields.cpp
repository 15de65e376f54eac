#include <algorithm>
#include <stdexcept>

#include "veltra/artifacts_references/references.h"
#include "veltra/document_manager/document_setup/create_data_view_dialog.h"
#include "veltra/flows/formulas/formula_service.h"
#include "veltra/persistence/data_sources/virtual_columns.h"

namespace veltra::document_manager {

namespace {

// The view's columns: the selected and virtual ones, in the order of all its columns.
std::vector<dsrc::DataSourceColumnPtr> preparedViewColumns(const dsrc::DataView& view) {
  if (const auto* base = dynamic_cast<const dsrc::BaseDataView*>(&view)) return base->columns();
  std::vector<dsrc::DataSourceColumnPtr> out;
  for (const auto& c : view.allColumns)
    if (c && (c->isVirtual || std::find(view.columnIds.begin(), view.columnIds.end(), c->id) != view.columnIds.end()))
      out.push_back(c);
  return out;
}

std::vector<dsrc::DataSourceColumnPtr>& preparedEntry(FieldSelection& selection, const dsrc::DataSourceTablePtr& table) {
  for (auto& [t, list] : selection)
    if (t && *t == *table) return list;
  selection.emplace_back(table, std::vector<dsrc::DataSourceColumnPtr>{});
  return selection.back().second;
}

}  // namespace

platform::async::Future<DataViewFields> prepareDataViewFields(
    std::shared_ptr<dsrc::DataSourceService> dataSources, DMDataSource dmDataSource, dsrc::DataViewPtr dataView,
    std::shared_ptr<artifacts_references::ReferencesService> references,
    std::shared_ptr<flows::FormulaService> formulas) {
  if (!dataSources || !dataView) throw std::logic_error("prepareDataViewFields: no data source service or view");
  auto source = dataSources->getDataSource(dmDataSource.sourceName);
  if (!source) throw dsrc::DataSourceStateError("No data source " + dmDataSource.sourceName);
  auto reading = source->getSchemaTables();
  const auto tables = co_await reading;
  DataViewFields fields;
  for (const auto& column : preparedViewColumns(*dataView)) {
    auto table = std::find_if(tables.begin(), tables.end(), [&](const auto& t) { return t && t->id() == column->tableId; });
    if (table == tables.end()) throw dsrc::DataSourceStateError("No table " + column->tableId.toString() + " for a column");
    if (!column->isVirtual) {
      auto& list = preparedEntry(fields.selectedColumns, *table);
      const auto current = (*table)->columns();
      auto now = std::find_if(current.begin(), current.end(), [&](const auto& c) { return c && *c == *column; });
      if (now != current.end()) list.push_back(*now);
      continue;
    }
    auto formulaColumn = std::dynamic_pointer_cast<const dsrc::VirtualDataSourceColumn>(column);
    if (!formulaColumn) throw dsrc::DataSourceStateError("A virtual column without its formula reference");
    std::optional<Tsid> coordinate = formulaColumn->formulaArtifactCoordinateId;
    if (!coordinate) {
      if (!formulaColumn->artifactReferenceId || !references)
        throw dsrc::DataSourceStateError("The formula reference of column " + column->name + " is gone");
      auto looking = references->getReferences({*formulaColumn->artifactReferenceId});
      const auto found = co_await looking;
      if (found.size() != 1) throw dsrc::DataSourceStateError("The formula reference of column " + column->name + " is gone");
      coordinate = found.front().destinationArtifactCoordinateId;
    }
    if (!formulas) throw std::logic_error("prepareDataViewFields: no formula service for virtual columns");
    auto loading = formulas->getFormulaByArtifactCoordinateId(*coordinate);
    const auto stored = co_await loading;
    if (!stored) throw dsrc::DataSourceStateError("No formula for column " + column->name);
    auto converting = formulas->toHumanReadable(stored->formula, {});
    std::string readable = co_await converting;
    if (!readable.empty() && readable.front() == '=') readable.erase(0, 1);
    FormulaVirtualColumn restored;
    restored.id = column->id;
    restored.formulaCoordinateId = coordinate;
    restored.name = column->name;
    restored.formula = stored->formula;
    restored.readableFormula = std::move(readable);
    appendVirtualColumn(fields.virtualColumns, *table, std::move(restored));
  }
  co_return fields;
}

}  // namespace veltra::document_manager
