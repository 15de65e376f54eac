#pragma once
// The cut-tag lists: templates kept apart from any project, and each project's own copy. The trees and the tags
// in them belong to the tags module; these services add each node's times, flag, inverse and colour.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/match_analysis/models.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/tags/tags_service.h"

namespace veltra::match_analysis {

class MatchAnalysisServicePrivate;

enum class CutTagFamily { templates, project };

// Shared by both families: `family` picks the tables and the owner coordinate (the list's own for templates, the
// project's for project lists).
class CutTagsService : public std::enable_shared_from_this<CutTagsService> {
 public:
  CutTagsService(MatchAnalysisServicePrivate& service, CutTagFamily family) : service_(service), family_(family) {}
  virtual ~CutTagsService() = default;

  // Reading.
  Future<std::optional<MATagsHierarchyDto>> getTagsHierarchy(Tsid listId);
  Future<std::vector<VideoCutTagHierarchyDto>> getVideoCutTagHierarchiesOfList(Tsid listId);
  Future<std::optional<VideoCutTagHierarchyDto>> getVideoCutTagHierarchy(Tsid hierarchyId);
  Future<std::vector<VideoCutTagDto>> getVideoCutTagsByVideoCutTagHierarchy(Tsid hierarchyId);
  Future<std::optional<VideoCutTagDto>> getVideoCutTag(Tsid tagId);

  // Editing. `ownerId` is the list id for templates and the project id for project lists.
  Future<VideoCutTagHierarchyDto> createVideoCutTagHierarchy(std::int64_t color, std::optional<Tsid> inverseTagId,
                                                             Tsid ownerId, Tsid listId, Duration postTime,
                                                             Duration preTime, Tsid tagCoordinateId);
  Future<VideoCutTagDto> addVideoCutTag(std::optional<Tsid> inverseTagId, Tsid ownerId, std::size_t childrenNow,
                                        Tsid parentTagId, Duration postTime, Duration preTime, Tsid tagCoordinateId,
                                        Tsid tagHierarchyCoordinateId, Tsid hierarchyId);
  Future<VideoCutTagDto> createVideoCutTag(bool allowCuts, std::int64_t color, std::optional<Tsid> inverseTagId,
                                           Tsid ownerId, Duration postTime, Duration preTime, Tsid tagCoordinateId,
                                           persistence::MAVideoCutTagMetadata metadata, Tsid hierarchyId);
  Future<std::optional<VideoCutTagDto>> updateVideoCutTag(Tsid tagId, std::optional<bool> allowCuts,
                                                          std::function<std::optional<Tsid>()> inverseTag,
                                                          std::optional<Duration> postTime,
                                                          std::optional<Duration> preTime);
  // The same inside a transaction whose caller checked the right to edit the list's project.
  Future<std::optional<VideoCutTagDto>> updateVideoCutTagSteps(Tsid tagId, std::optional<bool> allowCuts,
                                                               std::function<std::optional<Tsid>()> inverseTag,
                                                               std::optional<Duration> postTime,
                                                               std::optional<Duration> preTime);
  // A tag below a root; project cuts follow to the parent (or to the tag a merge keeps).
  Future<tags::TagHierarchy> deleteVideoCutTag(Tsid tagHierarchyCoordinateId, VideoCutTagDto tag);
  // The root goes; each of its subtrees becomes a tree of the list.
  Future<std::optional<std::vector<VideoCutTagHierarchyDto>>> deleteVideoCutTagHierarchy(Tsid hierarchyId, Tsid listId);

  Future<ArtifactCoordinateDto> ownerCoordinate(Tsid ownerId);

  // A tree of tags rebuilt in the tags module (a new hierarchy, or below the root of an existing one), and where
  // each source position went.
  struct RebuiltHierarchy {
    tags::TagHierarchy hierarchy;
    std::map<std::int64_t, std::int64_t> positionMapping;
  };
  Future<RebuiltHierarchy> createTagHierarchyFromTreeNode(persistence::TreeNodePtr<Tsid> coordinates,
                                                          persistence::TreeNodePtr<std::int64_t> positions,
                                                          std::optional<Tsid> existingTagHierarchyCoordinateId);
  // The node's tag coordinate ids in the shape of the positions; a position without a tag fails.
  static persistence::TreeNodePtr<Tsid> toCoordinateTree(const persistence::TreeNodePtr<std::int64_t>& node,
                                                         const std::vector<std::pair<std::int64_t, Tsid>>& mapping);
  // The parent node's tag in the tag's current tree; none for a root.
  Future<std::optional<VideoCutTagDto>> getVideoCutTagParent(Tsid tagId);
  // createVideoCutTag with the tag and the owner's coordinate already at hand.
  Future<VideoCutTagDto> createVideoCutTagOf(bool allowCuts, std::int64_t color, std::optional<Tsid> inverseTagId,
                                             ArtifactCoordinateDto owner, Duration postTime, Duration preTime,
                                             tags::TagDto tag, persistence::MAVideoCutTagMetadata metadata,
                                             Tsid hierarchyId);
  // The same with the owner's reference to the tag already made.
  Future<VideoCutTagDto> createVideoCutTagWith(bool allowCuts, std::int64_t color, std::optional<Tsid> inverseTagId,
                                               ArtifactReferenceDto reference, Duration postTime, Duration preTime,
                                               tags::TagDto tag, persistence::MAVideoCutTagMetadata metadata,
                                               Tsid hierarchyId);

 protected:
  MatchAnalysisServicePrivate& service_;
  CutTagFamily family_;
  platform::logging::Logger logger_{"MATagsServicePrivate"};

  // A project list's change needs the right to edit the projects of the owners, lists, trees and tags named; a
  // template list belongs to no project and passes.
  Future<void> requireListsEdit(std::vector<Tsid> ownerIds, std::vector<Tsid> listIds, std::vector<Tsid> treeIds = {},
                                std::vector<Tsid> tagIds = {});

  Future<std::optional<std::pair<tags::TagDto, ArtifactReferenceDto>>> resolveTag(Tsid referenceId);
  Future<std::optional<std::pair<tags::TagHierarchy, ArtifactReferenceDto>>> resolveTree(Tsid referenceId);
  Future<void> validateRootNode(Tsid listId, Tsid tagCoordinateId);
  Future<void> validateInverse(Tsid inverseTagId, tags::TagDto tag);
  Future<void> deleteOneTag(Tsid tagId, Tsid referenceId);
  Future<void> retagCuts(Tsid fromTagId, std::optional<Tsid> toTagId);
  Future<VideoCutTagHierarchyDto> moveSubtreeToNewTree(Tsid ownerId, Tsid listId,
                                                       persistence::TreeNodePtr<std::int64_t> subtree,
                                                       std::vector<std::pair<std::int64_t, Tsid>> mapping,
                                                       std::map<std::int64_t, VideoCutTagDto> byPosition,
                                                       std::vector<VideoCutTagDto> tagsOfTree);
  Future<VideoCutTagHierarchyDto> createVideoCutTagHierarchySteps(std::int64_t color, std::optional<Tsid> inverseTagId,
                                                                  Tsid ownerId, Tsid listId, Duration postTime,
                                                                  Duration preTime, Tsid tagCoordinateId);
  Future<std::pair<Tsid, ArtifactReferenceDto>> newTreeAround(Tsid ownerId, Tsid listId, Tsid rootTagCoordinateId,
                                                              tags::CreatedHierarchy* created);
  Future<VideoCutTagDto> addVideoCutTagSteps(std::optional<Tsid> inverse, Tsid owner, std::size_t children, Tsid parentId,
                                             Duration post, Duration pre, Tsid tagCoordinate, Tsid treeCoordinate,
                                             Tsid tree);
  Future<tags::TagHierarchy> deleteVideoCutTagSteps(Tsid tagHierarchyCoordinateId, VideoCutTagDto tag);
  Future<std::optional<std::vector<VideoCutTagHierarchyDto>>> deleteTreeSteps(Tsid hierarchyId, Tsid listId);
};

class ProjectTagsService final : public CutTagsService {
 public:
  explicit ProjectTagsService(MatchAnalysisServicePrivate& service) : CutTagsService(service, CutTagFamily::project) {}
  Future<MATagsHierarchyDto> createMATagsHierarchy(Tsid projectId, std::string name);
  Future<std::optional<MATagsHierarchyDto>> getMAProjectHierarchyByProjectId(Tsid projectId);
  Future<std::optional<VideoCutTagDto>> getInverseVideoCutTag(Tsid tagId);
  // Refused while the project has cuts.
  Future<std::optional<persistence::MAProjectTagsHierarchy>> deleteMAProjectTagsHierarchy(Tsid listId);
  // The same inside a transaction whose caller checked the right to edit the project.
  Future<std::optional<persistence::MAProjectTagsHierarchy>> deleteListSteps(Tsid listId);
};

class TemplateTagsService final : public CutTagsService {
 public:
  explicit TemplateTagsService(MatchAnalysisServicePrivate& service) : CutTagsService(service, CutTagFamily::templates) {}
  Future<MATagsHierarchyDto> createMATemplateTagsHierarchy(std::string name);
  Future<persistence::MATemplateTagsHierarchy> updateMATemplateTagsHierarchyName(Tsid listId, std::string name);
  Future<persistence::MATemplateTagsHierarchy> deleteMATemplateTagsHierarchy(Tsid listId);
  Future<std::vector<MATagsHierarchyDto>> getAllTemplateMATagsHierarchies();
  // Nothing when the template list is not active.
  Future<std::optional<MATagsHierarchyDto>> copyMATagsHierarchy(Tsid templateListId, Tsid projectId);

 private:
  Future<std::optional<MATagsHierarchyDto>> copySteps(Tsid templateListId, Tsid projectId);
  // `tree` as the template's list read gives it: nothing of it is read again.
  Future<std::map<Tsid, Tsid>> copyTree(ArtifactCoordinateDto projectCoordinate, Tsid projectId, Tsid projectListId,
                                        VideoCutTagHierarchyDto tree);
};

}  // namespace veltra::match_analysis
