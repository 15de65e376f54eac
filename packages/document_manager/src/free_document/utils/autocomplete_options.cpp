#include "veltra/document_manager/free_document/utils/autocomplete_options.h"

#include "veltra/core/shared/models/formulas/path_component.h"
#include "veltra/document_manager/document_manager_localizations.h"

namespace veltra::document_manager {
namespace {

bool portugueseTexts(const core::Locale& locale) { return lookupDocumentManagerLocalizations(locale)->localeName == "pt"; }

}  // namespace

std::string documentsCategory(const core::Locale& locale) {
  return portugueseTexts(locale) ? "Documentos" : "Documents";
}

std::string textBoxesCategory(const core::Locale& locale) { return lookupDocumentManagerLocalizations(locale)->textBoxes; }

std::shared_ptr<const core::FormulaAutocompleteOptionDocuments> documentAutocompleteOption(std::string name) {
  auto component = std::make_shared<const core::NamedPathComponent>(name);
  return std::make_shared<const core::FormulaAutocompleteOptionDocuments>(std::move(name), std::move(component),
                                                                          documentsCategory);
}

std::shared_ptr<const core::FormulaAutocompleteOptionTextBoxes> textBoxAutocompleteOption(
    std::string referenceName, bool qualified, const std::optional<core::Locale>& configured) {
  std::optional<std::string> qualifier;
  if (qualified) qualifier = documentManagerTextsFor(configured)->textBoxes;
  auto component = std::make_shared<const core::NamedPathComponent>(referenceName);
  return std::make_shared<const core::FormulaAutocompleteOptionTextBoxes>(std::move(referenceName), std::move(component),
                                                                          std::move(qualifier), textBoxesCategory);
}

}  // namespace veltra::document_manager
