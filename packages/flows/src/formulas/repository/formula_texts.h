#pragma once
// The active formulas' texts with their ids and names, read without the rest of each row: what a search through
// every formula (the dependents of a removal) needs of the file.

#include "veltra/flows/formulas/formula_service.h"

namespace veltra::flows {

Future<std::vector<FormulaText>> readActiveFormulaTexts(FormulaRepository& repository);
// Only those whose text holds one of the fragments, found by the file's own search; none for no fragments.
Future<std::vector<FormulaText>> readActiveFormulaTextsHolding(FormulaRepository& repository,
                                                               std::vector<std::string> fragments);

}  // namespace veltra::flows
