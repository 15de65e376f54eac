#pragma once
// The state container of the document home: the templates listed, the one open or being created, and a
// duplication in progress. It runs every operation through the setup service, follows the templates and data
// sources changed elsewhere, and keeps a snapshot of a creation in progress so that another window starts from it.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "veltra/core/shared/models/view_enums.h"
#include "veltra/core/shared/services/location_actions_manual_persistence_broker.h"
#include "veltra/document_manager/document_setup/document_setup_service.h"
#include "veltra/document_manager/document_setup/document_setup_texts.h"
#include "veltra/document_manager/free_document/bloc/template_format_state.h"
#include "veltra/platform/bloc/bloc.h"

namespace veltra::document_manager {

inline constexpr const char* kDocumentSetupBlocLoggerName = "Dirareda Rariroz Bloc";
inline constexpr const char* kDocumentSetupBlocStorageKey = "DocumentSetupBloc";

// A template entry as the list shows it.
struct TemplateListEntry {
  Tsid id;
  std::string name;
  core::DateTime creationDate;
  DocumentType type = DocumentType::free;
  friend bool operator==(const TemplateListEntry&, const TemplateListEntry&) = default;
};

struct DMBlocModel {
  std::map<Tsid, SetupDocument> cachedDocuments;
  std::map<Tsid, TemplateMetadata> documentsMetadata;
  std::optional<Tsid> selectedDocumentId;
  std::optional<Tsid> selectedDocumentArtifactCoordinateId;
  std::optional<DraftDocument> documentBeingCreated;
  std::optional<ElementContainer> containerBeingCreated;
  std::optional<Tsid> documentBeingDuplicatedId;

  static DMBlocModel empty() { return {}; }
  // Cached, listed (the document must have a creation date: std::logic_error) and selected.
  DMBlocModel updateDocument(const SetupDocument& document) const;
  DMBlocModel cacheDocument(const SetupDocument& document) const;
  DMBlocModel removeDocumentFromMap(Tsid id) const;
  // Listed (now when a document has no creation date) and cached.
  DMBlocModel addOrUpdateMetadataFromDocuments(const std::map<Tsid, SetupDocument>& documents) const;
  DMBlocModel addOrUpdateMetadataFromDocument(const SetupDocument& document) const;
  DMBlocModel changeDocumentBeingCreated(std::optional<DraftDocument> draft,
                                         std::optional<ElementContainer> container = std::nullopt) const;
  DMBlocModel changeSelectedDocument(std::optional<Tsid> id, std::optional<Tsid> coordinateId = std::nullopt) const;
  // Throws std::logic_error without a draft or with a draft without a type.
  DMBlocModel addDocumentBeingCreatedToMap(Tsid templateId, std::optional<Tsid> coordinateId) const;
  DMBlocModel startedCloningDocument(Tsid id) const;
  DMBlocModel finishedCloningDocument() const;
  DMBlocModel withoutCreation() const;

  bool disableCreationButton() const;
  // The draft being created, else the selected template (as a draft) when it is cached.
  std::optional<DraftDocument> currentDocument() const;
  std::vector<std::string> documentsNames() const;
  std::vector<TemplateListEntry> metadataSortedByCreationDate() const;
  friend bool operator==(const DMBlocModel&, const DMBlocModel&) = default;
};

// Free for a free document, form for a form, a draft's own type (free when none).
DocumentType getDocumentType(const SetupDocument& document);

enum class DocumentSetupStateKind { initial, noDocumentSelected, documentEdition, freeDocumentCreated, documentCreation };

struct DocumentSetupState {
  DocumentSetupStateKind kind = DocumentSetupStateKind::initial;
  DMBlocModel model;
  std::optional<SnackbarMessage> snackbarMessage;
  bool disableCreateButton = false;  // creation only
  bool savingDocument = false;       // creation only

  static DocumentSetupState initial() { return {}; }
  static DocumentSetupState noDocumentSelected(DMBlocModel model, std::optional<SnackbarMessage> message = std::nullopt);
  static DocumentSetupState documentEdition(DMBlocModel model, std::optional<SnackbarMessage> message = std::nullopt);
  static DocumentSetupState freeDocumentCreated(DMBlocModel model);
  static DocumentSetupState documentCreation(DMBlocModel model, bool disableCreateButton, bool savingDocument);

  bool isEdition() const {
    return kind == DocumentSetupStateKind::documentEdition || kind == DocumentSetupStateKind::freeDocumentCreated;
  }
  bool isCreation() const { return kind == DocumentSetupStateKind::documentCreation; }
  const char* typeName() const;
  friend bool operator==(const DocumentSetupState&, const DocumentSetupState&) = default;
};

// ---- events -------------------------------------------------------------------------------------------------------
struct DocumentSetupEvent {
  virtual ~DocumentSetupEvent() = default;
};
struct DocumentSetupInitialize : DocumentSetupEvent {};
struct StartDocumentCreation : DocumentSetupEvent {};
struct DocumentPreview : DocumentSetupEvent {
  explicit DocumentPreview(Tsid id) : id(id) {}
  Tsid id;
};
struct GetCurrentDocumentFromDb : DocumentSetupEvent {};
struct CreateDocument : DocumentSetupEvent {
  CreateDocument() = default;
  CreateDocument(std::optional<FormColumnsByTable> selected, std::optional<FormVirtualColumnsByTable> virtuals)
      : selectedColumns(std::move(selected)), virtualColumns(std::move(virtuals)) {}
  std::optional<FormColumnsByTable> selectedColumns;
  std::optional<FormVirtualColumnsByTable> virtualColumns;
};
struct CancelDocumentCreation : DocumentSetupEvent {};
struct UpdateDocumentBeingCreated : DocumentSetupEvent {
  explicit UpdateDocumentBeingCreated(DraftDocument document) : document(std::move(document)) {}
  DraftDocument document;
};
struct UpdateDocumentName : DocumentSetupEvent {
  explicit UpdateDocumentName(std::string name) : name(std::move(name)) {}
  std::string name;
};
struct DeleteDocument : DocumentSetupEvent {
  explicit DeleteDocument(Tsid id) : id(id) {}
  Tsid id;
};
struct CloneDocument : DocumentSetupEvent {
  explicit CloneDocument(Tsid id) : id(id) {}
  Tsid id;
};
struct CreateOrUpdateSetupDMDataSource : DocumentSetupEvent {
  std::string name;
  std::vector<Tsid> tableList;
  std::string moduleDSName;
  std::optional<Tsid> rootTableId;
  std::optional<Tsid> dsId;
};
struct DeleteSetupDMDataSource : DocumentSetupEvent {
  explicit DeleteSetupDMDataSource(Tsid dsId) : dsId(dsId) {}
  Tsid dsId;
};
struct ActivateDocumentAutomaticUIUpdates : DocumentSetupEvent {};
struct ActivateDMDataSourcesAutomaticUIUpdates : DocumentSetupEvent {};
struct EmitSnackbarMessage : DocumentSetupEvent {
  explicit EmitSnackbarMessage(SnackbarMessage message) : message(std::move(message)) {}
  SnackbarMessage message;
};

// The snapshot another window starts from; empty when all three are absent.
struct DocumentSetupBlocSnapshot {
  std::optional<DraftDocument> documentBeingCreated;
  std::optional<ElementContainer> containerBeingCreated;
  std::optional<Tsid> selectedDocumentId;

  bool isEmpty() const { return !documentBeingCreated && !containerBeingCreated && !selectedDocumentId; }
  nlohmann::json toJson() const;
  // Keys missing or null are absent; "selectedDocumentId" must otherwise be decimal text (std::invalid_argument).
  static DocumentSetupBlocSnapshot fromJson(const nlohmann::json& json);
};

class DocumentSetupBloc final
    : public platform::bloc::Hydrated<platform::bloc::Bloc<DocumentSetupEvent, DocumentSetupState>, DocumentSetupState> {
 public:
  DocumentSetupBloc(std::shared_ptr<DocumentSetupService> service, core::Locale locale,
                    std::shared_ptr<platform::bloc::HydratedStorage> storage,
                    core::LocationActionsManualPersistenceBroker& broker =
                        core::LocationActionsManualPersistenceBroker::instance());
  ~DocumentSetupBloc() override;

  std::string storageToken() const override { return kDocumentSetupBlocStorageKey; }
  std::optional<nlohmann::json> toJson(const DocumentSetupState& state) const override;
  std::optional<DocumentSetupState> fromJson(const nlohmann::json& json) const override;
  // Stops following templates and data sources, deletes the snapshot, then closes.
  platform::async::Future<void> close() override;

  const DocumentSetupTexts& texts() const;
  const std::shared_ptr<DocumentSetupService>& service() const;
  // Failures no handler caught, as the container reports them.
  std::vector<std::string> uncaughtErrors() const;

  struct Shared;

 protected:
  void onError(std::exception_ptr error) override;
  void onStateChanged(const DocumentSetupState& state) override;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace veltra::document_manager
