#pragma once
// What the right-side panel shows for the editor's state, and the requests its inputs send: the template's
// definitions when nothing is selected, the data-table panel for one table, the data-row panel for the cells of one
// data row. Lengths reach the editor in logical pixels; millimetres are only shown and typed.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/document_manager/free_document/bloc/template_format_events.h"
#include "veltra/document_manager/document/template_definitions.h"
#include "veltra/document_manager/free_document/bloc/template_format_state.h"
#include "veltra/document_manager/free_document/models/grid_spacing.h"
#include "veltra/document_manager/free_document/models/table_element.h"
#include "veltra/document_manager/utils/json_converters.h"
#include "veltra/persistence/enums/units.h"
#include "veltra/persistence/models/documents/pages.h"

namespace veltra::document_manager {

enum class PanelContentKind { templateDefinitions, dataTable, dataRow, nothing };

struct PanelContent {
  PanelContentKind kind = PanelContentKind::nothing;
  TableElementPtr table;
  std::vector<CellElementPtr> cells;
};
// Only the formatting and presentation states hold a model; any other state gives nothing.
PanelContent choosePanelContent(const TemplateFormatState& state);
// The cells of the selected data row; empty when the selection is no data row.
std::vector<CellElementPtr> findCellElements(const TemplateFormatState& state);

struct DataViewSummary {
  std::int64_t columnsCount = 0;
  std::string dataSourceName;
  std::string dataViewName;
  friend bool operator==(const DataViewSummary&, const DataViewSummary&) = default;
};
// The DM data view's summary: none unless the view, its data source and its open run-time view are all there.
std::optional<DataViewSummary> dataViewSummaryOf(const FormatBlocModel& model, Tsid dmDataViewId);
// "1 Column", "0 Columns", "n Columns" (or Field / Fields), and their Portuguese forms.
std::string summaryCountText(std::int64_t count, bool columns, bool portuguese);

struct TemplateDefinitions {
  std::string name;
  std::optional<DataViewSummary> summary;
  std::optional<Tsid> summaryDataViewId;
  persistence::StructureValue structure = persistence::StructureValue::fixed;
  OrientationValue orientation = OrientationValue::portrait;
};
// The first page's structure and orientation, whatever page is selected; the first data source's first view.
TemplateDefinitions templateDefinitionsOf(const FormatBlocModel& model);
std::shared_ptr<const TemplateFormatEvent> structureChosen(persistence::StructureValue structure);
std::shared_ptr<const TemplateFormatEvent> orientationChosen(OrientationValue orientation);

using MultiValueViewMode = MultivaluesViewMode;

// One field card of a data row or a data table.
struct FieldCardData {
  Tsid cellId;                       // the value cell (the header cell in a data table)
  CellElementPtr source;             // where the name lives: the header when there is one, else the cell
  persistence::data_sources::DataSourceColumnPtr column;
  std::string text;
  bool overridden = false;
  std::optional<MultiValueViewMode> viewMode;
  bool canEditName = false;
  bool canToggleLabel = false;
  bool labelShown = true;
};
std::vector<FieldCardData> dataRowFieldCards(const FormatBlocModel& model, const std::vector<CellElementPtr>& cells);
std::vector<FieldCardData> dataTableFieldCards(const TableElement& table);
// What one card of the field list is given: the name only where the field's text may be edited, the label switch
// only where the label may be hidden, the view modes only for a multi-value column with a mode.
struct FieldCardActions {
  std::function<void(std::string)> onName;
  std::function<void(bool)> onShowLabel;
  std::function<void(MultiValueViewMode)> onViewMode;
};
ColumnProperties fieldCardProperties(const FieldCardData& card, FieldCardActions actions, bool portuguese);
// A field name typed: the header's text rewritten with its first run's style; overridden cleared when the name is
// the column's own. None for a header without text or an empty name.
std::shared_ptr<const TemplateFormatEvent> fieldNameEdited(const CellElement& header, const std::string& columnName,
                                                           const std::string& newName,
                                                           std::optional<Tsid> tableId = std::nullopt);
// None when nothing changes.
std::shared_ptr<const TemplateFormatEvent> viewModeChosen(Tsid cellId, std::optional<MultiValueViewMode> current,
                                                          std::optional<MultiValueViewMode> chosen);

// ---- data table ----

inline constexpr double kPanelPxPerMm = 3.7795275591;

struct TableColumnEntry {
  Tsid columnId;
  std::string name;
  int width = 0;  // in the document's unit
  friend bool operator==(const TableColumnEntry&, const TableColumnEntry&) = default;
};
struct DataTableStructure {
  bool bound = false;
  int rowHeight = 0;  // shown, in the unit
  std::vector<TableColumnEntry> columns;
};
// A column without a name of its own is called by its place, in the user's language.
DataTableStructure dataTableStructureOf(const TableElement& table, persistence::Units unit, bool portuguese = false);
// The table height that shows rows of the entered height: the inverse of the shown line height (the visible rows,
// the header line of a data-view table, the borders), so that the row height reads back as entered.
// `exactLine`, when given, is the line height to give instead of the entered one (a height set back to what the
// field showed before, to the fraction it had).
std::shared_ptr<const TemplateFormatEvent> rowHeightEntered(const TableElement& table, int height,
                                                            persistence::Units unit,
                                                            std::optional<double> exactLine = std::nullopt);
// The row heights of tables as they were before the field first changed them: the shown whole number and the line
// height it stood for. Entering that number again gives that line height back, so a height raised and set back
// leaves the table as tall as it was.
class RowHeightsBefore {
 public:
  std::optional<double> lineFor(const TableElement& table, int entered, persistence::Units unit);

 private:
  std::map<Tsid, std::pair<int, double>> before_;
};
// A column's width, a whole number of logical pixels, the other widths unchanged.
std::shared_ptr<const TemplateFormatEvent> columnWidthEntered(const TableElement& table, Tsid columnId, int width,
                                                              persistence::Units unit);

}  // namespace veltra::document_manager
