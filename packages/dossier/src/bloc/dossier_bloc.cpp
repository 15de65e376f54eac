#include "veltra/dossier/dossier_bloc.h"

#include <algorithm>

namespace veltra::dossier {

using platform::async::Future;
using Emit = platform::bloc::Emitter<DossierState>;

// ---- Model ----

DossierBlocModel DossierBlocModel::fromDividersList(const std::vector<DividerDto>& dividers,
                                                    std::optional<DividerArtifactsFilters> filters,
                                                    std::vector<DividerArtifactDto> notAssociatedArtifacts,
                                                    std::string searchText) {
  DossierBlocModel model;
  model.filters = std::move(filters);
  model.notAssociatedArtifacts = std::move(notAssociatedArtifacts);
  model.searchText = std::move(searchText);
  return model.withDividers(dividers);
}

std::vector<DividerDto> DossierBlocModel::allDividers() const {
  std::vector<DividerDto> all = moduleDividers;
  all.insert(all.end(), adhocDividers.begin(), adhocDividers.end());
  return all;
}

namespace {
const DividerDto* findIn(const std::vector<DividerDto>& list, Tsid id) {
  auto it = std::find_if(list.begin(), list.end(), [&](const DividerDto& d) { return d.id == id; });
  return it == list.end() ? nullptr : &*it;
}
}  // namespace

const DividerDto* DossierBlocModel::findModule(Tsid id) const { return findIn(moduleDividers, id); }
const DividerDto* DossierBlocModel::findAdhoc(Tsid id) const { return findIn(adhocDividers, id); }
const DividerDto* DossierBlocModel::find(Tsid id) const {
  if (auto* d = findModule(id)) return d;
  return findAdhoc(id);
}

DossierBlocModel DossierBlocModel::withDividers(const std::vector<DividerDto>& dividers) const {
  DossierBlocModel copy = *this;
  copy.moduleDividers.clear();
  copy.adhocDividers.clear();
  for (const auto& d : dividers) copy = copy.updateDivider(d);
  return copy;
}

DossierBlocModel DossierBlocModel::updateDivider(const DividerDto& divider) const {
  DossierBlocModel copy = *this;
  auto& list = divider.isModuleDivider() ? copy.moduleDividers : copy.adhocDividers;
  auto it = std::find_if(list.begin(), list.end(), [&](const DividerDto& d) { return d.id == divider.id; });
  if (it == list.end()) {
    list.push_back(divider);
  } else {
    *it = divider;
  }
  return copy;
}

DossierBlocModel DossierBlocModel::removeDivider(Tsid id) const {
  DossierBlocModel copy = *this;
  auto isIt = [&](const DividerDto& d) { return d.id == id; };
  std::erase_if(copy.moduleDividers, isIt);
  std::erase_if(copy.adhocDividers, isIt);
  return copy;
}

const char* DossierState::typeName() const {
  switch (kind) {
    case DossierStateKind::initial: return "DossierInitial";
    case DossierStateKind::loading: return "DossierLoading";
    case DossierStateKind::loaded: return "DossierLoaded";
  }
  return "DossierState";
}

// ---- Container ----

struct DossierBloc::Shared {
  DossierBloc* bloc = nullptr;
  std::shared_ptr<DossierServicePrivate> service;
  platform::logging::Logger logger{"DossierBloc"};
  bool restored = false;
  bool listening = false;
  platform::bloc::UpdatesUntilClosed updates;

  std::optional<DossierState> loadedState() {
    return platform::bloc::loadedStateOf<DossierState>(bloc, [this](const std::string& m) { logger.severe(m); });
  }
  core::ErrorMessage genericError() const { return core::ErrorMessage(service->texts()->genericError()); }
  void showGenericError(Emit& emit) {
    if (auto state = loadedState()) emit(state->copyWith(std::nullopt, genericError()));
  }
  // The model with the change applied to the state as it is now, the error cleared.
  void emitModel(Emit& emit, const DossierBlocModel& model) {
    if (auto state = loadedState()) emit(state->copyWith(model, std::optional<core::ErrorMessage>{}));
  }
};

namespace {

using SharedPtr = std::shared_ptr<DossierBloc::Shared>;

std::string idText(const std::optional<Tsid>& id) { return id ? id->toDecimal() : "null"; }

Future<void> initAllDividers(SharedPtr s, Emit emit, std::optional<DividerArtifactsFilters> filters,
                             std::string searchText, bool emitShellDividers, bool onlyLoadShellDividers) {
  std::vector<DividerDto> shells;
  if (emitShellDividers) {
    shells = co_await s->service->getDividerShells();
    if (!s->bloc) co_return;
    emit(DossierState::loaded(DossierBlocModel::fromDividersList(shells, filters, {}, searchText),
                              !onlyLoadShellDividers));
  }
  if (onlyLoadShellDividers) co_return;
  auto dividers = co_await s->service->getAllDividers();
  auto outside = co_await s->service->getAvailableArtifactsForExternalModulesNotInDividers(dividers);
  if (!s->bloc) co_return;
  // What the user typed or filtered while the dividers were read is kept, not the values of the load's start.
  if (const DossierState now = s->bloc->state(); now.isLoaded()) {
    filters = now.model.filters;
    searchText = now.model.searchText;
  }
  emit(DossierState::loaded(DossierBlocModel::fromDividersList(dividers, filters, outside, searchText), false));
}

Future<void> onInitializer(SharedPtr s, DossierInitializer event, Emit emit) {
  if (!s->bloc) co_return;
  DossierState current = s->bloc->state();
  bool restored = current.isLoaded() && s->restored;
  if (current.kind != DossierStateKind::initial && !restored) {
    s->logger.severe(std::string("Received initializer event in ") + current.typeName() + " state");
    co_return;
  }
  std::optional<DividerArtifactsFilters> filters;
  std::string searchText;
  if (restored) {
    filters = current.model.filters;
    searchText = current.model.searchText;
  }
  s->restored = false;
  emit(DossierState::loading());
  co_await s->service->initializeUserRoleCache();
  co_await initAllDividers(s, emit, filters, searchText, true, event.onlyShells);
}

Future<void> activateUpdates(const SharedPtr& s, ActivateAutomaticUIUpdates event, Emit emit) {
  if (event.lightweight) {
    s->service->enableLightweightMode();
  } else {
    s->service->disableLightweightMode();
  }
  if (!s->listening) {
    s->service->initSynchronizationEventListenersForFeature(DossierFeatures::dossier);
    s->service->initSynchronizationEventListenersForFeature(DossierFeatures::userRoles);
    s->listening = true;
  }
  std::weak_ptr<DossierBloc::Shared> weak = s;
  return s->updates.follow(s->service->dossierUIStream().listen([weak, emit](DossierSynchronizationUpdateEvent update) {
    auto shared = weak.lock();
    if (!shared) return;
    auto state = shared->loadedState();
    if (!state) return;
    if (update.updatedElementType != UpdatedElementType::all &&
        update.updatedElementType != UpdatedElementType::dossier) {
      shared->logger.severe("Updated element not supported for dossier bloc.");
      return;
    }
    DossierBlocModel model = state->model;
    if (update.dividers) model = model.withDividers(*update.dividers);
    if (update.artifactsWithoutDivider) model.notAssociatedArtifacts = *update.artifactsWithoutDivider;
    emit(state->copyWith(model));
  }));
}

Future<void> onRefresh(SharedPtr s, RefreshDividers event, Emit emit) {
  auto state = s->loadedState();
  if (!state) co_return;
  if (!event.dividerId) {
    co_await initAllDividers(s, emit, state->model.filters, state->model.searchText, false, false);
    co_return;
  }
  auto divider = co_await s->service->getDivider(*event.dividerId);
  if (!divider) {
    s->logger.severe("Error fetching divider (id: " + event.dividerId->toDecimal() + ")");
    co_return;
  }
  if (auto now = s->loadedState()) s->emitModel(emit, now->model.updateDivider(*divider));
}

Future<void> onCreate(SharedPtr s, CreateDivider event, Emit emit) {
  if (!s->loadedState()) co_return;
  std::optional<DividerDto> created;
  try {
    created = co_await s->service->createDivider(event.name);
  } catch (const DividerNamingException& e) {
    if (auto state = s->loadedState()) emit(state->copyWith(std::nullopt, core::ErrorMessage(e.what())));
    co_return;
  } catch (const std::exception& e) {
    // The side sheet has closed by now: a divider that could not be stored is told, not only logged.
    s->logger.severe("Error creating divider with name " + event.name, e.what());
    s->showGenericError(emit);
    co_return;
  }
  if (!created) {
    s->logger.severe("Error creating divider with name " + event.name);
    co_return;
  }
  if (auto now = s->loadedState()) s->emitModel(emit, now->model.addDivider(*created));
}

Future<void> onEdit(SharedPtr s, EditDivider event, Emit emit) {
  auto state = s->loadedState();
  if (!state) co_return;
  if (!state->model.find(event.dividerId)) {
    s->logger.severe("Non existent dividerId");
    s->showGenericError(emit);
    co_return;
  }
  std::optional<DividerDto> edited;
  try {
    edited = co_await s->service->changeDividerName(event.dividerId, event.name, event.forceName);
  } catch (const std::exception& e) {
    // A refused rename (another user's divider) is told like any other failure.
    s->logger.severe(std::string("Error updating divider: ") + e.what());
  }
  if (!edited) {
    s->logger.severe("Error updating divider (id: " + event.dividerId.toDecimal() + ", newName: " + event.name + ")");
    s->showGenericError(emit);
    co_return;
  }
  if (auto now = s->loadedState()) s->emitModel(emit, now->model.updateDivider(*edited));
}

Future<void> onDelete(SharedPtr s, DeleteDivider event, Emit emit) {
  auto state = s->loadedState();
  if (!state) co_return;
  if (!state->model.findAdhoc(event.dividerId)) {
    s->logger.severe("Non existent dividerId");
    s->showGenericError(emit);
    co_return;
  }
  std::optional<DividerDto> deleted;
  try {
    deleted = co_await s->service->deleteDivider(event.dividerId);
  } catch (const std::exception& e) {
    s->logger.severe(std::string("Error deleting divider: ") + e.what());
  }
  if (!deleted) {
    s->logger.severe("Error deleting divider (id: " + event.dividerId.toDecimal() + ")");
    s->showGenericError(emit);
    co_return;
  }
  auto now = s->loadedState();
  if (!now) co_return;
  // Its artifacts may now be in no divider.
  DossierBlocModel model = now->model.removeDivider(event.dividerId);
  auto outside = co_await s->service->getAvailableArtifactsForExternalModulesNotInDividers(model.allDividers());
  auto after = s->loadedState();
  if (!after) co_return;
  model = after->model.removeDivider(event.dividerId);
  model.notAssociatedArtifacts = outside;
  s->emitModel(emit, model);
}

Future<void> onRemoveArtifact(SharedPtr s, RemoveArtifact event, Emit emit) {
  auto state = s->loadedState();
  if (!state) co_return;
  if (!event.dividerId) {
    s->logger.severe("Cannot remove artifact from Dossier");
    s->showGenericError(emit);
    co_return;
  }
  const DividerDto* found = state->model.find(*event.dividerId);
  if (!found) {
    s->logger.severe("Could not find divider with id: " + event.dividerId->toDecimal());
    s->showGenericError(emit);
    co_return;
  }
  DividerDto divider = *found;
  bool outsideFolders = std::any_of(
      divider.notAssociatedArtifacts.begin(), divider.notAssociatedArtifacts.end(),
      [&](const DividerArtifactDto& a) { return a.artifactCoordinateId == event.artifactCoordinateId; });
  // What a module divider shows outside its folders belongs to the module itself.
  if (divider.isModuleDivider() && outsideFolders) {
    s->logger.severe("Cannot remove artifacts from Without Association Section of Module Dividers");
    s->showGenericError(emit);
    co_return;
  }
  bool keepLink = !divider.isModuleDivider() && !outsideFolders;
  try {
    co_await s->service->removeArtifactFromDivider(event.artifactCoordinateId, divider.id, event.folderId, keepLink);
  } catch (const std::exception& e) {
    s->logger.severe("RemoveArtifact: Could not remove the artifact", e.what());
    s->showGenericError(emit);
    co_return;
  }
  auto now = s->loadedState();
  if (!now) co_return;
  const DividerDto* current = now->model.find(divider.id);
  auto removed = current ? current->removeArtifact(event.artifactCoordinateId, event.folderId) : std::nullopt;
  if (!removed) {
    s->logger.severe("RemoveArtifact: Error removing artifact from divider");
    s->showGenericError(emit);
    if (s->bloc && !s->bloc->isClosed()) s->bloc->add<RefreshDividers>(divider.id);
    co_return;
  }
  DossierBlocModel model = now->model.updateDivider(*removed);
  if (!event.folderId) {
    auto outside = co_await s->service->getAvailableArtifactsForExternalModulesNotInDividers(model.allDividers());
    auto after = s->loadedState();
    if (!after) co_return;
    model = after->model.updateDivider(*removed);
    model.notAssociatedArtifacts = outside;
    emit(after->copyWith(model));
    co_return;
  }
  emit(now->copyWith(model));
}

// The dossier-level list changes unless the artifact moved between two held dividers of one kind.
std::optional<std::vector<DividerArtifactDto>> updatedNotAssociatedArtifacts(const DossierBlocModel& model,
                                                                             const ReorderArtifact& event) {
  const DividerDto* target = model.find(event.dividerId);
  if (!target) return std::nullopt;
  if (event.dragged.sourceDividerId) {
    const DividerDto* origin = model.find(*event.dragged.sourceDividerId);
    if (origin && origin->isModuleDivider() == target->isModuleDivider()) return std::nullopt;
  }
  std::vector<DividerArtifactDto> rest;
  for (const auto& a : model.notAssociatedArtifacts) {
    if (a.artifactCoordinateId != event.dragged.artifact.artifactCoordinateId) rest.push_back(a);
  }
  return rest;
}

Future<void> onReorderArtifact(SharedPtr s, ReorderArtifact event, Emit emit) {
  if (!s->loadedState()) co_return;
  const auto& dragged = event.dragged;
  bool move = event.action == ReorderItemsInHierarchyActions::move;
  try {
    co_await s->service->reorderArtifact(event.action, dragged.artifact.artifactCoordinateId, event.dividerId,
                                         event.folderId, dragged.sourceDividerId, dragged.sourceFolderId);
  } catch (const std::exception& e) {
    s->logger.severe("Error reordering artifact ( coordinate id: " + dragged.artifact.artifactCoordinateId.toDecimal() +
                         ", initial divider id: " + idText(dragged.sourceDividerId) +
                         ", initial folder id: " + idText(dragged.sourceFolderId) +
                         ", destination divider id: " + event.dividerId.toDecimal() +
                         ", destination folder id: " + idText(event.folderId) +
                         ", action: " + (move ? "ReorderItemsInHierarchyActions.move" : "ReorderItemsInHierarchyActions.copy") +
                         ")",
                     e.what());
    s->showGenericError(emit);
    co_return;
  }
  std::optional<DividerDto> origin;
  std::optional<DividerDto> target;
  if (move && dragged.sourceDividerId) origin = co_await s->service->getDivider(*dragged.sourceDividerId);
  if (!move || dragged.sourceDividerId != std::optional<Tsid>(event.dividerId)) {
    target = co_await s->service->getDivider(event.dividerId);
  }
  auto now = s->loadedState();
  if (!now) co_return;
  DossierBlocModel model = now->model;
  if (auto rest = updatedNotAssociatedArtifacts(model, event)) model.notAssociatedArtifacts = *rest;
  if (origin) model = model.updateDivider(*origin);
  if (target) model = model.updateDivider(*target);
  s->emitModel(emit, model);
}

}  // namespace

DossierBloc::DossierBloc(std::shared_ptr<DossierServicePrivate> service,
                         std::shared_ptr<platform::bloc::HydratedStorage> storage)
    : Hydrated(storage ? std::move(storage) : std::make_shared<platform::bloc::MemoryHydratedStorage>(), DossierState{}),
      shared_(std::make_shared<Shared>()) {
  shared_->bloc = this;
  shared_->service = std::move(service);
  auto s = shared_;
  on<DossierInitializer>([s](const DossierInitializer& ev, Emit& e) { return onInitializer(s, ev, e); });
  on<ActivateAutomaticUIUpdates>(
      [s](const ActivateAutomaticUIUpdates& ev, Emit& e) { return activateUpdates(s, ev, e); });
  // One reload at a time: an earlier read that finishes late would put back what a later one had shown.
  on<RefreshDividers>([s](const RefreshDividers& ev, Emit& e) { return onRefresh(s, ev, e); },
                      platform::bloc::Transformer::sequential);
  on<CreateDivider>([s](const CreateDivider& ev, Emit& e) { return onCreate(s, ev, e); });
  on<EditDivider>([s](const EditDivider& ev, Emit& e) { return onEdit(s, ev, e); });
  on<DeleteDivider>([s](const DeleteDivider& ev, Emit& e) { return onDelete(s, ev, e); });
  onSync<ChangeSearchText>([s](const ChangeSearchText& ev, Emit& e) {
    auto state = s->loadedState();
    if (!state || state->model.searchText == ev.text) return;
    DossierBlocModel model = state->model;
    model.searchText = ev.text;
    e(state->copyWith(model));
  });
  onSync<ChangeFilter>([s](const ChangeFilter& ev, Emit& e) {
    auto state = s->loadedState();
    if (!state) return;
    DossierBlocModel model = state->model;
    model.filters.reset();
    if (ev.tagNames) model.filters = DividerArtifactsFilters{*ev.tagNames};
    s->emitModel(e, model);
  });
  on<RemoveArtifact>([s](const RemoveArtifact& ev, Emit& e) { return onRemoveArtifact(s, ev, e); });
  on<ReorderArtifact>([s](const ReorderArtifact& ev, Emit& e) { return onReorderArtifact(s, ev, e); });
  hydrate();
}

DossierBloc::~DossierBloc() {
  shared_->bloc = nullptr;
  shared_->updates.end();
}

std::optional<DossierState> DossierBloc::fromJson(const nlohmann::json& json) const {
  if (!json.is_object()) return std::nullopt;
  std::string searchText;
  if (json.contains("searchText") && !json["searchText"].is_null()) {
    if (!json["searchText"].is_string()) return std::nullopt;
    searchText = json["searchText"].get<std::string>();
  }
  std::optional<DividerArtifactsFilters> filters;
  if (json.contains("filterTags") && !json["filterTags"].is_null()) {
    const auto& tags = json["filterTags"];
    if (!tags.is_array()) return std::nullopt;
    DividerArtifactsFilters f;
    for (const auto& t : tags) {
      if (!t.is_string()) return std::nullopt;
      f.tagNames.push_back(t.get<std::string>());
    }
    filters = f;
  }
  if (searchText.empty() && !filters) return std::nullopt;
  shared_->restored = true;
  DossierBlocModel model;
  model.filters = filters;
  model.searchText = searchText;
  return DossierState::loaded(model, true);
}

std::optional<nlohmann::json> DossierBloc::toJson(const DossierState& state) const {
  if (!state.isLoaded()) return std::nullopt;
  nlohmann::json out{{"searchText", state.model.searchText}};
  if (state.model.filters) out["filterTags"] = state.model.filters->tagNames;
  return out;
}

Future<void> DossierBloc::close() {
  if (shared_->listening) {
    shared_->service->closeSynchronizationEventListenersForFeature(DossierFeatures::dossier);
    shared_->service->closeSynchronizationEventListenersForFeature(DossierFeatures::userRoles);
    shared_->listening = false;
  }
  shared_->updates.end();
  clearStorage().ignore();
  return Hydrated::close();
}

bool DossierBloc::currentUserIsAdmin() const {
  const auto& isAdmin = shared_->service->dependencies().currentUserIsAdmin;
  return isAdmin && isAdmin().value_or(false);
}

const std::shared_ptr<DossierServicePrivate>& DossierBloc::service() const { return shared_->service; }

std::shared_ptr<DossierBloc> DossierBloc::provide(std::shared_ptr<DossierServicePrivate> service,
                                                  std::shared_ptr<platform::bloc::HydratedStorage> storage,
                                                  bool lightweight) {
  auto bloc = std::make_shared<DossierBloc>(std::move(service), std::move(storage));
  bloc->add<DossierInitializer>(lightweight);
  bloc->add<ActivateAutomaticUIUpdates>(lightweight);
  return bloc;
}

}  // namespace veltra::dossier
