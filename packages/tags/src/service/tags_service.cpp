#include <algorithm>
#include <map>
#include <set>

#include "veltra/core/shared/app_configurations/app_configurations.h"
#include "veltra/core/shared/services/locator_names.h"
#include "veltra/core/shared/utils/extensions/string_extension.h"
#include "veltra/core/shared/widgets/associated_items.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/tags/tags_service.h"

namespace veltra::tags {

using artifacts_references::ArtifactReferenceDto;
using persistence::ArtifactCoordinateIdentity;
using Self = std::shared_ptr<TagsServicePrivate>;

namespace {

constexpr std::uint32_t kTagIcon = 0xE893;
constexpr std::uint32_t kHierarchyIcon = 0xE97A;

ArtifactCoordinateIdentity tagIdentity(Tsid id) { return ArtifactCoordinateIdentity{id, kTagArtifactType, kModuleName}; }
ArtifactCoordinateIdentity hierarchyIdentity(Tsid id) {
  return ArtifactCoordinateIdentity{id, kTagHierarchyArtifactType, kModuleName};
}

TagsException missingCoordinate() { return TagsException("Failed to get tag artifact coordinate"); }

// The other end of each of the tag's references: the artifacts it is linked with.
std::vector<Tsid> linkedEnds(Tsid tagCoordinate, const std::vector<ArtifactReferenceDto>& references) {
  std::vector<Tsid> out;
  for (const auto& r : references) {
    if (r.destinationArtifactCoordinateId == tagCoordinate) {
      out.push_back(r.sourceArtifactCoordinateId);
    } else if (r.sourceArtifactCoordinateId == tagCoordinate) {
      out.push_back(r.destinationArtifactCoordinateId);
    }
  }
  return out;
}

Future<Tsid> tagCoordinateId(Self self, Tsid tagId) {
  auto coordinate = co_await self->dependencies().references->getArtifactCoordinate(tagIdentity(tagId));
  if (!coordinate) throw missingCoordinate();
  co_return coordinate->id;
}

Future<TagDto> createSteps(Self self, Tag tag) {
  auto& repository = self->dependencies().repository;
  auto existing = co_await repository->getTagByNormalizedName(tag.normalizedName, false);
  if (existing && existing->isActive) throw DuplicatedTagNameException();
  std::optional<Tag> stored;
  if (existing) {
    stored = co_await repository->restoreTag(existing->id);
  } else {
    stored = co_await repository->createTag(tag);
  }
  Tsid coordinate = co_await tagCoordinateId(self, stored->id);
  co_return TagDto::fromTag(coordinate, *stored);
}

Future<std::optional<TagDto>> byNameSteps(Self self, std::string name) {
  auto tag = co_await self->dependencies().repository->getTagByNormalizedName(core::normalize(name), true);
  if (!tag) co_return std::nullopt;
  Tsid coordinate = co_await tagCoordinateId(self, tag->id);
  co_return TagDto::fromTag(coordinate, *tag);
}

Future<std::optional<TagDto>> getOrCreateSteps(Self self, std::string name) {
  std::string trimmed = core::trimmedName(name);
  if (trimmed.empty()) co_return std::nullopt;
  auto found = co_await self->getTagByName(trimmed);
  if (found) co_return found;
  Tsid owner = self->dependencies().currentUserId();
  co_return co_await self->createTag(Tag::init(trimmed, owner));
}

Future<TagDto> getTagSteps(Self self, Tsid id) {
  Tag tag = co_await self->dependencies().repository->getTag(id);
  Tsid coordinate = co_await tagCoordinateId(self, id);
  auto references = co_await self->dependencies().references->getReferencesByArtifactId(tagIdentity(id));
  co_return TagDto::fromTag(coordinate, tag.copyWith(std::nullopt, linkedEnds(coordinate, references)));
}

Future<std::vector<TagDto>> allTagsSteps(Self self) {
  auto tags = co_await self->dependencies().repository->getAllTags();
  std::vector<ArtifactCoordinateIdentity> identities;
  for (const auto& t : tags) identities.push_back(tagIdentity(t.id));
  auto references = co_await self->dependencies().references->getReferencesByArtifactsIds(identities);
  auto coordinates = co_await self->dependencies().references->getArtifactCoordinates(identities);
  std::map<Tsid, Tsid> coordinateOfTag;
  std::map<Tsid, Tsid> tagOfCoordinate;
  for (const auto& c : coordinates) {
    coordinateOfTag[c.artifactId] = c.id;
    tagOfCoordinate[c.id] = c.artifactId;
  }
  std::map<Tsid, std::vector<Tsid>> linked;
  for (const auto& r : references) {
    if (auto s = tagOfCoordinate.find(r.sourceArtifactCoordinateId); s != tagOfCoordinate.end()) {
      linked[s->second].push_back(r.destinationArtifactCoordinateId);
    } else if (auto d = tagOfCoordinate.find(r.destinationArtifactCoordinateId); d != tagOfCoordinate.end()) {
      linked[d->second].push_back(r.sourceArtifactCoordinateId);
    }
  }
  std::vector<TagDto> out;
  for (const auto& t : tags) {
    auto c = coordinateOfTag.find(t.id);
    if (c == coordinateOfTag.end()) throw missingCoordinate();
    out.push_back(TagDto::fromTag(c->second, t.copyWith(std::nullopt, linked[t.id])));
  }
  co_return out;
}

Future<void> requireEditRight(Self self, Tsid tagId, Tsid coordinate) {
  Tsid user = self->dependencies().currentUserId();
  bool allowed = co_await self->dependencies().repository->canEditTag(tagId, coordinate, user);
  if (!allowed) throw TagEditNotAllowedException();
}

Future<TagDto> updateSteps(Self self, Tsid id, std::optional<std::int64_t> colorRGB, std::optional<std::string> name) {
  Tsid coordinate = co_await tagCoordinateId(self, id);
  co_await requireEditRight(self, id, coordinate);
  Tag updated = co_await self->dependencies().repository->updateTag(id, colorRGB, name);
  co_return TagDto::fromTag(coordinate, updated);
}

Future<std::optional<TagDto>> deleteSteps(Self self, Tsid id) {
  Tsid coordinate = co_await tagCoordinateId(self, id);
  co_await requireEditRight(self, id, coordinate);
  auto deleted = co_await self->dependencies().repository->deleteTag(id);
  if (!deleted) co_return std::nullopt;
  co_return TagDto::fromTag(coordinate, *deleted);
}

Future<std::optional<TagHierarchy>> hierarchySteps(Self self, Tsid id) {
  auto row = co_await self->dependencies().repository->getTagHierarchy(id);
  if (!row) co_return std::nullopt;
  auto coordinate = co_await self->dependencies().references->getArtifactCoordinate(hierarchyIdentity(id));
  if (!coordinate) throw TagsException("Failed to get tag hierarchy artifact coordinate");
  co_return TagHierarchy::fromDatabase(*row, coordinate->id, row->name);
}

Future<CreatedHierarchy> createHierarchySteps(Self self, Tsid rootCoordinateId) {
  auto& deps = self->dependencies();
  auto root = co_await deps.references->getArtifactCoordinateById(rootCoordinateId);
  std::string base = lookupTagsLocalizations(self->locale())->tagsHierarchy();
  std::string name = co_await deps.repository->getNextHierarchyName(base);
  if (!root) throw TagsException("Failed to get the root tag's artifact coordinate");
  Tsid owner = deps.currentUserId();
  auto row = co_await deps.repository->createTagHierarchy(root->id, root->artifactId, owner, name);
  auto coordinate = co_await deps.references->getArtifactCoordinate(hierarchyIdentity(row.id));
  if (!coordinate) throw TagsException("Failed to get tag hierarchy artifact coordinate");
  co_return CreatedHierarchy{TagHierarchy::fromDatabase(row, coordinate->id, row.name),
                             row.tagTreeIdsMapping.front().first};
}

Future<TagHierarchy> deleteHierarchySteps(Self self, Tsid id) {
  // Looked up first: an id without an active hierarchy is refused before anything is written.
  auto found = co_await self->getTagHierarchy(id);
  if (!found) throw TagsException("Error deleting tag hierarchy (id: " + id.toDecimal() + ").");
  auto deleted = co_await self->dependencies().repository->deleteTagHierarchy(id);
  if (!deleted) throw TagsException("Error deleting tag hierarchy (id: " + id.toDecimal() + ").");
  co_return TagHierarchy::fromDatabase(*deleted, found->artifactCoordinateId, deleted->name);
}

Future<ArtifactCoordinateDto> requiredCoordinate(Self self, Tsid id) {
  auto coordinate = co_await self->dependencies().references->getArtifactCoordinateById(id);
  if (!coordinate) throw TagsException("No artifact coordinate with id " + id.toDecimal());
  co_return *coordinate;
}

Future<EditedHierarchy> addSteps(Self self, Tsid hierarchyCoordinateId, std::int64_t parent, Tsid tagCoordinateId) {
  auto hierarchy = co_await requiredCoordinate(self, hierarchyCoordinateId);
  auto tag = co_await requiredCoordinate(self, tagCoordinateId);
  auto row = co_await self->dependencies().repository->addTagToHierarchy(hierarchy.artifactId, parent, tag.id,
                                                                          tag.artifactId);
  std::int64_t highest = 0;
  for (const auto& [key, value] : row.tagTreeIdsMapping) highest = std::max(highest, key);
  co_return EditedHierarchy{TagHierarchy::fromDatabase(row, hierarchyCoordinateId, row.name), highest};
}

void flatten(const std::vector<TagSubtree>& subtrees, std::optional<std::size_t> parent,
             std::vector<std::pair<std::optional<std::size_t>, Tsid>>* out) {
  for (const auto& t : subtrees) {
    out->emplace_back(parent, t.tagCoordinateId);
    flatten(t.children, out->size() - 1, out);
  }
}

Future<AddedSubtrees> addTreesSteps(Self self, Tsid hierarchyCoordinateId, std::int64_t parent,
                                    std::vector<TagSubtree> subtrees) {
  auto hierarchy = co_await requiredCoordinate(self, hierarchyCoordinateId);
  std::vector<std::pair<std::optional<std::size_t>, Tsid>> order;
  flatten(subtrees, std::nullopt, &order);
  std::vector<Tsid> ids;
  for (const auto& [p, id] : order) ids.push_back(id);
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  // Every tag's coordinate in one read instead of one for each node.
  std::map<Tsid, Tsid> artifactOf;
  if (!ids.empty()) {
    for (const auto& c : co_await self->dependencies().references->getArtifactsCoordinatesByIds(ids)) {
      artifactOf.emplace(c.id, c.artifactId);
    }
  }
  std::vector<TagsRepository::NewNode> nodes;
  nodes.reserve(order.size());
  for (const auto& [p, id] : order) {
    auto a = artifactOf.find(id);
    if (a == artifactOf.end()) throw TagsException("No artifact coordinate with id " + id.toDecimal());
    nodes.push_back({p, id, a->second});
  }
  auto added = co_await self->dependencies().repository->addTagsToHierarchy(hierarchy.artifactId, parent, nodes);
  co_return AddedSubtrees{TagHierarchy::fromDatabase(added.hierarchy, hierarchyCoordinateId, added.hierarchy.name),
                          std::move(added.internalIds)};
}

Future<AddedSubtrees> addTreesOneByOne(TagsService* service, Tsid hierarchyCoordinateId, std::int64_t parent,
                                       std::vector<TagSubtree> subtrees) {
  std::vector<std::pair<std::optional<std::size_t>, Tsid>> order;
  flatten(subtrees, std::nullopt, &order);
  std::optional<TagHierarchy> last;
  std::vector<std::int64_t> positions;
  for (const auto& [p, id] : order) {
    auto edited = co_await service->addTagToHierarchy(hierarchyCoordinateId, p ? positions[*p] : parent, id);
    positions.push_back(edited.positionInHierarchy);
    last = std::move(edited.hierarchy);
  }
  if (!last) {
    auto coordinate = co_await service->getArtifactByCoordinateId(hierarchyCoordinateId);
    if (!coordinate) throw TagsException("No artifact coordinate with id " + hierarchyCoordinateId.toDecimal());
    last = std::get<TagHierarchy>(*coordinate);
  }
  co_return AddedSubtrees{std::move(*last), std::move(positions)};
}

Future<HierarchyWithMerges> removeSteps(Self self, Tsid hierarchyCoordinateId, std::int64_t internalId) {
  auto hierarchy = co_await requiredCoordinate(self, hierarchyCoordinateId);
  auto removed = co_await self->dependencies().repository->removeTagFromHierarchy(hierarchy.artifactId, internalId);
  co_return HierarchyWithMerges{
      TagHierarchy::fromDatabase(removed.hierarchy, hierarchyCoordinateId, removed.hierarchy.name), removed.mergedTags};
}

Future<core::ArtifactMetadataById> metadataFor(Self self, std::vector<ArtifactCoordinateDto> coordinates,
                                               const char* type) {
  std::vector<ArtifactCoordinateDto> kept;
  std::vector<Tsid> ids;
  for (auto& c : coordinates) {
    if (c.moduleArtifactType == type) {
      kept.push_back(c);
      ids.push_back(c.artifactId);
    }
  }
  core::ArtifactMetadataById out;
  if (kept.empty()) co_return out;
  bool isTag = std::string(type) == kTagArtifactType;
  std::vector<persistence::ArtifactMetadataProperties> properties;
  if (isTag) {
    properties = co_await self->dependencies().repository->getTagsMetadata(ids);
  } else {
    properties = co_await self->dependencies().repository->getTagHierarchiesMetadata(ids);
  }
  std::map<Tsid, persistence::ArtifactMetadataProperties> byId;
  for (auto& p : properties) byId.emplace(p.id, p);
  core::IconData icon{isTag ? kTagIcon : kHierarchyIcon, core::kOutlinedSymbolsFont, std::nullopt};
  for (const auto& c : kept) {
    auto p = byId.find(c.artifactId);
    if (p == byId.end()) continue;
    out.insert_or_assign(c.id, core::ArtifactMetadata(c.id, p->second.name, kModuleName, icon, p->second.ownerId));
  }
  co_return out;
}

Future<core::ArtifactMetadataById> metadataSteps(Self self, std::vector<ArtifactCoordinateDto> coordinates) {
  core::ArtifactMetadataById out;
  if (coordinates.empty()) co_return out;
  out = co_await metadataFor(self, coordinates, kTagArtifactType);
  auto hierarchies = co_await metadataFor(self, coordinates, kTagHierarchyArtifactType);
  out.insert(hierarchies.begin(), hierarchies.end());
  co_return out;
}

Future<std::optional<core::ArtifactMetadata>> oneMetadataSteps(Self self, ArtifactCoordinateDto coordinate) {
  std::vector<ArtifactCoordinateDto> one;
  one.push_back(coordinate);
  auto all = co_await self->getArtifactMetadataByCoordinates(one);
  auto found = all.find(coordinate.id);
  if (found == all.end()) co_return std::nullopt;
  co_return found->second;
}

Future<core::ArtifactMetadataById> metadataByIdsSteps(Self self, std::vector<Tsid> ids) {
  if (ids.empty()) co_return core::ArtifactMetadataById{};
  auto coordinates = co_await self->dependencies().references->getArtifactsCoordinatesByIds(ids);
  co_return co_await self->getArtifactMetadataByCoordinates(coordinates);
}

Future<std::optional<TagsArtifact>> artifactSteps(Self self, Tsid coordinateId) {
  auto coordinate = co_await self->dependencies().references->getArtifactCoordinateById(coordinateId);
  if (!coordinate) co_return std::nullopt;
  if (coordinate->moduleArtifactType == kTagHierarchyArtifactType) {
    auto h = co_await self->getTagHierarchy(coordinate->artifactId);
    if (!h) co_return std::nullopt;
    co_return TagsArtifact(*h);
  }
  if (coordinate->moduleArtifactType == kTagArtifactType) {
    co_return TagsArtifact(co_await self->getTag(coordinate->artifactId));
  }
  throw std::logic_error("The tags module has no artifact of type " + coordinate->moduleArtifactType);
}

Future<std::map<Tsid, TagsArtifact>> artifactsSteps(Self self, std::vector<Tsid> coordinateIds) {
  auto& deps = self->dependencies();
  auto coordinates = co_await deps.references->getArtifactsCoordinatesByIds(coordinateIds);
  auto repository = deps.repository;
  std::function<Future<std::vector<TagDto>>(std::vector<ArtifactCoordinateDto>)> fetchTags =
      [repository](std::vector<ArtifactCoordinateDto> kept) {
        std::vector<Tsid> ids;
        for (auto& c : kept) {
          if (std::find(ids.begin(), ids.end(), c.artifactId) == ids.end()) ids.push_back(c.artifactId);
        }
        return repository->getTagsByIds(ids).then([kept](std::vector<Tag> tags) {
          std::vector<TagDto> out;
          for (auto& t : tags) {
            for (auto& c : kept) {
              if (c.artifactId == t.id) {
                out.push_back(TagDto::fromTag(c.id, t));
                break;
              }
            }
          }
          return out;
        });
      };
  std::function<bool(const TagDto&, const ArtifactCoordinateDto&)> tagMatch = [](const TagDto& t, const auto& c) {
    return c.artifactId == t.id;
  };
  auto tags = co_await deps.references->getArtifactsOfSpecificType<TagDto>(kTagArtifactType, coordinates, fetchTags,
                                                                           tagMatch);
  std::function<Future<std::vector<TagHierarchy>>(std::vector<ArtifactCoordinateDto>)> fetchHierarchies =
      [repository](std::vector<ArtifactCoordinateDto> kept) {
        std::vector<Tsid> ids;
        for (auto& c : kept) ids.push_back(c.artifactId);
        return repository->getTagHierarchies(ids).then([kept](std::vector<persistence::TagsHierarchy> rows) {
          std::vector<TagHierarchy> out;
          for (auto& r : rows) {
            for (auto& c : kept) {
              if (c.artifactId == r.id) {
                out.push_back(TagHierarchy::fromDatabase(r, c.id, r.name));
                break;
              }
            }
          }
          return out;
        });
      };
  std::function<bool(const TagHierarchy&, const ArtifactCoordinateDto&)> hierarchyMatch =
      [](const TagHierarchy& h, const auto& c) { return c.artifactId == h.id; };
  auto hierarchies = co_await deps.references->getArtifactsOfSpecificType<TagHierarchy>(
      kTagHierarchyArtifactType, coordinates, fetchHierarchies, hierarchyMatch);
  std::map<Tsid, TagsArtifact> out;
  for (auto& [id, t] : tags) out.emplace(id, t);
  for (auto& [id, h] : hierarchies) out.emplace(id, h);
  co_return out;
}

Future<void> reloadSteps(Self self) {
  auto tags = co_await self->getAllTags();
  self->publishUpdate(TagsSynchronizationUpdateEvent{std::move(tags)});
}

}  // namespace

std::size_t utf16Length(const std::string& text) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    units += length == 4 ? 2 : 1;
    i += length;
  }
  return units;
}

std::string limitTagName(const std::string& text) {
  std::size_t units = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    std::size_t weight = length == 4 ? 2 : 1;
    if (units + weight > kMaxTagNameLength) break;
    units += weight;
    i += length;
  }
  return text.substr(0, i);
}

TagsServicePrivate::TagsServicePrivate(Dependencies dependencies)
    : deps_(std::move(dependencies)),
      updates_(std::make_shared<platform::async::StreamController<TagsSynchronizationUpdateEvent>>(true)) {}

core::Locale TagsServicePrivate::locale() const {
  if (deps_.configuredLocale) {
    if (auto l = deps_.configuredLocale()) return *l;
  }
  return core::Locale("en", "GB");
}

std::string TagsServicePrivate::getModuleShortName(const core::Locale& locale) const {
  return lookupTagsLocalizations(locale)->tags();
}

TagsService::NameValidator TagsServicePrivate::validateTagName() {
  std::weak_ptr<TagsServicePrivate> weak = weak_from_this();
  return [weak](std::optional<std::string> name) -> std::optional<std::string> {
    auto self = weak.lock();
    auto texts = lookupTagsLocalizations(self ? self->locale() : core::Locale("en", "GB"));
    std::string trimmed = core::trimmedName(name.value_or(""));
    if (trimmed.empty()) return texts->tagNameCannotBeEmpty();
    if (utf16Length(trimmed) > kMaxTagNameLength) return texts->tagNameTooLong();
    return std::nullopt;
  };
}

Future<std::vector<TagDto>> TagsServicePrivate::getAllTags() { return allTagsSteps(shared_from_this()); }

Future<std::optional<TagDto>> TagsServicePrivate::getOrCreateByName(std::string name) {
  return getOrCreateSteps(shared_from_this(), std::move(name));
}

Future<std::optional<TagDto>> TagsServicePrivate::getTagByName(std::string name) {
  return byNameSteps(shared_from_this(), std::move(name));
}

Future<TagDto> TagsServicePrivate::getTag(Tsid id) { return getTagSteps(shared_from_this(), id); }

Future<TagDto> TagsServicePrivate::createTag(Tag tag) {
  auto self = shared_from_this();
  auto written = deps_.repository->inTransaction<TagDto>([self, tag] { return createSteps(self, tag); });
  return deps_.repository->announceTag(written.then([](TagDto t) { return static_cast<Tag>(t); }))
      .then([written](Tag) { return written; });
}

Future<TagDto> TagsServicePrivate::updateTag(Tsid id, std::optional<std::int64_t> colorRGB,
                                             std::optional<std::string> name) {
  return updateSteps(shared_from_this(), id, colorRGB, std::move(name));
}

Future<std::optional<TagDto>> TagsServicePrivate::deleteTag(Tsid id) {
  auto self = shared_from_this();
  auto written = deps_.repository->inTransaction<std::optional<TagDto>>([self, id] { return deleteSteps(self, id); });
  return deps_.repository
      ->announceTag(written.then([](std::optional<TagDto> t) { return t ? std::optional<Tag>(*t) : std::optional<Tag>(); }))
      .then([written](std::optional<Tag>) { return written; });
}

Future<std::optional<TagHierarchy>> TagsServicePrivate::getTagHierarchy(Tsid id) {
  return hierarchySteps(shared_from_this(), id);
}

Future<CreatedHierarchy> TagsServicePrivate::createTagHierarchy(Tsid rootTagCoordinateId) {
  return createHierarchySteps(shared_from_this(), rootTagCoordinateId);
}

Future<TagHierarchy> TagsServicePrivate::deleteTagHierarchy(Tsid hierarchyId) {
  return deleteHierarchySteps(shared_from_this(), hierarchyId);
}

Future<EditedHierarchy> TagsServicePrivate::addTagToHierarchy(Tsid hierarchyCoordinateId, std::int64_t parentInternalId,
                                                              Tsid tagCoordinateId) {
  return addSteps(shared_from_this(), hierarchyCoordinateId, parentInternalId, tagCoordinateId);
}

Future<HierarchyWithMerges> TagsServicePrivate::removeTagFromHierarchyWithMergeInfo(Tsid hierarchyCoordinateId,
                                                                                    std::int64_t internalId) {
  return removeSteps(shared_from_this(), hierarchyCoordinateId, internalId);
}

Future<AddedSubtrees> TagsServicePrivate::addTagTreesToHierarchy(Tsid hierarchyCoordinateId, std::int64_t parentInternalId,
                                                                std::vector<TagSubtree> subtrees) {
  return addTreesSteps(shared_from_this(), hierarchyCoordinateId, parentInternalId, std::move(subtrees));
}

Future<AddedSubtrees> TagsService::addTagTreesToHierarchy(Tsid hierarchyCoordinateId, std::int64_t parentInternalId,
                                                         std::vector<TagSubtree> subtrees) {
  return addTreesOneByOne(this, hierarchyCoordinateId, parentInternalId, std::move(subtrees));
}

Future<std::optional<core::ArtifactMetadata>> TagsServicePrivate::getArtifactMetadataByCoordinate(
    ArtifactCoordinateDto coordinate) {
  return oneMetadataSteps(shared_from_this(), std::move(coordinate));
}

Future<core::ArtifactMetadataById> TagsServicePrivate::getArtifactMetadataByCoordinates(
    std::vector<ArtifactCoordinateDto> coordinates) {
  return metadataSteps(shared_from_this(), std::move(coordinates));
}

Future<core::ArtifactMetadataById> TagsServicePrivate::getArtifactMetadataByCoordinatesIds(
    std::vector<Tsid> coordinateIds) {
  return metadataByIdsSteps(shared_from_this(), std::move(coordinateIds));
}

Future<std::optional<TagsArtifact>> TagsServicePrivate::getArtifactByCoordinateId(Tsid coordinateId) {
  return artifactSteps(shared_from_this(), coordinateId);
}

Future<std::map<Tsid, TagsArtifact>> TagsServicePrivate::getArtifactsByCoordinatesIds(std::vector<Tsid> coordinateIds) {
  return artifactsSteps(shared_from_this(), std::move(coordinateIds));
}

void TagsServicePrivate::initSynchronizationEventListeners() {
  if (!listeners_.empty()) throw TagsException("Tags already have an active Synchronization Event Listener");
  std::weak_ptr<TagsServicePrivate> weak = weak_from_this();
  auto onUpdate = [weak] {
    if (auto self = weak.lock()) self->handleTagsUpdate().ignore();
  };
  persistence::data_sources::SynchronizationEventListenerOptions options;
  options.onDatabaseUpdateEvent = onUpdate;
  listeners_.push_back(std::make_unique<persistence::data_sources::SynchronizationEventListener>(
      deps_.broker, [onUpdate](const persistence::TableUpdateEventData&) { onUpdate(); },
      std::set<persistence::SchemaEntity>{persistence::SchemaEntity::tags}, kModuleName,
      "tags__manage_tags__tags_changes", options));
}

void TagsServicePrivate::closeSynchronizationEventListeners() {
  auto listeners = std::move(listeners_);
  listeners_.clear();
  for (auto& l : listeners) l->cancel();
}

void TagsServicePrivate::publishUpdate(TagsSynchronizationUpdateEvent event) { updates_->add(std::move(event)); }

Future<void> TagsServicePrivate::handleTagsUpdate() { return reloadSteps(shared_from_this()); }

std::shared_ptr<TagsServicePrivate> TagsServicePrivate::instance(platform::locator::Locator& mainLocator) {
  const char* name = "tags-private-service";
  if (!mainLocator.isRegistered<TagsServicePrivate>(name)) {
    Dependencies deps;
    deps.repository = TagsRepository::instance(mainLocator);
    deps.references = mainLocator.get<artifacts_references::ReferencesService>();
    deps.broker = mainLocator.get<core::EventBroker>();
    auto* locator = &mainLocator;
    deps.currentUserId = [locator] { return core::currentUserIdFrom(*locator); };
    deps.configuredLocale = [locator]() -> std::optional<core::Locale> {
      if (!locator->isRegistered<core::AppConfigurations>()) return std::nullopt;
      return locator->get<core::AppConfigurations>()->locale();
    };
    mainLocator.registerSingleton<TagsServicePrivate>(std::make_shared<TagsServicePrivate>(std::move(deps)), name);
  }
  return mainLocator.get<TagsServicePrivate>(name);
}

}  // namespace veltra::tags
