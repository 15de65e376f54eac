// Normalisation of boxes to fractions of the video frame, the records' text forms and names, the model
// configuration asset, and the progress snapshots of a job.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "computer_vision/models/detection_models.h"
#include "computer_vision/object_tracking/track_normalization.h"
#include "progress/cancellation.h"
#include "progress/progress_reporter.h"
#include "veltra/aiml/tracking_records.h"

namespace veltra::aiml {
namespace {

Box normalized(const TrackNormalization& n, const Box& box, Resolution video, Resolution model) {
  Track t(box, 1, "person", 1, 0.9);
  return n.normalize({{t}}, video, model).at(0).at(0).bbox;
}

TEST(TrackNormalization, LetterboxAndStretchedInputs) {
  LetterboxTrackNormalization letterbox;
  ModelInputTrackNormalization stretched;
  struct Case {
    const char* name;
    const TrackNormalization& n;
    Box box;
    Resolution video, model;
    Box want;
  } cases[] = {
      {"letterbox, the picture's own area", letterbox, {0, 140, 640, 360}, {1920, 1080}, {640, 640}, {0, 0, 1, 1}},
      {"letterbox, a box inside", letterbox, {320, 320, 64, 36}, {1920, 1080}, {640, 640}, {0.5, 0.5, 0.1, 0.1}},
      {"letterbox, in the border", letterbox, {0, 70, 64, 36}, {1920, 1080}, {640, 640}, {0, -0.19444444444444445, 0.1, 0.1}},
      {"letterbox, a tall video", letterbox, {140, 0, 360, 640}, {1080, 1920}, {640, 640}, {0, 0, 1, 1}},
      {"stretched, wide video", stretched, {320, 320, 64, 64}, {1920, 1080}, {640, 640}, {0.5, 0.5, 0.1, 0.1}},
      {"stretched, any video", stretched, {320, 320, 64, 64}, {100, 900}, {640, 640}, {0.5, 0.5, 0.1, 0.1}},
      {"stretched, beyond the picture", stretched, {-41.6, 0, 416, 832}, {1920, 1080}, {416, 416}, {-0.1, 0, 1, 2}},
  };
  for (const auto& c : cases) {
    Box got = normalized(c.n, c.box, c.video, c.model);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.want[i], 1e-12) << c.name << " value " << i;
  }
  EXPECT_TRUE(dynamic_cast<LetterboxTrackNormalization*>(TrackNormalizationFactory::create(true).get()));
  EXPECT_TRUE(dynamic_cast<ModelInputTrackNormalization*>(TrackNormalizationFactory::create(false).get()));
}

TEST(TrackNormalization, KeepsFramesOrderAndTheOtherFields) {
  Track ball({208, 208, 4, 8}, 0, "ball", -1, 0.4);
  Track a({0, 0, 41.6, 41.6}, 1, "person", 3, 0.9);
  auto out = ModelInputTrackNormalization().normalize({{a, ball}, {}, {ball}}, {1280, 720}, {416, 416});
  ASSERT_EQ(out.size(), 3u);
  ASSERT_EQ(out[0].size(), 2u);
  EXPECT_EQ(out[0][0].id, 3);
  EXPECT_EQ(out[0][1].id, -1);
  EXPECT_DOUBLE_EQ(out[0][1].bbox[0], 0.5);
  EXPECT_TRUE(out[1].empty());
  EXPECT_EQ(out[2][0].score, 0.4);
}

TEST(Records, DetectionClassNamesAndTextForms) {
  EXPECT_EQ(detectionClassFromName("ball"), DetectionClass::ball);
  EXPECT_EQ(detectionClassFromName("person"), DetectionClass::person);
  EXPECT_EQ(toString(DetectionClass::ball), "DetectionClass.ball");
  for (const char* bad : {"Ball", "", "players", "unknown"}) {
    try {
      detectionClassFromName(bad);
      ADD_FAILURE() << bad;
    } catch (const std::logic_error& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Unknown class: ") + bad);
    }
  }
  EXPECT_EQ(formatDuration(std::chrono::seconds(65)), "0:01:05.000000");
  EXPECT_EQ(formatDuration(std::chrono::hours(10) + std::chrono::microseconds(7)), "10:00:00.000007");
  EXPECT_EQ((DurationInterval{std::chrono::seconds(8), std::chrono::seconds(16)}.toString()),
            "DurationInterval(start: 0:00:08.000000, end: 0:00:16.000000)");
  EXPECT_EQ((Detection{{1, 2, 3, 4}, 0.456, 0, "ball"}.toString()),
            "Detection(bbox: [1.0, 2.0, 3.0, 4.0], score: 0.46, classId: 0, class: ball)");
  EXPECT_EQ(Detection::fromXYXY(10, 20, 15, 60), (Box{10, 20, 5, 40}));
  EXPECT_EQ(BoundingBoxDto::fromList({0.1, 0.2, 0.3, 0.4}), (BoundingBoxDto{0.1, 0.2, 0.3, 0.4}));
  EXPECT_EQ(toString(ProgressStageType::inference), "ProgressStageType.inference");
}

TEST(ModelConfiguration, ReadsTheAssetAndNamesTheOffendingKey) {
  using Config = SoccerObjectDetectionModelConfiguration;
  Config full = Config::fromJson(nlohmann::json::parse(
      R"({"input_size": 416, "batch_size": 4.0, "class_names": ["ball", "person"], "letterbox": true})"));
  EXPECT_EQ(full, (Config{416, 4, {"ball", "person"}, true}));
  EXPECT_EQ(Config::fromJson(full.toJson()), full);
  EXPECT_FALSE(Config::fromJson(nlohmann::json::parse(R"({"input_size": 416, "batch_size": 4, "class_names": []})"))
                   .letterbox);
  // The largest values still read.
  EXPECT_EQ(Config::fromJson(nlohmann::json::parse(R"({"input_size": 4096, "batch_size": 64, "class_names": []})")),
            (Config{4096, 64, {}, false}));

  struct Case {
    const char* json;
    const char* key;
  } cases[] = {
      {R"({"batch_size": 4, "class_names": []})", "input_size"},
      {R"({"input_size": "416", "batch_size": 4, "class_names": []})", "input_size"},
      {R"({"input_size": 416, "class_names": []})", "batch_size"},
      {R"({"input_size": 416, "batch_size": 4})", "class_names"},
      {R"({"input_size": 416, "batch_size": 4, "class_names": "ball"})", "class_names"},
      {R"({"input_size": 416, "batch_size": 4, "class_names": [1]})", "class_names"},
      {R"({"input_size": 416, "batch_size": 4, "class_names": [], "letterbox": 1})", "letterbox"},
      {R"([416])", "object"},
      // Values past what a frame or a batch may be: refused before anything is sized by them.
      {R"({"input_size": 2147483647, "batch_size": 4, "class_names": []})", "input_size"},
      {R"({"input_size": 4097, "batch_size": 4, "class_names": []})", "input_size"},
      {R"({"input_size": 0, "batch_size": 4, "class_names": []})", "input_size"},
      {R"({"input_size": -416, "batch_size": 4, "class_names": []})", "input_size"},
      {R"({"input_size": 416, "batch_size": 1000000, "class_names": []})", "batch_size"},
      {R"({"input_size": 416, "batch_size": 65, "class_names": []})", "batch_size"},
      {R"({"input_size": 416, "batch_size": 0, "class_names": []})", "batch_size"},
  };
  for (const auto& c : cases) {
    try {
      Config::fromJson(nlohmann::json::parse(c.json));
      ADD_FAILURE() << c.json;
    } catch (const ModelConfigurationError& e) {
      std::string text = e.what();
      EXPECT_NE(text.find("SoccerObjectDetectionModelConfiguration"), std::string::npos) << text;
      EXPECT_NE(text.find(c.key), std::string::npos) << text;
    }
  }
}

TEST(Progress, SnapshotsOfThreeStagesOfNSubstages) {
  for (int n : {1, 2, 3}) {
    ProgressReporterImpl reporter;
    std::vector<ProgressSnapshot> seen;
    reporter.onProgress([&](const ProgressSnapshot& s) { seen.push_back(s); });
    std::vector<std::shared_ptr<ProgressStage>> stages;
    for (auto type : {ProgressStageType::exportFrames, ProgressStageType::inference, ProgressStageType::tracking}) {
      stages.push_back(reporter.registerStage(type));
      stages.back()->setSubstages(n);
    }
    for (int i = 0; i < n; ++i) {
      for (auto& s : stages) s->advance();
    }
    ASSERT_EQ(seen.size(), std::size_t(3 + 3 * n)) << n;
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_EQ(seen[k].stages.size(), k + 1);
      EXPECT_EQ(seen[k].globalProgress, 0);
    }
    for (std::size_t k = 3; k < seen.size(); ++k) {
      EXPECT_NEAR(seen[k].globalProgress, 100.0 * double(k - 2) / (3 * n), 1e-9) << n << " snapshot " << k;
    }
    EXPECT_EQ(seen.back().globalProgress, 100);
    EXPECT_EQ(seen[2].toString(),
              "ProgressSnapshot(globalProgress: 0.0%, stages: exportFrames: 0.0%, inference: 0.0%, tracking: 0.0%)");
    // Past its total a stage emits nothing more.
    stages[0]->advance();
    EXPECT_EQ(seen.size(), std::size_t(3 + 3 * n));
  }
}

TEST(Progress, ZeroSubstagesCountAsNothingDoneAndLateListenersSeeOnlyLaterSnapshots) {
  ProgressReporterImpl reporter;
  EXPECT_EQ(reporter.getSnapshot().globalProgress, 0);
  auto a = reporter.registerStage(ProgressStageType::exportFrames);
  auto b = reporter.registerStage(ProgressStageType::inference);
  auto c = reporter.registerStage(ProgressStageType::tracking);
  a->setSubstages(0);
  a->advance();
  EXPECT_EQ(reporter.getSnapshot().globalProgress, 0);
  a->setSubstages(1);
  b->setSubstages(1);
  c->setSubstages(2);
  std::vector<ProgressSnapshot> late;
  reporter.onProgress([&](const ProgressSnapshot& s) { late.push_back(s); });
  a->advance();
  b->advance();
  c->advance();
  ASSERT_EQ(late.size(), 3u);
  EXPECT_EQ(late[2].toString(),
            "ProgressSnapshot(globalProgress: 83.3%, stages: exportFrames: 100.0%, inference: 100.0%, tracking: 50.0%)");
  reporter.close();
  c->advance();
  EXPECT_EQ(late.size(), 3u);
}

TEST(Cancellation, TheFlagThrowsAtTheNextCheckAndRunsTheHooksOnce) {
  TrackingProcessCancellationHandler handler;
  EXPECT_NO_THROW(handler.checkCancelled());
  int stopped = 0;
  int removed = 0;
  handler.addCancelHook([&] { ++stopped; });
  int id = handler.addCancelHook([&] { ++removed; });
  handler.removeCancelHook(id);
  handler.cancel();
  handler.cancel();
  EXPECT_EQ(stopped, 1);
  EXPECT_EQ(removed, 0);
  EXPECT_THROW(handler.checkCancelled(), TrackingProcessCancelledExecption);
  // A step that starts after the cancel is stopped at once.
  int late = 0;
  CancelHookScope scope(handler, [&] { ++late; });
  EXPECT_EQ(late, 1);
  try {
    handler.checkCancelled();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Tracking process was cancelled");
  }
}

}  // namespace
}  // namespace veltra::aiml
