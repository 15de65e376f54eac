#include "veltra/document_manager/document_setup/document_setup_bloc.h"

#include <algorithm>
#include <stdexcept>

#include "veltra/platform/logging/logging.h"

namespace veltra::document_manager {

using platform::async::Future;
using SetupEmit = platform::bloc::Emitter<DocumentSetupState>;
using SetupStateKind = DocumentSetupStateKind;

DocumentType getDocumentType(const SetupDocument& document) { return documentTypeOf(document); }

// ---- the model --------------------------------------------------------------------------------------------------

DMBlocModel DMBlocModel::updateDocument(const SetupDocument& document) const {
  const auto& f = fieldsOf(document);
  if (!f.creationDate) throw std::logic_error("A listed document needs its creation date");
  auto copy = *this;
  copy.cachedDocuments.insert_or_assign(f.id, document);
  copy.documentsMetadata.insert_or_assign(
      f.id, TemplateMetadata{*f.creationDate, f.name.value_or(""), getDocumentType(document)});
  copy.selectedDocumentId = f.id;
  return copy;
}

DMBlocModel DMBlocModel::cacheDocument(const SetupDocument& document) const {
  auto copy = *this;
  copy.cachedDocuments.insert_or_assign(fieldsOf(document).id, document);
  return copy;
}

DMBlocModel DMBlocModel::removeDocumentFromMap(Tsid id) const {
  auto copy = *this;
  copy.cachedDocuments.erase(id);
  copy.documentsMetadata.erase(id);
  if (copy.selectedDocumentId == id) copy.selectedDocumentId.reset();
  return copy;
}

DMBlocModel DMBlocModel::addOrUpdateMetadataFromDocuments(const std::map<Tsid, SetupDocument>& documents) const {
  auto copy = *this;
  for (const auto& [id, document] : documents) {
    const auto& f = fieldsOf(document);
    copy.documentsMetadata.insert_or_assign(
        id, TemplateMetadata{f.creationDate.value_or(core::currentDateTime()), f.name.value_or(""),
                             getDocumentType(document)});
  }
  for (const auto& [id, document] : documents) copy.cachedDocuments.insert_or_assign(id, document);
  return copy;
}

DMBlocModel DMBlocModel::addOrUpdateMetadataFromDocument(const SetupDocument& document) const {
  std::map<Tsid, SetupDocument> one{{fieldsOf(document).id, document}};
  return addOrUpdateMetadataFromDocuments(one);
}

DMBlocModel DMBlocModel::changeDocumentBeingCreated(std::optional<DraftDocument> draft,
                                                    std::optional<ElementContainer> container) const {
  auto copy = *this;
  copy.documentBeingCreated = std::move(draft);
  if (container) copy.containerBeingCreated = std::move(container);
  return copy;
}

DMBlocModel DMBlocModel::changeSelectedDocument(std::optional<Tsid> id, std::optional<Tsid> coordinateId) const {
  auto copy = *this;
  copy.selectedDocumentId = id;
  copy.selectedDocumentArtifactCoordinateId = coordinateId;
  return copy;
}

DMBlocModel DMBlocModel::addDocumentBeingCreatedToMap(Tsid templateId, std::optional<Tsid> coordinateId) const {
  if (!documentBeingCreated) throw std::logic_error("document being created is null");
  const auto now = core::currentDateTime();
  DraftDocument draft = documentBeingCreated->copyWith(templateId, std::nullopt, std::nullopt, now)
                            .updateLogicalPixelsSize();
  if (!draft.type) throw std::logic_error("Document type is null");
  SetupDocument document = *draft.type == DocumentType::form ? SetupDocument(draft.toFormDocument())
                                                              : SetupDocument(draft.toFreeDocument());
  auto copy = *this;
  copy.cachedDocuments.insert_or_assign(templateId, document);
  copy.documentsMetadata.insert_or_assign(templateId, TemplateMetadata{now, draft.name.value_or(""), *draft.type});
  copy.documentBeingCreated.reset();
  copy.containerBeingCreated.reset();
  copy.selectedDocumentId = templateId;
  copy.selectedDocumentArtifactCoordinateId = coordinateId;
  return copy;
}

DMBlocModel DMBlocModel::startedCloningDocument(Tsid id) const {
  auto copy = *this;
  copy.documentBeingDuplicatedId = id;
  return copy;
}

DMBlocModel DMBlocModel::finishedCloningDocument() const {
  auto copy = *this;
  copy.documentBeingDuplicatedId.reset();
  return copy;
}

DMBlocModel DMBlocModel::withoutCreation() const {
  auto copy = *this;
  copy.documentBeingCreated.reset();
  copy.containerBeingCreated.reset();
  return copy;
}

bool DMBlocModel::disableCreationButton() const {
  return !documentBeingCreated || documentBeingCreated->hasEmptyValues();
}

std::optional<DraftDocument> DMBlocModel::currentDocument() const {
  if (documentBeingCreated) return documentBeingCreated;
  if (!selectedDocumentId) return std::nullopt;
  const auto found = cachedDocuments.find(*selectedDocumentId);
  if (found == cachedDocuments.end()) return std::nullopt;
  return toDraft(found->second);
}

std::vector<std::string> DMBlocModel::documentsNames() const {
  std::vector<std::string> out;
  for (const auto& [id, m] : documentsMetadata) out.push_back(m.name);
  return out;
}

std::vector<TemplateListEntry> DMBlocModel::metadataSortedByCreationDate() const {
  std::vector<TemplateListEntry> out;
  out.reserve(documentsMetadata.size());
  for (const auto& [id, m] : documentsMetadata) out.push_back(TemplateListEntry{id, m.name, m.creationDate, m.type});
  const auto earlier = [](const TemplateListEntry& a, const TemplateListEntry& b) {
    return a.creationDate < b.creationDate;
  };
  // Ids grow with time, so the list is mostly in order already; then the sort has nothing to move.
  if (!std::is_sorted(out.begin(), out.end(), earlier)) std::stable_sort(out.begin(), out.end(), earlier);
  return out;
}

// ---- states -------------------------------------------------------------------------------------------------------

DocumentSetupState DocumentSetupState::noDocumentSelected(DMBlocModel model, std::optional<SnackbarMessage> message) {
  return DocumentSetupState{SetupStateKind::noDocumentSelected, std::move(model), std::move(message), false, false};
}

DocumentSetupState DocumentSetupState::documentEdition(DMBlocModel model, std::optional<SnackbarMessage> message) {
  return DocumentSetupState{SetupStateKind::documentEdition, std::move(model), std::move(message), false, false};
}

DocumentSetupState DocumentSetupState::freeDocumentCreated(DMBlocModel model) {
  return DocumentSetupState{SetupStateKind::freeDocumentCreated, std::move(model), std::nullopt, false, false};
}

DocumentSetupState DocumentSetupState::documentCreation(DMBlocModel model, bool disableCreateButton,
                                                        bool savingDocument) {
  return DocumentSetupState{SetupStateKind::documentCreation, std::move(model), std::nullopt, disableCreateButton,
                            savingDocument};
}

const char* DocumentSetupState::typeName() const {
  switch (kind) {
    case SetupStateKind::initial: return "DocumentSetupInitial";
    case SetupStateKind::noDocumentSelected: return "NoDocumentSelected";
    case SetupStateKind::documentEdition: return "DocumentEdition";
    case SetupStateKind::freeDocumentCreated: return "FreeDocumentCreated";
    case SetupStateKind::documentCreation: return "DocumentCreation";
  }
  return "DocumentSetupState";
}

// ---- the snapshot ---------------------------------------------------------------------------------------------------

nlohmann::json DocumentSetupBlocSnapshot::toJson() const {
  nlohmann::json out = nlohmann::json::object();
  if (documentBeingCreated) out["documentBeingCreated"] = documentBeingCreated->toJson();
  if (containerBeingCreated) out["containerBeingCreated"] = containerBeingCreated->toJson();
  if (selectedDocumentId) out["selectedDocumentId"] = selectedDocumentId->toDecimal();
  return out;
}

DocumentSetupBlocSnapshot DocumentSetupBlocSnapshot::fromJson(const nlohmann::json& json) {
  if (!json.is_object()) throw std::invalid_argument("DocumentSetupBlocSnapshot: not an object");
  DocumentSetupBlocSnapshot out;
  auto present = [&](const char* key) { return json.contains(key) && !json[key].is_null(); };
  if (present("documentBeingCreated")) out.documentBeingCreated = DraftDocument::fromJson(json["documentBeingCreated"]);
  if (present("containerBeingCreated")) {
    out.containerBeingCreated = ElementContainer::fromJson(json["containerBeingCreated"]);
  }
  if (present("selectedDocumentId")) {
    const auto& id = json["selectedDocumentId"];
    if (!id.is_string()) throw std::invalid_argument("DocumentSetupBlocSnapshot: selectedDocumentId is not a text");
    const std::string text = id.get<std::string>();
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      throw std::invalid_argument("DocumentSetupBlocSnapshot: selectedDocumentId is not a decimal number");
    }
    out.selectedDocumentId = Tsid::fromDecimal(text);
  }
  return out;
}

// ---- the container ----------------------------------------------------------------------------------------------------

struct DocumentSetupBloc::Shared {
  DocumentSetupBloc* bloc = nullptr;
  std::shared_ptr<DocumentSetupService> service;
  const DocumentSetupTexts* texts = &DocumentSetupTexts::english();
  core::LocationActionsManualPersistenceBroker* broker = nullptr;
  platform::logging::Logger logger{kDocumentSetupBlocLoggerName};
  std::set<Tsid> dataSourcesInProgress;
  platform::bloc::UpdatesUntilClosed templates, dataSources;
  bool followingTemplates = false, followingDataSources = false;
  std::vector<std::string> errors;

  std::optional<DocumentSetupState> current() const {
    if (!bloc || bloc->isClosed()) return std::nullopt;
    return bloc->state();
  }
  SnackbarMessage error(const std::string& text) const { return SnackbarMessage::now(text, core::SnackBarType::error); }
  // The state of the same kind with another model: a creation keeps its flags and drops the message.
  DocumentSetupState stateWith(const DocumentSetupState& state, DMBlocModel model,
                               std::optional<SnackbarMessage> message = std::nullopt) const {
    switch (state.kind) {
      case SetupStateKind::documentCreation: {
        auto copy = state;
        copy.model = std::move(model);
        copy.snackbarMessage.reset();
        return copy;
      }
      case SetupStateKind::noDocumentSelected: return DocumentSetupState::noDocumentSelected(std::move(model), std::move(message));
      case SetupStateKind::documentEdition:
      case SetupStateKind::freeDocumentCreated: return DocumentSetupState::documentEdition(std::move(model), std::move(message));
      case SetupStateKind::initial: break;
    }
    throw std::logic_error("_stateWith: the setup state went back to its initial one");
  }
  // A failure the user reads in whatever state the home is in now.
  void tell(SetupEmit& emit, const std::string& text) const {
    auto now = current();
    if (!now) return;
    if (now->kind == SetupStateKind::initial) {
      emit(DocumentSetupState::noDocumentSelected(now->model, error(text)));
      return;
    }
    if (now->isCreation()) {
      auto copy = *now;
      copy.snackbarMessage = error(text);
      emit(copy);
      return;
    }
    emit(stateWith(*now, now->model, error(text)));
  }
};

namespace {

using SetupShared = std::shared_ptr<DocumentSetupBloc::Shared>;

std::string what(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

std::optional<Tsid> rootContainerOf(const SetupDocument& document) {
  if (const auto* free = std::get_if<FreeDocument>(&document)) return free->rootContainerId;
  if (const auto* draft = std::get_if<DraftDocument>(&document)) return draft->rootContainerId;
  return std::nullopt;
}

// The document, of the same kind, with the data source added or replaced and without the data views named.
SetupDocument withDataSource(const SetupDocument& document, const DMDataSource& dataSource,
                             const std::vector<Tsid>& removedDataViews = {}) {
  if (const auto* free = std::get_if<FreeDocument>(&document)) {
    return free->addOrUpdateDMDataSource(dataSource).removeDMDataViews(removedDataViews);
  }
  if (const auto* draft = std::get_if<DraftDocument>(&document)) {
    return draft->addOrUpdateDMDataSource(dataSource).removeDMDataViews(removedDataViews);
  }
  auto form = std::get<FormDocument>(document);
  form.dmDataSource = dataSource;
  return form;
}

SetupDocument withoutDataSource(const SetupDocument& document, Tsid dataSourceId) {
  if (const auto* free = std::get_if<FreeDocument>(&document)) return free->removeDMDataSource(dataSourceId);
  if (const auto* draft = std::get_if<DraftDocument>(&document)) return draft->removeDMDataSource(dataSourceId);
  return document;
}

SetupDocument withDataSources(const SetupDocument& document, const OrderedMap<DMDataSource>& dataSources) {
  if (const auto* free = std::get_if<FreeDocument>(&document)) {
    return free->copyWith(std::nullopt, std::nullopt, std::nullopt, dataSources);
  }
  if (const auto* draft = std::get_if<DraftDocument>(&document)) {
    return draft->copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                           std::nullopt, std::nullopt, std::nullopt, dataSources);
  }
  auto form = std::get<FormDocument>(document);
  if (!dataSources.keys().empty()) form.dmDataSource = dataSources.at(dataSources.keys().front());
  return form;
}

SetupDocument renamed(const SetupDocument& document, const std::string& name) {
  return std::visit([&](const auto& d) { return SetupDocument(d.updateName(name)); }, document);
}

const SetupDocument* cachedOf(const DMBlocModel& model, Tsid id) {
  const auto found = model.cachedDocuments.find(id);
  return found == model.cachedDocuments.end() ? nullptr : &found->second;
}

Future<std::optional<Tsid>> coordinateOf(SetupShared s, Tsid id, std::string typeName) {
  if (typeName.empty()) co_return std::nullopt;
  co_return co_await s->service->getCoordinateIdByArtifactId(id, typeName);
}

Future<void> onInitialize(SetupShared s, SetupEmit emit) {
  std::map<Tsid, TemplateMetadata> metadata;
  try {
    metadata = co_await s->service->getActiveTemplatesMetadata();
  } catch (...) {
    s->logger.severe("DocumentSetupInitialize: error loading the templates", what(std::current_exception()));
    s->tell(emit, s->texts->operationFailed);
    co_return;
  }
  auto now = s->current();
  if (!now) co_return;
  DMBlocModel model;
  model.documentsMetadata = std::move(metadata);
  model.selectedDocumentId = now->model.selectedDocumentId;
  model.documentBeingCreated = now->model.documentBeingCreated;
  model.containerBeingCreated = now->model.containerBeingCreated;
  if (model.documentBeingCreated) {
    const bool empty = model.documentBeingCreated->hasEmptyValues();
    emit(DocumentSetupState::documentCreation(std::move(model), empty, false));
    co_return;
  }
  const auto restored = model.selectedDocumentId;
  const bool listed = restored && model.documentsMetadata.contains(*restored);
  if (restored && !listed) model.selectedDocumentId.reset();
  emit(DocumentSetupState::noDocumentSelected(std::move(model)));
  // A selection restored from another window opens the same template here.
  if (listed) s->bloc->add<DocumentPreview>(*restored);
}

Future<void> onStartCreation(SetupShared s, SetupEmit emit) {
  auto state = s->current();
  if (!state) co_return;
  if (state->kind == SetupStateKind::initial) {
    s->logger.severe("StartDocumentCreation: called in initial state ");
    co_return;
  }
  const std::string prefix = s->texts->newTemplatePrefix;
  std::int64_t number = 1;
  try {
    number = co_await s->service->getNextTemplateNumber(prefix);
  } catch (...) {
    s->logger.severe("StartDocumentCreation: error numbering the template", what(std::current_exception()));
    s->tell(emit, s->texts->operationFailed);
    co_return;
  }
  auto now = s->current();
  if (!now) co_return;
  auto model = now->model.changeSelectedDocument(std::nullopt);
  model.documentBeingCreated = DraftDocument::init(newLocalTsid(), prefix + " " + std::to_string(number));
  emit(DocumentSetupState::documentCreation(std::move(model), true, false));
}

Future<void> onPreview(SetupShared s, Tsid id, SetupEmit emit) {
  auto state = s->current();
  if (!state) co_return;
  std::optional<SetupDocument> document;
  if (const auto* cached = cachedOf(state->model, id)) document = *cached;
  try {
    if (!document) {
      const auto entry = state->model.documentsMetadata.find(id);
      if (entry == state->model.documentsMetadata.end()) {
        s->logger.severe("DocumentPreview: Document metadata not found");
        co_return;
      }
      const DocumentType type = entry->second.type;
      auto loaded = co_await s->service->getActiveDocumentForSetupById(id, type);
      if (!loaded.document) {
        s->logger.severe("DocumentPreview: Document not found");
        if (loaded.errorMessage) s->tell(emit, *loaded.errorMessage);
        co_return;
      }
      document = std::move(loaded.document);
    }
    const std::string typeName = artifactTypeNameOf(*document);
    if (typeName.empty()) s->logger.warning("Unknown document type: " + documentKindName(*document));
    const auto coordinate = co_await coordinateOf(s, id, typeName);
    auto now = s->current();
    if (!now) co_return;
    auto model = now->model.cacheDocument(*document).changeSelectedDocument(id, coordinate);
    model.documentBeingCreated.reset();
    emit(DocumentSetupState::documentEdition(std::move(model)));
  } catch (...) {
    s->logger.severe("DocumentPreview: error loading the template", what(std::current_exception()));
    s->tell(emit, s->texts->operationFailed);
  }
}

Future<void> onReload(SetupShared s, SetupEmit emit) {
  auto state = s->current();
  if (!state) co_return;
  const auto current = state->model.currentDocument();
  if (!current) {
    s->logger.severe("No model selected");
    co_return;
  }
  try {
    auto loaded = co_await s->service->getActiveDocumentForSetupById(current->id, current->type.value_or(DocumentType::free));
    if (!loaded.document) {
      s->logger.severe("Document not found");
      co_return;
    }
    const std::string typeName = artifactTypeNameOf(*loaded.document);
    const auto coordinate = co_await coordinateOf(s, current->id, typeName);
    auto now = s->current();
    if (!now) co_return;
    auto model = now->model.updateDocument(*loaded.document).changeSelectedDocument(current->id, coordinate);
    model.documentBeingCreated.reset();
    emit(DocumentSetupState::documentEdition(std::move(model)));
  } catch (...) {
    s->logger.severe("GetCurrentDocumentFromDb: error loading the template", what(std::current_exception()));
    s->tell(emit, s->texts->operationFailed);
  }
}

void onUpdateDraft(const SetupShared& s, DraftDocument draft, SetupEmit& emit) {
  auto state = s->current();
  if (!state) return;
  auto model = state->model;
  const auto& previous = model.documentBeingCreated;
  if (previous && previous->type && draft.type && *previous->type != *draft.type) {
    draft = draft.copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                           std::nullopt, std::nullopt, std::nullopt, OrderedMap<DMDataSource>{},
                           OrderedMap<DMDataView>{});
  }
  if (draft.type == DocumentType::free && !model.containerBeingCreated) {
    auto container = ElementContainer::init();
    draft = draft.copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                           std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, container.id);
    model.containerBeingCreated = container;
  }
  const bool empty = draft.hasEmptyValues();
  model.documentBeingCreated = std::move(draft);
  emit(DocumentSetupState::documentCreation(std::move(model), empty, false));
}

void onUpdateName(const SetupShared& s, const std::string& name, SetupEmit& emit) {
  auto state = s->current();
  if (!state) return;
  const auto current = state->model.currentDocument();
  if (!current) return;
  if (state->isCreation()) {
    auto copy = *state;
    copy.model.documentBeingCreated = current->updateName(name);
    copy.disableCreateButton = copy.model.documentBeingCreated->hasEmptyValues();
    emit(copy);
    return;
  }
  if (!state->isEdition()) return;
  const auto* cached = cachedOf(state->model, current->id);
  if (!cached) return;
  emit(DocumentSetupState::documentEdition(state->model.updateDocument(renamed(*cached, name))));
}

Future<void> submitPending(SetupShared s, std::string action, Tsid coordinate, std::optional<SnackbarMessage>* failed) {
  try {
    core::SubmitPendingSelectionsEvent event{coordinate, action};
    co_await s->broker->publish(event);
  } catch (...) {
    s->logger.severe("Error submitting pending selections for locations", what(std::current_exception()));
    *failed = s->error(s->texts->instantiationFailed);
  }
}

Future<void> onCreate(SetupShared s, CreateDocument event, SetupEmit emit) {
  auto state = s->current();
  if (!state) co_return;
  // Every stop before the template is stored gives the button back and tells why.
  auto stop = [s, &emit](const std::string& log) {
    s->logger.severe(log);
    auto now = s->current();
    if (!now || !now->isCreation()) return;
    auto copy = *now;
    copy.savingDocument = false;
    copy.disableCreateButton = now->model.disableCreationButton();
    copy.snackbarMessage = s->error(s->texts->createFailed);
    emit(copy);
  };
  const auto draft = state->model.documentBeingCreated;
  if (!draft) {
    stop("CreateDocument: no document being created");
    co_return;
  }
  if (!draft->type) {
    stop("CreateDocument: document type is required");
    co_return;
  }
  if (state->isCreation()) {
    auto saving = *state;
    saving.savingDocument = true;
    saving.snackbarMessage.reset();
    emit(saving);
  }
  const bool free = *draft->type == DocumentType::free;
  std::optional<Tsid> templateId;
  std::optional<Tsid> storedRoot;
  try {
    if (free) {
      const auto pending = state->model.containerBeingCreated;
      if (!pending) {
        stop("CreateDocument: container is required for FreeDocument");
        co_return;
      }
      const Tsid id = co_await s->service->getPersistenceId();
      const Tsid rootId = co_await s->service->getPersistenceId();
      FreeDocument document = draft->copyWith(id, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                              std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, rootId)
                                  .toFreeDocument();
      document.locked = true;
      ElementContainer root;
      root.id = rootId;
      root.type = pending->type;
      root.childObjects = pending->childObjects;
      root.rect = pending->rect;
      SetupDocument stored = document;
      std::optional<ElementContainer> container = root;
      templateId = co_await s->service->createTemplate(stored, container, std::nullopt, std::nullopt);
      if (!templateId) {
        stop("CreateDocument: the template was not stored");
        co_return;
      }
      storedRoot = rootId;
      for (const auto& dataSource : document.dmDataSources.values()) {
        co_await s->service->createDMDataSource(dataSource, *templateId);
      }
    } else {
      if (!event.selectedColumns || event.selectedColumns->empty()) {
        stop("CreateDocument: selectedColumns is required for FormDocument");
        co_return;
      }
      SetupDocument form = draft->toFormDocument();
      std::optional<FormVirtualColumnsByTable> virtuals = event.virtualColumns.value_or(FormVirtualColumnsByTable{});
      std::optional<ElementContainer> none;
      templateId = co_await s->service->createTemplate(form, none, event.selectedColumns, virtuals);
      if (!templateId) {
        stop("Failed to create template");
        co_return;
      }
    }
  } catch (...) {
    stop(std::string("CreateDocument: error storing the template: ") + what(std::current_exception()));
    co_return;
  }
  std::optional<SnackbarMessage> failed;
  std::optional<Tsid> coordinate;
  try {
    coordinate = co_await coordinateOf(s, *templateId, free ? kFreeTemplateArtifactType : kFormTemplateArtifactType);
  } catch (...) {
    s->logger.severe("CreateDocument: error reading the template's coordinate", what(std::current_exception()));
  }
  if (coordinate) co_await submitPending(s, free ? "instantiate" : "instantiateOrOpen", *coordinate, &failed);
  auto now = s->current();
  if (!now) co_return;
  auto model = now->model;
  // The cached copy names the root container the template was stored with.
  if (storedRoot && model.documentBeingCreated) {
    model.documentBeingCreated = model.documentBeingCreated->copyWith(
        std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
        std::nullopt, std::nullopt, std::nullopt, *storedRoot);
  }
  if (!model.documentBeingCreated) model.documentBeingCreated = draft;
  model = model.addDocumentBeingCreatedToMap(*templateId, coordinate);
  if (free) {
    auto created = DocumentSetupState::freeDocumentCreated(std::move(model));
    created.snackbarMessage = failed;
    emit(created);
  } else {
    emit(DocumentSetupState::documentEdition(std::move(model), failed));
  }
}

void onCancel(const SetupShared& s, SetupEmit& emit) {
  auto state = s->current();
  if (!state) return;
  emit(DocumentSetupState::noDocumentSelected(state->model.changeSelectedDocument(std::nullopt).withoutCreation()));
}

Future<void> onDelete(SetupShared s, Tsid id, SetupEmit emit) {
  auto state = s->current();
  if (!state) co_return;
  const auto entry = state->model.documentsMetadata.find(id);
  const DocumentType type =
      entry != state->model.documentsMetadata.end() && entry->second.type == DocumentType::form ? DocumentType::form
                                                                                               : DocumentType::free;
  bool allowed = false;
  try {
    allowed = co_await s->service->mayEdit(id, type);
  } catch (...) {
    s->logger.severe("DeleteDocument: error reading the permissions", what(std::current_exception()));
  }
  if (!allowed) {
    s->tell(emit, s->texts->noEditPermission);
    co_return;
  }
  auto before = s->current();
  if (!before) co_return;
  std::optional<TemplateMetadata> listed;
  if (auto found = before->model.documentsMetadata.find(id); found != before->model.documentsMetadata.end()) {
    listed = found->second;
  }
  std::optional<SetupDocument> cached;
  if (const auto* c = cachedOf(before->model, id)) cached = *c;
  emit(DocumentSetupState::noDocumentSelected(before->model.removeDocumentFromMap(id)));
  bool deleted = false;
  try {
    deleted = co_await s->service->deleteTemplate(type, id);
  } catch (...) {
    s->logger.severe("DeleteDocument: error deleting the template", what(std::current_exception()));
  }
  if (deleted) co_return;
  // Not deleted: the template comes back to the list and the user is told.
  auto now = s->current();
  if (!now || now->kind == SetupStateKind::initial) co_return;
  auto model = now->model;
  if (listed) model.documentsMetadata.insert_or_assign(id, *listed);
  if (cached) model.cachedDocuments.insert_or_assign(id, *cached);
  emit(s->stateWith(*now, std::move(model), s->error(s->texts->deleteFailed)));
}

Future<void> onClone(SetupShared s, Tsid id, SetupEmit emit) {
  auto state = s->current();
  if (!state) co_return;
  const auto entry = state->model.documentsMetadata.find(id);
  if (entry == state->model.documentsMetadata.end()) {
    s->logger.severe("CloneDocument: Document metadata not found");
    co_return;
  }
  const TemplateMetadata source = entry->second;
  auto sameKind = [](const DocumentSetupState& st, DMBlocModel model, std::optional<SnackbarMessage> message) {
    return st.isEdition() ? DocumentSetupState::documentEdition(std::move(model), std::move(message))
                          : DocumentSetupState::noDocumentSelected(std::move(model), std::move(message));
  };
  emit(sameKind(*state, state->model.startedCloningDocument(id), std::nullopt));
  try {
    const Tsid copyId = co_await s->service->cloneTemplate(id, source.type);
    auto loaded = co_await s->service->getActiveDocumentForSetupById(copyId, DocumentType::free);
    if (!loaded.document) throw std::runtime_error("the copy was not found");
    // The copy is the selected template: its own places, never those of the template selected before.
    const auto coordinate = co_await coordinateOf(s, copyId, artifactTypeNameOf(*loaded.document));
    auto now = s->current();
    if (!now) co_return;
    const std::string copyName = fieldsOf(*loaded.document).name.value_or("");
    const auto message = SnackbarMessage::now(
        s->texts->duplicatedPrefix + source.name + s->texts->duplicatedAs + "\"" + copyName + "\".",
        core::SnackBarType::success);
    emit(DocumentSetupState::documentEdition(
        now->model.updateDocument(*loaded.document).changeSelectedDocument(copyId, coordinate), message));
  } catch (...) {
    s->logger.severe("CloneDocument: Error cloning template", what(std::current_exception()));
    if (auto now = s->current(); now && now->kind != SetupStateKind::initial) {
      emit(sameKind(*now, now->model, s->error(s->texts->duplicateFailed)));
    }
  }
  auto now = s->current();
  if (!now || now->kind == SetupStateKind::initial) co_return;
  if (now->isCreation()) {
    emit(s->stateWith(*now, now->model.finishedCloningDocument()));
  } else {
    emit(sameKind(*now, now->model.finishedCloningDocument(), std::nullopt));
  }
}

Future<bool> allowedToEdit(SetupShared s, DraftDocument document, SetupEmit emit) {
  bool allowed = false;
  try {
    allowed = co_await s->service->mayEdit(document.id, document.type.value_or(DocumentType::free));
  } catch (...) {
    s->logger.severe("Error reading the permissions", what(std::current_exception()));
  }
  if (!allowed) s->tell(emit, s->texts->noEditPermission);
  co_return allowed;
}

Future<void> onCreateOrUpdateDataSource(SetupShared s, CreateOrUpdateSetupDMDataSource event, SetupEmit emit) {
  if (!event.rootTableId) co_return;
  DMDataSource dataSource;
  try {
    if (event.dsId) {
      dataSource.id = *event.dsId;
    } else {
      dataSource.id = co_await s->service->getPersistenceId();
    }
  } catch (...) {
    s->logger.severe("CreateOrUpdateDMDataSource: no identifier", what(std::current_exception()));
    s->tell(emit, s->texts->operationFailed);
    co_return;
  }
  dataSource.name = event.name;
  dataSource.numberOfTables = static_cast<std::int64_t>(event.tableList.size());
  dataSource.tables = event.tableList;
  dataSource.sourceName = event.moduleDSName;
  dataSource.mainTable = *event.rootTableId;
  auto state = s->current();
  if (!state) co_return;
  if (state->isCreation()) {
    if (!state->model.documentBeingCreated) co_return;
    auto copy = *state;
    copy.model.documentBeingCreated = state->model.documentBeingCreated->addOrUpdateDMDataSource(dataSource);
    copy.disableCreateButton = copy.model.documentBeingCreated->hasEmptyValues();
    copy.snackbarMessage.reset();
    emit(copy);
    co_return;
  }
  if (!state->isEdition()) co_return;
  const auto current = state->model.currentDocument();
  if (!current) co_return;
  const Tsid documentId = current->id;
  if (event.dsId && !current->dmDataSources.contains(*event.dsId)) {
    s->logger.severe("Data Source not found in Document Edition");
    co_return;
  }
  if (event.dsId && s->dataSourcesInProgress.contains(*event.dsId)) co_return;
  if (event.dsId) s->dataSourcesInProgress.insert(*event.dsId);
  const bool allowed = co_await allowedToEdit(s, *current, emit);
  if (!allowed) {
    if (event.dsId) s->dataSourcesInProgress.erase(*event.dsId);
    co_return;
  }
  try {
    if (!event.dsId) {
      const bool stored = co_await s->service->createDMDataSource(dataSource, documentId);
      if (!stored) throw std::runtime_error("the data source was not stored");
      auto now = s->current();
      if (!now) co_return;
      const auto* cached = cachedOf(now->model, documentId);
      if (!cached) co_return;
      emit(DocumentSetupState::documentEdition(now->model.updateDocument(withDataSource(*cached, dataSource))));
      co_return;
    }
    co_await s->service->updateDMDataSource(dataSource, documentId);
    std::vector<Tsid> removedViews;
    auto now = s->current();
    const SetupDocument* before = now ? cachedOf(now->model, documentId) : nullptr;
    if (before) {
      if (const auto root = rootContainerOf(*before)) {
        auto removed = co_await s->service->removeDMDataViewByDMDataSourceIdIfTablesMismatch(*root, dataSource);
        if (removed) removedViews = removed->deletedDMDataViewIds;
      }
    }
    now = s->current();
    if (now) {
      if (const auto* cached = cachedOf(now->model, documentId)) {
        emit(s->stateWith(*now, now->model.cacheDocument(withDataSource(*cached, dataSource, removedViews))));
      }
    }
  } catch (...) {
    s->logger.severe("CreateOrUpdateDMDataSource: error editing the data source", what(std::current_exception()));
    if (auto now = s->current(); now && now->kind != SetupStateKind::initial) {
      emit(s->stateWith(*now, now->model, s->error(s->texts->operationFailed)));
    }
  }
  if (event.dsId) s->dataSourcesInProgress.erase(*event.dsId);
}

Future<void> onDeleteDataSource(SetupShared s, Tsid dsId, SetupEmit emit) {
  auto state = s->current();
  if (!state) co_return;
  if (state->isCreation()) {
    const auto& draft = state->model.documentBeingCreated;
    if (!draft || !draft->dmDataSources.contains(dsId)) {
      s->logger.severe("Data Source not found in Document Creation");
      co_return;
    }
    auto model = state->model;
    model.documentBeingCreated = draft->removeDMDataSource(dsId);
    const bool disabled = model.disableCreationButton();
    emit(DocumentSetupState::documentCreation(std::move(model), disabled, false));
    co_return;
  }
  if (!state->isEdition()) {
    s->logger.severe(std::string("Delete DM Data Source: called in wrong state ") + state->typeName());
    co_return;
  }
  const auto current = state->model.currentDocument();
  if (!current) {
    s->logger.severe("DeleteDMDataSource: Unsupported document type");
    co_return;
  }
  if (!current->dmDataSources.contains(dsId)) {
    s->logger.severe("Data Source not found in Document Edition");
    co_return;
  }
  if (s->dataSourcesInProgress.contains(dsId)) co_return;
  s->dataSourcesInProgress.insert(dsId);
  const DraftDocument document = *current;
  const bool allowed = co_await allowedToEdit(s, document, emit);
  if (!allowed) {
    s->dataSourcesInProgress.erase(dsId);
    co_return;
  }
  bool deleted = false;
  try {
    const Tsid root = document.rootContainerId.value_or(document.id);
    deleted = (co_await s->service->deleteDMDataSource(dsId, root)).value_or(false);
  } catch (...) {
    s->logger.severe("DeleteDMDataSource: error deleting the data source", what(std::current_exception()));
  }
  s->dataSourcesInProgress.erase(dsId);
  auto now = s->current();
  if (!now || now->kind == SetupStateKind::initial) co_return;
  if (!deleted) {
    emit(s->stateWith(*now, now->model, s->error(s->texts->operationFailed)));
    co_return;
  }
  if (const auto* cached = cachedOf(now->model, document.id)) {
    emit(s->stateWith(*now, now->model.cacheDocument(withoutDataSource(*cached, dsId))));
    co_return;
  }
  // Not cached (a restored selection): the stored template is read again; the removal itself succeeded.
  try {
    auto loaded = co_await s->service->getActiveDocumentForSetupById(document.id, document.type.value_or(DocumentType::free));
    now = s->current();
    if (now && now->kind != SetupStateKind::initial && loaded.document) {
      emit(s->stateWith(*now, now->model.cacheDocument(*loaded.document)));
    }
  } catch (...) {
    s->logger.severe("DeleteDMDataSource: error reloading the template", what(std::current_exception()));
  }
}

void onTemplatesUpdate(const SetupShared& s, const DocManagerSynchronizationUpdateEvent& update, SetupEmit& emit) {
  auto state = s->current();
  if (!state) return;
  if (state->kind == SetupStateKind::initial) {
    s->logger.severe("ActivateAutomaticUIUpdates: called in initial state ");
    return;
  }
  if (state->isCreation()) return;
  if (update.updatedElementType != DocManagerUpdatedElement::templates &&
      update.updatedElementType != DocManagerUpdatedElement::all) {
    // Another kind of change does not concern the list; following goes on.
    s->logger.warning("Updated element not supported for document setup bloc.");
    return;
  }
  std::map<Tsid, SetupDocument> templates;
  for (const auto& [id, document] : update.templates) {
    if (document.artifactType == FreeDocumentArtifactType::template_) templates.emplace(id, document);
  }
  auto model = state->model.addOrUpdateMetadataFromDocuments(templates);
  for (Tsid id : update.removedTemplateIds) model = model.removeDocumentFromMap(id);
  if (state->kind == SetupStateKind::noDocumentSelected) {
    if (model.documentsMetadata != state->model.documentsMetadata) {
      emit(DocumentSetupState::noDocumentSelected(std::move(model)));
    }
    return;
  }
  const auto openId = state->model.selectedDocumentId;
  auto idsOf = [](const DMBlocModel& m) {
    std::vector<Tsid> ids;
    for (const auto& [id, entry] : m.documentsMetadata) ids.push_back(id);
    return ids;
  };
  if (model.documentsNames() == state->model.documentsNames() && idsOf(model) == idsOf(state->model)) {
    model = state->model;
  }
  if (openId) {
    if (auto open = update.templates.find(*openId); open != update.templates.end()) {
      model = model.addOrUpdateMetadataFromDocument(open->second);
    }
  }
  if (openId && update.removedTemplateIds.contains(*openId)) {
    // The open template is gone: the home goes back to the invitation and says why.
    model = model.removeDocumentFromMap(*openId).changeSelectedDocument(std::nullopt);
    emit(DocumentSetupState::noDocumentSelected(
        std::move(model), SnackbarMessage::now(s->texts->selectedDeleted, core::SnackBarType::info)));
    return;
  }
  emit(DocumentSetupState::documentEdition(std::move(model)));
}

void onDataSourcesUpdate(const SetupShared& s, const DocManagerSynchronizationUpdateEvent& update, SetupEmit& emit) {
  auto state = s->current();
  if (!state) return;
  if (state->kind == SetupStateKind::initial) {
    s->logger.severe("ActivateAutomaticUIUpdates: called in initial state ");
    return;
  }
  if (!state->isEdition()) return;
  const auto current = state->model.currentDocument();
  if (!current) return;
  const auto found = update.dmDataSourcesByDocumentId.find(current->id);
  if (found == update.dmDataSourcesByDocumentId.end()) return;
  const auto* cached = cachedOf(state->model, current->id);
  if (!cached) return;
  emit(DocumentSetupState::documentEdition(state->model.updateDocument(withDataSources(*cached, found->second))));
}

Future<void> follow(SetupShared s, bool templates, SetupEmit emit) {
  auto& following = templates ? s->templates : s->dataSources;
  const auto feature = templates ? DocManagerFeatures::templates : DocManagerFeatures::dmDataSources;
  DocumentSetupService::SyncStream stream;
  try {
    s->service->initSynchronizationEventListenersForFeature(feature);
    (templates ? s->followingTemplates : s->followingDataSources) = true;
    stream = templates ? s->service->templatetUIStream() : s->service->dmDataSourceUIStream();
  } catch (...) {
    s->logger.severe("ActivateAutomaticUIUpdates: the updates cannot be followed", what(std::current_exception()));
    co_return;
  }
  std::weak_ptr<DocumentSetupBloc::Shared> weak = s;
  auto subscription = stream.listen(
      [weak, templates, emit](DocManagerSynchronizationUpdateEvent update) mutable {
        auto shared = weak.lock();
        if (!shared) return;
        try {
          if (templates) {
            onTemplatesUpdate(shared, update, emit);
          } else {
            onDataSourcesUpdate(shared, update, emit);
          }
        } catch (...) {
          shared->logger.severe("ActivateAutomaticUIUpdates: error applying an update", what(std::current_exception()));
        }
      },
      [weak](std::exception_ptr error) {
        if (auto shared = weak.lock()) shared->logger.severe("ActivateAutomaticUIUpdates: stream error", what(error));
      });
  co_await following.follow(std::move(subscription));
}

}  // namespace

DocumentSetupBloc::DocumentSetupBloc(std::shared_ptr<DocumentSetupService> service, core::Locale locale,
                                     std::shared_ptr<platform::bloc::HydratedStorage> storage,
                                     core::LocationActionsManualPersistenceBroker& broker)
    : Hydrated(storage ? std::move(storage) : std::make_shared<platform::bloc::MemoryHydratedStorage>(),
               DocumentSetupState::initial()),
      shared_(std::make_shared<Shared>()) {
  shared_->bloc = this;
  shared_->service = std::move(service);
  shared_->texts = &DocumentSetupTexts::forLocale(locale);
  shared_->broker = &broker;
  hydrate();
  using platform::bloc::Transformer;
  auto s = shared_;
  on<DocumentSetupInitialize>([s](const DocumentSetupInitialize&, SetupEmit& emit) { return onInitialize(s, emit); });
  on<StartDocumentCreation>([s](const StartDocumentCreation&, SetupEmit& emit) { return onStartCreation(s, emit); });
  on<DocumentPreview>([s](const DocumentPreview& e, SetupEmit& emit) { return onPreview(s, e.id, emit); });
  on<GetCurrentDocumentFromDb>([s](const GetCurrentDocumentFromDb&, SetupEmit& emit) { return onReload(s, emit); });
  on<CreateDocument>([s](const CreateDocument& e, SetupEmit& emit) { return onCreate(s, e, emit); });
  onSync<CancelDocumentCreation>([s](const CancelDocumentCreation&, SetupEmit& emit) { onCancel(s, emit); });
  onSync<UpdateDocumentBeingCreated>(
      [s](const UpdateDocumentBeingCreated& e, SetupEmit& emit) { onUpdateDraft(s, e.document, emit); },
      Transformer::restartable);
  onSync<UpdateDocumentName>([s](const UpdateDocumentName& e, SetupEmit& emit) { onUpdateName(s, e.name, emit); },
                             Transformer::restartable);
  on<DeleteDocument>([s](const DeleteDocument& e, SetupEmit& emit) { return onDelete(s, e.id, emit); });
  on<CloneDocument>([s](const CloneDocument& e, SetupEmit& emit) { return onClone(s, e.id, emit); });
  on<CreateOrUpdateSetupDMDataSource>(
      [s](const CreateOrUpdateSetupDMDataSource& e, SetupEmit& emit) { return onCreateOrUpdateDataSource(s, e, emit); });
  on<DeleteSetupDMDataSource>([s](const DeleteSetupDMDataSource& e, SetupEmit& emit) { return onDeleteDataSource(s, e.dsId, emit); });
  on<ActivateDocumentAutomaticUIUpdates>(
      [s](const ActivateDocumentAutomaticUIUpdates&, SetupEmit& emit) { return follow(s, true, emit); });
  on<ActivateDMDataSourcesAutomaticUIUpdates>(
      [s](const ActivateDMDataSourcesAutomaticUIUpdates&, SetupEmit& emit) { return follow(s, false, emit); });
  onSync<EmitSnackbarMessage>([s](const EmitSnackbarMessage& e, SetupEmit& emit) {
    auto state = s->current();
    if (state && state->isEdition()) emit(DocumentSetupState::documentEdition(state->model, e.message));
  });
}

DocumentSetupBloc::~DocumentSetupBloc() {
  shared_->templates.end();
  shared_->dataSources.end();
  if (shared_->followingTemplates) {
    shared_->service->closeSynchronizationEventListenersForFeature(DocManagerFeatures::templates);
  }
  if (shared_->followingDataSources) {
    shared_->service->closeSynchronizationEventListenersForFeature(DocManagerFeatures::dmDataSources);
  }
  shared_->bloc = nullptr;
}

std::optional<nlohmann::json> DocumentSetupBloc::toJson(const DocumentSetupState& state) const {
  DocumentSetupBlocSnapshot snapshot{state.model.documentBeingCreated, state.model.containerBeingCreated,
                                     state.model.selectedDocumentId};
  if (snapshot.isEmpty()) return std::nullopt;
  return snapshot.toJson();
}

std::optional<DocumentSetupState> DocumentSetupBloc::fromJson(const nlohmann::json& json) const {
  DocumentSetupBlocSnapshot snapshot;
  try {
    snapshot = DocumentSetupBlocSnapshot::fromJson(json);
  } catch (const std::exception& e) {
    shared_->logger.warning("DocumentSetupBlocSnapshot: the saved state does not read", std::string(e.what()));
    return std::nullopt;
  }
  if (!snapshot.documentBeingCreated && !snapshot.containerBeingCreated && !snapshot.selectedDocumentId) {
    return std::nullopt;
  }
  DMBlocModel model;
  model.selectedDocumentId = snapshot.selectedDocumentId;
  model.documentBeingCreated = snapshot.documentBeingCreated;
  model.containerBeingCreated = snapshot.containerBeingCreated;
  if (model.documentBeingCreated) {
    const bool empty = model.documentBeingCreated->hasEmptyValues();
    return DocumentSetupState::documentCreation(std::move(model), empty, false);
  }
  return DocumentSetupState::noDocumentSelected(std::move(model));
}

void DocumentSetupBloc::onStateChanged(const DocumentSetupState& state) {
  Hydrated::onStateChanged(state);
  // A state with nothing to carry over leaves no older snapshot behind.
  if (!toJson(state)) clearStorage().ignore();
}

Future<void> DocumentSetupBloc::close() {
  if (isClosed()) return Future<void>::value();
  shared_->templates.end();
  shared_->dataSources.end();
  if (shared_->followingTemplates) {
    shared_->followingTemplates = false;
    shared_->service->closeSynchronizationEventListenersForFeature(DocManagerFeatures::templates);
  }
  if (shared_->followingDataSources) {
    shared_->followingDataSources = false;
    shared_->service->closeSynchronizationEventListenersForFeature(DocManagerFeatures::dmDataSources);
  }
  clearStorage().ignore();
  shared_->bloc = nullptr;
  return Hydrated::close();
}

const DocumentSetupTexts& DocumentSetupBloc::texts() const { return *shared_->texts; }

const std::shared_ptr<DocumentSetupService>& DocumentSetupBloc::service() const { return shared_->service; }

std::vector<std::string> DocumentSetupBloc::uncaughtErrors() const { return shared_->errors; }

void DocumentSetupBloc::onError(std::exception_ptr error) {
  const std::string text = what(error);
  shared_->errors.push_back(text);
  shared_->logger.severe("DocumentSetupBloc: unhandled error", text);
}

}  // namespace veltra::document_manager
