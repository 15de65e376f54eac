#pragma once
// Form templates and form documents, each with the reference to the data view it collects into.

#include <map>

#include "veltra/persistence/database/daos/common_forms.h"
#include "veltra/persistence/tables/document_manager__form_document_data_view_references.h"
#include "veltra/persistence/tables/document_manager__form_documents.h"
#include "veltra/persistence/tables/document_manager__form_template_data_view_references.h"
#include "veltra/persistence/tables/document_manager__form_templates.h"

namespace veltra::persistence {

struct FormTemplateCreation {
  DateTime creationDate;
  std::string name;
  friend bool operator==(const FormTemplateCreation&, const FormTemplateCreation&) = default;
};

// The columns a new template or form document is made of; without a creation date both dates are now.
struct NewForm {
  std::optional<DateTime> creationDate;
  std::string dmDsName;
  std::string dsName;
  FormatType format{};
  Tsid id;
  Tsid mainTableId;
  std::string name;
  Tsid ownerId;
  std::vector<Tsid> tablesIds;
  JsonObject uiConfigs;
};


struct FormChanges {
  std::optional<std::string> name{};
  std::optional<std::string> status{};
  std::optional<JsonObject> uiConfigs{};
};

// Templates and form documents share their columns, and so the form of their updates.
class FormAccessBase : public DatabaseAccessor {
 public:
  using DatabaseAccessor::DatabaseAccessor;

 protected:
  // The given columns and the modification date of the active row: the row, or none when no row changed; more
  // than one changed row fails with `message` and is undone.
  template <class Table, class Companion>
  Future<std::optional<typename Table::RowType>> updateActive(std::shared_ptr<const Table> table, Tsid id,
                                                              FormChanges changes, const char* message) const;
};

class FormTemplateDao : public FormAccessBase {
 public:
  using FormAccessBase::FormAccessBase;

  std::shared_ptr<const FormTemplatesTable> formTemplates() const { return tables().formTemplates(); }
  std::shared_ptr<const FormTemplateDataViewReferencesTable> formTemplateDataViewReferences() const {
    return tables().formTemplateDataViewReferences();
  }

  Future<std::optional<FormTemplate>> getFormTemplate(Tsid id) const;
  // Whatever the status; a missing template fails.
  Future<FormatType> getFormTemplateFormat(Tsid id) const;
  Future<std::optional<std::string>> getTemplateNameById(Tsid id) const;
  // Active names made of `prefix` (taken literally), a space and anything after it, ascending.
  Future<std::vector<std::string>> getTemplatesNamesWithPrefix(std::string prefix) const;
  Future<std::map<Tsid, FormTemplateCreation>> getActiveTemplatesMetadata() const;
  // The stored layout settings once, then those of every result of the watched query.
  platform::async::Stream<JsonObject> watchFormTemplateUiConfigs(Tsid id) const;
  Future<FormTemplate> insertFormTemplate(NewForm values) const;
  // The given columns and the modification date of the active template: the row, or none when no row changed;
  // more than one changed row fails and is undone.
  Future<std::optional<FormTemplate>> updateFormTemplate(Tsid id, FormChanges changes) const;
  Future<FormTemplateDataViewReference> getFormTemplateDataViewReferenceByDocumentId(Tsid documentId) const;
  Future<FormTemplateDataViewReference> insertFormTemplateDataViewReference(Tsid artifactReferenceId, Tsid documentId,
                                                                            Tsid id) const;
  Future<bool> updateFormTemplateDataViewReferenceByDocumentId(Tsid documentId, Tsid artifactReferenceId) const;
  Future<std::int64_t> deleteFormTemplateDataViewReferenceByTemplateId(Tsid documentId) const;
};

class FormDao : public FormAccessBase {
 public:
  using FormAccessBase::FormAccessBase;

  std::shared_ptr<const FormDocumentsTable> formDocuments() const { return tables().formDocuments(); }
  std::shared_ptr<const FormDocumentDataViewReferencesTable> formDocumentDataViewReferences() const {
    return tables().formDocumentDataViewReferences();
  }

  Future<std::optional<FormDocument>> getForm(Tsid id) const;
  // Whatever its status.
  Future<std::optional<FormDocument>> getFormDocumentByTemplateId(Tsid templateId) const;
  Future<std::optional<Tsid>> getTemplateIdFromInstanceId(Tsid id) const;
  Future<std::vector<ArtifactMetadataProperties>> getFormDocumentsMetadata(std::vector<Tsid> ids) const;
  platform::async::Stream<JsonObject> watchFormUiConfigs(Tsid id) const;
  Future<FormDocument> insertFormDocument(NewForm values, Tsid templateId) const;
  Future<std::optional<FormDocument>> updateFormDocument(Tsid id, FormChanges changes) const;
  Future<FormDocumentDataViewReference> getFormDocumentDataViewReferenceByDocumentId(Tsid documentId) const;
  Future<FormDocumentDataViewReference> insertFormDocumentDataViewReference(Tsid artifactReferenceId, Tsid documentId,
                                                                            Tsid id) const;
  Future<std::int64_t> deleteFormDataViewReferenceByDocumentId(Tsid documentId) const;
};

}  // namespace veltra::persistence
