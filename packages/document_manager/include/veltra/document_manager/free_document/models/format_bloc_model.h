#pragma once
// The aggregate the free-document editor works on: one loaded document with its containers, its elements (those
// placed on the pages and those kept inside tables or hidden), the opened data views, the page list, the DM data
// views waiting to be deleted and the positions of deleted data-view rows. Every operation returns a new model.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/document_manager/free_document/models/table_element.h"
#include "veltra/document_manager/models/document.h"

namespace veltra::document_manager {

struct DocumentPage {
  std::int64_t pageIndex = 0;
  std::vector<Tsid> elementIds;
  double width = 0;
  double height = 0;
  bool isPortrait = true;

  DocumentPage addElement(Tsid id) const;
  DocumentPage removeElement(Tsid id) const;
  DocumentPage removeElements(const std::set<Tsid>& ids) const;
  std::string toString() const;
  friend bool operator==(const DocumentPage&, const DocumentPage&) = default;
};

using persistence::data_sources::DataView;
using TopLevelElements = OrderedMap<Shared<TemplateElement>>;
using NestedElements = OrderedMap<Shared<CellElement>>;
using OpenDataViews = OrderedMap<std::shared_ptr<DataView>>;
// Row id text -> DM data view id -> the row's index there. Shared by the copies of a model, as the editor's undo
// of a row deletion reads it.
using DeletedRowIndexes = std::map<std::string, std::map<Tsid, std::int64_t>>;

class FormatBlocModel {
 public:
  FreeDocument templateDocument;
  Tsid rootContainerId;
  OrderedMap<ElementContainer> containers;
  TopLevelElements topLevelElements;
  NestedElements nestedOrHiddenElements;
  OpenDataViews dataViewsByDMDataViewId;
  OrderedMap<DMDataView> dmDataViewsToDelete;
  std::shared_ptr<DeletedRowIndexes> rowIndexByDMDataViewIdByDeletedRowId = std::make_shared<DeletedRowIndexes>();
  std::vector<DocumentPage> pages;
  std::int64_t rebuildCounter = 0;
  std::optional<Tsid> documentArtifactCoordinateId;

  static FormatBlocModel withMigration(NestedElements cellElements, OrderedMap<ElementContainer> containers,
                                       OpenDataViews dataViews, const std::vector<Tsid>& orderedIds,
                                       Tsid rootContainerId, FreeDocument document, TopLevelElements topLevelElements);
  static std::vector<DocumentPage> buildPagesFromTemplate(const FreeDocument& document,
                                                          const TopLevelElements& topLevelElements);
  // The same pages, worked out from an earlier build: only the pages of elements whose page changed are touched.
  // Falls back to a full build when elements came or went, or the page count, size or orientations changed.
  static std::vector<DocumentPage> rebuildPagesFrom(const std::vector<DocumentPage>& builtPages,
                                                    const TopLevelElements& builtFrom, const FreeDocument& document,
                                                    const TopLevelElements& topLevelElements);

  struct CopyArgs {
    std::optional<FreeDocument> templateDocument{};
    std::optional<OrderedMap<ElementContainer>> containers{};
    std::optional<NestedElements> nestedOrHiddenElements{};
    std::optional<TopLevelElements> topLevelElements{};
    std::optional<OpenDataViews> dataViewsByDMDataViewId{};
    std::optional<OrderedMap<DMDataView>> dmDataViewsToDelete{};
    std::shared_ptr<DeletedRowIndexes> rowIndexByDMDataViewIdByDeletedRowId{};
    std::optional<std::vector<DocumentPage>> pages{};
    std::optional<std::int64_t> rebuildCounter{};
    std::optional<Tsid> documentArtifactCoordinateId{};
  };
  FormatBlocModel copyWith(CopyArgs args) const;

  std::vector<Tsid> orderedIds() const;
  const ElementContainer* getContainerById(Tsid id) const { return containers.find(id); }
  FormatBlocModel rebuildPages() const;
  FormatBlocModel incrementRebuildCounter() const;
  FormatBlocModel replaceTemplate(FreeDocument document) const;
  FormatBlocModel replaceContainer(const ElementContainer& container) const;
  // Throws std::logic_error without the root container.
  FormatBlocModel updateOrderedList(std::optional<std::vector<Tsid>> ids) const;
  FormatBlocModel replaceAllCellElements(NestedElements map) const;
  FormatBlocModel replaceAllTemplateElements(TopLevelElements map) const;
  FormatBlocModel replaceAllDMDataViewsToDelete(std::optional<OrderedMap<DMDataView>> map) const;
  FormatBlocModel removeDMDataViewsFromDelete(std::optional<Tsid> id) const;
  FormatBlocModel addDataViewsByDMDataViewIdEntry(std::shared_ptr<DataView> dataView, Tsid dmDataViewId) const;
  std::shared_ptr<DataView> getDataViewByDMDataViewId(Tsid id) const;
  // Element operations. Those naming a container throw std::logic_error when the model lacks it.
  FormatBlocModel addTemplateElement(TemplateElementPtr element) const;
  FormatBlocModel addTemplateElements(const std::vector<TemplateElementPtr>& elements) const;
  FormatBlocModel addOrReplaceExistingTemplateElements(const TopLevelElements& map) const;
  FormatBlocModel addOrReplaceExistingCellElements(const NestedElements& map) const;
  // The element stored under its id, moved between pages when its page changed; a table's cells and headers
  // join the nested ones. Containers stay.
  FormatBlocModel replaceTemplateElement(TemplateElementPtr element) const;
  FormatBlocModel deleteTemplateElement(Tsid elementId, Tsid containerId) const;
  FormatBlocModel deleteTemplateElementsFromRootContainer(const std::vector<Tsid>& ids) const;
  FormatBlocModel deleteTemplateElementsGivingContainerIds(
      const std::vector<std::pair<Tsid, std::vector<Tsid>>>& idsByContainerId) const;
  FormatBlocModel deleteCellElements(const std::set<Tsid>& ids) const;
  FormatBlocModel addTable(TableElementPtr table, const NestedElements& cells) const;

  // Cells and their headers moved between the page and the hidden set.
  struct CellWithHeader {
    CellElementPtr cellElement;
    CellElementPtr headerElement;
    bool isHeaderVisible = false;
  };
  FormatBlocModel addCellAndHeaderWithVisibility(CellElementPtr cell, CellElementPtr header, bool isHeaderVisible) const;
  FormatBlocModel addMultipleCellsAndHeadersWithVisibility(const std::vector<CellWithHeader>& triples) const;
  FormatBlocModel addCellAndHeaderWithHiddenElements(CellElementPtr cell, const std::vector<CellElementPtr>& hiddenCells,
                                                     CellElementPtr header, bool isHeaderVisible) const;
  FormatBlocModel removeCellAndHeaderWithVisibility(CellElementPtr cell, const std::vector<CellElementPtr>& shownCells,
                                                    CellElementPtr header, bool isHeaderVisible) const;

  // The multi-value siblings of a cell, itself included, by multiValueIndex; none when it has no index.
  std::optional<std::vector<CellElementPtr>> relatedCellElements(Tsid cellId) const;
  // The current values of the other multi-value siblings on the pages, by ascending index (none for a sibling whose
  // list is too short); none when the cell is not a bound top-level cell over a live data-view cell.
  std::optional<std::vector<std::pair<std::int64_t, std::optional<persistence::DynamicValue>>>> otherRelatedCellValues(
      Tsid cellId) const;
  // The header of each cell (a header cell itself), visible or hidden; none when neither map holds it.
  std::vector<std::pair<Tsid, std::optional<std::pair<CellElementPtr, bool>>>> dataRowHeaderMapByCellId(
      const std::vector<CellElementPtr>& cells) const;

  // The deleted-row record is shared by the copies: the first two change it in place.
  FormatBlocModel addMapEntriesToRowDeletedMap(const std::map<Tsid, std::int64_t>& entries,
                                               const std::optional<std::string>& deletedRowId) const;
  FormatBlocModel removeRowIndexByDMDataViewIdMap(Tsid dmDataViewId, const std::string& deletedRowId) const;
  FormatBlocModel removeRowIdFromDeletedRows(const std::optional<std::string>& deletedRowId) const;

  std::vector<TableElementPtr> getTableElementsByDMDataViewId(Tsid id) const;
  std::vector<CellElementPtr> getCellElementsByDMDataViewId(Tsid id) const;
  std::vector<CellElementPtr> getCellElementsAndHeadersByDMDataViewId(Tsid id) const;
  CellElementPtr getFirstOrNullCellElementByDMDataViewId(Tsid id) const;
  TableElementPtr getFirstOrNullTableElementByDMDataViewId(Tsid id) const;
  std::vector<Tsid> elementIdsShowingDMDataView(Tsid id) const;
  bool showsDMDataViewWithout(Tsid id, const std::set<Tsid>& ids) const;
  std::optional<Tsid> sourceTableIdOf(const TableElement& table) const;

  friend bool operator==(const FormatBlocModel& a, const FormatBlocModel& b);

 private:
  // The pages as last built and the elements they were built from, so that a rebuild after a few edits reads only
  // the edited elements. Shared by copies; no part of the model's value.
  struct PagesBuild {
    std::vector<DocumentPage> pages;
    TopLevelElements from;
  };
  std::shared_ptr<const PagesBuild> lastPagesBuild_;
  void rememberPages() { lastPagesBuild_ = std::make_shared<const PagesBuild>(PagesBuild{pages, topLevelElements}); }
};

}  // namespace veltra::document_manager
