#include "veltra/document_manager/free_document/models/format_bloc_model.h"

#include <algorithm>
#include <stdexcept>

#include "veltra/document_manager/utils/cell_values.h"

namespace veltra::document_manager {

namespace {

std::string shortest(double v) {
  std::string s = realText(v);
  if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  return s;
}

const CellElement* asCell(const Shared<TemplateElement>& e) {
  return e.ptr && e->kind() == ElementKind::cell ? static_cast<const CellElement*>(e.ptr.get()) : nullptr;
}

const TableElement* asTable(const Shared<TemplateElement>& e) {
  return e.ptr && e->kind() == ElementKind::table ? static_cast<const TableElement*>(e.ptr.get()) : nullptr;
}

bool boundTo(const CellElement& c, Tsid id) { return c.dataViewDetails && c.dataViewDetails->dmDataViewId == id; }

CellElementPtr cellPtr(const Shared<TemplateElement>& e) {
  return std::static_pointer_cast<const CellElement>(e.ptr);
}

}  // namespace

DocumentPage DocumentPage::addElement(Tsid id) const {
  DocumentPage p = *this;
  p.elementIds.push_back(id);
  return p;
}

DocumentPage DocumentPage::removeElement(Tsid id) const {
  DocumentPage p = *this;
  std::erase(p.elementIds, id);
  return p;
}

DocumentPage DocumentPage::removeElements(const std::set<Tsid>& ids) const {
  DocumentPage p = *this;
  std::erase_if(p.elementIds, [&](Tsid i) { return ids.count(i) > 0; });
  return p;
}

std::string DocumentPage::toString() const {
  return "DocumentPage(pageIndex: " + std::to_string(pageIndex) + ", elementCount: " +
         std::to_string(elementIds.size()) + ", size: " + shortest(width) + "x" + shortest(height) +
         ", isPortrait: " + (isPortrait ? "true" : "false") + ")";
}

std::vector<DocumentPage> FormatBlocModel::buildPagesFromTemplate(const FreeDocument& document,
                                                                  const TopLevelElements& topLevelElements) {
  const Size size = document.logicalPixelsSize;
  std::vector<DocumentPage> pages;
  pages.reserve(document.pagesPortrait.size());
  for (std::size_t i = 0; i < document.pagesPortrait.size(); ++i) {
    bool portrait = document.pagesPortrait[i];
    pages.push_back(DocumentPage{static_cast<std::int64_t>(i), {}, portrait ? size.width : size.height,
                                 portrait ? size.height : size.width, portrait});
  }
  const auto elements = topLevelElements.values();
  for (std::size_t k = 0; k < elements.size(); ++k) {
    std::int64_t page = elements[k]->pageIndex;
    if (page >= 0 && page < static_cast<std::int64_t>(pages.size())) {
      pages[static_cast<std::size_t>(page)].elementIds.push_back(topLevelElements.keys()[k]);
    }
  }
  return pages;
}

std::vector<DocumentPage> FormatBlocModel::rebuildPagesFrom(const std::vector<DocumentPage>& builtPages,
                                                            const TopLevelElements& builtFrom,
                                                            const FreeDocument& document,
                                                            const TopLevelElements& topLevelElements) {
  const Size size = document.logicalPixelsSize;
  bool sameLayout = builtPages.size() == document.pagesPortrait.size();
  for (std::size_t i = 0; sameLayout && i < builtPages.size(); ++i) {
    const DocumentPage& page = builtPages[i];
    bool portrait = document.pagesPortrait[i];
    sameLayout = page.isPortrait == portrait && page.width == (portrait ? size.width : size.height) &&
                 page.height == (portrait ? size.height : size.width);
  }
  // A replaced element keeps its place, so with the same keys only the entries written since can have moved.
  if (!sameLayout || !builtFrom.sameKeys(topLevelElements)) return buildPagesFromTemplate(document, topLevelElements);
  std::vector<DocumentPage> pages = builtPages;
  const auto before = builtFrom.values();
  const auto after = topLevelElements.values();
  const auto& keys = topLevelElements.keys();
  const auto count = static_cast<std::int64_t>(pages.size());
  auto inOrder = [&](Tsid a, Tsid b) { return *topLevelElements.indexOf(a) < *topLevelElements.indexOf(b); };
  topLevelElements.forEachUnsharedPosition(builtFrom, [&](std::size_t k) {
    if (before[k].ptr == after[k].ptr) return;
    std::int64_t from = before[k].ptr ? before[k]->pageIndex : -1;
    std::int64_t to = after[k].ptr ? after[k]->pageIndex : -1;
    if (from == to) return;
    Tsid id = keys[k];
    if (from >= 0 && from < count) {
      auto& ids = pages[static_cast<std::size_t>(from)].elementIds;
      auto at = std::lower_bound(ids.begin(), ids.end(), id, inOrder);
      if (at != ids.end() && *at == id) ids.erase(at);
    }
    if (to >= 0 && to < count) {
      auto& ids = pages[static_cast<std::size_t>(to)].elementIds;
      ids.insert(std::lower_bound(ids.begin(), ids.end(), id, inOrder), id);
    }
  });
  return pages;
}

FormatBlocModel FormatBlocModel::withMigration(NestedElements cellElements, OrderedMap<ElementContainer> containers,
                                               OpenDataViews dataViews, const std::vector<Tsid>& orderedIds,
                                               Tsid rootContainerId, FreeDocument document,
                                               TopLevelElements topLevelElements) {
  FormatBlocModel m;
  m.pages = buildPagesFromTemplate(document, topLevelElements);
  if (const ElementContainer* root = containers.find(rootContainerId)) {
    containers.put(rootContainerId, root->copyWith(orderedIds));
  }
  m.containers = std::move(containers);
  m.nestedOrHiddenElements = std::move(cellElements);
  m.dataViewsByDMDataViewId = std::move(dataViews);
  m.rootContainerId = rootContainerId;
  m.templateDocument = std::move(document);
  m.topLevelElements = std::move(topLevelElements);
  m.rememberPages();
  return m;
}

FormatBlocModel FormatBlocModel::copyWith(CopyArgs a) const {
  // Each field is copied once, from the argument when given: a model is copied on every edit.
  auto pick = [](auto& given, const auto& present) {
    return given ? std::move(*given) : std::remove_cvref_t<decltype(present)>(present);
  };
  FormatBlocModel m;
  m.templateDocument = pick(a.templateDocument, templateDocument);
  m.rootContainerId = rootContainerId;
  m.containers = pick(a.containers, containers);
  m.topLevelElements = pick(a.topLevelElements, topLevelElements);
  m.nestedOrHiddenElements = pick(a.nestedOrHiddenElements, nestedOrHiddenElements);
  m.dataViewsByDMDataViewId = pick(a.dataViewsByDMDataViewId, dataViewsByDMDataViewId);
  m.dmDataViewsToDelete = pick(a.dmDataViewsToDelete, dmDataViewsToDelete);
  m.rowIndexByDMDataViewIdByDeletedRowId =
      a.rowIndexByDMDataViewIdByDeletedRowId ? a.rowIndexByDMDataViewIdByDeletedRowId : rowIndexByDMDataViewIdByDeletedRowId;
  m.pages = pick(a.pages, pages);
  m.rebuildCounter = a.rebuildCounter.value_or(rebuildCounter);
  m.documentArtifactCoordinateId = a.documentArtifactCoordinateId ? a.documentArtifactCoordinateId : documentArtifactCoordinateId;
  m.lastPagesBuild_ = lastPagesBuild_;
  return m;
}

std::vector<Tsid> FormatBlocModel::orderedIds() const {
  const ElementContainer* root = containers.find(rootContainerId);
  return root ? root->childObjects : std::vector<Tsid>{};
}

FormatBlocModel FormatBlocModel::rebuildPages() const {
  FormatBlocModel m = copyWith({.pages = lastPagesBuild_ ? rebuildPagesFrom(lastPagesBuild_->pages, lastPagesBuild_->from,
                                                                           templateDocument, topLevelElements)
                                                         : buildPagesFromTemplate(templateDocument, topLevelElements)});
  m.rememberPages();
  return m;
}

FormatBlocModel FormatBlocModel::incrementRebuildCounter() const { return copyWith({.rebuildCounter = rebuildCounter + 1}); }

FormatBlocModel FormatBlocModel::replaceTemplate(FreeDocument document) const {
  return copyWith({.templateDocument = std::move(document)});
}

FormatBlocModel FormatBlocModel::replaceContainer(const ElementContainer& container) const {
  auto map = containers;
  map.put(container.id, container);
  return copyWith({.containers = std::move(map)});
}

FormatBlocModel FormatBlocModel::updateOrderedList(std::optional<std::vector<Tsid>> ids) const {
  const ElementContainer* root = containers.find(rootContainerId);
  if (!root) throw std::logic_error("The model has no root container " + rootContainerId.toString());
  return replaceContainer(root->copyWith(ids ? std::move(*ids) : root->childObjects));
}

FormatBlocModel FormatBlocModel::replaceAllCellElements(NestedElements map) const {
  return copyWith({.nestedOrHiddenElements = std::move(map)});
}

FormatBlocModel FormatBlocModel::replaceAllTemplateElements(TopLevelElements map) const {
  return copyWith({.topLevelElements = std::move(map)});
}

FormatBlocModel FormatBlocModel::replaceAllDMDataViewsToDelete(std::optional<OrderedMap<DMDataView>> map) const {
  if (!map) return *this;
  return copyWith({.dmDataViewsToDelete = std::move(*map)});
}

FormatBlocModel FormatBlocModel::removeDMDataViewsFromDelete(std::optional<Tsid> id) const {
  if (!id) return *this;
  auto map = dmDataViewsToDelete;
  map.erase(*id);
  return copyWith({.dmDataViewsToDelete = std::move(map)});
}

FormatBlocModel FormatBlocModel::addDataViewsByDMDataViewIdEntry(std::shared_ptr<DataView> dataView,
                                                                 Tsid dmDataViewId) const {
  auto map = dataViewsByDMDataViewId;
  map.put(dmDataViewId, std::move(dataView));
  return copyWith({.dataViewsByDMDataViewId = std::move(map)});
}

std::shared_ptr<DataView> FormatBlocModel::getDataViewByDMDataViewId(Tsid id) const {
  const auto* v = dataViewsByDMDataViewId.find(id);
  return v ? *v : nullptr;
}

std::vector<TableElementPtr> FormatBlocModel::getTableElementsByDMDataViewId(Tsid id) const {
  std::vector<TableElementPtr> out;
  for (const auto& e : topLevelElements.values()) {
    if (const TableElement* t = asTable(e); t && t->dmDataViewIdField == id) {
      out.push_back(std::static_pointer_cast<const TableElement>(e.ptr));
    }
  }
  return out;
}

std::vector<CellElementPtr> FormatBlocModel::getCellElementsByDMDataViewId(Tsid id) const {
  std::vector<CellElementPtr> out;
  std::set<Tsid> seen;
  for (const auto& e : topLevelElements.values()) {
    if (const CellElement* c = asCell(e); c && boundTo(*c, id) && !c->dataViewDetails->isHeader && seen.insert(c->id).second) {
      out.push_back(cellPtr(e));
    }
  }
  for (const auto& c : nestedOrHiddenElements.values()) {
    if (c.get() && boundTo(*c, id) && !c->dataViewDetails->isHeader && seen.insert(c->id).second) out.push_back(c.get());
  }
  return out;
}

std::vector<CellElementPtr> FormatBlocModel::getCellElementsAndHeadersByDMDataViewId(Tsid id) const {
  std::vector<CellElementPtr> out;
  for (const auto& e : topLevelElements.values()) {
    if (const CellElement* c = asCell(e); c && boundTo(*c, id)) out.push_back(cellPtr(e));
  }
  return out;
}

CellElementPtr FormatBlocModel::getFirstOrNullCellElementByDMDataViewId(Tsid id) const {
  for (const auto& e : topLevelElements.values()) {
    if (const CellElement* c = asCell(e); c && boundTo(*c, id)) return cellPtr(e);
  }
  return nullptr;
}

TableElementPtr FormatBlocModel::getFirstOrNullTableElementByDMDataViewId(Tsid id) const {
  auto tables = getTableElementsByDMDataViewId(id);
  return tables.empty() ? nullptr : tables.front();
}

std::vector<Tsid> FormatBlocModel::elementIdsShowingDMDataView(Tsid id) const {
  std::vector<Tsid> out;
  for (const auto& e : topLevelElements.values()) {
    if (e.ptr && e->dmDataViewId() == id) out.push_back(e->id);
  }
  return out;
}

bool FormatBlocModel::showsDMDataViewWithout(Tsid id, const std::set<Tsid>& ids) const {
  for (const auto& c : getCellElementsByDMDataViewId(id)) {
    if (!ids.count(c->id)) return true;
  }
  for (const auto& t : getTableElementsByDMDataViewId(id)) {
    if (!ids.count(t->id)) return true;
  }
  return false;
}

std::optional<Tsid> FormatBlocModel::sourceTableIdOf(const TableElement& table) const {
  if (table.sourceTableId) return table.sourceTableId;
  if (!table.dmColumnIdByDataViewColumnId || !table.dmDataViewIdField) return std::nullopt;
  const DMDataView* view = templateDocument.dmDataViews.find(*table.dmDataViewIdField);
  if (!view) return std::nullopt;
  for (std::size_t i = 0; i < view->selectedColumns.size(); ++i) {
    for (Tsid column : view->selectedColumns.values()[i]) {
      if (table.dmColumnIdByDataViewColumnId->count(column)) return view->selectedColumns.keys()[i];
    }
  }
  return std::nullopt;
}

bool operator==(const FormatBlocModel& a, const FormatBlocModel& b) {
  auto rows = [](const FormatBlocModel& m) {
    return m.rowIndexByDMDataViewIdByDeletedRowId ? *m.rowIndexByDMDataViewIdByDeletedRowId : DeletedRowIndexes{};
  };
  return a.templateDocument == b.templateDocument && a.rootContainerId == b.rootContainerId &&
         a.containers == b.containers && a.nestedOrHiddenElements == b.nestedOrHiddenElements &&
         a.topLevelElements == b.topLevelElements && a.orderedIds() == b.orderedIds() &&
         a.dataViewsByDMDataViewId == b.dataViewsByDMDataViewId && a.dmDataViewsToDelete == b.dmDataViewsToDelete &&
         rows(a) == rows(b) && a.pages == b.pages && a.rebuildCounter == b.rebuildCounter &&
         a.documentArtifactCoordinateId == b.documentArtifactCoordinateId;
}

}  // namespace veltra::document_manager
