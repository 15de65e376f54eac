#include "presentation/listeners/presentation_listeners.h"

#include <set>

#include "veltra/persistence/data_sources/service.h"

namespace veltra::match_analysis::presentation {

namespace {

// Another list of cuts to send, not a copy of the state made for another change.
bool sameCutsToSend(const std::optional<std::vector<PlayableVideoCutPtr>>& a,
                    const std::optional<std::vector<PlayableVideoCutPtr>>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  if (a->size() != b->size()) return false;
  for (std::size_t i = 0; i < a->size(); ++i) {
    if ((*a)[i] != (*b)[i]) return false;
  }
  return true;
}

}  // namespace

PresentationEventListener::PresentationEventListener(std::shared_ptr<core::EventBroker> broker,
                                                     std::weak_ptr<PresentationBloc> bloc, Tsid projectCoordinateId,
                                                     ControllerPtr controller)
    : bloc_(std::move(bloc)), controller_(std::move(controller)) {
  persistence::data_sources::SynchronizationEventListenerOptions options;
  options.artifactCoordinateIdsToListenTo = std::set<Tsid>{projectCoordinateId};
  options.onDatabaseUpdateEvent = [this] { send(std::nullopt); };
  using persistence::SchemaEntity;
  listener_ = std::make_unique<persistence::data_sources::SynchronizationEventListener>(
      std::move(broker), [this](const persistence::TableUpdateEventData& data) { send(data); },
      // The video files too: a cut shows its file's name (where the file is not on this device), and a rename
      // touches only the file's row.
      std::set<SchemaEntity>{SchemaEntity::maVideoCuts, SchemaEntity::presentationVideoCuts,
                             SchemaEntity::presentations, SchemaEntity::maAnnotations, SchemaEntity::maVideoFiles},
      kModuleName, controller_ ? kSubscriberNameWithController : kSubscriberName, options);
}

PresentationEventListener::~PresentationEventListener() { cancel(); }

void PresentationEventListener::cancel() {
  if (listener_) listener_->cancel();
  listener_.reset();
}

void PresentationEventListener::send(std::optional<persistence::TableUpdateEventData> change) {
  auto bloc = bloc_.lock();
  if (!bloc || bloc->isClosed()) return;
  PresentationSyncEvent event;
  event.tableUpdate = std::move(change);
  event.controller = controller_;
  bloc->send(std::move(event));
}

PresentationProjectManagementBlocListener::PresentationProjectManagementBlocListener(
    const std::shared_ptr<MAProjectManagementBloc>& workspace, std::weak_ptr<PresentationBloc> bloc,
    ControllerPtr controller)
    : bloc_(std::move(bloc)), controller_(std::move(controller)) {
  subscription_ = workspace->stream().listen([this](MAProjectManagementState state) { onState(state); });
}

PresentationProjectManagementBlocListener::~PresentationProjectManagementBlocListener() {
  subscription_.cancel().ignore();
}

void PresentationProjectManagementBlocListener::onState(const MAProjectManagementState& state) {
  auto previous = std::move(previous_);
  previous_ = state;
  // The first presentation state made the screen, which sent its cuts with the load.
  if (!previous || previous->stage != WorkspaceStage::presentation || state.stage != WorkspaceStage::presentation) {
    return;
  }
  if (sameCutsToSend(previous->videoCuts, state.videoCuts)) return;
  auto bloc = bloc_.lock();
  if (!bloc) return;
  AddVideoCutsToPresentation event;
  event.videoCuts = state.videoCuts.value_or(std::vector<PlayableVideoCutPtr>{});
  event.controller = controller_;
  bloc->send(std::move(event));
}

PresentationVideoCutRemovalListener::PresentationVideoCutRemovalListener(
    const std::shared_ptr<MAProjectManagementBloc>& workspace, std::weak_ptr<PresentationBloc> bloc,
    ControllerPtr controller)
    : bloc_(std::move(bloc)), controller_(std::move(controller)) {
  subscription_ = workspace->stream().listen([this](MAProjectManagementState state) { onState(state); });
}

PresentationVideoCutRemovalListener::~PresentationVideoCutRemovalListener() { subscription_.cancel().ignore(); }

void PresentationVideoCutRemovalListener::onState(const MAProjectManagementState& state) {
  auto previous = std::move(previous_);
  previous_ = state;
  if (!previous || previous->stage != WorkspaceStage::presentation || state.stage != WorkspaceStage::presentation) {
    return;
  }
  // The model shares its map of cuts between copies: another map object means the cuts changed.
  if (&previous->model.videoCuts() == &state.model.videoCuts()) return;
  auto bloc = bloc_.lock();
  if (!bloc) return;
  for (const auto& [id, cut] : previous->model.videoCuts()) {
    if (state.model.videoCuts().contains(id)) continue;
    RemoveVideoCutToPresentation event;
    event.videoCutId = id;
    event.controller = controller_;
    bloc->send(std::move(event));
  }
}

}  // namespace veltra::match_analysis::presentation
