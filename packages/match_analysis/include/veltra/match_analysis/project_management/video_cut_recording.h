#pragma once
// Cut recording: start and stop around a stretch of play, or one cut at once from a pre-time before the player's
// position to a post-time after it. One manager per open player runs the commands one at a time; it is the one
// gate for cuts (a recording accepts only its stop) and holds the team and player chosen for the next cut.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "veltra/match_analysis/project_management/playables.h"

namespace veltra::match_analysis {

class MAProjectManagementBloc;

// What recording needs of the player.
class RecordingPlayer {
 public:
  virtual ~RecordingPlayer() = default;
  // As last reported (never waits).
  virtual VideoValue value() const = 0;
  // The current position; none when the player cannot tell.
  virtual Future<std::optional<Duration>> position() = 0;
  virtual Future<void> seekTo(Duration position) = 0;
  virtual Future<void> play() = 0;
  virtual Future<void> pause() = 0;
  virtual void setVolume(double volume) = 0;
};

// The player of platform/video as a recording player.
std::shared_ptr<RecordingPlayer> recordingPlayerOf(std::shared_ptr<platform::video::VideoPlayer> player);

// Where a command's cut goes: the workspace container, while the issuing view is still shown.
struct RecordingTarget {
  std::weak_ptr<MAProjectManagementBloc> bloc;
  std::function<bool()> isShown;  // none: always shown
};

class VideoCutRecordingManager;
class MediaController;

class VideoRecordingCommand {
 public:
  virtual ~VideoRecordingCommand() = default;
  // Executed at most once.
  virtual Future<void> execute() = 0;
};
using VideoRecordingCommandPtr = std::shared_ptr<VideoRecordingCommand>;

class StartVideoCutRecording final : public VideoRecordingCommand,
                                     public std::enable_shared_from_this<StartVideoCutRecording> {
 public:
  StartVideoCutRecording(std::optional<Tsid> videoCutTagId, PlayablePtr playable, std::shared_ptr<RecordingPlayer> controller,
                         std::optional<Tsid> teamId, std::optional<Tsid> playerId)
      : videoCutTagId(videoCutTagId), playable(std::move(playable)), controller(std::move(controller)), teamId(teamId),
        playerId(playerId) {}
  Future<void> execute() override;

  const std::optional<Tsid> videoCutTagId;
  const PlayablePtr playable;
  const std::shared_ptr<RecordingPlayer> controller;
  const std::optional<Tsid> teamId;
  const std::optional<Tsid> playerId;
  // Set once by execute(); a second assignment fails.
  const std::optional<Duration>& startDuration() const { return startDuration_; }
  void setStartDuration(Duration d);

 private:
  std::optional<Duration> startDuration_;
};

class StopVideoCutRecording final : public VideoRecordingCommand,
                                    public std::enable_shared_from_this<StopVideoCutRecording> {
 public:
  StopVideoCutRecording(std::shared_ptr<StartVideoCutRecording> recording, RecordingTarget target,
                        std::shared_ptr<RecordingPlayer> controller, std::shared_ptr<VideoCutRecordingManager> manager)
      : recording(std::move(recording)), target(std::move(target)), controller(std::move(controller)),
        manager(std::move(manager)) {}
  Future<void> execute() override;

  const std::shared_ptr<StartVideoCutRecording> recording;
  const RecordingTarget target;
  const std::shared_ptr<RecordingPlayer> controller;
  // Not owned: the manager keeps its last command.
  const std::weak_ptr<VideoCutRecordingManager> manager;
};

class CreateVideoCutWithPredefinedTime final : public VideoRecordingCommand,
                                               public std::enable_shared_from_this<CreateVideoCutWithPredefinedTime> {
 public:
  CreateVideoCutWithPredefinedTime(std::shared_ptr<RecordingPlayer> controller, Duration preTime, Duration postTime,
                                   RecordingTarget target, std::optional<Tsid> videoCutTagId, std::optional<Tsid> teamId,
                                   std::optional<Tsid> playerId, std::shared_ptr<VideoCutRecordingManager> manager,
                                   std::optional<Tsid> videoFileId = std::nullopt)
      : controller(std::move(controller)), preTime(preTime), postTime(postTime), target(std::move(target)),
        videoCutTagId(videoCutTagId), teamId(teamId), playerId(playerId), manager(std::move(manager)),
        videoFileId(videoFileId) {}
  Future<void> execute() override;

  const std::shared_ptr<RecordingPlayer> controller;
  const Duration preTime;
  const Duration postTime;
  const RecordingTarget target;
  const std::optional<Tsid> videoCutTagId;
  const std::optional<Tsid> teamId;
  const std::optional<Tsid> playerId;
  const std::weak_ptr<VideoCutRecordingManager> manager;
  // The file the positions belong to (the played cut's file); none: the stage's.
  const std::optional<Tsid> videoFileId;
};

class VideoCutRecordingManager final : public std::enable_shared_from_this<VideoCutRecordingManager> {
 public:
  static std::shared_ptr<VideoCutRecordingManager> create() { return std::make_shared<VideoCutRecordingManager>(); }

  // Runs the command unless the manager refuses it: during a recording only a stop, and one stop at a time.
  Future<void> executeCommand(VideoRecordingCommandPtr command);

  const VideoRecordingCommandPtr& lastCommand() const { return lastCommand_; }
  bool isStopping() const { return isStopping_; }
  // The last completed command is a start.
  bool isRecording() const;
  std::shared_ptr<StartVideoCutRecording> recording() const;
  std::optional<Tsid> recordingVideoCutTagId() const;
  // Fails (std::logic_error) when no recording is in progress.
  Duration recordingStartDuration() const;
  std::optional<Duration> recordingDuration(const RecordingPlayer& controller) const;
  // Where a seek asked during a recording may go: never before the recording's start.
  Duration allowedSeekTarget(Duration wanted) const;

  std::optional<Tsid> selectedTeamId() const { return selectedTeamId_; }
  std::optional<Tsid> selectedPlayerId() const { return selectedPlayerId_; }
  void setTeamAndPlayerSelection(std::optional<Tsid> teamId, std::optional<Tsid> playerId);

  std::uint64_t addListener(std::function<void()> listener);
  void removeListener(std::uint64_t id);
  void notifyListeners();
  void dispose() { listeners_.clear(); }

 private:
  VideoRecordingCommandPtr lastCommand_;
  bool isStopping_ = false;
  std::optional<Tsid> selectedTeamId_;
  std::optional<Tsid> selectedPlayerId_;
  std::uint64_t nextListener_ = 1;
  std::vector<std::pair<std::uint64_t, std::function<void()>>> listeners_;
};

}  // namespace veltra::match_analysis

namespace veltra::match_analysis {

// The team toolbar's choice for the next cut: pressing the chosen team or player again clears both; a player
// brings its team along; a team drops any player.
void pressTeam(VideoCutRecordingManager& manager, Tsid teamId);
void pressPlayer(VideoCutRecordingManager& manager, Tsid teamId, Tsid playerId);

}  // namespace veltra::match_analysis

namespace veltra::match_analysis {

enum class WorkspaceIntent {
  record,
  togglePlay,
  mute,
  seekBackward,
  seekForward,
  seekBackwardLarge,
  seekForwardLarge,
};

// The player controls' answers to the workspace's keyboard intents, and their record control with its pre-time
// and post-time fields (whole seconds, 0 to 300).
class VideoPlayerControlsLogic {
 public:
  VideoPlayerControlsLogic(std::shared_ptr<RecordingPlayer> controller, std::shared_ptr<VideoCutRecordingManager> manager,
                           std::function<PlayablePtr()> playable, RecordingTarget target)
      : controller_(std::move(controller)), manager_(std::move(manager)), playable_(std::move(playable)),
        target_(std::move(target)) {}

  std::string preTimeText;
  std::string postTimeText;
  // The same player as the restart watcher reads it: a finished playable started again from its start is brought
  // back there should the player begin from the video's beginning instead. None: not watched.
  std::shared_ptr<MediaController> media;

  Future<void> onIntent(WorkspaceIntent intent);
  // The record control: a cut around the position when both fields hold whole seconds (not both 0), else a
  // recording started at the position; during a recording, its stop.
  Future<void> onRecord();
  // A field's whole seconds, kept within 0 and 300; none for an empty or not whole number.
  static std::optional<std::int64_t> recordSeconds(const std::string& text);

 private:
  Future<void> seekBy(Duration delta);
  Future<void> togglePlay();
  void toggleMute();

  std::shared_ptr<RecordingPlayer> controller_;
  std::shared_ptr<VideoCutRecordingManager> manager_;
  std::function<PlayablePtr()> playable_;
  RecordingTarget target_;
  double lastVolume_ = 0;
};

}  // namespace veltra::match_analysis
