#include "veltra/match_analysis/project_setup/sync_followers.h"

namespace veltra::match_analysis {

using F = MatchAnalysisFeatures;
using Notice = MatchAnalysisSynchronizationUpdateEvent;

platform::async::StreamSubscription followProjectsList(MatchAnalysisSynchronization& sync, std::weak_ptr<ProjectsBloc> bloc) {
  sync.initSynchronizationEventListenersForFeature(F::projectsList, {});
  return sync.getFeatureStream(F::projectsList).listen([bloc](Notice notice) {
    if (auto b = bloc.lock()) {
      UpdateOnSynchronization e;
      e.tableUpdate = std::move(notice.change);
      b->send(std::move(e));
    }
  });
}

platform::async::StreamSubscription followTagLists(MatchAnalysisSynchronization& sync, std::weak_ptr<MATagsBloc> bloc) {
  sync.initSynchronizationEventListenersForFeature(F::tagsHierarchies, {});
  return sync.getFeatureStream(F::tagsHierarchies).listen([bloc](Notice notice) {
    if (auto b = bloc.lock()) {
      MATagsSyncEvent e;
      e.tableUpdate = std::move(notice.change);
      b->send(std::move(e));
    }
  });
}

platform::async::StreamSubscription followTeams(MatchAnalysisSynchronization& sync, std::weak_ptr<TeamsManagementBloc> bloc) {
  sync.initSynchronizationEventListenersForFeature(F::teamsManagement, {});
  return sync.getFeatureStream(F::teamsManagement).listen([bloc](Notice notice) {
    if (auto b = bloc.lock()) {
      TeamsSyncUpdate e;
      e.eventData = std::move(notice.change);
      b->send(std::move(e));
    }
  });
}

}  // namespace veltra::match_analysis
