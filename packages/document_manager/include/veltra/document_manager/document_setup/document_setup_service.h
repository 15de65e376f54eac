#pragma once
// The one way the document home and the open-document view reach whole templates: free documents through the
// free-document service, forms through the form service. It lists the templates the user may view, numbers new
// ones, creates, duplicates and deletes them, loads one for setup, stores a template's data sources and hands
// out the synchronisation streams that tell of changes made elsewhere.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "veltra/core/shared/models/date_time.h"
#include "veltra/document_manager/form_document/service/form_service.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/document_manager/models/document.h"

namespace veltra::document_manager {

inline constexpr const char* kDocumentSetupServiceLoggerName = "DocumentSetupServiceImpl";

// How the home lists a template.
struct TemplateMetadata {
  core::DateTime creationDate;
  std::string name;
  DocumentType type = DocumentType::free;
  friend bool operator==(const TemplateMetadata&, const TemplateMetadata&) = default;
};

// A template or instance as setup handles it: a stored free or form document, or a draft.
using SetupDocument = std::variant<FreeDocument, FormDocument, DraftDocument>;

const DocumentFields& fieldsOf(const SetupDocument& document);
// Free for a free document or a draft without a type.
DocumentType documentTypeOf(const SetupDocument& document);
// "FreeDocument", "FormDocument" or "DraftDocument".
std::string documentKindName(const SetupDocument& document);
// The draft of any kind (a draft as it is).
DraftDocument toDraft(const SetupDocument& document);
// "free_template", "free_instance", "form_template" or "form_instance"; empty for a draft.
std::string artifactTypeNameOf(const SetupDocument& document);

struct SetupDocumentResult {
  std::optional<SetupDocument> document;
  std::optional<std::string> errorMessage;
};

class DocumentSetupService {
 public:
  using SyncStream = platform::async::Stream<DocManagerSynchronizationUpdateEvent>;
  virtual ~DocumentSetupService() = default;

  virtual SyncStream templatetUIStream() = 0;
  virtual SyncStream dmDataSourceUIStream() = 0;
  virtual void initSynchronizationEventListenersForFeature(DocManagerFeatures feature) = 0;
  virtual void closeSynchronizationEventListenersForFeature(DocManagerFeatures feature) = 0;

  // Active free and form templates the user may view.
  virtual Future<std::map<Tsid, TemplateMetadata>> getActiveTemplatesMetadata() = 0;
  virtual Future<std::int64_t> getNextTemplateNumber(std::string prefix) = 0;
  virtual Future<SetupDocumentResult> getActiveDocumentForSetupById(
      Tsid id, DocumentType type, std::optional<core::MetadataMap> metadata = std::nullopt,
      bool shouldInstantiate = false, std::optional<Tsid> sourceTriggerInstantiationArtifactCoordinateId = std::nullopt) = 0;
  virtual Future<Tsid> getPersistenceId() = 0;
  // A free document needs its root container, a form its selected and formula columns (std::invalid_argument).
  virtual Future<std::optional<Tsid>> createTemplate(SetupDocument document, std::optional<ElementContainer> container,
                                                     std::optional<FormColumnsByTable> selectedColumns,
                                                     std::optional<FormVirtualColumnsByTable> virtualColumns) = 0;
  virtual Future<Tsid> cloneTemplate(Tsid id, DocumentType type) = 0;
  virtual Future<bool> deleteTemplate(DocumentType type, Tsid id) = 0;
  virtual Future<bool> createDMDataSource(DMDataSource dataSource, Tsid documentId) = 0;
  virtual Future<std::optional<Tsid>> updateDMDataSource(DMDataSource dataSource, Tsid documentId) = 0;
  virtual Future<std::optional<bool>> deleteDMDataSource(Tsid dataSourceId, Tsid rootContainerId) = 0;
  virtual Future<std::optional<RemovedDataViews>> removeDMDataViewByDMDataSourceIdIfTablesMismatch(
      Tsid rootContainerId, DMDataSource dataSource) = 0;

  // The artifact coordinate of a document by its artifact type name ("free_template", ...).
  virtual Future<std::optional<Tsid>> getCoordinateIdByArtifactId(Tsid id, std::string artifactType) = 0;
  // Whether the signed-in user may change (rename, delete, set up) the template.
  virtual Future<bool> mayEdit(Tsid id, DocumentType type) = 0;
  // Renames a stored template; false without the right to edit it or when nothing was stored.
  virtual Future<bool> updateDocumentName(Tsid id, DocumentType type, std::string name) = 0;
};

class DocumentSetupServiceImpl final : public DocumentSetupService {
 public:
  using Permissions = std::function<Future<std::map<Tsid, std::set<persistence::ArtifactPermissionType>>>(std::vector<Tsid>)>;
  struct Dependencies {
    std::shared_ptr<FreeDocumentServicePrivate> freeDocumentService;
    std::shared_ptr<FormServiceImp> formService;
    std::shared_ptr<artifacts_references::ReferencesService> references;
    // The signed-in user's permissions by coordinate; none, or a coordinate left out, holds nothing.
    Permissions permissions;
    // The application's configured locale; none means English.
    std::function<std::optional<core::Locale>()> configuredLocale;
  };
  explicit DocumentSetupServiceImpl(Dependencies deps);
  // Over the window's two services, with the free-document service's references, permissions and locale.
  static std::shared_ptr<DocumentSetupServiceImpl> fromServices(std::shared_ptr<FreeDocumentServicePrivate> free,
                                                                std::shared_ptr<FormServiceImp> form);

  SyncStream templatetUIStream() override;
  SyncStream dmDataSourceUIStream() override;
  void initSynchronizationEventListenersForFeature(DocManagerFeatures feature) override;
  void closeSynchronizationEventListenersForFeature(DocManagerFeatures feature) override;
  Future<std::map<Tsid, TemplateMetadata>> getActiveTemplatesMetadata() override;
  Future<std::int64_t> getNextTemplateNumber(std::string prefix) override;
  Future<SetupDocumentResult> getActiveDocumentForSetupById(Tsid id, DocumentType type,
                                                            std::optional<core::MetadataMap> metadata,
                                                            bool shouldInstantiate,
                                                            std::optional<Tsid> trigger) override;
  Future<Tsid> getPersistenceId() override;
  Future<std::optional<Tsid>> createTemplate(SetupDocument document, std::optional<ElementContainer> container,
                                             std::optional<FormColumnsByTable> selectedColumns,
                                             std::optional<FormVirtualColumnsByTable> virtualColumns) override;
  Future<Tsid> cloneTemplate(Tsid id, DocumentType type) override;
  Future<bool> deleteTemplate(DocumentType type, Tsid id) override;
  Future<bool> createDMDataSource(DMDataSource dataSource, Tsid documentId) override;
  Future<std::optional<Tsid>> updateDMDataSource(DMDataSource dataSource, Tsid documentId) override;
  Future<std::optional<bool>> deleteDMDataSource(Tsid dataSourceId, Tsid rootContainerId) override;
  Future<std::optional<RemovedDataViews>> removeDMDataViewByDMDataSourceIdIfTablesMismatch(
      Tsid rootContainerId, DMDataSource dataSource) override;
  Future<std::optional<Tsid>> getCoordinateIdByArtifactId(Tsid id, std::string artifactType) override;
  Future<bool> mayEdit(Tsid id, DocumentType type) override;
  Future<bool> updateDocumentName(Tsid id, DocumentType type, std::string name) override;

  const Dependencies& dependencies() const { return deps_; }

 private:
  Dependencies deps_;
};

}  // namespace veltra::document_manager
