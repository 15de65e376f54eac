// Local tracking through a scripted job: progress and result reach the model, the ball is left out, a cancel
// ends the run without a message and ignores what the job still sends, a failed job says so.

#include "annotate_video_cut/editor_fixture.h"
#include "annotate_video_cut/game/annotations/auto_tracking/auto_tracking_bounding_boxes.h"

namespace veltra::match_analysis::annotate {
namespace {

using testing::EditorFixture;
using K = AnnotateVideoCutStateKind;
using namespace std::chrono_literals;

using testing::KnownVideo;
using testing::ScriptedJob;

class EditorTracking : public EditorFixture {
 protected:
  // The video's facts come from `info` where given, else from the known video.
  void openTracking(std::string path = "/videos/match.mp4", std::shared_ptr<VideoInfoService> info = nullptr) {
    auto cut = run([&] { return ma->getVideoCut(cutId); });
    AnnotateVideoCutBloc::Options options;
    options.videoInfo = info ? info : videoInfo;
    options.startTracking = [this](aiml::DurationInterval interval, std::string videoPath) {
      asked.emplace_back(interval, videoPath);
      job = std::make_shared<ScriptedJob>();
      return job;
    };
    platform::async::Loop::Scope scope(host.loop);
    tracking = AnnotateVideoCutBloc::create(nullptr, PlayableVideoCut::make(*cut, false, assets_manager::AssetLocation{true, path}),
                                            ma, options);
    tracking->send(LoadVideoCutAnnotations{});
    drive([&] { return tracking->runningHandlers() == 0; });
  }
  void sendTracking(std::shared_ptr<const AnnotateVideoCutEvent> e) {
    {
      platform::async::Loop::Scope scope(host.loop);
      tracking->send(std::move(e));
    }
    drive([&] { return true; });
  }
  void finish() {
    drive([&] { return tracking->runningHandlers() == 0; });
  }
  void closeTracking() {
    platform::async::Loop::Scope scope(host.loop);
    auto closing = tracking->close();
    drive([&] { return closing.isCompleted(); });
  }
  static aiml::TrackDto track(std::int64_t id, aiml::DetectionClass kind) { return {id, kind, {0.1, 0.2, 0.1, 0.3}, 0.9}; }

  std::shared_ptr<KnownVideo> videoInfo = std::make_shared<KnownVideo>();
  std::shared_ptr<AnnotateVideoCutBloc> tracking;
  std::shared_ptr<ScriptedJob> job;
  std::vector<std::pair<aiml::DurationInterval, std::string>> asked;
};

TEST_F(EditorTracking, ProgressAndResultReachTheModelWithoutTheBall) {
  openTracking();
  sendTracking(std::make_shared<ProcessLocalTracking>());
  ASSERT_TRUE(job);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].first, (aiml::DurationInterval{0s, 20s})) << "the cut's stretch of the video";
  EXPECT_EQ(asked[0].second, "/videos/match.mp4");
  EXPECT_TRUE(tracking->model().isAutoTrackingLoading());
  EXPECT_EQ(tracking->model().trackingSession(), job);

  {
    platform::async::Loop::Scope scope(host.loop);
    job->channel.add(aiml::ProgressSnapshot{40, {}});
  }
  drive([&] { return tracking->model().trackingProgress().has_value(); });
  EXPECT_DOUBLE_EQ(*tracking->model().trackingProgress(), 0.4);

  // A second request while the first runs is dropped.
  sendTracking(std::make_shared<ProcessLocalTracking>());
  EXPECT_EQ(asked.size(), 1u);

  {
    platform::async::Loop::Scope scope(host.loop);
    aiml::TrackingResultDto result;
    result.tracks = {{track(1, aiml::DetectionClass::player), track(-1, aiml::DetectionClass::ball)},
                     {track(-1, aiml::DetectionClass::ball)}};
    job->done.complete(result);
  }
  finish();
  ASSERT_TRUE(tracking->model().cachedTracks());
  const auto& frames = *tracking->model().cachedTracks();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].size(), 1u);
  EXPECT_EQ(frames[0][0].id, 1);
  EXPECT_TRUE(frames[1].empty());
  EXPECT_FALSE(tracking->model().isAutoTrackingLoading());
  EXPECT_FALSE(tracking->model().trackingSession());
  EXPECT_FALSE(tracking->model().trackingProgress());

  // Tracked once for these cut times: no new job.
  sendTracking(std::make_shared<ProcessLocalTracking>());
  finish();
  EXPECT_EQ(asked.size(), 1u);
  closeTracking();
}

TEST_F(EditorTracking, CancelBeforeAndAfterTheStartAndAFailedJob) {
  openTracking();
  auto before = tracking->model();
  sendTracking(std::make_shared<CancelTracking>());
  EXPECT_TRUE(tracking->model() == before) << "nothing to cancel";

  sendTracking(std::make_shared<ProcessLocalTracking>());
  auto cancelled = job;
  std::vector<AnnotateVideoCutState> seen;
  platform::async::StreamSubscription watch;
  {
    platform::async::Loop::Scope scope(host.loop);
    watch = tracking->stream().listen([&](AnnotateVideoCutState st) { seen.push_back(std::move(st)); });
  }
  sendTracking(std::make_shared<CancelTracking>());
  {
    // What the job still sends after the cancel changes nothing.
    platform::async::Loop::Scope scope(host.loop);
    if (!cancelled->channel.isClosed()) cancelled->channel.add(aiml::ProgressSnapshot{90, {}});
  }
  finish();
  watch.cancel().ignore();
  EXPECT_TRUE(cancelled->isCancelled());
  EXPECT_TRUE(std::none_of(seen.begin(), seen.end(), [](const AnnotateVideoCutState& st) { return st.isError(); }))
      << "a cancel says nothing";
  EXPECT_FALSE(tracking->model().trackingProgress());
  EXPECT_FALSE(tracking->model().isAutoTrackingLoading());
  EXPECT_FALSE(tracking->model().cachedTracks());
  EXPECT_FALSE(tracking->model().trackingSession());

  // A new request starts a new job; this one fails (its model could not be loaded).
  sendTracking(std::make_shared<ProcessLocalTracking>());
  ASSERT_NE(job, cancelled);
  std::vector<AnnotateVideoCutState> states;
  platform::async::StreamSubscription sub;
  {
    platform::async::Loop::Scope scope(host.loop);
    sub = tracking->stream().listen([&](AnnotateVideoCutState st) { states.push_back(std::move(st)); });
    job->done.completeException(std::make_exception_ptr(std::runtime_error("The detection model could not be read")));
  }
  finish();
  auto failed = std::find_if(states.begin(), states.end(),
                             [](const AnnotateVideoCutState& st) { return st.is(K::UnableToProcessLocalTracking); });
  ASSERT_NE(failed, states.end()) << "the failure is told";
  EXPECT_EQ(failed->message, "Unable to process local tracking");
  sub.cancel().ignore();
  EXPECT_FALSE(tracking->model().isAutoTrackingLoading()) << "a failure ends the tracking state";
  closeTracking();
}

TEST_F(EditorTracking, AJobStillRunningAtCloseIsCancelledAndNoLocalFileStartsNone) {
  openTracking();
  sendTracking(std::make_shared<ProcessLocalTracking>());
  auto running = job;
  closeTracking();
  EXPECT_TRUE(running->isCancelled());

  job.reset();
  openTracking("");
  sendTracking(std::make_shared<ProcessLocalTracking>());
  finish();
  EXPECT_FALSE(job) << "no file on this device, no job";
  EXPECT_FALSE(tracking->state().isError());
  EXPECT_FALSE(tracking->model().isAutoTrackingLoading());
  closeTracking();
}

TEST_F(EditorTracking, TheOverlayTracksOnceThenTogglesWithoutTrackingAgain) {
  openEditor();  // the scene
  openTracking();
  auto show = [&] {
    auto e = std::make_shared<ShowAutoTrackingDetections>();
    e->game = game;
    sendTracking(e);
  };
  show();
  ASSERT_TRUE(job) << "no tracks yet: tracking starts";
  {
    platform::async::Loop::Scope scope(host.loop);
    aiml::TrackingResultDto result;
    result.tracks = {{track(7, aiml::DetectionClass::player)}, {track(7, aiml::DetectionClass::player)}};
    job->done.complete(result);
  }
  finish();
  auto overlays = game->world().childrenOfType<game::AutoTrackingBoundingBoxes>();
  ASSERT_EQ(overlays.size(), 1u);
  EXPECT_EQ(overlays[0]->trackCount(), 1u);
  EXPECT_TRUE(overlays[0]->isActive());
  EXPECT_TRUE(tracking->model().autoTrackingVisible());
  EXPECT_TRUE(tracking->model().hasShownAutoTracking());
  EXPECT_FALSE(tracking->model().isAutoTrackingLoading());
  EXPECT_EQ(videoInfo->probes, 1);

  show();
  finish();
  EXPECT_FALSE(tracking->model().autoTrackingVisible()) << "the second request hides it";
  EXPECT_FALSE(overlays[0]->isActive());
  show();
  finish();
  EXPECT_TRUE(tracking->model().autoTrackingVisible());
  EXPECT_TRUE(overlays[0]->isActive());
  EXPECT_EQ(asked.size(), 1u) << "shown again without tracking again";
  EXPECT_EQ(game->world().childrenOfType<game::AutoTrackingBoundingBoxes>().size(), 1u);

  // A pause holding the first frame for 5 s: the boxes stand still through it and the rest comes later.
  ASSERT_DOUBLE_EQ(overlays[0]->trackData->tracks.at(0).second.back().moment, 0.04);
  AddPauseAnnotation pause;
  pause.playbackController = controller;
  sendTracking(std::make_shared<AddPauseAnnotation>(pause));
  finish();
  ASSERT_TRUE(tracking->state().is(K::PauseAnnotationAdded)) << tracking->state().typeName();
  auto rebuild = std::make_shared<RebuildTrackDataForPauses>();
  rebuild->game = game;
  sendTracking(rebuild);
  finish();
  const auto& keyframes = overlays[0]->trackData->tracks.at(0).second;
  EXPECT_DOUBLE_EQ(keyframes.back().moment, 5.04);
  EXPECT_EQ(asked.size(), 1u) << "pauses never track again";
  closeTracking();
}

// The log names the progress as the platform writes numbers, and each failure with its reason in the message.
TEST_F(EditorTracking, TheLogTellsTheProgressAndWhyARunOrTheOverlayFailed) {
  std::vector<std::string> lines;
  auto listener = platform::logging::LogHub::instance().addListener(
      [&](const platform::logging::LogRecord& r) { lines.push_back(r.message); });
  auto saw = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };

  openEditor();  // the scene
  openTracking();
  sendTracking(std::make_shared<ProcessLocalTracking>());
  ASSERT_TRUE(job);
  for (double progress : {12.5, 40.0}) {
    platform::async::Loop::Scope scope(host.loop);
    job->channel.add(aiml::ProgressSnapshot{progress, {}});
  }
  drive([&] { return tracking->model().trackingProgress() == 0.4; });
  EXPECT_TRUE(saw("Tracking progress: 12.5%"));
  EXPECT_TRUE(saw("Tracking progress: 40.0%"));
  {
    platform::async::Loop::Scope scope(host.loop);
    job->done.completeException(std::runtime_error("The detection model could not be read"));
  }
  finish();
  EXPECT_TRUE(saw("Failed to process local tracking: The detection model could not be read"));
  closeTracking();

  // The overlay: tracks found, but the video cannot be probed.
  struct UnreadableVideo final : VideoInfoService {
    platform::async::Future<std::optional<VideoInfo>> getVideoInfo(std::string) override {
      return platform::async::Future<std::optional<VideoInfo>>::error(
          std::make_exception_ptr(std::runtime_error("ffprobe stopped")));
    }
  };
  job.reset();
  openTracking("/videos/match.mp4", std::make_shared<UnreadableVideo>());
  finish();
  auto e = std::make_shared<ShowAutoTrackingDetections>();
  e->game = game;
  sendTracking(e);
  ASSERT_TRUE(job);
  {
    platform::async::Loop::Scope scope(host.loop);
    aiml::TrackingResultDto result;
    result.tracks = {{track(7, aiml::DetectionClass::player)}};
    job->done.complete(result);
  }
  finish();
  EXPECT_TRUE(saw("Failed to load/show auto tracking detections: ffprobe stopped"));
  EXPECT_FALSE(tracking->model().autoTrackingVisible());
  EXPECT_FALSE(tracking->model().isAutoTrackingLoading());
  closeTracking();
  platform::logging::LogHub::instance().removeListener(listener);
}

// A run that finds nobody, or nobody inside the cut, says so instead of only stopping its progress.
TEST_F(EditorTracking, AnOverlayRequestThatFindsNobodySaysSo) {
  struct Case {
    const char* what;
    std::vector<std::vector<aiml::TrackDto>> tracks;
  };
  const Case cases[] = {{"no frame at all", {}},
                        {"only the ball", {{track(7, aiml::DetectionClass::ball)}}}};
  openEditor();  // the scene, once
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    openTracking();
    std::vector<AnnotateVideoCutState> states;
    auto sub = tracking->stream().listen([&](AnnotateVideoCutState st) { states.push_back(std::move(st)); });
    auto e = std::make_shared<ShowAutoTrackingDetections>();
    e->game = game;
    sendTracking(e);
    ASSERT_TRUE(job);
    {
      platform::async::Loop::Scope scope(host.loop);
      aiml::TrackingResultDto result;
      result.tracks = c.tracks;
      job->done.complete(result);
    }
    finish();
    auto told = std::find_if(states.begin(), states.end(), [](const AnnotateVideoCutState& st) { return st.is(K::NoTracksFound); });
    ASSERT_NE(told, states.end()) << "the empty result is told";
    EXPECT_EQ(told->message, "Auto tracking found no one to follow in this cut.");
    EXPECT_FALSE(tracking->model().isAutoTrackingLoading());
    EXPECT_FALSE(tracking->model().autoTrackingVisible());
    sub.cancel().ignore();
    closeTracking();
    job.reset();
  }
}

}  // namespace
}  // namespace veltra::match_analysis::annotate
