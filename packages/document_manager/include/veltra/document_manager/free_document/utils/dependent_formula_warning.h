#pragma once
// The warning shown before a removal that formulas read: one line per formula saying where it lives. Formulas the
// user may not read are not shown, only counted.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "veltra/document_manager/document_manager_localizations.h"
#include "veltra/document_manager/free_document/service/document_access.h"
#include "veltra/document_manager/free_document/utils/dependent_formula_locations.h"
#include "veltra/document_manager/free_document/utils/static_cell_formula_dependents.h"

namespace veltra::document_manager {

struct DependentFormulaSection {
  std::optional<std::string> heading;
  std::vector<std::string> labels;
};

struct DependentFormulasWarning {
  std::string title;
  std::string message;
  std::vector<DependentFormulaSection> sections;
  std::string cancelLabel;
  std::string confirmLabel;
};

inline constexpr const char* kDependentsDismissKey = "dm_delete_dependents_dismiss";
inline constexpr const char* kDependentsConfirmKey = "dm_delete_dependents_confirm";

// "1 more formula in a document you cannot open", "n more formulas in documents you cannot open".
std::string hiddenDependentsCountLabel(std::size_t count, bool pt);

// The message, then each section: its heading first, then its labels in ascending order, each after "• ".
std::string dependentFormulaLabelsBody(const std::string& message, const std::vector<DependentFormulaSection>& sections);

// One label per readable dependent: where its owner is in the document, or its expression; after its name when it
// has one. The dependents in `hidden` appear only in a closing count.
DependentFormulasWarning dependentFormulasWarning(const std::vector<DependentFormula>& dependents,
                                                  const std::map<Tsid, DependentFormulaOwner>& owners,
                                                  const std::set<Tsid>& hidden,
                                                  const DocumentManagerLocalizations& texts);

// The dependents the user may not read. One held in the open document (it has an owner there) is readable; any
// other is readable when the user may view a document that holds it, or, held by none, the formula itself.
platform::async::Future<std::set<Tsid>> unreadableDependentFormulas(
    std::vector<DependentFormula> dependents, std::set<Tsid> ownedInDocument,
    std::shared_ptr<artifacts_references::ReferencesService> references,
    FreeDocumentAccess::EffectivePermissions permissions);

}  // namespace veltra::document_manager
