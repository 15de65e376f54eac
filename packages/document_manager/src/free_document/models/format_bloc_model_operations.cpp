#include <algorithm>
#include <limits>
#include <stdexcept>

#include "veltra/document_manager/free_document/models/format_bloc_model.h"

namespace veltra::document_manager {

namespace {

const ElementContainer& requireContainer(const OrderedMap<ElementContainer>& containers, Tsid id) {
  const ElementContainer* c = containers.find(id);
  if (!c) throw std::logic_error("The model has no container " + id.toString());
  return *c;
}

void eraseFirst(std::vector<Tsid>& ids, Tsid id) {
  if (auto it = std::find(ids.begin(), ids.end(), id); it != ids.end()) ids.erase(it);
}

bool inPages(const std::vector<DocumentPage>& pages, std::int64_t index) {
  return index >= 0 && index < static_cast<std::int64_t>(pages.size());
}

Shared<TemplateElement> asElement(const CellElementPtr& cell) { return Shared<TemplateElement>(cell); }

}  // namespace

FormatBlocModel FormatBlocModel::addTemplateElement(TemplateElementPtr element) const {
  return addTemplateElements({std::move(element)});
}

FormatBlocModel FormatBlocModel::addTemplateElements(const std::vector<TemplateElementPtr>& elements) const {
  auto newContainers = containers;
  auto top = topLevelElements;
  std::optional<OrderedMap<DMDataView>> toDelete;
  std::map<std::int64_t, std::vector<Tsid>> byPage;
  for (const auto& e : elements) {
    const ElementContainer& container = requireContainer(newContainers, e->containerId);
    if (std::find(container.childObjects.begin(), container.childObjects.end(), e->id) == container.childObjects.end()) {
      auto children = container.childObjects;
      children.push_back(e->id);
      newContainers.put(container.id, container.copyWith(std::move(children)));
    }
    top.put(e->id, Shared<TemplateElement>(e));
    byPage[e->pageIndex].push_back(e->id);
    if (e->kind() == ElementKind::cell) {
      const auto& cell = static_cast<const CellElement&>(*e);
      if (cell.dataViewDetails && dmDataViewsToDelete.contains(cell.dataViewDetails->dmDataViewId)) {
        if (!toDelete) toDelete = dmDataViewsToDelete;
        toDelete->erase(cell.dataViewDetails->dmDataViewId);
      }
    }
  }
  auto newPages = pages;
  for (const auto& [page, ids] : byPage) {
    if (!inPages(newPages, page)) continue;
    auto& list = newPages[static_cast<std::size_t>(page)].elementIds;
    list.insert(list.end(), ids.begin(), ids.end());
  }
  return copyWith({.containers = std::move(newContainers), .topLevelElements = std::move(top),
                   .dmDataViewsToDelete = std::move(toDelete), .pages = std::move(newPages)});
}

FormatBlocModel FormatBlocModel::addOrReplaceExistingTemplateElements(const TopLevelElements& map) const {
  auto top = topLevelElements;
  for (std::size_t i = 0; i < map.size(); ++i) top.put(map.keys()[i], map.values()[i]);
  return copyWith({.topLevelElements = std::move(top)});
}

FormatBlocModel FormatBlocModel::addOrReplaceExistingCellElements(const NestedElements& map) const {
  auto nested = nestedOrHiddenElements;
  for (std::size_t i = 0; i < map.size(); ++i) nested.put(map.keys()[i], map.values()[i]);
  return copyWith({.nestedOrHiddenElements = std::move(nested)});
}

FormatBlocModel FormatBlocModel::replaceTemplateElement(TemplateElementPtr element) const {
  if (!element) return *this;
  CopyArgs changes;
  if (element->kind() == ElementKind::table) {
    const auto& table = static_cast<const TableElement&>(*element);
    auto nested = nestedOrHiddenElements;
    for (std::size_t i = 0; i < table.headersMap.size(); ++i) nested.put(table.headersMap.keys()[i], table.headersMap.values()[i]);
    for (std::size_t i = 0; i < table.cellMap.size(); ++i) nested.put(table.cellMap.keys()[i], table.cellMap.values()[i]);
    changes.nestedOrHiddenElements = std::move(nested);
  }
  Tsid id = element->id;
  if (const auto* present = topLevelElements.find(id); present && present->ptr && (*present)->pageIndex != element->pageIndex) {
    auto newPages = pages;
    if (inPages(newPages, (*present)->pageIndex)) {
      auto& page = newPages[static_cast<std::size_t>((*present)->pageIndex)];
      page = page.removeElement(id);
    }
    if (inPages(newPages, element->pageIndex)) {
      auto& page = newPages[static_cast<std::size_t>(element->pageIndex)];
      page = page.addElement(id);
    }
    changes.pages = std::move(newPages);
  }
  auto top = topLevelElements;
  top.put(id, Shared<TemplateElement>(std::move(element)));
  changes.topLevelElements = std::move(top);
  return copyWith(std::move(changes));
}

FormatBlocModel FormatBlocModel::deleteTemplateElement(Tsid elementId, Tsid containerId) const {
  return deleteTemplateElementsGivingContainerIds({{containerId, {elementId}}});
}

FormatBlocModel FormatBlocModel::deleteTemplateElementsFromRootContainer(const std::vector<Tsid>& ids) const {
  return deleteTemplateElementsGivingContainerIds({{templateDocument.rootContainerId, ids}});
}

FormatBlocModel FormatBlocModel::deleteTemplateElementsGivingContainerIds(
    const std::vector<std::pair<Tsid, std::vector<Tsid>>>& idsByContainerId) const {
  auto newContainers = containers;
  auto nested = nestedOrHiddenElements;
  auto top = topLevelElements;
  auto toDelete = dmDataViewsToDelete;
  std::map<std::int64_t, std::set<Tsid>> byPage;
  for (const auto& [containerId, ids] : idsByContainerId) {
    auto children = requireContainer(newContainers, containerId).childObjects;
    std::set<Tsid> requested(ids.begin(), ids.end());
    for (Tsid id : ids) {
      eraseFirst(children, id);
      const auto* found = topLevelElements.find(id);
      if (found && found->ptr) {
        byPage[(*found)->pageIndex].insert(id);
        if ((*found)->kind() == ElementKind::table) {
          const auto& table = static_cast<const TableElement&>(**found);
          auto parts = table.cellsAndColumnsIdAndValues();
          for (Tsid part : parts) nested.erase(part);
          if (table.dmDataViewIdField && templateDocument.dmDataViews.contains(*table.dmDataViewIdField)) {
            std::set<Tsid> without = requested;
            without.insert(parts.begin(), parts.end());
            if (!showsDMDataViewWithout(*table.dmDataViewIdField, without)) {
              toDelete.put(*table.dmDataViewIdField, *templateDocument.dmDataViews.find(*table.dmDataViewIdField));
            }
          }
        } else {
          const auto& cell = static_cast<const CellElement&>(**found);
          if (cell.dataViewDetails && templateDocument.dmDataViews.contains(cell.dataViewDetails->dmDataViewId) &&
              !showsDMDataViewWithout(cell.dataViewDetails->dmDataViewId, requested)) {
            Tsid view = cell.dataViewDetails->dmDataViewId;
            toDelete.put(view, *templateDocument.dmDataViews.find(view));
          }
        }
      }
      top.erase(id);
    }
    newContainers.put(containerId, requireContainer(newContainers, containerId).copyWith(std::move(children)));
  }
  auto newPages = pages;
  for (const auto& [page, ids] : byPage) {
    if (inPages(newPages, page)) newPages[static_cast<std::size_t>(page)] = newPages[static_cast<std::size_t>(page)].removeElements(ids);
  }
  return copyWith({.containers = std::move(newContainers), .nestedOrHiddenElements = std::move(nested),
                   .topLevelElements = std::move(top), .dmDataViewsToDelete = std::move(toDelete),
                   .pages = std::move(newPages)});
}

FormatBlocModel FormatBlocModel::deleteCellElements(const std::set<Tsid>& ids) const {
  auto nested = nestedOrHiddenElements;
  for (Tsid id : ids) nested.erase(id);
  return copyWith({.nestedOrHiddenElements = std::move(nested)});
}

FormatBlocModel FormatBlocModel::addTable(TableElementPtr table, const NestedElements& cells) const {
  auto newContainers = containers;
  const ElementContainer& container = requireContainer(newContainers, table->containerId);
  if (std::find(container.childObjects.begin(), container.childObjects.end(), table->id) == container.childObjects.end()) {
    auto children = container.childObjects;
    children.push_back(table->id);
    newContainers.put(container.id, container.copyWith(std::move(children)));
  }
  auto nested = nestedOrHiddenElements;
  for (std::size_t i = 0; i < cells.size(); ++i) nested.put(cells.keys()[i], cells.values()[i]);
  auto toDelete = dmDataViewsToDelete;
  if (table->dmDataViewIdField) toDelete.erase(*table->dmDataViewIdField);
  auto newPages = pages;
  if (inPages(newPages, table->pageIndex)) {
    auto& page = newPages[static_cast<std::size_t>(table->pageIndex)];
    if (std::find(page.elementIds.begin(), page.elementIds.end(), table->id) == page.elementIds.end()) {
      page = page.addElement(table->id);
    }
  }
  auto top = topLevelElements;
  top.put(table->id, Shared<TemplateElement>(std::static_pointer_cast<const TemplateElement>(table)));
  return copyWith({.containers = std::move(newContainers), .nestedOrHiddenElements = std::move(nested),
                   .topLevelElements = std::move(top), .dmDataViewsToDelete = std::move(toDelete),
                   .pages = std::move(newPages)});
}

FormatBlocModel FormatBlocModel::addCellAndHeaderWithVisibility(CellElementPtr cell, CellElementPtr header,
                                                                bool isHeaderVisible) const {
  return addCellAndHeaderWithHiddenElements(std::move(cell), {}, std::move(header), isHeaderVisible);
}

FormatBlocModel FormatBlocModel::addMultipleCellsAndHeadersWithVisibility(const std::vector<CellWithHeader>& triples) const {
  FormatBlocModel m = *this;
  for (const auto& t : triples) m = m.addCellAndHeaderWithVisibility(t.cellElement, t.headerElement, t.isHeaderVisible);
  return m;
}

FormatBlocModel FormatBlocModel::addCellAndHeaderWithHiddenElements(CellElementPtr cell,
                                                                    const std::vector<CellElementPtr>& hiddenCells,
                                                                    CellElementPtr header, bool isHeaderVisible) const {
  auto top = topLevelElements;
  auto nested = nestedOrHiddenElements;
  auto ordered = orderedIds();
  if (header) {
    if (isHeaderVisible) {
      top.put(header->id, asElement(header));
      ordered.push_back(header->id);
    } else {
      nested.put(header->id, Shared<CellElement>(header));
    }
  }
  for (const auto& hidden : hiddenCells) {
    top.erase(hidden->id);
    eraseFirst(ordered, hidden->id);
    nested.put(hidden->id, Shared<CellElement>(hidden));
  }
  top.put(cell->id, asElement(cell));
  ordered.push_back(cell->id);
  return copyWith({.nestedOrHiddenElements = std::move(nested), .topLevelElements = std::move(top)})
      .updateOrderedList(std::move(ordered));
}

FormatBlocModel FormatBlocModel::removeCellAndHeaderWithVisibility(CellElementPtr cell,
                                                                   const std::vector<CellElementPtr>& shownCells,
                                                                   CellElementPtr header, bool isHeaderVisible) const {
  auto top = topLevelElements;
  auto nested = nestedOrHiddenElements;
  auto ordered = orderedIds();
  top.erase(cell->id);
  eraseFirst(ordered, cell->id);
  if (header) {
    if (isHeaderVisible) {
      top.erase(header->id);
      eraseFirst(ordered, header->id);
    } else {
      nested.erase(header->id);
    }
  }
  for (const auto& shown : shownCells) {
    top.put(shown->id, asElement(shown));
    ordered.push_back(shown->id);
    nested.erase(shown->id);
  }
  return copyWith({.nestedOrHiddenElements = std::move(nested), .topLevelElements = std::move(top)})
      .updateOrderedList(std::move(ordered));
}

std::optional<std::vector<CellElementPtr>> FormatBlocModel::relatedCellElements(Tsid cellId) const {
  CellElementPtr cell;
  std::vector<CellElementPtr> candidates;
  if (const auto* nested = nestedOrHiddenElements.find(cellId)) {
    cell = nested->get();
    for (const auto& c : nestedOrHiddenElements.values()) candidates.push_back(c.get());
  } else {
    if (const auto* top = topLevelElements.find(cellId); top && top->ptr && (*top)->kind() == ElementKind::cell) {
      cell = std::static_pointer_cast<const CellElement>(top->ptr);
    }
    for (const auto& e : topLevelElements.values()) {
      if (e.ptr && e->kind() == ElementKind::cell) candidates.push_back(std::static_pointer_cast<const CellElement>(e.ptr));
    }
  }
  if (!cell || !cell->dataViewDetails || !cell->dataViewDetails->multiValueIndex) return std::nullopt;
  std::vector<CellElementPtr> out;
  for (const auto& c : candidates) {
    if (c && c->dataViewDetails && !c->dataViewDetails->isHeader &&
        c->dataViewDetails->dmDataViewId == cell->dataViewDetails->dmDataViewId &&
        c->dataViewDetails->dataViewColumnId == cell->dataViewDetails->dataViewColumnId) {
      out.push_back(c);
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const CellElementPtr& a, const CellElementPtr& b) {
    // A sibling without an index goes last.
    constexpr std::int64_t kLast = std::numeric_limits<std::int64_t>::max();
    return a->dataViewDetails->multiValueIndex.value_or(kLast) < b->dataViewDetails->multiValueIndex.value_or(kLast);
  });
  return out;
}

std::optional<std::vector<std::pair<std::int64_t, std::optional<persistence::DynamicValue>>>>
FormatBlocModel::otherRelatedCellValues(Tsid cellId) const {
  const auto* found = topLevelElements.find(cellId);
  if (!found || !found->ptr || (*found)->kind() != ElementKind::cell) return std::nullopt;
  const auto& cell = static_cast<const CellElement&>(**found);
  if (!cell.dataViewDetails || !cell.dataViewDetails->dataViewCell) return std::nullopt;
  std::map<std::int64_t, std::optional<persistence::DynamicValue>> byIndex;
  for (const auto& e : topLevelElements.values()) {
    if (!e.ptr || e->kind() != ElementKind::cell || e->id == cellId) continue;
    const auto& other = static_cast<const CellElement&>(*e);
    const auto& d = other.dataViewDetails;
    if (!d || d->dmDataViewId != cell.dataViewDetails->dmDataViewId ||
        d->dataViewColumnId != cell.dataViewDetails->dataViewColumnId || !d->multiValueIndex) {
      continue;
    }
    std::optional<persistence::DynamicValue> value;
    if (d->dataViewCell) {
      auto current = d->dataViewCell->value();
      if (const auto* v = std::get_if<persistence::DynamicValue>(&current); v && v->is<persistence::DynamicList>()) {
        const auto& list = v->get<persistence::DynamicList>();
        if (*d->multiValueIndex >= 0 && static_cast<std::size_t>(*d->multiValueIndex) < list.size()) {
          value = list[static_cast<std::size_t>(*d->multiValueIndex)];
        }
      }
    }
    byIndex[*d->multiValueIndex] = std::move(value);
  }
  return std::vector<std::pair<std::int64_t, std::optional<persistence::DynamicValue>>>(byIndex.begin(), byIndex.end());
}

std::vector<std::pair<Tsid, std::optional<std::pair<CellElementPtr, bool>>>> FormatBlocModel::dataRowHeaderMapByCellId(
    const std::vector<CellElementPtr>& cells) const {
  std::vector<std::pair<Tsid, std::optional<std::pair<CellElementPtr, bool>>>> out;
  for (const auto& c : cells) {
    if (c->dataViewDetails && c->dataViewDetails->isHeader) {
      out.emplace_back(c->id, std::pair{c, true});
      continue;
    }
    std::optional<std::pair<CellElementPtr, bool>> header;
    if (c->headerId) {
      if (const auto* top = topLevelElements.find(*c->headerId); top && top->ptr && (*top)->kind() == ElementKind::cell) {
        header = std::pair{std::static_pointer_cast<const CellElement>(top->ptr), true};
      } else if (const auto* hidden = nestedOrHiddenElements.find(*c->headerId)) {
        header = std::pair{hidden->get(), false};
      }
    }
    out.emplace_back(c->id, header);
  }
  return out;
}

FormatBlocModel FormatBlocModel::addMapEntriesToRowDeletedMap(const std::map<Tsid, std::int64_t>& entries,
                                                              const std::optional<std::string>& deletedRowId) const {
  if (!deletedRowId) return *this;
  auto& inner = (*rowIndexByDMDataViewIdByDeletedRowId)[*deletedRowId];
  for (const auto& [view, index] : entries) inner[view] = index;
  return *this;
}

FormatBlocModel FormatBlocModel::removeRowIndexByDMDataViewIdMap(Tsid dmDataViewId, const std::string& deletedRowId) const {
  (*rowIndexByDMDataViewIdByDeletedRowId)[deletedRowId].erase(dmDataViewId);
  return *this;
}

FormatBlocModel FormatBlocModel::removeRowIdFromDeletedRows(const std::optional<std::string>& deletedRowId) const {
  if (!deletedRowId) return *this;
  auto copy = std::make_shared<DeletedRowIndexes>(*rowIndexByDMDataViewIdByDeletedRowId);
  copy->erase(*deletedRowId);
  return copyWith({.rowIndexByDMDataViewIdByDeletedRowId = std::move(copy)});
}

}  // namespace veltra::document_manager
