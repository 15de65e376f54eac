#pragma once
// Cut tags and their hierarchies of the match-analysis access object, in the project and the template family.

#include "veltra/persistence/database/daos/match_analysis/match_analysis_dao_base.h"

namespace veltra::persistence {

// What a cut tag's update may change; the identifier, tag reference and colour never change.
struct CutTagChanges {
  std::optional<bool> allowCuts{};
  // Given: called once, and its result (null clears) is written.
  std::function<std::optional<Tsid>()> inverseTag{};
  std::optional<Duration> postTime{};
  std::optional<Duration> preTime{};
  std::optional<MAVideoCutTagMetadata> tagMetadata{};
  std::optional<Tsid> videoCutTagHierarchyId{};
};

class MatchAnalysisCutTagsMixin : public virtual MatchAnalysisDaoBase {
 public:
  // Tags hierarchies.
  Future<MAProjectTagsHierarchy> insertMAProjectTagsHierarchy(Tsid id, Tsid projectId, std::string name) const;
  Future<std::optional<MAProjectTagsHierarchy>> getMATagsHierarchy(Tsid id) const;
  Future<std::optional<MAProjectTagsHierarchy>> getMAProjectHierarchyByProjectId(Tsid projectId) const;
  Future<MAProjectTagsHierarchy> updateMATagsHierarchyName(Tsid id, std::string name) const;
  Future<std::optional<MAProjectTagsHierarchy>> deleteMATagsHierarchy(Tsid id) const;
  Future<MATemplateTagsHierarchy> insertMATemplateTagsHierarchy(Tsid id, std::string name, Tsid ownerId) const;
  Future<std::vector<MATemplateTagsHierarchy>> getTemplateMATagHierarchies() const;
  Future<std::optional<MATemplateTagsHierarchy>> getMATemplateTagsHierarchy(Tsid id) const;
  Future<std::vector<ArtifactMetadataProperties>> getMATemplateTagsHierarchiesMetadata(std::vector<Tsid> ids) const;
  Future<std::optional<ArtifactMetadataProperties>> getMATemplateTagsHierarchyMetadataById(Tsid id) const;
  Future<MATemplateTagsHierarchy> updateMATemplateTagsHierarchyName(Tsid id, std::string name) const;
  Future<MATemplateTagsHierarchy> deleteMATemplateTagsHierarchy(Tsid id) const;

  // Cut-tag hierarchies.
  Future<MAProjectVideoCutTagHierarchy> insertMAProjectVideoCutTagHierarchy(Tsid id, Tsid maTagsHierarchyId,
                                                                            Tsid tagHierarchyArtifactReferenceId) const;
  Future<std::optional<MAProjectVideoCutTagHierarchy>> getVideoCutTagHierarchy(Tsid id) const;
  Future<std::vector<MAProjectVideoCutTagHierarchy>> getVideoCutTagHierarchiesFromMATagsHierarchy(
      Tsid projectHierarchyId) const;
  Future<std::optional<MAProjectVideoCutTagHierarchy>> deleteVideoCutTagHierarchy(Tsid id) const;
  Future<MATemplateVideoCutTagHierarchy> insertMATemplateVideoCutTagHierarchy(
      Tsid id, Tsid maTagsHierarchyId, Tsid tagHierarchyArtifactReferenceId) const;
  Future<std::optional<MATemplateVideoCutTagHierarchy>> getTemplateVideoCutTagHierarchy(Tsid id) const;
  Future<std::vector<MATemplateVideoCutTagHierarchy>> getMATemplateVideoCutTagHierarchiesFromMATagsHierarchy(
      Tsid templateHierarchyId) const;
  Future<std::optional<MATemplateVideoCutTagHierarchy>> deleteMATemplateVideoCutTagHierarchy(Tsid id) const;

  // Cut tags.
  Future<MAProjectVideoCutTag> insertMAProjectVideoCutTag(Tsid id, bool allowCuts, std::int64_t colorRGB,
                                                          std::optional<Tsid> inverseTag, Duration preTime,
                                                          Duration postTime, Tsid tagArtifactReferenceId,
                                                          MAVideoCutTagMetadata tagMetadata,
                                                          Tsid videoCutTagHierarchyId) const;
  Future<std::optional<MAProjectVideoCutTag>> getVideoCutTag(Tsid id) const;
  Future<std::vector<MAProjectVideoCutTag>> getVideoCutTagsFromVideoCutTagsHierarchy(Tsid videoCutTagHierarchyId) const;
  Future<MAProjectVideoCutTag> updateVideoCutTag(Tsid id, CutTagChanges changes) const;
  Future<std::optional<MAProjectVideoCutTag>> deleteVideoCutTag(Tsid id) const;
  // Cuts are not allowed on a new template tag.
  Future<MATemplateVideoCutTag> insertMATemplateVideoCutTag(Tsid id, std::int64_t colorRGB,
                                                            std::optional<Tsid> inverseTag, Duration preTime,
                                                            Duration postTime, Tsid tagArtifactReferenceId,
                                                            MAVideoCutTagMetadata tagMetadata,
                                                            Tsid videoCutTagHierarchyId) const;
  Future<std::optional<MATemplateVideoCutTag>> getMATemplateVideoCutTag(Tsid id) const;
  Future<std::vector<MATemplateVideoCutTag>> getMATemplateVideoCutTagsFromVideoCutTagsHierarchy(
      Tsid videoCutTagHierarchyId) const;
  Future<MATemplateVideoCutTag> updateMATemplateVideoCutTag(Tsid id, CutTagChanges changes) const;
  Future<std::optional<MATemplateVideoCutTag>> deleteMATemplateVideoCutTag(Tsid id) const;

  Future<MAProjectTagsHierarchy> updateSingleMATagsHierarchy(Tsid id, MAProjectTagsHierarchiesCompanion values) const;
  Future<MATemplateTagsHierarchy> updateSingleMATemplateTagsHierarchy(Tsid id,
                                                                      MATemplateTagsHierarchiesCompanion values) const;
  Future<MAProjectVideoCutTag> updateSingleVideoCutTag(Tsid id, MAProjectVideoCutTagsCompanion values) const;
  Future<MATemplateVideoCutTag> updateSingleMATemplateVideoCutTag(Tsid id, MATemplateVideoCutTagsCompanion values) const;

 private:
  template <class Table>
  Future<std::optional<typename Table::RowType>> byId(std::shared_ptr<const Table> table, Tsid id) const {
    return singleOrNull(selectWhere(table, where("id = ?", id)));
  }
  template <class Table>
  Future<std::optional<typename Table::RowType>> deleteById(std::shared_ptr<const Table> table, Tsid id) const {
    return removeReturning(table, where("id = ?", id)).then([](std::vector<typename Table::RowType> rows) {
      return firstOrNull(std::move(rows));
    });
  }
};

}  // namespace veltra::persistence
