#pragma once
// What rows show in place of the ids they store: option cells get their option entries, reference cells the
// coordinates their references point to. Rows read from user-defined tables pass here before views see them.

#include <veltra/artifacts_references/references.h>
#include <veltra/persistence/data_sources/filters/multiple_option_entry.h>

#include "veltra/dynamic_database_manager/data_source/filter_sql_builders.h"
#include "veltra/dynamic_database_manager/dynamic_tables_repository.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veltra::dynamic_database_manager {

using artifacts_references::ArtifactReferenceDto;
using persistence::DynamicTableRow;
using persistence::data_sources::MultipleOptionEntry;

// An enriched option cell holds each entry as the JSON object {"id": "<decimal id>", "value": <label>}.
persistence::DynamicValue optionEntryValue(const MultipleOptionEntry& entry);
// The entry of such a cell value; nothing for any other value.
std::optional<MultipleOptionEntry> readOptionEntry(const persistence::DynamicValue& value);

// The tables the rows hold values of, in increasing order. Enriching changes cells only, never the tables.
std::vector<Tsid> tablesOfRows(const std::vector<DynamicTableRow>& rows);

class MultipleOptionsQueryService : public OptionNameLookup {
 public:
  explicit MultipleOptionsQueryService(std::shared_ptr<DynamicTablesRepository> repository)
      : repository_(std::move(repository)) {}

  Future<std::optional<persistence::DynamicColumnMultipleOption>> getMultipleOptionForColumn(Tsid columnId);
  // Manual options in position order, or the rows of the feeding table (each id and label once, in the order first
  // seen); a name filter keeps the entries whose label contains it, whatever the case.
  Future<std::vector<MultipleOptionEntry>> listOptionsForColumn(Tsid columnId,
                                                                std::optional<std::string> nameFilter = std::nullopt);
  Future<std::vector<Tsid>> getColumnsUsingMultipleOptionByMultipleOptionId(Tsid optionSetId);
  // Option cells of every row replaced by their entries: a list sorted by id for a multiSelect column, the first
  // entry (or null) for the single kinds; ids without an option are dropped.
  Future<std::vector<DynamicTableRow>> enrichRows(std::vector<DynamicTableRow> rows);
  // The same with the tables the rows hold values of (tablesOfRows), worked out by the caller.
  Future<std::vector<DynamicTableRow>> enrichRows(std::vector<DynamicTableRow> rows, std::vector<Tsid> tables);

  Future<std::vector<Tsid>> optionIdsMatching(Tsid columnId, std::string nameFilter) override;

  static constexpr const char* kMissingIdColumn = "Expected exactly one system column named 'id'";

 private:
  std::shared_ptr<DynamicTablesRepository> repository_;
};

class ArtifactCoordinateReferencesQueryService {
 public:
  using ReferenceReader = std::function<Future<std::vector<ArtifactReferenceDto>>(std::vector<Tsid>)>;
  static constexpr std::size_t kReferencesPerRead = 50;

  // The references service finds, makes and deletes the references that writes need.
  ArtifactCoordinateReferencesQueryService(std::shared_ptr<DynamicTablesRepository> repository,
                                           ReferenceReader readReferences,
                                           std::shared_ptr<artifacts_references::ReferencesService> references = nullptr)
      : repository_(std::move(repository)),
        readReferences_(std::move(readReferences)),
        references_(std::move(references)) {}

  // Reference cells of every row replaced by the destinations of their references, in the same shape; a reference
  // that is not found leaves null.
  Future<std::vector<DynamicTableRow>> enrichRows(std::vector<DynamicTableRow> rows);
  Future<std::vector<DynamicTableRow>> enrichRows(std::vector<DynamicTableRow> rows, std::vector<Tsid> tables);

  // The reverse on write: each coordinate id in a reference cell (single or in a list) becomes the id of the
  // module-internal reference from the table's coordinate to it, found or made. The row itself when its tables
  // have no reference column; std::invalid_argument for a cell that holds something else.
  Future<DynamicTableRow> stripCoordinatesForWrite(DynamicTableRow row);
  // The same with the row's tables' columns already read (a batch reads them once for all its rows).
  Future<DynamicTableRow> stripCoordinatesForWrite(DynamicTableRow row,
                                                   std::vector<persistence::DynamicColumnProperty> columns);
  // By table, the reference ids that the row's reference cells hold (as stored, before enrichment).
  static std::map<Tsid, std::vector<Tsid>> readReferenceIds(const DynamicTableRow& row,
                                                            const std::vector<persistence::DynamicColumnProperty>& columns);
  // The ids held before and not by the row as written are deleted once no row of their table holds them.
  Future<void> compareAndDeleteUnusedReferences(std::map<Tsid, std::vector<Tsid>> before, DynamicTableRow written,
                                                std::vector<persistence::DynamicColumnProperty> columns);
  Future<void> deleteReferenceInRowIfUsed(DynamicTableRow deleted, std::vector<persistence::DynamicColumnProperty> columns);
  // Deleted when no row of the table holds it any more (the caller's write already done).
  Future<void> deleteReferenceIfUnused(Tsid referenceId, std::vector<persistence::DynamicColumnProperty> columns,
                                       Tsid tableId);

 private:
  Future<Tsid> findOrCreateReference(Tsid coordinateId, Tsid tableCoordinateId);
  Future<Tsid> resolveTableCoordinateId(Tsid tableId);
  // The table's coordinate is looked up once per table and kept in `tableCoordinate`.
  Future<Tsid> referenceFor(Tsid coordinateId, Tsid tableId, std::shared_ptr<std::optional<Tsid>> tableCoordinate);

  std::shared_ptr<DynamicTablesRepository> repository_;
  ReferenceReader readReferences_;
  std::shared_ptr<artifacts_references::ReferencesService> references_;
};

}  // namespace veltra::dynamic_database_manager
