#include "veltra/document_manager/models/formula_virtual_column.h"

#include <utility>

namespace veltra::document_manager {

namespace {

std::string withoutLeadingEquals(std::string text) {
  if (!text.empty() && text.front() == '=') text.erase(0, 1);
  return text;
}

std::string idText(const std::optional<platform::tsid::Tsid>& id) { return id ? id->toDecimal() : "null"; }

}  // namespace

std::string FormulaVirtualColumn::shownFormula() const {
  return withoutLeadingEquals(readableFormula ? *readableFormula : formula);
}

FormulaVirtualColumn FormulaVirtualColumn::edited(std::string newName, std::optional<std::string> newFormula) const {
  FormulaVirtualColumn out = *this;
  out.name = std::move(newName);
  if (newFormula && *newFormula != formula) {
    out.formula = std::move(*newFormula);
    out.readableFormula.reset();
  }
  return out;
}

std::string FormulaVirtualColumn::toString() const {
  return "FormulaVirtualColumn(id: " + idText(id) + ", formulaCoordinateId: " + idText(formulaCoordinateId) +
         ", name: " + name + ", formula: " + shownFormula() + ")";
}

}  // namespace veltra::document_manager
