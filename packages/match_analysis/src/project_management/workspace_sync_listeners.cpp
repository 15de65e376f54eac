#include "veltra/match_analysis/project_management/workspace_sync_listeners.h"

namespace veltra::match_analysis {

WorkspaceSyncListeners::WorkspaceSyncListeners(std::shared_ptr<MatchAnalysisSynchronization> sync,
                                               std::weak_ptr<MAProjectManagementBloc> bloc, Tsid projectCoordinateId)
    : sync_(std::move(sync)) {
  // Only this project's rows: a notice naming other coordinates passes by.
  std::map<MatchAnalysisUpdatedElement, std::set<Tsid>> ids{{MatchAnalysisUpdatedElement::all, {projectCoordinateId}}};
  sync_->initSynchronizationEventListenersForFeature(MatchAnalysisFeatures::projectMainView, ids);
  sync_->initSynchronizationEventListenersForFeature(MatchAnalysisFeatures::projectTeams);
  main_ = sync_->getFeatureStream(MatchAnalysisFeatures::projectMainView)
              .listen([bloc](MatchAnalysisSynchronizationUpdateEvent e) {
                auto b = bloc.lock();
                if (!b) return;
                UpdateSyncEvent update;
                update.tableUpdateEventData = std::move(e.change);
                b->send(std::move(update));
              });
  teams_ = sync_->getFeatureStream(MatchAnalysisFeatures::projectTeams)
               .listen([bloc](MatchAnalysisSynchronizationUpdateEvent e) {
                 auto b = bloc.lock();
                 if (!b) return;
                 // A row tells which table changed; a whole-database notice reloads the teams.
                 if (e.change) {
                   UpdateSyncEvent update;
                   update.tableUpdateEventData = std::move(e.change);
                   b->send(std::move(update));
                 } else {
                   b->send(ProjectTeamsSyncUpdate{});
                 }
               });
}

WorkspaceSyncListeners::~WorkspaceSyncListeners() {
  main_.cancel().ignore();
  teams_.cancel().ignore();
  sync_->closeSynchronizationEventListenersForFeature(MatchAnalysisFeatures::projectMainView);
  sync_->closeSynchronizationEventListenersForFeature(MatchAnalysisFeatures::projectTeams);
}

}  // namespace veltra::match_analysis
