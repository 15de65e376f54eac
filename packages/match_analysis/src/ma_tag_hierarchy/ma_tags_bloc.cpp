#include "veltra/match_analysis/ma_tag_hierarchy/ma_tags_bloc.h"

#include <algorithm>
#include <atomic>

#include "veltra/match_analysis/project_setup/projects_bloc.h"

namespace veltra::match_analysis {

namespace p = persistence;
using TagListType = MATagsHierarchyType;

namespace {

core::DateTime tagsNow() {
  return std::chrono::time_point_cast<core::DateTime::duration>(core::DateTime::clock::now());
}

bool sameVideoCutTagTree(const VideoCutTagHierarchyDto& a, const VideoCutTagHierarchyDto& b) {
  return a.id == b.id && a.tagHierarchyArtifactReference.id == b.tagHierarchyArtifactReference.id &&
         a.videoCutTags == b.videoCutTags && a.tagHierarchy == b.tagHierarchy;
}

std::vector<MATagsBlocModel::Entry> tagListEntriesOf(const std::vector<MATagsHierarchyDto>& lists) {
  std::vector<MATagsBlocModel::Entry> out;
  for (const auto& list : lists) {
    auto key = HierarchyId::fromHierarchy(list);
    auto it = std::find_if(out.begin(), out.end(), [&](const auto& e) { return e.first == key; });
    if (it != out.end()) {
      it->second = list;
    } else {
      out.emplace_back(key, list);
    }
  }
  return out;
}

void putTagList(std::vector<MATagsBlocModel::Entry>& entries, const MATagsHierarchyDto& list) {
  auto key = HierarchyId::fromHierarchy(list);
  auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == key; });
  if (it != entries.end()) {
    it->second = list;
  } else {
    entries.emplace_back(key, list);
  }
}

const char* tagsStageName(MATagsStage stage) {
  switch (stage) {
    case MATagsStage::initial: return "MATagsInitial";
    case MATagsStage::details: return "MATagHierarchyDetails";
    case MATagsStage::addedVideoCutTagHierarchy: return "AddedVideoCutTagHierarchy";
    case MATagsStage::addedVideoCutTag: return "AddedVideoCutTag";
    case MATagsStage::editedVideoCutTag: return "EditedVideoCutTag";
    case MATagsStage::deletedVideoCutTag: return "DeletedVideoCutTag";
    case MATagsStage::deletedVideoCutTagHierarchy: return "DeletedVideoCutTagHierarchy";
  }
  return "MATagsState";
}

enum class TagsSyncUpdateType { maProjectTags, maTemplateTags, tags };

TagsSyncUpdateType tagsSyncUpdateTypeOf(p::SchemaEntity entity) {
  switch (entity) {
    case p::SchemaEntity::maProjectMaTagsHierarchies:
    case p::SchemaEntity::maProjectVideoCutTagHierarchies:
    case p::SchemaEntity::maProjectVideoCutTags: return TagsSyncUpdateType::maProjectTags;
    case p::SchemaEntity::maTemplateTagsHierarchies:
    case p::SchemaEntity::maTemplateVideoCutTagHierarchies:
    case p::SchemaEntity::maTemplateVideoCutTags: return TagsSyncUpdateType::maTemplateTags;
    case p::SchemaEntity::tags:
    case p::SchemaEntity::tagsHierarchies: return TagsSyncUpdateType::tags;
    default: throw std::logic_error("Tag list updates of another table: " + p::toString(entity));
  }
}

}  // namespace

bool sameTagList(const MATagsHierarchyDto& a, const MATagsHierarchyDto& b) {
  return a.id == b.id && a.name == b.name && a.maProjectId == b.maProjectId &&
         std::equal(a.videoCutTagHierarchies.begin(), a.videoCutTagHierarchies.end(), b.videoCutTagHierarchies.begin(),
                    b.videoCutTagHierarchies.end(), sameVideoCutTagTree);
}

const MATagsTexts& maTagsTexts(bool pt) {
  static const MATagsTexts en{"Tag list",
                              "Unable to delete tag list.",
                              "Unable to add tag",
                              "Unable to add video cut tag hierarchy",
                              "The project tag list was deleted. Associate one to the project.",
                              "The project tag list was updated.",
                              "You are not allowed to change this tag list."};
  static const MATagsTexts ptTexts{"Lista de etiquetas",
                                   "Não foi possível eliminar a lista de etiquetas.",
                                   "Não foi possível adicionar a etiqueta",
                                   "Não foi possível adicionar a hierarquia de tags ao corte de vídeo",
                                   "A lista de etiquetas do projecto foi apagada. Associe uma ao projecto.",
                                   "A lista de etiquetas do projecto foi atualizada.",
                                   "Não tem permissão para alterar esta lista de etiquetas."};
  return pt ? ptTexts : en;
}

// ---- model ----

std::vector<MATagsHierarchyDto> MATagsBlocModel::hierarchiesList() const {
  std::vector<MATagsHierarchyDto> out;
  for (const auto& e : hierarchies_) out.push_back(e.second);
  return out;
}

const MATagsHierarchyDto* MATagsBlocModel::find(const HierarchyId& key) const {
  auto it = std::find_if(hierarchies_.begin(), hierarchies_.end(), [&](const auto& e) { return e.first == key; });
  return it == hierarchies_.end() ? nullptr : &it->second;
}

MATagsBlocModel MATagsBlocModel::copyWith(Changes c) const {
  MATagsBlocModel m = *this;
  if (c.hierarchies) m.hierarchies_ = std::move(*c.hierarchies);
  if (c.hierarchy) m.hierarchy_ = std::move(*c.hierarchy);
  if (c.loadStatus) m.loadStatus_ = *c.loadStatus;
  m.message_ = std::move(c.message);
  return m;
}

MATagsBlocModel MATagsBlocModel::selectHierarchy(MATagsHierarchyDto list) const {
  return copyWith({.hierarchy = std::optional<MATagsHierarchyDto>(std::move(list))});
}
MATagsBlocModel MATagsBlocModel::deselectHierarchy() const {
  return copyWith({.hierarchy = std::optional<MATagsHierarchyDto>()});
}
MATagsBlocModel MATagsBlocModel::addHierarchy(MATagsHierarchyDto list) const {
  auto entries = hierarchies_;
  putTagList(entries, list);
  return copyWith({.hierarchies = std::move(entries), .loadStatus = MATagsLoadStatus::ready});
}
MATagsBlocModel MATagsBlocModel::upsertHierarchy(MATagsHierarchyDto list) const {
  auto entries = hierarchies_;
  putTagList(entries, list);
  Changes c{.hierarchies = std::move(entries), .loadStatus = MATagsLoadStatus::ready};
  if (hierarchy_ && hierarchy_->id == list.id) c.hierarchy = std::optional<MATagsHierarchyDto>(list);
  return copyWith(std::move(c));
}
MATagsBlocModel MATagsBlocModel::removeMATagsHierarchy(TagListType type, Tsid id) const {
  HierarchyId key{id, type};
  if (!find(key)) return *this;
  auto entries = hierarchies_;
  entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == key; }),
                entries.end());
  Changes c{.hierarchies = std::move(entries)};
  if (hierarchy_ && HierarchyId::fromHierarchy(*hierarchy_) == key) c.hierarchy = std::optional<MATagsHierarchyDto>();
  return copyWith(std::move(c));
}
MATagsBlocModel MATagsBlocModel::setHierarchies(const std::vector<MATagsHierarchyDto>& lists) const {
  return copyWith({.hierarchies = tagListEntriesOf(lists), .loadStatus = MATagsLoadStatus::ready});
}
MATagsBlocModel MATagsBlocModel::setTemplateHierarchies(const std::vector<MATagsHierarchyDto>& templates) const {
  auto entries = tagListEntriesOf(templates);
  for (const auto& e : hierarchies_) {
    if (e.first.type == TagListType::project) {
      entries.push_back(e);
      break;
    }
  }
  Changes c{.hierarchies = entries, .loadStatus = MATagsLoadStatus::ready};
  if (hierarchy_ && !hierarchy_->maProjectId) {
    auto key = HierarchyId::fromHierarchy(*hierarchy_);
    auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == key; });
    c.hierarchy = it == entries.end() ? std::optional<MATagsHierarchyDto>() : std::optional<MATagsHierarchyDto>(it->second);
  }
  return copyWith(std::move(c));
}
MATagsBlocModel MATagsBlocModel::updateVideoCutTagHierarchy(const VideoCutTagHierarchyDto& tree,
                                                            const MATagsHierarchyDto& list) const {
  const auto* stored = find(HierarchyId::fromHierarchy(list));
  if (!stored) return *this;
  auto copy = *stored;
  auto it = std::find_if(copy.videoCutTagHierarchies.begin(), copy.videoCutTagHierarchies.end(),
                         [&](const auto& h) { return h.id == tree.id; });
  if (it == copy.videoCutTagHierarchies.end()) return *this;
  *it = tree;
  return upsertHierarchy(std::move(copy));
}
MATagsBlocModel MATagsBlocModel::setMessage(std::string text, core::SnackBarType type) const {
  static std::atomic<std::uint64_t> serial{0};
  MATagsBlocModel m = *this;
  m.message_ = MATagsMessage{std::move(text), tagsNow(), type, ++serial};
  return m;
}

bool operator==(const MATagsBlocModel& a, const MATagsBlocModel& b) {
  if (a.loadStatus_ != b.loadStatus_ || a.message_ != b.message_) return false;
  if (a.hierarchy_.has_value() != b.hierarchy_.has_value()) return false;
  if (a.hierarchy_ && !sameTagList(*a.hierarchy_, *b.hierarchy_)) return false;
  return std::equal(a.hierarchies_.begin(), a.hierarchies_.end(), b.hierarchies_.begin(), b.hierarchies_.end(),
                    [](const auto& x, const auto& y) { return x.first == y.first && sameTagList(x.second, y.second); });
}

std::string MATagsState::typeName() const { return tagsStageName(stage); }

// ---- container ----

MATagsBloc::MATagsBloc(std::shared_ptr<MatchAnalysisServicePrivate> service, std::shared_ptr<ProjectTagsService> projectTags,
                       std::shared_ptr<TemplateTagsService> templateTags, Tsid projectId)
    : Bloc(MATagsState{MATagsStage::initial, MATagsBlocModel(projectId)}),
      service_(std::move(service)),
      projectTags_(std::move(projectTags)),
      templateTags_(std::move(templateTags)) {
  on<LoadTagHierarchies>([this](const LoadTagHierarchies&, Emitter& emit) { return load(emit); });
  on<CreateNewMATagsHierarchy>([this](const CreateNewMATagsHierarchy&, Emitter& emit) { return createList(emit); });
  on<MATagsHierarchyDetailsEvent>([this](const MATagsHierarchyDetailsEvent& e, Emitter& emit) {
    emit(MATagsState::of(MATagsStage::details, state().model.selectHierarchy(e.hierarchy)));
    return Future<void>::value();
  });
  on<DeselectMATagsHierarchy>([this](const DeselectMATagsHierarchy&, Emitter& emit) {
    emit(MATagsState::of(MATagsStage::initial, state().model.deselectHierarchy()));
    return Future<void>::value();
  });
  on<EditMATagsHierarchyName>([this](const EditMATagsHierarchyName& e, Emitter& emit) { return rename(e, emit); });
  on<DeleteMATagsHierarchy>([this](const DeleteMATagsHierarchy& e, Emitter& emit) { return deleteList(e, emit); });
  on<AddVideoCutTagHierarchy>([this](const AddVideoCutTagHierarchy& e, Emitter& emit) { return addRoot(e, emit); });
  on<AddVideoCutTag>([this](const AddVideoCutTag& e, Emitter& emit) { return addTag(e, emit); });
  on<EditVideoCutTag>([this](const EditVideoCutTag& e, Emitter& emit) { return editTag(e, emit); });
  on<DeleteVideoCutTag>([this](const DeleteVideoCutTag& e, Emitter& emit) { return deleteTag(e, emit); });
  on<DeleteVideoCutTagHierarchy>([this](const DeleteVideoCutTagHierarchy& e, Emitter& emit) { return deleteRoot(e, emit); });
  on<MATagsSyncEvent>([this](const MATagsSyncEvent& e, Emitter& emit) { return sync(e, emit); });
}

bool MATagsBloc::isProjectHierarchyCurrentlyInEditing() const {
  const auto& open = state().model.hierarchy();
  return open && open->maProjectId.has_value();
}

std::optional<Tsid> MATagsBloc::maProjectId() const {
  const auto& open = state().model.hierarchy();
  return open ? open->maProjectId : std::nullopt;
}

CutTagsService& MATagsBloc::serviceOf(const MATagsHierarchyDto& list) const {
  if (list.maProjectId) return *projectTags_;
  return *templateTags_;
}

Future<std::optional<MATagsHierarchyDto>> MATagsBloc::reread(MATagsHierarchyDto like) {
  auto self = shared_from_this();
  auto fresh = co_await serviceOf(like).getTagsHierarchy(like.id);
  if (fresh && like.maProjectId && !fresh->maProjectId) fresh->maProjectId = like.maProjectId;
  co_return fresh;
}

Future<bool> MATagsBloc::ownsTemplate(Tsid listId) {
  auto self = shared_from_this();
  auto row = co_await service_->dependencies().tagsRepository->getMATagHierarchy(listId);
  co_return row && row->ownerId == service_->getCurrentUserId();
}

Future<void> MATagsBloc::load(Emitter emit) {
  auto self = shared_from_this();
  emitModel(emit, state().model.copyWith({.loadStatus = MATagsLoadStatus::loading}));
  std::optional<std::vector<MATagsHierarchyDto>> lists;
  std::optional<MATagsHierarchyDto> projectList;
  std::optional<std::string> failure;
  try {
    projectList = co_await projectTags_->getMAProjectHierarchyByProjectId(state().model.projectId());
    auto templates = co_await templateTags_->getAllTemplateMATagsHierarchies();
    lists.emplace();
    if (projectList) lists->push_back(*projectList);
    lists->insert(lists->end(), templates.begin(), templates.end());
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (failure) {
    logger_.severe("Failed to load tag hierarchies", *failure);
    emitModel(emit, state().model.copyWith({.loadStatus = MATagsLoadStatus::failed}));
    co_return;
  }
  auto model = state().model.setHierarchies(*lists);
  if (projectList) {
    emit(MATagsState::of(MATagsStage::details, model.selectHierarchy(*projectList)));
  } else {
    emitModel(emit, std::move(model));
  }
}

Future<void> MATagsBloc::createList(Emitter emit) {
  auto self = shared_from_this();
  std::vector<std::string> names;
  for (const auto& e : state().model.hierarchies()) names.push_back(e.second.name);
  // The first free number, so two lists made one after another never share a name.
  std::string name = firstFreeName(texts().tagList, names);
  auto list = co_await templateTags_->createMATemplateTagsHierarchy(name);
  emit(MATagsState::of(MATagsStage::details, state().model.addHierarchy(list).selectHierarchy(list), true));
}

Future<void> MATagsBloc::rename(EditMATagsHierarchyName event, Emitter emit) {
  auto self = shared_from_this();
  auto open = state().model.hierarchy();
  if (!open) {
    logger_.severe("No hierarchy setted on model do edit");
    co_return;
  }
  if (!open->maProjectId && !(co_await ownsTemplate(open->id))) {
    logger_.warning("Renaming tag list " + open->id.toDecimal() + " refused: not the owner");
    emitModel(emit, state().model.setMessage(texts().notAllowed, core::SnackBarType::error));
    co_return;
  }
  std::string stored;
  if (open->maProjectId) {
    stored = (co_await service_->dependencies().tagsRepository->updateMAProjectTagsHierarchyName(open->id, event.name)).name;
  } else {
    stored = (co_await templateTags_->updateMATemplateTagsHierarchyName(open->id, event.name)).name;
  }
  MATagsHierarchyDto renamed = *open;
  renamed.name = stored;
  // The open list may have changed while the name was stored: keep its trees.
  if (const auto* now = state().model.find(HierarchyId::fromHierarchy(*open))) renamed.videoCutTagHierarchies = now->videoCutTagHierarchies;
  emitModel(emit, state().model.upsertHierarchy(std::move(renamed)));
}

Future<void> MATagsBloc::deleteList(DeleteMATagsHierarchy event, Emitter emit) {
  auto self = shared_from_this();
  auto key = HierarchyId::fromHierarchy(event.hierarchy);
  if (key.type == TagListType::template_ && !(co_await ownsTemplate(key.id))) {
    logger_.warning("Deleting tag list " + key.id.toDecimal() + " refused: not the owner");
    emitModel(emit, state().model.setMessage(texts().notAllowed, core::SnackBarType::error));
    co_return;
  }
  bool deleted = false;
  std::optional<std::string> refusal;
  try {
    if (key.type == TagListType::project) {
      deleted = (co_await projectTags_->deleteMAProjectTagsHierarchy(key.id)).has_value();
    } else {
      co_await templateTags_->deleteMATemplateTagsHierarchy(key.id);
      deleted = true;
    }
  } catch (const MatchAnalysisException& e) {
    logger_.info(std::string("Caught MatchAnalysisException while deleting MA tags hierarchy: ") + typeid(e).name() +
                 " - " + e.message);
    refusal = e.message;
  }
  if (refusal) {
    emitModel(emit, state().model.setMessage(*refusal, core::SnackBarType::error));
    co_return;
  }
  if (!deleted) {
    emitModel(emit, state().model.setMessage(texts().unableToDeleteTagList, core::SnackBarType::error));
    co_return;
  }
  emit(MATagsState::of(MATagsStage::initial, state().model.removeMATagsHierarchy(key.type, key.id)));
}

Future<void> MATagsBloc::addRoot(AddVideoCutTagHierarchy event, Emitter emit) {
  auto self = shared_from_this();
  auto open = state().model.hierarchy();
  if (!open) {
    logger_.severe("The hierarchy should be available at this point in the model");
    co_return;
  }
  std::optional<std::string> refusal;
  std::optional<std::string> failure;
  std::optional<VideoCutTagHierarchyDto> created;
  try {
    auto tag = co_await service_->getOrCreateByName(event.tagName);
    if (!tag) throw std::runtime_error("Failed to get or create root tag");
    std::optional<Tsid> inverse = event.inverseTag ? std::optional<Tsid>(event.inverseTag->id) : std::nullopt;
    Tsid owner = open->maProjectId.value_or(open->id);
    created = co_await serviceOf(*open).createVideoCutTagHierarchy(event.color.toArgb(), inverse, owner, open->id,
                                                                   event.postTime, event.preTime, tag->artifactCoordinateId);
  } catch (const MatchAnalysisException& e) {
    refusal = e.message;
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (refusal || failure) {
    if (failure) logger_.warning("Error adding video cut tag hierarchy: " + *failure);
    emit(MATagsState::of(MATagsStage::details,
                         state().model.setMessage(refusal.value_or(texts().unableToAddRootTag), core::SnackBarType::error)));
    co_return;
  }
  // Built on the list as it is now, so a tree added meanwhile stays.
  const auto* current = state().model.find(HierarchyId::fromHierarchy(*open));
  MATagsHierarchyDto list = current ? *current : *open;
  list.videoCutTagHierarchies.push_back(*created);
  emit(MATagsState::of(MATagsStage::addedVideoCutTagHierarchy, state().model.upsertHierarchy(std::move(list))));
}

Future<void> MATagsBloc::changeTree(MATagsStage done, std::optional<std::string> failed,
                                    std::function<Future<StoredTreeChange>(MATagsHierarchyDto open)> store,
                                    Emitter emit) {
  auto self = shared_from_this();
  auto open = state().model.hierarchy();
  if (!open) {
    logger_.severe("The hierarchy should be available at this point in the model");
    co_return;
  }
  std::optional<std::string> refusal;
  std::optional<std::string> failure;
  StoredTreeChange stored;
  try {
    stored = co_await store(*open);
  } catch (const MatchAnalysisException& e) {
    refusal = e.message;
  } catch (const std::exception& e) {
    if (!failed) throw;
    failure = e.what();
  }
  if (refusal || failure) {
    if (failure) logger_.warning("Error changing a video cut tag tree: " + *failure);
    emit(MATagsState::of(MATagsStage::details,
                         state().model.setMessage(refusal ? *refusal : *failed, core::SnackBarType::error)));
    co_return;
  }
  // The list may have been left while the change was stored (Back right after an edit): the lists take the change,
  // and the page stays where the user went.
  if (!state().model.hierarchy()) done = MATagsStage::initial;
  if (stored.tree) {
    emit(MATagsState::of(done, state().model.updateVideoCutTagHierarchy(*stored.tree, *open)));
  } else if (stored.list) {
    emit(MATagsState::of(done, state().model.upsertHierarchy(*stored.list)));
  }
}

Future<void> MATagsBloc::addTag(AddVideoCutTag event, Emitter emit) {
  return changeTree(MATagsStage::addedVideoCutTag, texts().unableToAddTag,
                    [this, event](MATagsHierarchyDto open) { return storeNewTag(std::move(open), event); }, emit);
}

Future<void> MATagsBloc::editTag(EditVideoCutTag event, Emitter emit) {
  return changeTree(MATagsStage::editedVideoCutTag, std::nullopt,
                    [this, event](MATagsHierarchyDto open) { return storeTagEdit(std::move(open), event); }, emit);
}

Future<void> MATagsBloc::deleteTag(DeleteVideoCutTag event, Emitter emit) {
  return changeTree(MATagsStage::deletedVideoCutTag, std::nullopt,
                    [this, event](MATagsHierarchyDto open) { return storeTagDeletion(std::move(open), event); },
                    emit);
}

Future<void> MATagsBloc::deleteRoot(DeleteVideoCutTagHierarchy event, Emitter emit) {
  if (!event.videoCutTagHierarchy) return Future<void>::value();
  return changeTree(MATagsStage::deletedVideoCutTagHierarchy, std::nullopt,
                    [this, event](MATagsHierarchyDto open) { return storeRootDeletion(std::move(open), event); },
                    emit);
}

Future<MATagsBloc::StoredTreeChange> MATagsBloc::storeNewTag(MATagsHierarchyDto open, AddVideoCutTag event) {
  auto self = shared_from_this();
  auto tag = co_await service_->getOrCreateByName(event.tagName);
  if (!tag) throw std::runtime_error("Failed to get or create tag");
  auto tree = std::find_if(open.videoCutTagHierarchies.begin(), open.videoCutTagHierarchies.end(),
                           [&](const auto& h) { return h.id == event.videoCutTagHierarchyId; });
  if (tree == open.videoCutTagHierarchies.end()) throw std::runtime_error("No such video cut tag hierarchy");
  auto node = tree->tree().getNode(event.parentVideoCutTag);
  if (!node) throw std::runtime_error("No such parent tag");
  std::optional<Tsid> inverse = event.inverseTag ? std::optional<Tsid>(event.inverseTag->id) : std::nullopt;
  Tsid owner = open.maProjectId.value_or(open.id);
  co_await serviceOf(open).addVideoCutTag(inverse, owner, node->children.size(), event.parentVideoCutTag.id,
                                          event.postTime, event.preTime, tag->artifactCoordinateId,
                                          tree->tagHierarchy.artifactCoordinateId, event.videoCutTagHierarchyId);
  StoredTreeChange stored;
  stored.tree = co_await serviceOf(open).getVideoCutTagHierarchy(event.videoCutTagHierarchyId);
  if (!stored.tree) logger_.severe("Unable to update tag hierarchy");
  co_return stored;
}

Future<MATagsBloc::StoredTreeChange> MATagsBloc::storeTagEdit(MATagsHierarchyDto open, EditVideoCutTag event) {
  auto self = shared_from_this();
  std::function<std::optional<Tsid>()> inverse;
  if (event.inverseTag) {
    auto yields = *event.inverseTag;
    inverse = [yields]() -> std::optional<Tsid> {
      auto tag = yields();
      return tag ? std::optional<Tsid>(tag->id) : std::nullopt;
    };
  }
  StoredTreeChange stored;
  auto updated = co_await serviceOf(open).updateVideoCutTag(event.videoCutTagId, event.allowCuts, inverse,
                                                            event.postTime, event.preTime);
  if (!updated) {
    logger_.severe("Unabale to update video cut tag");
    co_return stored;
  }
  stored.tree = co_await serviceOf(open).getVideoCutTagHierarchy(event.videoCutTagHierarchyId);
  if (!stored.tree) logger_.severe("Unable to load video cut tag hierarchy after updating video cut tag");
  co_return stored;
}

Future<MATagsBloc::StoredTreeChange> MATagsBloc::storeTagDeletion(MATagsHierarchyDto open, DeleteVideoCutTag event) {
  auto self = shared_from_this();
  StoredTreeChange stored;
  auto tree = co_await serviceOf(open).getVideoCutTagHierarchy(event.videoCutTagHierarchyId);
  if (!tree) {
    logger_.warning("Unable to get VideoCutTagHierarchy while trying to delete video cut tag");
    co_return stored;
  }
  co_await serviceOf(open).deleteVideoCutTag(tree->tagHierarchy.artifactCoordinateId, event.videoCutTag);
  stored.list = co_await reread(open);
  co_return stored;
}

Future<MATagsBloc::StoredTreeChange> MATagsBloc::storeRootDeletion(MATagsHierarchyDto open,
                                                                   DeleteVideoCutTagHierarchy event) {
  auto self = shared_from_this();
  StoredTreeChange stored;
  co_await serviceOf(open).deleteVideoCutTagHierarchy(event.videoCutTagHierarchy->id, open.id);
  stored.list = co_await reread(open);
  co_return stored;
}

Future<void> MATagsBloc::forcedUpdate(Emitter emit) {
  auto self = shared_from_this();
  Tsid projectId = state().model.projectId();
  auto templates = co_await templateTags_->getAllTemplateMATagsHierarchies();
  auto projectList = co_await projectTags_->getMAProjectHierarchyByProjectId(projectId);
  std::vector<MATagsHierarchyDto> lists;
  if (projectList) lists.push_back(*projectList);
  lists.insert(lists.end(), templates.begin(), templates.end());
  auto model = MATagsBlocModel(projectId).setHierarchies(lists);
  std::optional<MATagsHierarchyDto> freshOpen;
  if (const auto& open = state().model.hierarchy()) {
    if (const auto* found = model.find(HierarchyId::fromHierarchy(*open))) freshOpen = *found;
  }
  model = model.copyWith({.hierarchy = freshOpen});
  emit(MATagsState::of(freshOpen ? MATagsStage::details : MATagsStage::initial, std::move(model)));
}

Future<void> MATagsBloc::sync(MATagsSyncEvent event, Emitter emit) {
  auto self = shared_from_this();
  if (!event.tableUpdate) {
    co_await forcedUpdate(emit);
    co_return;
  }
  TagsSyncUpdateType u = tagsSyncUpdateTypeOf(event.tableUpdate->schemaEntity);
  Tsid projectId = state().model.projectId();
  if (state().stage == MATagsStage::initial) {
    std::optional<std::vector<MATagsHierarchyDto>> templates;
    if (u == TagsSyncUpdateType::tags || u == TagsSyncUpdateType::maTemplateTags) {
      templates = co_await templateTags_->getAllTemplateMATagsHierarchies();
    }
    std::optional<MATagsHierarchyDto> projectList;
    if (u == TagsSyncUpdateType::tags || u == TagsSyncUpdateType::maProjectTags) {
      projectList = co_await projectTags_->getMAProjectHierarchyByProjectId(projectId);
    }
    auto model = state().model.copyWith({});
    if (templates) model = model.setTemplateHierarchies(*templates);
    if (projectList) model = model.upsertHierarchy(*projectList);
    if (state().stage == MATagsStage::initial) emit(MATagsState::of(MATagsStage::initial, std::move(model)));
    co_return;
  }
  if (!state().isDetailsFamily()) co_return;
  if (isProjectHierarchyCurrentlyInEditing() && (u == TagsSyncUpdateType::maProjectTags || u == TagsSyncUpdateType::tags)) {
    Tsid openId = state().model.hierarchy()->id;
    auto fresh = co_await projectTags_->getMAProjectHierarchyByProjectId(projectId);
    if (!isProjectHierarchyCurrentlyInEditing()) co_return;
    if (!fresh) {
      auto model = state().model.removeMATagsHierarchy(TagListType::project, openId)
                       .setMessage(texts().projectListDeleted, core::SnackBarType::error);
      emit(MATagsState::of(MATagsStage::initial, std::move(model)));
      co_return;
    }
    auto model = state().model.removeMATagsHierarchy(TagListType::project, openId).addHierarchy(*fresh).selectHierarchy(*fresh);
    if (fresh->id != openId) model = model.setMessage(texts().projectListUpdated, core::SnackBarType::info);
    emitModel(emit, std::move(model));
    co_return;
  }
  auto templates = co_await templateTags_->getAllTemplateMATagsHierarchies();
  if (!state().isDetailsFamily()) co_return;
  emitModel(emit, state().model.setTemplateHierarchies(templates));
}

}  // namespace veltra::match_analysis
