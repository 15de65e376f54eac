#pragma once
// Before a stored template loses a data source, or an edit drops tables from one: which formulas, in any free
// template or document, read the data views that would go, where they sit, and the user's confirmation. The check
// asks again after each confirmation when more formulas came to depend meanwhile; formulas in documents the user
// may not read are only counted.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "veltra/document_manager/free_document/service/document_access.h"
#include "veltra/document_manager/free_document/utils/dependent_formula_locations.h"
#include "veltra/document_manager/free_document/utils/dependent_formula_warning.h"
#include "veltra/document_manager/free_document/utils/static_cell_formula_dependents.h"

namespace veltra::flows {
class FormulaService;
}

namespace veltra::document_manager {

class FreeDocumentServicePrivate;

inline constexpr const char* kDataSourceRemovalCheckLogger = "DataSourceRemovalCheck";

// A document holding dependents: its id, its name (empty when it has none) and, per formula, its owner there.
struct DependentFormulaDocument {
  Tsid documentId;
  std::string name;
  std::map<Tsid, DependentFormulaOwner> owners;
};

struct DataSourceRemovalServices {
  std::shared_ptr<FreeDocumentServicePrivate> documents;
  std::shared_ptr<flows::FormulaService> formulas;
  std::shared_ptr<artifacts_references::ReferencesService> references;
  // The signed-in user's permissions by coordinate; without it no other document is named.
  FreeDocumentAccess::EffectivePermissions permissions;
};

using StillOnScreen = std::function<bool()>;
// Shown with the dependents, the documents the user may read that hold some of them, and the dependents held only
// in documents the user may not read; true when the user confirms.
using DependentsWarning = std::function<platform::async::Future<bool>(
    std::vector<DependentFormula> dependents, std::vector<DependentFormulaDocument> documents, std::set<Tsid> hidden)>;

// True when the removal may go on: no dependent, or every current one confirmed. False when the screen went, the
// data source is gone or belongs to another document, or the user cancelled.
platform::async::Future<bool> checkDataSourceRemoval(DependentsWarning warn, Tsid dsId, Tsid templateId,
                                                     StillOnScreen alive, DataSourceRemovalServices services,
                                                     std::optional<std::vector<Tsid>> tablesAfterEdit = std::nullopt);

// The free templates and documents holding the dependents (artifact id to coordinate id), through the references.
platform::async::Future<std::map<Tsid, Tsid>> candidateDocumentIds(
    std::set<Tsid> formulaIds, std::shared_ptr<artifacts_references::ReferencesService> references);

// The documents the user may read that hold dependents, each with where it holds them. A failure is logged and
// leaves the documents it concerns out.
platform::async::Future<std::vector<DependentFormulaDocument>> dependentFormulaDocuments(
    std::vector<DependentFormula> dependents, StillOnScreen alive, DataSourceRemovalServices services);

// The warning's text and groups: one per document by name then id, the dependents no readable document holds
// after them, and a count of the hidden ones last. Throws std::logic_error for an owner that is no dependent.
DependentFormulasWarning dataSourceRemovalWarning(const std::vector<DependentFormula>& dependents,
                                                  std::vector<DependentFormulaDocument> documents,
                                                  const std::set<Tsid>& hidden, bool edit,
                                                  const DocumentManagerLocalizations& texts);

}  // namespace veltra::document_manager
