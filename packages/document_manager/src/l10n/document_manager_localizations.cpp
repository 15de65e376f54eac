#include "veltra/document_manager/document_manager_localizations.h"

#include <stdexcept>

namespace veltra::document_manager {

namespace {

DocumentManagerLocalizations englishTexts() {
  DocumentManagerLocalizations t;
  t.localeName = "en";
  t.formatCustom = "Customizable";
  t.documentTypeForm = "Form";
  t.documentTypeFree = "Document";
  t.requirementOptional = "Optional";
  t.requirementMandatory = "Mandatory";
  t.copy = " (Copy";
  t.newTemplate = "New template";
  t.structureFixed = "Fixed";
  t.structureAdjustable = "Adjustable";
  t.documentContext = "Document";
  t.edit = "Edit";
  t.deleteLabel = "Delete";
  t.documentDeleted = "This document was deleted by another user.";
  t.errorCloningTemplate = "It was not possible to duplicate the template.";
  t.errorCreatingInstance = "An error occurred creating the document.";
  t.errorLoadingTemplate = "An error occurred loading the template.";
  t.errorLoadingDocument = "An error occurred loading the document.";
  t.errorLoadingFile = "An error occurred loading the file.";
  t.errorInData = "Error in data.";
  t.templateNotFound = "The template was not found.";
  t.gridSmall = "Small";
  t.gridMedium = "Medium";
  t.gridLarge = "Large";
  t.viewMode = "View mode";
  t.groupedTitle = "Group in single field";
  t.groupedExplanation = "All values stay within the same field";
  t.ungroupedTitle = "Ungroup in multiple fields";
  t.ungroupedExplanation = "Each value appears as a unique field";
  t.referenceNameRequired = "Required";
  t.referenceNameInvalidCharacters = "A name cannot contain ' or \\.";
  t.referenceNameInUse = "An element with this name already exists.";
  t.textBoxes = "Text boxes";
  t.chart = chartTextsEn();
  t.chartConfiguration = chartConfigurationTextsEn();
  return t;
}

DocumentManagerLocalizations portugueseTexts() {
  DocumentManagerLocalizations t;
  t.localeName = "pt";
  t.formatCustom = "Personalizável";
  t.documentTypeForm = "Formulário";
  t.documentTypeFree = "Documento";
  t.requirementOptional = "Opcional";
  t.requirementMandatory = "Obrigatório";
  t.copy = " (Cópia";
  t.newTemplate = "Novo modelo";
  t.structureFixed = "Fixa";
  t.structureAdjustable = "Ajustável";
  t.documentContext = "Documento";
  t.edit = "Editar";
  t.deleteLabel = "Eliminar";
  t.documentDeleted = "Este documento foi eliminado por outro utilizador.";
  t.errorCloningTemplate = "Não foi possível duplicar o modelo.";
  t.errorCreatingInstance = "Ocorreu um erro a criar o documento.";
  t.errorLoadingTemplate = "Ocorreu um erro a carregar o modelo.";
  t.errorLoadingDocument = "Ocorreu um erro a carregar o documento.";
  t.errorLoadingFile = "Ocorreu um erro a carregar o ficheiro.";
  t.errorInData = "Erro nos dados.";
  t.templateNotFound = "O modelo não foi encontrado.";
  t.gridSmall = "Pequena";
  t.gridMedium = "Média";
  t.gridLarge = "Grande";
  t.viewMode = "Modo visualização";
  t.groupedTitle = "Agrupar em campo único";
  t.groupedExplanation = "Todos os valores ficam dentro do mesmo campo";
  t.ungroupedTitle = "Desagrupar em vários campos";
  t.ungroupedExplanation = "Cada valor aparece como um campo único";
  t.referenceNameRequired = "Obrigatório";
  t.referenceNameInvalidCharacters = "O nome não pode conter ' nem \\.";
  t.referenceNameInUse = "Já existe um elemento com este nome.";
  t.textBoxes = "Caixas de texto";
  t.chart = chartTextsPt();
  t.chartConfiguration = chartConfigurationTextsPt();
  return t;
}

}  // namespace

std::shared_ptr<const DocumentManagerLocalizations> lookupDocumentManagerLocalizations(const core::Locale& locale) {
  static const auto en = std::make_shared<const DocumentManagerLocalizations>(englishTexts());
  static const auto pt = std::make_shared<const DocumentManagerLocalizations>(portugueseTexts());
  std::string language = core::canonicalLanguageCode(locale.languageCode);
  if (language == "en") return en;
  if (language == "pt") return pt;
  throw core::UnsupportedLocaleError("DocumentManagerLocalizations.delegate failed to load unsupported locale \"" +
                                     core::localeToString(locale) + "\".");
}

std::shared_ptr<const DocumentManagerLocalizations> documentManagerTextsFor(
    const std::optional<core::Locale>& configured) {
  return lookupDocumentManagerLocalizations(configured.value_or(core::Locale("en", "GB")));
}

bool DocumentManagerLocalizationsDelegate::isSupported(const core::Locale& locale) const {
  auto language = core::canonicalLanguageCode(locale.languageCode);
  return language == "en" || language == "pt";
}

platform::async::Future<std::shared_ptr<const DocumentManagerLocalizations>> DocumentManagerLocalizationsDelegate::load(
    const core::Locale& locale) const {
  try {
    return platform::async::Future<std::shared_ptr<const DocumentManagerLocalizations>>::value(
        lookupDocumentManagerLocalizations(locale));
  } catch (...) {
    return platform::async::Future<std::shared_ptr<const DocumentManagerLocalizations>>::error(
        std::current_exception());
  }
}

core::Localization documentManagerLocalization() {
  return core::Localization{std::make_shared<const DocumentManagerLocalizationsDelegate>(),
                            kDocumentManagerLocalizationsName};
}

std::shared_ptr<const DocumentManagerLocalizations> documentManagerLocalizationsOf(const core::LoadedLocalizations& context) {
  return context.get<DocumentManagerLocalizations>();
}

const DocumentManagerLocalizations& documentManagerL10n(const core::LoadedLocalizations& context) {
  auto texts = documentManagerLocalizationsOf(context);
  if (!texts) throw std::logic_error("No DocumentManagerLocalizations are installed for this view");
  return *texts;
}

}  // namespace veltra::document_manager
