#include "veltra/document_manager/free_document/utils/dependent_formula_label.h"

#include <stdexcept>

namespace veltra::document_manager {

namespace {

bool inPortuguese(const DocumentManagerLocalizations& texts) { return texts.localeName == "pt"; }

std::string trimmed(const std::string& text) {
  const auto begin = text.find_first_not_of(" \t\n\r\f\v");
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t\n\r\f\v") - begin + 1);
}

std::string pageNumber(std::int64_t pageIndex) { return std::to_string(pageIndex + 1); }

}  // namespace

std::string dependentFormulaTableLocation(const TableElement& table, const DocumentManagerLocalizations& texts) {
  const bool pt = inPortuguese(texts);
  const auto name = trimmed(table.sourceTableName.value_or(""));
  if (!name.empty()) return pt ? "Tabela «" + name + "»" : "Table “" + name + "”";
  return (pt ? "Tabela na página " : "Table on page ") + pageNumber(table.pageIndex);
}

std::string dependentFormulaCellLocation(const CellElement& cell, const TableElement* table,
                                         const DocumentManagerLocalizations& texts) {
  const bool pt = inPortuguese(texts);
  if (cell.referenceName && !trimmed(*cell.referenceName).empty()) return *cell.referenceName;
  if (!table) return (pt ? "Célula na página " : "Cell on page ") + pageNumber(cell.pageIndex);
  const auto tableLabel = dependentFormulaTableLocation(*table, texts);
  if (table->headersMap.contains(cell.id)) {
    std::size_t column = 0;
    while (column < table->columns.size() && table->columns[column] != cell.id) ++column;
    return (pt ? "Cabeçalho da coluna " : "Header of column ") + std::to_string(column + 1) + " — " + tableLabel;
  }
  for (std::size_t row = 0; row < table->rows.size(); ++row) {
    const auto& cells = table->rows[row].cells;
    for (std::size_t column = 0; column < cells.size(); ++column) {
      if (cells[column].id != cell.id) continue;
      return (pt ? "Célula na linha " : "Cell at row ") + std::to_string(row + 1) + (pt ? ", coluna " : ", column ") +
             std::to_string(column + 1) + " — " + tableLabel;
    }
  }
  return tableLabel;
}

std::string dependentFormulaLabel(const DependentFormulaOwner& owner, const DocumentManagerLocalizations& texts) {
  std::string label;
  if (owner.cell) {
    label = dependentFormulaCellLocation(*owner.cell, owner.table.get(), texts);
  } else if (owner.table) {
    label = dependentFormulaTableLocation(*owner.table, texts);
  } else {
    throw std::logic_error("_ownerLocation was given an owner with neither a cell nor a table");
  }
  if (!owner.rule) return label;
  return (inPortuguese(texts) ? "Formatação condicional — " : "Conditional formatting — ") + label;
}

}  // namespace veltra::document_manager
