#include "veltra/match_analysis/project_management/workspace_player_view.h"

#include <glibmm/main.h>
#include <gtkmm/window.h>

#include "veltra/match_analysis/shortcuts/ma_intents.h"
#include "veltra/match_analysis/signal_handlers.h"
#include "veltra/match_analysis/utils.h"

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
                                         std::shared_ptr<core::EventBroker> broker)
    : bloc_(std::move(bloc)), player_(std::move(player)), manager_(VideoCutRecordingManager::create()), video_(player_) {
  auto recording = recordingPlayerOf(player_);
  std::weak_ptr<MAProjectManagementBloc> weakBloc = bloc_;
  std::weak_ptr<bool> alive = alive_;
  auto playable = [weakBloc]() -> PlayablePtr {
    auto b = weakBloc.lock();
    return b ? b->state().model.currentVideo() : nullptr;
  };
  controls_ = std::make_unique<VideoPlayerControlsLogic>(
      recording, manager_, playable, RecordingTarget{weakBloc, [this, alive] { return alive.lock() && get_mapped(); }});
  toolbar_ = Gtk::manage(new CutDashboardTagsToolbarView(bloc_, recording, manager_));
  // The toast at the top left of the video.
  toast_ = Gtk::make_managed<TagFiredToast>(bloc_->texts());
  toolbar_->onTagFired = [this](const TagFiredNotice& notice) { toast_->showNotice(notice); };

  // Controls never take the focus, so the tags toolbar keeps it through a match.
  for (Gtk::Button* b : {&play_, &record_}) {
    b->set_focus_on_click(false);
    b->set_can_focus(false);
  }
  connectHandler(play_.signal_clicked(), [this, alive] {
    if (player_->value().isPlaying) {
      player_->pause();
    } else {
      player_->play();
    }
  });
  connectHandler(record_.signal_clicked(), [this] { act(WorkspaceIntent::record); });
  for (Gtk::Entry* e : {&preTime_, &postTime_}) {
    e->set_width_chars(4);
    e->set_max_length(3);
  }
  preTime_.set_placeholder_text("pre");
  postTime_.set_placeholder_text("post");
  connectHandler(preTime_.signal_changed(), [this] { controls_->preTimeText = preTime_.get_text(); });
  connectHandler(postTime_.signal_changed(), [this] { controls_->postTimeText = postTime_.get_text(); });

  // The bar asks the player's leave: within the playable, and a recording's start is its floor.
  AllowScrubbing allow = [this, playable](Duration target) -> AllowScrubResult {
    auto shown = playable();
    if (!shown) return {false, std::nullopt};
    std::optional<Duration> recordingStart;
    if (manager_->isRecording()) recordingStart = manager_->recordingStartDuration();
    return workspaceScrubPermission(target, *shown, recordingStart, player_->value().isPlaying);
  };
  shownPlayable_ = playable();
  progress_ = Gtk::make_managed<CustomVideoProgressIndicator>(player_, VideoProgressColors{}, std::move(allow),
                                                              shownPlayable_);

  video_.set_size_request(480, 270);
  controlsRow_.pack_start(play_, false, false);
  controlsRow_.pack_start(record_, false, false);
  controlsRow_.pack_start(preTime_, false, false);
  controlsRow_.pack_start(postTime_, false, false);
  controlsRow_.pack_start(time_, false, false);
  column_.pack_start(*toolbar_, false, false);
  stageOverlay_.add(video_);
  stageOverlay_.add_overlay(*toast_);
  stageOverlay_.set_overlay_pass_through(*toast_, true);
  column_.pack_start(stageOverlay_, true, true);
  column_.pack_start(*progress_, false, false);
  column_.pack_start(controlsRow_, false, false);
  add(column_);
  // A project the user may only view: no recording and no tagging, which make cuts.
  if (bloc_->readOnly()) {
    for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&record_, &preTime_, &postTime_, toolbar_}) {
      w->set_no_show_all(true);
      w->hide();
    }
  }

  keys_.listenToKeyboardEvents(std::move(broker), *this, [this, alive](std::type_index intent) {
    if (!alive.lock()) return;
    if (auto asked = workspaceIntentOf(intent)) act(*asked);
  });
  playerListener_ = player_->addListener([this, alive] {
    if (alive.lock()) refresh();
  });
  managerListener_ = manager_->addListener([this, alive] {
    if (!alive.lock()) return;
    // A reload of the whole workspace would take this player, and the recording with it: it waits until the end.
    bloc_->holdWholeReloads(manager_->isRecording());
    refresh();
  });
  refresh();
}

WorkspacePlayerView::~WorkspacePlayerView() {
  *alive_ = false;
  keys_.disposeKeyboardEvents();
  player_->removeListener(playerListener_);
  manager_->removeListener(managerListener_);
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
    progress_->setPlayable(current);
  }
  play_.set_label(player_->value().isPlaying ? "Pause" : "Play");
  record_.set_label(manager_->isRecording() ? "Stop" : "REC");
  std::string text = toMmss(player_->value().position) + " / " + toMmss(player_->value().duration);
  if (auto d = manager_->recordingDuration(*recordingPlayerOf(player_))) text += "  \u25CF " + toMmss(*d);
  time_.set_text(text);
}

void WorkspacePlayerView::act(WorkspaceIntent intent) {
  if (intent == WorkspaceIntent::record && bloc_->readOnly()) return;
  controls_->onIntent(intent).onComplete([](const Future<void>& done) {
    if (done.hasError()) platform::async::Zone::current()->reportError(done.errorPtr());
  });
}

}  // namespace veltra::match_analysis
