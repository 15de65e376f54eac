#pragma once
// Which floating menus float above the selection, where, and with which entries in which order. Pure: the canvas
// asks on every change of the editor's state or of its working copies and shows what comes back; the entries are
// those that draw an item (an action whose item cannot be drawn, such as a name editor without a data view, is
// left out here already).

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "veltra/document_manager/free_document/bloc/template_format_state.h"
#include "veltra/document_manager/free_document/widgets/toolbar/edit_types.h"
#include "veltra/document_manager/free_document/working_area/canvas_geometry.h"

namespace veltra::document_manager::working_area {

enum class FloatingMenuKind {
  table,         // one selected table
  valueBox,      // one free-standing value box (a number, date or text box that is not a plain static text)
  dataRowCells,  // the selected cells of one data row
  formulaCell,   // one formula cell or plain static text box
  dataRowColumn, // one cell bound to a column of a data view
  chartCell      // one chart cell
};

// The bar's height; the menus are placed so that it ends just above what they act on.
inline constexpr double kFloatMenuHeight = 40;

struct FloatingMenuPlan {
  FloatingMenuKind kind = FloatingMenuKind::table;
  Tsid elementId{};
  // The bar's top-left corner in content coordinates (the surface moved by the canvas margin).
  Point position{};
  std::vector<EditTypes> entries;
  std::optional<DMDataView> dmDataView;
  std::optional<DMDataSource> dataSource;
  bool hasLiveDataView = false;
  // The reference names of the other cells, which a new static name may not take.
  std::set<std::string> namesInUse;
  friend bool operator==(const FloatingMenuPlan&, const FloatingMenuPlan&) = default;
};

// `current` holds the canvas's working copies of the top-level elements (what a gesture moved shows its menu where
// it is now), `pages` the local page list, which may be longer than the model's while something is dragged below.
std::vector<FloatingMenuPlan> floatingMenusOf(const TemplateFormatState& state, const TopLevelElements& current,
                                              const PageExtents& pages, CanvasGrid grid);

// A cell that shows a formula: its metadata says so and it holds the formula's reference.
bool isFormulaCell(const CellElement& cell);
// A text box (or a box declaring its content) bound to nothing.
bool isPlainStaticTextBox(const CellElement& cell);
// A box of a single value bound to nothing that is not a plain static text box (nor a formula).
bool isStandaloneValueBox(const CellElement& cell);

// The text of the column label: the bound column's name, else the cell's plain text, else "Column".
std::string columnLabelOf(const TemplateElement* element, bool portuguese = false);

}  // namespace veltra::document_manager::working_area
