#pragma once
// What the module's screens listen to: one feature per screen that follows changes of the module's tables, made
// here or arriving from the backend, and the update a screen receives on its feature's stream. Listeners of a
// project's screens are opened with the project's coordinate, so that other projects' changes pass them by.

#include <optional>
#include <string>
#include <vector>

#include "veltra/persistence/sync_controller/synchronization_event_listener_mixin.h"

namespace veltra::match_analysis {

enum class MatchAnalysisFeatures { projectMainView, projectsList, tagsHierarchies, teamsManagement, presentation, projectTeams };

enum class MatchAnalysisUpdatedElement { all, projects, videos, cuts, annotations, tags, teams, field, presentations };

struct MatchAnalysisSynchronizationUpdateEvent {
  MatchAnalysisFeatures feature{};
  MatchAnalysisUpdatedElement updatedElementType = MatchAnalysisUpdatedElement::all;
  // The changed row, when one change is told.
  std::optional<persistence::TableUpdateEventData> change;
};

}  // namespace veltra::match_analysis

namespace veltra::persistence {

template <>
struct SynchronizationFeatureMixin<match_analysis::MatchAnalysisFeatures> {
  using UpdatedElementType = match_analysis::MatchAnalysisUpdatedElement;
  static constexpr const char* enumName = "MatchAnalysisFeatures";
  static std::string valueName(match_analysis::MatchAnalysisFeatures feature);
  static std::vector<SynchronizationEventConfiguration<UpdatedElementType>> synchronizationEventConfigurations(
      match_analysis::MatchAnalysisFeatures feature);
};

// The listeners' code is compiled once, in the module's source, instead of in every screen that opens a feature.
extern template class SynchronizationEventListenerMixin<match_analysis::MatchAnalysisFeatures,
                                                        match_analysis::MatchAnalysisSynchronizationUpdateEvent>;

}  // namespace veltra::persistence

namespace veltra::match_analysis {

// The listeners of the features, over one broker.
class MatchAnalysisSynchronization final
    : public persistence::SynchronizationEventListenerMixin<MatchAnalysisFeatures, MatchAnalysisSynchronizationUpdateEvent> {
 public:
  explicit MatchAnalysisSynchronization(std::shared_ptr<core::EventBroker> broker)
      : SynchronizationEventListenerMixin(std::move(broker)) {}

 protected:
  std::string moduleName() const override { return "match_analysis"; }
  platform::async::Future<void> handleFeatureUpdate(MatchAnalysisFeatures feature, MatchAnalysisUpdatedElement type,
                                                    std::optional<ArtifactCoordinateIds> ids,
                                                    std::optional<persistence::TableUpdateEventData> data) override;
};

}  // namespace veltra::match_analysis
