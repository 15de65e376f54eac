#pragma once
// The records of one open form: the root table's graph rows in the data view's order, the current one, and the record
// being created or edited. Nothing of a record being written is stored before its save, which writes the graph row in
// one transaction; clone and delete are stored at once.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/document_manager/form_document/models/record.h"

namespace veltra::document_manager {

inline constexpr const char* kBothRecordsOpen = "new record and edit record exist at the same time?";
inline constexpr const char* kEditOnlyInView = "Can only edit record in view mode";
inline constexpr const char* kSaveOnlyWhenWriting = "Can only save records in edit or new record mode";
inline constexpr const char* kCloneOnlyInView = "Can only clone records in view mode";
inline constexpr const char* kDeleteOnlyInView = "Can only delete records in view mode";
inline constexpr const char* kNoRecordsToDelete = "No records to delete";

class Records : public std::enable_shared_from_this<Records> {
 public:
  static std::shared_ptr<Records> create(std::optional<core::Locale> locale = std::nullopt);
  explicit Records(std::optional<core::Locale> locale);
  Records(const Records&) = delete;
  Records& operator=(const Records&) = delete;

  // Loads the stored records of the root table; may run again (a new filter), which starts a new cache.
  Future<void> init(ds::DataViewPtr dataView, Tsid rootTableId);

  RecordPtr currentRecord() const;
  RecordMode mode() const;
  std::int64_t currentIndex() const { return currentIndex_; }
  // Every record, each made the first time it is asked for (a form shows one at a time).
  const std::vector<RecordPtr>& records() const;
  std::size_t recordCount() const { return rows_.size(); }
  const NewRecordPtr& newRecord() const { return newRecord_; }
  const NewRecordPtr& editRecord() const { return editRecord_; }
  const RecordCachePtr& cache() const { return cache_; }

  Stream<std::int64_t> recordsIndexUpdated() const { return index_.stream(); }
  Stream<std::vector<RecordPtr>> recordsUpdated() const { return recordsStream_.stream(); }
  // Indexes stay within the records (0 with none).
  void navigateToRecord(NavigationOperation operation);
  // A row id of no record leaves the index as it is.
  void navigateToRecordByRowId(const std::string& rowId);
  // The current root rows at once, then again after every change of the list.
  Stream<std::vector<ds::DataViewTableRowPtr>> watchRootTableRows();

  Future<void> createNewRecord(ds::DataViewPtr dataView, Tsid rootTableId);
  Future<void> startEditRecord();
  // A failed save changes nothing: the record stays open with every value typed.
  Future<void> saveCurrentRecord();
  // Ends the write without saving: a new record is dropped; an edit gets its root values back and its related rows'
  // changes taken back.
  Future<void> cancelRecordWrite();
  Future<void> cloneCurrentRecord();
  Future<void> deleteCurrentRecord();

  Stream<std::string> errors() const { return cache_->errors(); }
  Stream<bool> valueChanges() const { return cache_->valueChanges(); }
  void notifyError(const std::string& message) const { cache_->notifyError(message); }
  Future<void> dispose();

 private:
  Future<void> endRecordWrite(bool saved);
  void publish();
  void follow(const ds::DataViewPtr& dataView, Tsid rootTableId);
  // The record of the stored row at i, made (with its root row selected) when first asked for.
  const RecordPtr& recordAt(std::size_t i) const;
  void append(RecordPtr record);
  void erase(std::size_t i);

  std::optional<core::Locale> locale_;
  // The stored graph rows in the view's order, and beside each its record once made.
  std::vector<ds::DataViewGraphRowPtr> rows_;
  mutable std::vector<RecordPtr> records_;
  std::int64_t currentIndex_ = 0;
  NewRecordPtr newRecord_;
  NewRecordPtr editRecord_;
  std::optional<std::vector<std::pair<Tsid, DynamicValue>>> editStartValues_;
  RecordCachePtr cache_ = std::make_shared<RecordCache>();
  StreamController<std::vector<RecordPtr>> recordsStream_ = StreamController<std::vector<RecordPtr>>::broadcast();
  StreamController<std::int64_t> index_ = StreamController<std::int64_t>::broadcast();
  // The view's notices of its rows changed elsewhere: the list of records shows the stored values again.
  platform::async::StreamSubscription storedChanges_;
};
using RecordsPtr = std::shared_ptr<Records>;

}  // namespace veltra::document_manager
