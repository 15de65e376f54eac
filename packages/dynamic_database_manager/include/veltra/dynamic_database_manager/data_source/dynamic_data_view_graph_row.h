#pragma once
// Graph rows: one record of a data view as the row of a root table with the rows of joined tables linked to it,
// the relations between them as edges. An edge goes from the row holding a foreign key to the row it points to; a
// junction row of a many-to-many relation points to both rows it links. Linking and unlinking change memory only
// (foreign-key values, new junction rows, stored rows waiting to be deleted); a save writes all pending work in one
// transaction, referenced rows before the rows that refer to them.

#include <veltra/persistence/data_sources/related_rows_of_each.h>
#include <veltra/persistence/utils/graph.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "veltra/dynamic_database_manager/data_source/dynamic_data_view.h"

namespace veltra::dynamic_database_manager {

class DynamicDataViewGraphRow;
class DynamicDataViewGraphTableRow;
using DynamicDataViewGraphTableRowPtr = std::shared_ptr<DynamicDataViewGraphTableRow>;
using DynamicDataViewGraphRowPtr = std::shared_ptr<DynamicDataViewGraphRow>;
// Vertices keyed by table and row id: two objects of one stored row are one vertex.
using GraphTableRowsGraph = persistence::Graph<DynamicDataViewGraphTableRowPtr, ds::DataSourceRelation, std::string>;

// "Invalid argument (name): message", as every misuse of a graph row is reported.
ds::DataSourceArgumentError graphArgumentError(const std::string& name, const std::string& message);
// Every node of the trees, each tree depth first.
std::vector<JoinNode> allJoinNodes(const std::vector<JoinNode>& nodes);
// Those of one relation, added to `out`.
void joinNodesOf(const std::vector<JoinNode>& nodes, Tsid relationId, std::vector<JoinNode>& out);
// Nothing, an empty text or an empty list.
bool isEmptyCellValue(const DynamicValue& value);
// By table and row id.
bool holdsRow(const std::vector<DynamicDataViewGraphTableRowPtr>& rows, const DynamicDataViewGraphTableRow& row);
void addRowOnce(std::vector<DynamicDataViewGraphTableRowPtr>& rows, const DynamicDataViewGraphTableRowPtr& row);
// One write of a table row alone.
DynamicTableRowOperation graphRowOperation(const DynamicDataViewGraphTableRow& row, DynamicTableRowOperation::Action action);

class DynamicDataViewGraphTableRow : public ds::DataViewTableRow,
                                     public VirtualValuesHolder,
                                     public std::enable_shared_from_this<DynamicDataViewGraphTableRow> {
 public:
  DynamicDataViewGraphTableRow(Tsid tableId, DynamicColumnValues data, std::weak_ptr<DynamicTableDataView> view,
                               std::weak_ptr<DynamicDataViewGraphRow> graphRow, bool transient);
  ~DynamicDataViewGraphTableRow() override;

  std::shared_ptr<ds::DataView> dataView() const override;
  bool transient() const override { return transient_; }
  bool autoSave() const override { return false; }
  std::vector<ds::DataViewCellPtr> cells() override;
  // Kept until the row's values change: graphs compare rows by it many times over.
  std::string rowId() const override {
    if (!rowIdText_) rowIdText_ = rowIdTextOf(keyColumnIds(), data_);
    return *rowIdText_;
  }
  ds::DynamicDataViewRowId internalRowId() const override;
  // Through the graph row: a table row of a graph is written only with its graph.
  Future<void> save() override;
  Future<void> remove() override;
  Tsid tableId() const override { return tableId_; }
  // The value in memory, then the graph row's save when it saves by itself.
  Future<void> updateValue(Tsid columnId, DynamicValue value) override;

  const DynamicColumnValues& data() const { return data_; }
  DynamicValue read(Tsid columnId) const;
  DynamicColumnValues readAll() const { return data_; }
  // A change the next save writes.
  void updateInternalValue(Tsid columnId, DynamicValue value);
  // Values as read from storage, merged in and announced; no pending change is made.
  void updateData(const DynamicColumnValues& values);
  // Values stored elsewhere while the row may hold unsaved typing: a column typed into keeps the typing where the
  // stored value is still the one the typing started from, and otherwise takes the stored value. Answers whether
  // some typing was replaced so (its edit lost to the stored change).
  bool takeStoredKeepingTyping(const DynamicColumnValues& values);
  bool hasInternalChanges() const { return hasInternalChanges_; }
  void setHasInternalChanges(bool changed) { hasInternalChanges_ = changed; }
  // Written: no longer transient, nothing pending.
  void markStored();
  bool isAttachedToGraph() const { return attached_; }
  void markAsAttachedToGraph();
  void markAsDetachedFromGraph();

  // The table and the row id text; the graph's key. Held until a key column changes.
  const std::string& graphKey() const;
  // The table's key columns: its system "id" column, or for a junction table the two columns it links with.
  std::vector<Tsid> keyColumnIds() const;
  // Every key column's id; a row lacking one cannot be written.
  std::map<Tsid, Tsid> primaryKeyByColumnId() const;
  // The values against the view's columns of the table; the first fault is thrown.
  void validate() const;
  // The written form: key values filled, virtual columns left out, the view's creator, the keys.
  persistence::DynamicTableRow toDynamicTableRow() const;
  // The view's shown columns of this table.
  std::vector<DataSourceColumnPtr> columns() const;
  Stream<DynamicColumnValues> watchRowDataChanges() { return changes_.stream(); }
  void close() { changes_.close(); }
  bool closed() const { return changes_.closed(); }
  std::shared_ptr<DynamicDataViewGraphRow> graphRow() const { return graphRow_.lock(); }
  std::shared_ptr<DynamicTableDataView> view() const { return view_.lock(); }

  // Equal when of one table with one row id.
  bool sameRow(const DynamicDataViewGraphTableRow& other) const { return graphKey() == other.graphKey(); }

 private:
  Tsid tableId_;
  DynamicColumnValues data_;
  // What storage held when last read or written: what typing into data_ started from.
  DynamicColumnValues stored_;
  std::weak_ptr<DynamicTableDataView> view_;
  std::weak_ptr<DynamicDataViewGraphRow> graphRow_;
  bool transient_;
  bool hasInternalChanges_ = false;
  bool attached_ = false;
  std::vector<ds::DataViewCellPtr> cells_;
  bool cellsBuilt_ = false;
  RowChanges<DynamicColumnValues> changes_;
  mutable std::optional<std::string> rowIdText_;
  mutable std::optional<std::string> graphKey_;
  // A row read along joins comes with its graph key made from the same values.
  friend class DynamicDataViewGraphRow;
};

class DynamicDataViewGraphRow : public ds::DataViewGraphRow,
                                public ds::RelatedRowsOfEach,
                                public std::enable_shared_from_this<DynamicDataViewGraphRow> {
 public:
  // The root table row is made with the same transient flag and is the graph's first vertex.
  static DynamicDataViewGraphRowPtr create(const std::shared_ptr<DynamicTableDataView>& view, Tsid rootTableId,
                                           DynamicColumnValues rootValues, bool transient, bool autoSave = true);
  DynamicDataViewGraphRow(std::weak_ptr<DynamicTableDataView> view, Tsid rootTableId, bool autoSave)
      : view_(std::move(view)), rootTableId_(rootTableId), autoSave_(autoSave) {}
  ~DynamicDataViewGraphRow() override;

  // ---- DataViewRow ----
  std::shared_ptr<ds::DataView> dataView() const override;
  bool transient() const override { return rootTableRow_ ? rootTableRow_->transient() : false; }
  bool autoSave() const override { return autoSave_; }
  void setAutoSave(bool on) override { autoSave_ = on; }
  // The cells of every table row, table row by table row in graph order; a new list on every call.
  std::vector<ds::DataViewCellPtr> cells() override;
  std::string rowId() const override { return rootRowId_; }
  // The same without a copy, for scans over every record of a view.
  const std::string& rootRowId() const { return rootRowId_; }
  ds::DynamicDataViewRowId internalRowId() const override { return ds::DynamicDataViewRowId::fromJsonString(rootRowId_); }
  Future<void> save() override;
  // Deletes the root row and the rows that depend on it, in one transaction.
  Future<void> remove() override;

  // ---- DataViewGraphRow ----
  Tsid tableId() const override { return rootTableId_; }
  Future<void> linkTableRow(ds::RelationRows links, ds::DataViewTableRowPtr tableRow) override;
  Future<void> unlinkTableRow(ds::RelationRows links, ds::DataViewTableRowPtr tableRow) override;
  Future<ds::DataViewTableRowPtr> createTableRow(Tsid tableId, ds::RelationRows links) override;
  Future<void> deleteTableRow(ds::DataViewTableRowPtr tableRow) override;
  Future<std::vector<ds::DataViewTableRowPtr>> getTableRows(Tsid tableId, ds::FilterExpressionPtr filter) override;
  Future<std::vector<ds::DataViewTableRowPtr>> getTableRelatedRows(std::vector<ds::DataViewTableRowPtr> rows,
                                                                  Tsid tableId,
                                                                  std::vector<ds::DataSourceRelation> relations) override;
  // Starts the read of getTableRelatedRows with these arguments; getTableRelatedRows takes it while the view heard
  // no notice and the record saved nothing since it started, and reads again otherwise.
  void readAheadTableRelatedRows(std::vector<ds::DataViewTableRowPtr> rows, Tsid tableId,
                                 std::vector<ds::DataSourceRelation> relations) override;
  // In one read (or one per few hundred rows of `each`) instead of one for each.
  Future<std::vector<std::vector<ds::DataViewTableRowPtr>>> getTableRelatedRowsOfEach(
      std::vector<ds::DataViewTableRowPtr> each, std::vector<ds::DataViewTableRowPtr> common, Tsid tableId,
      std::vector<ds::DataSourceRelation> relations, ds::FilterExpressionPtr narrowing = nullptr) override;
  // A new record whose root copies this root (without its key, virtual columns and one-to-one keys), saved.
  Future<ds::DataViewGraphRowPtr> clone() override;

  // ---- the graph ----
  const DynamicDataViewGraphTableRowPtr& rootTableRow() const { return rootTableRow_; }
  const DynamicColumnValues& dataByColumnId() const { return rootTableRow_->data(); }
  const JoinMetadata& joinMetadata() const;
  // Made from the record's numbered rows and links when asked, again after a change: the record's own work runs on
  // those, so linking a row makes no key texts. A reference holds until the next change.
  const GraphTableRowsGraph& graph() const;
  // The graph's rows in the order they came.
  std::vector<DynamicDataViewGraphTableRowPtr> tableRows() const;
  // Stored rows taken out of the graph, deleted by the next save; in the order they were taken out.
  const std::vector<DynamicDataViewGraphTableRowPtr>& rowsToDelete() const { return rowsToDelete_; }
  // Saves when the row saves by itself.
  Future<void> updateTableRow();
  void markAllVerticesAsAttached();
  void addEdge(const DynamicDataViewGraphTableRowPtr& from, const DynamicDataViewGraphTableRowPtr& to,
               const ds::DataSourceRelation& relation);
  void removeEdge(const DynamicDataViewGraphTableRowPtr& from, const DynamicDataViewGraphTableRowPtr& to,
                  const ds::DataSourceRelation& relation);
  void removeVertex(const DynamicDataViewGraphTableRowPtr& row);
  // The row and the rows that depend on it (over incoming edges, breadth first), the farthest first, the row last.
  std::vector<DynamicDataViewGraphTableRowPtr> getRowsToDeleteFromRow(const DynamicDataViewGraphTableRowPtr& row) const;
  // The rows reachable over outgoing edges, at any depth (a row reached twice is listed twice).
  std::vector<DynamicDataViewGraphTableRowPtr> getAllOutgoingNeighborsRecursively(
      const DynamicDataViewGraphTableRowPtr& row) const;
  // Of the new rows, those a save writes: the root's references, junctions of written rows, rows the user filled in
  // with the path that links them to the root.
  Future<std::vector<DynamicDataViewGraphTableRowPtr>> computeMustInsertedSet(
      std::vector<DynamicDataViewGraphTableRowPtr> order);
  // The rows in the order a save writes them: each after every row it links to (the graph's topological order).
  std::vector<DynamicDataViewGraphTableRowPtr> saveOrder() const;

  // ---- following changes ----
  // The table row of that table and row id leaves the graph, with every row left without links; the rows removed.
  std::vector<DynamicDataViewGraphTableRowPtr> deleteTableRowInGraphOnSync(Tsid tableId, const std::string& rowId);
  std::vector<DynamicDataViewGraphTableRowPtr> cleanEmptyVertices();
  DynamicDataViewGraphTableRowPtr findVertex(Tsid tableId, const std::string& rowId) const;
  void close();

  // A table row of this graph row (not yet in its graph).
  DynamicDataViewGraphTableRowPtr makeTableRow(Tsid tableId, DynamicColumnValues values, bool transient);

 private:
  static std::string keyOf(const DynamicDataViewGraphTableRowPtr& row) { return row->graphKey(); }
  std::shared_ptr<DynamicTableDataView> viewOrFail() const;
  DynamicDataViewGraphTableRowPtr asGraphTableRow(const ds::DataViewTableRowPtr& row, const char* name) const;
  // getTableRelatedRows' work once the related rows are read: the graph's row for each row read, by its place.
  // Each row's slot by its place in `slots`.
  std::vector<DynamicDataViewGraphTableRowPtr> takeRelatedRows(RelatedRows& related, std::vector<std::uint32_t>& slots);
  // The edges between the rows read, into the graph.
  void linkRelatedRows(const RelatedRows& related, const std::vector<DynamicDataViewGraphTableRowPtr>& byPlace,
                       const std::vector<std::uint32_t>& slots);
  // The graph's rows of the table that reach every given row along every relation, in the graph's order.
  std::vector<ds::DataViewTableRowPtr> candidatesReaching(const std::vector<DynamicDataViewGraphTableRowPtr>& given,
                                                          Tsid tableId,
                                                          const std::vector<ds::DataSourceRelation>& relations) const;
  // Of the given rows, the slots reached by the one that reaches fewest, over links one of the relations joins.
  std::vector<std::uint32_t> smallestReach(const std::vector<DynamicDataViewGraphTableRowPtr>& given,
                                           const std::vector<ds::DataSourceRelation>& relations) const;
  // computeMustInsertedSet's work, each row of `order` with its slot (kNoSlot for a row the graph does not hold).
  std::vector<DynamicDataViewGraphTableRowPtr> mustInsert(const std::vector<DynamicDataViewGraphTableRowPtr>& order,
                                                          const std::vector<std::uint32_t>& orderSlots,
                                                          const std::vector<ds::DataSourceRelation>& relations,
                                                          const DynamicTableDataView& view) const;
  // The live slots in saveOrder's order.
  std::vector<std::uint32_t> slotsInSaveOrder() const;
  std::vector<DynamicTableRowOperation> saveOperations(const std::vector<DynamicDataViewGraphTableRowPtr>& order,
                                                       const std::vector<DynamicDataViewGraphTableRowPtr>& inserts,
                                                       std::vector<DynamicDataViewGraphTableRowPtr>& written) const;
  DynamicColumnValues cloneValues(const DynamicTableDataView& view, Tsid key,
                                  const std::vector<ds::DataSourceRelation>& relations) const;
  // Linking (or unlinking), then the save of an auto-saved record.
  Future<void> linkAndUpdate(ds::RelationRows links, ds::DataViewTableRowPtr tableRow, bool unlink);
  // Linking (or unlinking) without the save.
  Future<void> link(ds::RelationRows links, DynamicDataViewGraphTableRowPtr row, bool unlink);
  Future<void> linkSingleJoinTableRow(ds::DataSourceRelation relation, JoinNode join,
                                      std::vector<DynamicDataViewGraphTableRowPtr> rows,
                                      DynamicDataViewGraphTableRowPtr row);
  Future<void> linkMultipleJoinTableRows(ds::DataSourceRelation relation, std::vector<JoinNode> joins,
                                         std::vector<DynamicDataViewGraphTableRowPtr> rows,
                                         DynamicDataViewGraphTableRowPtr row);
  void unlinkSingleJoinTableRow(const ds::DataSourceRelation& relation, const JoinNode& join,
                                const std::vector<DynamicDataViewGraphTableRowPtr>& rows,
                                const DynamicDataViewGraphTableRowPtr& row);
  void unlinkMultipleJoinTableRows(const std::vector<JoinNode>& joins,
                                   const std::vector<DynamicDataViewGraphTableRowPtr>& rows,
                                   const DynamicDataViewGraphTableRowPtr& row);
  Future<void> validateForeignKeyNotOverwritten(DynamicDataViewGraphTableRowPtr owner, JoinNode join,
                                                DynamicValue value);
  bool inRowsToDelete(const DynamicDataViewGraphTableRowPtr& row) const;
  // Brings the stored rows that depend on the root over the view's relations into the graph, at any depth, so that
  // deleting the record never leaves a row pointing to a deleted one.
  Future<void> loadStoredDependants();

  std::weak_ptr<DynamicTableDataView> view_;
  Tsid rootTableId_;
  bool autoSave_;
  mutable std::optional<GraphTableRowsGraph> graph_;
  // The graph's rows and links, rows by number: the related-row search and the save walk numbers instead of making
  // and hashing the rows' keys at every step, which made reading each player's loads of an import cost more than the
  // reads, and the keyed graph is made only when asked. A row that leaves keeps its slot, empty.
  struct LinkSlot {
    DynamicDataViewGraphTableRowPtr row;
    std::vector<std::uint32_t> in;   // sources, in the order their links came
    std::vector<std::uint32_t> out;  // targets, likewise
  };
  std::vector<LinkSlot> slots_;
  static constexpr std::uint32_t kNoSlot = static_cast<std::uint32_t>(-1);
  std::unordered_map<std::string, std::uint32_t> slotByKey_;
  // By source and target slot, the relations linking them, in the order they came, and when the link came among all
  // links (so the keyed graph is made with every row's links in their order).
  struct Link {
    std::uint64_t made = 0;
    std::vector<ds::DataSourceRelation> relations;
  };
  std::unordered_map<std::uint64_t, Link> linkData_;
  std::uint64_t linksMade_ = 0;
  std::size_t rowCount_ = 0;
  static std::uint64_t linkKey(std::uint32_t from, std::uint32_t to) {
    return (static_cast<std::uint64_t>(from) << 32) | to;
  }
  const std::vector<ds::DataSourceRelation>* linkDataOf(std::uint32_t from, std::uint32_t to) const;
  std::optional<std::uint32_t> slotOf(const DynamicDataViewGraphTableRow& row) const;
  // Its slot, a new one when the graph did not hold the row.
  std::uint32_t indexVertex(const DynamicDataViewGraphTableRowPtr& row);
  // The graph's getNeighbors (incoming, then outgoing), getIncomingNeighbors and getOutgoingNeighbors.
  std::vector<DynamicDataViewGraphTableRowPtr> linkedRows(const DynamicDataViewGraphTableRow& row, bool in, bool out) const;
  // The graph's addEdge; every link comes through here.
  void linkInGraph(const DynamicDataViewGraphTableRowPtr& from, const DynamicDataViewGraphTableRowPtr& to,
                   const ds::DataSourceRelation& relation);
  // The same between rows known by their slots.
  void linkSlots(std::uint32_t from, std::uint32_t to, const ds::DataSourceRelation& relation);
  DynamicDataViewGraphTableRowPtr rootTableRow_;
  std::string rootRowId_;
  std::vector<DynamicDataViewGraphTableRowPtr> rowsToDelete_;
  // Reads started ahead of their question, with the view's notices and the record's saves when they started.
  struct ReadAhead {
    Tsid tableId;
    std::vector<ds::DataSourceRelation> relations;
    std::vector<std::string> given;  // the given rows' graph keys
    std::pair<std::uint64_t, std::uint64_t> epoch;
    Future<RelatedRows> rows;
  };
  std::vector<ReadAhead> readAheads_;
  std::uint64_t saves_ = 0;
  std::pair<std::uint64_t, std::uint64_t> readEpoch(const DynamicTableDataView& view) const {
    return {view.sourceNotices(), saves_};
  }
  // The read started for this question, if one was and nothing happened since that it could have missed.
  std::optional<ReadAhead> takeReadAhead(const std::vector<DynamicDataViewGraphTableRowPtr>& given, Tsid tableId,
                                         const std::vector<ds::DataSourceRelation>& relations,
                                         const DynamicTableDataView& view);
};

}  // namespace veltra::dynamic_database_manager
