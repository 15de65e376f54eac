#pragma once
// Rows of user-defined tables written and read for data views: option entries go back to their ids before a
// write, rows read come back with their option entries and reference destinations, and every write tells the
// event broker which rows of which tables changed (delivered once the outermost transaction commits).

#include <veltra/core/events_broker/event_broker.h>
#include <veltra/persistence/database/dynamic_database_manager/dynamic_grouped_rows.h>
#include <veltra/persistence/models/dynamic_database/dynamic_query_model.h>
#include <veltra/persistence/sync_controller/table_update_event.h>

#include "veltra/dynamic_database_manager/data_source/filter_sql_builders.h"
#include "veltra/dynamic_database_manager/data_source/option_enrichment.h"
#include "veltra/dynamic_database_manager/dynamic_tables_repository.h"

#include <memory>
#include <optional>
#include <vector>

namespace veltra::dynamic_database_manager {

using persistence::DynamicValue;
using persistence::JoinMetadata;
using persistence::JoinNode;

struct DynamicTableRowOperation {
  enum class Action { insert, update, delete_ };
  DynamicTableRow row;
  JoinMetadata joins;
  Action action = Action::insert;
};

// Option cells of a row as they are stored: each entry replaced by its id, a single entry by a list of its id.
DynamicTableRow stripOptionEntries(DynamicTableRow row);

class DynamicTableRowOperations : public std::enable_shared_from_this<DynamicTableRowOperations> {
 public:
  DynamicTableRowOperations(std::shared_ptr<DynamicTablesRepository> repository,
                            std::shared_ptr<MultipleOptionsQueryService> options,
                            std::shared_ptr<ArtifactCoordinateReferencesQueryService> references,
                            std::shared_ptr<core::EventBroker> broker);

  // Each in one transaction (joining the caller's); the row returned is enriched, but for a deletion.
  Future<DynamicTableRow> insertRow(DynamicTableRow row, JoinMetadata joins);
  Future<DynamicTableRow> updateRow(DynamicTableRow row, JoinMetadata joins);
  Future<DynamicTableRow> deleteRow(DynamicTableRow row, JoinMetadata joins);
  // All operations in list order in one transaction: all of them or none.
  Future<void> applyRows(std::vector<DynamicTableRowOperation> operations);

  // Ordered by the table's key columns; the filter is a condition written by the filter builders.
  Future<std::vector<DynamicTableRow>> selectRows(Tsid tableId, std::optional<SqlCondition> filter,
                                                  std::vector<JoinNode> joinNodes,
                                                  std::optional<std::vector<Tsid>> selectTableIds = std::nullopt);
  // selectRows' rows as grouped rows of the root table, mapped while they are read; nothing where one of the
  // columns needs its option entries or reference destinations (selectRows then).
  Future<std::optional<std::vector<persistence::DynamicGroupedRow>>> selectGroupedRows(
      Tsid tableId, std::optional<SqlCondition> filter, std::vector<JoinNode> joinNodes, std::vector<Tsid> selectTableIds,
      Tsid keyColumnId, std::vector<Tsid> columnIds, std::optional<Tsid> groupColumnId);
  Future<std::vector<DynamicTableRow>> getRows(Tsid tableId, std::vector<JoinNode> joinNodes,
                                               std::optional<std::vector<Tsid>> selectTableIds = std::nullopt);
  // The row at that 0-based position of the ordered selection; nothing past the last.
  Future<std::optional<DynamicTableRow>> selectRowByIndex(Tsid tableId, std::int64_t index,
                                                          std::vector<JoinNode> joinNodes,
                                                          std::optional<SqlCondition> filter = std::nullopt,
                                                          std::optional<std::vector<Tsid>> selectTableIds = std::nullopt);
  // One enriched value per selected row; fails when the column does not exist.
  Future<std::vector<DynamicValue>> selectColumnValues(Tsid tableId, Tsid columnId, std::vector<JoinNode> joinNodes,
                                                       std::optional<SqlCondition> filter = std::nullopt);
  // A read statement the engine checks before it runs; its placeholders take `variables`.
  Future<std::vector<DynamicTableRow>> customSelectRows(std::string sql, std::vector<Tsid> tableIds,
                                                        persistence::SqlArgs variables = {});

  Future<std::vector<DynamicTableRow>> enrichAll(std::vector<DynamicTableRow> rows);

 private:
  // The rows of a read, once it has them, enriched: one piece of code for the reads.
  Future<std::vector<DynamicTableRow>> enrichedRead(Future<std::vector<DynamicTableRow>> read);
  // An insert or an update.
  Future<DynamicTableRow> write(DynamicTableRow row, JoinMetadata joins, persistence::TableUpdateAction action);
  // The same inside the caller's transaction, without reading the written row back enriched; `columns`, when
  // given, are the row's tables' columns read beforehand.
  Future<DynamicTableRow> writeInTransaction(
      DynamicTableRow row, JoinMetadata joins, persistence::TableUpdateAction action,
      std::optional<std::vector<persistence::DynamicColumnProperty>> columns = std::nullopt);
  void notify(const DynamicTableRow& row, const JoinMetadata& joins, persistence::TableUpdateAction action) const;
  // The keys of an inserted row as written: those given, else the "id" the core filled in, so that the notice
  // names the rows it announces. The filled-in ids come from `inHand`, the columns of the tables `read`, when those
  // include every table lacking its key; otherwise the columns are read (a round trip to the worker).
  Future<persistence::DynamicPrimaryKeys> writtenKeys(const DynamicTableRow& given, const DynamicTableRow& stored,
                                                      const JoinMetadata& joins, const std::vector<Tsid>& read,
                                                      const std::vector<persistence::DynamicColumnProperty>& inHand);
  // By table, the reference ids the stored rows hold now, each found by its "id" cell; a table whose stored row
  // cannot be read is left out.
  Future<std::map<Tsid, std::vector<Tsid>>> readExistingCoordinateReferenceIds(
      DynamicTableRow row, std::vector<persistence::DynamicColumnProperty> columns);

  std::shared_ptr<DynamicTablesRepository> repository_;
  std::shared_ptr<MultipleOptionsQueryService> options_;
  std::shared_ptr<ArtifactCoordinateReferencesQueryService> references_;
  std::shared_ptr<core::EventBroker> broker_;
};

}  // namespace veltra::dynamic_database_manager
