#include "veltra/dossier/manage_artifacts_bloc.h"

#include <algorithm>

namespace veltra::dossier::manage_artifacts {

using platform::async::Future;
using TagsEmit = platform::bloc::Emitter<ManageArtifactsState>;
using Kind = ManageArtifactsStateKind;

std::set<Tsid> ManageArtifactsBlocModel::selection() const {
  std::set<Tsid> out;
  for (auto id : artifactInitialTagsCoordinateIds) {
    if (!changedTagsCoordinateIds.count(id)) out.insert(id);
  }
  for (auto id : changedTagsCoordinateIds) {
    if (!artifactInitialTagsCoordinateIds.count(id)) out.insert(id);
  }
  return out;
}

ManageArtifactsBlocModel ManageArtifactsBlocModel::insertTag(const tags::TagDto& tag) const {
  auto copy = *this;
  copy.allTags.insert(copy.allTags.begin(), tag);
  return copy;
}

ManageArtifactsBlocModel ManageArtifactsBlocModel::toggle(Tsid tagCoordinateId) const {
  auto copy = *this;
  if (!copy.changedTagsCoordinateIds.erase(tagCoordinateId)) copy.changedTagsCoordinateIds.insert(tagCoordinateId);
  return copy;
}

ManageArtifactsBlocModel ManageArtifactsBlocModel::withRefreshedArtifact(
    const std::optional<std::vector<DividerArtifactDto>>& artifacts, bool& removed) const {
  removed = false;
  if (!artifacts) return *this;
  auto copy = *this;
  if (artifacts->empty()) {
    removed = true;
    copy.artifactCoordinateId.reset();
    return copy;
  }
  std::set<Tsid> fresh;
  for (const auto& tag : artifacts->front().tags) fresh.insert(tag.artifactCoordinateId);
  for (auto id : artifactInitialTagsCoordinateIds) {
    if (!fresh.count(id)) copy = copy.toggle(id);
  }
  copy.artifactInitialTagsCoordinateIds = std::move(fresh);
  return copy;
}

const char* ManageArtifactsState::typeName() const {
  switch (kind) {
    case Kind::initial: return "ManageArtifactsInitial";
    case Kind::loading: return "ManageArtifactsLoading";
    case Kind::loaded: return "ManageArtifactsLoaded";
  }
  return "ManageArtifactsState";
}

struct ManageArtifactsBloc::Shared {
  ManageArtifactsBloc* bloc = nullptr;
  std::shared_ptr<DossierServicePrivate> service;
  platform::logging::Logger logger{"[Dossier]ManageArtifactsBloc"};

  core::ErrorMessage genericError() const {
    const auto& locale = service->dependencies().configuredLocale;
    return core::ErrorMessage(DossierEditorTexts::forLocale(locale ? locale() : std::nullopt).genericError);
  }
  std::optional<ManageArtifactsState> loaded() {
    if (!bloc || bloc->isClosed()) return std::nullopt;
    if (!bloc->state().isLoaded()) {
      logger.severe(std::string("Received event in ") + bloc->state().typeName() + " state");
      return std::nullopt;
    }
    return bloc->state();
  }
  void showError(TagsEmit& emit) {
    if (auto state = loaded()) emit(ManageArtifactsState{Kind::loaded, state->model, genericError()});
  }

  // Another window or device changed the artifact or the tags.
  void applyUpdate(const DossierSynchronizationUpdateEvent& update) {
    auto state = loaded();
    if (!state) return;
    ManageArtifactsState next = *state;
    switch (update.updatedElementType) {
      case UpdatedElementType::tags:
        next.model.allTags = update.tags.value_or(std::vector<tags::TagDto>{});
        break;
      case UpdatedElementType::all:
      case UpdatedElementType::artifact: {
        bool removed = false;
        next.model = next.model.withRefreshedArtifact(update.artifacts, removed);
        if (removed) {
          const auto& locale = service->dependencies().configuredLocale;
          next.errorMessage =
              core::ErrorMessage(DossierEditorTexts::forLocale(locale ? locale() : std::nullopt).artifactRemovedByAnotherUser);
        }
        if (update.updatedElementType == UpdatedElementType::all && update.tags) next.model.allTags = *update.tags;
        break;
      }
      default:
        // A stream callback has no caller to hand an error to: the refusal is logged.
        logger.severe("Updated element not supported for manage artifacts bloc.");
        return;
    }
    bloc->emit(std::move(next));
  }

  platform::async::StreamSubscription updates;
  bool listening = false;
};

namespace {

// A set of identifiers for a log line: "{1, 2}", in decimal.
std::string idSetText(const std::set<Tsid>& ids) {
  std::string out = "{";
  for (auto it = ids.begin(); it != ids.end(); ++it) {
    if (it != ids.begin()) out += ", ";
    out += it->toDecimal();
  }
  return out + "}";
}

using ArtifactsShared = std::shared_ptr<ManageArtifactsBloc::Shared>;

Future<void> onArtifactTagsInitializer(ArtifactsShared s, ManageArtifactsInitializer event, TagsEmit emit) {
  if (!s->bloc) co_return;
  if (s->bloc->state().kind != Kind::initial) {
    s->logger.severe(std::string("Received initializer event in ") + s->bloc->state().typeName() + " state");
    co_return;
  }
  emit(ManageArtifactsState{Kind::loading, {}, std::nullopt});
  auto all = co_await s->service->getAllTags();
  ManageArtifactsBlocModel model;
  model.artifactCoordinateId = event.artifactCoordinateId;
  model.allTags = std::move(all);
  model.artifactInitialTagsCoordinateIds = event.tagCoordinateIds;
  emit(ManageArtifactsState{Kind::loaded, std::move(model), std::nullopt});
}

Future<void> onCreateArtifactTag(ArtifactsShared s, CreateTag event, TagsEmit emit) {
  if (!s->loaded()) co_return;
  std::optional<tags::TagDto> tag;
  try {
    tag = co_await s->service->getOrCreateTag(event.name);
  } catch (const std::exception& e) {
    s->logger.warning("Creating tag " + event.name + " failed", std::string(e.what()));
  }
  if (!tag) {
    s->logger.warning("Tag not created (" + event.name + ")");
    s->showError(emit);
    co_return;
  }
  if (auto now = s->loaded()) emit(ManageArtifactsState{Kind::loaded, now->model.insertTag(*tag), now->errorMessage});
}

Future<void> onApplyChangedTags(ArtifactsShared s, ApplyChangedTags event, TagsEmit emit) {
  auto state = s->loaded();
  if (!state) co_return;
  const auto& model = state->model;
  if (!model.artifactCoordinateId) {
    s->logger.severe("Artifact coordinate id is null");
    s->showError(emit);
    co_return;
  }
  bool stored = false;
  try {
    co_await s->service->changeArtifactTags(*model.artifactCoordinateId, model.artifactInitialTagsCoordinateIds,
                                            model.changedTagsCoordinateIds);
    stored = true;
  } catch (const std::exception& e) {
    s->logger.severe("Error changing artifact tags (artifact: " + model.artifactCoordinateId->toDecimal() +
                         ", initialTags: " + idSetText(model.artifactInitialTagsCoordinateIds) +
                         ", changedTags: " + idSetText(model.changedTagsCoordinateIds) + ")",
                     std::string(e.what()));
  }
  if (!stored) {
    s->showError(emit);
    co_return;
  }
  if (auto now = s->loaded()) {
    auto applied = now->model;
    applied.artifactInitialTagsCoordinateIds = model.selection();
    applied.changedTagsCoordinateIds.clear();
    emit(ManageArtifactsState{Kind::loaded, std::move(applied), now->errorMessage});
  }
  if (event.onApplied) event.onApplied();
}

void onActivateArtifactUpdates(const ArtifactsShared& s, const ActivateAutomaticUIUpdates& event) {
  if (!s->bloc || s->listening) return;
  using Ids = persistence::SynchronizationEventListenerMixin<DossierFeatures,
                                                             DossierSynchronizationUpdateEvent>::ArtifactCoordinateIds;
  s->service->initSynchronizationEventListenersForFeature(DossierFeatures::manageArtifacts,
                                                          Ids{{UpdatedElementType::artifact, {event.artifactCoordinateId}}});
  s->listening = true;
  std::weak_ptr<ManageArtifactsBloc::Shared> weak = s;
  s->updates = s->service->manageArtifactsUIStream().listen([weak](DossierSynchronizationUpdateEvent update) {
    if (auto shared = weak.lock()) shared->applyUpdate(update);
  });
}

}  // namespace

ManageArtifactsBloc::ManageArtifactsBloc(std::shared_ptr<DossierServicePrivate> service)
    : Bloc(ManageArtifactsState{}), shared_(std::make_shared<Shared>()) {
  shared_->bloc = this;
  shared_->service = std::move(service);
  auto s = shared_;
  on<ManageArtifactsInitializer>(
      [s](const ManageArtifactsInitializer& e, TagsEmit& emit) { return onArtifactTagsInitializer(s, e, emit); });
  onSync<AddOrRemoveChangedTag>([s](const AddOrRemoveChangedTag& e, TagsEmit& emit) {
    if (auto state = s->loaded()) {
      emit(ManageArtifactsState{Kind::loaded, state->model.toggle(e.tagCoordinateId), state->errorMessage});
    }
  });
  on<CreateTag>([s](const CreateTag& e, TagsEmit& emit) { return onCreateArtifactTag(s, e, emit); });
  on<ApplyChangedTags>([s](const ApplyChangedTags& e, TagsEmit& emit) { return onApplyChangedTags(s, e, emit); });
  onSync<ActivateAutomaticUIUpdates>(
      [s](const ActivateAutomaticUIUpdates& e, TagsEmit&) { onActivateArtifactUpdates(s, e); });
}

ManageArtifactsBloc::~ManageArtifactsBloc() { stopUpdates(); }

void ManageArtifactsBloc::stopUpdates() {
  shared_->bloc = nullptr;
  shared_->updates.cancel().ignore();
  if (shared_->listening) {
    shared_->listening = false;
    shared_->service->closeSynchronizationEventListenersForFeature(DossierFeatures::manageArtifacts);
  }
}

Future<void> ManageArtifactsBloc::close() {
  stopUpdates();
  return Bloc::close();
}

}  // namespace veltra::dossier::manage_artifacts
