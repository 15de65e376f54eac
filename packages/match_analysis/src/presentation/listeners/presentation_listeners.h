#pragma once
// What makes an open presentation follow changes it did not make: the broker's notices of its four tables (for the
// project's coordinate, or a whole-database change), and the workspace's states (cuts sent to the presentation while
// it is shown, cuts deleted from the project). Each turns them into events of the presentation's container and lives
// as long as the screen that holds it.

#include <memory>
#include <optional>
#include <string>

#include "presentation/bloc/presentation_bloc.h"
#include "veltra/match_analysis/project_management/ma_project_management_bloc.h"
#include "veltra/platform/async/stream.h"

namespace veltra::core {
class EventBroker;
}
namespace veltra::persistence::data_sources {
class SynchronizationEventListener;
}

namespace veltra::match_analysis::presentation {

class PresentationEventListener {
 public:
  static constexpr const char* kModuleName = "match_analysis";
  static constexpr const char* kSubscriberName = "presentation_view_listener";
  static constexpr const char* kSubscriberNameWithController = "presentation_view_with_controller_listener";

  PresentationEventListener(std::shared_ptr<core::EventBroker> broker, std::weak_ptr<PresentationBloc> bloc,
                            Tsid projectCoordinateId, ControllerPtr controller = nullptr);
  ~PresentationEventListener();
  PresentationEventListener(const PresentationEventListener&) = delete;
  PresentationEventListener& operator=(const PresentationEventListener&) = delete;

  void cancel();

 private:
  void send(std::optional<persistence::TableUpdateEventData> change);

  std::weak_ptr<PresentationBloc> bloc_;
  ControllerPtr controller_;
  std::unique_ptr<persistence::data_sources::SynchronizationEventListener> listener_;
};

// Cuts the workspace sends while the presentation is shown (it starts the presentation again with a new selection).
class PresentationProjectManagementBlocListener {
 public:
  PresentationProjectManagementBlocListener(const std::shared_ptr<MAProjectManagementBloc>& workspace,
                                            std::weak_ptr<PresentationBloc> bloc, ControllerPtr controller = nullptr);
  ~PresentationProjectManagementBlocListener();
  PresentationProjectManagementBlocListener(const PresentationProjectManagementBlocListener&) = delete;
  PresentationProjectManagementBlocListener& operator=(const PresentationProjectManagementBlocListener&) = delete;

 private:
  void onState(const MAProjectManagementState& state);

  std::weak_ptr<PresentationBloc> bloc_;
  ControllerPtr controller_;
  std::optional<MAProjectManagementState> previous_;
  platform::async::StreamSubscription subscription_;
};

// Cuts deleted from the project leave the presentation: one removal per deleted cut.
class PresentationVideoCutRemovalListener {
 public:
  PresentationVideoCutRemovalListener(const std::shared_ptr<MAProjectManagementBloc>& workspace,
                                      std::weak_ptr<PresentationBloc> bloc, ControllerPtr controller);
  ~PresentationVideoCutRemovalListener();
  PresentationVideoCutRemovalListener(const PresentationVideoCutRemovalListener&) = delete;
  PresentationVideoCutRemovalListener& operator=(const PresentationVideoCutRemovalListener&) = delete;

 private:
  void onState(const MAProjectManagementState& state);

  std::weak_ptr<PresentationBloc> bloc_;
  ControllerPtr controller_;
  std::optional<MAProjectManagementState> previous_;
  platform::async::StreamSubscription subscription_;
};

}  // namespace veltra::match_analysis::presentation
