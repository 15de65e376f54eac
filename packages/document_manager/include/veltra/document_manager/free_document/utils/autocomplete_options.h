#pragma once

// What free documents offer the formula editor: one option per document that can start a path, and one per
// named text box, optionally behind the localised root name of text boxes.

#include <memory>
#include <optional>
#include <string>

#include "veltra/core/shared/l10n/locale.h"
#include "veltra/core/shared/models/formulas/formula_autocomplete.h"

namespace veltra::document_manager {

// "Documents" / "Documentos".
std::string documentsCategory(const core::Locale& locale);
// "Text boxes" / "Caixas de texto": the category, and the root name of qualified text-box options.
std::string textBoxesCategory(const core::Locale& locale);

std::shared_ptr<const core::FormulaAutocompleteOptionDocuments> documentAutocompleteOption(std::string name);
// Qualified: the root name in the configured language (English when none is set) comes first.
std::shared_ptr<const core::FormulaAutocompleteOptionTextBoxes> textBoxAutocompleteOption(
    std::string referenceName, bool qualified, const std::optional<core::Locale>& configured);

}  // namespace veltra::document_manager
