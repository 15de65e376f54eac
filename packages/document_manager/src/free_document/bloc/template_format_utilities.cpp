#include "veltra/document_manager/free_document/bloc/template_format_utilities.h"

#include <algorithm>
#include <memory>

namespace veltra::document_manager {

Point calculateInitialPosition(const TemplateFormatState& state) {
  if (!state.isEditing() || state.selectedElementIds().empty()) return {0, 0};
  std::optional<Point> corner;
  for (Tsid id : state.selectedElementIds()) {
    const auto* found = state.model().topLevelElements.find(id);
    if (!found || !found->ptr) continue;
    const Rect& r = (*found)->rect;
    corner = corner ? Point{std::min(corner->x, r.left), std::min(corner->y, r.top)} : Point{r.left, r.top};
  }
  return corner ? *corner + Point{10, 10} : Point{0, 0};
}

Rect calculateCenteredRect(const Rect& rect, std::optional<Point> position) {
  if (!position) return rect;
  const double w = rect.width(), h = rect.height();
  return Rect::fromLTWH(position->x - w / 2, position->y - h / 2, w, h);
}

bool shouldAddEmptyLine(const TableElement& table) {
  if (!table.dmDataViewId() || table.rows.empty()) return false;
  const auto& last = table.rows.back().dataViewRow;
  if (!last || last->transient()) return false;
  if (table.listing == TableListing::dynamic) return true;
  return table.maxNumberOfVisibleRows &&
         static_cast<std::int64_t>(table.rows.size()) < *table.maxNumberOfVisibleRows;
}

std::optional<FormatBlocModel> resetSelectedRowIndexOfSelectedElement(const TemplateFormatState& state) {
  auto current = state.currentTemplateElement();
  if (!current || current->kind() != ElementKind::table) return std::nullopt;
  const auto& table = static_cast<const TableElement&>(*current);
  auto cleared = std::make_shared<const TableElement>(
      table.copyWith({.selectedColumnIndex = Wrapped<std::int64_t>(), .selectedRowIndex = Wrapped<std::int64_t>()}));
  return state.model().replaceTemplateElement(cleared);
}

}  // namespace veltra::document_manager
