#pragma once
// The document module's texts in English and Portuguese, shared by free and form documents.

#include <memory>
#include <optional>
#include <string>

#include "veltra/core/shared/l10n/localization.h"
#include "veltra/document_manager/free_document/widgets/charts/chart_texts.h"

namespace veltra::document_manager {

inline constexpr const char* kDocumentManagerLocalizationsName = "DocumentManagerLocalizations";

struct DocumentManagerLocalizations {
  std::string localeName;

  // Document values.
  std::string formatCustom;
  std::string documentTypeForm;
  std::string documentTypeFree;
  std::string requirementOptional;
  std::string requirementMandatory;
  std::string copy;  // " (Copy", the number and ")" follow
  std::string newTemplate;
  std::string structureFixed;
  std::string structureAdjustable;
  std::string documentContext;
  std::string edit;
  std::string deleteLabel;

  // Errors that replace the open document.
  std::string documentDeleted;
  std::string errorCloningTemplate;
  std::string errorCreatingInstance;
  std::string errorLoadingTemplate;
  std::string errorLoadingDocument;
  std::string errorLoadingFile;
  std::string errorInData;
  std::string templateNotFound;

  // Grid spacings, view modes and reference names.
  std::string gridSmall;
  std::string gridMedium;
  std::string gridLarge;
  std::string viewMode;
  std::string groupedTitle;
  std::string groupedExplanation;
  std::string ungroupedTitle;
  std::string ungroupedExplanation;
  std::string referenceNameRequired;
  std::string referenceNameInvalidCharacters;
  std::string referenceNameInUse;
  std::string textBoxes;

  // Chart cells and their configuration.
  ChartTexts chart;
  ChartConfigurationTexts chartConfiguration;
};

// "en" and "pt" (deprecated codes replaced first); any other language raises core::UnsupportedLocaleError.
std::shared_ptr<const DocumentManagerLocalizations> lookupDocumentManagerLocalizations(const core::Locale& locale);
// Texts made outside a view: the configured locale's, English (United Kingdom) when none is configured.
std::shared_ptr<const DocumentManagerLocalizations> documentManagerTextsFor(
    const std::optional<core::Locale>& configured);

class DocumentManagerLocalizationsDelegate final : public core::LocalizationsDelegate<DocumentManagerLocalizations> {
 public:
  bool isSupported(const core::Locale& locale) const override;
  platform::async::Future<std::shared_ptr<const DocumentManagerLocalizations>> load(
      const core::Locale& locale) const override;
};

core::Localization documentManagerLocalization();

// The texts installed for a view subtree, or null when none are.
std::shared_ptr<const DocumentManagerLocalizations> documentManagerLocalizationsOf(const core::LoadedLocalizations& context);
// The same; throws std::logic_error when none are installed.
const DocumentManagerLocalizations& documentManagerL10n(const core::LoadedLocalizations& context);

}  // namespace veltra::document_manager
