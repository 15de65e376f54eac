#include "veltra/document_manager/free_document/widgets/right_side_panel/right_side_panel_model.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "veltra/document_manager/free_document/bloc/template_format_config_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_geometry_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_multivalues_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_page_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_table_settings_events.h"
#include "veltra/document_manager/free_document/models/grid_spacing.h"
#include "veltra/document_manager/free_document/models/stored_rich_text.h"

namespace veltra::document_manager {

namespace {

const char* rpText(bool pt, const char* en, const char* ptText) { return pt ? ptText : en; }

bool rpHasModel(const TemplateFormatState& state) { return state.isFormatting() || state.isPresentation(); }

CellElementPtr rpTopLevelCell(const FormatBlocModel& model, Tsid id) {
  const auto* found = model.topLevelElements.find(id);
  if (!found || !found->ptr || found->ptr->kind() != ElementKind::cell) return nullptr;
  return std::static_pointer_cast<const CellElement>(found->ptr);
}

std::optional<MultiValueViewMode> rpViewMode(const CellElement& cell) {
  if (cell.groupedCellsIds && !cell.groupedCellsIds->empty()) return MultiValueViewMode::grouped;
  if (cell.dataViewDetails && cell.dataViewDetails->multiValueIndex) return MultiValueViewMode::ungrouped;
  return std::nullopt;
}

std::string rpPlainText(const CellElement& cell) {
  return extractStoredDeltaPlainText(cell.configs.quillController, "FreeDataRowPanel").value_or("");
}

int rpInUnit(double px, persistence::Units unit) {
  return static_cast<int>(std::lround(unit == persistence::Units::mm ? px / kPanelPxPerMm : px));
}

}  // namespace

// ---- content ----

std::vector<CellElementPtr> findCellElements(const TemplateFormatState& state) {
  if (!rpHasModel(state)) return {};
  const auto& model = state.model();
  if (state.isFormatting()) {
    auto row = state.dataRowSelected();
    if (!row.empty()) return row;
  }
  auto single = state.currentTemplateElement();
  const auto& ids = state.selectedElementIds();
  if (single && single->kind() == ElementKind::cell && ids.size() <= 1)
    return {std::static_pointer_cast<const CellElement>(single)};
  if (ids.size() <= 1) return {};
  std::vector<CellElementPtr> cells;
  std::set<Tsid> headers;
  std::optional<Tsid> dataView;
  for (Tsid id : ids) {
    auto cell = rpTopLevelCell(model, id);
    // Every one a bound top-level cell of the first one's data view.
    if (!cell || !cell->dataViewDetails) return {};
    if (!dataView) dataView = cell->dataViewDetails->dmDataViewId;
    if (cell->dataViewDetails->dmDataViewId != *dataView) return {};
    cells.push_back(cell);
    if (cell->headerId) headers.insert(*cell->headerId);
  }
  // A label selected with its value cell goes: the value's card covers it.
  std::erase_if(cells, [&](const CellElementPtr& c) { return headers.count(c->id) > 0; });
  return cells;
}

PanelContent choosePanelContent(const TemplateFormatState& state) {
  PanelContent content;
  if (!rpHasModel(state)) return content;
  if (state.selectedElementIds().empty()) {
    content.kind = PanelContentKind::templateDefinitions;
    return content;
  }
  auto single = state.currentTemplateElement();
  if (single && single->kind() == ElementKind::table && state.selectedElementIds().size() == 1) {
    content.kind = PanelContentKind::dataTable;
    content.table = std::static_pointer_cast<const TableElement>(single);
    return content;
  }
  content.cells = findCellElements(state);
  content.kind = content.cells.empty() ? PanelContentKind::nothing : PanelContentKind::dataRow;
  return content;
}

// ---- summaries ----

std::optional<DataViewSummary> dataViewSummaryOf(const FormatBlocModel& model, Tsid dmDataViewId) {
  const auto& d = model.templateDocument;
  const auto* view = d.dmDataViews.find(dmDataViewId);
  if (!view) return std::nullopt;
  const auto* source = d.dmDataSources.find(view->dmDataSourceId);
  if (!source) return std::nullopt;
  const auto* open = model.dataViewsByDMDataViewId.find(dmDataViewId);
  if (!open || !*open) return std::nullopt;
  return DataViewSummary{static_cast<std::int64_t>(displayedColumnsCount(**open)), source->name, (*open)->name};
}

std::string summaryCountText(std::int64_t count, bool columns, bool pt) {
  const char* one = columns ? rpText(pt, "Column", "Coluna") : rpText(pt, "Field", "Campo");
  const char* many = columns ? rpText(pt, "Columns", "Colunas") : rpText(pt, "Fields", "Campos");
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

TemplateDefinitions templateDefinitionsOf(const FormatBlocModel& model) {
  TemplateDefinitions out;
  const auto& d = model.templateDocument;
  out.name = d.name.value_or("");
  if (!d.dmDataSources.keys().empty()) {
    const Tsid firstSource = d.dmDataSources.keys().front();
    for (const auto& view : d.dmDataViews.values()) {
      if (view.dmDataSourceId != firstSource) continue;
      out.summary = dataViewSummaryOf(model, view.id);
      if (out.summary) out.summaryDataViewId = view.id;
      break;
    }
  }
  if (!d.pagesStructure.empty()) out.structure = d.pagesStructure.front();
  out.orientation = d.pagesPortrait.empty() || d.pagesPortrait.front() ? OrientationValue::portrait
                                                                       : OrientationValue::landscape;
  return out;
}

std::shared_ptr<const TemplateFormatEvent> structureChosen(persistence::StructureValue structure) {
  // The editor applies it to the selected page.
  return std::make_shared<const ChangePageStructure>(structure, false);
}

std::shared_ptr<const TemplateFormatEvent> orientationChosen(OrientationValue orientation) {
  return std::make_shared<const ChangePageOrientation>(orientation, false);
}

// ---- field cards ----

std::vector<FieldCardData> dataRowFieldCards(const FormatBlocModel& model, const std::vector<CellElementPtr>& cells) {
  std::vector<FieldCardData> out;
  const auto headers = model.dataRowHeaderMapByCellId(cells);
  for (const auto& cell : cells) {
    std::optional<std::pair<CellElementPtr, bool>> header;
    for (const auto& [id, h] : headers)
      if (id == cell->id) header = h;
    CellElementPtr source = header && header->first ? header->first : cell;
    if (!source->dataViewDetails || !source->dataViewDetails->columnMetadata) continue;
    FieldCardData card;
    card.cellId = cell->id;
    card.source = source;
    card.column = source->dataViewDetails->columnMetadata;
    card.text = rpPlainText(*source);
    card.overridden = source->overridden;
    card.viewMode = rpViewMode(*cell);
    card.canEditName = header && header->first;
    card.canToggleLabel = card.canEditName;
    card.labelShown = header ? header->second : false;
    out.push_back(std::move(card));
  }
  return out;
}

std::vector<FieldCardData> dataTableFieldCards(const TableElement& table) {
  std::vector<FieldCardData> out;
  for (const auto& entry : table.headersMap.values()) {
    const auto& header = entry.get();
    if (!header || !header->dataViewDetails || !header->dataViewDetails->columnMetadata) continue;
    FieldCardData card;
    card.cellId = header->id;
    card.source = header;
    card.column = header->dataViewDetails->columnMetadata;
    card.text = rpPlainText(*header);
    card.overridden = header->overridden;
    card.viewMode = rpViewMode(*header);
    card.canEditName = true;
    card.canToggleLabel = false;
    card.labelShown = true;
    out.push_back(std::move(card));
  }
  return out;
}

ColumnProperties fieldCardProperties(const FieldCardData& card, FieldCardActions actions, bool portuguese) {
  ColumnProperties::Extras extras;
  if (card.canToggleLabel && actions.onShowLabel) {
    extras.onToggleShowLabel = std::move(actions.onShowLabel);
    extras.headerElementIsVisible = card.labelShown;
  }
  if (card.column->isMultiValue()) {
    extras.multivaluesViewMode = card.viewMode;
    extras.onViewModeChanged = std::move(actions.onViewMode);
  }
  std::function<void(std::string)> onName;
  if (card.canEditName) onName = std::move(actions.onName);
  return ColumnProperties::fromDataViewColumn(*card.column, card.overridden, std::move(onName), card.text,
                                              std::move(extras), core::Locale(portuguese ? "pt" : "en"));
}

std::shared_ptr<const TemplateFormatEvent> fieldNameEdited(const CellElement& header, const std::string& columnName,
                                                           const std::string& newName, std::optional<Tsid> tableId) {
  if (!header.configs.quillController || newName.empty()) return nullptr;
  FormattingChange change;
  change.elementId = header.id;
  change.quillController = updateTextInController(*header.configs.quillController, newName);
  change.tableId = tableId;
  if (newName == columnName) change.overridden = false;
  return std::make_shared<const UpdateFormattingConfigs>(std::move(change));
}

std::shared_ptr<const TemplateFormatEvent> viewModeChosen(Tsid cellId, std::optional<MultiValueViewMode> current,
                                                          std::optional<MultiValueViewMode> chosen) {
  if (!chosen || chosen == current) return nullptr;
  if (*chosen == MultiValueViewMode::ungrouped) return std::make_shared<const UngroupMultivalues>(cellId);
  return std::make_shared<const GroupMultivalues>(cellId);
}

// ---- data table ----

DataTableStructure dataTableStructureOf(const TableElement& table, persistence::Units unit, bool portuguese) {
  DataTableStructure out;
  out.bound = table.dmDataViewId().has_value();
  out.rowHeight = table.numVisibleRows() > 0 ? rpInUnit(table.lineHeight(), unit) : 0;
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    const Tsid id = table.columns[i];
    TableColumnEntry entry;
    entry.columnId = id;
    const auto* header = table.headersMap.find(id);
    if (header && header->get() && header->get()->dataViewDetails && header->get()->dataViewDetails->columnMetadata)
      entry.name = header->get()->dataViewDetails->columnMetadata->name;
    else if (header && header->get() && !rpPlainText(*header->get()).empty())
      entry.name = rpPlainText(*header->get());
    else
      entry.name = (portuguese ? "Coluna " : "Column ") + std::to_string(i + 1);
    entry.width = rpInUnit(widthOf(table.headersWidths, id).value_or(0), unit);
    out.columns.push_back(std::move(entry));
  }
  return out;
}

std::optional<double> RowHeightsBefore::lineFor(const TableElement& table, int entered, persistence::Units unit) {
  if (table.numVisibleRows() <= 0) return std::nullopt;
  auto it = before_.find(table.id);
  if (it == before_.end()) {
    const int shown = rpInUnit(table.lineHeight(), unit);
    it = before_.emplace(table.id, std::make_pair(shown, table.lineHeight())).first;
  }
  if (entered != it->second.first) return std::nullopt;
  return it->second.second;
}

std::shared_ptr<const TemplateFormatEvent> rowHeightEntered(const TableElement& table, int height,
                                                            persistence::Units unit, std::optional<double> exactLine) {
  const double line =
      exactLine ? *exactLine : unit == persistence::Units::mm ? height * kPanelPxPerMm : static_cast<double>(height);
  const auto visible = static_cast<double>(std::max<std::int64_t>(table.numVisibleRows(), 1));
  const double lines = table.dmDataViewId() ? visible + 1 : visible;
  // lineHeight() = (height - 2 border - visible rows + 2) / lines, solved for the height.
  const double tableHeight = line * lines + 2 * table.configs.border.width + visible - 2;
  return std::make_shared<const geometry::UpdateRect>(table.id, table.rect.copyWith(std::nullopt, std::nullopt, std::nullopt,
                                                                          tableHeight));
}

std::shared_ptr<const TemplateFormatEvent> columnWidthEntered(const TableElement& table, Tsid columnId, int width,
                                                              persistence::Units unit) {
  const double px = unit == persistence::Units::mm ? std::round(width * kPanelPxPerMm) : static_cast<double>(width);
  WidthMap widths = table.headersWidths;
  bool found = false;
  for (auto& [id, w] : widths)
    if (id == columnId) {
      w = px;
      found = true;
    }
  if (!found) widths.emplace_back(columnId, px);
  return std::make_shared<const ResizeColumns>(table.id, std::move(widths));
}

}  // namespace veltra::document_manager
