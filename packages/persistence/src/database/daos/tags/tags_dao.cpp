#include "veltra/persistence/database/daos/tags/tags_dao.h"

#include "veltra/platform/sql/checked_columns.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>

#include "veltra/core/shared/utils/extensions/string_extension.h"

namespace veltra::persistence {

namespace {

const char* kTagMessage = "Expected to update one and only one tag";
const char* kTagHierarchyMessage = "Expected to update one and only one Tag Hierarchy";

}  // namespace

// ---- tags ----------------------------------------------------------------------------------------------------

Future<std::vector<ArtifactMetadataProperties>> TagsDao::getTagsMetadata(std::vector<Tsid> ids) const {
  return metadataOf(tags(), std::move(ids), "display_name");
}

Future<std::optional<ArtifactMetadataProperties>> TagsDao::getTagMetadataById(Tsid id) const {
  return metadataById(tags(), id, "display_name");
}

Future<std::vector<Tag>> TagsDao::getTags(std::vector<Tsid> ids) const {
  return list(selectWhere(tags(), isIn("id", ids) && where("status = ?", "ACTIVE")));
}

Future<std::vector<Tag>> TagsDao::getAllTags() const { return list(selectWhere(tags(), where("status = ?", "ACTIVE"))); }

Future<Tag> TagsDao::getTag(Tsid id) const {
  return single(selectWhere(tags(), where("id = ? AND status = ?", id, "ACTIVE")));
}

Future<std::optional<Tag>> TagsDao::getTagByNormalizedName(std::string normalizedName, bool activeOnly) const {
  auto condition = where("normalized_name = ?", std::move(normalizedName));
  if (activeOnly) condition = condition && where("status = ?", "ACTIVE");
  return singleOrNull(selectWhere(tags(), std::move(condition)));
}

Future<Tag> TagsDao::createTag(Tag tag) const { return insertReturning(tags(), tag.toCompanion(false)); }

Future<Tag> TagsDao::updateTag(Tsid id, std::optional<std::int64_t> colorRGB, std::optional<std::string> name) const {
  TagsCompanion values;
  if (name) {
    values.normalizedName = core::normalize(*name);
    values.displayName = std::move(*name);
  }
  if (colorRGB) values.colorRGB = *colorRGB;
  return updateSingle(tags(), std::move(values), where("id = ?", id),
                      "This method is intended to update one and only one row.");
}

Future<Tag> TagsDao::deleteTag(Tsid id) const {
  return updateSingle(tags(), TagsCompanion{.status = std::optional<std::string>("DELETED")}, where("id = ?", id),
                      kTagMessage);
}

Future<Tag> TagsDao::restoreTag(Tsid id) const {
  return updateSingle(tags(), TagsCompanion{.status = std::optional<std::string>("ACTIVE")}, where("id = ?", id),
                      kTagMessage);
}

// ---- hierarchies ---------------------------------------------------------------------------------------------

Future<std::vector<ArtifactMetadataProperties>> TagsDao::getTagHierarchiesMetadata(std::vector<Tsid> ids) const {
  return metadataOf(tagsHierarchies(), std::move(ids));
}

Future<std::optional<ArtifactMetadataProperties>> TagsDao::getTagHierarchyMetadataById(Tsid id) const {
  return metadataById(tagsHierarchies(), id);
}

Future<std::vector<TagsHierarchy>> TagsDao::getTagHierachies(std::vector<Tsid> ids) const {
  return list(selectWhere(tagsHierarchies(), isIn("id", ids) && where("status = ?", "ACTIVE")));
}

Future<std::optional<TagsHierarchy>> TagsDao::getTagHierachy(Tsid id) const {
  return singleOrNull(selectWhere(tagsHierarchies(), where("id = ? AND status = ?", id, "ACTIVE")));
}

Future<TagsHierarchy> TagsDao::createTagHierachy(Tsid rootTag, Tsid id, Tsid ownerId, std::string name) const {
  TagsHierarchy built;
  built.id = id;
  built.name = std::move(name);
  built.tree = HierarchyTree(TreeNode<std::int64_t>::init(1));
  built.tagTreeIdsMapping = IntTsidMap{{1, rootTag}};
  built.ownerId = ownerId;
  // The status stays absent: the column's default makes the new hierarchy "ACTIVE", and the row handed back holds
  // none, as it was never read.
  TagsHierarchiesCompanion row{.id = built.id,
                               .name = built.name,
                               .tree = built.tree,
                               .tagTreeIdsMapping = built.tagTreeIdsMapping,
                               .ownerId = built.ownerId};
  return insert(tagsHierarchies(), std::move(row)).then([built](std::int64_t) { return built; });
}

std::string TagsDao::nextHierarchyName(const std::string& base, const std::vector<std::string>& names) {
  if (names.empty()) return base + " 1";
  long long highest = 0;
  for (const auto& n : names) {
    if (n.size() <= base.size() + 1 || n[base.size()] != ' ') continue;
    const char* begin = n.data() + base.size() + 1;
    const char* end = n.data() + n.size();
    long long value = 0;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end) continue;
    highest = std::max(highest, value);
  }
  return base + " " + std::to_string(highest + 1);
}

Future<std::string> TagsDao::getNextHierarchyName(std::string base) const {
  auto names = query<std::string>(
      "SELECT name FROM tags__tags_hierarchies WHERE name LIKE ? ESCAPE '\\' AND status = 'ACTIVE'",
      bound(likePrefix(base)), {"tags__tags_hierarchies"}, [](SqlRowRef r) { return r.readString("name"); });
  return list(std::move(names)).then([base](std::vector<std::string> found) { return nextHierarchyName(base, found); });
}

void TagsDao::checkHierarchyTree(const HierarchyTree& tree, const IntTsidMap& tagTreeIdsMapping) {
  std::map<std::int64_t, Tsid> tagOf(tagTreeIdsMapping.begin(), tagTreeIdsMapping.end());
  auto lookup = [&](std::int64_t node) {
    auto it = tagOf.find(node);
    if (it == tagOf.end()) {
      throw std::invalid_argument("The tag hierarchy's node " + std::to_string(node) + " has no tag");
    }
    return it->second;
  };
  // Every node needs a tag, whether or not the duplicate check runs.
  std::vector<const TreeNode<std::int64_t>*> pending{tree.root().get()};
  while (!pending.empty()) {
    const auto* node = pending.back();
    pending.pop_back();
    lookup(node->data);
    for (const auto& child : node->children) pending.push_back(child.get());
  }
  std::set<Tsid> distinct;
  for (const auto& [node, tag] : tagTreeIdsMapping) distinct.insert(tag);
  if (distinct.size() == tagTreeIdsMapping.size()) return;

  struct Step {
    const TreeNode<std::int64_t>* node;
    std::vector<Tsid> path;
  };
  std::vector<Step> walk{{tree.root().get(), {}}};
  while (!walk.empty()) {
    Step step = std::move(walk.back());
    walk.pop_back();
    Tsid tag = lookup(step.node->data);
    if (std::find(step.path.begin(), step.path.end(), tag) != step.path.end()) {
      throw TagHierarchyTreeNodeViolations::duplicatedTagWithSameParentNode();
    }
    step.path.push_back(tag);
    std::set<Tsid> children;
    for (const auto& child : step.node->children) {
      if (!children.insert(lookup(child->data)).second) {
        throw TagHierarchyTreeNodeViolations::duplicatedTagWithSameParentNode();
      }
    }
    // Reverse, so the children are visited in their order.
    for (auto it = step.node->children.rbegin(); it != step.node->children.rend(); ++it) {
      walk.push_back(Step{it->get(), step.path});
    }
  }
}

Future<std::int64_t> TagsDao::updateHierarchy(Tsid id, HierarchyTree tree, IntTsidMap tagTreeIdsMapping) const {
  try {
    checkHierarchyTree(tree, tagTreeIdsMapping);
  } catch (...) {
    return Future<std::int64_t>::error(std::current_exception());
  }
  auto table = tagsHierarchies();
  return write<std::int64_t>([table, row = TagsHierarchiesCompanion{.tree = std::move(tree),
                                                                   .tagTreeIdsMapping = std::move(tagTreeIdsMapping)},
                              id](Executor& q) {
    const auto columns = platform::sql::checkedColumns(*table, row, false);
    platform::sql::Args args;
    const auto statement = detail::updateStatement(*table, columns, where("id = ?", id), false, args);
    return std::int64_t(q.runUpdate(statement, args));
  });
}

Future<TagsHierarchy> TagsDao::deleteTagHierarchy(Tsid id) const {
  return updateSingle(tagsHierarchies(), TagsHierarchiesCompanion{.status = std::optional<std::string>("DELETED")},
                      where("id = ?", id), kTagHierarchyMessage);
}

// ---- node mapping --------------------------------------------------------------------------------------------

Future<TagsHierarchiesMappingData> TagsDao::createTagHierarchyMapping(Tsid hierarchyId, std::int64_t internalId,
                                                                      Tsid tagId) const {
  return insertReturning(tagsHierarchiesMapping(),
                         TagsHierarchiesMappingCompanion{.tagId = tagId,
                                                         .hierarchyId = hierarchyId,
                                                         .internalId = internalId,
                                                         .parentInternalId = std::optional<std::int64_t>()});
}

Future<std::int64_t> TagsDao::linkTagToHierarchy(Tsid hierarchyId, Tsid tagId, std::int64_t internalId,
                                                 std::int64_t parentInternalId) const {
  return insert(tagsHierarchiesMapping(), TagsHierarchiesMappingCompanion{.tagId = tagId,
                                                                          .hierarchyId = hierarchyId,
                                                                          .internalId = internalId,
                                                                          .parentInternalId = parentInternalId});
}

Future<void> TagsDao::linkTagsToHierarchy(Tsid hierarchyId, std::vector<NodeLink> links) const {
  std::vector<TagsHierarchiesMappingCompanion> rows;
  rows.reserve(links.size());
  for (const auto& l : links) {
    rows.push_back(TagsHierarchiesMappingCompanion{
        .tagId = l.tagId, .hierarchyId = hierarchyId, .internalId = l.internalId, .parentInternalId = l.parentInternalId});
  }
  return insertAll(tagsHierarchiesMapping(), std::move(rows));
}

Future<void> TagsDao::unlinkTagFromHierarchy(Tsid hierarchyId, std::int64_t internalId) const {
  return remove(tagsHierarchiesMapping(), where("hierarchy_id = ? AND internal_id = ?", hierarchyId, internalId))
      .then([](std::int64_t) {});
}

Future<void> TagsDao::unlinkAllTagsFromHierarchy(Tsid hierarchyId) const {
  return remove(tagsHierarchiesMapping(), where("hierarchy_id = ?", hierarchyId)).then([](std::int64_t) {});
}

Future<void> TagsDao::cleanupOrphanedMappings(Tsid hierarchyId, std::vector<std::int64_t> internalIds) const {
  return remove(tagsHierarchiesMapping(), where("hierarchy_id = ?", hierarchyId) && !isIn("internal_id", internalIds))
      .then([](std::int64_t) {});
}

}  // namespace veltra::persistence
