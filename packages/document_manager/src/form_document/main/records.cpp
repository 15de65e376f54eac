#include "veltra/document_manager/form_document/main/records.h"

#include <algorithm>
#include <stdexcept>

namespace veltra::document_manager {

namespace {

std::string rootPathIdOf(Tsid rootTableId) { return "none&" + rootTableId.toString(); }

std::vector<ds::DataViewTableRowPtr> rootRowsOf(const std::vector<RecordPtr>& records) {
  std::vector<ds::DataViewTableRowPtr> out;
  out.reserve(records.size());
  for (const auto& r : records) out.push_back(r->rootTableRow());
  return out;
}

}  // namespace

std::shared_ptr<Records> Records::create(std::optional<core::Locale> locale) {
  return std::make_shared<Records>(std::move(locale));
}

Records::Records(std::optional<core::Locale> locale) : locale_(std::move(locale)) {}

Future<void> Records::init(ds::DataViewPtr dataView, Tsid rootTableId) {
  auto self = shared_from_this();
  auto rows = co_await dataView->getGraphRows(rootTableId);
  auto schema = co_await dataView->schemaGraph();
  if (!schema) throw std::logic_error("the data view gave no schema graph");
  // The listed records keep their cache until here; from the swap on nothing waits until the new list is out, so no
  // event reaches a record between two schemas.
  auto replacing = self->cache_->replace(std::move(schema), rootTableId);
  std::vector<ds::DataViewGraphRowPtr> stored;
  stored.reserve(rows.size());
  for (auto& g : rows) {
    // The view keeps new graph rows it handed out; one never saved is no record.
    if (g->transient()) continue;
    stored.push_back(std::move(g));
  }
  self->rows_ = std::move(stored);
  self->records_.assign(self->rows_.size(), nullptr);
  self->currentIndex_ = 0;
  self->follow(dataView, rootTableId);
  self->publish();
  co_await replacing;
}

void Records::follow(const ds::DataViewPtr& dataView, Tsid rootTableId) {
  storedChanges_.cancel().ignore();
  std::weak_ptr<Records> weak = shared_from_this();
  // The records' rows are the view's own: a row changed elsewhere already holds its new values, and the list of
  // records is told to show them.
  storedChanges_ = dataView->watch().listen([weak, rootTableId](ds::DataViewEventPtr event) {
    const auto* graph = dynamic_cast<const ds::GraphRowUpdatedDataViewEvent*>(event.get());
    if (!graph || graph->operationType != ds::DataViewOperationType::update || graph->tableId != rootTableId) return;
    auto self = weak.lock();
    if (self && !self->recordsStream_.isClosed() && self->recordsStream_.hasListener())
      self->recordsStream_.add(self->records());
  });
}

const RecordPtr& Records::recordAt(std::size_t i) const {
  auto& made = records_.at(i);
  if (made) return made;
  const auto& row = rows_[i];
  made = std::make_shared<Record>(row, cache_);
  if (auto selections = cache_->selectionService()) {
    const std::string key = made->recordKey();
    selections->selectRow(key, rootPathIdOf(row->tableId()), row->tableId(), core::Wrapped<std::string>(key));
  }
  return made;
}

const std::vector<RecordPtr>& Records::records() const {
  for (std::size_t i = 0; i < records_.size(); ++i) recordAt(i);
  return records_;
}

void Records::append(RecordPtr record) {
  rows_.push_back(record->row());
  records_.push_back(std::move(record));
}

void Records::erase(std::size_t i) {
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(i));
  records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(i));
}

RecordMode Records::mode() const {
  if (newRecord_ && editRecord_) throw std::logic_error(kBothRecordsOpen);
  if (newRecord_) return RecordMode::newRecord;
  if (editRecord_) return RecordMode::edit;
  return RecordMode::view;
}

RecordPtr Records::currentRecord() const {
  switch (mode()) {
    case RecordMode::newRecord: return newRecord_;
    case RecordMode::edit: return editRecord_;
    case RecordMode::view: break;
  }
  if (currentIndex_ < 0 || currentIndex_ >= static_cast<std::int64_t>(rows_.size())) return nullptr;
  return recordAt(static_cast<std::size_t>(currentIndex_));
}

void Records::publish() {
  // Nobody follows the whole list of a form that shows one record: its records are not made for nothing.
  if (!recordsStream_.isClosed() && recordsStream_.hasListener()) recordsStream_.add(records());
  if (!index_.isClosed()) index_.add(currentIndex_);
}

void Records::navigateToRecord(NavigationOperation operation) {
  const auto last = std::max<std::int64_t>(0, static_cast<std::int64_t>(rows_.size()) - 1);
  std::int64_t next = currentIndex_;
  switch (operation) {
    case NavigationOperation::first: next = 0; break;
    case NavigationOperation::last: next = last; break;
    case NavigationOperation::next: next = currentIndex_ + 1; break;
    case NavigationOperation::previous: next = currentIndex_ - 1; break;
  }
  currentIndex_ = std::clamp<std::int64_t>(next, 0, last);
  if (!index_.isClosed()) index_.add(currentIndex_);
}

void Records::navigateToRecordByRowId(const std::string& rowId) {
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (recordKeyOf(*rows_[i]) == rowId) {
      currentIndex_ = static_cast<std::int64_t>(i);
      if (!index_.isClosed()) index_.add(currentIndex_);
      return;
    }
}

Stream<std::vector<ds::DataViewTableRowPtr>> Records::watchRootTableRows() {
  std::weak_ptr<Records> weak = shared_from_this();
  using Rows = std::vector<ds::DataViewTableRowPtr>;
  auto listen = [weak](platform::async::StreamHandlers<Rows> h) {
    StreamController<Rows> c;
    auto self = weak.lock();
    if (!self) {
      c.close().ignore();
      return c.stream().listen(std::move(h));
    }
    c.add(rootRowsOf(self->records()));
    auto wc = c.weak();
    auto sub = std::make_shared<StreamSubscription>(self->recordsStream_.stream().listen(
        [wc](std::vector<RecordPtr> records) {
          if (auto out = StreamController<Rows>::lock(wc); out && !out->isClosed()) out->add(rootRowsOf(records));
        },
        {}, [wc] {
          if (auto out = StreamController<Rows>::lock(wc); out && !out->isClosed()) out->close().ignore();
        }));
    c.setOnCancel([sub] { sub->cancel().ignore(); });
    return c.stream().listen(std::move(h));
  };
  return Stream<Rows>(std::make_shared<platform::async::detail::LazySource<Rows>>(std::move(listen), false));
}

Future<void> Records::createNewRecord(ds::DataViewPtr dataView, Tsid rootTableId) {
  auto self = shared_from_this();
  if (self->mode() != RecordMode::view) throw std::logic_error(kEditOnlyInView);
  auto graphRow = co_await dataView->createGraphRow(rootTableId);
  if (self->mode() != RecordMode::view) throw std::logic_error(kEditOnlyInView);
  if (auto selections = self->cache_->selectionService()) {
    const std::string key = recordKeyOf(*graphRow);
    selections->selectRow(key, rootPathIdOf(rootTableId), rootTableId, core::Wrapped<std::string>(key));
  }
  self->newRecord_ = NewRecord::create(graphRow, self->cache_, self->locale_);
}

Future<void> Records::startEditRecord() {
  if (mode() != RecordMode::view) throw std::logic_error(kEditOnlyInView);
  auto current = currentRecord();
  if (!current) throw std::logic_error("No record to edit");
  std::vector<std::pair<Tsid, DynamicValue>> start;
  for (const auto& cell : current->rootTableRow()->cells()) {
    auto value = cell->value();
    if (const auto* plain = std::get_if<DynamicValue>(&value)) start.emplace_back(cell->columnId(), *plain);
  }
  editStartValues_ = std::move(start);
  editRecord_ = NewRecord::fromRecord(*current, locale_);
  return Future<void>::value();
}

Future<void> Records::saveCurrentRecord() {
  auto self = shared_from_this();
  if (self->mode() == RecordMode::view) throw std::logic_error(kSaveOnlyWhenWriting);
  auto record = self->currentRecord();
  co_await record->row()->save();
  co_await self->endRecordWrite(true);
}

Future<void> Records::cancelRecordWrite() { return endRecordWrite(false); }

Future<void> Records::endRecordWrite(bool saved) {
  auto self = shared_from_this();
  const RecordMode mode = self->mode();
  auto written = self->newRecord_;
  auto edited = self->editRecord_;
  if (saved && mode == RecordMode::newRecord) {
    self->append(Record::fromNewRecord(*written));
  } else if (saved && mode == RecordMode::edit && self->currentIndex_ >= 0 &&
             self->currentIndex_ < static_cast<std::int64_t>(self->rows_.size())) {
    auto replaced = Record::fromNewRecord(*edited);
    self->rows_[static_cast<std::size_t>(self->currentIndex_)] = replaced->row();
    self->records_[static_cast<std::size_t>(self->currentIndex_)] = std::move(replaced);
  }
  if (!saved && mode == RecordMode::edit && edited) {
    if (self->editStartValues_) {
      auto root = edited->rootTableRow();
      auto cells = root->cells();
      for (const auto& [column, value] : *self->editStartValues_)
        for (const auto& cell : cells)
          if (cell->columnId() == column) {
            co_await cell->updateValue(value);
            break;
          }
    }
    co_await edited->revertRelatedChanges();
  }
  if (written) self->currentIndex_ = std::max<std::int64_t>(0, static_cast<std::int64_t>(self->rows_.size()) - 1);
  self->newRecord_ = nullptr;
  self->editRecord_ = nullptr;
  self->editStartValues_.reset();
  if (written) written->dispose().ignore();
  if (edited) edited->dispose().ignore();
  self->cache_->notifyValueChanges(false);
  self->publish();
}

Future<void> Records::cloneCurrentRecord() {
  auto self = shared_from_this();
  if (self->mode() != RecordMode::view) throw std::logic_error(kCloneOnlyInView);
  auto current = self->currentRecord();
  if (!current) throw std::logic_error("No record to clone");
  auto copy = co_await current->row()->clone();
  const auto at = static_cast<std::int64_t>(self->rows_.size());
  self->append(std::make_shared<Record>(copy, self->cache_));
  if (auto selections = self->cache_->selectionService()) {
    const std::string key = recordKeyOf(*copy);
    selections->selectRow(key, rootPathIdOf(copy->tableId()), copy->tableId(), core::Wrapped<std::string>(key));
  }
  self->currentIndex_ = at;
  self->publish();
}

Future<void> Records::deleteCurrentRecord() {
  auto self = shared_from_this();
  if (self->mode() != RecordMode::view) throw std::logic_error(kDeleteOnlyInView);
  if (self->rows_.empty()) throw std::logic_error(kNoRecordsToDelete);
  auto current = self->currentRecord();
  if (!current) throw std::logic_error(kNoRecordsToDelete);
  co_await current->remove();
  if (auto at = std::find(self->records_.begin(), self->records_.end(), current); at != self->records_.end())
    self->erase(static_cast<std::size_t>(at - self->records_.begin()));
  const auto count = static_cast<std::int64_t>(self->rows_.size());
  self->currentIndex_ = count == 0 ? 0 : std::clamp<std::int64_t>(self->currentIndex_, 0, count - 1);
  self->publish();
}

Future<void> Records::dispose() {
  auto self = shared_from_this();
  self->storedChanges_.cancel().ignore();
  co_await self->cache_->dispose();
  if (auto written = std::exchange(self->newRecord_, nullptr)) co_await written->dispose();
  if (auto edited = std::exchange(self->editRecord_, nullptr)) co_await edited->dispose();
  co_await self->recordsStream_.close();
  co_await self->index_.close();
}

}  // namespace veltra::document_manager
