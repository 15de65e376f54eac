#pragma once
// The actions and notices the floating element menu shows above a selected element, each with its glyph and
// tooltip. What an action does belongs to the working area.

#include <array>
#include <string>

#include "veltra/core/shared/models/icon_data.h"

namespace veltra::document_manager {

enum class EditTypes {
  dataViewName,
  column,
  edit,
  editReference,
  remove,
  addValue,
  group,
  ungroup,
  filters,
  selectAllElements,
  selectAllMultivaluesForIndex,
  duplicateDataRow,
  addOneMultivalueForEachColumn,
  chooseRecord,
  formulaCell,
  staticReferenceName,
  contentType,
  conditionalFormatting,
  // A chart cell's own action: its menu opens the chart's configuration, which no other element has.
  configureChart,
  // Notices about a broken binding to the user-defined database: shown as an icon, never as a button.
  columnDeleted,
  tableDeleted,
  relationDeletedTableMessage,
  relationDeletedColumnMessage,
};

inline constexpr std::array<EditTypes, 23> kAllEditTypes{
    EditTypes::dataViewName,
    EditTypes::column,
    EditTypes::edit,
    EditTypes::editReference,
    EditTypes::remove,
    EditTypes::addValue,
    EditTypes::group,
    EditTypes::ungroup,
    EditTypes::filters,
    EditTypes::selectAllElements,
    EditTypes::selectAllMultivaluesForIndex,
    EditTypes::duplicateDataRow,
    EditTypes::addOneMultivalueForEachColumn,
    EditTypes::chooseRecord,
    EditTypes::formulaCell,
    EditTypes::staticReferenceName,
    EditTypes::contentType,
    EditTypes::conditionalFormatting,
    EditTypes::configureChart,
    EditTypes::columnDeleted,
    EditTypes::tableDeleted,
    EditTypes::relationDeletedTableMessage,
    EditTypes::relationDeletedColumnMessage,
};

inline constexpr const char* kRoundedSymbolsFont = "Symbols Rounded";

bool isEditTypeNotice(EditTypes type);
core::IconData editTypeIcon(EditTypes type);
std::string editTypeTooltip(EditTypes type, bool portuguese);

}  // namespace veltra::document_manager
