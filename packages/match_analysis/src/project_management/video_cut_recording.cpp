#include "veltra/match_analysis/project_management/video_cut_recording.h"
#include "veltra/match_analysis/video_info.h"

#include <algorithm>
#include <stdexcept>

#include "veltra/match_analysis/project_management/ma_project_management_bloc.h"

namespace veltra::match_analysis {

namespace {

class VideoPlayerRecordingPlayer final : public RecordingPlayer {
 public:
  explicit VideoPlayerRecordingPlayer(std::shared_ptr<platform::video::VideoPlayer> player) : player_(std::move(player)) {}
  VideoValue value() const override { return player_->value(); }
  Future<std::optional<Duration>> position() override {
    if (player_->isDisposed() || !player_->value().isInitialized)
      return Future<std::optional<Duration>>::value(std::nullopt);
    return Future<std::optional<Duration>>::value(player_->value().position);
  }
  Future<void> seekTo(Duration position) override { return player_->seekTo(position); }
  Future<void> play() override {
    player_->play();
    return Future<void>::value();
  }
  Future<void> pause() override {
    player_->pause();
    return Future<void>::value();
  }
  void setVolume(double volume) override { player_->setVolume(volume); }

 private:
  std::shared_ptr<platform::video::VideoPlayer> player_;
};

bool shown(const RecordingTarget& target) { return !target.isShown || target.isShown(); }

}  // namespace

std::shared_ptr<RecordingPlayer> recordingPlayerOf(std::shared_ptr<platform::video::VideoPlayer> player) {
  return std::make_shared<VideoPlayerRecordingPlayer>(std::move(player));
}

void StartVideoCutRecording::setStartDuration(Duration d) {
  if (startDuration_) throw std::logic_error("The start of a recording is set once");
  startDuration_ = d;
}

Future<void> StartVideoCutRecording::execute() {
  auto self = shared_from_this();
  if (playable->isCompleted(controller->value())) {
    setStartDuration(playable->startPosition());
    co_await controller->seekTo(playable->startPosition());
  } else {
    auto position = co_await controller->position();
    if (!position) throw std::runtime_error("The player reported no position to start the recording at");
    setStartDuration(*position);
  }
  co_await controller->play();
}

Future<void> StopVideoCutRecording::execute() {
  auto self = shared_from_this();
  auto start = recording->startDuration();
  if (!start) throw std::logic_error("The recording being stopped never started");
  auto position = co_await controller->position();
  if (!position) throw std::runtime_error("The player reported no position to stop the recording at");
  // A cut never ends before it starts: the stretch between the two marks is the cut.
  Duration from = std::min(*start, *position);
  Duration to = std::max(*start, *position);
  if (auto bloc = target.bloc.lock(); bloc && shown(target)) {
    AddVideoCut event;
    event.videoCutTagId = recording->videoCutTagId;
    event.start = from;
    event.end = to;
    event.teamId = recording->teamId;
    event.playerId = recording->playerId;
    if (recording->playable) event.videoFileId = recording->playable->videoFileId();
    bloc->send(std::move(event));
  }
  if (auto m = manager.lock()) m->setTeamAndPlayerSelection(std::nullopt, std::nullopt);
}

Future<void> CreateVideoCutWithPredefinedTime::execute() {
  auto self = shared_from_this();
  auto position = co_await controller->position();
  Duration length = controller->value().duration;
  if (!position) co_return;
  Duration start = std::max(Duration(0), *position - preTime);
  Duration end = std::min(length, *position + postTime);
  auto bloc = target.bloc.lock();
  if (!bloc || !shown(target)) co_return;
  AddVideoCut event;
  event.videoCutTagId = videoCutTagId;
  event.start = start;
  event.end = end;
  event.teamId = teamId;
  event.playerId = playerId;
  event.videoFileId = videoFileId;
  bloc->send(std::move(event));
  if (auto m = manager.lock()) m->setTeamAndPlayerSelection(std::nullopt, std::nullopt);
}

Future<void> VideoCutRecordingManager::executeCommand(VideoRecordingCommandPtr command) {
  auto self = shared_from_this();
  bool stop = dynamic_cast<StopVideoCutRecording*>(command.get()) != nullptr;
  bool start = dynamic_cast<StartVideoCutRecording*>(command.get()) != nullptr;
  if (isRecording() && !stop) co_return;
  if (stop && isStopping_) co_return;
  isStopping_ = stop;
  try {
    co_await command->execute();
  } catch (...) {
    isStopping_ = false;
    throw;
  }
  lastCommand_ = command;
  isStopping_ = false;
  if (start || stop) notifyListeners();
}

bool VideoCutRecordingManager::isRecording() const {
  return dynamic_cast<StartVideoCutRecording*>(lastCommand_.get()) != nullptr;
}

std::shared_ptr<StartVideoCutRecording> VideoCutRecordingManager::recording() const {
  return std::dynamic_pointer_cast<StartVideoCutRecording>(lastCommand_);
}

std::optional<Tsid> VideoCutRecordingManager::recordingVideoCutTagId() const {
  auto r = recording();
  return r ? r->videoCutTagId : std::nullopt;
}

Duration VideoCutRecordingManager::recordingStartDuration() const {
  auto r = recording();
  if (!r || !r->startDuration()) throw std::logic_error("No recording is in progress");
  return *r->startDuration();
}

std::optional<Duration> VideoCutRecordingManager::recordingDuration(const RecordingPlayer& controller) const {
  if (!isRecording()) return std::nullopt;
  return controller.value().position - recordingStartDuration();
}

Duration VideoCutRecordingManager::allowedSeekTarget(Duration wanted) const {
  if (!isRecording()) return wanted;
  return std::max(wanted, recordingStartDuration());
}

void VideoCutRecordingManager::setTeamAndPlayerSelection(std::optional<Tsid> teamId, std::optional<Tsid> playerId) {
  selectedTeamId_ = teamId;
  selectedPlayerId_ = playerId;
  notifyListeners();
}

std::uint64_t VideoCutRecordingManager::addListener(std::function<void()> listener) {
  listeners_.emplace_back(nextListener_, std::move(listener));
  return nextListener_++;
}

void VideoCutRecordingManager::removeListener(std::uint64_t id) {
  auto it = std::find_if(listeners_.begin(), listeners_.end(), [&](const auto& l) { return l.first == id; });
  if (it != listeners_.end()) listeners_.erase(it);
}

void VideoCutRecordingManager::notifyListeners() {
  // A copy: a listener may add or remove listeners.
  auto listeners = listeners_;
  for (const auto& [id, listener] : listeners) listener();
}

}  // namespace veltra::match_analysis

namespace veltra::match_analysis {

void pressTeam(VideoCutRecordingManager& manager, Tsid teamId) {
  if (manager.selectedTeamId() == teamId) {
    manager.setTeamAndPlayerSelection(std::nullopt, std::nullopt);
  } else {
    manager.setTeamAndPlayerSelection(teamId, std::nullopt);
  }
}

void pressPlayer(VideoCutRecordingManager& manager, Tsid teamId, Tsid playerId) {
  if (manager.selectedPlayerId() == playerId) {
    manager.setTeamAndPlayerSelection(std::nullopt, std::nullopt);
  } else {
    manager.setTeamAndPlayerSelection(teamId, playerId);
  }
}

}  // namespace veltra::match_analysis

namespace veltra::match_analysis {

std::optional<std::int64_t> VideoPlayerControlsLogic::recordSeconds(const std::string& text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  return std::min<std::int64_t>(std::stoll(text), 300);
}

Future<void> VideoPlayerControlsLogic::onRecord() {
  if (manager_->isRecording()) {
    auto stop = std::make_shared<StopVideoCutRecording>(manager_->recording(), target_, controller_, manager_);
    co_await manager_->executeCommand(stop);
    co_return;
  }
  auto pre = recordSeconds(preTimeText);
  auto post = recordSeconds(postTimeText);
  auto playable = playable_ ? playable_() : nullptr;
  if (!pre || !post || (*pre == 0 && *post == 0)) {
    auto start = std::make_shared<StartVideoCutRecording>(std::nullopt, playable, controller_, manager_->selectedTeamId(),
                                                          manager_->selectedPlayerId());
    co_await manager_->executeCommand(start);
    co_return;
  }
  auto cut = std::make_shared<CreateVideoCutWithPredefinedTime>(
      controller_, std::chrono::seconds(*pre), std::chrono::seconds(*post), target_, std::nullopt,
      manager_->selectedTeamId(), manager_->selectedPlayerId(), manager_,
      playable ? std::optional<Tsid>(playable->videoFileId()) : std::nullopt);
  co_await manager_->executeCommand(cut);
}

Future<void> VideoPlayerControlsLogic::seekBy(Duration delta) {
  Duration target = std::max(Duration(0), controller_->value().position + delta);
  // While recording, a seek back stops at the recording's start, so the cut never ends before it starts.
  target = manager_->allowedSeekTarget(target);
  co_await controller_->seekTo(target);
}

void VideoPlayerControlsLogic::toggleMute() {
  double volume = controller_->value().volume;
  if (volume != 0) {
    lastVolume_ = volume;
    controller_->setVolume(0);
  } else {
    controller_->setVolume(lastVolume_ > 0 ? lastVolume_ : 1.0);
  }
}

Future<void> VideoPlayerControlsLogic::togglePlay() {
  auto value = controller_->value();
  auto playable = playable_ ? playable_() : nullptr;
  if (value.isPlaying) {
    co_await controller_->pause();
    co_return;
  }
  // A finished playable starts again from its start.
  if (playable && playable->isCompleted(value)) {
    const bool stopped = media && VideoMediaRestartWatcher::hasMediaStopped(*media);
    const Duration start = playable->startPosition();
    co_await controller_->seekTo(start);
    co_await controller_->play();
    if (stopped) VideoMediaRestartWatcher::keepOn(media, start).ignore();
    co_return;
  }
  co_await controller_->play();
}

Future<void> VideoPlayerControlsLogic::onIntent(WorkspaceIntent intent) {
  // Plain calls: each intent is one awaited step (this compiler's coroutines mishandle awaits inside a switch).
  if (intent == WorkspaceIntent::record) return onRecord();
  if (intent == WorkspaceIntent::seekBackward) return seekBy(-std::chrono::seconds(1));
  if (intent == WorkspaceIntent::seekForward) return seekBy(std::chrono::seconds(1));
  if (intent == WorkspaceIntent::seekBackwardLarge) return seekBy(-std::chrono::seconds(5));
  if (intent == WorkspaceIntent::seekForwardLarge) return seekBy(std::chrono::seconds(5));
  if (intent == WorkspaceIntent::togglePlay) return togglePlay();
  toggleMute();
  return Future<void>::value();
}

}  // namespace veltra::match_analysis
