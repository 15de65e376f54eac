#pragma once
// The JSON-column converters of a free document's data sources and data views under their own names: each is the
// table's converter of its column, made on first use and shared by every table object and alias.

#include "veltra/persistence/tables/document_manager__free_doc_data_sources.h"
#include "veltra/persistence/tables/document_manager__free_doc_data_views.h"

namespace veltra::persistence {

struct FreeDocDataSources {
  // `tables_ids`: the tables a source covers, as a TsidsList.
  static const auto& dataSourceTablesIdsBinaryConverter() { return FreeDocDataSourcesTable::convertertablesIds(); }
};

struct FreeDocDataViews {
  // `selected_columns_ids`: the selected columns, table by table, as a TsidsMap.
  static const auto& selectedColumnsIdsBinaryConverter() { return FreeDocDataViewsTable::converterselectedColumnsIds(); }
  // `metadata`: the view's two flags, a JSON object passed through as it is.
  static const auto& metadataBinaryConverter() { return FreeDocDataViewsTable::convertermetadata(); }
};

}  // namespace veltra::persistence
