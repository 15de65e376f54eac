#pragma once
// The storage of form templates and form documents: their rows, their layouts, and the rows that tie each to its
// data view through an artifact reference. Every statement goes through the repository's own executor; writes
// that span several statements are one transaction, which joins the caller's.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/artifacts_references/references.h"
#include "veltra/document_manager/form_document/models/form_path_graph.h"
#include "veltra/document_manager/models/document.h"
#include "veltra/persistence/data_sources/data_source.h"
#include "veltra/persistence/data_sources/service.h"
#include "veltra/persistence/database/daos/document_manager/form_daos.h"
#include "veltra/persistence/database/repository/base_repository.h"

namespace veltra::document_manager {

using platform::async::Future;
using platform::async::Stream;

inline constexpr const char* kFailedToUpdateFormUiConfigs = "Failed to update form uiConfigs";
inline constexpr const char* kFailedToUpdateFormDocumentUiConfigs = "Failed to update form document uiConfigs";

// The data view a deleted form leaves behind, soft-deleted with it through the source that serves it.
struct FormDataViewToDelete {
  persistence::data_sources::DataSourcePtr dataSource;
  Tsid dataViewId;
};

// What an open form starts from: its data view, the view's path graph from the root table and the source's
// relations, with the names and tables stored on the form's row.
struct FormBlocInitData {
  std::string dataSourceName;
  std::vector<DataSourceRelation> dataSourceRelations;
  persistence::data_sources::DataViewPtr dataView;
  std::string dmDataSourceName;
  Tsid formId;
  std::shared_ptr<const FormPathGraph> graph;
  Tsid rootTableId;
  std::vector<Tsid> tableIds;
};

inline constexpr const char* kNotATemplateNorADocument = "Not a template nor a document?";

class FormRepository {
 public:
  virtual ~FormRepository() = default;

  // ---- layouts ------------------------------------------------------------------------------------------------
  // Whatever the status; an empty stored layout is an error on that emission.
  virtual Stream<FormUiConfigs> watchFormTemplateUiConfigs(Tsid templateId) = 0;
  virtual Stream<FormUiConfigs> watchFormDocumentUiConfigs(Tsid documentId) = 0;
  // None without an active template or while its layout is empty.
  virtual Future<std::optional<FormUiConfigs>> getFormTemplateUiConfigs(Tsid templateId) = 0;
  // Laid over the stored layout; nothing happens without an active template.
  virtual Future<void> updateFormTemplateUiConfigs(Tsid templateId, FormUiConfigs configs) = 0;
  // Replaces the active document's layout whole.
  virtual Future<void> updateFormDocumentUiConfigs(Tsid documentId, FormUiConfigs configs) = 0;

  // ---- templates and documents --------------------------------------------------------------------------------
  virtual Future<std::optional<Tsid>> createFormTemplate(FormDocument form) = 0;
  virtual Future<std::optional<Tsid>> createFormDocument(FormDocument form, Tsid templateId) = 0;
  virtual Future<std::optional<FormDocument>> getActiveFormTemplateForSetupById(Tsid id) = 0;
  virtual Future<std::optional<FormDocument>> getActiveFormDocumentForSetupById(Tsid id) = 0;
  // Whatever its status; two documents of one template fail the read.
  virtual Future<std::optional<FormDocument>> getFormDocumentByTemplateId(Tsid templateId) = 0;
  virtual Future<std::optional<Tsid>> getTemplateIdFromInstanceId(Tsid documentId) = 0;
  // Whatever the status; fails without the row.
  virtual Future<persistence::FormatType> getFormTemplateFormat(Tsid templateId) = 0;
  virtual Future<std::optional<std::string>> getTemplateNameById(Tsid templateId) = 0;
  // The active template with the id, else the active document with it: whether a row changed.
  virtual Future<bool> updateFormName(Tsid id, std::string name) = 0;
  // One more than the largest number after "<prefix> " among the active templates' names; 1 for none.
  virtual Future<std::int64_t> getNextTemplateNumber(std::string prefix) = 0;
  virtual Future<std::map<Tsid, persistence::FormTemplateCreation>> getActiveTemplatesMetadata() = 0;
  virtual Future<std::vector<persistence::ArtifactMetadataProperties>> getFormDocumentsMetadata(
      std::vector<Tsid> ids) = 0;

  // ---- data-view references -----------------------------------------------------------------------------------
  virtual Future<std::optional<Tsid>> createFormTemplateDataViewReference(Tsid id, Tsid artifactReferenceId,
                                                                          Tsid templateId) = 0;
  virtual Future<std::optional<Tsid>> createFormDocumentDataViewReference(Tsid id, Tsid artifactReferenceId,
                                                                          Tsid documentId) = 0;
  // Fails when the template has no such row.
  virtual Future<Tsid> getFormTemplateDataViewReferenceId(Tsid templateId) = 0;
  virtual Future<bool> updateFormTemplateDataViewReference(Tsid templateId, Tsid artifactReferenceId) = 0;

  // ---- deletion -----------------------------------------------------------------------------------------------
  // One transaction: a reference that cannot be deleted undoes the whole deletion and answers false.
  virtual Future<bool> deleteFormTemplate(std::optional<FormDataViewToDelete> dataView, Tsid templateId,
                                          std::vector<Tsid> artifactReferenceIds) = 0;
  virtual Future<bool> deleteFormDocument(std::optional<FormDataViewToDelete> dataView, Tsid documentId,
                                          std::vector<Tsid> artifactReferenceIds) = 0;
};

// Always made by make_shared: an operation holds the repository until its last step.
class FormRepositoryImp : public FormRepository,
                          public persistence::BaseRepository,
                          public std::enable_shared_from_this<FormRepositoryImp> {
 public:
  struct Dependencies {
    std::shared_ptr<persistence::DatabaseExecutor> executor;
    platform::locator::Locator* mainLocator = nullptr;  // "currentUserId"
    std::shared_ptr<artifacts_references::ReferencesService> references;
    std::shared_ptr<persistence::data_sources::DataSourceService> dataSources;
  };
  explicit FormRepositoryImp(Dependencies deps);

  Stream<FormUiConfigs> watchFormTemplateUiConfigs(Tsid templateId) override;
  Stream<FormUiConfigs> watchFormDocumentUiConfigs(Tsid documentId) override;
  Future<std::optional<FormUiConfigs>> getFormTemplateUiConfigs(Tsid templateId) override;
  Future<void> updateFormTemplateUiConfigs(Tsid templateId, FormUiConfigs configs) override;
  Future<void> updateFormDocumentUiConfigs(Tsid documentId, FormUiConfigs configs) override;
  Future<std::optional<Tsid>> createFormTemplate(FormDocument form) override;
  Future<std::optional<Tsid>> createFormDocument(FormDocument form, Tsid templateId) override;
  Future<std::optional<FormDocument>> getActiveFormTemplateForSetupById(Tsid id) override;
  Future<std::optional<FormDocument>> getActiveFormDocumentForSetupById(Tsid id) override;
  Future<std::optional<FormDocument>> getFormDocumentByTemplateId(Tsid templateId) override;
  Future<std::optional<Tsid>> getTemplateIdFromInstanceId(Tsid documentId) override;
  Future<persistence::FormatType> getFormTemplateFormat(Tsid templateId) override;
  Future<std::optional<std::string>> getTemplateNameById(Tsid templateId) override;
  Future<bool> updateFormName(Tsid id, std::string name) override;
  Future<std::int64_t> getNextTemplateNumber(std::string prefix) override;
  Future<std::map<Tsid, persistence::FormTemplateCreation>> getActiveTemplatesMetadata() override;
  Future<std::vector<persistence::ArtifactMetadataProperties>> getFormDocumentsMetadata(std::vector<Tsid> ids) override;
  Future<std::optional<Tsid>> createFormTemplateDataViewReference(Tsid id, Tsid artifactReferenceId,
                                                                  Tsid templateId) override;
  Future<std::optional<Tsid>> createFormDocumentDataViewReference(Tsid id, Tsid artifactReferenceId,
                                                                  Tsid documentId) override;
  Future<Tsid> getFormTemplateDataViewReferenceId(Tsid templateId) override;
  Future<bool> updateFormTemplateDataViewReference(Tsid templateId, Tsid artifactReferenceId) override;
  Future<bool> deleteFormTemplate(std::optional<FormDataViewToDelete> dataView, Tsid templateId,
                                  std::vector<Tsid> artifactReferenceIds) override;
  Future<bool> deleteFormDocument(std::optional<FormDataViewToDelete> dataView, Tsid documentId,
                                  std::vector<Tsid> artifactReferenceIds) override;

  // The active document with the id, else the active template with it; fails (platform::async::StateError)
  // when neither exists, and with the failing lookup's error when the form's view cannot be reached.
  Future<FormBlocInitData> getFormBlocInitData(Tsid formId);

 private:
  friend struct FormRepositorySteps;
  friend struct FormInitialDataSteps;
  Tsid currentUserId() const;

  std::shared_ptr<artifacts_references::ReferencesService> references_;
  std::shared_ptr<persistence::data_sources::DataSourceService> dataSources_;
};

// None for an empty stored layout (a form without one yet), else the layout read strictly.
std::optional<FormUiConfigs> parseFormUiConfigs(const persistence::JsonObject& stored);
// The largest number after "<prefix> " in the names, plus one; names whose rest is not a number are skipped.
std::int64_t nextFormTemplateNumber(const std::vector<std::string>& names, const std::string& prefix);

FormDocument convertFormTemplateFromPersistence(const persistence::FormTemplate& row);
FormDocument convertFormDocumentFromPersistence(const persistence::FormDocument& row);

}  // namespace veltra::document_manager
