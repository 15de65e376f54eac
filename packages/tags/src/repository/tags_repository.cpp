#include <algorithm>

#include "veltra/core/shared/utils/extensions/string_extension.h"
#include "veltra/persistence/database/daos/authentication_controller/permissions_dao.h"
#include "veltra/persistence/database/daos/tags/tags_dao.h"
#include "veltra/persistence/persistence_registration.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/tags/tags_service.h"

namespace veltra::tags {

using persistence::DatabaseHandle;
using persistence::TagsDao;
using persistence::TagsHierarchy;

namespace {

using Db = std::shared_ptr<DatabaseHandle>;

template <class R, class F>
std::function<Future<R>(Db)> withDao(F f) {
  return [f](Db db) -> Future<R> { return f(db->accessObject<TagsDao>()); };
}

ArtifactCoordinateDto coordinateOf(Tsid artifactId, const char* type) {
  return ArtifactCoordinateDto(artifactId, kModuleName, type, "/");
}

std::string notFound(Tsid id) { return "Hierarchy not found (id: " + id.toDecimal() + ")"; }

std::int64_t nextInternalId(const persistence::IntTsidMap& mapping) {
  std::int64_t highest = 0;
  for (const auto& [key, value] : mapping) highest = std::max(highest, key);
  return highest + 1;
}

std::vector<std::int64_t> keysOf(const persistence::IntTsidMap& mapping) {
  std::vector<std::int64_t> keys;
  for (const auto& [key, value] : mapping) keys.push_back(key);
  return keys;
}

Future<Tag> storeNewTag(TagsRepository* self, std::shared_ptr<persistence::IdGenerator> ids, Tag tag) {
  persistence::IdentityValues identity;
  identity.table = "tags__tags";
  identity.add("normalized_name", tag.normalizedName);
  Tsid id = co_await ids->getTsid(identity, true);
  persistence::Tag row = tag.copyWith(id).toRow();
  row.status = "ACTIVE";
  // Built apart: an initialiser list inside a co_await expression trips the compiler.
  std::vector<ArtifactCoordinateDto> coordinates;
  coordinates.push_back(coordinateOf(id, kTagArtifactType));
  // Named: lambda temporaries inside a co_await expression are not kept reliably by the compiler.
  auto insertRow = withDao<persistence::Tag>([row](auto dao) { return dao->createTag(row); });
  auto stored = co_await self->insertWithArtifact<ArtifactCoordinateDto, persistence::Tag>(coordinates, insertRow);
  co_return Tag::fromRow(stored);
}

Future<Tag> renameOrRecolour(Db db, Tsid id, std::optional<std::int64_t> colorRGB, std::optional<std::string> name) {
  auto dao = db->accessObject<TagsDao>();
  if (name) {
    // Deleted tags count: a restore by name must find exactly one.
    auto holder = co_await dao->getTagByNormalizedName(core::normalize(*name), false);
    if (holder && holder->id != id) throw DuplicatedTagNameException();
  }
  auto row = co_await dao->updateTag(id, colorRGB, name);
  co_return Tag::fromRow(row);
}

Future<std::optional<TagsHierarchy>> deleteHierarchySteps(TagsRepository* self, Db db, Tsid id) {
  auto dao = db->accessObject<TagsDao>();
  auto found = co_await dao->getTagHierachy(id);
  if (!found) co_return std::nullopt;
  co_await self->refuseWhileStillReferenced(id);
  co_await dao->unlinkAllTagsFromHierarchy(id);
  auto deleted = co_await dao->deleteTagHierarchy(id);
  co_return deleted;
}

Future<TagsHierarchy> addToHierarchySteps(TagsRepository* self, Tsid hierarchyId, std::int64_t parent,
                                          Tsid tagCoordinateId, Tsid tagId) {
  auto found = co_await self->getTagHierarchy(hierarchyId);
  if (!found) throw TagsException(notFound(hierarchyId));
  TagsHierarchy row = *found;
  row.tree = copyTree(row.tree);
  std::int64_t internalId = nextInternalId(row.tagTreeIdsMapping);
  if (!row.tree.addNode(parent, internalId)) {
    throw TagsException("Parent node " + std::to_string(parent) + " is not in the hierarchy (id: " +
                        hierarchyId.toDecimal() + ")");
  }
  row.tagTreeIdsMapping.emplace_back(internalId, tagCoordinateId);
  std::function<Future<void>(Db)> store = [row, hierarchyId, tagId, internalId, parent](Db db) -> Future<void> {
    auto dao = db->accessObject<TagsDao>();
    return dao->updateHierarchy(hierarchyId, row.tree, row.tagTreeIdsMapping)
        .then([dao, hierarchyId, tagId, internalId, parent](std::int64_t) {
          return dao->linkTagToHierarchy(hierarchyId, tagId, internalId, parent).then([](std::int64_t) {});
        });
  };
  co_await self->update<void>(std::move(store));
  co_return row;
}

Future<TagsRepository::AddedNodes> addManyToHierarchySteps(TagsRepository* self, Tsid hierarchyId,
                                                           std::int64_t parentInternalId,
                                                           std::vector<TagsRepository::NewNode> nodes) {
  auto found = co_await self->getTagHierarchy(hierarchyId);
  if (!found) throw TagsException(notFound(hierarchyId));
  TagsRepository::AddedNodes added{*found, {}};
  TagsHierarchy& row = added.hierarchy;
  row.tree = copyTree(row.tree);
  std::vector<TagsDao::NodeLink> links;
  links.reserve(nodes.size());
  std::int64_t internalId = nextInternalId(row.tagTreeIdsMapping);
  for (const auto& node : nodes) {
    std::int64_t parent = parentInternalId;
    if (node.parentIndex) {
      if (*node.parentIndex >= added.internalIds.size()) throw TagsException("A new node names a later node as parent");
      parent = added.internalIds[*node.parentIndex];
    }
    if (!row.tree.addNode(parent, internalId)) {
      throw TagsException("Parent node " + std::to_string(parent) + " is not in the hierarchy (id: " +
                          hierarchyId.toDecimal() + ")");
    }
    row.tagTreeIdsMapping.emplace_back(internalId, node.tagCoordinateId);
    links.push_back({node.tagId, internalId, parent});
    added.internalIds.push_back(internalId++);
  }
  std::function<Future<void>(Db)> store = [row, hierarchyId, links](Db db) -> Future<void> {
    auto dao = db->accessObject<TagsDao>();
    return dao->updateHierarchy(hierarchyId, row.tree, row.tagTreeIdsMapping)
        .then([dao, hierarchyId, links](std::int64_t) { return dao->linkTagsToHierarchy(hierarchyId, links); });
  };
  co_await self->update<void>(std::move(store));
  co_return added;
}

Future<RemovedFromHierarchy> removeFromHierarchySteps(TagsRepository* self, Tsid hierarchyId, std::int64_t internalId) {
  auto found = co_await self->getTagHierarchy(hierarchyId);
  if (!found) throw TagsException(notFound(hierarchyId));
  TagsHierarchy row = *found;
  row.tree = copyTree(row.tree);
  if (row.tree.root()->data == internalId) {
    throw TagsException("The root of a tag hierarchy cannot be removed (id: " + hierarchyId.toDecimal() + ")");
  }
  auto parent = row.tree.getParentNode(internalId);
  auto removed = row.tree.removeNode(internalId);
  auto& mapping = row.tagTreeIdsMapping;
  mapping.erase(std::remove_if(mapping.begin(), mapping.end(), [&](const auto& e) { return e.first == internalId; }),
                mapping.end());
  std::map<std::int64_t, std::int64_t> merged;
  if (parent && removed) {
    for (const auto& child : removed->children) row.tree.addTreeNode(parent->data, child);
    merged = fixDuplicatedChildrenForNode(row, parent->data);
  }
  std::function<Future<void>(Db)> store = [row, hierarchyId, internalId](Db db) -> Future<void> {
    auto dao = db->accessObject<TagsDao>();
    return dao->updateHierarchy(hierarchyId, row.tree, row.tagTreeIdsMapping)
        .then([dao, hierarchyId, internalId](std::int64_t) { return dao->unlinkTagFromHierarchy(hierarchyId, internalId); })
        .then([dao, hierarchyId, keys = keysOf(row.tagTreeIdsMapping)] {
          return dao->cleanupOrphanedMappings(hierarchyId, keys);
        });
  };
  co_await self->update<void>(std::move(store));
  co_return RemovedFromHierarchy{row, merged};
}

Future<TagsHierarchy> createHierarchySteps(TagsRepository* self, std::shared_ptr<persistence::IdGenerator> ids,
                                           Tsid rootCoordinate, Tsid rootTagId, Tsid ownerId, std::string name) {
  Tsid id = co_await ids->getTsid(std::nullopt, false);
  std::function<Future<void>(Db)> mapping = [id, rootTagId](Db db) -> Future<void> {
    return db->accessObject<TagsDao>()->createTagHierarchyMapping(id, 1, rootTagId).then([](auto) {});
  };
  std::vector<ArtifactCoordinateDto> coordinates;
  coordinates.push_back(coordinateOf(id, kTagHierarchyArtifactType));
  auto insertRow =
      withDao<TagsHierarchy>([=](auto dao) { return dao->createTagHierachy(rootCoordinate, id, ownerId, name); });
  auto row = co_await self->insertWithArtifact<ArtifactCoordinateDto, TagsHierarchy>(coordinates, insertRow, mapping);
  co_return row;
}

bool grantsEdit(const persistence::ArtifactPermission& p, Tsid user) {
  bool forUser = p.targetType == persistence::PermissionTargetType::all ||
                 (p.targetType == persistence::PermissionTargetType::user && p.targetId == std::optional<Tsid>(user));
  return forUser && std::find(p.permissions.begin(), p.permissions.end(), persistence::ArtifactPermissionType::edit) !=
                        p.permissions.end();
}

}  // namespace

TagsRepository::TagsRepository(std::shared_ptr<persistence::DatabaseExecutor> executor,
                               std::shared_ptr<persistence::IdGenerator> ids, platform::locator::Locator* mainLocator,
                               std::shared_ptr<core::EventBroker> broker)
    : BaseRepository(std::move(executor), {}, mainLocator), ids_(std::move(ids)), broker_(std::move(broker)) {}

template <class R>
Future<R> TagsRepository::announced(Future<R> write, const char* table, std::function<Tsid(const R&)> idOf) {
  auto broker = broker_;
  return write.then([broker, table, idOf](R result) {
    if (broker) {
      broker->notify(std::make_shared<persistence::TableUpdateEvent>(persistence::TableUpdateEventData::forTable(
          table, persistence::TableUpdateAction::update, {{"id", idOf(result)}})));
    }
    return result;
  });
}

namespace {
const char* kTagsTable = "tags__tags";
const char* kHierarchiesTable = "tags__tags_hierarchies";
Tsid idOfTag(const Tag& t) { return t.id; }
Tsid idOfOptionalTag(const std::optional<Tag>& t) { return t ? t->id : Tsid(0); }
Tsid idOfHierarchy(const TagsHierarchy& h) { return h.id; }
}  // namespace

std::shared_ptr<TagsRepository> TagsRepository::instance(platform::locator::Locator& mainLocator) {
  const char* name = "tags-repository";
  if (!mainLocator.isRegistered<TagsRepository>(name)) {
    auto executor = std::make_shared<persistence::DatabaseExecutor>(true, persistence::locatorPersistence(mainLocator));
    std::shared_ptr<persistence::IdGenerator> ids;
    if (mainLocator.isRegistered<persistence::IdGenerator>()) ids = mainLocator.get<persistence::IdGenerator>();
    mainLocator.registerSingleton<TagsRepository>(
        std::make_shared<TagsRepository>(executor, ids, &mainLocator, mainLocator.get<core::EventBroker>()), name);
  }
  return mainLocator.get<TagsRepository>(name);
}

Future<std::vector<persistence::ArtifactMetadataProperties>> TagsRepository::getTagsMetadata(std::vector<Tsid> ids) {
  using R = std::vector<persistence::ArtifactMetadataProperties>;
  if (ids.empty()) return Future<R>::value({});
  return locked<R>([this, ids] {
    if (ids.size() == 1) {
      return select<R>(withDao<R>([id = ids[0]](auto dao) {
        return dao->getTagMetadataById(id).then([](std::optional<persistence::ArtifactMetadataProperties> p) {
          return p ? R{*p} : R{};
        });
      }));
    }
    return select<R>(withDao<R>([ids](auto dao) { return dao->getTagsMetadata(ids); }));
  });
}

Future<std::vector<persistence::ArtifactMetadataProperties>> TagsRepository::getTagHierarchiesMetadata(
    std::vector<Tsid> ids) {
  using R = std::vector<persistence::ArtifactMetadataProperties>;
  if (ids.empty()) return Future<R>::value({});
  if (ids.size() == 1) {
    return select<R>(withDao<R>([id = ids[0]](auto dao) {
      return dao->getTagHierarchyMetadataById(id).then([](std::optional<persistence::ArtifactMetadataProperties> p) {
        return p ? R{*p} : R{};
      });
    }));
  }
  return select<R>(withDao<R>([ids](auto dao) { return dao->getTagHierarchiesMetadata(ids); }));
}

Future<Tag> TagsRepository::announceTag(Future<Tag> write) { return announced<Tag>(std::move(write), kTagsTable, idOfTag); }

Future<std::optional<Tag>> TagsRepository::announceTag(Future<std::optional<Tag>> write) {
  return announced<std::optional<Tag>>(std::move(write), kTagsTable, idOfOptionalTag);
}

Future<Tag> TagsRepository::createTag(Tag tag) {
  return locked<Tag>([this, tag] { return storeNewTag(this, ids_, tag); });
}

Future<Tag> TagsRepository::updateTag(Tsid id, std::optional<std::int64_t> colorRGB, std::optional<std::string> name) {
  // The transaction first, then the lock: the order of creation and deletion, which run inside the service's
  // transaction.
  auto written = transaction<Tag>([this, id, colorRGB, name] {
    return locked<Tag>([this, id, colorRGB, name] {
      return update<Tag>([id, colorRGB, name](Db db) { return renameOrRecolour(db, id, colorRGB, name); });
    });
  });
  return announced<Tag>(written, kTagsTable, idOfTag);
}

Future<std::optional<Tag>> TagsRepository::deleteTag(Tsid id) {
  using R = std::optional<Tag>;
  return locked<R>([this, id] {
    return remove<persistence::Tag>(withDao<persistence::Tag>([id](auto dao) { return dao->deleteTag(id); }), id)
        .then([](persistence::Tag row) { return R(Tag::fromRow(row)); });
  });
}

Future<Tag> TagsRepository::restoreTag(Tsid id) {
  return locked<Tag>([this, id] {
    return update<persistence::Tag>(withDao<persistence::Tag>([id](auto dao) { return dao->restoreTag(id); }))
        .then([](persistence::Tag row) { return Tag::fromRow(row); });
  });
}

Future<std::optional<Tag>> TagsRepository::getTagByNormalizedName(std::string normalizedName, bool activeOnly) {
  using R = std::optional<Tag>;
  return locked<R>([this, normalizedName, activeOnly] {
    return select<R>(withDao<R>([normalizedName, activeOnly](auto dao) {
      return dao->getTagByNormalizedName(normalizedName, activeOnly).then([](std::optional<persistence::Tag> row) {
        return row ? R(Tag::fromRow(*row)) : R();
      });
    }));
  });
}

namespace {
std::vector<Tag> tagsOf(const std::vector<persistence::Tag>& rows) {
  std::vector<Tag> out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.push_back(Tag::fromRow(r));
  return out;
}
}  // namespace

Future<std::vector<Tag>> TagsRepository::getAllTags() {
  using R = std::vector<Tag>;
  return locked<R>([this] {
    return select<R>(withDao<R>([](auto dao) { return dao->getAllTags().then(tagsOf); }));
  });
}

Future<Tag> TagsRepository::getTag(Tsid id) {
  return locked<Tag>([this, id] {
    return select<Tag>(withDao<Tag>([id](auto dao) { return dao->getTag(id).then(Tag::fromRow); }));
  });
}

Future<std::vector<Tag>> TagsRepository::getTagsByIds(std::vector<Tsid> ids) {
  using R = std::vector<Tag>;
  return select<R>(withDao<R>([ids](auto dao) { return dao->getTags(ids).then(tagsOf); }));
}

Future<std::vector<TagsHierarchy>> TagsRepository::getTagHierarchies(std::vector<Tsid> ids) {
  using R = std::vector<TagsHierarchy>;
  return select<R>(withDao<R>([ids](auto dao) { return dao->getTagHierachies(ids); }));
}

Future<std::optional<TagsHierarchy>> TagsRepository::getTagHierarchy(Tsid id) {
  using R = std::optional<TagsHierarchy>;
  return select<R>(withDao<R>([id](auto dao) { return dao->getTagHierachy(id); }));
}

Future<TagsHierarchy> TagsRepository::createTagHierarchy(Tsid rootTagCoordinateId, Tsid rootTagId, Tsid ownerId,
                                                         std::string name) {
  auto written = transaction<TagsHierarchy>([this, rootTagCoordinateId, rootTagId, ownerId, name] {
    return createHierarchySteps(this, ids_, rootTagCoordinateId, rootTagId, ownerId, name);
  });
  return announced<TagsHierarchy>(written, kHierarchiesTable, idOfHierarchy);
}

Future<std::optional<TagsHierarchy>> TagsRepository::deleteTagHierarchy(Tsid id) {
  using R = std::optional<TagsHierarchy>;
  return update<R>([this, id](Db db) { return deleteHierarchySteps(this, db, id); });
}

Future<TagsHierarchy> TagsRepository::addTagToHierarchy(Tsid hierarchyId, std::int64_t parentInternalId,
                                                        Tsid tagCoordinateId, Tsid tagId) {
  return announced<TagsHierarchy>(addToHierarchySteps(this, hierarchyId, parentInternalId, tagCoordinateId, tagId),
                                  kHierarchiesTable, idOfHierarchy);
}

Future<TagsRepository::AddedNodes> TagsRepository::addTagsToHierarchy(Tsid hierarchyId, std::int64_t parentInternalId,
                                                                     std::vector<NewNode> nodes) {
  auto written = transaction<AddedNodes>([this, hierarchyId, parentInternalId, nodes] {
    return addManyToHierarchySteps(this, hierarchyId, parentInternalId, nodes);
  });
  return announced<AddedNodes>(written, kHierarchiesTable, [](const AddedNodes& a) { return a.hierarchy.id; });
}

Future<RemovedFromHierarchy> TagsRepository::removeTagFromHierarchy(Tsid hierarchyId, std::int64_t internalId) {
  return announced<RemovedFromHierarchy>(removeFromHierarchySteps(this, hierarchyId, internalId), kHierarchiesTable,
                                         [](const RemovedFromHierarchy& r) { return r.hierarchy.id; });
}

Future<std::string> TagsRepository::getNextHierarchyName(std::string base) {
  return select<std::string>(withDao<std::string>([base](auto dao) { return dao->getNextHierarchyName(base); }));
}

namespace {
Future<bool> mayEdit(Db db, Tsid tagId, Tsid coordinateId, Tsid user) {
  auto tag = co_await db->accessObject<TagsDao>()->getTag(tagId);
  if (tag.ownerId == user) co_return true;
  auto permissions = co_await db->accessObject<persistence::PermissionsDao>()->getArtifactPermissionsByArtifactCoordinateId(
      coordinateId);
  co_return std::any_of(permissions.begin(), permissions.end(), [&](const auto& p) { return grantsEdit(p, user); });
}
}  // namespace

Future<bool> TagsRepository::canEditTag(Tsid tagId, Tsid tagCoordinateId, Tsid userId) {
  return select<bool>([tagId, tagCoordinateId, userId](Db db) { return mayEdit(db, tagId, tagCoordinateId, userId); });
}

}  // namespace veltra::tags
