// Virtual columns of data views backed by formulas: the view is looked up for one call and closed afterwards;
// the formula's writes and the view's change of its columns share one transaction.

#include <vector>

#include "veltra/flows/formulas/formula_service.h"
#include "veltra/persistence/data_sources/service.h"

namespace veltra::flows {

namespace ds = persistence::data_sources;

namespace {

// The view's only virtual column with that id that names its formula.
ds::VirtualDataSourceColumnPtr singleVirtualColumn(const ds::DataView& view, Tsid columnId) {
  std::vector<ds::DataSourceColumnPtr> found;
  for (const auto& c : view.allColumns) {
    if (c && c->id == columnId) found.push_back(c);
  }
  if (found.size() != 1) {
    throw FormulaStateError("Expected one column with id " + columnId.toDecimal() + ", found " +
                            std::to_string(found.size()));
  }
  auto column = std::dynamic_pointer_cast<const ds::VirtualDataSourceColumn>(found.front());
  if (!column || !column->formulaArtifactCoordinateId) {
    throw FormulaStateError("Column " + columnId.toDecimal() + " is not a formula column");
  }
  return column;
}

FormulaArgumentError doesNotParse(const std::string& text) {
  return FormulaArgumentError("formula", "Formula does not parse: " + text);
}

}  // namespace

Future<std::shared_ptr<ds::DataView>> FormulaServicePrivate::findDataView(std::string dataSourceName,
                                                                          Tsid dataViewCoordinateId) {
  auto self = shared_from_this();
  if (!deps_.dataSources) throw FormulaStateError("No data sources in this window");
  auto source = deps_.dataSources()->getDataSource(dataSourceName);
  auto view = co_await source->getDataViewByCoordinateId(dataViewCoordinateId, false);
  if (!view) throw FormulaStateError("DataView not found: " + dataViewCoordinateId.toDecimal());
  co_return view;
}

namespace {

// Runs the action on the view, then closes the view whether the action succeeded or failed.
template <class R>
Future<R> closingAfter(std::shared_ptr<ds::DataView> view, Future<R> action) {
  std::exception_ptr failure;
  std::optional<R> result;
  try {
    result.emplace(co_await std::move(action));
  } catch (...) {
    failure = std::current_exception();
  }
  view->close();
  if (failure) std::rethrow_exception(failure);
  co_return std::move(*result);
}

Future<void> closingAfterVoid(std::shared_ptr<ds::DataView> view, Future<void> action) {
  std::exception_ptr failure;
  try {
    co_await std::move(action);
  } catch (...) {
    failure = std::current_exception();
  }
  view->close();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

Future<VirtualColumnWithFormula> FormulaServicePrivate::createColumnBody(std::shared_ptr<ds::DataView> view,
                                                                         std::string columnName, std::string formula,
                                                                         Tsid tableId) {
  auto self = shared_from_this();
  auto created = co_await createNamedFormula({}, formula, columnName);
  if (!created) throw doesNotParse(formula);
  ds::VirtualColumnDefinition definition{columnName, tableId, created->artifactCoordinate.id,
                                         deps_.newColumnResolver ? deps_.newColumnResolver() : nullptr};
  auto column = co_await view->createVirtualColumn(definition);
  auto virtualColumn = std::dynamic_pointer_cast<const ds::VirtualDataSourceColumn>(column);
  if (!virtualColumn) throw FormulaStateError("The data view made no virtual column for " + columnName);
  co_return VirtualColumnWithFormula{std::move(virtualColumn), std::move(*created)};
}

Future<VirtualColumnWithFormula> FormulaServicePrivate::createVirtualColumn(std::string columnName,
                                                                            std::string dataSourceName,
                                                                            Tsid dataViewCoordinateId,
                                                                            std::string formula, Tsid tableId) {
  auto self = shared_from_this();
  auto view = co_await findDataView(std::move(dataSourceName), dataViewCoordinateId);
  std::function<Future<VirtualColumnWithFormula>()> body = [self, view, columnName, formula, tableId]() {
    return self->createColumnBody(view, columnName, formula, tableId);
  };
  co_return co_await closingAfter(view, deps_.repository->transaction<VirtualColumnWithFormula>(std::move(body)));
}

Future<void> FormulaServicePrivate::updateColumnBody(std::shared_ptr<ds::DataView> view, Tsid columnId,
                                                     std::string newName, std::optional<std::string> formula) {
  auto self = shared_from_this();
  auto column = singleVirtualColumn(*view, columnId);
  const Tsid formulaCoordinate = *column->formulaArtifactCoordinateId;
  if (formula) {
    // A text that does not parse is refused rather than dropped in silence.
    if (!co_await updateFormula(formulaCoordinate, {}, *formula)) throw doesNotParse(*formula);
  }
  if (newName != column->name) {
    ds::VirtualColumnDefinition definition{newName, column->tableId, formulaCoordinate,
                                           deps_.registeredColumnResolver ? deps_.registeredColumnResolver() : nullptr};
    co_await view->editVirtualColumn(columnId, definition);
  }
}

Future<void> FormulaServicePrivate::updateVirtualColumn(Tsid dataViewCoordinateId, Tsid columnId,
                                                        std::string dataSourceName, std::string newName,
                                                        std::optional<std::string> formula) {
  auto self = shared_from_this();
  auto view = co_await findDataView(std::move(dataSourceName), dataViewCoordinateId);
  std::function<Future<void>()> body = [self, view, columnId, newName, formula]() {
    return self->updateColumnBody(view, columnId, newName, formula);
  };
  co_await closingAfterVoid(view, deps_.repository->transaction<void>(std::move(body)));
}

Future<void> FormulaServicePrivate::deleteColumnBody(std::shared_ptr<ds::DataView> view, Tsid columnId) {
  auto self = shared_from_this();
  auto column = singleVirtualColumn(*view, columnId);
  const Tsid formulaCoordinate = *column->formulaArtifactCoordinateId;
  co_await view->deleteVirtualColumn(columnId);
  co_await deleteFormula(formulaCoordinate);
}

Future<void> FormulaServicePrivate::deleteVirtualColumn(Tsid dataViewCoordinateId, Tsid columnId,
                                                        std::string dataSourceName) {
  auto self = shared_from_this();
  auto view = co_await findDataView(std::move(dataSourceName), dataViewCoordinateId);
  std::function<Future<void>()> body = [self, view, columnId]() { return self->deleteColumnBody(view, columnId); };
  co_await closingAfterVoid(view, deps_.repository->transaction<void>(std::move(body)));
}

}  // namespace veltra::flows
