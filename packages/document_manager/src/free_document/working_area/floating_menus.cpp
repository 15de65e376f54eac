#include "veltra/document_manager/free_document/working_area/floating_menus.h"

#include <algorithm>

#include "veltra/document_manager/free_document/conditional_formatting/cf_rendering.h"
#include "veltra/document_manager/free_document/models/stored_rich_text.h"
#include "veltra/document_manager/free_document/utils/rect_placement.h"
#include "veltra/document_manager/utils/selection_drag_utils.h"

namespace veltra::document_manager::working_area {

namespace {

const CellElement* asMenuCell(const TemplateElement* element) {
  return element && element->kind() == ElementKind::cell ? static_cast<const CellElement*>(element) : nullptr;
}

const TemplateElement* menuElement(const TopLevelElements& elements, Tsid id) {
  const auto* found = elements.find(id);
  return found && found->ptr ? found->ptr.get() : nullptr;
}

// The element's rectangle on the surface, only while its page is one of the local pages and its rectangle one a
// gesture could make.
std::optional<Rect> menuSurfaceRect(const TemplateElement& element, const PageExtents& pages, CanvasGrid grid) {
  if (element.pageIndex < 0 || element.pageIndex >= static_cast<std::int64_t>(pages.size())) return std::nullopt;
  if (rectRefusal(element.rect)) return std::nullopt;
  return surfaceRectOf(static_cast<int>(element.pageIndex), element.rect, pages, grid);
}

// An entry whose item the bar cannot draw is not offered: the name editor needs the live data view, the cell
// editors a cell, the content type a box that may declare one.
bool drawable(EditTypes type, const TemplateElement* element, bool liveDataView, bool presentation) {
  const CellElement* cell = asMenuCell(element);
  switch (type) {
    case EditTypes::dataViewName: return liveDataView;
    case EditTypes::edit: return !presentation;
    case EditTypes::formulaCell:
    case EditTypes::staticReferenceName: return cell != nullptr;
    case EditTypes::contentType: return cell != nullptr && cell->canDeclareContentType();
    case EditTypes::conditionalFormatting: return element != nullptr;
    default: return true;
  }
}

struct MenuEntries {
  const TemplateElement* element;
  bool liveDataView;
  bool presentation;
  std::vector<EditTypes> list;
  void add(EditTypes type, bool when = true) {
    if (when && drawable(type, element, liveDataView, presentation)) list.push_back(type);
  }
};

struct DataViewBinding {
  std::optional<DMDataView> view;
  std::optional<DMDataSource> source;
  bool live = false;
};

DataViewBinding bindingOf(const FormatBlocModel& model, std::optional<Tsid> dmDataViewId) {
  DataViewBinding binding;
  if (!dmDataViewId) return binding;
  const auto* view = model.templateDocument.dmDataViews.find(*dmDataViewId);
  if (!view) return binding;
  binding.view = *view;
  if (const auto* source = model.templateDocument.dmDataSources.find(view->dmDataSourceId)) binding.source = *source;
  binding.live = model.getDataViewByDMDataViewId(view->id) != nullptr;
  return binding;
}

const CellElement* headerOf(const FormatBlocModel& model, const CellElement& cell) {
  if (!cell.headerId) return nullptr;
  if (const auto* top = asMenuCell(menuElement(model.topLevelElements, *cell.headerId))) return top;
  const auto* nested = model.nestedOrHiddenElements.find(*cell.headerId);
  return nested && nested->get() ? nested->get().get() : nullptr;
}

std::optional<std::int64_t> columnMultipleValues(const CellElement* header) {
  if (!header || !header->dataViewDetails || !header->dataViewDetails->columnMetadata) return std::nullopt;
  return header->dataViewDetails->columnMetadata->multipleValues;
}

FloatingMenuPlan planAt(FloatingMenuKind kind, Tsid id, Point position) {
  FloatingMenuPlan plan;
  plan.kind = kind;
  plan.elementId = id;
  plan.position = position;
  return plan;
}

bool grouped(const CellElement& cell) { return cell.groupedCellsIds && !cell.groupedCellsIds->empty(); }
bool multivalue(const CellElement& cell) { return cell.dataViewDetails && cell.dataViewDetails->multiValueIndex; }

std::optional<FloatingMenuPlan> elementMenu(const TemplateFormatState& state, const TopLevelElements& current,
                                            const PageExtents& pages, CanvasGrid grid) {
  if (state.layoutLocked() || state.selectedElementIds().size() != 1) return std::nullopt;
  const TemplateElement* element = menuElement(current, state.selectedElementIds().front());
  if (!element) return std::nullopt;
  const auto& model = state.model();
  const bool presentation = state.isPresentation();
  const CellElement* cell = asMenuCell(element);
  if (cell && isStandaloneValueBox(*cell)) {
    if (model.pages.empty()) return std::nullopt;
    auto surface = menuSurfaceRect(*element, pages, grid);
    if (!surface) return std::nullopt;
    FloatingMenuPlan plan = planAt(FloatingMenuKind::valueBox, element->id, {surface->left + kCanvasMargin, surface->top - 12});
    MenuEntries entries{element, false, presentation, {}};
    entries.add(EditTypes::contentType);
    entries.add(EditTypes::conditionalFormatting);
    plan.entries = std::move(entries.list);
    return plan;
  }
  if (element->kind() != ElementKind::table) return std::nullopt;
  auto surface = menuSurfaceRect(*element, pages, grid);
  if (!surface) return std::nullopt;
  const DataViewBinding binding = bindingOf(model, element->dmDataViewId());
  const bool view = binding.view.has_value(), viewAndSource = view && binding.source.has_value();
  FloatingMenuPlan plan = planAt(FloatingMenuKind::table, element->id, {surface->left + kCanvasMargin, surface->top - 12});
  MenuEntries entries{element, binding.live, presentation, {}};
  entries.add(EditTypes::dataViewName, view);
  entries.add(EditTypes::tableDeleted, view && element->readOnlyReason == ReadOnlyReason::missingTable);
  entries.add(EditTypes::relationDeletedTableMessage, view && element->readOnlyReason == ReadOnlyReason::missingRelation);
  entries.add(EditTypes::filters, viewAndSource);
  entries.add(EditTypes::edit, viewAndSource);
  entries.add(EditTypes::conditionalFormatting);
  entries.add(EditTypes::remove, !presentation && viewAndSource);
  plan.entries = std::move(entries.list);
  plan.dmDataView = binding.view;
  plan.dataSource = binding.source;
  plan.hasLiveDataView = binding.live;
  return plan;
}

std::optional<FloatingMenuPlan> dataRowCellsMenu(const TemplateFormatState& state, const TopLevelElements& current,
                                                 const PageExtents& pages, CanvasGrid grid) {
  const auto cells = state.dataRowSelected();
  if (cells.empty() || !cells.front()->dataViewDetails) return std::nullopt;
  const auto& model = state.model();
  const DataViewBinding binding = bindingOf(model, cells.front()->dataViewDetails->dmDataViewId);
  if (!binding.view || !binding.source) return std::nullopt;
  ElementBoxes boxes;
  for (Tsid id : state.selectedElementIds()) {
    const TemplateElement* element = menuElement(current, id);
    if (!element) continue;
    if (auto surface = menuSurfaceRect(*element, pages, grid)) {
      ElementBox box{id, *surface, static_cast<int>(element->pageIndex)};
      boxes.push_back(box);
    }
  }
  auto bounds = SelectionDragUtils::calculateBoundingRect(boxes, state.selectedElementIds());
  if (!bounds) return std::nullopt;
  const CellElement* only = cells.size() == 1 ? cells.front().get() : nullptr;
  bool canGroup = false, canAddValue = false, hasGrouped = false;
  if (only) {
    hasGrouped = grouped(*only);
    const bool singleValue = columnMultipleValues(headerOf(model, *only)) == std::optional<std::int64_t>(1);
    canGroup = multivalue(*only) && !hasGrouped;
    canAddValue = canGroup && !singleValue;
  }
  const CellElement& first = only ? *only : *cells.front();
  FloatingMenuPlan plan = planAt(FloatingMenuKind::dataRowCells, first.id,
                        {std::max(0.0, bounds->left + kCanvasMargin),
                         std::max(0.0, bounds->top + kCanvasMargin - kFloatMenuHeight)});
  MenuEntries entries{&first, binding.live, state.isPresentation(), {}};
  entries.add(EditTypes::dataViewName);
  entries.add(EditTypes::edit);
  entries.add(EditTypes::addValue, canAddValue);
  entries.add(EditTypes::ungroup, hasGrouped);
  entries.add(EditTypes::group, canGroup);
  entries.add(EditTypes::duplicateDataRow);
  entries.add(EditTypes::remove);
  plan.entries = std::move(entries.list);
  plan.dmDataView = binding.view;
  plan.dataSource = binding.source;
  plan.hasLiveDataView = binding.live;
  return plan;
}

std::set<std::string> namesInUseBesides(const FormatBlocModel& model, Tsid id) {
  std::set<std::string> names;
  auto take = [&](const CellElement* cell) {
    if (cell && cell->id != id && cell->referenceName && !cell->referenceName->empty()) names.insert(*cell->referenceName);
  };
  for (const auto& element : model.topLevelElements.values()) take(asMenuCell(element.ptr.get()));
  for (const auto& cell : model.nestedOrHiddenElements.values()) take(cell.get().get());
  return names;
}

std::optional<FloatingMenuPlan> formulaCellMenu(const TemplateFormatState& state, const TopLevelElements& current,
                                                const PageExtents& pages, CanvasGrid grid) {
  if (state.locked() || state.selectedElementIds().size() != 1) return std::nullopt;
  const CellElement* cell = asMenuCell(menuElement(current, state.selectedElementIds().front()));
  if (!cell) return std::nullopt;
  const bool formula = isFormulaCell(*cell), plain = isPlainStaticTextBox(*cell);
  if (!formula && !plain) return std::nullopt;
  auto surface = menuSurfaceRect(*cell, pages, grid);
  if (!surface) return std::nullopt;
  FloatingMenuPlan plan = planAt(FloatingMenuKind::formulaCell, cell->id,
                        {std::max(0.0, surface->left + kCanvasMargin), std::max(0.0, surface->top - 20)});
  MenuEntries entries{cell, false, state.isPresentation(), {}};
  entries.add(EditTypes::formulaCell, formula);
  entries.add(EditTypes::staticReferenceName, plain);
  entries.add(EditTypes::contentType);
  entries.add(EditTypes::conditionalFormatting);
  plan.entries = std::move(entries.list);
  plan.namesInUse = namesInUseBesides(state.model(), cell->id);
  return plan;
}

std::optional<FloatingMenuPlan> dataRowColumnMenu(const TemplateFormatState& state, const TopLevelElements& current,
                                                  const PageExtents& pages, CanvasGrid grid) {
  if (state.selectedElementIds().size() != 1) return std::nullopt;
  const CellElement* cell = asMenuCell(menuElement(current, state.selectedElementIds().front()));
  if (!cell || cell->type == CellType::chart || !cell->dataViewDetails) return std::nullopt;
  std::vector<TemplateElementPtr> elements;
  for (const auto& element : current.values())
    if (element.ptr) elements.push_back(element.ptr);
  if (!cfMayBeAuthoredOn(*cell, elements)) return std::nullopt;
  const auto& model = state.model();
  const DataViewBinding binding = bindingOf(model, cell->dataViewDetails->dmDataViewId);
  if (!binding.view || !binding.source || !state.dataRowSelected().empty()) return std::nullopt;
  auto surface = menuSurfaceRect(*cell, pages, grid);
  if (!surface) return std::nullopt;

  const bool presentation = state.isPresentation(), locked = state.locked();
  const bool isGrouped = grouped(*cell), isMulti = multivalue(*cell), single = isMulti && !isGrouped;
  const auto related = model.relatedCellElements(cell->id);
  const std::size_t relatedCount = related ? related->size() : 0;
  const std::int64_t maximum = columnMultipleValues(headerOf(model, *cell))
                                   .value_or(cell->dataViewDetails->maxNumberOfValues.value_or(0));
  const bool canAddValue = single && (maximum == 0 || static_cast<std::int64_t>(relatedCount) < maximum);
  const bool canChoose = presentation && binding.live && binding.view->readOnly();
  const bool canRemoveInPresentation = isMulti && relatedCount != 1;
  if (locked && !canChoose) return std::nullopt;

  FloatingMenuPlan plan = planAt(FloatingMenuKind::dataRowColumn, cell->id,
                        {surface->left + kCanvasMargin, surface->top - 12});
  MenuEntries entries{cell, binding.live, presentation, {}};
  entries.add(EditTypes::dataViewName, !locked);
  entries.add(EditTypes::tableDeleted, cell->readOnlyReason == ReadOnlyReason::missingTable);
  entries.add(EditTypes::relationDeletedColumnMessage, cell->readOnlyReason == ReadOnlyReason::missingRelation);
  entries.add(EditTypes::columnDeleted, cell->readOnlyReason == ReadOnlyReason::missingColumn);
  entries.add(EditTypes::column);
  entries.add(EditTypes::editReference, cell->type == CellType::artifactReference && cell->reference && !locked);
  entries.add(EditTypes::addValue, canAddValue && !locked);
  entries.add(EditTypes::addOneMultivalueForEachColumn, isMulti && !presentation);
  entries.add(EditTypes::ungroup, isGrouped && !presentation);
  entries.add(EditTypes::chooseRecord, canChoose);
  entries.add(EditTypes::group, single && !presentation);
  entries.add(EditTypes::selectAllMultivaluesForIndex, isMulti && !presentation);
  entries.add(EditTypes::selectAllElements, !presentation);
  entries.add(EditTypes::conditionalFormatting, !locked);
  entries.add(EditTypes::remove, !locked && (!presentation || canRemoveInPresentation));
  plan.entries = std::move(entries.list);
  plan.dmDataView = binding.view;
  plan.dataSource = binding.source;
  plan.hasLiveDataView = binding.live;
  return plan;
}

// A chart is set up from its own menu: the configuration is the only thing its bar offers.
std::optional<FloatingMenuPlan> chartCellMenu(const TemplateFormatState& state, const TopLevelElements& current,
                                              const PageExtents& pages, CanvasGrid grid) {
  if (state.layoutLocked() || state.selectedElementIds().size() != 1) return std::nullopt;
  const CellElement* cell = asMenuCell(menuElement(current, state.selectedElementIds().front()));
  if (!cell || cell->type != CellType::chart) return std::nullopt;
  auto surface = menuSurfaceRect(*cell, pages, grid);
  if (!surface) return std::nullopt;
  FloatingMenuPlan plan = planAt(FloatingMenuKind::chartCell, cell->id,
                                 {std::max(0.0, surface->left + kCanvasMargin), std::max(0.0, surface->top - 12)});
  plan.entries = {EditTypes::configureChart};
  return plan;
}

}  // namespace

bool isFormulaCell(const CellElement& cell) {
  if (!cell.metadata || !cell.reference) return false;
  const auto& m = cell.metadata->value;
  auto it = m.find("artifactType");
  return it != m.end() && *it == "formula";
}

bool isPlainStaticTextBox(const CellElement& cell) {
  return (cell.type == CellType::text || cell.declaredContentType().has_value()) && cell.canDeclareContentType();
}

bool isStandaloneValueBox(const CellElement& cell) {
  if (cell.dataViewDetails || isPlainStaticTextBox(cell)) return false;
  // A formula cell gets the formula menu, which offers the same entries and its name; one bar, not two stacked.
  if (isFormulaCell(cell)) return false;
  switch (cell.type) {
    case CellType::text:
    case CellType::number:
    case CellType::decimalNumber:
    case CellType::date:
    case CellType::dateTime: return true;
    default: return false;
  }
}

std::string columnLabelOf(const TemplateElement* element, bool portuguese) {
  const std::string fallback = portuguese ? "Coluna" : "Column";
  const CellElement* cell = asMenuCell(element);
  if (!cell) return fallback;
  if (cell->dataViewDetails && cell->dataViewDetails->columnMetadata && !cell->dataViewDetails->columnMetadata->name.empty())
    return cell->dataViewDetails->columnMetadata->name;
  auto text = extractStoredDeltaPlainText(cell->configs.quillController, "CellElement.plainText");
  if (text) {
    while (!text->empty() && (text->back() == '\n' || text->back() == ' ')) text->pop_back();
    if (!text->empty()) return *text;
  }
  return fallback;
}

std::vector<FloatingMenuPlan> floatingMenusOf(const TemplateFormatState& state, const TopLevelElements& current,
                                              const PageExtents& pages, CanvasGrid grid) {
  std::vector<FloatingMenuPlan> menus;
  if (!state.isEditing() || state.selectedElementIds().empty()) return menus;
  // In the order the canvas stacks them.
  for (auto menu : {elementMenu(state, current, pages, grid), dataRowColumnMenu(state, current, pages, grid),
                    dataRowCellsMenu(state, current, pages, grid), formulaCellMenu(state, current, pages, grid),
                    chartCellMenu(state, current, pages, grid)})
    if (menu) menus.push_back(std::move(*menu));
  return menus;
}

}  // namespace veltra::document_manager::working_area
