// Whole tracking jobs through the service: the background worker, the real ffmpeg and ffprobe, the tiny model
// and the tracker. Boxes follow the fixture's boxes with the same ids across sub-interval seams, progress ends at
// 100, a cancel at any stage ends the job with the cancellation error and leaves no frames, and bad inputs give a
// clear error or an empty result.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>

#include <nlohmann/json.hpp>

#include "aiml_test_support.h"
#include "computer_vision/soccer_object_detection/ffmpeg_video.h"
#include "service/aiml_service_private.h"
#include "veltra/platform/async/test_support.h"
#include "veltra/platform/locator/locator.h"

namespace veltra::aiml {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

constexpr int kModelSide = 64;

std::string makeVideo(const std::string& path, const std::string& rate, const std::string& seconds = "4") {
  std::string error;
  // Boxes laid over a black picture, moved per frame.
  auto source = [&](const std::string& colour, const std::string& size) {
    return "color=c=" + colour + ":s=" + size + ":r=" + rate + ":d=" + seconds;
  };
  int rc = testing::runProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", source("black", "320x240"),
                                "-f", "lavfi", "-i", source("red", "40x90"), "-f", "lavfi", "-i", source("lime", "10x10"),
                                "-filter_complex", "[0][1]overlay=x='10+40*t':y=60[a];[a][2]overlay=x=200:y='150-20*t'",
                                "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "12", path},
                               &error);
  if (rc != 0) throw std::runtime_error("ffmpeg could not make the fixture: " + error);
  return path;
}

std::size_t framesOfOneRun(const std::string& video, const TempDir& dir) {
  std::filesystem::create_directories(dir / "count");
  TrackingProcessCancellationHandler handler;
  return FFmpegFrameExtractor().extractFrames({0s, 10h}, false, {kModelSide, kModelSide}, video, dir / "count", handler)
      .framePaths.size();
}

class FixedDisk final : public DiskSpaceProvider {
 public:
  explicit FixedDisk(std::int64_t bytes) : bytes_(bytes) {}
  std::optional<std::int64_t> freeBytes(const std::string&) const override { return bytes_; }

 private:
  std::int64_t bytes_;
};

enum class CancelAt { none, extraction, inference, tracking };

// What a job's detector saw: loads and releases.
struct DetectorLog {
  std::atomic<int> loads{0};
  std::atomic<int> disposals{0};
};

class WatchedDetector final : public InferenceService {
 public:
  WatchedDetector(std::unique_ptr<OnnxDetector> inner, std::shared_ptr<DetectorLog> log, CancelAt at)
      : inner_(std::move(inner)), log_(std::move(log)), at_(at) {}
  void loadModel() override {
    ++log_->loads;
    inner_->loadModel();
  }
  std::vector<std::vector<Detection>> infer(const std::vector<std::string>& paths,
                                            CancellableProcessHandler& handler) override {
    if (at_ == CancelAt::inference) handler.cancel();
    auto out = inner_->infer(paths, handler);
    if (at_ == CancelAt::tracking) handler.cancel();
    return out;
  }
  void dispose() override {
    ++log_->disposals;
    inner_->dispose();
  }

 private:
  std::unique_ptr<OnnxDetector> inner_;
  std::shared_ptr<DetectorLog> log_;
  CancelAt at_;
};

class CancellingExtractor final : public FrameExtractor {
 public:
  FrameExtractionResult extractFrames(const DurationInterval& sub, bool letterbox, Resolution model,
                                      const std::string& video, const std::string& folder,
                                      CancellableProcessHandler& handler) override {
    // The folder is the job's own: private to this user.
    struct stat st {};
    EXPECT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    handler.cancel();
    return FFmpegFrameExtractor().extractFrames(sub, letterbox, model, video, folder, handler);
  }
};

struct JobFixture : platform::async::testing::LoopFixture {
  TempDir dir;
  std::string tmp = dir / "tmp";
  std::shared_ptr<DetectorLog> detectorLog = std::make_shared<DetectorLog>();
  JobFixture() { std::filesystem::create_directory(tmp); }

  JobFactories factories(CancelAt at = CancelAt::none, std::string config = "", std::string model = "") {
    JobFactories f = JobFactories::defaults();
    if (config.empty()) {
      config = nlohmann::json{{"input_size", kModelSide}, {"batch_size", 4}, {"class_names", {"ball", "person"}}}.dump();
    }
    if (model.empty()) model = testing::tinyModel(kModelSide);
    f.readAsset = [config, model](const std::string& key) { return key == kModelAsset ? model : config; };
    // The job's own model is the one it trusts, damaged ones aside (their cases set the digest themselves).
    f.modelDigest = testing::sha256(model);
    auto log = detectorLog;
    f.detector = [log, at](std::string bytes, const SoccerObjectDetectionModelConfiguration& c)
        -> std::unique_ptr<InferenceService> {
      DetectorConfig threads;
      threads.threadCount = 2;
      return std::make_unique<WatchedDetector>(std::make_unique<OnnxDetector>(std::move(bytes), c, threads), log, at);
    };
    if (at == CancelAt::extraction) f.extractor = [] { return std::make_unique<CancellingExtractor>(); };
    f.temporaryFolder = tmp;
    // One second of 64 x 64 frames per sub-interval at 25 or 30 frames a second.
    f.memoryBudget = std::int64_t(kModelSide) * kModelSide * 3 * 30;
    f.disk = std::make_shared<FixedDisk>(f.memoryBudget);
    return f;
  }

  struct Outcome {
    std::optional<TrackingResultDto> result;
    std::string error;
    std::vector<ProgressSnapshot> progress;
    bool progressDone = false;
  };

  Outcome run(JobFactories f, DurationInterval interval, std::string video, bool cancelAtOnce = false) {
    AIMLServicePrivate service(std::move(f));
    auto session = service.createTrackingSession(interval, std::move(video));
    Outcome out;
    auto sub = session->progress().listen([&](ProgressSnapshot s) { out.progress.push_back(s); }, {},
                                          [&] { out.progressDone = true; });
    if (cancelAtOnce) session->cancel();
    auto result = session->result();
    loop.runUntil([&] { return result.isCompleted(); }, 120s);
    loop.runUntilIdle();
    try {
      out.result = result.result();
    } catch (const std::exception& e) {
      out.error = e.what();
    }
    EXPECT_TRUE(out.progressDone);
    EXPECT_EQ(session->isCancelled(), cancelAtOnce);
    return out;
  }

  bool framesLeft() const { return !std::filesystem::is_empty(tmp); }
};

TEST_F(JobFixture, BoxesFollowTheFixtureWithTheSameIdsAcrossSubIntervalSeams) {
  for (const char* rate : {"25", "30000/1001"}) {
    std::string video = makeVideo(dir / "boxes.mp4", rate);
    double fps = std::string(rate) == "25" ? 25 : 30000.0 / 1001;
    Outcome out = run(factories(), {0s, 4s}, video);
    ASSERT_TRUE(out.result) << out.error;
    const auto& tracks = out.result->tracks;
    EXPECT_EQ(tracks.size(), framesOfOneRun(video, dir)) << rate;
    std::set<std::int64_t> personIds;
    for (std::size_t k = 0; k < tracks.size(); ++k) {
      double t = k / fps;
      int people = 0, balls = 0;
      for (const auto& track : tracks[k]) {
        const auto& b = track.boundingBox;
        if (track.detectionClass == DetectionClass::person) {
          ++people;
          personIds.insert(track.id);
          EXPECT_NEAR(b.x, (10 + 40 * t) / 320, 0.035) << rate << " frame " << k;
          EXPECT_NEAR(b.width, 40.0 / 320, 0.035) << rate << " frame " << k;
          EXPECT_NEAR(b.y, 60.0 / 240, 0.035) << rate << " frame " << k;
          EXPECT_NEAR(b.height, 90.0 / 240, 0.035) << rate << " frame " << k;
        } else {
          ++balls;
          EXPECT_EQ(track.detectionClass, DetectionClass::ball);
          EXPECT_EQ(track.id, -1);
          EXPECT_NEAR(b.y, (150 - 20 * t) / 240, 0.035) << rate << " frame " << k;
        }
      }
      EXPECT_EQ(people, 1) << rate << " frame " << k;
      EXPECT_EQ(balls, 1) << rate << " frame " << k;
    }
    EXPECT_EQ(personIds.size(), 1u) << rate;
    // The exact rate goes with the frames, so that they can be placed in time without drift.
    EXPECT_EQ(out.result->frameRateNumerator, std::string(rate) == "25" ? 25 : 30000) << rate;
    EXPECT_EQ(out.result->frameRateDenominator, std::string(rate) == "25" ? 1 : 1001) << rate;
    // Four sub-intervals: three snapshots for the stages, three per sub-interval, the last at 100.
    ASSERT_EQ(out.progress.size(), 3u + 3 * 4) << rate;
    EXPECT_EQ(out.progress.back().globalProgress, 100);
    EXPECT_EQ(detectorLog->loads, detectorLog->disposals);
    EXPECT_FALSE(framesLeft());
  }
}

TEST_F(JobFixture, ACancelAtEachStageEndsTheJobWithTheCancellationAndLeavesNoFrames) {
  std::string video = makeVideo(dir / "boxes.mp4", "25");
  for (CancelAt at : {CancelAt::extraction, CancelAt::inference, CancelAt::tracking}) {
    Outcome out = run(factories(at), {0s, 4s}, video);
    EXPECT_FALSE(out.result);
    EXPECT_EQ(out.error, "Tracking process was cancelled\n") << int(at);
    EXPECT_FALSE(framesLeft()) << int(at);
    EXPECT_EQ(detectorLog->loads, detectorLog->disposals) << int(at);
  }
  // A cancel before the job started is kept: the job stops at its first check.
  Outcome early = run(factories(), {0s, 4s}, video, true);
  EXPECT_EQ(early.error, "Tracking process was cancelled\n");
  EXPECT_TRUE(early.progress.empty());
  EXPECT_FALSE(framesLeft());
}

TEST_F(JobFixture, BadInputsGiveAClearErrorOrAnEmptyResultAndLeaveNoFiles) {
  std::string video = makeVideo(dir / "boxes.mp4", "25", "2");
  testing::writeFile(dir / "text.mp4", "this is not a video\n");
  testing::writeFile(dir / "empty.mp4", "");
  std::string bytes = testing::readFile(video);
  testing::writeFile(dir / "truncated.mp4", bytes.substr(0, bytes.size() / 3));
  const std::string noVideo = "Failed to get video information using ffprobe\n";
  const std::string goodConfig =
      nlohmann::json{{"input_size", kModelSide}, {"batch_size", 4}, {"class_names", {"ball", "person"}}}.dump();

  struct Case {
    const char* name;
    std::string video;
    DurationInterval interval;
    JobFactories factories;
    // An error starting so, or (when empty) a result of this many frames.
    std::string error;
    std::optional<std::size_t> frames;
  } cases[] = {
      {"missing file", dir / "missing.mp4", {0s, 1s}, factories(), noVideo, {}},
      {"text file named .mp4", dir / "text.mp4", {0s, 1s}, factories(), noVideo, {}},
      {"zero-length file", dir / "empty.mp4", {0s, 1s}, factories(), noVideo, {}},
      {"interval past the end", video, {5s, 7s}, factories(), "", 0},
      {"interval ending before it starts", video, {2s, 1s}, factories(), "", 0},
      {"ten hours of a two-second video", video, {0s, 10h}, factories(), "", framesOfOneRun(video, dir)},
      {"damaged configuration", video, {0s, 1s}, factories(CancelAt::none, "{\"input_size\": 64,"),
       "SoccerObjectDetectionModelConfiguration", {}},
      {"configuration without class names", video, {0s, 1s},
       factories(CancelAt::none, "{\"input_size\": 64, \"batch_size\": 4}"), "SoccerObjectDetectionModelConfiguration",
       {}},
      {"garbage model", video, {0s, 1s}, factories(CancelAt::none, goodConfig, std::string(1000, 'x')), "", {}},
      {"model giving boxes that are not numbers", video, {0s, 1s},
       factories(CancelAt::none, goodConfig, testing::tinyModel(kModelSide, true)), "", 25},
  };
  cases[8].error = "";  // any load failure of the runtime, checked below
  for (auto& c : cases) {
    Outcome out = run(c.factories, c.interval, c.video);
    if (std::string(c.name) == "garbage model") {
      EXPECT_FALSE(out.result) << c.name;
      EXPECT_FALSE(out.error.empty()) << c.name;
    } else if (!c.error.empty()) {
      EXPECT_FALSE(out.result) << c.name;
      EXPECT_EQ(out.error.rfind(c.error, 0), 0u) << c.name << ": " << out.error;
    } else {
      ASSERT_TRUE(out.result) << c.name << ": " << out.error;
      EXPECT_EQ(out.result->tracks.size(), *c.frames) << c.name;
      if (std::string(c.name).find("not numbers") != std::string::npos) {
        for (const auto& frame : out.result->tracks) EXPECT_TRUE(frame.empty()) << c.name;
      }
    }
    EXPECT_FALSE(framesLeft()) << c.name;
    // Every detector that was loaded was released (the release is safe without a load).
    EXPECT_LE(detectorLog->loads, detectorLog->disposals) << c.name;
  }

  // A truncated file either fails clearly or gives the frames that can be decoded.
  Outcome truncated = run(factories(), {0s, 2s}, dir / "truncated.mp4");
  if (truncated.result) EXPECT_LE(truncated.result->tracks.size(), 50u);
  else EXPECT_FALSE(truncated.error.empty());
  EXPECT_FALSE(framesLeft());

  // Free space below the budget, asked of the frames folder's own volume.
  JobFactories tight = factories();
  tight.disk = std::make_shared<FixedDisk>(tight.memoryBudget - 1);
  Outcome full = run(tight, {0s, 1s}, video);
  EXPECT_EQ(full.error.rfind("Insufficient disk space: Required ", 0), 0u) << full.error;
  EXPECT_FALSE(framesLeft());
}

TEST_F(JobFixture, ADamagedOrMismatchedModelEndsTheJobWithAClearError) {
  // Such models loaded and ran to an empty result, every frame's failure swallowed.
  std::string video = makeVideo(dir / "boxes.mp4", "25", "1");
  const std::string config =
      nlohmann::json{{"input_size", kModelSide}, {"batch_size", 4}, {"class_names", {"ball", "person"}}}.dump();
  const std::string tiny = testing::tinyModel(kModelSide);
  auto changed = [&](std::size_t bytes) {
    std::string out = tiny;
    for (std::size_t i = 0; i < bytes; ++i) out[(i * 7919) % out.size()] ^= 0x20;
    return out;
  };
  const std::string damaged = "The detection model is damaged or is not the installed one";
  struct Case {
    const char* name;
    std::string model;
    std::optional<std::string> digest;  // none: the model's own
    std::string error;
  };
  const std::vector<Case> cases = {
      {"one changed byte", changed(1), testing::sha256(tiny), damaged},
      {"512 changed bytes", changed(512), testing::sha256(tiny), damaged},
      {"cut short", tiny.substr(0, tiny.size() / 2), testing::sha256(tiny), damaged},
      {"another model than the installed one", tiny, std::string(VELTRA_DETECTION_MODEL_SHA256), damaged},
      {"no digest to check against", tiny, std::string(), damaged},
      {"a model of another input size", testing::tinyModel(32), std::nullopt,
       "The detection model does not take the configured frames"},
      {"an output of 9.6 GB", testing::tinyModel(kModelSide, false, {"--repeat-rows", "50000000"}), std::nullopt,
       "The detection model's output of 4 x 100000000 rows is larger than 256 MiB"},
      {"an output of seven columns", testing::tinyModel(kModelSide, false, {"--extra-column"}), std::nullopt,
       "The model's first output is not a float tensor [batch, rows, 6]"},
  };
  for (const Case& c : cases) {
    JobFactories f = factories(CancelAt::none, config, c.model);
    if (c.digest) f.modelDigest = *c.digest;
    Outcome out = run(std::move(f), {0s, 1s}, video);
    EXPECT_FALSE(out.result) << c.name;
    EXPECT_EQ(out.error.rfind(c.error, 0), 0u) << c.name << ": " << out.error;
    EXPECT_FALSE(framesLeft()) << c.name;
    EXPECT_LE(detectorLog->loads, detectorLog->disposals) << c.name;
  }
  // The model setup installs is the one the job trusts.
  EXPECT_NO_THROW(checkModelDigest(testing::readFile(std::string(VELTRA_AIML_ASSETS) + "/best.onnx"),
                                   JobFactories::defaults().modelDigest));
}

std::size_t modelFuzzInputs() {
  const char* n = std::getenv("VELTRA_FUZZ_INPUTS");
  return n && std::atol(n) > 0 ? static_cast<std::size_t>(std::atol(n)) : 20000;
}

// Models with 1 to 512 bytes changed, cut short or grown: every one differs from the pinned bytes and is refused.
TEST(ModelDigest, EveryChangedModelIsRefused) {
  const std::string tiny = testing::tinyModel(kModelSide);
  const std::string digest = testing::sha256(tiny);
  EXPECT_NO_THROW(checkModelDigest(tiny, digest));
  std::mt19937_64 rng(7004);
  const std::size_t count = modelFuzzInputs();
  std::size_t refused = 0;
  for (std::size_t i = 0; i < count; ++i) {
    std::string model = tiny;
    switch (rng() % 3) {
      case 0:
        for (std::size_t n = 1 + rng() % 512; n > 0; --n) model[rng() % model.size()] ^= char(1 + rng() % 255);
        break;
      case 1: model.resize(rng() % model.size()); break;
      default: model += std::string(1 + rng() % 64, char(rng()));
    }
    if (model == tiny) continue;
    try {
      checkModelDigest(model, digest);
      ADD_FAILURE() << "a changed model was taken, input " << i;
    } catch (const ModelError&) {
      ++refused;
    }
  }
  EXPECT_GT(refused, count * 9 / 10);
  std::printf("changed models: %zu refused of %zu\n", refused, count);
}

TEST_F(JobFixture, ASessionCancelledTwiceStaysCancelledAndLateListenersSeeOnlyLaterSnapshots) {
  std::string video = makeVideo(dir / "boxes.mp4", "25", "2");
  AIMLServicePrivate service(factories());
  auto session = service.createTrackingSession({0s, 2s}, video);
  std::vector<ProgressSnapshot> early, late;
  auto a = session->progress().listen([&](ProgressSnapshot s) { early.push_back(s); });
  loop.runUntil([&] { return early.size() >= 4; }, 60s);  // the stages and the first sub-interval's frames
  auto b = session->progress().listen([&](ProgressSnapshot s) { late.push_back(s); });
  auto result = session->result();
  loop.runUntil([&] { return result.isCompleted(); }, 120s);
  loop.runUntilIdle();
  ASSERT_FALSE(result.hasError());
  EXPECT_EQ(early.size(), 3u + 3 * 2);
  ASSERT_FALSE(late.empty());
  EXPECT_LT(late.size(), early.size());
  EXPECT_EQ(late.back(), early.back());
  session->cancel();
  session->cancel();
  EXPECT_TRUE(session->isCancelled());
}

TEST_F(JobFixture, AClassNameOutsideTheKnownOnesIsAProgrammingErrorReportedAsAWorkerFailure) {
  std::string video = makeVideo(dir / "boxes.mp4", "25", "1");
  std::string config =
      nlohmann::json{{"input_size", kModelSide}, {"batch_size", 4}, {"class_names", {"sports ball", "person"}}}.dump();
  Outcome out = run(factories(CancelAt::none, config), {0s, 1s}, video);
  EXPECT_FALSE(out.result);
  EXPECT_EQ(out.error, std::string(BackgroundWorkerFailure::kPrefix) + "Unknown class: sports ball");
  EXPECT_FALSE(framesLeft());
}

TEST(IntervalSplit, SubIntervalsFitTheBudget) {
  struct Case {
    const char* name;
    DurationInterval interval;
    int fps;
    std::vector<std::pair<int, int>> wantMs;
  } cases[] = {
      {"20 s at 25 fps", {0s, 20s}, 25, {{0, 8000}, {8000, 16000}, {16000, 20000}}},
      {"at 30 fps", {0s, 10s}, 30, {{0, 7000}, {7000, 10000}}},
      {"300 fps gives 1 s", {0s, 2500ms}, 300, {{0, 1000}, {1000, 2000}, {2000, 2500}}},
      {"microseconds are cut to milliseconds", {1500999us, 2000999us}, 25, {{1500, 2000}}},
      {"ending before it starts", {2s, 1s}, 25, {}},
      {"empty", {3s, 3s}, 25, {}},
  };
  FixedDisk enough(MemoryConstrainedVideoIntervalCalculator::kMemoryBudget);
  MemoryConstrainedVideoIntervalCalculator calculator(enough);
  for (const auto& c : cases) {
    VideoInfo video;
    video.frameRate = c.fps;
    auto got = calculator.splitIntoIntervals(c.interval, {640, 640}, video, "/");
    std::vector<std::pair<int, int>> ms;
    for (const auto& s : got) {
      ms.emplace_back(int(std::chrono::duration_cast<std::chrono::milliseconds>(s.start).count()),
                      int(std::chrono::duration_cast<std::chrono::milliseconds>(s.end).count()));
    }
    EXPECT_EQ(ms, c.wantMs) << c.name;
  }
  FixedDisk justShort(MemoryConstrainedVideoIntervalCalculator::kMemoryBudget - 1);
  VideoInfo video;
  video.frameRate = 25;
  try {
    MemoryConstrainedVideoIntervalCalculator(justShort).splitIntoIntervals({0s, 1s}, {640, 640}, video, "/");
    ADD_FAILURE();
  } catch (const InsufficientDiskSpaceException& e) {
    EXPECT_STREQ(e.what(), "Insufficient disk space: Required 256.00MB, but only 256.00MB available");
    EXPECT_EQ(e.available, MemoryConstrainedVideoIntervalCalculator::kMemoryBudget - 1);
  }
  FixedDisk half(MemoryConstrainedVideoIntervalCalculator::kMemoryBudget / 2);
  try {
    MemoryConstrainedVideoIntervalCalculator(half).splitIntoIntervals({0s, 1s}, {640, 640}, video, "/");
    ADD_FAILURE();
  } catch (const InsufficientDiskSpaceException& e) {
    EXPECT_STREQ(e.what(), "Insufficient disk space: Required 256.00MB, but only 128.00MB available");
  }
  // The system's answer is the frames folder's own volume.
  EXPECT_TRUE(SystemDiskSpaceProvider().freeBytes("/tmp"));
  EXPECT_FALSE(SystemDiskSpaceProvider().freeBytes("/no/such/folder"));
}

TEST(Registration, TwoLazySingletonsBuiltAtFirstLookup) {
  platform::locator::Locator locator;
  registerPackage(locator);
  EXPECT_TRUE(locator.isRegistered<AIMLService>());
  EXPECT_TRUE(locator.isRegistered<DiskSpaceProvider>());
  auto a = locator.get<AIMLService>();
  EXPECT_EQ(a, locator.get<AIMLService>());
  EXPECT_TRUE(dynamic_cast<AIMLServicePublic*>(a.get()));
  EXPECT_TRUE(dynamic_cast<SystemDiskSpaceProvider*>(locator.get<DiskSpaceProvider>().get()));
}

}  // namespace
}  // namespace veltra::aiml
