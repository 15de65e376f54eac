#include "veltra/match_analysis/match_analysis_repository.h"

namespace veltra::match_analysis {

namespace p = persistence;
using persistence::TableUpdateAction;

namespace {

template <class R>
using TagNotices = std::function<std::vector<WriteNotice>(const R&)>;

template <class Row>
TagNotices<Row> one(const char* table, TableUpdateAction action, std::optional<Tsid> project = std::nullopt) {
  return [table, action, project](const Row& r) { return std::vector<WriteNotice>{{table, action, r.id, project, {}}}; };
}
template <class Row>
TagNotices<std::optional<Row>> maybe(const char* table, TableUpdateAction action) {
  return [table, action](const std::optional<Row>& r) {
    return r ? std::vector<WriteNotice>{{table, action, r->id, {}, {}}} : std::vector<WriteNotice>{};
  };
}

constexpr auto kTagInsert = TableUpdateAction::insert;
constexpr auto kTagUpdate = TableUpdateAction::update;
constexpr auto kTagDelete = TableUpdateAction::delete_;
constexpr const char* kTemplateLists = "match_analysis__ma_template_tags_hierarchies";
constexpr const char* kTemplateTrees = "match_analysis__ma_template_video_cut_tag_hierarchies";
constexpr const char* kTemplateTags = "match_analysis__ma_template_video_cut_tags";
constexpr const char* kProjectLists = "match_analysis__ma_project_ma_tags_hierarchies";
constexpr const char* kProjectTrees = "match_analysis__ma_project_video_cut_tag_hierarchies";
constexpr const char* kProjectTags = "match_analysis__ma_project_video_cut_tags";

Future<p::MATemplateTagsHierarchy> storeTemplateList(MatchAnalysisTagsRepository* self, std::string name, Tsid owner) {
  return self->insertNewWithCoordinate<p::MATemplateTagsHierarchy>(
      kTagHierarchyType, [=](Dao d, Tsid id) { return d->insertMATemplateTagsHierarchy(id, name, owner); },
      one<p::MATemplateTagsHierarchy>(kTemplateLists, kTagInsert));
}
Future<p::MATemplateVideoCutTagHierarchy> storeTemplateTree(MatchAnalysisTagsRepository* self, Tsid list, Tsid ref) {
  return self->writeNew<p::MATemplateVideoCutTagHierarchy>(
      [=](Dao d, Tsid id) { return d->insertMATemplateVideoCutTagHierarchy(id, list, ref); },
      one<p::MATemplateVideoCutTagHierarchy>(kTemplateTrees, kTagInsert));
}
Future<p::MATemplateVideoCutTag> storeTemplateTag(MatchAnalysisTagsRepository* self, std::int64_t color,
                                                  std::optional<Tsid> inverse, Duration post, Duration pre, Tsid ref,
                                                  p::MAVideoCutTagMetadata metadata, Tsid tree) {
  return self->writeNew<p::MATemplateVideoCutTag>(
      [=](Dao d, Tsid id) {
        return d->insertMATemplateVideoCutTag(id, color, inverse, pre, post, ref, metadata, tree);
      },
      one<p::MATemplateVideoCutTag>(kTemplateTags, kTagInsert));
}
Future<p::MAProjectTagsHierarchy> storeProjectList(MatchAnalysisTagsRepository* self, Tsid project, std::string name) {
  return self->writeNew<p::MAProjectTagsHierarchy>(
      [=](Dao d, Tsid id) { return d->insertMAProjectTagsHierarchy(id, project, name); },
      [](const p::MAProjectTagsHierarchy& r) {
        return std::vector<WriteNotice>{{kProjectLists, kTagInsert, r.id, r.maProjectId, {}}};
      });
}
Future<p::MAProjectVideoCutTagHierarchy> storeProjectTree(MatchAnalysisTagsRepository* self, Tsid list, Tsid ref,
                                                          Tsid project) {
  return self->writeNew<p::MAProjectVideoCutTagHierarchy>(
      [=](Dao d, Tsid id) { return d->insertMAProjectVideoCutTagHierarchy(id, list, ref); },
      one<p::MAProjectVideoCutTagHierarchy>(kProjectTrees, kTagInsert, project));
}
Future<p::MAProjectVideoCutTag> storeProjectTag(MatchAnalysisTagsRepository* self, bool allowCuts, std::int64_t color,
                                                std::optional<Tsid> inverse, Duration post, Duration pre, Tsid ref,
                                                p::MAVideoCutTagMetadata metadata, Tsid tree) {
  return self->writeNew<p::MAProjectVideoCutTag>(
      [=](Dao d, Tsid id) {
        return d->insertMAProjectVideoCutTag(id, allowCuts, color, inverse, pre, post, ref, metadata, tree);
      },
      one<p::MAProjectVideoCutTag>(kProjectTags, kTagInsert));
}

}  // namespace

// ---- template family ------------------------------------------------------------------------------------------------

Future<std::vector<p::MATemplateTagsHierarchy>> MatchAnalysisTagsRepository::getAllTemplateMATagHierarchies() {
  return read<std::vector<p::MATemplateTagsHierarchy>>([](Dao d) { return d->getTemplateMATagHierarchies(); });
}
Future<std::optional<p::MATemplateTagsHierarchy>> MatchAnalysisTagsRepository::getMATagHierarchy(Tsid id) {
  return read<std::optional<p::MATemplateTagsHierarchy>>([=](Dao d) { return d->getMATemplateTagsHierarchy(id); });
}
Future<p::MATemplateTagsHierarchy> MatchAnalysisTagsRepository::insertMATemplateTagsHierarchy(std::string name,
                                                                                            Tsid ownerId) {
  return storeTemplateList(this, std::move(name), ownerId);
}
Future<p::MATemplateTagsHierarchy> MatchAnalysisTagsRepository::updateMATemplateTagsHierarchyName(Tsid id,
                                                                                                std::string name) {
  return write<p::MATemplateTagsHierarchy>([=](Dao d) { return d->updateMATemplateTagsHierarchyName(id, name); },
                                           one<p::MATemplateTagsHierarchy>(kTemplateLists, kTagUpdate));
}
Future<p::MATemplateTagsHierarchy> MatchAnalysisTagsRepository::deleteMATemplateTagsHierarchy(Tsid id) {
  return removeChecked<p::MATemplateTagsHierarchy>(id, [=](Dao d) { return d->deleteMATemplateTagsHierarchy(id); },
                                                   one<p::MATemplateTagsHierarchy>(kTemplateLists, kTagUpdate));
}
Future<std::vector<p::MATemplateVideoCutTagHierarchy>>
MatchAnalysisTagsRepository::getMATemplateVideoCutTagHierarchiesByMATagHierarchyId(Tsid listId) {
  return read<std::vector<p::MATemplateVideoCutTagHierarchy>>(
      [=](Dao d) { return d->getMATemplateVideoCutTagHierarchiesFromMATagsHierarchy(listId); });
}
Future<std::optional<p::MATemplateVideoCutTagHierarchy>> MatchAnalysisTagsRepository::getMATemplateVideoCutTagHierarchy(
    Tsid id) {
  return read<std::optional<p::MATemplateVideoCutTagHierarchy>>(
      [=](Dao d) { return d->getTemplateVideoCutTagHierarchy(id); });
}
Future<p::MATemplateVideoCutTagHierarchy> MatchAnalysisTagsRepository::insertMATemplateVideoCutTagHierarchy(
    Tsid listId, Tsid referenceId) {
  return storeTemplateTree(this, listId, referenceId);
}
Future<std::optional<p::MATemplateVideoCutTagHierarchy>>
MatchAnalysisTagsRepository::deleteMATemplateVideoCutTagHierarchy(Tsid id) {
  return write<std::optional<p::MATemplateVideoCutTagHierarchy>>(
      [=](Dao d) { return d->deleteMATemplateVideoCutTagHierarchy(id); },
      maybe<p::MATemplateVideoCutTagHierarchy>(kTemplateTrees, kTagDelete));
}
Future<std::vector<p::MATemplateVideoCutTag>> MatchAnalysisTagsRepository::getVideoCutTagsByVideoCutTagHierarchy(
    Tsid hierarchyId) {
  return read<std::vector<p::MATemplateVideoCutTag>>(
      [=](Dao d) { return d->getMATemplateVideoCutTagsFromVideoCutTagsHierarchy(hierarchyId); });
}
Future<std::optional<p::MATemplateVideoCutTag>> MatchAnalysisTagsRepository::getMATemplateVideoCutTag(Tsid id) {
  return read<std::optional<p::MATemplateVideoCutTag>>([=](Dao d) { return d->getMATemplateVideoCutTag(id); });
}
Future<p::MATemplateVideoCutTag> MatchAnalysisTagsRepository::insertMATemplateVideoCutTag(
    std::int64_t color, std::optional<Tsid> inverse, Duration postTime, Duration preTime, Tsid referenceId,
    p::MAVideoCutTagMetadata metadata, Tsid hierarchyId) {
  return storeTemplateTag(this, color, inverse, postTime, preTime, referenceId, metadata, hierarchyId);
}
Future<p::MATemplateVideoCutTag> MatchAnalysisTagsRepository::updateMATemplateVideoCutTag(Tsid id,
                                                                                        p::CutTagChanges changes) {
  return write<p::MATemplateVideoCutTag>([=](Dao d) { return d->updateMATemplateVideoCutTag(id, changes); },
                                         one<p::MATemplateVideoCutTag>(kTemplateTags, kTagUpdate));
}
Future<std::optional<p::MATemplateVideoCutTag>> MatchAnalysisTagsRepository::deleteMATemplateVideoCutTag(Tsid id) {
  return write<std::optional<p::MATemplateVideoCutTag>>([=](Dao d) { return d->deleteMATemplateVideoCutTag(id); },
                                                        maybe<p::MATemplateVideoCutTag>(kTemplateTags, kTagDelete));
}

// ---- project family -------------------------------------------------------------------------------------------------

Future<std::optional<p::MAProjectTagsHierarchy>> MatchAnalysisTagsRepository::getMAProjectHierarchyByProjectId(
    Tsid projectId) {
  return read<std::optional<p::MAProjectTagsHierarchy>>(
      [=](Dao d) { return d->getMAProjectHierarchyByProjectId(projectId); });
}
Future<std::optional<p::MAProjectTagsHierarchy>> MatchAnalysisTagsRepository::getMAProjectTagsHierarchy(Tsid id) {
  return read<std::optional<p::MAProjectTagsHierarchy>>([=](Dao d) { return d->getMATagsHierarchy(id); });
}
Future<p::MAProjectTagsHierarchy> MatchAnalysisTagsRepository::insertMAProjectTagsHierarchy(Tsid projectId,
                                                                                          std::string name) {
  return storeProjectList(this, projectId, std::move(name));
}
Future<p::MAProjectTagsHierarchy> MatchAnalysisTagsRepository::updateMAProjectTagsHierarchyName(Tsid id,
                                                                                              std::string name) {
  return write<p::MAProjectTagsHierarchy>([=](Dao d) { return d->updateMATagsHierarchyName(id, name); },
                                          [](const p::MAProjectTagsHierarchy& r) {
                                            return std::vector<WriteNotice>{{kProjectLists, kTagUpdate, r.id, r.maProjectId, {}}};
                                          });
}
Future<std::optional<p::MAProjectTagsHierarchy>> MatchAnalysisTagsRepository::deleteMAProjectTagsHierarchy(Tsid id) {
  return removeChecked<std::optional<p::MAProjectTagsHierarchy>>(
      id, [=](Dao d) { return d->deleteMATagsHierarchy(id); }, [](const std::optional<p::MAProjectTagsHierarchy>& r) {
        return r ? std::vector<WriteNotice>{{kProjectLists, kTagDelete, r->id, r->maProjectId, {}}} : std::vector<WriteNotice>{};
      });
}
Future<std::vector<p::MAProjectVideoCutTagHierarchy>>
MatchAnalysisTagsRepository::getMAProjectVideoCutTagHierarchiesByMATagHierarchyId(Tsid listId) {
  return read<std::vector<p::MAProjectVideoCutTagHierarchy>>(
      [=](Dao d) { return d->getVideoCutTagHierarchiesFromMATagsHierarchy(listId); });
}
Future<std::optional<p::MAProjectVideoCutTagHierarchy>> MatchAnalysisTagsRepository::getMAProjectVideoCutTagHierarchy(
    Tsid id) {
  return read<std::optional<p::MAProjectVideoCutTagHierarchy>>([=](Dao d) { return d->getVideoCutTagHierarchy(id); });
}
Future<p::MAProjectVideoCutTagHierarchy> MatchAnalysisTagsRepository::insertMAProjectVideoCutTagHierarchy(
    Tsid listId, Tsid referenceId, Tsid projectId) {
  return storeProjectTree(this, listId, referenceId, projectId);
}
Future<std::optional<p::MAProjectVideoCutTagHierarchy>> MatchAnalysisTagsRepository::deleteMAProjectVideoCutTagHierarchy(
    Tsid id) {
  return write<std::optional<p::MAProjectVideoCutTagHierarchy>>(
      [=](Dao d) { return d->deleteVideoCutTagHierarchy(id); },
      maybe<p::MAProjectVideoCutTagHierarchy>(kProjectTrees, kTagDelete));
}
Future<std::vector<p::MAProjectVideoCutTag>> MatchAnalysisTagsRepository::getMAProjectVideoCutTagsByVideoCutTagHierarchy(
    Tsid hierarchyId) {
  return read<std::vector<p::MAProjectVideoCutTag>>(
      [=](Dao d) { return d->getVideoCutTagsFromVideoCutTagsHierarchy(hierarchyId); });
}
Future<std::optional<p::MAProjectVideoCutTag>> MatchAnalysisTagsRepository::getMAProjectVideoCutTag(Tsid id) {
  return read<std::optional<p::MAProjectVideoCutTag>>([=](Dao d) { return d->getVideoCutTag(id); });
}
Future<p::MAProjectVideoCutTag> MatchAnalysisTagsRepository::insertMAProjectVideoCutTag(
    bool allowCuts, std::int64_t color, std::optional<Tsid> inverse, Duration postTime, Duration preTime,
    Tsid referenceId, p::MAVideoCutTagMetadata metadata, Tsid hierarchyId) {
  return storeProjectTag(this, allowCuts, color, inverse, postTime, preTime, referenceId, metadata, hierarchyId);
}
Future<p::MAProjectVideoCutTag> MatchAnalysisTagsRepository::updateMAProjectVideoCutTag(Tsid id,
                                                                                      p::CutTagChanges changes) {
  return write<p::MAProjectVideoCutTag>([=](Dao d) { return d->updateVideoCutTag(id, changes); },
                                        one<p::MAProjectVideoCutTag>(kProjectTags, kTagUpdate));
}
Future<std::optional<p::MAProjectVideoCutTag>> MatchAnalysisTagsRepository::deleteMAProjectVideoCutTag(Tsid id) {
  return write<std::optional<p::MAProjectVideoCutTag>>([=](Dao d) { return d->deleteVideoCutTag(id); },
                                                       maybe<p::MAProjectVideoCutTag>(kProjectTags, kTagDelete));
}
Future<std::vector<p::VideoCut>> MatchAnalysisTagsRepository::getVideoCutsByVideoCutTagId(Tsid tagId) {
  return read<std::vector<p::VideoCut>>([=](Dao d) { return d->getVideoCutsByVideoCutTag(tagId); });
}
Future<std::int64_t> MatchAnalysisTagsRepository::getProjectNumberOfCuts(Tsid projectId) {
  return read<std::int64_t>([=](Dao d) { return d->getProjectNumberOfCuts(projectId); });
}

}  // namespace veltra::match_analysis
