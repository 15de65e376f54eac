#pragma once
// Where the formulas a removal would break live in the open document: the cell or table holding each one, or whose
// conditional-formatting rule holds it.

#include <map>
#include <memory>
#include <set>

#include "veltra/document_manager/free_document/models/format_bloc_model.h"
#include "veltra/platform/async/future.h"

namespace veltra::artifacts_references {
class ReferencesService;
}

namespace veltra::document_manager {

struct DependentFormulaOwner {
  std::shared_ptr<const CellElement> cell;
  std::shared_ptr<const TableElement> table;
  bool rule = false;  // the formula of a conditional-formatting rule
};

// The coordinate id of the formula a cell holds, if any.
std::optional<Tsid> formulaCoordinateOf(const CellElement& cell);

// Formula coordinate id -> owner over the model's elements (a later owner of one coordinate wins).
std::map<Tsid, DependentFormulaOwner> formulaOwnersByCoordinate(const FormatBlocModel& model);

// Formula id -> owner; formulas no element holds are absent. Failures of the references service reach the caller.
platform::async::Future<std::map<Tsid, DependentFormulaOwner>> dependentFormulaOwners(
    std::set<Tsid> formulaIds, FormatBlocModel model,
    std::shared_ptr<artifacts_references::ReferencesService> references);

}  // namespace veltra::document_manager
