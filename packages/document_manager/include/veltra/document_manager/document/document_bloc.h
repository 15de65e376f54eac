#pragma once
// The frame of one open document (free or form, template or instance): it loads the document, holds whether it
// is designed (formatting, a template) or filled in (presentation, an instance), whether its editor can undo and
// redo, whether the user may rename it, an error page to show instead of it and a one-shot error message; and it
// follows the renames and deletions of the document made in other windows and on other devices.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "veltra/core/shared/models/artifact_models.h"
#include "veltra/core/shared/models/error_message.h"
#include "veltra/document_manager/document_service/document_service.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/document_manager/models/document.h"
#include "veltra/document_manager/models/document_errors.h"
#include "veltra/persistence/models/permissions/permission_types.h"
#include "veltra/platform/bloc/bloc.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::document_manager {

using OpenDocument = std::variant<FreeDocument, FormDocument>;

Tsid idOf(const OpenDocument& document);
std::optional<std::string> nameOf(const OpenDocument& document);
std::optional<core::DateTime> creationDateOf(const OpenDocument& document);
bool isInstance(const OpenDocument& document);
DocumentType typeOf(const OpenDocument& document);
// "free_template", "form_instance", ...
std::string coordinateTypeOf(const OpenDocument& document);

enum class DocumentMode { initial, loading, presentation, formatting, error };

struct DocumentState {
  DocumentMode mode = DocumentMode::initial;
  std::optional<OpenDocument> document;
  std::shared_ptr<const DMErrorScreenException> exception;
  std::optional<core::ErrorMessage> errorMessage;
  bool canUndo = false;
  bool canRedo = false;
  // The signed-in user holds the edit permission: the header offers the rename.
  bool mayEdit = false;
  // ... and the share permission: the header opens the document's permissions.
  bool mayShare = false;

  // Keeps the exception; always drops the message, which lives until the next change of any kind.
  DocumentState copyWith(std::optional<DocumentMode> mode = {}, std::optional<std::optional<OpenDocument>> document = {},
                         std::optional<bool> canUndo = {}, std::optional<bool> canRedo = {},
                         std::optional<bool> mayEdit = {}) const;
  friend bool operator==(const DocumentState& a, const DocumentState& b) {
    return a.mode == b.mode && a.document == b.document && a.exception == b.exception &&
           a.errorMessage == b.errorMessage && a.canUndo == b.canUndo && a.canRedo == b.canRedo &&
           a.mayEdit == b.mayEdit && a.mayShare == b.mayShare;
  }
};

struct DocumentEvent {
  virtual ~DocumentEvent() = default;
};
struct DocumentInitialize final : DocumentEvent {
  DocumentInitialize(bool shouldInstantiate = false, std::optional<Tsid> sourceTrigger = std::nullopt,
                     std::optional<core::MetadataMap> metadata = std::nullopt)
      : shouldInstantiate(shouldInstantiate), sourceTriggerInstantiationArtifactCoordinateId(sourceTrigger),
        metadata(std::move(metadata)) {}
  bool shouldInstantiate;
  std::optional<Tsid> sourceTriggerInstantiationArtifactCoordinateId;
  std::optional<core::MetadataMap> metadata;
};
struct DocumentToggleMode final : DocumentEvent {};
struct DocumentUndo final : DocumentEvent {};
struct DocumentRedo final : DocumentEvent {};
struct DeselectContainer final : DocumentEvent {};
// In a namespace of its own: the home's container has an event of the same name.
namespace frame {
struct UpdateDocumentName final : DocumentEvent {
  explicit UpdateDocumentName(std::string name) : name(std::move(name)) {}
  std::string name;
};
}  // namespace frame

// What opening a document answers: the document, and a message to show with it.
struct LoadedDocument {
  std::optional<OpenDocument> document;
  std::optional<std::string> errorMessage;
};

struct DocumentLoadRequest {
  Tsid id;
  DocumentType type = DocumentType::free;
  bool shouldInstantiate = false;
  std::optional<Tsid> sourceTriggerInstantiationArtifactCoordinateId;
  std::optional<core::MetadataMap> metadata;
};

struct DocumentBlocDependencies {
  std::shared_ptr<DocumentService> documents;
  std::function<platform::async::Future<LoadedDocument>(DocumentLoadRequest)> load;
  // Whether the signed-in user holds the permission on the document (edit counts as view).
  std::function<platform::async::Future<bool>(Tsid, DocumentType, persistence::ArtifactPermissionType)> permitted;
  // The id of the document's artifact coordinate, of the given artifact type.
  std::function<platform::async::Future<std::optional<Tsid>>(Tsid, std::string)> coordinateOf;
  // Replaces the window's current history entry.
  std::function<void(std::string)> overrideCurrentEntry;
  // The templates feature's updates from now on, its listeners started; stopped again by the second function.
  std::function<platform::async::Stream<DocManagerSynchronizationUpdateEvent>()> followTemplates;
  std::function<void()> stopFollowingTemplates;
  std::optional<core::Locale> locale;
  // Calls the given function each time the club's rights change; answers what stops it. None: not followed.
  std::function<std::function<void()>(std::function<void()> changed)> watchRights;
};

class DocumentBloc : public platform::bloc::Bloc<DocumentEvent, DocumentState> {
 public:
  // `editor`: the free-document editor this frame shows (its history and the documents it switches to); 0 for a
  // form, which has none.
  DocumentBloc(Tsid id, DocumentType type, DocumentBlocDependencies deps, EditorKey editor = 0);
  ~DocumentBloc() override;

  platform::async::Future<void> close() override;

  Tsid documentId() const { return id_; }
  DocumentType documentType() const { return type_; }
  EditorKey editor() const { return editor_; }

 private:
  // `next` with the undo and redo the window's history offers this editor, none while the user may only read.
  DocumentState withHistoryOffered(DocumentState next, bool mayEdit) const;
  using Emit = platform::bloc::Emitter<DocumentState>;
  platform::async::Future<void> onInitialize(DocumentInitialize event, Emit emit);
  platform::async::Future<void> onRename(std::string name, Emit emit);
  platform::async::Future<void> onFollowMetadata(Emit emit);
  platform::async::Future<void> onRightsChanged(Emit emit);
  void followTemplates();
  void unfollowTemplates();
  // What the synchronisation told while the document was still loading, applied once it shows.
  void applyTemplateSyncsHeld(Emit& emit);
  DocumentState afterTemplateSync(const DocManagerSynchronizationUpdateEvent& event, const DocumentState& state) const;
  std::string text(const char* english, const char* portuguese) const;

  Tsid id_;
  DocumentType type_;
  DocumentBlocDependencies deps_;
  EditorKey editor_;
  platform::async::StreamSubscription availability_;
  platform::async::StreamSubscription replacements_;
  platform::async::StreamSubscription templates_;
  bool followingTemplates_ = false;
  std::vector<DocManagerSynchronizationUpdateEvent> heldTemplateSyncs_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::function<void()> stopWatchingRights_;
  platform::logging::Logger logger_{"DocumentBloc"};
};

}  // namespace veltra::document_manager
