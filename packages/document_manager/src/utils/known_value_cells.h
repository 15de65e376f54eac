#pragma once
// What a load of many data-view cells calls instead of the asynchronous conversions: the same cells, without a
// turn of the loop for each value already known, and without copying each cell on its way into its table.

#include <map>
#include <memory>
#include <string>

#include "veltra/document_manager/utils/cell_values.h"
#include "veltra/document_manager/utils/conversion_from_persistence.h"

namespace veltra::document_manager {

// Makes in `cell` (a new one) the cell createCellElementFromValue makes, from the data-view cell's column and key
// already read.
void fillCellElementFromKnownValue(const CellFromValueArgs& args, DataSourceColumnPtr column, std::string key,
                                   CellElement& cell);
// What fillCellElementFromKnownValue makes with the look then taken, keeping the cell's text (takeAllConfigs with
// keepText), made on its first read; the data-view cell's value is read now.
Shared<CellElement> cellFromKnownValueInLookLater(CellFromValueArgs args, DataSourceColumnPtr column, std::string key,
                                                  std::shared_ptr<const GeneralConfigs> look);

// As the overload taking the cells as values; the table shares the cells given.
TableElement convertDVTableElementFromPersistence(
    const std::map<Tsid, Shared<CellElement>>& cells, const std::map<Tsid, GeneralConfigs>& cellConfigs,
    const std::optional<std::vector<std::shared_ptr<DataViewRow>>>& dataViewRows,
    const persistence::FreeDocElement& tableRow, const OrderedMap<Shared<CellElement>>& headersByColumnId,
    const platform::logging::Logger& logger, const std::vector<std::vector<Tsid>>& bodyRowCellIds,
    const std::optional<std::map<std::string, std::string>>& rowConfigsByDataViewRowId,
    std::optional<ReadOnlyReason> readOnlyReason = std::nullopt);

}  // namespace veltra::document_manager
