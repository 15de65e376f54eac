#include "veltra/dossier/create_folder_bloc.h"

#include <algorithm>

#include "veltra/core/shared/utils/extensions/string_extension.h"
#include "create_folder/folder_editor_support.h"

namespace veltra::dossier::create_folder {

using platform::async::Future;
using persistence::TreeHierarchyNodeViolations;
using persistence::TreeHierarchyNodeViolationsTypes;
using CreateFolderEmit = platform::bloc::Emitter<CreateFolderState>;

std::string modeName(CreateFolderMode mode) { return mode == CreateFolderMode::edit ? "edit" : "create"; }

const std::string& headerTitle(CreateFolderMode mode, const DossierEditorTexts& texts) {
  return mode == CreateFolderMode::edit ? texts.editFolder : texts.createFolder;
}

const std::string& primaryButtonText(CreateFolderMode mode, const DossierEditorTexts& texts) {
  return mode == CreateFolderMode::edit ? texts.save : texts.create;
}

std::string trimmedFolderName(const std::string& text) {
  const char* space = " \t\n\r\f\v";
  auto first = text.find_first_not_of(space);
  if (first == std::string::npos) return "";
  auto last = text.find_last_not_of(space);
  return text.substr(first, last - first + 1);
}

bool canSubmitFolderName(const std::string& text, const std::optional<std::string>& currentName) {
  auto name = trimmedFolderName(text);
  return !name.empty() && name != currentName;
}

CreateFolderBlocModel CreateFolderBlocModel::copyWith(std::optional<std::vector<std::string>> names,
                                                      std::optional<core::Wrapped<std::string>> error) const {
  CreateFolderBlocModel copy = *this;
  if (names) copy.foldersNamesInSameLevel = std::move(*names);
  copy.createFolderError = core::applyWrapped(error, createFolderError);
  return copy;
}

bool CreateFolderBlocModel::nameIsTaken(const std::string& name) const {
  const auto wanted = core::normalize(name);
  return std::any_of(foldersNamesInSameLevel.begin(), foldersNamesInSameLevel.end(),
                     [&](const std::string& n) { return core::normalize(n) == wanted; });
}

std::optional<CreateFolderBlocModel> CreateFolderBlocModel::withSiblingNamesFrom(
    const std::vector<DividerFolderDto>& folders) const {
  if (!parentFolderId) return copyWith(std::vector<std::string>{});
  bool parentThere = std::any_of(folders.begin(), folders.end(), [&](const auto& f) { return f.id == *parentFolderId; });
  if (!parentThere) return std::nullopt;
  std::vector<std::string> names;
  for (const auto& f : folders) {
    if (f.parentId == parentFolderId) names.push_back(f.name);
  }
  return copyWith(std::move(names));
}

CreateFolderState CreateFolderState::copyWith(std::optional<CreateFolderBlocModel> next,
                                              std::optional<CreateFolderStatus> status,
                                              std::optional<std::optional<core::ErrorMessage>> message) const {
  CreateFolderState copy = *this;
  if (next) copy.model = std::move(*next);
  if (status) copy.createFolderStatus = *status;
  if (message) copy.errorMessage = std::move(*message);
  return copy;
}

const char* CreateFolderState::typeName() const {
  switch (kind) {
    case CreateFolderStateKind::initial: return "CreateFolderInitial";
    case CreateFolderStateKind::loading: return "CreateFolderLoading";
    case CreateFolderStateKind::loaded: return "CreateFolderLoaded";
  }
  return "CreateFolderState";
}

struct CreateFolderBloc::Shared {
  CreateFolderBloc* bloc = nullptr;
  std::shared_ptr<DossierServicePrivate> service;
  platform::logging::Logger logger{"[Dossier]CreateFolderBloc"};

  bool listening = false;
  platform::bloc::UpdatesUntilClosed updates;

  const DossierEditorTexts& texts() const { return editorTextsOf(*service); }
  std::optional<CreateFolderState> loaded() { return editorLoadedState<CreateFolderState>(bloc, logger); }

  // The sibling names read again from the folders; a parent folder gone meanwhile is told and the names stay.
  void siblingNamesFrom(CreateFolderEmit& emit, const CreateFolderState& state, const std::vector<DividerFolderDto>& folders) {
    if (auto model = state.model.withSiblingNamesFrom(folders)) {
      emit(state.copyWith(*model));
    } else {
      emit(state.copyWith(std::nullopt, std::nullopt,
                          std::optional<core::ErrorMessage>(core::ErrorMessage(texts().parentFolderDeletedByAnotherUser))));
    }
  }
  void applyUpdate(CreateFolderEmit& emit, const DossierSynchronizationUpdateEvent& update) {
    auto state = loaded();
    if (!state) return;
    // The divider is gone and the sheet asked to close: a folder update arriving after that (its folders went with
    // it) must not replace that message with the parent folder's.
    if (state->errorMessage && state->errorMessage->shouldClose) return;
    switch (update.updatedElementType) {
      case UpdatedElementType::folder:
        siblingNamesFrom(emit, *state, update.folders.value_or(std::vector<DividerFolderDto>{}));
        return;
      case UpdatedElementType::all:
      case UpdatedElementType::divider:
        if (update.dividers && !update.dividers->empty()) {
          siblingNamesFrom(emit, *state, update.dividers->front().allFolders);
        } else {
          emit(state->copyWith(std::nullopt, std::nullopt,
                               std::optional<core::ErrorMessage>(core::ErrorMessage(texts().dividerDeletedByAnotherUser, true))));
        }
        return;
      default:
        // Arrives in a stream callback: told in the log rather than thrown.
        logger.severe("Updated element not supported for create folder bloc.");
        return;
    }
  }
};

namespace {

using CreateFolderShared = std::shared_ptr<CreateFolderBloc::Shared>;

void onCreateFolderInitializer(const CreateFolderShared& s, const CreateFolderInitializer& event, CreateFolderEmit& emit) {
  if (!initializerMayStart<CreateFolderState>(s->bloc, s->logger)) return;
  emit(CreateFolderState{CreateFolderStateKind::loading, {}, CreateFolderStatus::none, std::nullopt});
  CreateFolderBlocModel model;
  model.dividerId = event.dividerId;
  model.parentFolderId = event.parentFolderId;
  model.folderId = event.folderId;
  model.folderName = event.folderName;
  model.foldersNamesInSameLevel = event.foldersNamesInSameLevel;
  model.mode = event.folderName ? CreateFolderMode::edit : CreateFolderMode::create;
  emit(CreateFolderState{CreateFolderStateKind::loaded, model, CreateFolderStatus::none, std::nullopt});
}

Future<std::optional<DividerFolderDto>> storeFolder(std::shared_ptr<DossierServicePrivate> service,
                                                    CreateFolderBlocModel model, std::string name) {
  if (model.mode == CreateFolderMode::edit) {
    if (!model.folderId) co_return std::nullopt;
    auto renamed = co_await service->renameFolder(*model.folderId, name);
    co_return renamed;
  }
  auto created = co_await service->createFolder(model.dividerId, name, model.parentFolderId);
  co_return std::optional<DividerFolderDto>(std::move(created));
}

Future<void> createOrEditFolder(CreateFolderShared s, std::string name, CreateFolderEmit emit) {
  auto state = s->loaded();
  if (!state) co_return;
  auto cleared = state->model.copyWith(std::nullopt, core::Wrapped<std::string>());
  emit(state->copyWith(cleared, CreateFolderStatus::none));
  if (cleared.nameIsTaken(name)) {
    emit(state->copyWith(cleared.copyWith(std::nullopt, core::Wrapped<std::string>(s->texts().nameAlreadyInUse)),
                         CreateFolderStatus::failure));
    co_return;
  }
  const auto model = cleared;
  std::optional<DividerFolderDto> stored;
  std::optional<std::string> violationText;
  try {
    stored = co_await storeFolder(s->service, model, name);
  } catch (const TreeHierarchyNodeViolations& e) {
    violationText = refusalText(s->logger, e, s->texts());
    if (e.type() == TreeHierarchyNodeViolationsTypes::duplicatedNodeDataWithSameParentNode) {
      violationText = s->texts().nameAlreadyInUse;
    }
  } catch (const std::exception& e) {
    s->logger.warning("Failed to store the folder", std::string(e.what()));
  }
  auto now = s->loaded();
  if (!now) co_return;
  if (stored) {
    emit(now->copyWith(std::nullopt, CreateFolderStatus::success));
    co_return;
  }
  if (!violationText) {
    s->logger.warning("Error on " + modeName(model.mode) + " folder (name: " + name + ", parentId: " +
                      (model.parentFolderId ? model.parentFolderId->toDecimal() : "null") +
                      ", dividerId: " + model.dividerId.toDecimal() + ")");
  }
  core::ErrorMessage message(violationText ? *violationText : s->texts().genericError);
  emit(now->copyWith(std::nullopt, CreateFolderStatus::failure, std::optional<core::ErrorMessage>(message)));
}

Future<void> onActivateUpdates(CreateFolderShared s, ActivateAutomaticUIUpdates event, CreateFolderEmit emit) {
  auto reading = coordinateForUpdates(s->service, event.dividerId, s->logger);
  auto coordinate = co_await reading;
  if (!s->bloc) co_return;
  if (!coordinate) {
    if (auto state = s->loaded()) {
      emit(state->copyWith(std::nullopt, std::nullopt,
                           std::optional<core::ErrorMessage>(core::ErrorMessage(s->texts().genericError))));
    }
    co_return;
  }
  listenForDivider(*s->service, DossierFeatures::createFolder, *coordinate);
  s->listening = true;
  std::weak_ptr<CreateFolderBloc::Shared> weak = s;
  auto until = s->updates.follow(s->service->createFolderUIStream().listen([weak, emit](DossierSynchronizationUpdateEvent update) {
    auto shared = weak.lock();
    if (!shared) return;
    CreateFolderEmit e = emit;
    shared->applyUpdate(e, update);
  }));
  co_await until;
}

}  // namespace

CreateFolderBloc::CreateFolderBloc(std::shared_ptr<DossierServicePrivate> service)
    : Bloc(CreateFolderState{}), shared_(std::make_shared<Shared>()) {
  shared_->bloc = this;
  shared_->service = std::move(service);
  auto s = shared_;
  onSync<CreateFolderInitializer>(
      [s](const CreateFolderInitializer& e, CreateFolderEmit& emit) { onCreateFolderInitializer(s, e, emit); });
  on<CreateFolder>([s](const CreateFolder& e, CreateFolderEmit& emit) { return createOrEditFolder(s, e.name, emit); });
  on<EditFolder>([s](const EditFolder& e, CreateFolderEmit& emit) { return createOrEditFolder(s, e.name, emit); });
  on<ActivateAutomaticUIUpdates>(
      [s](const ActivateAutomaticUIUpdates& e, CreateFolderEmit& emit) { return onActivateUpdates(s, e, emit); });
}

CreateFolderBloc::~CreateFolderBloc() { stopUpdates(); }

void CreateFolderBloc::stopUpdates() {
  shared_->bloc = nullptr;
  shared_->updates.end();
  if (shared_->listening) {
    shared_->listening = false;
    shared_->service->closeSynchronizationEventListenersForFeature(DossierFeatures::createFolder);
  }
}

Future<void> CreateFolderBloc::close() {
  stopUpdates();
  return Bloc::close();
}

const DossierEditorTexts& CreateFolderBloc::texts() const { return shared_->texts(); }

void CreateFolderBloc::addSubmission(const std::string& name) {
  auto trimmed = trimmedFolderName(name);
  if (state().model.mode == CreateFolderMode::edit) {
    add<EditFolder>(trimmed);
  } else {
    add<CreateFolder>(trimmed);
  }
}

}  // namespace veltra::dossier::create_folder
