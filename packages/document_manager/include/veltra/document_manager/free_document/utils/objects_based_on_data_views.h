#pragma once
// Elements built from a document's data view: one bound cell with the label naming its column, and a table whose
// columns are the view's. Builders only: they take new ids and make values; the caller places and stores them.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "veltra/document_manager/free_document/models/table_creation.h"
#include "veltra/document_manager/models/dm_data_source.h"
#include "veltra/persistence/tables/document_manager__free_doc_elements.h"

namespace veltra::document_manager {

struct CellOffset {
  double dx = 0;
  double dy = 0;
};
struct CellSize {
  double width = 0;
  double height = 0;
};

struct CellFromColumn {
  CellElement cellElement;
  CellElement headerElement;
  double updatedNextYPosition = 0;
};

struct CellFromColumnOptions {
  DataViewCellPtr cell{};
  std::optional<GeneralConfigs> configsToOverride{};
  std::optional<std::vector<Tsid>> groupedCellIds{};
  std::optional<GeneralConfigs> headerConfigsToOverride{};
  std::optional<std::string> headerOverriddenQuillController{};
  std::optional<std::int64_t> headerPageIndex{};
  std::optional<CellOffset> headerPosition{};
  std::optional<CellSize> headerSizeToOverride{};
  bool isPresentation = false;
  std::optional<std::int64_t> multivalueIndex{};
  bool notTransient = false;
  std::int64_t pageIndex = 0;
  std::optional<CellSize> size{};
};

// The header's id is taken before the value cell's.
platform::async::Future<CellFromColumn> createCellElementFromColumn(DataSourceColumnPtr column, Tsid containerId,
                                                                   Tsid dmDataViewId, NewTsid newPersistenceId,
                                                                   CellType cellType, double y, double x,
                                                                   CellFromColumnOptions options = {});

// For each column its value cell then its header, stacked downwards from `offset`.
platform::async::Future<std::vector<CellElement>> createCellElementsInTemplateFromDataView(
    std::vector<DataSourceColumnPtr> columns, Tsid containerId, Tsid dmDataViewId, CellOffset offset,
    NewTsid newPersistenceId, std::int64_t pageIndex = 0);

struct TableFromDataViewOptions {
  std::optional<std::vector<persistence::FreeDocElement>> columnElements{};
  std::optional<GeneralConfigs> configs{};
  std::optional<std::map<Tsid, CellElement>> currentHeaders{};
  std::optional<std::map<Tsid, double>> headersWidths{};
  std::optional<std::vector<Tsid>> idsColumns{};
  std::optional<std::int64_t> maxNumberOfRows{};
  std::optional<JsonObject> metadata{};
  bool readOnly = false;
  std::optional<Tsid> relationGroupId{};
  std::optional<std::int64_t> relationIndicatorColorIndex{};
  std::optional<std::string> sourceTableName{};
  std::optional<Tsid> tableId{};
  std::optional<TableListing> tableListing{};
};

// Whether the table a bound table reads is still in the data model: the view's one table, else the named source
// table among its several, active. The view may still list its one table as it was after it was deleted: that
// table counts as deleted too when the data source's main table no longer reaches it and the data source no longer
// holds it active (`liveTableIds`); one the data source still holds was cut off by a broken relation and is still
// there. Templates and instances both read their tables through it.
bool boundTableActive(const std::vector<persistence::data_sources::DataSourceTablePtr>& tables,
                      std::optional<Tsid> sourceTableId, const std::set<Tsid>& reachableTableIds,
                      const std::set<Tsid>& liveTableIds);
// The tables the view's data source holds active now.
platform::async::Future<std::set<Tsid>> liveTableIdsOf(persistence::data_sources::DataViewPtr view);

// A table showing the shape of the view's data: header cells over its columns and placeholder rows. A rebuilt
// table (tableId given) keeps the internal ids of its columns through the identity kept in its metadata.
platform::async::Future<TableElement> createTableInTemplateFromDataView(
    Tsid containerId, persistence::data_sources::DataViewPtr dataView, DMDataView dmDataView, std::int64_t pageIndex,
    std::set<Tsid> reachableTableIds, Rect rect, NewTsid newPersistenceId, NewTsid newLocalId,
    std::optional<Tsid> sourceTableId, TableFromDataViewOptions options = {});

// One table per table of the DM data view's selection that has columns the view knows, stacked downwards 50 apart
// from the rectangle's corner (each as wide as it, its height measured); tables of a selection over several tables
// share one relation group and `relationIndicatorColorIndex`.
platform::async::Future<std::vector<TableElement>> createTablesInTemplateFromDataView(
    Tsid containerId, persistence::data_sources::DataViewPtr dataView, DMDataView dmDataView, std::int64_t pageIndex,
    std::set<Tsid> reachableTableIds, bool readOnly, Rect rect, std::int64_t relationIndicatorColorIndex,
    NewTsid newPersistenceId, NewTsid newLocalId);

}  // namespace veltra::document_manager
