#include "veltra/tags/tags_bloc.h"

#include <functional>
#include <sstream>

namespace veltra::tags {

namespace {

void combineModelHash(std::size_t& seed, std::size_t value) {
  seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

}  // namespace

std::size_t TagsBlocModel::hash() const {
  std::size_t seed = 0;
  std::hash<std::int64_t> h;
  for (const auto& [id, tag] : tags) {
    combineModelHash(seed, h(id.toLong()));
    // As TagDto equality: neither the creation date nor the normalised name nor the active flag.
    combineModelHash(seed, h(tag.id.toLong()));
    combineModelHash(seed, std::hash<std::string>()(tag.displayName));
    combineModelHash(seed, std::hash<std::uint32_t>()(tag.color.value));
    for (auto c : tag.associatedArtifactsCoordinatesIds) combineModelHash(seed, h(c.toLong()));
    combineModelHash(seed, h(tag.artifactCoordinateId.toLong()));
    combineModelHash(seed, h(tag.ownerId.toLong()));
  }
  combineModelHash(seed, tags.size());
  for (const auto& [id, hierarchy] : hierarchies) {
    combineModelHash(seed, h(id.toLong()));
    combineModelHash(seed, std::hash<std::string>()(hierarchy.toString()));
  }
  combineModelHash(seed, hierarchies.size());
  return seed;
}

std::string TagsBlocModel::toString() const {
  std::ostringstream out;
  out << "TagsBlocModel(tags: {";
  bool first = true;
  for (const auto& [id, tag] : tags) {
    out << (first ? "" : ", ") << id.toLong() << ": TagDto(id: " << tag.id.toLong() << ", displayName: "
        << tag.displayName << ", color: " << tag.color.value << ", artifactCoordinateId: "
        << tag.artifactCoordinateId.toLong() << ", ownerId: " << tag.ownerId.toLong() << ")";
    first = false;
  }
  out << "}, hierarchies: {";
  first = true;
  for (const auto& [id, hierarchy] : hierarchies) {
    out << (first ? "" : ", ") << id.toLong() << ": " << hierarchy.toString();
    first = false;
  }
  out << "})";
  return out.str();
}

using platform::async::Future;
using Emit = platform::bloc::Emitter<TagsState>;

struct TagsBloc::Shared {
  TagsBloc* bloc = nullptr;
  std::shared_ptr<TagsServicePrivate> service;
  platform::logging::Logger logger{"Tags Bloc"};
  platform::bloc::UpdatesUntilClosed updates;

  std::optional<TagsState> loadedState() {
    return platform::bloc::loadedStateOf<TagsState>(bloc, [this](const std::string& m) { logger.warning(m); });
  }
  core::ErrorMessage genericError() const {
    return core::ErrorMessage(lookupTagsLocalizations(service->locale())->genericError());
  }
  void showError(Emit& emit) {
    if (auto state = loadedState()) emit(state->copyWith(std::nullopt, std::nullopt, genericError()));
  }
};

namespace {

using SharedPtr = std::shared_ptr<TagsBloc::Shared>;

std::map<Tsid, TagDto> keyed(const std::vector<TagDto>& tags) {
  std::map<Tsid, TagDto> out;
  for (const auto& t : tags) out.insert_or_assign(t.id, t);
  return out;
}

Future<void> onInitializer(SharedPtr s, Emit emit) {
  if (!s->bloc) co_return;
  TagsState current = s->bloc->state();
  if (current.kind == TagsStateKind::loading) {
    s->logger.warning(std::string("Received initializer event in ") + current.typeName() + " state");
    co_return;
  }
  emit(TagsState::loading(current.searchText));
  std::vector<TagDto> tags;
  try {
    tags = co_await s->service->getAllTags();
  } catch (const std::exception& e) {
    s->logger.severe(std::string("Loading the tags failed: ") + e.what());
    co_return;
  }
  if (!s->bloc) co_return;
  // The search text typed meanwhile is kept.
  std::string searchText = s->bloc->state().searchText;
  emit(TagsState::loaded(TagsBlocModel{keyed(tags), {}}, searchText, tags.empty()));
  if (s->bloc && !s->bloc->isClosed()) s->bloc->add<ActivateAutomaticUIUpdates>();
}

Future<void> onCreate(SharedPtr s, CreateTag event, Emit emit) {
  if (!s->loadedState()) co_return;
  try {
    Tag tag = Tag::init(event.name, s->service->dependencies().currentUserId());
    TagDto created = co_await s->service->createTag(tag);
    auto state = s->loadedState();
    if (!state) co_return;
    TagsBlocModel model = state->model;
    model.tags.insert_or_assign(created.id, created);
    emit(state->copyWith(model));
  } catch (const std::exception& e) {
    s->logger.severe(std::string("Creating a tag failed: ") + e.what());
    s->showError(emit);
  }
}

Future<void> onEdit(SharedPtr s, EditTag event, Emit emit) {
  if (!s->loadedState()) co_return;
  if (!event.name && !event.color) co_return;
  try {
    std::optional<std::int64_t> color;
    if (event.color) color = static_cast<std::int64_t>(event.color->value);
    TagDto updated = co_await s->service->updateTag(event.id, color, event.name);
    auto state = s->loadedState();
    if (!state) co_return;
    TagsBlocModel model = state->model;
    model.tags.insert_or_assign(updated.id, updated);
    emit(state->copyWith(model));
  } catch (const std::exception& e) {
    // The list stays as it was; the user is told.
    s->logger.severe(std::string("Editing a tag failed: ") + e.what());
    s->showError(emit);
  }
}

Future<void> onDelete(SharedPtr s, DeleteTag event, Emit emit) {
  if (!s->loadedState()) co_return;
  try {
    // A tag the service no longer finds is gone all the same.
    co_await s->service->deleteTag(event.id);
    auto state = s->loadedState();
    if (!state) co_return;
    TagsBlocModel model = state->model;
    model.tags.erase(event.id);
    emit(state->copyWith(model));
  } catch (const std::exception& e) {
    // The tag stays in the list, and the user is told why nothing went, as for a refused edit.
    s->logger.severe(std::string("Deleting a tag failed: ") + e.what());
    s->showError(emit);
  }
}

Future<void> activateUpdates(const SharedPtr& s, Emit emit) {
  try {
    s->service->initSynchronizationEventListeners();
  } catch (const std::exception& e) {
    s->logger.warning(std::string("No automatic updates: ") + e.what());
    return Future<void>::value();
  }
  std::weak_ptr<TagsBloc::Shared> weak = s;
  return s->updates.follow(s->service->tagsUIStream().listen([weak, emit](TagsSynchronizationUpdateEvent update) {
    auto shared = weak.lock();
    if (!shared) return;
    auto state = shared->loadedState();
    if (!state) return;
    TagsBlocModel model = state->model;
    model.tags = keyed(update.tags);
    emit(state->copyWith(model));
  }));
}

}  // namespace

TagsBloc::TagsBloc(std::shared_ptr<TagsServicePrivate> service, std::shared_ptr<platform::bloc::HydratedStorage> storage)
    : Hydrated(storage ? std::move(storage) : std::make_shared<platform::bloc::MemoryHydratedStorage>(), TagsState{}),
      shared_(std::make_shared<Shared>()) {
  shared_->bloc = this;
  shared_->service = std::move(service);
  hydrate();
  auto s = shared_;
  on<TagsInitializer>([s](const TagsInitializer&, Emit& e) { return onInitializer(s, e); });
  on<CreateTag>([s](const CreateTag& ev, Emit& e) { return onCreate(s, ev, e); });
  on<EditTag>([s](const EditTag& ev, Emit& e) { return onEdit(s, ev, e); });
  on<DeleteTag>([s](const DeleteTag& ev, Emit& e) { return onDelete(s, ev, e); });
  on<UpdateSearchText>(
      [s](const UpdateSearchText& ev, Emit& e) {
        if (auto state = s->loadedState()) e(state->copyWith(std::nullopt, ev.text));
        return Future<void>::value();
      },
      platform::bloc::Transformer::restartable);
  on<ActivateAutomaticUIUpdates>(
      [s](const ActivateAutomaticUIUpdates&, Emit& e) { return activateUpdates(s, e); });
}

TagsBloc::~TagsBloc() {
  shared_->bloc = nullptr;
  shared_->updates.end();
}

std::optional<TagsState> TagsBloc::fromJson(const nlohmann::json& json) const {
  if (!json.is_object() || !json.contains("searchText") || !json["searchText"].is_string()) return std::nullopt;
  return TagsState::loaded({}, json["searchText"].get<std::string>(), false);
}

std::optional<nlohmann::json> TagsBloc::toJson(const TagsState& state) const {
  return nlohmann::json{{"searchText", state.searchText}};
}

Future<void> TagsBloc::close() {
  shared_->service->closeSynchronizationEventListeners();
  shared_->updates.end();
  clearStorage().ignore();
  return Hydrated::close();
}

core::ErrorMessage TagsBloc::genericErrorMessage() const { return shared_->genericError(); }

}  // namespace veltra::tags
