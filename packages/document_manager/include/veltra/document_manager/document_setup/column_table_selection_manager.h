#pragma once
// The rules of choosing, table by table, the columns of a data view: preselection, tables that come along through
// mandatory relationships and intermediate joins, locked checkboxes, removals that cascade or are refused, and the
// apply guard. Every operation works on a copy of the caller's selection and answers a SelectionResult.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "veltra/core/shared/l10n/localization.h"
#include "veltra/document_manager/free_document/bloc/template_format_data_views_events.h"
#include "veltra/document_manager/models/dm_data_source.h"
#include "veltra/persistence/data_sources/data_source.h"
#include "veltra/persistence/data_sources/service.h"
#include "veltra/platform/async/future.h"

namespace veltra::document_manager {

namespace dsrc = persistence::data_sources;

// Insertion-ordered: a table may be a key with an empty list.
using FieldSelection = std::vector<std::pair<dsrc::DataSourceTablePtr, std::vector<dsrc::DataSourceColumnPtr>>>;
using SelectionValidator = std::function<bool(const FieldSelection&, const dsrc::DataSourceTablePtr&)>;

struct SelectionResult {
  bool changed = false;
  std::optional<std::string> message;
  FieldSelection selection;
};

// The entry of `table` (compared by value), or null.
const std::vector<dsrc::DataSourceColumnPtr>* selectedColumnsOf(const FieldSelection& selection,
                                                              const dsrc::DataSourceTablePtr& table);

class ColumnTableSelectionManager {
 public:
  // Mandatory relationships are read once per table id for the manager's life; the constructor starts that.
  // `displayType` is none for form documents.
  ColumnTableSelectionManager(DataViewActionType actionType, std::vector<dsrc::DataSourceTablePtr> tables,
                              DMDataSource dmDataSource, std::optional<DataViewDisplayType> displayType,
                              std::shared_ptr<dsrc::DataSourceService> dataSourceService,
                              std::optional<core::Locale> configuredLocale = std::nullopt);
  ColumnTableSelectionManager(const ColumnTableSelectionManager&) = delete;
  ColumnTableSelectionManager& operator=(const ColumnTableSelectionManager&) = delete;

  // Throws std::logic_error "Main table not found in schema tables".
  dsrc::DataSourceTablePtr mainTable() const;
  std::vector<dsrc::DataSourceTablePtr> dataSourceTables() const;
  bool cacheReady() const { return cacheReady_; }

  platform::async::Future<void> initializeMandatoryRelationshipsCache();
  platform::async::Future<std::vector<dsrc::DataSourceTablePtr>> getMandatoryRelationships(dsrc::DataSourceTablePtr table);
  std::vector<dsrc::DataSourceTablePtr> getMandatoryRelationshipsSync(const dsrc::DataSourceTablePtr& table) const;

  platform::async::Future<SelectionResult> preselectColumns();
  platform::async::Future<SelectionResult> selectColumn(dsrc::DataSourceColumnPtr column, dsrc::DataSourceTablePtr table,
                                                        FieldSelection selection);
  platform::async::Future<SelectionResult> deselectColumn(dsrc::DataSourceColumnPtr column,
                                                          dsrc::DataSourceTablePtr table, FieldSelection selection,
                                                          SelectionValidator validate);
  platform::async::Future<SelectionResult> selectAllColumnsForTable(dsrc::DataSourceTablePtr table,
                                                                    FieldSelection selection, bool reachable);
  platform::async::Future<SelectionResult> deselectAllColumnsForTable(dsrc::DataSourceTablePtr table,
                                                                      FieldSelection selection,
                                                                      SelectionValidator validate, bool reachable);
  platform::async::Future<SelectionResult> handleIntermediateTableSelectionForTables(
      std::vector<dsrc::DataSourceTablePtr> tables, FieldSelection selection);
  platform::async::Future<bool> isColumnDisabled(dsrc::DataSourceColumnPtr column, dsrc::DataSourceTablePtr table,
                                                 FieldSelection selection);
  // Never waits: until the cache is ready no table counts as required.
  bool isColumnDisabledSync(const dsrc::DataSourceColumnPtr& column, const dsrc::DataSourceTablePtr& table,
                            const FieldSelection& selection) const;

  bool validateMainTableSelection(const FieldSelection& selection, const dsrc::DataSourceTablePtr& table) const;
  std::vector<std::string> getMandatoryColumnViolations(const FieldSelection& selection) const;
  std::optional<std::string> validateMandatoryColumnConstraints(const dsrc::DataSourceTablePtr& table,
                                                                const FieldSelection& selection) const;
  static std::vector<dsrc::DataSourceColumnPtr> getMandatoryColumns(const dsrc::DataSourceTablePtr& table);
  bool shouldRelaxMainTableRestriction(const dsrc::DataSourceTablePtr& table) const;
  bool shouldRestrictMultipleTableSelection() const;
  bool hasOnlyOneToOneRelations() const;
  // True keeps apply disabled; also true when the main table is not offered.
  bool shouldRestrictApply(const FieldSelection& selection,
                           const std::optional<std::vector<dsrc::DataSourceTablePtr>>& dataViewTables) const;
  static FieldSelection copySelection(const FieldSelection& selection);
  // Active mandatory display columns, else all active display columns.
  static std::vector<dsrc::DataSourceColumnPtr> defaultColumnsOf(const dsrc::DataSourceTablePtr& table);

 private:
  struct Texts;
  platform::async::Future<void> loadMandatoryRelationships();
  const Texts& texts() const;
  bool offered(Tsid id) const { return tablesById_.count(id) != 0; }
  bool tableRequires(const dsrc::DataSourceTablePtr& owner, Tsid target) const;
  bool isMain(const dsrc::DataSourceTablePtr& table) const;
  bool lockedWith(const dsrc::DataSourceColumnPtr& column, const dsrc::DataSourceTablePtr& table,
                  const FieldSelection& selection) const;
  bool requiredBySelection(const dsrc::DataSourceTablePtr& table, const FieldSelection& selection) const;
  void addMandatoryRelationships(FieldSelection& selection, std::vector<dsrc::DataSourceTablePtr> start) const;
  bool handleMandatoryRelationships(const dsrc::DataSourceTablePtr& table, FieldSelection& selection) const;
  bool selectIntermediateTablesForTable(const dsrc::DataSourceTablePtr& table, FieldSelection& selection) const;
  std::optional<dsrc::TablePath> findBestPath(const std::vector<dsrc::TablePath>& paths,
                                              const FieldSelection& selection) const;
  bool addIntermediateTablesFromPath(const std::optional<dsrc::TablePath>& path, FieldSelection& selection) const;
  std::optional<std::string> validateTableRemoval(const dsrc::DataSourceTablePtr& table, FieldSelection& copy) const;
  std::string relationshipMessage(const dsrc::DataSourceTablePtr& owner, const dsrc::DataSourceTablePtr& target) const;
  void keepOnlyRequiredColumns(const dsrc::DataSourceTablePtr& table, const FieldSelection& selection,
                               FieldSelection& copy, bool reachable) const;
  void removeTable(FieldSelection& copy, const dsrc::DataSourceTablePtr& table) const;

  SelectionResult preselectSync() const;
  SelectionResult selectColumnSync(const dsrc::DataSourceColumnPtr& column, const dsrc::DataSourceTablePtr& table,
                                   const FieldSelection& selection) const;
  SelectionResult deselectColumnSync(const dsrc::DataSourceColumnPtr& column, const dsrc::DataSourceTablePtr& table,
                                     const FieldSelection& selection, const SelectionValidator& validate) const;
  SelectionResult selectAllSync(const dsrc::DataSourceTablePtr& table, const FieldSelection& selection,
                                bool reachable) const;
  SelectionResult deselectAllSync(const dsrc::DataSourceTablePtr& table, const FieldSelection& selection,
                                  const SelectionValidator& validate, bool reachable) const;
  SelectionResult intermediateSync(const std::vector<dsrc::DataSourceTablePtr>& tables,
                                   const FieldSelection& selection) const;

  DataViewActionType actionType_;
  std::vector<dsrc::DataSourceTablePtr> tables_;
  DMDataSource dmDataSource_;
  std::optional<DataViewDisplayType> displayType_;
  std::shared_ptr<dsrc::DataSourceService> dataSourceService_;
  bool portuguese_ = false;
  std::map<Tsid, dsrc::DataSourceTablePtr> tablesById_;
  std::map<Tsid, std::vector<dsrc::DataSourceTablePtr>> mandatoryRelationshipsCache_;
  std::optional<std::vector<dsrc::DataSourceRelation>> relations_;
  bool cacheReady_ = false;
  std::optional<platform::async::Future<void>> starting_;
};

}  // namespace veltra::document_manager
