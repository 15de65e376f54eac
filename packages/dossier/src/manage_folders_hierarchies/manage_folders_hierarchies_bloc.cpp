#include "veltra/dossier/manage_folders_hierarchies_bloc.h"

#include <set>

#include "create_folder/folder_editor_support.h"

namespace veltra::dossier {

DividerDto withFolders(const DividerDto& divider, std::vector<DividerFolderDto> folders) {
  return DividerDto(std::move(folders), divider.artifactCoordinateId, divider.creationDate, divider.dividerActions,
                    divider.id, divider.moduleName, divider.storedName, divider.notAssociatedArtifacts, divider.ownerId,
                    divider.settings, divider.status);
}

}  // namespace veltra::dossier

namespace veltra::dossier::hierarchies {

using platform::async::Future;
using persistence::TreeHierarchyNodeViolations;
using HierarchiesEmit = platform::bloc::Emitter<ManageFoldersHierarchiesState>;

ManageFoldersHierarchiesBlocModel ManageFoldersHierarchiesBlocModel::copyWith(
    std::optional<core::Wrapped<DividerDto>> next) const {
  return {core::applyWrapped(next, divider)};
}

ManageFoldersHierarchiesBlocModel ManageFoldersHierarchiesBlocModel::updateFolderHierarchy(
    const std::vector<DividerFolderDto>& hierarchy) const {
  if (!divider || hierarchy.empty()) return *this;
  // Every folder whose chain of parents reaches the hierarchy's root gives way to the new hierarchy.
  std::map<Tsid, std::optional<Tsid>> parents;
  for (const auto& f : divider->allFolders) parents[f.id] = f.parentId;
  const Tsid root = hierarchy.front().id;
  auto underRoot = [&](Tsid id) {
    std::set<Tsid> seen;
    std::optional<Tsid> at = id;
    while (at && seen.insert(*at).second) {
      if (*at == root) return true;
      auto up = parents.find(*at);
      at = up == parents.end() ? std::nullopt : up->second;
    }
    return false;
  };
  std::vector<DividerFolderDto> folders;
  bool placed = false;
  for (const auto& f : divider->allFolders) {
    if (!underRoot(f.id)) {
      folders.push_back(f);
    } else if (!placed) {
      folders.insert(folders.end(), hierarchy.begin(), hierarchy.end());
      placed = true;
    }
  }
  if (!placed) folders.insert(folders.end(), hierarchy.begin(), hierarchy.end());
  return {withFolders(*divider, std::move(folders))};
}

ManageFoldersHierarchiesState ManageFoldersHierarchiesState::copyWith(
    std::optional<std::optional<core::ErrorMessage>> message, std::optional<ManageFoldersHierarchiesBlocModel> next) const {
  ManageFoldersHierarchiesState copy = *this;
  if (message) copy.errorMessage = std::move(*message);
  if (next) copy.model = std::move(*next);
  return copy;
}

const char* ManageFoldersHierarchiesState::typeName() const {
  switch (kind) {
    case ManageFoldersHierarchiesStateKind::initial: return "ManageFoldersHierarchiesInitial";
    case ManageFoldersHierarchiesStateKind::loading: return "ManageFoldersHierarchiesLoading";
    case ManageFoldersHierarchiesStateKind::loaded: return "ManageFoldersHierarchiesLoaded";
    case ManageFoldersHierarchiesStateKind::failure: return "ManageFoldersHierarchiesFailure";
  }
  return "ManageFoldersHierarchiesState";
}

struct ManageFoldersHierarchiesBloc::Shared {
  ManageFoldersHierarchiesBloc* bloc = nullptr;
  std::shared_ptr<DossierServicePrivate> service;
  platform::logging::Logger logger{"[Dossier]ManageFoldersHierarchiesBloc"};
  bool paused = false;
  bool listening = false;
  platform::async::StreamSubscription updates;

  void applyUpdate(const DossierSynchronizationUpdateEvent& event) {
    auto state = loaded();
    if (!state) return;
    ManageFoldersHierarchiesBlocModel model = state->model;
    switch (event.updatedElementType) {
      case UpdatedElementType::folder:
        if (model.divider) model = model.updateDivider(withFolders(*model.divider, event.folders.value_or(std::vector<DividerFolderDto>{})));
        break;
      case UpdatedElementType::all:
      case UpdatedElementType::divider:
        model.divider = event.dividers && !event.dividers->empty() ? std::optional<DividerDto>(event.dividers->front())
                                                                   : std::nullopt;
        break;
      default:
        logger.severe("Updated element not supported for manage folders hierarchies bloc.");
        return;
    }
    bloc->emit(state->copyWith(std::nullopt, model));
  }

  const DossierEditorTexts& texts() const { return editorTextsOf(*service); }
  core::ErrorMessage genericError() const { return core::ErrorMessage(texts().genericError); }

  std::optional<ManageFoldersHierarchiesState> loaded() {
    return editorLoadedState<ManageFoldersHierarchiesState>(bloc, logger);
  }
  void setError(HierarchiesEmit& emit, core::ErrorMessage message) {
    if (auto state = loaded()) emit(state->copyWith(std::optional<core::ErrorMessage>(std::move(message))));
  }
  void violation(HierarchiesEmit& emit, const TreeHierarchyNodeViolations& e) {
    setError(emit, core::ErrorMessage(refusalText(logger, e, texts())));
  }
  void update(HierarchiesEmit& emit, const ManageFoldersHierarchiesBlocModel& model) {
    if (auto state = loaded()) emit(state->copyWith(std::nullopt, model));
  }
};

namespace {

using HierarchiesShared = std::shared_ptr<ManageFoldersHierarchiesBloc::Shared>;

Future<void> onHierarchiesInitializer(HierarchiesShared s, ManageFoldersHierarchiesInitializer event,
                                      HierarchiesEmit emit) {
  if (!initializerMayStart<ManageFoldersHierarchiesState>(s->bloc, s->logger)) co_return;
  emit(ManageFoldersHierarchiesState{ManageFoldersHierarchiesStateKind::loading, std::nullopt, {}});
  std::optional<DividerDto> divider;
  try {
    divider = co_await s->service->getDivider(event.dividerId);
  } catch (const std::exception& e) {
    s->logger.severe("Error fetching divider (id: " + event.dividerId.toDecimal() + ")", e.what());
  }
  if (!divider) {
    s->logger.severe("Error fetching divider (id: " + event.dividerId.toDecimal() + ")");
    emit(ManageFoldersHierarchiesState{ManageFoldersHierarchiesStateKind::failure, s->genericError(), {}});
    co_return;
  }
  emit(ManageFoldersHierarchiesState{ManageFoldersHierarchiesStateKind::loaded, std::nullopt, {std::move(divider)}});
}

Future<std::vector<DividerFolderDto>> foldersOfDivider(std::shared_ptr<DossierServicePrivate> service, Tsid dividerId) {
  std::vector<Tsid> ids;
  ids.push_back(dividerId);
  auto read = co_await service->getDividerFoldersByDividerIds(ids);
  std::vector<DividerFolderDto> folders;
  for (auto it = read.begin(); it != read.end(); ++it) folders.insert(folders.end(), it->second.begin(), it->second.end());
  co_return folders;
}

Future<void> onRefreshHierarchies(HierarchiesShared s, HierarchiesEmit emit) {
  auto state = s->loaded();
  if (!state || !state->model.divider) co_return;
  Tsid dividerId = state->model.divider->id;
  std::optional<std::vector<DividerFolderDto>> folders;
  try {
    folders = co_await foldersOfDivider(s->service, dividerId);
  } catch (const std::exception& e) {
    s->logger.severe("Error refreshing the folders of divider " + dividerId.toDecimal(), std::string(e.what()));
  }
  if (!folders) {
    s->setError(emit, s->genericError());
    co_return;
  }
  // The model current now, so that an update that came in meanwhile is kept.
  auto now = s->loaded();
  if (!now || !now->model.divider) co_return;
  s->update(emit, now->model.updateDivider(withFolders(*now->model.divider, std::move(*folders))));
}

Future<void> onReorderedFolder(HierarchiesShared s, ReorderedFolder event, HierarchiesEmit emit) {
  auto state = s->loaded();
  if (!state || !state->model.divider) co_return;
  const std::string newParent = event.newParentFolderId ? event.newParentFolderId->toDecimal() : "null";
  std::optional<DividerFolderDto> folder;
  try {
    folder = co_await s->service->getFolder(event.folderId);
  } catch (const std::exception&) {
  }
  if (!folder) {
    s->logger.severe("Error reordering folder " + event.folderId.toDecimal() + " to folder " + newParent);
    s->setError(emit, s->genericError());
    co_return;
  }
  std::optional<DividerDto> result;
  try {
    result = co_await s->service->reorderFolder(state->model.divider->id, event.folderId, event.newParentFolderId,
                                                event.action, event.orderedFolderIds);
  } catch (const TreeHierarchyNodeViolations& e) {
    s->violation(emit, e);
    co_return;
  } catch (const std::exception& e) {
    s->logger.warning("Reordering folder " + event.folderId.toDecimal() + " failed", e.what());
  }
  if (!result) {
    s->logger.severe("Error reordering folders (folder being moved: " + event.folderId.toDecimal() +
                     ", new parent folder: " + newParent + ")");
    s->setError(emit, s->genericError());
    co_return;
  }
  if (auto now = s->loaded()) s->update(emit, now->model.updateDivider(std::move(*result)));
}

// The folders of the root hierarchy above a folder: its root first, then everything below the root.
Future<std::optional<std::vector<DividerFolderDto>>> fullHierarchyForFolder(std::shared_ptr<DossierServicePrivate> service,
                                                                           Tsid folderId) {
  auto at = co_await service->getFolder(folderId);
  std::set<Tsid> seen;
  while (at && at->parentId && seen.insert(at->id).second) {
    auto up = co_await service->getFolder(*at->parentId);
    // A parent that is gone or in another divider leaves the folder at its divider's top.
    if (!up || up->dividerId != at->dividerId) break;
    at = std::move(up);
  }
  if (!at) co_return std::nullopt;
  auto folders = co_await service->getFolderAndSubfolders(at->id);
  if (folders.empty()) co_return std::nullopt;
  co_return folders;
}

Future<void> onRemoveFolder(HierarchiesShared s, RemoveFolder event, HierarchiesEmit emit) {
  if (!s->loaded()) co_return;
  try {
    auto removed = co_await s->service->removeFolder(event.folderId);
    if (!removed.parentId) {
      auto divider = co_await s->service->getDivider(removed.dividerId);
      if (divider) {
        if (auto now = s->loaded()) s->update(emit, now->model.updateDivider(std::move(*divider)));
        co_return;
      }
    } else {
      auto hierarchy = co_await fullHierarchyForFolder(s->service, *removed.parentId);
      if (hierarchy) {
        if (auto now = s->loaded()) s->update(emit, now->model.updateFolderHierarchy(*hierarchy));
        co_return;
      }
    }
  } catch (const TreeHierarchyNodeViolations& e) {
    s->violation(emit, e);
    co_return;
  } catch (const std::exception& e) {
    s->logger.warning("Removing folder " + event.folderId.toDecimal() + " failed", e.what());
  }
  s->logger.severe("Error removing folder " + event.folderId.toDecimal());
  s->setError(emit, s->genericError());
}

Future<void> onActivateUpdates(HierarchiesShared s, ActivateAutomaticUIUpdates event, HierarchiesEmit emit) {
  auto reading = coordinateForUpdates(s->service, event.dividerId, s->logger);
  auto coordinate = co_await reading;
  if (!s->bloc) co_return;
  if (!coordinate) {
    if (s->bloc->state().isLoaded()) s->setError(emit, s->genericError());
    co_return;
  }
  listenForDivider(*s->service, DossierFeatures::manageFoldersHierarchies, *coordinate);
  s->listening = true;
  std::weak_ptr<ManageFoldersHierarchiesBloc::Shared> weak = s;
  s->updates = s->service->manageFoldersHierarchiesUIStream().listen([weak](DossierSynchronizationUpdateEvent update) {
    if (auto shared = weak.lock()) shared->applyUpdate(update);
  });
}

}  // namespace

ManageFoldersHierarchiesBloc::ManageFoldersHierarchiesBloc(std::shared_ptr<DossierServicePrivate> service)
    : Bloc(ManageFoldersHierarchiesState{}), shared_(std::make_shared<Shared>()) {
  shared_->bloc = this;
  shared_->service = std::move(service);
  auto s = shared_;
  on<ManageFoldersHierarchiesInitializer>(
      [s](const ManageFoldersHierarchiesInitializer& e, HierarchiesEmit& emit) { return onHierarchiesInitializer(s, e, emit); });
  on<ActivateAutomaticUIUpdates>(
      [s](const ActivateAutomaticUIUpdates& e, HierarchiesEmit& emit) { return onActivateUpdates(s, e, emit); });
  onSync<PauseAutomaticUIUpdates>([s](const PauseAutomaticUIUpdates&, HierarchiesEmit&) {
    s->paused = true;
    if (s->listening) s->service->pauseSynchronizationEventListenersForFeature(DossierFeatures::manageFoldersHierarchies);
  });
  onSync<ResumeAutomaticUIUpdates>([s](const ResumeAutomaticUIUpdates&, HierarchiesEmit&) {
    s->paused = false;
    if (s->listening) s->service->resumeSynchronizationEventListenersForFeature(DossierFeatures::manageFoldersHierarchies);
    if (s->bloc && !s->bloc->isClosed()) s->bloc->add<RefreshHierarchies>();
  });
  on<RefreshHierarchies>([s](const RefreshHierarchies&, HierarchiesEmit& emit) { return onRefreshHierarchies(s, emit); });
  on<ReorderedFolder>([s](const ReorderedFolder& e, HierarchiesEmit& emit) { return onReorderedFolder(s, e, emit); });
  on<RemoveFolder>([s](const RemoveFolder& e, HierarchiesEmit& emit) { return onRemoveFolder(s, e, emit); });
}

ManageFoldersHierarchiesBloc::~ManageFoldersHierarchiesBloc() { stopUpdates(); }

void ManageFoldersHierarchiesBloc::stopUpdates() {
  shared_->bloc = nullptr;
  shared_->updates.cancel().ignore();
  if (shared_->listening) {
    shared_->listening = false;
    shared_->service->closeSynchronizationEventListenersForFeature(DossierFeatures::manageFoldersHierarchies);
  }
}

Future<void> ManageFoldersHierarchiesBloc::close() {
  stopUpdates();
  return Bloc::close();
}

const DossierEditorTexts& ManageFoldersHierarchiesBloc::texts() const { return shared_->texts(); }

}  // namespace veltra::dossier::hierarchies
