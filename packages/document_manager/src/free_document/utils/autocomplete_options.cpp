#include "veltra/document_manager/free_document/utils/autocomplete_options.h"

#include "veltra/core/shared/models/formulas/path_component.h"

namespace veltra::document_manager {
namespace {

bool portugueseTexts(const core::Locale& locale) { return locale.languageCode == "pt"; }

}  // namespace

std::string documentsCategory(const core::Locale& locale) {
  return portugueseTexts(locale) ? "Documentos" : "Documents";
}

std::string textBoxesCategory(const core::Locale& locale) {
  return portugueseTexts(locale) ? "Caixas de texto" : "Text boxes";
}

std::shared_ptr<const core::FormulaAutocompleteOptionDocuments> documentAutocompleteOption(std::string name) {
  auto component = std::make_shared<const core::NamedPathComponent>(name);
  return std::make_shared<const core::FormulaAutocompleteOptionDocuments>(std::move(name), std::move(component),
                                                                          documentsCategory);
}

std::shared_ptr<const core::FormulaAutocompleteOptionTextBoxes> textBoxAutocompleteOption(
    std::string referenceName, bool qualified, const std::optional<core::Locale>& configured) {
  std::optional<std::string> qualifier;
  if (qualified) qualifier = textBoxesCategory(configured.value_or(core::Locale("en", "GB")));
  auto component = std::make_shared<const core::NamedPathComponent>(referenceName);
  return std::make_shared<const core::FormulaAutocompleteOptionTextBoxes>(std::move(referenceName), std::move(component),
                                                                          std::move(qualifier), textBoxesCategory);
}

}  // namespace veltra::document_manager
