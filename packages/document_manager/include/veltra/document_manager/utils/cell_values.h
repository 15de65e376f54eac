#pragma once
// Data-bound cells: the cell type of a data-view column, a value as the text a cell shows, typed text back into a
// value of the column's type, refreshing a cell from its live data-view cell, and the data-view rows documents use.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "veltra/document_manager/free_document/models/template_element.h"
#include "veltra/persistence/data_sources/virtual_columns.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::document_manager {

using persistence::ColumnType;
using persistence::DynamicValue;
using persistence::data_sources::CellValue;
using persistence::data_sources::DataView;
using persistence::data_sources::MultipleOptionEntry;
using persistence::data_sources::VirtualColumnError;
using persistence::data_sources::VirtualColumnValue;
using DataViewRowPtr = std::shared_ptr<persistence::data_sources::DataViewRow>;

// One value a cell may show: a plain value, one option, options, or a formula column's value or error.
using SingleValue = std::variant<std::monostate, DynamicValue, MultipleOptionEntry, std::vector<MultipleOptionEntry>,
                                 VirtualColumnValue, VirtualColumnError>;

SingleValue singleValueOf(const CellValue& value);
// The item at `index` of a list value; none when the value is no list or too short.
std::optional<SingleValue> itemOf(const CellValue& value, std::size_t index);
bool isListOrNull(const CellValue& value);

// Throws std::logic_error for column types and dynamic values no cell type takes.
CellType convertColumnTypeFromPersistence(ColumnType columnType, const CellValue& value);

std::string stringFromSingleValue(CellType cellType, const SingleValue& value);
// The same text, for callers that chain it with other asynchronous steps.
platform::async::Future<std::string> createStringFromSingleValue(CellType cellType, SingleValue value);

// Text typed into a cell of that type as a value; none where the text does not read as a whole number or boolean.
// A decimal, date or date-time that does not read throws std::invalid_argument, so the caller writes nothing.
std::optional<DynamicValue> createValueFromString(const std::string& text, CellType cellType);

// The value as a form field shows it; failures become std::runtime_error naming the column.
std::string fromValueToString(const std::string& columnName, std::optional<std::int64_t> multiValueIndex,
                              const CellValue& value);

// The cell showing its data-view cell's current value; failures after the first checks are logged and leave the
// cell as it was. Throws std::invalid_argument without data-view details or any data-view cell.
platform::async::Future<CellElement> replaceValueByCell(CellElement cell,
                                                        std::optional<std::string> alternativeName = std::nullopt,
                                                        DataViewCellPtr dataViewCell = nullptr,
                                                        const platform::logging::Logger* logger = nullptr);

struct CellFromValueArgs {
  DataViewCellPtr dataViewCell{};
  Tsid dataViewColumnId{};
  Tsid containerId{};
  Tsid dmDataViewId{};
  Tsid id{};
  std::optional<std::int64_t> multiValueIndex{};
  bool readOnly = false;
  ColumnType columnType = ColumnType::text;
  std::optional<bool> activeTable{};
  std::optional<GeneralConfigs> configsToOverride{};
  std::optional<std::vector<Tsid>> groupedIds{};
  const platform::logging::Logger* logger = nullptr;
  std::optional<std::int64_t> maxNumberOfValues{};
  std::optional<JsonObject> metadata{};
  std::optional<Tsid> parentCellId{};
  std::optional<bool> unreachable{};
};
// A new data-bound cell showing its data-view cell's value (or, heading a group, the column's name).
platform::async::Future<CellElement> createCellElementFromValue(CellFromValueArgs args);

// The bound cell's current value: the item at its multi-value index of a list value, none beyond it.
CellValue effectiveValue(const DataViewDetails& details);

// The view's tabular rows (or one table's), with a new tabular row appended when asked; empty on any failure.
platform::async::Future<std::vector<DataViewRowPtr>> getDataViewRows(std::shared_ptr<DataView> dataView,
                                                                     std::optional<Tsid> sourceTableId,
                                                                     bool withNewRow);
platform::async::Future<DataViewRowPtr> createDataViewRow(std::shared_ptr<DataView> dataView,
                                                          std::optional<Tsid> sourceTableId);
platform::async::Future<DataViewRowPtr> createDataViewRowSimple(bool autoSave, std::shared_ptr<DataView> dataView,
                                                                std::optional<std::string> rowId);

// "3.0" for a real without fraction, as values are shown.
std::string realText(double value);

}  // namespace veltra::document_manager
