#pragma once
// The open project's two change listeners: database changes of this project (its cuts, files and tag lists) and
// of the teams, each sent to the workspace's container, which reloads what changed. They end with this object.

#include <memory>

#include "veltra/match_analysis/match_analysis_sync.h"
#include "veltra/match_analysis/project_management/ma_project_management_bloc.h"

namespace veltra::match_analysis {

class WorkspaceSyncListeners {
 public:
  WorkspaceSyncListeners(std::shared_ptr<MatchAnalysisSynchronization> sync,
                         std::weak_ptr<MAProjectManagementBloc> bloc, Tsid projectCoordinateId);
  ~WorkspaceSyncListeners();
  WorkspaceSyncListeners(const WorkspaceSyncListeners&) = delete;
  WorkspaceSyncListeners& operator=(const WorkspaceSyncListeners&) = delete;

 private:
  std::shared_ptr<MatchAnalysisSynchronization> sync_;
  platform::async::StreamSubscription main_;
  platform::async::StreamSubscription teams_;
};

}  // namespace veltra::match_analysis
