#include "veltra/document_manager/models/document_errors.h"

#include <ctime>

#include "veltra/core/shared/l10n/localization.h"
#include "veltra/core/shared/utils/extensions/string_extension.h"
#include "veltra/document_manager/document_manager_localizations.h"
#include "veltra/platform/intl/intl.h"

namespace veltra::document_manager {

namespace {

std::string withDetail(std::string message, const std::optional<std::string>& detail) {
  if (detail) message += " " + *detail;
  return message;
}

}  // namespace

std::string_view artifactTypeName(FreeDocumentArtifactType type) {
  return type == FreeDocumentArtifactType::template_ ? "free_template" : "free_instance";
}

DocumentDeletedException::DocumentDeletedException()
    : DMErrorScreenException("This document was deleted by another user.") {}

std::string DocumentDeletedException::mainMessage(const std::optional<core::Locale>& configured) const {
  return documentManagerTextsFor(configured)->documentDeleted;
}

DocumentNotViewable::DocumentNotViewable() : DMErrorScreenException("DocumentNotViewable") {}

std::string DocumentNotViewable::mainMessage(const std::optional<core::Locale>& configured) const {
  if (configured && core::canonicalLanguageCode(configured->languageCode) == "pt")
    return "Não tem permissão para ver este documento.";
  return "You do not have permission to view this document.";
}

ErrorCloningTemplate::ErrorCloningTemplate()
    : DMErrorScreenException("It was not possible to duplicate the template.") {}

std::string ErrorCloningTemplate::mainMessage(const std::optional<core::Locale>& configured) const {
  return documentManagerTextsFor(configured)->errorCloningTemplate;
}

ErrorCreatingInstance::ErrorCreatingInstance(std::optional<std::string> d)
    : DMErrorScreenException(withDetail("An error occurred creating the document.", d)), detail(std::move(d)) {}

std::string ErrorCreatingInstance::mainMessage(const std::optional<core::Locale>& configured) const {
  return withDetail(documentManagerTextsFor(configured)->errorCreatingInstance, detail);
}

namespace {
std::string loadingMessage(const DocumentManagerLocalizations& t, std::optional<FreeDocumentArtifactType> type) {
  if (!type) return t.errorLoadingFile;
  return *type == FreeDocumentArtifactType::template_ ? t.errorLoadingTemplate : t.errorLoadingDocument;
}
}  // namespace

ErrorLoadingFile::ErrorLoadingFile(std::optional<std::string> d, std::optional<FreeDocumentArtifactType> type)
    : DMErrorScreenException(withDetail(loadingMessage(*documentManagerTextsFor(std::nullopt), type), d)),
      detail(std::move(d)),
      artifactType(type) {}

std::string ErrorLoadingFile::mainMessage(const std::optional<core::Locale>& configured) const {
  return withDetail(loadingMessage(*documentManagerTextsFor(configured), artifactType), detail);
}

std::string dataSourceActionLabel(DMDataSourcesActions action, const core::Locale& locale) {
  auto texts = lookupDocumentManagerLocalizations(locale);
  return action == DMDataSourcesActions::edit ? texts->edit : texts->deleteLabel;
}

std::vector<persistence::SynchronizationEventConfiguration<DocManagerUpdatedElement>> synchronizationEventConfigurations(
    DocManagerFeatures feature) {
  using persistence::SchemaEntity;
  std::string name = "document_manager__" + core::toSnakeCase(core::enumMemberName(feature)) + "_changes";
  switch (feature) {
    case DocManagerFeatures::templates:
      return {{name, std::nullopt, std::set{SchemaEntity::documentManagerTemplates}, false,
               DocManagerUpdatedElement::templates}};
    case DocManagerFeatures::dmDataSources:
      return {{name, std::nullopt, std::set{SchemaEntity::documentManagerDocDataSources}, false,
               DocManagerUpdatedElement::dmDataSources}};
    case DocManagerFeatures::docElements:
      return {{name, std::nullopt, std::set{SchemaEntity::documentManagerDocElements}, true,
               DocManagerUpdatedElement::docElements}};
    case DocManagerFeatures::containers:
      return {{name, std::nullopt, std::set{SchemaEntity::documentManagerContainers}, true,
               DocManagerUpdatedElement::containers}};
  }
  return {};
}

std::optional<DocumentFormulaContext> DocumentFormulaContext::of(std::optional<platform::tsid::Tsid> coordinateId,
                                                                 const core::Locale& locale) {
  if (!coordinateId) return std::nullopt;
  return DocumentFormulaContext{*coordinateId, lookupDocumentManagerLocalizations(locale)->documentContext};
}

std::string getFormattedDate(core::DateTime date) {
  static const platform::intl::DateFormat format(platform::intl::bestPattern("yMMMMd", "pt"), "pt");
  return format.format(date);
}

std::string getFormattedDate(core::DateTime date, const core::Locale& locale) {
  if (locale.languageCode == "pt") return getFormattedDate(date);
  static const platform::intl::DateFormat format(platform::intl::bestPattern("yMMMMd", "en_GB"), "en_GB");
  return format.format(date);
}

}  // namespace veltra::document_manager
