#pragma once
// The annotation editor of one cut on a real encrypted file: the real service, the real scene (stepped between
// loop rounds, so mounts complete), the cut's playback controller over a player that only remembers where it was
// sought, the container and its database listener. The members are compiled once, in editor_fixture.cpp.

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "annotate_video_cut/bloc/annotate_video_cut_bloc.h"
#include "annotate_video_cut/bloc/annotate_video_cut_sync_listener.h"
#include "annotate_video_cut/game/analysis_game.h"
#include "annotate_video_cut/playback_controller/analysis_playback_controller.h"
#include "annotate_video_cut/playback_controller/scene_annotations_playback.h"
#include "veltra/match_analysis/testing/function_ref.h"
#include "veltra/match_analysis/testing/match_analysis_test_window.h"

namespace veltra::match_analysis::annotate::testing {

using namespace std::chrono_literals;
using persistence::AnnotationType;

class SoughtPlayer final : public CutVideoPlayer {
 public:
  bool isInitialized() const override;
  bool isCompleted() const override;
  Microseconds position() const override;
  Microseconds duration() const override;
  Future<std::optional<Microseconds>> currentPosition() override;
  Future<void> seekTo(Microseconds p) override;
  Future<void> play() override;
  Future<void> pause() override;
  std::uint64_t addListener(std::function<void()>) override;
  void removeListener(std::uint64_t) override;
  Microseconds at{0};
  int seeks = 0;
  // While set, a seek waits until the test completes `held`, as a real player's seek takes its time.
  bool holdSeeks = false;
  std::optional<platform::async::Completer<void>> held;
  // While set, a seek fails, as a player whose file went away.
  bool failSeeks = false;
};

// A tracking job the test drives: progress and result come when the test sends them.
class ScriptedJob final : public aiml::TrackingSession {
 public:
  platform::async::Stream<aiml::ProgressSnapshot> progress() const override;
  platform::async::Future<aiml::TrackingResultDto> result() const override;
  // As the service's job: the result then fails with the cancellation.
  void cancel() override;
  bool isCancelled() const override;
  mutable platform::async::StreamController<aiml::ProgressSnapshot> channel =
      platform::async::StreamController<aiml::ProgressSnapshot>::broadcast();
  mutable platform::async::Completer<aiml::TrackingResultDto> done;
  bool cancelled = false;
};

// Knows one video: 20 s of 1920 x 1080 at 25 frames a second.
class KnownVideo final : public VideoInfoService {
 public:
  Future<std::optional<VideoInfo>> getVideoInfo(std::string) override;
  int probes = 0;
};

// Runs `loop`, calling `step` after each turn, until `done` holds with nothing left to run or to come (a generous
// bound of real time).
void driveLoop(platform::async::Loop& loop, match_analysis::testing::FunctionRef<void()> step,
               match_analysis::testing::FunctionRef<bool()> done, const char* unsettled);

class EditorFixture : public match_analysis::testing::MatchAnalysisTestWindow {
 protected:
  EditorFixture();
  ~EditorFixture() override;

  // Opens the editor as the page does: load, then the first full reload once the scene is there.
  // `known`: the cut as the workspace handed it over (read now when not given).
  void openEditor(std::optional<VideoCutDto> known = std::nullopt);
  void closeEditor();

  // Runs the loop, stepping the scene, until `done` holds (generous bound of real time).
  void drive(match_analysis::testing::FunctionRef<bool()> done);
  // Until every handler has finished and nothing more is under way.
  void settle();

  template <class E>
  void send(E&& event) {
    {
      platform::async::Loop::Scope scope(host.loop);
      bloc->send(std::forward<E>(event));
    }
    settle();
  }

  // A finished arrow as the scene reports it after drawing.
  std::shared_ptr<game::GameAnnotation> drawnArrow(Duration start = 1s, Duration end = 6s);
  // An arrow stored as the editor stores one (its metadata readable by the scene), written by "another window".
  Annotation storedArrow(std::int64_t order, Duration start, Duration end, const std::string& name = "stored");
  void addDrawn(std::shared_ptr<game::GameAnnotation> drawn);

  // Selects exactly these items (multiple selection).
  void select(std::vector<TimelineItemId> items);
  void selectAnnotations(std::vector<Tsid> ids);
  template <class E>
  E withGame(E e) {
    e.game = game;
    return e;
  }
  void seekTo(Duration cutTime);
  Duration start(Tsid id) const;
  Duration end(Tsid id) const;

  const AnnotateVideoCutBlocModel& model() const;
  std::vector<Annotation> storedAnnotations();
  std::vector<AnnotationGroup> storedGroups();
  std::set<Tsid> sceneIds() const;
  const Annotation* byName(const std::string& name) const;

  // Model, scene and rows tell the same story.
  void expectAgreement(const std::string& step);

  // Set before `openEditor`: the container's options, the cut's video on this device, metadata reports stored.
  AnnotateVideoCutBloc::Options editorOptions;
  std::optional<std::string> videoPath;
  bool reportsMetadata = false;

  Tsid projectCoordinateId;
  Tsid cutId;
  std::shared_ptr<game::AnalysisGame> game;
  std::shared_ptr<SoughtPlayer> player;
  std::shared_ptr<AnalysisPlaybackController> controller;
  std::shared_ptr<game::GamePlayback> gamePlayback;
  std::shared_ptr<AnnotateVideoCutBloc> bloc;
  std::unique_ptr<AnnotateVideoCutSyncListener> listener;
};

}  // namespace veltra::match_analysis::annotate::testing
