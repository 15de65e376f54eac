#pragma once
// A formula column a data view is to have: new while it has no id (or one the view does not know).

#include <optional>
#include <string>

#include "veltra/platform/tsid/tsid.h"

namespace veltra::document_manager {

// `formula` is always the stored form (identifier references), so whatever writes a column back writes what the
// formula module can resolve. A column read back from a stored view also carries the readable text it was shown
// with; an edit clears it, since the editor reports the stored form.
struct FormulaVirtualColumn {
  std::string name;
  std::string formula;
  std::optional<platform::tsid::Tsid> id{};
  std::optional<platform::tsid::Tsid> formulaCoordinateId{};
  std::optional<std::string> readableFormula{};

  // The readable text when known, else the stored one; never with a leading "=".
  std::string shownFormula() const;
  // The same column with a new name and, when given, a new stored formula (the readable text then goes).
  FormulaVirtualColumn edited(std::string newName, std::optional<std::string> newFormula) const;
  // "FormulaVirtualColumn(id: …, formulaCoordinateId: …, name: …, formula: …)".
  std::string toString() const;
  friend bool operator==(const FormulaVirtualColumn&, const FormulaVirtualColumn&) = default;
};

}  // namespace veltra::document_manager
