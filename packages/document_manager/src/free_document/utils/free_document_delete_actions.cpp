// Which selections the delete actions accept.

#include "veltra/document_manager/free_document/utils/free_document_delete_actions.h"

#include <algorithm>
#include <set>

namespace veltra::document_manager {

bool canDeleteSelectedElements(const TemplateFormatState& state) {
  if (!state.isEditing()) return false;
  const FormatBlocModel& model = state.model();
  if (auto only = state.selectedElementId()) {
    const auto* found = model.topLevelElements.find(*only);
    if (!found || !found->ptr) return true;
    const auto& element = *found->ptr;
    if (element.kind() == ElementKind::cell && static_cast<const CellElement&>(element).type == CellType::chart)
      return true;
    if (!element.dmDataViewId()) return true;
    if (state.isPresentation()) return false;
    return !state.dataRowSelected().empty();
  }
  const auto& ids = state.selectedElementIds();
  if (ids.empty()) return false;
  const std::set<Tsid> selected(ids.begin(), ids.end());
  std::set<Tsid> selectedHeaders, headersOfValues;
  bool any = false;
  for (Tsid id : ids) {
    const auto* found = model.topLevelElements.find(id);
    if (!found || !found->ptr) continue;
    any = true;
    const auto& element = *found->ptr;
    if (element.kind() == ElementKind::table && element.dmDataViewId()) return false;
    if (state.isFormatting() || element.kind() != ElementKind::cell) continue;
    const auto& cell = static_cast<const CellElement&>(element);
    if (!cell.dataViewDetails) continue;
    if (cell.dataViewDetails->isHeader) {
      selectedHeaders.insert(cell.id);
      continue;
    }
    if (!cell.dataViewDetails->multiValueIndex) return false;
    const auto related = model.relatedCellElements(cell.id).value_or(std::vector<CellElementPtr>{});
    if (related.empty()) return false;
    if (std::all_of(related.begin(), related.end(), [&](const CellElementPtr& r) { return r && selected.count(r->id); }))
      return false;
    if (cell.headerId) headersOfValues.insert(*cell.headerId);
  }
  if (!any) return false;
  return std::all_of(selectedHeaders.begin(), selectedHeaders.end(),
                     [&](Tsid header) { return headersOfValues.count(header) > 0; });
}

}  // namespace veltra::document_manager
