#pragma once
// The records of an open form: a record is one graph row of the form's data view (a root table row with the rows of
// the form's other tables related to it). A shown record reads and caches its related rows per form path and
// combination of ancestor selections; a record being written (`NewRecord`) keeps every change in its graph row in
// memory until the graph row is saved. All records of a form share one cache: the form path graph, the schema graph,
// the selections and the notices of changes and errors.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "veltra/core/shared/l10n/localization.h"
#include "veltra/core/shared/models/wrapped.h"
#include "veltra/document_manager/form_document/models/form_path_graph.h"
#include "veltra/persistence/data_sources/data_view.h"
#include "veltra/platform/async/future.h"
#include "veltra/platform/async/lock.h"
#include "veltra/platform/async/stream.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::document_manager {

namespace ds = persistence::data_sources;
using persistence::DynamicValue;
using platform::async::Future;
using platform::async::Stream;
using platform::async::StreamController;
using platform::async::StreamSubscription;

enum class RecordMode { view, edit, newRecord };
enum class NavigationOperation { first, last, next, previous };
std::string toString(RecordMode mode);
std::string toString(NavigationOperation operation);

// The column and the row chosen on one form path of one record.
struct RowSelection {
  std::optional<Tsid> columnId;
  std::optional<std::string> rowId;
  friend bool operator==(const RowSelection&, const RowSelection&) = default;
};
using RecordSelections = std::map<std::string, RowSelection>;   // by path id
using FormSelections = std::map<std::string, RecordSelections>;  // by record key

class SelectionService {
 public:
  SelectionService();
  ~SelectionService();
  SelectionService(const SelectionService&) = delete;
  SelectionService& operator=(const SelectionService&) = delete;

  // Within one record a table has a selected row on at most one of its paths: the others keep their column only.
  void selectRow(const std::string& recordKey, const std::string& pathId, Tsid tableId,
                 core::Wrapped<std::string> rowId);
  void selectColumn(const std::string& recordKey, const std::string& pathId,
                    std::optional<core::Wrapped<Tsid>> columnId);
  // The current selections of the record first, then every change.
  Stream<RecordSelections> selectionStream(const std::string& recordKey) const;
  // The path's selection, current first, without consecutive repeats.
  Stream<RowSelection> getSelectionStreamForTable(const std::string& recordKey, const std::string& pathId) const;
  const FormSelections& currentSelection() const;
  std::optional<std::string> getSelectedRowId(const std::string& recordKey, const std::string& pathId) const;
  Future<void> dispose();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

inline constexpr const char* kGraphNotInitialized =
    "RecordCache.graph has not been initialized. Call initCache() before accessing graph.";
inline constexpr const char* kSchemaGraphNotInitialized =
    "RecordCache.schemaGraph has not been initialized. Call initCache() before accessing schemaGraph.";

class RecordCache {
 public:
  Future<void> init(ds::DataViewPtr dataView, Tsid rootTableId);
  // Takes the new schema at once (a fresh selection service and notice streams), then closes the ones it replaced.
  Future<void> replace(std::shared_ptr<const ds::TableGraph> schema, Tsid rootTableId);
  Future<void> dispose();

  // Fail with std::logic_error while the cache is not initialised.
  const FormPathGraph& graph() const;
  const ds::TableGraph& schemaGraph() const;
  bool initialized() const { return graph_ != nullptr; }
  std::shared_ptr<SelectionService> selectionService() const { return selectionService_; }
  Stream<std::string> errors() const;
  Stream<bool> valueChanges() const;
  void notifyValueChanges(bool changed) const;
  void notifyError(const std::string& message) const;

 private:
  std::shared_ptr<const FormPathGraph> graph_;
  std::shared_ptr<const ds::TableGraph> schemaGraph_;
  std::shared_ptr<SelectionService> selectionService_;
  std::optional<StreamController<bool>> valueChanges_;
  std::optional<StreamController<std::string>> errors_;
};
using RecordCachePtr = std::shared_ptr<RecordCache>;

// Where the rows of one form path are cached: the path and the row selected on each of its ancestors. The map is
// ordered by path id, so the order the ancestors were given in does not matter.
struct RowsCacheKey {
  std::string pathId;
  std::map<std::string, std::optional<std::string>> parentRowIds;
  friend bool operator==(const RowsCacheKey&, const RowsCacheKey&) = default;
  friend auto operator<=>(const RowsCacheKey&, const RowsCacheKey&) = default;
};

// A row of a form table and the values written into it since its record was opened.
struct RowEntry {
  ds::DataViewTableRowPtr row;
  std::map<Tsid, DynamicValue> transientValues;
  friend bool operator==(const RowEntry& a, const RowEntry& b) {
    return a.row == b.row && a.transientValues == b.transientValues;
  }
};
using RowEntries = std::vector<RowEntry>;

// Nothing, or a text that is empty.
bool isEmptyValue(const ds::CellValue& value);
bool isEmptyValue(const DynamicValue& value);
// The columns of the row whose value is empty.
std::set<Tsid> emptyColumnsOf(const ds::DataViewTableRowPtr& row);
// The record key of a graph row: the row id text of its root table row.
std::string recordKeyOf(const ds::DataViewGraphRow& row);
ds::DataViewTableRowPtr rootTableRowOf(const ds::DataViewGraphRow& row);

class NewRecord;

class Record : public std::enable_shared_from_this<Record> {
 public:
  Record(ds::DataViewGraphRowPtr row, RecordCachePtr cache,
         std::map<RowsCacheKey, std::vector<ds::DataViewTableRowPtr>> rows = {});
  virtual ~Record() = default;
  static std::shared_ptr<Record> fromNewRecord(const NewRecord& record);

  const ds::DataViewGraphRowPtr& row() const { return row_; }
  const RecordCachePtr& cache() const { return cache_; }
  const std::shared_ptr<platform::async::Lock>& lock() const { return lock_; }
  const std::map<RowsCacheKey, std::vector<ds::DataViewTableRowPtr>>& rows() const { return rows_; }
  std::string recordKey() const { return root_->rowId(); }
  const ds::DataViewTableRowPtr& rootTableRow() const { return root_; }

  std::map<std::string, std::optional<std::string>> selectedRowIdByPathId() const;
  // Fails when the cache has none.
  SelectionService& selectionService() const;
  // None once the form's records are disposed: a table's late event for this record skips its selection.
  std::shared_ptr<SelectionService> selectionsIfAny() const { return cache_->selectionService(); }
  const ds::TableGraph& schemaGraph() const { return cache_->schemaGraph(); }
  FormPath rootEntry() const;
  FormPath findFormPathById(const std::string& pathId) const;
  // Every ancestor once, nearest first (breadth first over the parents).
  std::vector<FormPath> getParentEntries(const FormPath& path) const;
  std::map<std::string, std::optional<std::string>> getParentTableSelectedRowIds(const std::string& pathId) const;
  RowsCacheKey buildCacheKeyForPathId(const std::string& pathId) const;
  std::optional<ds::DataSourceRelation> getRelationBetweenParentAndCurrent(const FormPath& ancestor,
                                                                           const FormPath& path) const;

  // The rows of the path related to the row chosen on each ancestor; an empty list (not cached) while an ancestor
  // lacks a selected row.
  virtual Future<std::vector<ds::DataViewTableRowPtr>> getTableRelatedRows(std::string pathId);
  // The path's rows now, then again on every change of the view's rows and of the ancestors' selections.
  virtual Stream<RowEntries> createTableRelatedRowsStream(std::string pathId);
  std::vector<std::string> getUnselectedTableNames(const std::string& pathId) const;
  Future<void> remove();

 protected:
  // One read per trigger event and per ancestor selection change, one at a time.
  Stream<RowEntries> refreshStream(Stream<int> trigger, std::string pathId);
  Stream<int> parentSelectionStream(const std::string& pathId) const;
  // The related rows under the kept relations, given the ancestors' rows (shared by both kinds of record).
  Future<std::vector<ds::DataViewTableRowPtr>> readRelatedRows(FormPath path,
                                                               std::vector<ds::DataViewTableRowPtr> parentRows,
                                                               std::vector<ds::DataSourceRelation> relations);
  static Future<std::vector<ds::DataViewTableRowPtr>> readShownRows(std::shared_ptr<Record> self, std::string pathId);
  // The read of a path that hangs from the root alone, started before the lock is taken: it needs no other path's
  // rows, so the reads of tables asked together overlap instead of waiting one for another.
  void readAheadRelatedRows(const std::string& pathId);
  // The cached keys of a path, for a refresh after another writer changed its rows.
  void forgetCachedRows(const std::string& pathId, const std::optional<std::string>& rowId);

  ds::DataViewGraphRowPtr row_;
  RecordCachePtr cache_;
  std::shared_ptr<platform::async::Lock> lock_;
  std::map<RowsCacheKey, std::vector<ds::DataViewTableRowPtr>> rows_;
  ds::DataViewTableRowPtr root_;
};
using RecordPtr = std::shared_ptr<Record>;

// The texts of a link conflict, in the module's language for the configured locale.
std::string relatedRowConflictMessage(const ds::DataViewTableRowPtr& first, const ds::DataViewTableRowPtr& second,
                                      const std::optional<core::Locale>& locale);

class NewRecord : public Record {
 public:
  // Subscribes to the data view and to the record's selections: build through create().
  static std::shared_ptr<NewRecord> create(ds::DataViewGraphRowPtr row, RecordCachePtr cache,
                                           std::optional<core::Locale> locale = std::nullopt);
  static std::shared_ptr<NewRecord> fromRecord(const Record& record, std::optional<core::Locale> locale = std::nullopt);
  NewRecord(ds::DataViewGraphRowPtr row, RecordCachePtr cache, std::optional<core::Locale> locale);

  // Writes one cell of the row with that id on that path, creating the row when the path has none with that id.
  Future<std::optional<std::string>> updateOrCreateRowCell(Tsid columnId, std::string pathId, std::string rowId,
                                                           DynamicValue value);
  Future<std::string> createRowForTableElement(std::string pathId, Tsid columnId, DynamicValue value,
                                               std::map<std::string, std::optional<std::string>> parentRowIds);
  Future<void> linkTableRow(std::string pathId, std::vector<ds::DataViewTableRowPtr> rows);
  Future<void> unlinkTableRow(std::string pathId, std::vector<ds::DataViewTableRowPtr> rows);
  Future<void> deleteDataTableRowById(std::string pathId, std::string rowId);
  std::vector<ds::DataViewTableRowPtr> getLinkedRows(const std::string& pathId) const;
  Future<std::vector<ds::DataViewTableRowPtr>> getTableRows(Tsid tableId, ds::FilterExpressionPtr filter = {});

  Future<std::vector<ds::DataViewTableRowPtr>> getTableRelatedRows(std::string pathId) override;
  Stream<RowEntries> createTableRelatedRowsStream(std::string pathId) override;

  // Takes back what the write changed in the graph row's related rows: rows created, links made or removed and
  // values written into related rows, newest first. The root row's values are the records engine's.
  Future<void> revertRelatedChanges();
  // Rows that another writer made in the graph row (an import) are in no list read before: the lists of every path
  // but the root's are read again, and the shown ones are told.
  void rereadRelatedRows();
  Future<void> dispose();

  const std::vector<std::pair<RowsCacheKey, RowEntries>>& rowsByKey() const { return rowsByKey_; }
  const std::map<std::string, std::set<Tsid>>& emptyColumnsByRowId() const { return emptyColumnsByRowId_; }
  std::string rootEntryId() const;

 private:
  friend class Record;
  friend struct NewRecordReads;
  void start();
  RowEntries* entriesOf(const RowsCacheKey& key);
  void setEntries(const RowsCacheKey& key, RowEntries entries);
  void dropEntries(const RowsCacheKey& key);
  void emitTableRelatedRows(const RowsCacheKey& key);
  Future<ds::RelationRows> buildRelatedRowsMap(std::string pathId);
  void updateRowEmptyValues(const ds::DataViewTableRowPtr& row, Tsid columnId, const DynamicValue& value);
  bool shouldDeleteRow(const ds::DataViewTableRowPtr& row, const RowsCacheKey& key);
  Future<void> deleteRow(RowsCacheKey key, ds::DataViewTableRowPtr row);
  Future<void> handleDataViewEvent(ds::DataViewEventPtr event);
  Future<void> handleRowUpdatedEvent(RowsCacheKey key, ds::DataViewOperationType operation, std::string rowId);
  std::vector<RowsCacheKey> findCacheKeysByRowId(const std::string& rowId) const;
  std::vector<RowsCacheKey> findCacheKeysByTableId(Tsid tableId) const;
  void noteOldValue(const ds::DataViewTableRowPtr& row, Tsid columnId);

  std::optional<core::Locale> locale_;
  std::vector<std::pair<RowsCacheKey, RowEntries>> rowsByKey_;
  std::map<RowsCacheKey, std::optional<RowEntries>> emittedRowsByKey_;
  std::map<std::string, StreamController<std::optional<RowEntries>>> rowStreams_;
  std::map<std::string, std::set<Tsid>> emptyColumnsByRowId_;
  StreamSubscription dataViewChangesSubscription_;
  std::optional<StreamSubscription> parentSelectionSubscription_;
  // Data-view events change the cached rows one after another.
  std::shared_ptr<platform::async::FifoLock> eventsLock_ = std::make_shared<platform::async::FifoLock>();
  // What to do to take each change of the write back, in the order made.
  std::vector<std::function<Future<void>()>> undo_;
  std::set<std::pair<std::string, Tsid>> notedValues_;
  platform::logging::Logger logger_{"NewRecord"};
};
using NewRecordPtr = std::shared_ptr<NewRecord>;

}  // namespace veltra::document_manager
