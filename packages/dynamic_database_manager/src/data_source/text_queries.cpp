#include "veltra/dynamic_database_manager/data_source/text_queries.h"
#include "veltra/dynamic_database_manager/data_source/text_query_guard.h"

#include <veltra/persistence/data_sources/filters/filter_builder.h>
#include <veltra/persistence/database/converters/checked_values.h>
#include <veltra/persistence/data_sources/filters/filter_value.h>
#include <veltra/persistence/data_sources/filters/filter_visitors.h>
#include <veltra/persistence/models/dynamic_database/column_types.h>
#include <veltra/platform/logging/logging.h>

#include <algorithm>
#include <deque>
#include <set>

namespace veltra::dynamic_database_manager {

namespace {

const platform::logging::Logger& queryLog() {
  static const platform::logging::Logger log("TextDataQueryService");
  return log;
}
const platform::logging::Logger& filterLog() {
  static const platform::logging::Logger log("TextFilterService");
  return log;
}

Tsid readId(const nlohmann::json& v) {
  if (v.is_number_integer()) return Tsid(v.get<std::int64_t>());
  if (v.is_number_unsigned()) return Tsid(static_cast<std::int64_t>(v.get<std::uint64_t>()));
  if (v.is_string()) return Tsid(std::stoll(v.get<std::string>()));
  throw std::invalid_argument("An id must be a number");
}

bool isOptionColumnForRequest(const ds::DataSourceColumn& c) {
  if (auto type = c.dynamicColumnType()) return persistence::isAOption(*type);
  return isOptionColumn(c);
}

nlohmann::ordered_json columnInfo(const ds::DataSourceColumn& c) {
  nlohmann::ordered_json j;
  j["id"] = c.id.toLong();
  j["name"] = c.name;
  j["type"] = persistence::kColumnTypeNames[static_cast<std::size_t>(c.type.columnType)];
  j["nullable"] = c.isNullable;
  j["system"] = c.isSystem;
  if (isOptionColumnForRequest(c) && !c.type.options.empty()) {
    auto options = nlohmann::ordered_json::array();
    for (const auto& o : c.type.options) options.push_back({{"id", o.id.toLong()}, {"label", o.value}});
    j["options"] = std::move(options);
  } else {
    j["options"] = nullptr;
  }
  return j;
}

const char* relationTypeName(RelationType t) {
  switch (t) {
    case RelationType::oneToOne: return "oneToOne";
    case RelationType::oneToMany: return "oneToMany";
    case RelationType::manyToOne: return "manyToOne";
    default: return "manyToMany";
  }
}

// A POST whose failures become nothing, logged; the body is not logged (it may hold what the user typed).
Future<std::optional<std::string>> ask(DynamicDataSourceServices services, const char* path, std::string body,
                                       const platform::logging::Logger& log, const char* failed, const char* error) {
  if (!services.postToBackend) co_return std::nullopt;
  std::exception_ptr failure;
  DynamicDataSourceServices::BackendAnswer answer;
  try {
    answer = co_await services.postToBackend(path, std::move(body));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    log.severe(error, platform::logging::errorText(failure));
    co_return std::nullopt;
  }
  if (answer.status != 200 || !answer.body) {
    log.warning(std::string(failed) + std::to_string(answer.status));
    co_return std::nullopt;
  }
  log.info(std::string("Backend answer of ") + std::to_string(answer.body->size()) + " bytes");
  co_return answer.body;
}

}  // namespace

TextDataQueryResponse TextDataQueryResponse::fromJson(const nlohmann::json& json) {
  if (!json.is_object()) throw std::invalid_argument("The answer is not an object");
  TextDataQueryResponse r;
  r.sqlQuery = json.at("sqlQuery").get<std::string>();
  for (const auto& c : json.at("resultColumns"))
    r.resultColumns.push_back({c.at("displayName").get<std::string>(), readId(c.at("columnId"))});
  return r;
}

nlohmann::ordered_json textRequest(const std::string& text, const std::vector<ds::DataSourceTablePtr>& tables,
                                   const std::vector<ds::DataSourceRelation>& relations,
                                   const std::map<Tsid, std::vector<persistence::DynamicTableForeignKey>>& foreignKeys,
                                   bool excludeCoordinateColumns) {
  nlohmann::ordered_json request;
  request["queryText"] = text;
  auto tableList = nlohmann::ordered_json::array();
  for (const auto& t : tables) {
    auto columns = nlohmann::ordered_json::array();
    for (const auto& c : t->columns()) {
      if (excludeCoordinateColumns && c->type.columnType == persistence::ColumnType::artifactCoordinateId) continue;
      columns.push_back(columnInfo(*c));
    }
    tableList.push_back({{"id", t->id().toLong()}, {"name", t->name()}, {"columns", std::move(columns)}});
  }
  request["tables"] = std::move(tableList);
  if (relations.empty()) {
    request["relations"] = nullptr;
  } else {
    auto list = nlohmann::ordered_json::array();
    for (const auto& r : relations) {
      auto keys = nlohmann::ordered_json::array();
      if (auto found = foreignKeys.find(r.id); found != foreignKeys.end())
        for (const auto& k : found->second)
          keys.push_back({{"sourceColumnId", k.sourcePropertyId.toLong()}, {"targetColumnId", k.targetPropertyId.toLong()}});
      nlohmann::ordered_json relation;
      relation["id"] = r.id.toLong();
      relation["sourceTableId"] = r.sourceTableId.toLong();
      relation["targetTableId"] = r.targetTableId.toLong();
      relation["relationType"] = relationTypeName(r.relationType);
      relation["foreignKeys"] = std::move(keys);
      list.push_back(std::move(relation));
    }
    request["relations"] = std::move(list);
  }
  return request;
}

namespace {
// queryDataFromText's pieces that wait on nothing.
// Copies without the inactive columns; the cached tables stay as they are.
std::vector<ds::DataSourceTablePtr> activeTablesOf(const ds::TableGraph& graph);
// The rows as the answer's result; none when empty or when a value is of a column the question did not describe.
std::optional<ds::QueryDataResult> queryResultOf(const std::vector<persistence::DynamicTableRow>& rows,
                                                 const std::map<Tsid, DataSourceColumnPtr>& columns,
                                                 const TextDataQueryResponse& answer);
}  // namespace

bool hasPlainValue(const ds::ConditionalFilterExpression& condition) {
  const auto* value = condition.value().get();
  return dynamic_cast<const ds::LiteralFilterValue*>(value) || dynamic_cast<const ds::RangeFilterValue*>(value);
}

Future<std::optional<ds::QueryDataResult>> DynamicTablesDataSource::queryDataFromText(std::string question) {
  auto self = this->self();
  auto graph = co_await self->getTablesGraph(false);
  auto tables = activeTablesOf(*graph);
  auto relations = graph->getAllEdgeData();
  std::vector<Tsid> relationIds;
  for (const auto& r : relations) relationIds.push_back(r.id);
  std::map<Tsid, std::vector<persistence::DynamicTableForeignKey>> keys;
  for (const auto& r : relations) keys[r.id];
  for (auto& k : co_await self->services_.tables->getForeignKeysByRelationIds(relationIds))
    keys[k.relationId].push_back(std::move(k));

  auto body = co_await ask(self->services_, kTextQueriesPath,
                           textRequest(question, tables, relations, keys, true).dump(), queryLog(),
                           "Failed to query data from text: ", "Error querying data from text: ");
  if (!body) co_return std::nullopt;
  std::optional<TextDataQueryResponse> answer;
  try {
    answer = TextDataQueryResponse::fromJson(nlohmann::json::parse(*body));
  } catch (const std::exception& e) {
    queryLog().severe("Error querying data from text: ", e.what());
    co_return std::nullopt;
  }
  std::map<Tsid, DataSourceColumnPtr> columns;
  std::vector<Tsid> tableIds;
  for (const auto& t : tables) {
    tableIds.push_back(t->id());
    for (const auto& c : t->columns()) columns.emplace(c->id, c);
  }
  std::vector<persistence::DynamicTableRow> rows;
  std::exception_ptr failure;
  try {
    // The engine refuses anything but one SELECT over user-defined tables, and runs it without write access.
    // Only the tables and columns the question described, whatever the engine would let any select read.
    checkTextQuery(answer->sqlQuery, tables);
    rows = co_await self->services_.rows->customSelectRows(answer->sqlQuery, tableIds);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    queryLog().warning("The SQL of a text query was refused or failed");
    co_return std::nullopt;
  }
  co_return queryResultOf(rows, columns, *answer);
}

namespace {

std::vector<ds::DataSourceTablePtr> activeTablesOf(const ds::TableGraph& graph) {
  std::vector<ds::DataSourceTablePtr> tables;
  for (const auto& t : graph.vertices()) {
    std::vector<DataSourceColumnPtr> active;
    for (const auto& c : t->columns())
      if (c->isActive) active.push_back(c);
    tables.push_back(std::make_shared<ds::PlainDataSourceTable>(t->id(), t->name(), active, t->status()));
  }
  return tables;
}

std::optional<ds::QueryDataResult> queryResultOf(const std::vector<persistence::DynamicTableRow>& rows,
                                                 const std::map<Tsid, DataSourceColumnPtr>& columns,
                                                 const TextDataQueryResponse& answer) {
  if (rows.empty()) return std::nullopt;
  ds::QueryDataResult result;
  std::vector<Tsid> order;
  for (const auto& row : rows) {
    std::map<Tsid, DynamicValue> values;
    for (const auto& [table, tableValues] : row.values)
      for (const auto& [column, value] : tableValues) {
        auto found = columns.find(column);
        if (found == columns.end()) return std::nullopt;
        if (found->second->isSystem) continue;
        values[column] = value;
        if (std::find(order.begin(), order.end(), column) == order.end()) order.push_back(column);
      }
    result.rows.push_back(std::move(values));
  }
  for (const auto& column : order) {
    auto named = std::find_if(answer.resultColumns.begin(), answer.resultColumns.end(),
                              [&](const QueryColumnInfo& c) { return c.columnId == column; });
    result.columnNames[column] = named != answer.resultColumns.end() ? named->displayName : columns.at(column)->name;
  }
  return result;
}

}  // namespace

Future<void> DynamicTablesDataSource::validateTablesConnected(std::vector<Tsid> tableIds) {
  auto graph = co_await getTablesGraph(true);
  std::set<Tsid> chosen(tableIds.begin(), tableIds.end());
  graph->removeIf([&](const ds::DataSourceTablePtr& t) { return !chosen.count(t->id()); });
  if (tableIds.size() < 2) co_return;
  for (const auto& t : graph->vertices())
    if (graph->getIncomingNeighbors(t).empty() && graph->getOutgoingNeighbors(t).empty())
      throw std::runtime_error("Table \"" + t->name() +
                               "\" is not connected to any other selected table. All selected tables must be "
                               "connected by relations.");
}

Future<std::shared_ptr<ds::TableGraph>> DynamicTablesDataSource::findGraphWithTablesAndTablesRelated(
    std::vector<Tsid> tableIds) {
  auto graph = co_await getTablesGraph(true);
  std::set<Tsid> included(tableIds.begin(), tableIds.end());
  std::set<Tsid> done;
  std::deque<Tsid> queue(tableIds.begin(), tableIds.end());
  auto vertices = graph->vertices();
  while (!queue.empty()) {
    const Tsid id = queue.front();
    queue.pop_front();
    if (!done.insert(id).second) continue;
    auto v = std::find_if(vertices.begin(), vertices.end(), [&](const auto& t) { return t->id() == id; });
    if (v == vertices.end()) throw ds::NoSuchElementError("No table with id " + id.toDecimal());
    for (const auto& n : graph->getIncomingNeighbors(*v)) {
      included.insert(n->id());
      queue.push_back(n->id());
    }
    for (const auto& n : graph->getOutgoingNeighbors(*v)) {
      included.insert(n->id());
      queue.push_back(n->id());
    }
  }
  graph->removeIf([&](const ds::DataSourceTablePtr& t) { return !included.count(t->id()); });
  co_return graph;
}

Future<std::vector<ds::ConditionalFilterExpressionPtr>> DynamicTablesDataSource::createFiltersFromTables(
    std::string text, std::vector<Tsid> tableIds) {
  auto self = this->self();
  std::vector<ds::ConditionalFilterExpressionPtr> out;
  if (tableIds.empty()) co_return out;
  co_await self->validateTablesConnected(tableIds);
  auto graph = co_await self->findGraphWithTablesAndTablesRelated(tableIds);
  auto tables = graph->vertices();
  std::set<Tsid> ids;
  for (const auto& t : tables) ids.insert(t->id());
  std::vector<ds::DataSourceRelation> relations;
  if (ids.size() > 1)
    for (const auto& r : graph->getAllEdgeData())
      if (ids.count(r.sourceTableId) && ids.count(r.targetTableId)) relations.push_back(r);
  auto body = co_await ask(self->services_, kTextFiltersPath, textRequest(text, tables, relations, {}, false).dump(),
                           filterLog(), "Failed to create filter from text: ", "Error creating filter from text: ");
  if (!body) co_return out;
  ds::FilterExpressionPtr filter;
  try {
    // The checked reader refuses a deep answer before any copy or walk of it could overflow the stack.
    filter = ds::FilterExpression::fromJson(persistence::parseJsonText(*body));
  } catch (const std::exception& e) {
    filterLog().severe("Error creating filter from text: ", e.what());
    co_return out;
  }
  if (!filter) co_return out;
  std::map<Tsid, DataSourceColumnPtr> shown;
  for (const auto& t : tables)
    for (const auto& c : t->displayColumns()) shown.emplace(c->id, c);
  ds::FlattenFilterExpressionVisitor flatten;
  for (auto& c : filter->accept(flatten)) {
    auto column = shown.find(c->columnId());
    if (column == shown.end() || !hasPlainValue(*c) || !ds::isValidFor(*c, *column->second)) continue;
    out.push_back(std::move(c));
  }
  co_return out;
}

Future<std::vector<ds::ConditionalFilterExpressionPtr>> DynamicTablesDataSource::createFiltersFromText(
    std::string text, std::vector<DataSourceColumnPtr> columns) {
  std::vector<Tsid> tableIds;
  for (const auto& c : columns)
    if (std::find(tableIds.begin(), tableIds.end(), c->tableId) == tableIds.end()) tableIds.push_back(c->tableId);
  return createFiltersFromTables(std::move(text), std::move(tableIds));
}

}  // namespace veltra::dynamic_database_manager
