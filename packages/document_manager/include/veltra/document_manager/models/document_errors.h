#pragma once
// The document module's small shared pieces: the exceptions that end on the document view's error page, why a
// data-bound element is read-only, the data-source menu's actions, the documents' artifact types, the features the
// free-document service follows changes of, the formula context of a document and the header's date form.

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "veltra/core/shared/l10n/locale.h"
#include "veltra/core/shared/models/date_time.h"
#include "veltra/core/shared/models/enum_members.h"
#include "veltra/persistence/enums/free_document_artifact_type.h"
#include "veltra/persistence/models/documents/pages.h"
#include "veltra/persistence/sync_controller/synchronization_event_listener_mixin.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::document_manager {

using persistence::FormDocumentArtifactType;
using persistence::FreeDocumentArtifactType;

// "free_template", "free_instance".
std::string_view artifactTypeName(FreeDocumentArtifactType type);
using persistence::artifactTypeName;

class DocumentManagerException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Replaces the open document by an error page showing mainMessage.
class DMErrorScreenException : public DocumentManagerException {
 public:
  using DocumentManagerException::DocumentManagerException;
  // In the language of the configured locale (English when none is configured).
  virtual std::string mainMessage(const std::optional<core::Locale>& configured) const = 0;
};

class DocumentDeletedException : public DMErrorScreenException {
 public:
  DocumentDeletedException();
  std::string mainMessage(const std::optional<core::Locale>& configured) const override;
};

// Opening a document the user may not view.
class DocumentNotViewable final : public DMErrorScreenException {
 public:
  DocumentNotViewable();
  std::string mainMessage(const std::optional<core::Locale>& configured) const override;
};

class ErrorCloningTemplate : public DMErrorScreenException {
 public:
  ErrorCloningTemplate();
  std::string mainMessage(const std::optional<core::Locale>& configured) const override;
};

class ErrorCreatingInstance : public DMErrorScreenException {
 public:
  explicit ErrorCreatingInstance(std::optional<std::string> detail = std::nullopt);
  std::string mainMessage(const std::optional<core::Locale>& configured) const override;
  std::optional<std::string> detail;
};

class ErrorLoadingFile : public DMErrorScreenException {
 public:
  explicit ErrorLoadingFile(std::optional<std::string> detail = std::nullopt,
                            std::optional<FreeDocumentArtifactType> artifactType = std::nullopt);
  std::string mainMessage(const std::optional<core::Locale>& configured) const override;
  std::optional<std::string> detail;
  std::optional<FreeDocumentArtifactType> artifactType;
};

enum class ReadOnlyReason { missingTable, missingColumn, missingRelation, definedByUser };
enum class DMDataSourcesActions { edit, delete_ };
enum class DocManagerFeatures { templates, dmDataSources, docElements, containers };
// What a feature's listener reports as changed.
enum class DocManagerUpdatedElement { all, templates, dmDataSources, docElements, containers };

// "Edit" / "Editar", "Delete" / "Eliminar".
std::string dataSourceActionLabel(DMDataSourcesActions action, const core::Locale& locale);

// "document_manager__dm_data_sources_changes" and the others, one per feature.
std::vector<persistence::SynchronizationEventConfiguration<DocManagerUpdatedElement>> synchronizationEventConfigurations(
    DocManagerFeatures feature);

// A formula context naming the open document ("Document" / "Documento"); none while the document has no
// artifact coordinate.
struct DocumentFormulaContext {
  platform::tsid::Tsid id;
  std::string displayName;
  static std::optional<DocumentFormulaContext> of(std::optional<platform::tsid::Tsid> coordinateId,
                                                  const core::Locale& locale);
  friend bool operator==(const DocumentFormulaContext&, const DocumentFormulaContext&) = default;
};

// The Portuguese long date ("3 de março de 2025") whatever the user's language.
std::string getFormattedDate(core::DateTime date);
// The long date in the user's language: "3 de março de 2025" in Portuguese, "3 March 2025" otherwise.
std::string getFormattedDate(core::DateTime date, const core::Locale& locale);

}  // namespace veltra::document_manager

template <>
struct veltra::core::EnumMembers<veltra::document_manager::ReadOnlyReason> {
  static constexpr std::string_view name = "ReadOnlyReason";
  static constexpr std::array<std::pair<veltra::document_manager::ReadOnlyReason, std::string_view>, 4> members = {{
      {veltra::document_manager::ReadOnlyReason::missingTable, "missingTable"},
      {veltra::document_manager::ReadOnlyReason::missingColumn, "missingColumn"},
      {veltra::document_manager::ReadOnlyReason::missingRelation, "missingRelation"},
      {veltra::document_manager::ReadOnlyReason::definedByUser, "definedByUser"},
  }};
};

template <>
struct veltra::core::EnumMembers<veltra::document_manager::DMDataSourcesActions> {
  static constexpr std::string_view name = "DMDataSourcesActions";
  static constexpr std::array<std::pair<veltra::document_manager::DMDataSourcesActions, std::string_view>, 2> members =
      {{
          {veltra::document_manager::DMDataSourcesActions::edit, "edit"},
          {veltra::document_manager::DMDataSourcesActions::delete_, "delete"},
      }};
};

template <>
struct veltra::core::EnumMembers<veltra::document_manager::DocManagerFeatures> {
  static constexpr std::string_view name = "DocManagerFeatures";
  static constexpr std::array<std::pair<veltra::document_manager::DocManagerFeatures, std::string_view>, 4> members = {{
      {veltra::document_manager::DocManagerFeatures::templates, "templates"},
      {veltra::document_manager::DocManagerFeatures::dmDataSources, "dmDataSources"},
      {veltra::document_manager::DocManagerFeatures::docElements, "docElements"},
      {veltra::document_manager::DocManagerFeatures::containers, "containers"},
  }};
};

template <>
struct veltra::core::EnumMembers<veltra::document_manager::DocManagerUpdatedElement> {
  static constexpr std::string_view name = "DocManagerUpdatedElement";
  static constexpr std::array<std::pair<veltra::document_manager::DocManagerUpdatedElement, std::string_view>, 5>
      members = {{
          {veltra::document_manager::DocManagerUpdatedElement::all, "all"},
          {veltra::document_manager::DocManagerUpdatedElement::templates, "templates"},
          {veltra::document_manager::DocManagerUpdatedElement::dmDataSources, "dmDataSources"},
          {veltra::document_manager::DocManagerUpdatedElement::docElements, "docElements"},
          {veltra::document_manager::DocManagerUpdatedElement::containers, "containers"},
      }};
};

namespace veltra::persistence {
template <>
struct SynchronizationFeatureMixin<document_manager::DocManagerFeatures> {
  using UpdatedElementType = document_manager::DocManagerUpdatedElement;
  static constexpr const char* enumName = "DocManagerFeatures";
  static std::string valueName(document_manager::DocManagerFeatures feature) {
    return std::string(core::enumMemberName(feature));
  }
  static std::vector<SynchronizationEventConfiguration<UpdatedElementType>> synchronizationEventConfigurations(
      document_manager::DocManagerFeatures feature) {
    return document_manager::synchronizationEventConfigurations(feature);
  }
};
}  // namespace veltra::persistence
