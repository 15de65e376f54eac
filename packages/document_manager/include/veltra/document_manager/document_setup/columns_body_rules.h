#pragma once
// What the field-selection step decides without a screen: which tables it offers and focuses, how an edited data
// view's columns come back into the selection, the warning line under the two columns, the markers and tooltips of
// broken tables and columns, when apply is enabled, and the virtual formula columns of each table. The widgets
// (columns_body.h) only draw these answers and pass the user's actions on.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "veltra/document_manager/document_setup/column_table_selection_manager.h"
#include "veltra/document_manager/models/formula_virtual_column.h"

namespace veltra::document_manager {

// Insertion-ordered by table, as the selection is.
using VirtualColumnsSelection = std::vector<std::pair<dsrc::DataSourceTablePtr, std::vector<FormulaVirtualColumn>>>;
using ColumnIdsByTable = std::map<Tsid, std::vector<Tsid>>;

struct ColumnsBodyTexts {
  std::string oneKey;
  std::string oneColumn;
  std::string deletedTable;
  std::string deletedColumns;
  std::string dataRow;
  std::string relationBefore, relationMiddle, relationAfter;
  std::string deletedColumn;
  std::string brokenRelationTable;
  std::string unavailableTable;
  std::string brokenRelationColumn;
  std::string deletedColumnFromModel;
  std::string legend;
  std::string cancel;
  std::string applyEditing;
  std::string applyNew;
  std::string tableOne, tableOther;
  // The right column.
  std::string defaultHeading;
  std::string selectAll;
  std::string requiredLegend;
  std::string addVirtual;
  std::string virtualListTitle;
  std::string editorNew;
  std::string editorEdit;
  std::string nameHint;
  std::string typeLine;
  std::string saveNew;
  std::string saveEdit;
  std::string nameError;
  std::string deleteTitle;
  std::string deleteText;
  std::string deleteCancel;
  std::string deleteConfirm;

  // The target's and the owner's names between double quotes.
  std::string mandatoryRelation(const std::string& target, const std::string& owner) const;
  // "Table" or "Tables" by count, first letter in capitals.
  std::string tablesHeader(std::size_t count) const;
};
const ColumnsBodyTexts& columnsBodyTexts(bool portuguese);

// ---- loading and focus ---------------------------------------------------------------------------------------
// The loaded tables the step works on: only the main table when asked; a new view keeps the reachable ones, an
// edited one also those its columns came from.
std::vector<dsrc::DataSourceTablePtr> offeredTables(const std::vector<dsrc::DataSourceTablePtr>& schemaTables,
                                                    bool editing, const std::set<Tsid>& reachable,
                                                    const ColumnIdsByTable& initialSelectedColumnIds,
                                                    bool mainTableOnly, Tsid mainTable);
// The offered tables of the document's data source that are active or that the edited view used, in order.
std::vector<dsrc::DataSourceTablePtr> visibleTables(const std::vector<dsrc::DataSourceTablePtr>& offered,
                                                    const std::vector<Tsid>& dataSourceTables,
                                                    const ColumnIdsByTable& initialSelectedColumnIds);
// The table focused first; null when none applies.
dsrc::DataSourceTablePtr initialFocus(const std::vector<dsrc::DataSourceTablePtr>& visible, bool editing,
                                      std::optional<Tsid> initialTableId, const FieldSelection& selection);
// Any display column of the table is active and not nullable.
bool hasActiveMandatoryColumn(const dsrc::DataSourceTablePtr& table);

// An edited view's columns put back into `selection` in place: every visible table gets an entry, then each plain
// column of the view selected for it and still shown by the table follows, in the view's order.
void restoreDataViewColumns(FieldSelection& selection, const std::vector<dsrc::DataSourceTablePtr>& visible,
                            const std::vector<dsrc::DataSourceColumnPtr>& viewColumns,
                            const std::vector<Tsid>& viewSelectedColumnIds);

// ---- the warning line --------------------------------------------------------------------------------------------
struct ColumnsBodyWarning {
  std::optional<std::string> message;
  // The mandatory-relationship question (mandatoryRelationWarning) decides instead.
  bool askRelations = false;
};
ColumnsBodyWarning columnsBodyWarning(const dsrc::DataSourceTablePtr& focused, const FieldSelection& selection,
                                      const ColumnTableSelectionManager* manager, Tsid mainTable,
                                      const ColumnsBodyTexts& texts);
// The first other table of the selection that requires the focused one, asked of the source in key order; none
// when none does or a lookup fails.
platform::async::Future<std::optional<std::string>> mandatoryRelationWarning(dsrc::DataSourceTablePtr focused,
                                                                           FieldSelection selection,
                                                                           dsrc::DataSourcePtr source,
                                                                           ColumnsBodyTexts texts);

// The check before a removal is accepted: none accepts, else the message to show.
std::optional<std::string> removalRefusal(const ColumnTableSelectionManager* manager, const FieldSelection& proposed,
                                          const dsrc::DataSourceTablePtr& table, const ColumnsBodyTexts& texts);

// ---- markers -------------------------------------------------------------------------------------------------
struct TableMarks {
  bool problem = false;
  bool hasSelectedFields = false;
  std::optional<std::string> tooltip;
};
TableMarks tableMarks(const dsrc::DataSourceTablePtr& table, const FieldSelection& selection, bool reachable,
                      const ColumnsBodyTexts& texts);

struct ColumnMarks {
  bool problem = false;
  bool locked = false;
  bool mandatory = false;
  std::optional<std::string> tooltip;
};
ColumnMarks columnMarks(const dsrc::DataSourceColumnPtr& column, bool tableActive, bool tableReachable, bool selected,
                        bool lockedByManager, const ColumnsBodyTexts& texts);

// Apply stays disabled while a selected column is inactive, an unreachable table holds columns, the single-table
// rule is broken or the manager restricts it.
bool applyEnabled(const FieldSelection& selection, const std::optional<std::set<Tsid>>& reachable,
                  const ColumnTableSelectionManager* manager,
                  const std::optional<std::vector<dsrc::DataSourceTablePtr>>& dataViewTables);

// ---- the right column ---------------------------------------------------------------------------------------------
// The table's columns without virtual ones; inactive ones only when kept for the table.
std::vector<dsrc::DataSourceColumnPtr> shownColumns(const dsrc::DataSourceTablePtr& table,
                                                    const ColumnIdsByTable& keptColumnIds);
enum class SelectAllState { unticked, ticked, mixed };
SelectAllState selectAllState(const std::vector<dsrc::DataSourceColumnPtr>& shown,
                              const std::vector<dsrc::DataSourceColumnPtr>* selected);
// Pressing the box selects all only from unticked.
inline bool selectAllSelects(SelectAllState before) { return before == SelectAllState::unticked; }

const std::vector<FormulaVirtualColumn>* virtualColumnsOf(const VirtualColumnsSelection& columns,
                                                          const dsrc::DataSourceTablePtr& table);
void appendVirtualColumn(VirtualColumnsSelection& columns, const dsrc::DataSourceTablePtr& table,
                         FormulaVirtualColumn column);
// False when `before` is not among the table's columns.
bool replaceVirtualColumn(VirtualColumnsSelection& columns, const dsrc::DataSourceTablePtr& table,
                          const FormulaVirtualColumn& before, FormulaVirtualColumn after);
void removeVirtualColumn(VirtualColumnsSelection& columns, const dsrc::DataSourceTablePtr& table,
                         const FormulaVirtualColumn& column);

// The editor of one virtual column: save is offered once something was reported, the formula is valid and no
// longer being checked, and the trimmed name is not empty.
struct VirtualColumnDraft {
  std::optional<FormulaVirtualColumn> column;  // none for a new one
  std::string name;
  std::optional<std::string> formula;  // the stored form the formula editor last reported
  bool isValid = false;
  bool isDirty = false;
  bool isValidating = false;

  static VirtualColumnDraft open(std::optional<FormulaVirtualColumn> column);
  void nameTyped(std::string text);
  void formulaReported(std::string storedForm);
  void validationReported(bool valid, bool validating);
  std::optional<std::string> nameErrorText(const ColumnsBodyTexts& texts) const;
  bool canSave() const;
  FormulaVirtualColumn saved() const;
};

}  // namespace veltra::document_manager
