#include "veltra/match_analysis/match_analysis_sync.h"

namespace veltra::persistence {

using match_analysis::MatchAnalysisFeatures;
using E = match_analysis::MatchAnalysisUpdatedElement;
using S = SchemaEntity;

std::string SynchronizationFeatureMixin<MatchAnalysisFeatures>::valueName(MatchAnalysisFeatures feature) {
  switch (feature) {
    case MatchAnalysisFeatures::projectMainView: return "projectMainView";
    case MatchAnalysisFeatures::projectsList: return "projectsList";
    case MatchAnalysisFeatures::tagsHierarchies: return "tagsHierarchies";
    case MatchAnalysisFeatures::teamsManagement: return "teamsManagement";
    case MatchAnalysisFeatures::presentation: return "presentation";
    case MatchAnalysisFeatures::projectTeams: return "projectTeams";
  }
  return "";
}

std::vector<SynchronizationEventConfiguration<E>>
SynchronizationFeatureMixin<MatchAnalysisFeatures>::synchronizationEventConfigurations(MatchAnalysisFeatures feature) {
  const std::string ma = "match_analysis";
  switch (feature) {
    case MatchAnalysisFeatures::projectMainView:
      return {{"ma_project_main_view_listener", ma,
               std::set<S>{S::maProjects, S::maVideoCuts, S::maVideoFiles, S::maAnnotations, S::maAnnotationsGroups,
                           S::maPlayers, S::maTeams, S::maProjectVideoCutTags, S::maProjectMaTagsHierarchies,
                           S::maProjectVideoCutTagHierarchies},
               true, E::cuts},
              {"ma_project_main_view_tags_listener", std::string("tags"), std::set<S>{S::tags, S::tagsHierarchies}, false,
               E::tags}};
    case MatchAnalysisFeatures::projectsList:
      return {{"ma_projects_list_listener", ma,
               std::set<S>{S::maProjects, S::maVideoCuts, S::maVideoFiles, S::teamConfigurations, S::maTeams,
                           S::maAnnotations, S::presentationSaves},
               false, E::projects}};
    case MatchAnalysisFeatures::tagsHierarchies:
      return {{"ma_tags_view_listener", ma,
               std::set<S>{S::maTemplateTagsHierarchies, S::maTemplateVideoCutTagHierarchies, S::maTemplateVideoCutTags,
                           S::maProjectMaTagsHierarchies, S::maProjectVideoCutTagHierarchies, S::maProjectVideoCutTags},
               false, E::tags},
              {"ma_tags_view_tags_listener", std::string("tags"), std::set<S>{S::tags, S::tagsHierarchies}, false,
               E::tags}};
    case MatchAnalysisFeatures::teamsManagement:
      // Every notice of these tables, whichever project it is about: the tab's reload compares its own rows, and
      // the project's row carries the side placement.
      return {{"teams_management_view_listener", ma,
               std::set<S>{S::teamConfigurations, S::maTeams, S::maPlayers, S::fieldPlayers, S::markings,
                           S::projectFields, S::teamsDataViewData, S::artifactReferences, S::maProjects},
               false, E::teams}};
    case MatchAnalysisFeatures::projectTeams:
      // The open workspace's teams, from any module (imported squads and their references too), unfiltered.
      return {{"ma_project_teams_listener", std::nullopt,
               std::set<S>{S::teamConfigurations, S::maTeams, S::maPlayers, S::fieldPlayers, S::markings,
                           S::projectFields, S::teamsDataViewData, S::artifactReferences},
               false, E::teams}};
    case MatchAnalysisFeatures::presentation:
      return {{"ma_presentation_listener", ma,
               std::set<S>{S::presentations, S::presentationVideoCuts, S::presentationSaves, S::presentationSaveVideoCuts},
               true, E::presentations}};
  }
  return {};
}

template class SynchronizationEventListenerMixin<MatchAnalysisFeatures, match_analysis::MatchAnalysisSynchronizationUpdateEvent>;

}  // namespace veltra::persistence

namespace veltra::match_analysis {

platform::async::Future<void> MatchAnalysisSynchronization::handleFeatureUpdate(
    MatchAnalysisFeatures feature, MatchAnalysisUpdatedElement type, std::optional<ArtifactCoordinateIds>,
    std::optional<persistence::TableUpdateEventData> data) {
  // The screens reload what they show; the notice tells them what changed.
  getFeatureController(feature).add(MatchAnalysisSynchronizationUpdateEvent{feature, type, std::move(data)});
  return platform::async::Future<void>::value();
}

}  // namespace veltra::match_analysis
