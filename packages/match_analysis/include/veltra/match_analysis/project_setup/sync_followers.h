#pragma once
// What the home, the tag-list tab and the teams tab listen to: each opens its feature's listeners and turns every
// notice into its container's reload event, which compares what it reads with what it shows. The subscription ends the following; the listeners stay open for the feature's other users until closed.

#include <memory>

#include "veltra/match_analysis/dashboard_settings/teams/teams_management_bloc.h"
#include "veltra/match_analysis/ma_tag_hierarchy/ma_tags_bloc.h"
#include "veltra/match_analysis/match_analysis_sync.h"
#include "veltra/match_analysis/project_setup/projects_bloc.h"

namespace veltra::match_analysis {

platform::async::StreamSubscription followProjectsList(MatchAnalysisSynchronization& sync, std::weak_ptr<ProjectsBloc> bloc);
platform::async::StreamSubscription followTagLists(MatchAnalysisSynchronization& sync, std::weak_ptr<MATagsBloc> bloc);
platform::async::StreamSubscription followTeams(MatchAnalysisSynchronization& sync, std::weak_ptr<TeamsManagementBloc> bloc);

}  // namespace veltra::match_analysis
