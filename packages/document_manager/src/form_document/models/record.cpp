#include "veltra/document_manager/form_document/models/record.h"

#include <algorithm>
#include <deque>
#include <stdexcept>
#include <string>
#include <unordered_set>

#include "record_streams.h"
#include "veltra/persistence/data_sources/derived/derived_rows.h"
#include "veltra/document_manager/document_manager_localizations.h"

namespace veltra::document_manager {

std::string toString(RecordMode mode) {
  switch (mode) {
    case RecordMode::view: return "RecordMode.view";
    case RecordMode::edit: return "RecordMode.edit";
    case RecordMode::newRecord: return "RecordMode.newRecord";
  }
  return "RecordMode.view";
}

std::string toString(NavigationOperation operation) {
  switch (operation) {
    case NavigationOperation::first: return "NavigationOperation.first";
    case NavigationOperation::last: return "NavigationOperation.last";
    case NavigationOperation::next: return "NavigationOperation.next";
    case NavigationOperation::previous: return "NavigationOperation.previous";
  }
  return "NavigationOperation.first";
}

// ---- selections ----

struct SelectionService::State {
  FormSelections current;
  // The table of each path that had a row selected, by record key and path id: a path whose id carries a parent
  // combination does not end with its table.
  std::map<std::pair<std::string, std::string>, Tsid> tableOfPath;
  // Each listener with the record it follows: a change anywhere reaches every listener, as its own record's
  // selections only, so that no listener copies every record's.
  std::vector<std::pair<std::string, StreamController<RecordSelections>>> listeners;
  bool closed = false;

  RecordSelections of(const std::string& recordKey) const {
    auto it = current.find(recordKey);
    return it == current.end() ? RecordSelections{} : it->second;
  }
  void publish() {
    for (auto& [key, c] : std::vector(listeners)) c.add(of(key));
  }
};

SelectionService::SelectionService() : state_(std::make_shared<State>()) {}
SelectionService::~SelectionService() {
  if (state_ && !state_->closed) dispose().ignore();
}

void SelectionService::selectRow(const std::string& recordKey, const std::string& pathId, Tsid tableId,
                                 core::Wrapped<std::string> rowId) {
  auto& s = *state_;
  RecordSelections record = s.current.count(recordKey) ? s.current.at(recordKey) : RecordSelections{};
  std::optional<Tsid> column;
  if (auto it = record.find(pathId); it != record.end()) column = it->second.columnId;
  const std::string suffix = "&" + tableId.toString();
  for (auto& [otherPath, selection] : record) {
    auto known = s.tableOfPath.find({recordKey, otherPath});
    bool sameTable = (otherPath.size() >= suffix.size() &&
                      otherPath.compare(otherPath.size() - suffix.size(), suffix.size(), suffix) == 0) ||
                     (known != s.tableOfPath.end() && known->second == tableId);
    if (sameTable) selection.rowId.reset();
  }
  record[pathId] = RowSelection{column, rowId.value};
  s.tableOfPath[{recordKey, pathId}] = tableId;
  s.current[recordKey] = std::move(record);
  s.publish();
}

void SelectionService::selectColumn(const std::string& recordKey, const std::string& pathId,
                                    std::optional<core::Wrapped<Tsid>> columnId) {
  if (!columnId) return;
  auto& s = *state_;
  RecordSelections record = s.current.count(recordKey) ? s.current.at(recordKey) : RecordSelections{};
  std::optional<std::string> row;
  if (auto it = record.find(pathId); it != record.end()) row = it->second.rowId;
  record[pathId] = RowSelection{columnId->value, row};
  s.current[recordKey] = std::move(record);
  s.publish();
}

Stream<RecordSelections> SelectionService::selectionStream(const std::string& recordKey) const {
  std::weak_ptr<State> weak = state_;
  auto listen = [weak, recordKey](platform::async::StreamHandlers<RecordSelections> h) {
    StreamController<RecordSelections> c;
    auto s = weak.lock();
    if (s) c.add(s->of(recordKey));
    if (!s || s->closed) {
      c.close().ignore();
      return c.stream().listen(std::move(h));
    }
    s->listeners.emplace_back(recordKey, c);
    auto wc = c.weak();
    c.setOnCancel([weak, wc] {
      auto st = weak.lock();
      auto self = StreamController<RecordSelections>::lock(wc);
      if (st && self) std::erase_if(st->listeners, [&](const auto& l) { return l.second == *self; });
    });
    return c.stream().listen(std::move(h));
  };
  return Stream<RecordSelections>(std::make_shared<platform::async::detail::LazySource<RecordSelections>>(listen, true));
}

Stream<RowSelection> SelectionService::getSelectionStreamForTable(const std::string& recordKey,
                                                                  const std::string& pathId) const {
  return selectionStream(recordKey)
      .map([pathId](RecordSelections selections) {
        auto it = selections.find(pathId);
        return it == selections.end() ? RowSelection{} : it->second;
      })
      .distinct();
}

const FormSelections& SelectionService::currentSelection() const { return state_->current; }

std::optional<std::string> SelectionService::getSelectedRowId(const std::string& recordKey,
                                                              const std::string& pathId) const {
  auto record = state_->current.find(recordKey);
  if (record == state_->current.end()) return std::nullopt;
  auto path = record->second.find(pathId);
  if (path == record->second.end()) return std::nullopt;
  return path->second.rowId;
}

Future<void> SelectionService::dispose() {
  state_->closed = true;
  auto listeners = std::move(state_->listeners);
  state_->listeners.clear();
  std::vector<Future<void>> closing;
  for (auto& [key, c] : listeners) closing.push_back(c.close());
  for (auto& f : closing) co_await f;
}

// ---- the cache ----

Future<void> RecordCache::init(ds::DataViewPtr dataView, Tsid rootTableId) {
  auto schema = co_await dataView->schemaGraph();
  co_await replace(std::move(schema), rootTableId);
}

Future<void> RecordCache::replace(std::shared_ptr<const ds::TableGraph> schema, Tsid rootTableId) {
  if (!schema) throw std::logic_error("the data view gave no schema graph");
  // Everything is swapped before the first wait; only what was replaced is closed afterwards.
  auto graph = std::make_shared<const FormPathGraph>(toFormPathGraph(*schema, rootTableId));
  schemaGraph_ = std::move(schema);
  graph_ = std::move(graph);
  auto selections = std::exchange(selectionService_, std::make_shared<SelectionService>());
  auto changes = std::exchange(valueChanges_, StreamController<bool>::broadcast());
  auto errors = std::exchange(errors_, StreamController<std::string>::broadcast());
  if (selections) co_await selections->dispose();
  if (changes) co_await changes->close();
  if (errors) co_await errors->close();
}

Future<void> RecordCache::dispose() {
  graph_.reset();
  schemaGraph_.reset();
  if (auto selections = std::exchange(selectionService_, nullptr)) co_await selections->dispose();
  if (auto changes = std::exchange(valueChanges_, std::nullopt)) co_await changes->close();
  if (auto errors = std::exchange(errors_, std::nullopt)) co_await errors->close();
}

const FormPathGraph& RecordCache::graph() const {
  if (!graph_) throw std::logic_error(kGraphNotInitialized);
  return *graph_;
}

const ds::TableGraph& RecordCache::schemaGraph() const {
  if (!schemaGraph_) throw std::logic_error(kSchemaGraphNotInitialized);
  return *schemaGraph_;
}

Stream<std::string> RecordCache::errors() const {
  if (!errors_) throw std::logic_error("RecordCache.errors has not been initialized.");
  return errors_->stream();
}

Stream<bool> RecordCache::valueChanges() const {
  if (!valueChanges_) throw std::logic_error("RecordCache.valueChanges has not been initialized.");
  return valueChanges_->stream();
}

void RecordCache::notifyValueChanges(bool changed) const {
  if (valueChanges_ && !valueChanges_->isClosed()) valueChanges_->add(changed);
}

void RecordCache::notifyError(const std::string& message) const {
  if (errors_ && !errors_->isClosed()) errors_->add(message);
}

// ---- values ----

bool isEmptyValue(const DynamicValue& value) {
  return value.isNull() || (value.is<std::string>() && value.get<std::string>().empty());
}

bool isEmptyValue(const ds::CellValue& value) {
  if (const auto* plain = std::get_if<DynamicValue>(&value)) return isEmptyValue(*plain);
  if (const auto* result = std::get_if<std::shared_ptr<const ds::VirtualColumnResult>>(&value)) return !*result;
  return false;
}

std::set<Tsid> emptyColumnsOf(const ds::DataViewTableRowPtr& row) {
  std::set<Tsid> out;
  for (const auto& cell : row->cells())
    if (isEmptyValue(cell->value())) out.insert(cell->columnId());
  return out;
}

ds::DataViewTableRowPtr rootTableRowOf(const ds::DataViewGraphRow& row) {
  if (const auto* derived = dynamic_cast<const ds::DerivedDataViewGraphRow*>(&row)) return derived->row;
  // A graph row's cells come table row by table row, its root table's row first.
  for (const auto& cell : const_cast<ds::DataViewGraphRow&>(row).cells()) {
    auto tableRow = std::dynamic_pointer_cast<ds::DataViewTableRow>(cell->row());
    if (tableRow && tableRow->tableId() == row.tableId() && tableRow->rowId() == row.rowId()) return tableRow;
  }
  throw std::logic_error("The record shows no column of its root table");
}

std::string recordKeyOf(const ds::DataViewGraphRow& row) { return rootTableRowOf(row)->rowId(); }

// ---- a shown record ----

Record::Record(ds::DataViewGraphRowPtr row, RecordCachePtr cache,
               std::map<RowsCacheKey, std::vector<ds::DataViewTableRowPtr>> rows)
    : row_(std::move(row)),
      cache_(std::move(cache)),
      lock_(std::make_shared<platform::async::Lock>()),
      rows_(std::move(rows)) {
  if (!row_) throw std::invalid_argument("a record needs its graph row");
  root_ = rootTableRowOf(*row_);
}

RecordPtr Record::fromNewRecord(const NewRecord& record) {
  std::map<RowsCacheKey, std::vector<ds::DataViewTableRowPtr>> rows;
  for (const auto& [key, entries] : record.rowsByKey()) {
    auto& list = rows[key];
    for (const auto& e : entries) list.push_back(e.row);
  }
  return std::make_shared<Record>(record.row(), record.cache(), std::move(rows));
}

std::map<std::string, std::optional<std::string>> Record::selectedRowIdByPathId() const {
  std::map<std::string, std::optional<std::string>> out;
  auto service = cache_->selectionService();
  if (!service) return out;
  const auto& all = service->currentSelection();
  auto it = all.find(recordKey());
  if (it == all.end()) return out;
  for (const auto& [path, selection] : it->second) out[path] = selection.rowId;
  return out;
}

SelectionService& Record::selectionService() const {
  auto service = cache_->selectionService();
  if (!service) throw std::logic_error("the record cache has no selection service");
  return *service;
}

FormPath Record::rootEntry() const {
  for (const auto& path : cache_->graph().vertices())
    if (path.isRoot()) return path;
  throw std::logic_error("the form path graph has no root path");
}

FormPath Record::findFormPathById(const std::string& pathId) const {
  // The graph keys its paths by id: looked up by key, no path is copied and no id is made again.
  auto found = cache_->graph().verticesIn(std::unordered_set<std::string>{pathId});
  if (!found.empty()) return std::move(found.front());
  throw std::invalid_argument("No form path with id " + pathId);
}

std::vector<FormPath> Record::getParentEntries(const FormPath& path) const {
  const auto& graph = cache_->graph();
  std::vector<FormPath> out;
  std::deque<FormPath> queue;
  for (auto& parent : graph.getIncomingNeighbors(path)) queue.push_back(parent);
  std::set<std::string> seen;
  while (!queue.empty()) {
    FormPath next = std::move(queue.front());
    queue.pop_front();
    if (!seen.insert(next.id()).second) continue;
    for (auto& parent : graph.getIncomingNeighbors(next)) queue.push_back(parent);
    out.push_back(std::move(next));
  }
  return out;
}

std::map<std::string, std::optional<std::string>> Record::getParentTableSelectedRowIds(
    const std::string& pathId) const {
  std::map<std::string, std::optional<std::string>> out;
  // The selections are copied only for an ancestor other than the root: typing into a table that hangs from the
  // root alone copied them for every cell.
  std::optional<std::map<std::string, std::optional<std::string>>> selected;
  for (const auto& ancestor : getParentEntries(findFormPathById(pathId))) {
    std::string id = ancestor.id();
    if (ancestor.isRoot()) {
      out[std::move(id)] = recordKey();
    } else {
      if (!selected) selected = selectedRowIdByPathId();
      auto it = selected->find(id);
      out[std::move(id)] = it == selected->end() ? std::nullopt : it->second;
    }
  }
  return out;
}

RowsCacheKey Record::buildCacheKeyForPathId(const std::string& pathId) const {
  return RowsCacheKey{pathId, getParentTableSelectedRowIds(pathId)};
}

std::optional<ds::DataSourceRelation> Record::getRelationBetweenParentAndCurrent(const FormPath& ancestor,
                                                                                 const FormPath& path) const {
  const auto& schema = cache_->schemaGraph();
  if (!schema.containsVertex(ancestor.table) || !schema.containsVertex(path.table)) return std::nullopt;
  auto relations = schema.getEdgeData(ancestor.table, path.table);
  auto back = schema.getEdgeData(path.table, ancestor.table);
  relations.insert(relations.end(), back.begin(), back.end());
  if (relations.empty()) return std::nullopt;
  if (relations.size() == 1) return relations.front();
  const auto& graph = cache_->graph();
  auto onEdge = graph.containsVertex(ancestor) ? graph.getEdgeData(ancestor, path) : std::vector<ds::DataSourceRelation>{};
  if (onEdge.size() != 1)
    throw std::logic_error("Several relations join " + ancestor.id() + " and " + path.id() +
                           " and no single form path edge tells which one");
  std::vector<ds::DataSourceRelation> kept;
  for (const auto& r : relations)
    if (r.id == onEdge.front().id) kept.push_back(r);
  if (kept.size() != 1)
    throw std::logic_error("Several relations join " + ancestor.id() + " and " + path.id() +
                           " and no single form path edge tells which one");
  return kept.front();
}

namespace {

// The ancestors' rows of the relations' tables: the rows a related read starts from.
std::vector<ds::DataViewTableRowPtr> parentsInRelations(const std::vector<ds::DataViewTableRowPtr>& parentRows,
                                                        const std::vector<ds::DataSourceRelation>& relations) {
  std::set<Tsid> tables;
  for (const auto& r : relations) {
    tables.insert(r.sourceTableId);
    tables.insert(r.targetTableId);
  }
  std::vector<ds::DataViewTableRowPtr> parents;
  for (const auto& p : parentRows)
    if (tables.count(p->tableId())) parents.push_back(p);
  return parents;
}

}  // namespace

Future<std::vector<ds::DataViewTableRowPtr>> Record::readRelatedRows(FormPath path,
                                                                     std::vector<ds::DataViewTableRowPtr> parentRows,
                                                                     std::vector<ds::DataSourceRelation> relations) {
  auto self = shared_from_this();
  auto parents = parentsInRelations(parentRows, relations);
  co_return co_await self->row_->getTableRelatedRows(std::move(parents), path.tableId(), std::move(relations));
}

void Record::readAheadRelatedRows(const std::string& pathId) {
  if (!cache_->initialized()) return;
  try {
    const FormPath path = findFormPathById(pathId);
    if (path.isRoot() || rows_.count(buildCacheKeyForPathId(pathId))) return;
    const auto ancestors = getParentEntries(path);
    if (ancestors.empty()) return;
    std::vector<ds::DataSourceRelation> relations;
    for (const auto& ancestor : ancestors) {
      if (!ancestor.isRoot()) return;
      if (auto relation = getRelationBetweenParentAndCurrent(ancestor, path)) relations.push_back(*relation);
    }
    if (relations.empty()) return;
    // Made before the relations are moved into the call.
    auto parents = parentsInRelations({rootTableRow()}, relations);
    row_->readAheadTableRelatedRows(std::move(parents), path.tableId(), std::move(relations));
  } catch (const std::exception&) {
    // The locked read meets the same fault and reports it.
  }
}

Future<std::vector<ds::DataViewTableRowPtr>> Record::getTableRelatedRows(std::string pathId) {
  auto self = shared_from_this();
  self->readAheadRelatedRows(pathId);
  return lock_->synchronized([self, pathId] { return readShownRows(self, pathId); });
}

Future<std::vector<ds::DataViewTableRowPtr>> Record::readShownRows(std::shared_ptr<Record> self, std::string pathId) {
  // The read may have waited for the lock while the form's records began to be read again.
  if (!self->cache_->initialized()) co_return std::vector<ds::DataViewTableRowPtr>{};
  FormPath path = self->findFormPathById(pathId);
  RowsCacheKey key = self->buildCacheKeyForPathId(pathId);
  auto& cached = self->rows_;
  if (auto it = cached.find(key); it != cached.end()) co_return it->second;
  if (path.isRoot()) co_return std::vector<ds::DataViewTableRowPtr>{self->rootTableRow()};
  auto ancestors = self->getParentEntries(path);
  if (ancestors.empty()) co_return co_await self->row()->getTableRows(path.tableId(), nullptr);
  std::vector<ds::DataViewTableRowPtr> parentRows;
  std::vector<ds::DataSourceRelation> relations;
  for (const auto& ancestor : ancestors) {
    ds::DataViewTableRowPtr ancestorRow;
    if (ancestor.isRoot()) {
      ancestorRow = self->rootTableRow();
    } else {
      auto rows = co_await self->getTableRelatedRows(ancestor.id());
      auto selected = self->selectedRowIdByPathId();
      auto it = selected.find(ancestor.id());
      if (it == selected.end() || !it->second) co_return std::vector<ds::DataViewTableRowPtr>{};
      for (const auto& r : rows)
        if (r->rowId() == *it->second) {
          ancestorRow = r;
          break;
        }
      if (!ancestorRow) co_return std::vector<ds::DataViewTableRowPtr>{};
    }
    parentRows.push_back(ancestorRow);
    if (auto relation = self->getRelationBetweenParentAndCurrent(ancestor, path)) relations.push_back(*relation);
  }
  auto result = co_await self->readRelatedRows(path, std::move(parentRows), std::move(relations));
  // The key as it is now: a selection may have changed while the rows were read.
  self->rows_[key] = result;
  co_return result;
}

Stream<int> Record::parentSelectionStream(const std::string& pathId) const {
  FormPath path = findFormPathById(pathId);
  if (path.isRoot()) return Stream<int>::empty();
  auto service = cache_->selectionService();
  if (!service) return Stream<int>::empty();
  std::vector<Stream<int>> sources;
  for (const auto& ancestor : getParentEntries(path)) {
    if (ancestor.isRoot()) continue;
    sources.push_back(service->getSelectionStreamForTable(recordKey(), ancestor.id()).map([](RowSelection) {
      return 1;
    }));
  }
  if (sources.empty()) return Stream<int>::empty();
  return detail::mergeTriggers(std::move(sources));
}

Stream<RowEntries> Record::refreshStream(Stream<int> trigger, std::string pathId) {
  std::weak_ptr<Record> weak = shared_from_this();
  std::vector<Stream<int>> sources{std::move(trigger), parentSelectionStream(pathId)};
  return detail::sequentialReads<RowEntries>(std::move(sources), [weak, pathId]() -> Future<RowEntries> {
    auto self = weak.lock();
    // Before the cache is first read and after the form is disposed there is nothing to read.
    if (!self || !self->cache_->initialized()) return Future<RowEntries>::value(RowEntries{});
    return self->getTableRelatedRows(pathId).then([](std::vector<ds::DataViewTableRowPtr> rows) {
      RowEntries out;
      for (auto& r : rows) out.push_back(RowEntry{std::move(r), {}});
      return out;
    });
  });
}

void Record::forgetCachedRows(const std::string& pathId, const std::optional<std::string>& rowId) {
  // Another device's insert names a row no list holds yet: the path's lists are read again.
  std::erase_if(rows_, [&](const auto& entry) {
    if (entry.first.pathId == pathId) return true;
    if (!rowId) return false;
    return std::any_of(entry.second.begin(), entry.second.end(), [&](const auto& r) { return r->rowId() == *rowId; });
  });
}

Stream<RowEntries> Record::createTableRelatedRowsStream(std::string pathId) {
  // A record of a form not read yet or disposed has nothing to show.
  if (!cache_->initialized()) return Stream<RowEntries>::value(RowEntries{});
  std::weak_ptr<Record> weak = shared_from_this();
  auto view = row_->dataView();
  Stream<int> changes = view ? view->watch()
                                    .where([](const ds::DataViewEventPtr& e) {
                                      return dynamic_cast<const ds::RowsUpdatedDataViewEvent*>(e.get()) != nullptr;
                                    })
                                    .map([weak, pathId](ds::DataViewEventPtr e) {
                                      auto rows = static_cast<const ds::RowsUpdatedDataViewEvent&>(*e);
                                      if (auto self = weak.lock()) self->forgetCachedRows(pathId, rows.rowId);
                                      return 1;
                                    })
                              : Stream<int>::empty();
  return refreshStream(detail::mergeTriggers({Stream<int>::value(1), std::move(changes)}), std::move(pathId));
}

std::vector<std::string> Record::getUnselectedTableNames(const std::string& pathId) const {
  if (!cache_->initialized()) return {};
  FormPath path = findFormPathById(pathId);
  if (path.isRoot()) return {};
  auto& service = selectionService();
  RecordSelections selections;
  if (auto it = service.currentSelection().find(recordKey()); it != service.currentSelection().end())
    selections = it->second;
  std::vector<std::string> names;
  for (const auto& ancestor : getParentEntries(path)) {
    if (ancestor.isRoot()) continue;
    auto it = selections.find(ancestor.id());
    if (it != selections.end() && it->second.rowId) continue;
    names.push_back(ancestor.table->name());
  }
  return names;
}

Future<void> Record::remove() { return row_->remove(); }

}  // namespace veltra::document_manager
