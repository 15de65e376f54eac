#include "veltra/match_analysis/project_management/workspace_player_view.h"

#include <glibmm/main.h>
#include <gtkmm/window.h>

#include "veltra/match_analysis/shortcuts/ma_intents.h"
#include "veltra/match_analysis/signal_handlers.h"
#include "veltra/match_analysis/utils.h"
#include "veltra/match_analysis/video_info.h"

namespace veltra::match_analysis {

namespace {

// Holds what it needs itself: the view may go while the cut is being stored.
Future<void> endRecordingAsACut(std::shared_ptr<MAProjectManagementBloc> bloc,
                                std::shared_ptr<VideoCutRecordingManager> manager,
                                std::shared_ptr<RecordingPlayer> controller) {
  if (!manager->isRecording() || manager->isStopping()) co_return;
  const auto before = bloc->state().model.videoCuts().size();
  auto stop = std::make_shared<StopVideoCutRecording>(manager->recording(), RecordingTarget{bloc, {}}, controller, manager);
  co_await manager->executeCommand(stop);
  auto& loop = platform::async::Loop::current();
  const auto until = loop.now() + std::chrono::seconds(10);
  while (bloc->state().model.videoCuts().size() <= before && loop.now() < until) {
    co_await platform::async::delay(std::chrono::milliseconds(50));
  }
}

}  // namespace

WorkspacePlayerView::WorkspacePlayerView(std::shared_ptr<MAProjectManagementBloc> bloc,
                                         std::shared_ptr<platform::video::VideoPlayer> player,
                                         std::shared_ptr<core::EventBroker> broker, Gtk::Box* header,
                                         TopPanelController* topPanel, std::weak_ptr<bool> topPanelAlive)
    : bloc_(std::move(bloc)),
      player_(std::move(player)),
      manager_(VideoCutRecordingManager::create()),
      topPanelController_(topPanel),
      topPanelAlive_(std::move(topPanelAlive)),
      video_(player_) {
  auto recording = recordingPlayerOf(player_);
  std::weak_ptr<MAProjectManagementBloc> weakBloc = bloc_;
  std::weak_ptr<bool> alive = alive_;
  auto playable = [weakBloc]() -> PlayablePtr {
    auto b = weakBloc.lock();
    return b ? b->state().model.currentVideo() : nullptr;
  };
  controls_ = std::make_unique<VideoPlayerControlsLogic>(
      recording, manager_, playable, RecordingTarget{weakBloc, [this, alive] { return alive.lock() && get_mapped(); }});
  dashboard_ = Gtk::make_managed<CutDashboardWidget>(bloc_, recording, manager_);
  dashboard_->onOpenDashboardSettings = [this] {
    if (onConfigureDashboard) onConfigureDashboard();
  };
  // The toast at the top left of the video.
  toast_ = Gtk::make_managed<TagFiredToast>(bloc_->texts());
  dashboard_->tagsToolbar().onTagFired = [this](const TagFiredNotice& notice) { toast_->showNotice(notice); };

  // The bar asks the player's leave: within the playable, and a recording's start is its floor.
  AllowScrubbing allow = [this, playable](Duration target) -> AllowScrubResult {
    // A video scrubbed to its end while paused was not played to it.
    wasPlaying_ = false;
    auto shown = playable();
    if (!shown) return {false, std::nullopt};
    std::optional<Duration> recordingStart;
    if (manager_->isRecording()) recordingStart = manager_->recordingStartDuration();
    const auto value = player_->value();
    return workspaceScrubPermission(target, *shown, recordingStart, value.isPlaying, value.duration);
  };
  shownPlayable_ = playable();
  controls_->media = std::make_shared<VideoPlayerController>(player_);
  controls_->preTimeText = "0";
  controls_->postTimeText = "0";
  VideoPlayerControlsInputs in;
  in.controller = player_;
  in.recordingManager = manager_;
  in.onStartRecording = [this] { act(WorkspaceIntent::record); };
  in.onStopRecording = [this] { act(WorkspaceIntent::record); };
  in.allowScrubbing = std::move(allow);
  // A project the user may only view: no recording, which makes cuts.
  in.showRecordingControls = !std::dynamic_pointer_cast<const PlayableVideoCut>(shownPlayable_) && !bloc_->readOnly();
  in.onPreTimeChanged = [this](const std::string& text) { timeChanged(true, text); };
  in.onPostTimeChanged = [this](const std::string& text) { timeChanged(false, text); };
  in.playable = shownPlayable_;
  in.onEditCut = [this] {
    if (auto cut = std::dynamic_pointer_cast<const PlayableVideoCut>(bloc_->state().model.currentVideo())) {
      StartEditingVideoCut edit;
      edit.videoCut = cut;
      bloc_->send(std::move(edit));
    }
  };
  in.portuguese = bloc_->texts()->localeName() == "pt";
  playerControls_ = std::make_unique<VideoPlayerControls>(std::move(in));
  playerControls_->set_valign(Gtk::ALIGN_CENTER);
  playerControls_->set_margin_end(8);

  video_.set_size_request(480, 270);
  if (header) {
    header->pack_start(*playerControls_, true, true);
    playerControls_->show_all();
  } else {
    column_.pack_start(*playerControls_, false, false);
  }
  // The top panel: the dashboard slides down from the stage's top while the panel is expanded.
  topPanel_.set_name("workspace_top_panel");
  topPanel_.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
  topPanel_.set_transition_duration(kTopPanelMs);
  topPanel_.add(*dashboard_);
  topPanel_.set_reveal_child(!topPanelController_ || topPanelController_->expanded());
  column_.pack_start(topPanel_, false, false);
  stageOverlay_.add(video_);
  stageOverlay_.add_overlay(*toast_);
  stageOverlay_.set_overlay_pass_through(*toast_, true);
  column_.pack_start(stageOverlay_, true, true);
  add(column_);
  // A project the user may only view: no tagging either.
  if (bloc_->readOnly()) {
    dashboard_->set_no_show_all(true);
    dashboard_->hide();
  }

  keys_.listenToKeyboardEvents(std::move(broker), *this, [this, alive](std::type_index intent) {
    if (!alive.lock()) return;
    if (auto asked = workspaceIntentOf(intent)) act(*asked);
  });
  if (topPanelController_) {
    topPanelListener_ = topPanelController_->addListener([this, alive] {
      if (alive.lock()) topPanel_.set_reveal_child(topPanelController_->expanded());
    });
  }
  playerListener_ = player_->addListener([this, alive] {
    if (!alive.lock()) return;
    refresh();
    onPlayerNotice();
  });
  managerListener_ = manager_->addListener([this, alive] {
    if (!alive.lock()) return;
    // A reload of the whole workspace would take this player, and the recording with it: it waits until the end.
    bloc_->holdWholeReloads(manager_->isRecording());
    refresh();
  });
  states_ = bloc_->stream().listen([this, alive](MAProjectManagementState state) {
    if (alive.lock()) follow(state);
  });
  follow(bloc_->state());
  refresh();
}

WorkspacePlayerView::~WorkspacePlayerView() {
  *alive_ = false;
  // Out of the header while the player is whole.
  if (auto* parent = playerControls_->get_parent()) parent->remove(*playerControls_);
  states_.cancel().ignore();
  keys_.disposeKeyboardEvents();
  player_->removeListener(playerListener_);
  manager_->removeListener(managerListener_);
  // Only while the panel's owner is there: a screen going first takes its controllers with it.
  if (auto owner = topPanelAlive_.lock(); topPanelController_ && owner && *owner) {
    topPanelController_->removeListener(topPanelListener_);
  }
  manager_->dispose();
  bloc_->holdWholeReloads(false);
}

Future<void> WorkspacePlayerView::keepRecording() {
  return endRecordingAsACut(bloc_, manager_, recordingPlayerOf(player_));
}

void WorkspacePlayerView::refresh() {
  // The bar covers the stage's playable: a cut from its in point to its out point.
  auto current = bloc_->state().model.currentVideo();
  if (current != shownPlayable_) {
    shownPlayable_ = current;
    playerControls_->setPlayable(current);
  }
}

void WorkspacePlayerView::onPlayerNotice() {
  if (pausingAtEnd_ || !shownPlayable_) return;
  const auto value = player_->value();
  if (value.isPlaying) wasPlaying_ = true;
  const bool recording = manager_->isRecording();
  if (!playbackEndToReport(*shownPlayable_, value, recording, wasPlaying_)) return;
  wasPlaying_ = false;
  if (recording) {
    // The recording ends where the playable does and becomes a cut.
    if (!manager_->isStopping()) act(WorkspaceIntent::record);
    return;
  }
  pausingAtEnd_ = true;
  player_->pause();
  std::weak_ptr<bool> alive = alive_;
  onIdleOnce([this, alive] {
    if (!alive.lock()) return;
    pausingAtEnd_ = false;
    if (bloc_->isClosed()) return;
    NextVideo next;
    next.fromPlaybackCompletion = true;
    bloc_->send(std::move(next));
  });
}

void WorkspacePlayerView::follow(const MAProjectManagementState& state) {
  refresh();
  const auto& playlist = state.model.playlist();
  std::pair<bool, bool> neighbours{playlist.hasPrevious(), playlist.hasNext()};
  if (shownNeighbours_ == neighbours) return;
  shownNeighbours_ = neighbours;
  std::function<void()> previous, next;
  if (neighbours.first) previous = [this] { bloc_->send(PreviousVideo{}); };
  if (neighbours.second) next = [this] { bloc_->send(NextVideo{}); };
  playerControls_->setNavigation(std::move(previous), std::move(next));
}

void WorkspacePlayerView::timeChanged(bool pre, const std::string& text) {
  (pre ? controls_->preTimeText : controls_->postTimeText) = text;
  // A 0 in either field records until stopped: the other field follows it to 0.
  if (VideoPlayerControlsLogic::recordSeconds(text) != 0) return;
  if (pre) {
    playerControls_->setPostTimeText("0");
  } else {
    playerControls_->setPreTimeText("0");
  }
}

void WorkspacePlayerView::act(WorkspaceIntent intent) {
  if (intent == WorkspaceIntent::record && bloc_->readOnly()) return;
  controls_->onIntent(intent).onComplete([](const Future<void>& done) {
    if (done.hasError()) platform::async::Zone::current()->reportError(done.errorPtr());
  });
}

}  // namespace veltra::match_analysis
