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

namespace veltra::match_analysis {

class MatchAnalysisServicePrivate;

enum class CutTagFamily { templates, project };

// Shared by both families: `family` picks the tables and the owner coordinate (the list's own for templates, the
// project's for project lists).
class CutTagsService {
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
  // A tag below a root; project cuts follow to the parent (or to the tag a merge keeps).
  Future<tags::TagHierarchy> deleteVideoCutTag(Tsid tagHierarchyCoordinateId, VideoCutTagDto tag);
  // The root goes; each of its subtrees becomes a tree of the list.
  Future<std::optional<std::vector<VideoCutTagHierarchyDto>>> deleteVideoCutTagHierarchy(Tsid hierarchyId, Tsid listId);

  Future<ArtifactCoordinateDto> ownerCoordinate(Tsid ownerId);

 protected:
  MatchAnalysisServicePrivate& service_;
  CutTagFamily family_;

 private:
  Future<std::optional<std::pair<tags::TagDto, ArtifactReferenceDto>>> resolveTag(Tsid referenceId);
  Future<std::optional<std::pair<tags::TagHierarchy, ArtifactReferenceDto>>> resolveTree(Tsid referenceId);
  Future<void> validateRootNode(Tsid listId, Tsid tagCoordinateId);
  Future<void> validateInverse(Tsid inverseTagId, tags::TagDto tag);
  Future<void> deleteOneTag(Tsid tagId, Tsid referenceId);
  Future<VideoCutTagHierarchyDto> moveSubtreeToNewTree(Tsid ownerId, Tsid listId, persistence::TreeNodePtr<std::int64_t> subtree,
                                                       tags::TagHierarchy source, std::map<std::int64_t, VideoCutTagDto> byPosition,
                                                       std::vector<VideoCutTagDto> tagsOfTree);
};

class ProjectTagsService final : public CutTagsService {
 public:
  explicit ProjectTagsService(MatchAnalysisServicePrivate& service) : CutTagsService(service, CutTagFamily::project) {}
  Future<MATagsHierarchyDto> createMATagsHierarchy(Tsid projectId, std::string name);
  Future<std::optional<MATagsHierarchyDto>> getMAProjectHierarchyByProjectId(Tsid projectId);
  Future<std::optional<VideoCutTagDto>> getInverseVideoCutTag(Tsid tagId);
  Future<std::optional<VideoCutTagDto>> getVideoCutTagParent(Tsid tagId);
  // Refused while the project has cuts.
  Future<std::optional<persistence::MAProjectTagsHierarchy>> deleteMAProjectTagsHierarchy(Tsid listId);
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
};

}  // namespace veltra::match_analysis
