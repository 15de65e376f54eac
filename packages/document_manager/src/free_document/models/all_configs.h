#pragma once
// What CellElement::updateAllConfigs makes of a cell's configs, made on the configs themselves: a load of many cells
// changes each cell's configs without copying the cell.

#include "veltra/document_manager/free_document/models/general_configs.h"

namespace veltra::document_manager {

// The look's configs; with keepText, and both holding a delta, the own text carried into the look's delta and the
// own settings the look does not decide kept.
void takeAllConfigs(GeneralConfigs& own, const GeneralConfigs& look, bool keepText);

// The settings a table's look decides for its cells: fill, border, corners, vertical alignment and, when it has one,
// the text style.
void takeLookSettings(GeneralConfigs& own, const GeneralConfigs& look);

}  // namespace veltra::document_manager
