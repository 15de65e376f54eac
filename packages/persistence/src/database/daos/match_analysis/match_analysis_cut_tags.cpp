#include "veltra/persistence/database/daos/match_analysis/match_analysis_cut_tags.h"

namespace veltra::persistence {

namespace {

const char* kCutTagsHierarchyMessage = "Expected to update one and only one ma tags hierachy";
const char* kCutTagMessage = "Expected to update one and only one video cut tag";

// The partial row of a cut tag's update, the same for both families.
template <class Companion>
Companion cutTagValues(const CutTagChanges& c) {
  Companion values;
  if (c.preTime) values.preTime = *c.preTime;
  if (c.postTime) values.postTime = *c.postTime;
  if (c.allowCuts) values.allowCuts = *c.allowCuts;
  if (c.tagMetadata) values.tagMetadata = *c.tagMetadata;
  if (c.videoCutTagHierarchyId) values.videoCutTagHierarchyId = *c.videoCutTagHierarchyId;
  if (c.inverseTag) values.inverseTag = c.inverseTag();
  return values;
}

template <class Companion>
Companion cutTagRow(Tsid id, std::int64_t colorRGB, std::optional<Tsid> inverseTag, Duration preTime,
                    Duration postTime, Tsid tagArtifactReferenceId, MAVideoCutTagMetadata tagMetadata,
                    Tsid videoCutTagHierarchyId, bool allowCuts) {
  auto row = Companion::insert(preTime, postTime, tagArtifactReferenceId, videoCutTagHierarchyId,
                               std::move(tagMetadata), colorRGB);
  row.id = id;
  row.allowCuts = allowCuts;
  row.inverseTag = inverseTag;
  return row;
}

template <class Companion>
Companion cutTagHierarchyRow(Tsid id, Tsid maTagsHierarchyId, Tsid tagHierarchyArtifactReferenceId) {
  auto row = Companion::insert(tagHierarchyArtifactReferenceId, maTagsHierarchyId);
  row.id = id;
  return row;
}

}  // namespace

// ---- tags hierarchies ----------------------------------------------------------------------------------------

Future<MAProjectTagsHierarchy> MatchAnalysisCutTagsMixin::insertMAProjectTagsHierarchy(Tsid id, Tsid projectId,
                                                                                       std::string name) const {
  auto row = MAProjectTagsHierarchiesCompanion::insert(std::move(name), projectId);
  row.id = id;
  return insertReturning(mAProjectTagsHierarchies(), std::move(row));
}

Future<std::optional<MAProjectTagsHierarchy>> MatchAnalysisCutTagsMixin::getMATagsHierarchy(Tsid id) const {
  return byId(mAProjectTagsHierarchies(), id);
}

Future<std::optional<MAProjectTagsHierarchy>> MatchAnalysisCutTagsMixin::getMAProjectHierarchyByProjectId(
    Tsid projectId) const {
  return singleOrNull(selectWhere(mAProjectTagsHierarchies(), where("ma_project_id = ?", projectId)));
}

Future<MAProjectTagsHierarchy> MatchAnalysisCutTagsMixin::updateSingleMATagsHierarchy(
    Tsid id, MAProjectTagsHierarchiesCompanion values) const {
  return updateById(mAProjectTagsHierarchies(), id, std::move(values), fixedMessage(kCutTagsHierarchyMessage));
}

Future<MAProjectTagsHierarchy> MatchAnalysisCutTagsMixin::updateMATagsHierarchyName(Tsid id, std::string name) const {
  return updateSingleMATagsHierarchy(id, MAProjectTagsHierarchiesCompanion{.name = std::move(name)});
}

Future<std::optional<MAProjectTagsHierarchy>> MatchAnalysisCutTagsMixin::deleteMATagsHierarchy(Tsid id) const {
  return deleteById(mAProjectTagsHierarchies(), id);
}

Future<MATemplateTagsHierarchy> MatchAnalysisCutTagsMixin::insertMATemplateTagsHierarchy(Tsid id, std::string name,
                                                                                         Tsid ownerId) const {
  auto row = MATemplateTagsHierarchiesCompanion::insert(std::move(name), ownerId);
  row.id = id;
  row.status = std::optional<std::string>("ACTIVE");
  return insertReturning(mATemplateTagsHierarchies(), std::move(row));
}

Future<std::vector<MATemplateTagsHierarchy>> MatchAnalysisCutTagsMixin::getTemplateMATagHierarchies() const {
  return list(selectWhere(mATemplateTagsHierarchies(), where("status = ?", "ACTIVE")));
}

Future<std::optional<MATemplateTagsHierarchy>> MatchAnalysisCutTagsMixin::getMATemplateTagsHierarchy(Tsid id) const {
  return singleOrNull(selectWhere(mATemplateTagsHierarchies(), where("id = ? AND status = ?", id, "ACTIVE")));
}

Future<std::vector<ArtifactMetadataProperties>> MatchAnalysisCutTagsMixin::getMATemplateTagsHierarchiesMetadata(
    std::vector<Tsid> ids) const {
  return metadataOf(mATemplateTagsHierarchies(), std::move(ids));
}

Future<std::optional<ArtifactMetadataProperties>> MatchAnalysisCutTagsMixin::getMATemplateTagsHierarchyMetadataById(
    Tsid id) const {
  return metadataById(mATemplateTagsHierarchies(), id);
}

Future<MATemplateTagsHierarchy> MatchAnalysisCutTagsMixin::updateSingleMATemplateTagsHierarchy(
    Tsid id, MATemplateTagsHierarchiesCompanion values) const {
  return updateById(mATemplateTagsHierarchies(), id, std::move(values), fixedMessage(kCutTagsHierarchyMessage));
}

Future<MATemplateTagsHierarchy> MatchAnalysisCutTagsMixin::updateMATemplateTagsHierarchyName(Tsid id,
                                                                                             std::string name) const {
  return updateSingleMATemplateTagsHierarchy(id, MATemplateTagsHierarchiesCompanion{.name = std::move(name)});
}

Future<MATemplateTagsHierarchy> MatchAnalysisCutTagsMixin::deleteMATemplateTagsHierarchy(Tsid id) const {
  return updateSingleMATemplateTagsHierarchy(
      id, MATemplateTagsHierarchiesCompanion{.status = std::optional<std::string>("DELETED")});
}

// ---- cut-tag hierarchies -------------------------------------------------------------------------------------

Future<MAProjectVideoCutTagHierarchy> MatchAnalysisCutTagsMixin::insertMAProjectVideoCutTagHierarchy(
    Tsid id, Tsid maTagsHierarchyId, Tsid tagHierarchyArtifactReferenceId) const {
  return insertReturning(mAProjectVideoCutTagHierarchies(),
                         cutTagHierarchyRow<MAProjectVideoCutTagHierarchiesCompanion>(
                             id, maTagsHierarchyId, tagHierarchyArtifactReferenceId));
}

Future<std::optional<MAProjectVideoCutTagHierarchy>> MatchAnalysisCutTagsMixin::getVideoCutTagHierarchy(Tsid id) const {
  return byId(mAProjectVideoCutTagHierarchies(), id);
}

Future<std::vector<MAProjectVideoCutTagHierarchy>> MatchAnalysisCutTagsMixin::getVideoCutTagHierarchiesFromMATagsHierarchy(
    Tsid projectHierarchyId) const {
  return list(selectWhere(mAProjectVideoCutTagHierarchies(), where("ma_tags_hierarchy_id = ?", projectHierarchyId)));
}

Future<std::optional<MAProjectVideoCutTagHierarchy>> MatchAnalysisCutTagsMixin::deleteVideoCutTagHierarchy(
    Tsid id) const {
  return deleteById(mAProjectVideoCutTagHierarchies(), id);
}

Future<MATemplateVideoCutTagHierarchy> MatchAnalysisCutTagsMixin::insertMATemplateVideoCutTagHierarchy(
    Tsid id, Tsid maTagsHierarchyId, Tsid tagHierarchyArtifactReferenceId) const {
  return insertReturning(mATemplateVideoCutTagHierarchies(),
                         cutTagHierarchyRow<MATemplateVideoCutTagHierarchiesCompanion>(
                             id, maTagsHierarchyId, tagHierarchyArtifactReferenceId));
}

Future<std::optional<MATemplateVideoCutTagHierarchy>> MatchAnalysisCutTagsMixin::getTemplateVideoCutTagHierarchy(
    Tsid id) const {
  return byId(mATemplateVideoCutTagHierarchies(), id);
}

Future<std::vector<MATemplateVideoCutTagHierarchy>>
MatchAnalysisCutTagsMixin::getMATemplateVideoCutTagHierarchiesFromMATagsHierarchy(Tsid templateHierarchyId) const {
  return list(selectWhere(mATemplateVideoCutTagHierarchies(), where("ma_tags_hierarchy_id = ?", templateHierarchyId)));
}

Future<std::optional<MATemplateVideoCutTagHierarchy>> MatchAnalysisCutTagsMixin::deleteMATemplateVideoCutTagHierarchy(
    Tsid id) const {
  return deleteById(mATemplateVideoCutTagHierarchies(), id);
}

// ---- cut tags ------------------------------------------------------------------------------------------------

Future<MAProjectVideoCutTag> MatchAnalysisCutTagsMixin::insertMAProjectVideoCutTag(
    Tsid id, bool allowCuts, std::int64_t colorRGB, std::optional<Tsid> inverseTag, Duration preTime, Duration postTime,
    Tsid tagArtifactReferenceId, MAVideoCutTagMetadata tagMetadata, Tsid videoCutTagHierarchyId) const {
  return insertReturning(mAProjectVideoCutTags(),
                         cutTagRow<MAProjectVideoCutTagsCompanion>(id, colorRGB, inverseTag, preTime, postTime,
                                                                   tagArtifactReferenceId, std::move(tagMetadata),
                                                                   videoCutTagHierarchyId, allowCuts));
}

Future<std::optional<MAProjectVideoCutTag>> MatchAnalysisCutTagsMixin::getVideoCutTag(Tsid id) const {
  return byId(mAProjectVideoCutTags(), id);
}

Future<std::vector<MAProjectVideoCutTag>> MatchAnalysisCutTagsMixin::getVideoCutTagsFromVideoCutTagsHierarchy(
    Tsid videoCutTagHierarchyId) const {
  return list(selectWhere(mAProjectVideoCutTags(), where("video_cut_tag_hierarchy_id = ?", videoCutTagHierarchyId)));
}

Future<MAProjectVideoCutTag> MatchAnalysisCutTagsMixin::updateSingleVideoCutTag(
    Tsid id, MAProjectVideoCutTagsCompanion values) const {
  return updateById(mAProjectVideoCutTags(), id, std::move(values), fixedMessage(kCutTagMessage));
}

Future<MAProjectVideoCutTag> MatchAnalysisCutTagsMixin::updateVideoCutTag(Tsid id, CutTagChanges changes) const {
  return updateSingleVideoCutTag(id, cutTagValues<MAProjectVideoCutTagsCompanion>(changes));
}

Future<std::optional<MAProjectVideoCutTag>> MatchAnalysisCutTagsMixin::deleteVideoCutTag(Tsid id) const {
  return deleteById(mAProjectVideoCutTags(), id);
}

Future<MATemplateVideoCutTag> MatchAnalysisCutTagsMixin::insertMATemplateVideoCutTag(
    Tsid id, std::int64_t colorRGB, std::optional<Tsid> inverseTag, Duration preTime, Duration postTime,
    Tsid tagArtifactReferenceId, MAVideoCutTagMetadata tagMetadata, Tsid videoCutTagHierarchyId) const {
  return insertReturning(mATemplateVideoCutTags(),
                         cutTagRow<MATemplateVideoCutTagsCompanion>(id, colorRGB, inverseTag, preTime, postTime,
                                                                    tagArtifactReferenceId, std::move(tagMetadata),
                                                                    videoCutTagHierarchyId, false));
}

Future<std::optional<MATemplateVideoCutTag>> MatchAnalysisCutTagsMixin::getMATemplateVideoCutTag(Tsid id) const {
  return byId(mATemplateVideoCutTags(), id);
}

Future<std::vector<MATemplateVideoCutTag>> MatchAnalysisCutTagsMixin::getMATemplateVideoCutTagsFromVideoCutTagsHierarchy(
    Tsid videoCutTagHierarchyId) const {
  return list(selectWhere(mATemplateVideoCutTags(), where("video_cut_tag_hierarchy_id = ?", videoCutTagHierarchyId)));
}

Future<MATemplateVideoCutTag> MatchAnalysisCutTagsMixin::updateSingleMATemplateVideoCutTag(
    Tsid id, MATemplateVideoCutTagsCompanion values) const {
  return updateById(mATemplateVideoCutTags(), id, std::move(values), fixedMessage(kCutTagMessage));
}

Future<MATemplateVideoCutTag> MatchAnalysisCutTagsMixin::updateMATemplateVideoCutTag(Tsid id,
                                                                                     CutTagChanges changes) const {
  return updateSingleMATemplateVideoCutTag(id, cutTagValues<MATemplateVideoCutTagsCompanion>(changes));
}

Future<std::optional<MATemplateVideoCutTag>> MatchAnalysisCutTagsMixin::deleteMATemplateVideoCutTag(Tsid id) const {
  return deleteById(mATemplateVideoCutTags(), id);
}

}  // namespace veltra::persistence
