#pragma once
// Short texts naming where a dependent formula lives, in the document's language.

#include <string>

#include "veltra/document_manager/document_manager_localizations.h"
#include "veltra/document_manager/free_document/utils/dependent_formula_locations.h"

namespace veltra::document_manager {

std::string dependentFormulaTableLocation(const TableElement& table, const DocumentManagerLocalizations& texts);
// `table` may be null.
std::string dependentFormulaCellLocation(const CellElement& cell, const TableElement* table,
                                         const DocumentManagerLocalizations& texts);
// Throws std::logic_error for an owner with neither a cell nor a table.
std::string dependentFormulaLabel(const DependentFormulaOwner& owner, const DocumentManagerLocalizations& texts);

}  // namespace veltra::document_manager
