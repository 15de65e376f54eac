#pragma once
// The tag catalogue, the tag hierarchies (each tree stored whole in its row) and the row-per-node mapping of the
// tags a hierarchy holds.

#include "veltra/persistence/database/daos/database_accessor.h"
#include "veltra/persistence/database/exceptions/exceptions.h"
#include "veltra/persistence/tables/tags__tags.h"
#include "veltra/persistence/tables/tags__tags_hierarchies.h"
#include "veltra/persistence/tables/tags__tags_hierarchies_mapping.h"

namespace veltra::persistence {

class TagsDao : public DatabaseAccessor {
 public:
  using DatabaseAccessor::DatabaseAccessor;
  using HierarchyTree = Tree<std::int64_t>;

  std::shared_ptr<const TagsTable> tags() const { return tables().tags(); }
  std::shared_ptr<const TagsHierarchiesTable> tagsHierarchies() const { return tables().tagsHierarchies(); }
  std::shared_ptr<const TagsHierarchiesMappingTable> tagsHierarchiesMapping() const {
    return tables().tagsHierarchiesMapping();
  }

  // Tags.
  Future<std::vector<ArtifactMetadataProperties>> getTagsMetadata(std::vector<Tsid> ids) const;
  Future<std::optional<ArtifactMetadataProperties>> getTagMetadataById(Tsid id) const;
  Future<std::vector<Tag>> getTags(std::vector<Tsid> ids) const;
  Future<std::vector<Tag>> getAllTags() const;
  // Fails unless exactly one active tag has the identifier.
  Future<Tag> getTag(Tsid id) const;
  Future<std::optional<Tag>> getTagByNormalizedName(std::string normalizedName, bool activeOnly) const;
  Future<Tag> createTag(Tag tag) const;
  // A new name also sets the normalised name.
  Future<Tag> updateTag(Tsid id, std::optional<std::int64_t> colorRGB, std::optional<std::string> name) const;
  Future<Tag> deleteTag(Tsid id) const;
  Future<Tag> restoreTag(Tsid id) const;

  // Hierarchies.
  Future<std::vector<ArtifactMetadataProperties>> getTagHierarchiesMetadata(std::vector<Tsid> ids) const;
  Future<std::optional<ArtifactMetadataProperties>> getTagHierarchyMetadataById(Tsid id) const;
  Future<std::vector<TagsHierarchy>> getTagHierachies(std::vector<Tsid> ids) const;
  Future<std::optional<TagsHierarchy>> getTagHierachy(Tsid id) const;
  // A tree of the root node 1 standing for `rootTag`; the value built, not read back.
  Future<TagsHierarchy> createTagHierachy(Tsid rootTag, Tsid id, Tsid ownerId, std::string name) const;
  // "<base> <n>" with n one above the highest number of the active hierarchies named so.
  Future<std::string> getNextHierarchyName(std::string base) const;
  // Refuses a tree that holds a tag twice on one path or among one node's children; the number of rows changed.
  Future<std::int64_t> updateHierarchy(Tsid id, HierarchyTree tree, IntTsidMap tagTreeIdsMapping) const;
  Future<TagsHierarchy> deleteTagHierarchy(Tsid id) const;

  // Node mapping.
  Future<TagsHierarchiesMappingData> createTagHierarchyMapping(Tsid hierarchyId, std::int64_t internalId,
                                                               Tsid tagId) const;
  Future<std::int64_t> linkTagToHierarchy(Tsid hierarchyId, Tsid tagId, std::int64_t internalId,
                                          std::int64_t parentInternalId) const;
  struct NodeLink {
    Tsid tagId;
    std::int64_t internalId;
    std::int64_t parentInternalId;
  };
  // Many links in one write.
  Future<void> linkTagsToHierarchy(Tsid hierarchyId, std::vector<NodeLink> links) const;
  Future<void> unlinkTagFromHierarchy(Tsid hierarchyId, std::int64_t internalId) const;
  Future<void> unlinkAllTagsFromHierarchy(Tsid hierarchyId) const;
  Future<void> cleanupOrphanedMappings(Tsid hierarchyId, std::vector<std::int64_t> internalIds) const;

  // The checks and the name rule on their own (no statement).
  static void checkHierarchyTree(const HierarchyTree& tree, const IntTsidMap& tagTreeIdsMapping);
  static std::string nextHierarchyName(const std::string& base, const std::vector<std::string>& names);
};

}  // namespace veltra::persistence
