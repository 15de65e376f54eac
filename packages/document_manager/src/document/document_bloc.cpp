#include "veltra/document_manager/document/document_bloc.h"

#include <utility>

#include "veltra/core/shared/l10n/localization.h"

namespace veltra::document_manager {

namespace async = platform::async;
using persistence::ArtifactPermissionType;

Tsid idOf(const OpenDocument& document) {
  return std::visit([](const auto& d) { return d.id; }, document);
}
std::optional<std::string> nameOf(const OpenDocument& document) {
  return std::visit([](const auto& d) { return d.name; }, document);
}
std::optional<core::DateTime> creationDateOf(const OpenDocument& document) {
  return std::visit([](const auto& d) { return d.creationDate; }, document);
}
bool isInstance(const OpenDocument& document) {
  if (const auto* free = std::get_if<FreeDocument>(&document)) return free->artifactType == FreeDocumentArtifactType::instance;
  return std::get<FormDocument>(document).artifactType == persistence::FormDocumentArtifactType::instance;
}
DocumentType typeOf(const OpenDocument& document) {
  return std::holds_alternative<FreeDocument>(document) ? DocumentType::free : DocumentType::form;
}
std::string coordinateTypeOf(const OpenDocument& document) {
  const bool instance = isInstance(document);
  if (typeOf(document) == DocumentType::free) return instance ? "free_instance" : "free_template";
  return instance ? "form_instance" : "form_template";
}

DocumentState DocumentState::copyWith(std::optional<DocumentMode> mode, std::optional<std::optional<OpenDocument>> document,
                                      std::optional<bool> canUndo, std::optional<bool> canRedo,
                                      std::optional<bool> mayEdit) const {
  DocumentState next = *this;
  if (mode) next.mode = *mode;
  if (document) next.document = *document;
  if (canUndo) next.canUndo = *canUndo;
  if (canRedo) next.canRedo = *canRedo;
  if (mayEdit) next.mayEdit = *mayEdit;
  next.errorMessage.reset();
  return next;
}

namespace {

// The frame's own events.
struct UpdateUndoRedoAvailability final : DocumentEvent {};
// The club's rights changed on this device: the header asks again what the user may do with the document.
struct FrameRightsChanged final : DocumentEvent {};
struct ReplaceOpenDocument final : DocumentEvent {
  explicit ReplaceOpenDocument(FreeDocument d) : document(std::move(d)) {}
  FreeDocument document;
};
struct ActivateDocumentMetadataAutomaticUIUpdates final : DocumentEvent {};
struct DocumentTemplateSync final : DocumentEvent {
  explicit DocumentTemplateSync(DocManagerSynchronizationUpdateEvent e) : event(std::move(e)) {}
  DocManagerSynchronizationUpdateEvent event;
};

DocumentState stateIn(DocumentMode mode) {
  DocumentState s;
  s.mode = mode;
  return s;
}

std::optional<OpenDocument> withDocumentName(const OpenDocument& document, const std::string& name) {
  return std::visit([&](const auto& d) -> OpenDocument { return d.updateName(name); }, document);
}

}  // namespace

DocumentBloc::DocumentBloc(Tsid id, DocumentType type, DocumentBlocDependencies deps, EditorKey editor)
    : Bloc(DocumentState()), id_(id), type_(type), deps_(std::move(deps)), editor_(editor) {
  if (!deps_.documents) throw std::invalid_argument("DocumentBloc: no document service");
  on<DocumentInitialize>([this](const DocumentInitialize& e, Emit& emit) { return onInitialize(e, emit); });
  onSync<DocumentToggleMode>([this](const DocumentToggleMode&, Emit& emit) {
    if (!state().document) return;
    emit(state().copyWith(state().mode == DocumentMode::formatting ? DocumentMode::presentation : DocumentMode::formatting));
  });
  // A reader's keys undo nothing, as his buttons are off.
  onSync<DocumentUndo>([this](const DocumentUndo&, Emit&) {
    if (!deps_.permitted || state().mayEdit) deps_.documents->requestUndo(editor_);
  });
  onSync<DocumentRedo>([this](const DocumentRedo&, Emit&) {
    if (!deps_.permitted || state().mayEdit) deps_.documents->requestRedo(editor_);
  });
  onSync<DeselectContainer>([](const DeselectContainer&, Emit&) {});
  on<frame::UpdateDocumentName>([this](const frame::UpdateDocumentName& e, Emit& emit) { return onRename(e.name, emit); });
  onSync<UpdateUndoRedoAvailability>([this](const UpdateUndoRedoAvailability&, Emit& emit) {
    emit(withHistoryOffered(state().copyWith(), state().mayEdit));
  });
  on<ReplaceOpenDocument>([this](const ReplaceOpenDocument& e, Emit& emit) -> async::Future<void> {
    // An error page (a deletion elsewhere) stays: the editor's late switch does not bring a document back.
    if (state().mode == DocumentMode::error) return async::Future<void>::value();
    emit(state().copyWith({}, std::optional<OpenDocument>(e.document)));
    // Another document: the right to rename it is its own.
    if (!deps_.permitted) return async::Future<void>::value();
    const Tsid shown = e.document.id;
    std::weak_ptr<bool> alive = alive_;
    return deps_.permitted(shown, DocumentType::free, ArtifactPermissionType::edit)
        .then([this, alive, emit, shown](bool may) {
          if (!alive.lock() || emit.isDone() || !state().document || idOf(*state().document) != shown) return;
          emit(withHistoryOffered(state().copyWith({}, {}, {}, {}, may), may));
        });
  });
  on<ActivateDocumentMetadataAutomaticUIUpdates>(
      [this](const ActivateDocumentMetadataAutomaticUIUpdates&, Emit& emit) { return onFollowMetadata(emit); });
  on<FrameRightsChanged>([this](const FrameRightsChanged&, Emit& emit) { return onRightsChanged(emit); },
                         platform::bloc::Transformer::restartable);
  onSync<DocumentTemplateSync>([this](const DocumentTemplateSync& e, Emit& emit) {
    // Told before the document shows (the loading read may have come before the change): kept for it.
    if (!state().document && (state().mode == DocumentMode::loading || state().mode == DocumentMode::initial)) {
      heldTemplateSyncs_.push_back(e.event);
      return;
    }
    emit(afterTemplateSync(e.event, state()));
  });

  std::weak_ptr<bool> alive = alive_;
  // The availability notice tells of the window's whole history: this frame asks for its own editor's part.
  availability_ = deps_.documents->changeStack().availability().listen([this, alive](ChangeAvailability) {
    if (alive.lock() && !isClosed()) add<UpdateUndoRedoAvailability>();
  });
  replacements_ = deps_.documents->documentUpdates().listen([this, alive](DocumentReplacement r) {
    if (!alive.lock() || isClosed() || editor_ == 0 || r.editor != editor_) return;
    add<ReplaceOpenDocument>(std::move(r.document));
  });
  if (deps_.watchRights) {
    stopWatchingRights_ = deps_.watchRights([this, alive] {
      if (alive.lock() && !isClosed()) add<FrameRightsChanged>();
    });
  }
}

// A right given or taken while the document is shown: the header offers the rename and the share as they now are.
async::Future<void> DocumentBloc::onRightsChanged(Emit emit) {
  if (!deps_.permitted || !state().document) co_return;
  std::weak_ptr<bool> alive = alive_;
  const Tsid shownId = idOf(*state().document);
  const DocumentType shownType = typeOf(*state().document);
  const bool mayEdit = co_await deps_.permitted(shownId, shownType, ArtifactPermissionType::edit);
  if (!alive.lock() || emit.isDone()) co_return;
  const bool mayShare = co_await deps_.permitted(shownId, shownType, ArtifactPermissionType::share);
  if (!alive.lock() || emit.isDone() || !state().document || idOf(*state().document) != shownId) co_return;
  DocumentState held = withHistoryOffered(state().copyWith({}, {}, {}, {}, mayEdit), mayEdit);
  held.mayShare = mayShare;
  held.errorMessage = state().errorMessage;
  emit(held);
}

DocumentState DocumentBloc::withHistoryOffered(DocumentState next, bool mayEdit) const {
  // A document the user may only read offers no undo or redo, whatever the window's history holds for it.
  const bool offered = !deps_.permitted || mayEdit;
  next.canUndo = offered && deps_.documents->canUndo(editor_);
  next.canRedo = offered && deps_.documents->canRedo(editor_);
  return next;
}

DocumentBloc::~DocumentBloc() {
  *alive_ = false;
  if (stopWatchingRights_) std::exchange(stopWatchingRights_, {})();
  availability_.cancel().ignore();
  replacements_.cancel().ignore();
  templates_.cancel().ignore();
  if (followingTemplates_ && deps_.stopFollowingTemplates) deps_.stopFollowingTemplates();
}

async::Future<void> DocumentBloc::close() {
  if (isClosed()) return async::Future<void>::value();
  if (stopWatchingRights_) std::exchange(stopWatchingRights_, {})();
  availability_.cancel().ignore();
  replacements_.cancel().ignore();
  templates_.cancel().ignore();
  if (followingTemplates_ && deps_.stopFollowingTemplates) {
    try {
      deps_.stopFollowingTemplates();
    } catch (const std::exception& e) {
      logger_.warning("Could not stop following the templates", e.what());
    }
  }
  followingTemplates_ = false;
  return Bloc::close();
}

std::string DocumentBloc::text(const char* english, const char* portuguese) const {
  if (deps_.locale && core::canonicalLanguageCode(deps_.locale->languageCode) == "pt") return portuguese;
  return english;
}

async::Future<void> DocumentBloc::onInitialize(DocumentInitialize event, Emit emit) {
  emit(stateIn(DocumentMode::loading));
  std::shared_ptr<bool> alive = alive_;
  std::exception_ptr failure;
  try {
    if (deps_.permitted) {
      const bool may = co_await deps_.permitted(id_, type_, ArtifactPermissionType::view);
      if (!*alive || emit.isDone()) co_return;
      if (!may) {
        logger_.warning("Opening refused without the view permission: " + id_.toDecimal());
        DocumentState refused = stateIn(DocumentMode::error);
        refused.exception = std::make_shared<const DocumentNotViewable>();
        emit(refused);
        co_return;
      }
    }
    if (!deps_.load) throw std::logic_error("DocumentBloc: nothing loads documents");
    DocumentLoadRequest request{id_, type_, event.shouldInstantiate, event.sourceTriggerInstantiationArtifactCoordinateId,
                                event.metadata};
    // Followed before the document is read, so that no change written after that read goes untold.
    followTemplates();
    LoadedDocument loaded = co_await deps_.load(std::move(request));
    if (!*alive || emit.isDone()) co_return;
    if (!loaded.document) {
      unfollowTemplates();
      logger_.severe("No document found for id: " + id_.toDecimal());
      DocumentState missing = stateIn(DocumentMode::error);
      missing.exception = std::make_shared<const ErrorLoadingFile>();
      emit(missing);
      co_return;
    }
    const OpenDocument document = *loaded.document;
    if (isInstance(document)) {
      DocumentState shown = state().copyWith(DocumentMode::presentation, std::optional<OpenDocument>(document));
      if (loaded.errorMessage) shown.errorMessage = core::ErrorMessage(*loaded.errorMessage);
      emit(shown);
      applyTemplateSyncsHeld(emit);
      if (event.shouldInstantiate && typeOf(document) == DocumentType::form && deps_.coordinateOf) {
        const Tsid instanceId = idOf(document);
        std::string artifactType = coordinateTypeOf(document);
        auto coordinate = co_await deps_.coordinateOf(instanceId, std::move(artifactType));
        if (!*alive || emit.isDone()) co_return;
        // The history names the instance now, not the request that made it.
        if (coordinate && deps_.overrideCurrentEntry)
          deps_.overrideCurrentEntry("/setup/view-instance/" + coordinate->toString());
      }
    } else {
      emit(state().copyWith(DocumentMode::formatting, std::optional<OpenDocument>(document)));
      applyTemplateSyncsHeld(emit);
    }
    if (deps_.permitted) {
      const Tsid shownId = idOf(document);
      const DocumentType shownType = typeOf(document);
      const bool may = co_await deps_.permitted(shownId, shownType, ArtifactPermissionType::edit);
      if (!*alive || emit.isDone()) co_return;
      const bool mayShare = co_await deps_.permitted(shownId, shownType, ArtifactPermissionType::share);
      if (!*alive || emit.isDone()) co_return;
      if (state().document && idOf(*state().document) == shownId) {
        DocumentState held = withHistoryOffered(state().copyWith({}, {}, {}, {}, may), may);
        held.mayShare = mayShare;
        emit(held);
      }
    }
    add<ActivateDocumentMetadataAutomaticUIUpdates>();
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  if (!failure || !*alive || emit.isDone()) co_return;
  if (!state().document) unfollowTemplates();
  const std::string detail = platform::logging::errorText(failure);
  logger_.severe("Error loading document", detail);
  DocumentState failed = stateIn(DocumentMode::error);
  failed.exception = std::make_shared<const ErrorLoadingFile>(detail);
  emit(failed);
}

async::Future<void> DocumentBloc::onRename(std::string typed, Emit emit) {
  if (!state().document) co_return;
  const OpenDocument document = *state().document;
  const DocumentNameCheck check = checkDocumentName(typed);
  if (check.tooShort) {
    DocumentState refused = state().copyWith();
    refused.errorMessage = core::ErrorMessage(text("Minimum 3 characters", "Mínimo de 3 caracteres"));
    emit(refused);
    co_return;
  }
  if (!state().mayEdit) {
    DocumentState refused = state().copyWith();
    refused.errorMessage = core::ErrorMessage(
        text("You do not have permission to rename this document.", "Não tem permissão para mudar o nome deste documento."));
    emit(refused);
    co_return;
  }
  const Tsid id = idOf(document);
  const std::optional<std::string> before = nameOf(document);
  emit(state().copyWith({}, withDocumentName(document, check.name)));
  if (typeOf(document) == DocumentType::free) {
    // The editor of the instance stores it.
    deps_.documents->requestDocumentNameUpdate(id, check.name);
    co_return;
  }
  // A form has no editor listening for names: the frame stores it, and takes it back when that fails.
  std::shared_ptr<bool> alive = alive_;
  bool stored = false;
  try {
    std::string name = check.name;
    stored = co_await deps_.documents->updateDocumentName(id, DocumentType::form, std::move(name));
  } catch (const std::exception& e) {
    logger_.warning("Failed to update form name", e.what());
  }
  if (!*alive || emit.isDone() || stored) co_return;
  if (!state().document || idOf(*state().document) != id || nameOf(*state().document) != check.name) co_return;
  DocumentState reverted = state().copyWith({}, before ? withDocumentName(*state().document, *before) : state().document);
  reverted.errorMessage = core::ErrorMessage(text("The name could not be saved.", "Não foi possível guardar o nome."));
  emit(reverted);
}

async::Future<void> DocumentBloc::onFollowMetadata(Emit emit) {
  followTemplates();
  (void)emit;
  co_return;
}

void DocumentBloc::followTemplates() {
  if (!deps_.followTemplates || followingTemplates_) return;
  try {
    auto updates = deps_.followTemplates();
    followingTemplates_ = true;
    std::weak_ptr<bool> alive = alive_;
    templates_ = updates.listen([this, alive](DocManagerSynchronizationUpdateEvent e) {
      if (alive.lock() && !isClosed()) add<DocumentTemplateSync>(std::move(e));
    });
  } catch (const std::exception& e) {
    logger_.info(std::string("Template metadata sync listeners already initialized: ") + e.what());
  }
}

// An opening that ends on an error page follows nothing.
void DocumentBloc::unfollowTemplates() {
  heldTemplateSyncs_.clear();
  if (!followingTemplates_) return;
  templates_.cancel().ignore();
  followingTemplates_ = false;
  if (deps_.stopFollowingTemplates) deps_.stopFollowingTemplates();
}

void DocumentBloc::applyTemplateSyncsHeld(Emit& emit) {
  auto held = std::exchange(heldTemplateSyncs_, {});
  for (const auto& event : held)
    if (!emit.isDone()) emit(afterTemplateSync(event, state()));
}

DocumentState DocumentBloc::afterTemplateSync(const DocManagerSynchronizationUpdateEvent& event,
                                              const DocumentState& state) const {
  // The document shown, which the editor may have switched since it opened.
  const Tsid shown = state.document ? idOf(*state.document) : id_;
  if (event.removedTemplateIds.contains(shown)) {
    logger_.info("Current document was deleted, showing error screen");
    DocumentState deleted = stateIn(DocumentMode::error);
    deleted.exception = std::make_shared<const DocumentDeletedException>();
    return deleted;
  }
  if (!state.document || typeOf(*state.document) != DocumentType::free) return state;
  auto found = event.templates.find(shown);
  if (found == event.templates.end() || found->second.name == nameOf(*state.document)) return state;
  return state.copyWith({}, std::optional<OpenDocument>(found->second));
}

}  // namespace veltra::document_manager
