#pragma once
// A table placed on a page: a data-view table (header cells over its columns, one body row per data-view row), an
// input table the user types into, or a static table of fixed texts. Every cell is a cell element of its own, kept
// in the table's maps; the rows say which cell stands in which column.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <functional>

#include "veltra/core/shared/utils/ordered_map.h"
#include "veltra/platform/async/future.h"
#include "veltra/document_manager/free_document/models/template_element.h"

namespace veltra::document_manager {

using core::OrderedMap;

struct TableElementCell {
  Tsid id;
  Tsid columnId;
  std::optional<std::vector<Tsid>> groupedCellsIds;
  std::optional<GeneralConfigs> configs;

  std::vector<Tsid> idCellAndValues() const;
  TableElementCell updateConfigsObject(std::optional<GeneralConfigs> configs) const;
  friend bool operator==(const TableElementCell&, const TableElementCell&) = default;
};

struct TableElementRow {
  std::vector<TableElementCell> cells;
  std::shared_ptr<DataViewRow> dataViewRow;
  std::optional<GeneralConfigs> configs;

  std::vector<Tsid> idCells() const;
  TableElementRow updateConfigs(std::optional<VerticalAlignment> vAlignment, std::optional<Wrapped<Color>> backgroundColor,
                                std::optional<std::string> quillController) const;
  TableElementRow resetConfigs() const;
  std::vector<Tsid> idCellsAndValues() const;
  TableElementRow replaceCell(const TableElementCell& cell, std::size_t index) const;
  TableElementRow replaceConfigsAndCells(std::optional<std::vector<TableElementCell>> cells,
                                         std::optional<GeneralConfigs> configs) const;
  friend bool operator==(const TableElementRow&, const TableElementRow&) = default;
};

using CellMap = OrderedMap<Shared<CellElement>>;

// The most rows and columns a document table whose rows are stored holds: a query fills no more, and a stored one
// past them is set aside when read. A table over a data view shows the view's rows: only absurd sizes are refused.
inline constexpr std::size_t kMaxTableRows = persistence::ElementMetadata::kMaxRows;
inline constexpr std::size_t kMaxTableColumns = persistence::ElementMetadata::kMaxColumns;
inline constexpr std::size_t kMaxDataViewTableRows = persistence::ElementMetadata::kMaxDataViewRows;
// The least height a table row is given, as the row-height input allows.
inline constexpr double kMinimumTableRowHeight = 30;

// Why a stored table's sizes cannot be read (rows, columns or widths past the bounds); none when they fit.
std::optional<std::string> storedTableSizeFault(const persistence::ElementMetadata& metadata, bool overDataView);
using WidthMap = std::vector<std::pair<Tsid, double>>;  // column id -> width, in order

// The width of `columnId`, none when the map has none.
std::optional<double> widthOf(const WidthMap& widths, Tsid columnId);

struct TableWithCells;

class TableElement final : public TemplateElement {
 public:
  std::vector<TableElementRow> rows;
  std::vector<Tsid> columns;
  std::optional<std::map<Tsid, Tsid>> dmColumnIdByDataViewColumnId;
  CellMap cellMap;
  CellMap headersMap;
  WidthMap headersWidths;
  std::optional<JsonObject> metadata;
  std::optional<Tsid> dmDataViewIdField;
  std::optional<std::int64_t> maxNumberOfVisibleRows;
  TableListing listing = TableListing::dynamic;
  std::optional<std::int64_t> selectedRowIndex;
  std::optional<std::int64_t> selectedColumnIndex;
  std::optional<Tsid> sourceTableId;
  std::optional<std::string> sourceTableName;
  std::optional<std::int64_t> relationIndicatorColorIndex;
  std::optional<Tsid> relationGroupId;

  TableElement() = default;

  struct CopyArgs {
    std::optional<CellMap> cellMap{};
    std::optional<std::vector<Tsid>> columns{};
    std::optional<GeneralConfigs> configs{};
    std::optional<CellMap> headersMap{};
    std::optional<WidthMap> headersWidths{};
    std::optional<TableListing> listing{};
    std::optional<std::int64_t> maxNumberOfVisibleRows{};
    std::optional<std::int64_t> pageIndex{};
    std::optional<Rect> rect{};
    std::optional<std::vector<TableElementRow>> rows{};
    std::optional<Wrapped<JsonObject>> metadata{};
    std::optional<Wrapped<std::int64_t>> selectedColumnIndex{};
    std::optional<Wrapped<std::int64_t>> selectedRowIndex{};
  };
  TableElement copyWith(const CopyArgs& args) const;

  std::int64_t numVisibleRows() const;
  double heightForGridTable() const;
  double lineHeight() const;
  // The rect height at which lineHeight() is `line`, for the rows this table shows.
  double heightForLineHeight(double line) const;
  double rowHeight() const;
  bool showScrollWhenSelected(bool selected) const;
  std::vector<Tsid> cellsIds() const;
  std::vector<std::vector<Tsid>> matrixIds() const;
  std::vector<Tsid> cellsAndColumnsIdAndValues() const;

  TableElement updateRect(Rect rect) const;
  TableElement updatePageIndex(std::int64_t index) const { return copyWith({.pageIndex = index}); }
  TableElement updateMetadata(std::optional<JsonObject> metadata) const;
  TableElement changeSelectedRowIndex(std::optional<std::int64_t> index) const;
  TableElement changeSelectedColumnIndex(std::optional<std::int64_t> index) const;
  TableElement resizeColumnsWidths(const WidthMap& widths) const;
  TableElement reorderColumns(Tsid columnId, std::size_t index) const;
  TableElement updateOneHeader(const CellElement& header) const;
  TableElement replaceCellElements(const std::vector<CellElement>& cells) const;
  TableElement updateConfigs(const ConfigChanges& changes) const;

  // Rows and columns added and removed; the cell elements concerned come with the table.
  using WithCells = TableWithCells;
  // Throws std::logic_error "addRow: missing column details" without the column mapping.
  TableElement addRowRelatedToDataView(std::shared_ptr<DataViewRow> dataViewRow, std::optional<std::size_t> index,
                                       const CellMap& newCells) const;
  TableElement removeRow(const std::vector<Tsid>& cellIds) const;
  WithCells removeRowByIndex(std::size_t index) const;
  platform::async::Future<std::optional<WithCells>> addRowOnTopOrBottom(bool below,
                                                                        std::function<platform::async::Future<Tsid>()> newId) const;
  platform::async::Future<std::optional<WithCells>> addColumnToRightOrLeft(
      bool right, std::function<platform::async::Future<Tsid>()> newCellId,
      std::function<platform::async::Future<Tsid>()> newColumnId) const;
  std::optional<WithCells> removeSelectedColumn() const;
  TableElement saveOrUpdateCellElementsConfigs(const CellElement& cell) const;
  const GeneralConfigs& selectedConfigs() const;

  // Whether the data differ, whatever is selected.
  bool isDataEqual(const TableElement& other) const;
  // With `update` the stored table was changed since it was made (everChanged).
  persistence::ElementMetadata metadataToPersistence(bool update) const;

  ElementKind kind() const override { return ElementKind::table; }
  TemplateElementPtr updateConfigsOf(const ConfigChanges& changes) const override;
  TemplateElementPtr updateRectOf(Rect r) const override;
  TemplateElementPtr updatePageIndexOf(std::int64_t index) const override;
  persistence::ElementMetadata metadataToPersistence() const override { return metadataToPersistence(false); }
  std::optional<std::int64_t> indexRelatedWithThisRowId(const std::optional<std::string>& rowId) const override;
  std::optional<Tsid> dmDataViewId() const override { return dmDataViewIdField; }
  bool equals(const TemplateElement& other) const override;
  friend bool operator==(const TableElement& a, const TableElement& b) { return a.equals(b); }
};

using TableElementPtr = std::shared_ptr<const TableElement>;

struct TableWithCells {
  CellMap cells;
  TableElement table;
};

// Widths for `columns` in their order, then the other entries of `widths` as they were.
WidthMap widthsInColumnOrder(const WidthMap& widths, const std::vector<Tsid>& columns);

// The data-view column identity kept in a table's metadata under "dataViewColumnIdentity".
struct DataViewColumnIdentity {
  static std::map<Tsid, Tsid> read(const std::optional<JsonObject>& metadata, std::optional<Tsid> tableId);
  static JsonObject write(const std::optional<JsonObject>& metadata, const std::map<Tsid, Tsid>& ids, Tsid tableId);
};

}  // namespace veltra::document_manager
