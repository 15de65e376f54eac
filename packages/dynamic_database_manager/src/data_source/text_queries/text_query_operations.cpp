#include <deque>
#include <set>

#include "veltra/dynamic_database_manager/data_source/text_queries.h"
#include "veltra/persistence/data_sources/filters/filter_builder.h"
#include "veltra/persistence/data_sources/filters/filter_visitors.h"

namespace veltra::dynamic_database_manager {

using persistence::data_sources::DataSourceColumnPtr;
using persistence::data_sources::FilterValueKind;
using persistence::data_sources::FilterValuePtr;
using persistence::data_sources::PlainDataSourceTable;
using persistence::data_sources::RangeFilterValue;

namespace {

// A copy whose column list is the table's active columns; the data source's caches stay untouched.
DataSourceTablePtr withActiveColumnsOnly(const DataSourceTablePtr& table) {
  std::vector<DataSourceColumnPtr> columns;
  for (const auto& column : table->columns())
    if (column->isActive) columns.push_back(column);
  std::vector<DataSourceColumnPtr> display;
  for (const auto& column : table->displayColumns())
    if (column->isActive) display.push_back(column);
  return std::make_shared<PlainDataSourceTable>(table->id(), table->name(), std::move(columns), table->status(),
                                                std::move(display));
}

// Values the backend names by their own reference would be resolved from data it chose; only plain values count.
bool isPlainFilterValue(const FilterValuePtr& value) {
  if (!value) return true;
  if (value->kind() == FilterValueKind::literal) return true;
  if (value->kind() != FilterValueKind::range) return false;
  const auto& range = static_cast<const RangeFilterValue&>(*value);
  return isPlainFilterValue(range.start()) && isPlainFilterValue(range.end());
}

}  // namespace

Future<std::optional<QueryDataResult>> queryDataFromText(TableGraph graph, std::string text, TextQueryPorts ports) {
  std::vector<DataSourceTablePtr> tables;
  for (const auto& table : graph.vertices()) tables.push_back(withActiveColumnsOnly(table));
  std::vector<DataSourceRelation> relations = graph.getAllEdgeData();
  std::vector<Tsid> relationIds;
  for (const auto& relation : relations) relationIds.push_back(relation.id);
  ForeignKeysByRelation foreignKeys;
  for (const auto& relation : relations) foreignKeys[relation.id];
  if (!relationIds.empty()) {
    for (auto& key : co_await ports.foreignKeys(relationIds)) {
      if (auto it = foreignKeys.find(key.relationId); it != foreignKeys.end()) it->second.push_back(std::move(key));
    }
  }

  TextDataQueryService service(ports.client, *ports.logHub);
  auto answer = co_await service.queryDataFromText(std::move(foreignKeys), text, relations, tables);
  if (!answer) co_return std::nullopt;

  std::map<Tsid, DataSourceColumnPtr> columnsById;
  std::vector<Tsid> tableIds;
  for (const auto& table : tables) {
    tableIds.push_back(table->id());
    for (const auto& column : table->columns()) columnsById.emplace(column->id, column);
  }

  platform::logging::Logger logger("TextDataQueryService", *ports.logHub);
  std::vector<persistence::DynamicTableRow> rows;
  try {
    checkTextQuery(answer->sqlQuery, tables);
    rows = co_await ports.selectRows(answer->sqlQuery, tableIds);
  } catch (const std::exception& e) {
    // The statement itself is the backend's: it may embed the user's values, so only the reason is logged.
    logger.warning("The query from text did not run: " + std::string(e.what()));
    co_return std::nullopt;
  }
  if (rows.empty()) co_return std::nullopt;

  QueryDataResult result;
  std::vector<Tsid> order;
  for (const auto& row : rows) {
    std::map<Tsid, persistence::DynamicValue> values;
    for (const auto& [tableId, tableValues] : row.values) {
      for (const auto& [columnId, value] : tableValues) {
        auto column = columnsById.find(columnId);
        if (column == columnsById.end()) {
          logger.warning("The query from text named column " + columnId.toDecimal() + " outside the tables");
          co_return std::nullopt;
        }
        if (column->second->isSystem) continue;
        if (std::find(order.begin(), order.end(), columnId) == order.end()) order.push_back(columnId);
        values[columnId] = value;
      }
    }
    result.rows.push_back(std::move(values));
  }
  for (Tsid columnId : order) {
    auto named = std::find_if(answer->resultColumns.begin(), answer->resultColumns.end(),
                              [&](const QueryColumnInfo& c) { return c.columnId == columnId; });
    result.columnNames[columnId] =
        named != answer->resultColumns.end() ? named->displayName : columnsById.at(columnId)->name;
  }
  co_return result;
}

void validateTablesConnected(TableGraph graph, const std::vector<Tsid>& tableIds) {
  std::set<Tsid> chosen(tableIds.begin(), tableIds.end());
  graph.removeIf([&](const DataSourceTablePtr& table) { return !chosen.count(table->id()); });
  if (tableIds.size() < 2) return;
  for (const auto& table : graph.vertices()) {
    if (graph.getIncomingNeighbors(table).empty() && graph.getOutgoingNeighbors(table).empty()) {
      throw std::runtime_error("Table \"" + table->name() +
                               "\" is not connected to any other selected table. All selected tables must be "
                               "connected by relations.");
    }
  }
}

TableGraph findGraphWithTablesAndTablesRelated(TableGraph graph, const std::vector<Tsid>& tableIds) {
  std::set<Tsid> included(tableIds.begin(), tableIds.end());
  std::set<Tsid> done;
  std::deque<Tsid> queue(tableIds.begin(), tableIds.end());
  const auto vertices = graph.vertices();
  while (!queue.empty()) {
    Tsid id = queue.front();
    queue.pop_front();
    if (done.count(id)) continue;
    auto vertex = std::find_if(vertices.begin(), vertices.end(),
                               [&](const DataSourceTablePtr& table) { return table->id() == id; });
    if (vertex == vertices.end()) throw std::logic_error("No table " + id.toDecimal() + " in the tables graph");
    for (const auto& neighbour : graph.getIncomingNeighbors(*vertex)) {
      included.insert(neighbour->id());
      queue.push_back(neighbour->id());
    }
    for (const auto& neighbour : graph.getOutgoingNeighbors(*vertex)) {
      included.insert(neighbour->id());
      queue.push_back(neighbour->id());
    }
    done.insert(id);
  }
  graph.removeIf([&](const DataSourceTablePtr& table) { return !included.count(table->id()); });
  return graph;
}

Future<std::vector<ConditionalFilterExpressionPtr>> createFiltersFromText(TableGraph related, std::string text,
                                                                         TextQueryPorts ports) {
  std::vector<DataSourceTablePtr> tables = related.vertices();
  TextFilterService service(ports.client, *ports.logHub);
  auto filter = co_await service.createFilterFromText(text, related.getAllEdgeData(), tables);
  std::vector<ConditionalFilterExpressionPtr> kept;
  if (!filter) co_return kept;
  persistence::data_sources::FlattenFilterExpressionVisitor flatten;
  auto conditions = filter->accept(flatten);
  std::map<Tsid, DataSourceColumnPtr> displayColumns;
  for (const auto& table : tables)
    for (const auto& column : table->displayColumns()) displayColumns.emplace(column->id, column);
  for (auto& condition : conditions) {
    auto column = displayColumns.find(condition->columnId());
    if (column == displayColumns.end()) continue;
    if (!isPlainFilterValue(condition->value())) continue;
    if (!persistence::data_sources::isValidFor(*condition, *column->second)) continue;
    kept.push_back(std::move(condition));
  }
  co_return kept;
}

}  // namespace veltra::dynamic_database_manager
