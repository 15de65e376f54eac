#pragma once
// A data-view table rebuilt from its live view, keeping what the user made of it: its id, place, column order and
// widths, headers, the looks of rows and cells, and where deleted rows that come back stood. A template shows the
// view's shape; an instance its rows. Nothing is stored here.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/document_manager/free_document/models/format_bloc_model.h"
#include "veltra/document_manager/free_document/models/table_creation.h"
#include "veltra/document_manager/models/dm_data_source.h"
#include "veltra/document_manager/models/document.h"

namespace veltra::document_manager {

// What the table's stored metadata keeps of its looks, each as configs JSON text.
struct StoredTableLooks {
  std::optional<std::map<std::string, std::string>> cellConfigsByDataViewCellKey{};
  std::optional<std::vector<std::vector<std::optional<std::string>>>> cellsConfigs{};  // the new-entry row's cells
  std::optional<std::map<std::string, std::string>> rowConfigsByDataViewRowId{};
  std::shared_ptr<const DeletedRowIndexes> rowIndexByDMDataViewIdByDeletedRowId{};
  std::optional<std::vector<std::optional<std::string>>> rowsConfigs{};  // the new-entry row
};

// Fails with std::invalid_argument for an old table without a visible-row count, and with std::runtime_error
// "metadata not available" or "cell value is not null nor a list" for a cell it cannot build.
platform::async::Future<TableElement> reconstructTable(persistence::data_sources::DataViewPtr dataView,
                                                       DMDataView dmDataView, Tsid rootTableId, TableElement oldTable,
                                                       NewTsid newPersistenceId, NewTsid newLocalId,
                                                       FreeDocumentArtifactType artifactType,
                                                       StoredTableLooks looks = {});

}  // namespace veltra::document_manager
