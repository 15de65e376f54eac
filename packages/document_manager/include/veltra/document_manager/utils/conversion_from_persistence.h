#pragma once
// Stored rows of the documents tables turned into the model: the free document, its data sources and views, cells
// and tables. Nothing is written; a value that is needed and absent fails the whole conversion.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "veltra/document_manager/free_document/models/table_element.h"
#include "veltra/document_manager/models/document.h"
#include "veltra/persistence/tables/document_manager__free_doc_data_sources.h"
#include "veltra/persistence/tables/document_manager__free_doc_data_views.h"
#include "veltra/persistence/tables/document_manager__free_doc_elements.h"
#include "veltra/persistence/tables/document_manager__free_documents.h"
#include "veltra/platform/async/future.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::document_manager {

FreeDocument convertTemplateFromPersistence(const persistence::FreeDocument& row, Tsid rootContainerId,
                                            const std::vector<persistence::FreeDocDataView>& dataViewRows,
                                            const std::vector<persistence::FreeDocDataSource>& dataSourceRows);
DMDataSource convertDMDataSourceFromPersistence(const persistence::FreeDocDataSource& row);
DMDataView convertDMDataViewFromPersistence(const persistence::FreeDocDataView& row);

struct CellConversionOptions {
  std::optional<bool> activeTable{};
  DataViewCellPtr cell{};
  std::optional<bool> cellKeyPersisted{};
  DataSourceColumnPtr column{};
  std::optional<std::string> columnName{};
  std::optional<bool> unreachable{};
};

platform::async::Future<CellElement> convertCellElementFromPersistence(persistence::FreeDocElement row,
                                                                       bool useColumnNameAsText, bool readOnly,
                                                                       CellConversionOptions options = {});
// The synchronous form for a cell without a live data-view cell.
CellElement convertStaticCellElementFromPersistence(const persistence::FreeDocElement& row, bool useColumnNameAsText,
                                                    bool readOnly, const CellConversionOptions& options = {});

// A table without a data view (an input or static table).
platform::async::Future<TableElement> convertTableElementFromPersistence(
    std::map<Tsid, persistence::FreeDocElement> cellRows, const platform::logging::Logger& logger,
    persistence::FreeDocElement tableRow);
TableElement convertStaticTableElementFromPersistence(const std::map<Tsid, persistence::FreeDocElement>& cellRows,
                                                      const platform::logging::Logger& logger,
                                                      const persistence::FreeDocElement& tableRow);

// A data-view table from its cells already converted.
TableElement convertDVTableElementFromPersistence(
    const std::map<Tsid, CellElement>& cells, const std::map<Tsid, GeneralConfigs>& cellConfigs,
    const std::optional<std::vector<std::shared_ptr<DataViewRow>>>& dataViewRows,
    const persistence::FreeDocElement& tableRow, const OrderedMap<Shared<CellElement>>& headersByColumnId,
    const platform::logging::Logger& logger, const std::vector<std::vector<Tsid>>& bodyRowCellIds,
    const std::optional<std::map<std::string, std::string>>& rowConfigsByDataViewRowId,
    std::optional<ReadOnlyReason> readOnlyReason = std::nullopt);

// The widths of a table's columns: stored ones when they match the columns, migrated proportions, else 300 each.
WidthMap tableColumnWidths(const persistence::ElementMetadata& metadata, const std::vector<Tsid>& columns, Rect rect,
                           Tsid tableId, const platform::logging::Logger& logger, bool reorderStored);

}  // namespace veltra::document_manager
