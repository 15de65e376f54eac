#include "veltra/document_manager/free_document/models/table_element.h"
#include "veltra/document_manager/free_document/working_area/panel_state.h"

namespace veltra::document_manager::working_area {

namespace {

template <class T>
std::optional<T> changed(const std::optional<T>& value, const std::optional<T>& given, bool clear) {
  if (clear) return std::nullopt;
  return given ? given : value;
}

std::string text(const std::optional<Tsid>& id) { return id ? id->toDecimal() : "null"; }

}  // namespace

WorkingAreaSelectionState WorkingAreaSelectionState::copyWith(const Changes& c) const {
  WorkingAreaSelectionState out;
  out.selectedCellElementId = changed(selectedCellElementId, c.selectedCellElementId, c.clearSelectedCellElementId);
  out.doubleTappedElementId = changed(doubleTappedElementId, c.doubleTappedElementId, c.clearDoubleTappedElementId);
  out.selectedElementId = changed(selectedElementId, c.selectedElementId, c.clearSelectedElementId);
  out.cellElementToFormat =
      c.clearCellElementToFormat ? nullptr : (c.cellElementToFormat ? c.cellElementToFormat : cellElementToFormat);
  out.selectedRowIndex = changed(selectedRowIndex, c.selectedRowIndex, c.clearSelectedRowIndex);
  return out;
}

WorkingAreaSelectionState WorkingAreaSelectionState::followed(const TemplateFormatState& state) const {
  if (!state.isEditing()) return {};
  WorkingAreaSelectionState out = *this;
  const auto selected = state.selectedElementId();
  // The selected row follows the table only while that table stays selected.
  std::optional<std::int64_t> row = selectedRowIndex;
  if (const auto current = state.currentTemplateElement();
      selected == selectedElementId && current && current->kind() == ElementKind::table) {
    row = static_cast<const TableElement&>(*current).selectedRowIndex;
  }
  if (row != out.selectedRowIndex) out = out.copyWith({.selectedRowIndex = row, .clearSelectedRowIndex = !row});
  if (const auto cell = state.selectedCellElementId(); cell != out.selectedCellElementId) {
    out = out.copyWith({.selectedCellElementId = cell, .clearSelectedCellElementId = !cell});
  }
  if (selected != out.selectedElementId) {
    out = out.copyWith({.selectedElementId = selected, .clearSelectedElementId = !selected});
  }
  CellElementPtr toFormat;
  if (const auto id = state.formatElementId()) {
    if (const auto* nested = state.model().nestedOrHiddenElements.find(*id); nested && nested->get()) toFormat = nested->get();
  }
  if (!(toFormat == out.cellElementToFormat || (toFormat && out.cellElementToFormat && *toFormat == *out.cellElementToFormat))) {
    out = out.copyWith({.cellElementToFormat = toFormat, .clearCellElementToFormat = !toFormat});
  }
  if (const auto tapped = state.doubleTappedElementId(); tapped != out.doubleTappedElementId) {
    out = out.copyWith({.doubleTappedElementId = tapped, .clearDoubleTappedElementId = !tapped});
  }
  return out;
}

bool operator==(const WorkingAreaSelectionState& a, const WorkingAreaSelectionState& b) {
  const bool sameCell = a.cellElementToFormat == b.cellElementToFormat ||
                        (a.cellElementToFormat && b.cellElementToFormat && *a.cellElementToFormat == *b.cellElementToFormat);
  return a.selectedCellElementId == b.selectedCellElementId && a.doubleTappedElementId == b.doubleTappedElementId &&
         a.selectedElementId == b.selectedElementId && sameCell && a.selectedRowIndex == b.selectedRowIndex;
}

std::string toString(const WorkingAreaSelectionState& s) {
  return "WorkingAreaSelectionState(selectedCellElementId: " + text(s.selectedCellElementId) +
         ", doubleTappedElementId: " + text(s.doubleTappedElementId) + ", selectedElementId: " +
         text(s.selectedElementId) + ", cellElementToFormat: " +
         (s.cellElementToFormat ? "CellElement(id: " + s.cellElementToFormat->id.toDecimal() + ")" : std::string("null")) +
         ", selectedRowIndex: " + (s.selectedRowIndex ? std::to_string(*s.selectedRowIndex) : std::string("null")) + ")";
}

}  // namespace veltra::document_manager::working_area
