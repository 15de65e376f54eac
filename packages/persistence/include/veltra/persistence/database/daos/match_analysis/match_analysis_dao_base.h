#pragma once
// What every concern part of the match-analysis access object shares: the getters of the module's tables and
// the single-row update forms. The parts derive from it virtually; MatchAnalysisDao binds the database once.

#include "veltra/persistence/database/daos/database_accessor.h"
#include "veltra/persistence/tables/match_analysis__annotations.h"
#include "veltra/persistence/tables/match_analysis__annotations_groups.h"
#include "veltra/persistence/tables/match_analysis__field_players.h"
#include "veltra/persistence/tables/match_analysis__ma_players.h"
#include "veltra/persistence/tables/match_analysis__ma_project_ma_tags_hierarchies.h"
#include "veltra/persistence/tables/match_analysis__ma_project_video_cut_tag_hierarchies.h"
#include "veltra/persistence/tables/match_analysis__ma_project_video_cut_tags.h"
#include "veltra/persistence/tables/match_analysis__ma_projects.h"
#include "veltra/persistence/tables/match_analysis__ma_teams.h"
#include "veltra/persistence/tables/match_analysis__ma_template_tags_hierarchies.h"
#include "veltra/persistence/tables/match_analysis__ma_template_video_cut_tag_hierarchies.h"
#include "veltra/persistence/tables/match_analysis__ma_template_video_cut_tags.h"
#include "veltra/persistence/tables/match_analysis__markings.h"
#include "veltra/persistence/tables/match_analysis__presentation_save_video_cuts.h"
#include "veltra/persistence/tables/match_analysis__presentation_saves.h"
#include "veltra/persistence/tables/match_analysis__presentation_video_cuts.h"
#include "veltra/persistence/tables/match_analysis__presentations.h"
#include "veltra/persistence/tables/match_analysis__project_fields.h"
#include "veltra/persistence/tables/match_analysis__team_configurations.h"
#include "veltra/persistence/tables/match_analysis__template_fields.h"
#include "veltra/persistence/tables/match_analysis__template_markings.h"
#include "veltra/persistence/tables/match_analysis__video_cuts.h"
#include "veltra/persistence/tables/match_analysis__video_files.h"

namespace veltra::persistence {

class MatchAnalysisDaoBase : public virtual DatabaseAccessor {
 public:
  std::shared_ptr<const MAProjectsTable> mAProjects() const { return tables().mAProjects(); }
  std::shared_ptr<const VideoFilesTable> videoFiles() const { return tables().videoFiles(); }
  std::shared_ptr<const VideoCutsTable> videoCuts() const { return tables().videoCuts(); }
  std::shared_ptr<const AnnotationsTable> annotations() const { return tables().annotations(); }
  std::shared_ptr<const AnnotationGroupsTable> annotationGroups() const { return tables().annotationGroups(); }
  std::shared_ptr<const MAProjectTagsHierarchiesTable> mAProjectTagsHierarchies() const {
    return tables().mAProjectTagsHierarchies();
  }
  std::shared_ptr<const MAProjectVideoCutTagHierarchiesTable> mAProjectVideoCutTagHierarchies() const {
    return tables().mAProjectVideoCutTagHierarchies();
  }
  std::shared_ptr<const MAProjectVideoCutTagsTable> mAProjectVideoCutTags() const {
    return tables().mAProjectVideoCutTags();
  }
  std::shared_ptr<const MATemplateTagsHierarchiesTable> mATemplateTagsHierarchies() const {
    return tables().mATemplateTagsHierarchies();
  }
  std::shared_ptr<const MATemplateVideoCutTagHierarchiesTable> mATemplateVideoCutTagHierarchies() const {
    return tables().mATemplateVideoCutTagHierarchies();
  }
  std::shared_ptr<const MATemplateVideoCutTagsTable> mATemplateVideoCutTags() const {
    return tables().mATemplateVideoCutTags();
  }
  std::shared_ptr<const TeamConfigurationsTable> teamConfigurations() const { return tables().teamConfigurations(); }
  std::shared_ptr<const MATeamsTable> mATeams() const { return tables().mATeams(); }
  std::shared_ptr<const MAPlayersTable> mAPlayers() const { return tables().mAPlayers(); }
  std::shared_ptr<const FieldPlayersTable> fieldPlayers() const { return tables().fieldPlayers(); }
  std::shared_ptr<const MarkingsTable> markings() const { return tables().markings(); }
  std::shared_ptr<const ProjectFieldsTable> projectFields() const { return tables().projectFields(); }
  std::shared_ptr<const TemplateFieldsTable> templateFields() const { return tables().templateFields(); }
  std::shared_ptr<const TemplateMarkingsTable> templateMarkings() const { return tables().templateMarkings(); }
  std::shared_ptr<const PresentationsTable> presentations() const { return tables().presentations(); }
  std::shared_ptr<const PresentationVideoCutsTable> presentationVideoCuts() const {
    return tables().presentationVideoCuts();
  }
  std::shared_ptr<const PresentationSavesTable> presentationSaves() const { return tables().presentationSaves(); }
  std::shared_ptr<const PresentationSaveVideoCutsTable> presentationSaveVideoCuts() const {
    return tables().presentationSaveVideoCuts();
  }

  // The lenient single-row update: the changed row, null when none changed, a failure when several did.
  template <class Table, class Companion>
  Future<std::optional<typename Table::RowType>> updateSingleRecord(std::shared_ptr<const Table> table, Companion values,
                                                                    Condition condition) const {
    return updateAtMostOne(std::move(table), std::move(values), std::move(condition),
                           messageWithCount("Try to update a single record but found "));
  }

 protected:
  // The exactly-one update by identifier, with the kind's message.
  template <class Table, class Companion>
  Future<typename Table::RowType> updateById(std::shared_ptr<const Table> table, Tsid id, Companion values,
                                             RowCountMessage message) const {
    return updateSingle(std::move(table), std::move(values), where("id = ?", id), std::move(message));
  }
};

}  // namespace veltra::persistence
