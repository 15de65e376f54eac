// Local tracking through a scripted job: progress and result reach the model, the ball is left out, a cancel
// ends the run without a message and ignores what the job still sends, a failed job says so.

#include "annotate_video_cut/editor_fixture.h"

namespace veltra::match_analysis::annotate {
namespace {

using testing::EditorFixture;
using K = AnnotateVideoCutStateKind;
using namespace std::chrono_literals;

class ScriptedJob final : public aiml::TrackingSession {
 public:
  platform::async::Stream<aiml::ProgressSnapshot> progress() const override { return channel.stream(); }
  platform::async::Future<aiml::TrackingResultDto> result() const override { return done.future(); }
  // As the service's job: the result then fails with the cancellation.
  void cancel() override {
    cancelled = true;
    if (!channel.isClosed()) channel.close().ignore();
    if (!done.isCompleted()) done.completeException(std::make_exception_ptr(std::runtime_error("cancelled")));
  }
  bool isCancelled() const override { return cancelled; }
  mutable platform::async::StreamController<aiml::ProgressSnapshot> channel =
      platform::async::StreamController<aiml::ProgressSnapshot>::broadcast();
  mutable platform::async::Completer<aiml::TrackingResultDto> done;
  bool cancelled = false;
};

class EditorTracking : public EditorFixture {
 protected:
  void openTracking(std::string path = "/videos/match.mp4") {
    auto cut = run([&] { return ma->getVideoCut(cutId); });
    AnnotateVideoCutBloc::Options options;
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

}  // namespace
}  // namespace veltra::match_analysis::annotate
