#include <algorithm>
#include <stdexcept>

#include "record_streams.h"
#include "veltra/document_manager/document_manager_localizations.h"
#include "veltra/document_manager/form_document/models/record.h"
#include "veltra/persistence/data_sources/exceptions.h"
#include "veltra/persistence/data_sources/virtual_columns.h"

namespace veltra::document_manager {

namespace {

std::string conflictCellText(const ds::CellValue& value) {
  if (const auto* plain = std::get_if<DynamicValue>(&value)) {
    if (plain->isNull()) return "null";
    if (plain->is<std::string>()) return plain->get<std::string>();
    if (plain->is<std::int64_t>()) return std::to_string(plain->get<std::int64_t>());
    if (plain->is<bool>()) return plain->get<bool>() ? "true" : "false";
    if (plain->is<Tsid>()) return plain->get<Tsid>().toDecimal();
    return persistence::describe(*plain);
  }
  if (const auto* options = std::get_if<std::vector<ds::MultipleOptionEntry>>(&value)) {
    std::string out;
    for (const auto& o : *options) out += (out.empty() ? "" : ",") + o.value;
    return out;
  }
  return "null";
}

std::string conflictRowText(const ds::DataViewTableRowPtr& row) {
  if (!row) return "null";
  std::string out;
  bool first = true;
  for (const auto& cell : row->cells()) {
    if (!first) out += ",";
    first = false;
    out += conflictCellText(cell->value());
  }
  return out;
}

bool holdsRowId(const RowEntries& entries, const std::string& rowId) {
  return std::any_of(entries.begin(), entries.end(), [&](const RowEntry& e) { return e.row->rowId() == rowId; });
}

}  // namespace

std::string relatedRowConflictMessage(const ds::DataViewTableRowPtr& first, const ds::DataViewTableRowPtr& second,
                                      const std::optional<core::Locale>& locale) {
  bool portuguese = documentManagerTextsFor(locale)->localeName.rfind("pt", 0) == 0;
  if (portuguese)
    return "Linha " + conflictRowText(first) + " já está relacionada com a linha " + conflictRowText(second);
  return "Row " + conflictRowText(first) + " is already related to row " + conflictRowText(second);
}

namespace {
// The record's typing replaced by a change stored elsewhere meanwhile.
std::string editLostMessage(const std::optional<core::Locale>& locale) {
  if (documentManagerTextsFor(locale)->localeName.rfind("pt", 0) == 0)
    return "A sua alteração não foi guardada: ficou a de outro dispositivo.";
  return "Your edit was not saved: another device's change was kept.";
}
}  // namespace

NewRecord::NewRecord(ds::DataViewGraphRowPtr row, RecordCachePtr cache, std::optional<core::Locale> locale)
    : Record(std::move(row), std::move(cache)), locale_(std::move(locale)) {
  auto root = rootTableRow();
  rowsByKey_.emplace_back(RowsCacheKey{rootEntryId(), {}}, RowEntries{RowEntry{root, {}}});
  emptyColumnsByRowId_[root->rowId()] = emptyColumnsOf(root);
}

std::string NewRecord::rootEntryId() const { return "none&" + row_->tableId().toString(); }

std::shared_ptr<NewRecord> NewRecord::create(ds::DataViewGraphRowPtr row, RecordCachePtr cache,
                                             std::optional<core::Locale> locale) {
  auto made = std::make_shared<NewRecord>(std::move(row), std::move(cache), std::move(locale));
  made->start();
  return made;
}

std::shared_ptr<NewRecord> NewRecord::fromRecord(const Record& record, std::optional<core::Locale> locale) {
  auto made = create(record.row(), record.cache(), std::move(locale));
  for (const auto& [key, rows] : record.rows()) {
    RowEntries entries;
    for (const auto& r : rows) entries.push_back(RowEntry{r, {}});
    if (!made->entriesOf(key)) made->setEntries(key, entries);
    made->emittedRowsByKey_[key] = entries;
    for (const auto& r : rows) made->emptyColumnsByRowId_[r->rowId()] = emptyColumnsOf(r);
  }
  return made;
}

void NewRecord::start() {
  std::weak_ptr<NewRecord> weak = std::static_pointer_cast<NewRecord>(shared_from_this());
  if (auto view = row_->dataView()) {
    auto events = eventsLock_;
    dataViewChangesSubscription_ = view->watch().listen([weak, events](ds::DataViewEventPtr event) {
      // One event at a time, each after the previous one has changed the cached rows.
      events->synchronized([weak, event]() -> Future<void> {
        auto self = weak.lock();
        if (!self) return Future<void>::value();
        return self->handleDataViewEvent(event);
      }).ignore();
    });
  }
  if (auto service = cache_->selectionService()) {
    const std::string root = rootEntry().id();
    auto first = std::make_shared<bool>(true);
    parentSelectionSubscription_ = service->selectionStream(recordKey()).listen([weak, root, first](RecordSelections) {
      if (std::exchange(*first, false)) return;
      auto self = weak.lock();
      if (!self) return;
      for (auto& [pathId, controller] : self->rowStreams_) {
        if (pathId == root) continue;
        RowsCacheKey key{pathId, self->getParentTableSelectedRowIds(pathId)};
        RowEntries rows;
        if (auto* entries = self->entriesOf(key)) rows = *entries;
        self->emittedRowsByKey_[key] = rows;
        if (!controller.isClosed()) controller.add(rows);
      }
    });
  }
}

RowEntries* NewRecord::entriesOf(const RowsCacheKey& key) {
  for (auto& [k, entries] : rowsByKey_)
    if (k == key) return &entries;
  return nullptr;
}

void NewRecord::setEntries(const RowsCacheKey& key, RowEntries entries) {
  if (auto* existing = entriesOf(key)) {
    *existing = std::move(entries);
    return;
  }
  rowsByKey_.emplace_back(key, std::move(entries));
}

void NewRecord::dropEntries(const RowsCacheKey& key) {
  std::erase_if(rowsByKey_, [&](const auto& e) { return e.first == key; });
}

void NewRecord::rereadRelatedRows() {
  const std::string root = rootEntryId();
  std::erase_if(rowsByKey_, [&](const auto& e) { return e.first.pathId != root; });
  std::erase_if(emittedRowsByKey_, [&](const auto& e) { return e.first.pathId != root; });
  for (auto& [pathId, stream] : rowStreams_)
    if (pathId != root && !stream.isClosed()) stream.add(std::nullopt);
}

void NewRecord::emitTableRelatedRows(const RowsCacheKey& key) {
  // The list is copied once into what was emitted, and again only for a stream that is open. Rows are mostly
  // added at the end, so what was emitted before is kept when the list still starts with it: a copy of the whole
  // list for every row typed made typing many rows quadratic in copies.
  auto& emitted = emittedRowsByKey_[key];
  if (auto* entries = entriesOf(key)) {
    if (emitted && emitted->size() <= entries->size() &&
        std::equal(emitted->begin(), emitted->end(), entries->begin()))
      emitted->insert(emitted->end(), entries->begin() + static_cast<std::ptrdiff_t>(emitted->size()), entries->end());
    else
      emitted = *entries;
  } else {
    emitted.reset();
  }
  if (auto it = rowStreams_.find(key.pathId); it != rowStreams_.end() && !it->second.isClosed())
    it->second.add(emitted);
}

void NewRecord::updateRowEmptyValues(const ds::DataViewTableRowPtr& row, Tsid columnId, const DynamicValue& value) {
  auto& empty = emptyColumnsByRowId_[row->rowId()];
  if (isEmptyValue(value))
    empty.insert(columnId);
  else
    empty.erase(columnId);
}

bool NewRecord::shouldDeleteRow(const ds::DataViewTableRowPtr& row, const RowsCacheKey& key) {
  auto* entries = entriesOf(key);
  if (!entries || entries->size() <= 1) return false;
  return emptyColumnsByRowId_[row->rowId()].size() == row->cells().size();
}

void NewRecord::noteOldValue(const ds::DataViewTableRowPtr& row, Tsid columnId) {
  if (row == rootTableRow()) return;  // the root row's values are put back by the records engine
  if (!notedValues_.insert({row->rowId(), columnId}).second) return;
  for (const auto& cell : row->cells()) {
    if (cell->columnId() != columnId) continue;
    auto current = cell->value();
    if (const auto* old = std::get_if<DynamicValue>(&current)) {
      DynamicValue before = *old;
      undo_.push_back([row, columnId, before] { return row->updateValue(columnId, before); });
    }
    return;
  }
}

Future<std::optional<std::string>> NewRecord::updateOrCreateRowCell(Tsid columnId, std::string pathId,
                                                                    std::string rowId, DynamicValue value) {
  auto self = std::static_pointer_cast<NewRecord>(shared_from_this());
  self->cache_->notifyValueChanges(true);
  RowsCacheKey key = self->buildCacheKeyForPathId(pathId);
  ds::DataViewTableRowPtr row;
  if (auto* entries = self->entriesOf(key))
    for (auto& e : *entries)
      if (e.row->rowId() == rowId) {
        e.transientValues[columnId] = value;
        row = e.row;
        break;
      }
  if (!row) {
    for (const auto& [ancestor, selected] : key.parentRowIds)
      if (!selected) {
        std::string names;
        for (const auto& n : self->getUnselectedTableNames(pathId)) names += (names.empty() ? "" : ", ") + n;
        throw std::logic_error("A row must be selected in " + (names.empty() ? ancestor : names) +
                               " before a row can be added here");
      }
    co_return co_await self->createRowForTableElement(pathId, columnId, std::move(value), key.parentRowIds);
  }
  self->noteOldValue(row, columnId);
  co_await row->updateValue(columnId, value);
  self->updateRowEmptyValues(row, columnId, value);
  if (self->shouldDeleteRow(row, key))
    co_await self->deleteRow(key, row);
  else
    self->emitTableRelatedRows(key);
  co_return std::nullopt;
}

Future<std::string> NewRecord::createRowForTableElement(std::string pathId, Tsid columnId, DynamicValue value,
                                                        std::map<std::string, std::optional<std::string>> parents) {
  auto self = std::static_pointer_cast<NewRecord>(shared_from_this());
  FormPath path = self->findFormPathById(pathId);
  auto related = co_await self->buildRelatedRowsMap(pathId);
  auto made = co_await self->row_->createTableRow(path.tableId(), related);
  RowsCacheKey key{pathId, std::move(parents)};
  // Appended in place: a copy of the list for every new row made typing many rows quadratic.
  RowEntry entry{made, {{columnId, value}}};
  if (auto* existing = self->entriesOf(key))
    existing->push_back(std::move(entry));
  else
    self->setEntries(key, RowEntries(1, std::move(entry)));
  self->emptyColumnsByRowId_[made->rowId()] = emptyColumnsOf(made);
  self->updateRowEmptyValues(made, columnId, value);
  auto graphRow = self->row_;
  self->undo_.push_back([graphRow, made] { return graphRow->deleteTableRow(made); });
  co_await made->updateValue(columnId, value);
  self->emitTableRelatedRows(key);
  co_return made->rowId();
}

Future<ds::RelationRows> NewRecord::buildRelatedRowsMap(std::string pathId) {
  auto self = std::static_pointer_cast<NewRecord>(shared_from_this());
  FormPath path = self->findFormPathById(pathId);
  const Tsid table = path.tableId();
  auto view = self->row_->dataView();
  if (!view) throw std::logic_error("the record's data view is gone");
  auto relations = co_await view->relationsSchema();
  std::vector<std::pair<Tsid, std::vector<ds::DataSourceRelation>>> groups;
  for (const auto& r : relations) {
    if (r.sourceTableId != table && r.targetTableId != table) continue;
    Tsid other = r.sourceTableId == table ? r.targetTableId : r.sourceTableId;
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == other; });
    if (it == groups.end()) {
      groups.emplace_back(other, std::vector<ds::DataSourceRelation>{r});
    } else {
      it->second.push_back(r);
    }
  }
  ds::RelationRows result;
  const auto& graph = self->cache_->graph();
  // Read when a path other than the root needs them: a table that hangs from the root alone never does.
  std::optional<std::map<std::string, std::optional<std::string>>> selected;
  for (const auto& other : graph.vertices()) {
    const std::string otherId = other.id();
    if (otherId == pathId) continue;
    auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == other.tableId(); });
    if (group == groups.end() || group->second.empty()) continue;
    ds::DataViewTableRowPtr otherRow;
    if (other.isRoot()) {
      otherRow = self->rootTableRow();
    } else {
      if (!selected) selected = self->selectedRowIdByPathId();
      auto chosen = selected->find(otherId);
      if (chosen == selected->end() || !chosen->second) continue;
      auto* entries = self->entriesOf(RowsCacheKey{otherId, self->getParentTableSelectedRowIds(otherId)});
      if (!entries) continue;
      for (const auto& e : *entries)
        if (e.row->rowId() == *chosen->second) {
          otherRow = e.row;
          break;
        }
      if (!otherRow) continue;
    }
    ds::DataSourceRelation relation;
    if (group->second.size() == 1) {
      relation = group->second.front();
    } else {
      auto data = graph.getEdgeData(other, path);
      if (data.empty()) data = graph.getEdgeData(path, other);
      if (data.empty()) throw std::logic_error("Multiple relations between tables but no graph edge to disambiguate");
      relation = data.front();
    }
    auto slot = std::find_if(result.begin(), result.end(), [&](const auto& e) { return e.first == relation; });
    if (slot == result.end()) {
      result.emplace_back(relation, std::vector<ds::DataViewTableRowPtr>{otherRow});
    } else {
      slot->second.push_back(otherRow);
    }
  }
  co_return result;
}

Future<void> NewRecord::deleteRow(RowsCacheKey key, ds::DataViewTableRowPtr row) {
  auto self = std::static_pointer_cast<NewRecord>(shared_from_this());
  self->cache_->notifyValueChanges(true);
  if (auto* entries = self->entriesOf(key)) std::erase_if(*entries, [&](const RowEntry& e) { return e.row == row; });
  co_await self->row_->deleteTableRow(row);
  self->emitTableRelatedRows(key);
}

Future<void> NewRecord::linkTableRow(std::string pathId, std::vector<ds::DataViewTableRowPtr> rows) {
  auto self = std::static_pointer_cast<NewRecord>(shared_from_this());
  self->cache_->notifyValueChanges(true);
  auto related = co_await self->buildRelatedRowsMap(pathId);
  std::vector<ds::DataViewTableRowPtr> linked;
  for (const auto& row : rows) {
    std::optional<std::string> conflict;
    try {
      co_await self->row_->linkTableRow(related, row);
      linked.push_back(row);
      self->emptyColumnsByRowId_[row->rowId()] = emptyColumnsOf(row);
      auto graphRow = self->row_;
      self->undo_.push_back([graphRow, related, row] { return graphRow->unlinkTableRow(related, row); });
    } catch (const ds::RelationCardinalityViolationException& e) {
      conflict = relatedRowConflictMessage(e.row, e.linkedRow, self->locale_);
    }
    if (conflict) {
      self->cache_->notifyError(*conflict);
      self->logger_.severe("Failed to link table row: " + row->rowId());
    }
  }
  RowsCacheKey key = self->buildCacheKeyForPathId(pathId);
  RowEntries entries;
  if (auto* existing = self->entriesOf(key)) entries = *existing;
  for (const auto& row : linked) entries.push_back(RowEntry{row, {}});
  self->setEntries(key, std::move(entries));
  self->emitTableRelatedRows(key);
}

Future<void> NewRecord::unlinkTableRow(std::string pathId, std::vector<ds::DataViewTableRowPtr> rows) {
  auto self = std::static_pointer_cast<NewRecord>(shared_from_this());
  self->cache_->notifyValueChanges(true);
  auto related = co_await self->buildRelatedRowsMap(pathId);
  RowsCacheKey key = self->buildCacheKeyForPathId(pathId);
  for (const auto& row : rows) {
    co_await self->row_->unlinkTableRow(related, row);
    auto graphRow = self->row_;
    self->undo_.push_back([graphRow, related, row] { return graphRow->linkTableRow(related, row); });
    self->emptyColumnsByRowId_.erase(row->rowId());
    if (auto* entries = self->entriesOf(key)) std::erase_if(*entries, [&](const RowEntry& e) { return e.row == row; });
  }
  self->emitTableRelatedRows(key);
}

Future<void> NewRecord::deleteDataTableRowById(std::string pathId, std::string rowId) {
  auto self = std::static_pointer_cast<NewRecord>(shared_from_this());
  RowsCacheKey key = self->buildCacheKeyForPathId(pathId);
  auto* entries = self->entriesOf(key);
  if (!entries || !holdsRowId(*entries, rowId)) co_return;
  ds::DataViewTableRowPtr row;
  for (const auto& e : *entries)
    if (e.row->rowId() == rowId) {
      row = e.row;
      break;
    }
  // A deletion is a change like any other: the save it needs is offered.
  self->cache_->notifyValueChanges(true);
  co_await self->row_->deleteTableRow(row);
  if (auto* now = self->entriesOf(key)) std::erase_if(*now, [&](const RowEntry& e) { return e.row == row; });
  self->emitTableRelatedRows(key);
}

std::vector<ds::DataViewTableRowPtr> NewRecord::getLinkedRows(const std::string& pathId) const {
  RowsCacheKey key = buildCacheKeyForPathId(pathId);
  std::vector<ds::DataViewTableRowPtr> out;
  for (const auto& [k, entries] : rowsByKey_)
    if (k == key)
      for (const auto& e : entries) out.push_back(e.row);
  return out;
}

Future<std::vector<ds::DataViewTableRowPtr>> NewRecord::getTableRows(Tsid tableId, ds::FilterExpressionPtr filter) {
  return row_->getTableRows(tableId, std::move(filter));
}

namespace {

Future<std::vector<ds::DataViewTableRowPtr>> writingRelatedRows(std::shared_ptr<NewRecord> self, std::string pathId);

}  // namespace

Future<std::vector<ds::DataViewTableRowPtr>> NewRecord::getTableRelatedRows(std::string pathId) {
  auto self = std::static_pointer_cast<NewRecord>(shared_from_this());
  return lock_->synchronized([self, pathId] { return writingRelatedRows(self, pathId); });
}

// The steps that need the record's private state, reached from the locked read.
struct NewRecordReads {
  static RowEntries* entries(NewRecord& r, const RowsCacheKey& key) { return r.entriesOf(key); }
  static Future<std::vector<ds::DataViewTableRowPtr>> read(NewRecord& r, FormPath path,
                                                          std::vector<ds::DataViewTableRowPtr> parents,
                                                          std::vector<ds::DataSourceRelation> relations) {
    return r.readRelatedRows(std::move(path), std::move(parents), std::move(relations));
  }
  static void store(NewRecord& r, const RowsCacheKey& key, const std::vector<ds::DataViewTableRowPtr>& rows) {
    RowEntries entries;
    for (const auto& row : rows) {
      entries.push_back(RowEntry{row, {}});
      r.emptyColumnsByRowId_[row->rowId()] = emptyColumnsOf(row);
    }
    r.setEntries(key, std::move(entries));
    r.emitTableRelatedRows(key);
  }
};

namespace {

Future<std::vector<ds::DataViewTableRowPtr>> writingRelatedRows(std::shared_ptr<NewRecord> self, std::string pathId) {
  FormPath path = self->findFormPathById(pathId);
  if (path.isRoot()) co_return std::vector<ds::DataViewTableRowPtr>{self->rootTableRow()};
  auto ancestors = self->getParentEntries(path);
  if (ancestors.empty()) co_return co_await self->row()->getTableRows(path.tableId(), nullptr);
  RowsCacheKey key = self->buildCacheKeyForPathId(pathId);
  if (auto* entries = NewRecordReads::entries(*self, key)) {
    std::vector<ds::DataViewTableRowPtr> rows;
    for (const auto& e : *entries) rows.push_back(e.row);
    co_return rows;
  }
  auto selected = self->selectedRowIdByPathId();
  std::vector<ds::DataViewTableRowPtr> parentRows;
  std::vector<ds::DataSourceRelation> relations;
  for (const auto& ancestor : ancestors) {
    std::optional<std::string> chosen;
    if (ancestor.isRoot()) {
      chosen = self->recordKey();
    } else if (auto it = selected.find(ancestor.id()); it != selected.end()) {
      chosen = it->second;
    }
    if (!chosen) co_return std::vector<ds::DataViewTableRowPtr>{};
    RowsCacheKey ancestorKey{ancestor.id(), self->getParentTableSelectedRowIds(ancestor.id())};
    if (!NewRecordReads::entries(*self, ancestorKey)) co_await self->getTableRelatedRows(ancestor.id());
    ds::DataViewTableRowPtr ancestorRow;
    if (auto* entries = NewRecordReads::entries(*self, ancestorKey))
      for (const auto& e : *entries)
        if (e.row->rowId() == *chosen) {
          ancestorRow = e.row;
          break;
        }
    if (!ancestorRow) co_return std::vector<ds::DataViewTableRowPtr>{};
    parentRows.push_back(ancestorRow);
    if (auto relation = self->getRelationBetweenParentAndCurrent(ancestor, path)) relations.push_back(*relation);
  }
  auto result = co_await NewRecordReads::read(*self, path, std::move(parentRows), std::move(relations));
  NewRecordReads::store(*self, key, result);
  co_return result;
}

}  // namespace

Stream<RowEntries> NewRecord::createTableRelatedRowsStream(std::string pathId) {
  if (!rowStreams_.count(pathId))
    rowStreams_.emplace(pathId, StreamController<std::optional<RowEntries>>::broadcast());
  std::weak_ptr<NewRecord> weak = std::static_pointer_cast<NewRecord>(shared_from_this());
  // A notice on the path's stream, like an ancestor's selection change, only asks for the path's rows again, read
  // from what the record holds: every list is as new as the record (the values typed since opening included), and a
  // selection whose rows were never read shows them once read, not an empty list first.
  auto changes = rowStreams_.at(pathId).stream().map([](std::optional<RowEntries>) { return 1; });
  std::vector<Stream<int>> sources{Stream<int>::value(1), std::move(changes), parentSelectionStream(pathId)};
  return detail::sequentialReads<RowEntries>(std::move(sources), [weak, pathId]() -> Future<RowEntries> {
    auto self = weak.lock();
    if (!self) return Future<RowEntries>::value(RowEntries{});
    return self->getTableRelatedRows(pathId).then([weak, pathId](std::vector<ds::DataViewTableRowPtr> rows) {
      auto me = weak.lock();
      // The entries with the values written into them, where the path's rows are held.
      if (me) {
        RowsCacheKey key = me->buildCacheKeyForPathId(pathId);
        if (auto* entries = NewRecordReads::entries(*me, key)) return *entries;
      }
      RowEntries out;
      for (auto& r : rows) out.push_back(RowEntry{std::move(r), {}});
      return out;
    });
  });
}

std::vector<RowsCacheKey> NewRecord::findCacheKeysByRowId(const std::string& rowId) const {
  std::vector<RowsCacheKey> out;
  for (const auto& [key, entries] : rowsByKey_)
    if (holdsRowId(entries, rowId)) out.push_back(key);
  return out;
}

std::vector<RowsCacheKey> NewRecord::findCacheKeysByTableId(Tsid tableId) const {
  std::vector<RowsCacheKey> out;
  for (const auto& [key, entries] : rowsByKey_)
    if (findFormPathById(key.pathId).tableId() == tableId) out.push_back(key);
  return out;
}

Future<void> NewRecord::handleDataViewEvent(ds::DataViewEventPtr event) {
  auto self = std::static_pointer_cast<NewRecord>(shared_from_this());
  try {
    if (const auto* graph = dynamic_cast<const ds::GraphRowUpdatedDataViewEvent*>(event.get())) {
      if (!graph->graphRowId || *graph->graphRowId != self->recordKey()) co_return;
      if (graph->unsavedEditLost && graph->operationType == ds::DataViewOperationType::update) {
        self->logger_.warning("The record " + self->recordKey() +
                              " being written was changed elsewhere meanwhile: that change is kept");
        self->cache_->notifyError(editLostMessage(self->locale_));
      }
      for (const auto& key : self->findCacheKeysByTableId(graph->tableId))
        co_await self->handleRowUpdatedEvent(key, graph->operationType, graph->rowId.value_or(""));
    } else if (const auto* rows = dynamic_cast<const ds::RowsUpdatedDataViewEvent*>(event.get())) {
      if (!rows->rowId) co_return;
      for (const auto& key : self->findCacheKeysByRowId(*rows->rowId))
        co_await self->handleRowUpdatedEvent(key, rows->operationType, *rows->rowId);
    } else if (const auto* table = dynamic_cast<const ds::TableDataRowUpdatedDataViewEvent*>(event.get())) {
      if (!table->rowId) co_return;
      for (const auto& key : self->findCacheKeysByRowId(*table->rowId))
        co_await self->handleRowUpdatedEvent(key, table->operationType, *table->rowId);
    } else {
      // A kind this record does not follow is a failure of that event alone: it is reported, and the next event is
      // followed as before.
      throw ds::UnsupportedError("Unsupported data view event type: " + event->toString());
    }
  } catch (const std::exception& e) {
    self->logger_.severe("Failed to follow a data view change", e.what());
  }
}

Future<void> NewRecord::handleRowUpdatedEvent(RowsCacheKey key, ds::DataViewOperationType operation,
                                              std::string rowId) {
  auto self = std::static_pointer_cast<NewRecord>(shared_from_this());
  const bool ownRoot = rowId == self->recordKey();
  switch (operation) {
    case ds::DataViewOperationType::insert:
      if (ownRoot)
        throw std::logic_error("Should be impossible to reach this state because this graph row already exists");
      self->dropEntries(key);
      co_await self->getTableRelatedRows(key.pathId);
      break;
    case ds::DataViewOperationType::update:
      if (key.pathId == self->rootEntryId()) {
        self->setEntries(key, RowEntries{RowEntry{self->rootTableRow(), {}}});
        self->emitTableRelatedRows(key);
      } else {
        self->dropEntries(key);
        co_await self->getTableRelatedRows(key.pathId);
      }
      break;
    case ds::DataViewOperationType::delete_:
      if (ownRoot) break;
      if (auto* entries = self->entriesOf(key))
        std::erase_if(*entries, [&](const RowEntry& e) { return e.row->rowId() == rowId; });
      self->emitTableRelatedRows(key);
      break;
  }
}

Future<void> NewRecord::revertRelatedChanges() {
  auto self = std::static_pointer_cast<NewRecord>(shared_from_this());
  auto undo = std::move(self->undo_);
  self->undo_.clear();
  self->notedValues_.clear();
  for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
    try {
      co_await (*it)();
    } catch (const std::exception& e) {
      self->logger_.severe("Failed to take back a change of the record", e.what());
    }
  }
}

Future<void> NewRecord::dispose() {
  auto self = std::static_pointer_cast<NewRecord>(shared_from_this());
  std::vector<Future<void>> pending;
  pending.push_back(self->dataViewChangesSubscription_.cancel());
  if (self->parentSelectionSubscription_) pending.push_back(self->parentSelectionSubscription_->cancel());
  for (auto& [path, controller] : self->rowStreams_) pending.push_back(controller.close());
  for (auto& f : pending) co_await f;
}

}  // namespace veltra::document_manager
