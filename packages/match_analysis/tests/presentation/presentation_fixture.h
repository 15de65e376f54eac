#pragma once
// Presentation tests: fake players whose picture moves with the loop's fake clock, a drawing layer that records
// what it is told, and cuts built from a few numbers.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "presentation/controller/multiple_playable_annotated_controller.h"
#include "veltra/platform/async/test_support.h"

namespace veltra::match_analysis::presentation::testing {

using namespace std::chrono_literals;
using platform::async::Completer;
using platform::async::Loop;

class FakePlayer final : public PresentationVideoPlayer {
 public:
  FakePlayer(Microseconds length, int width, int height) : length_(length), width_(width), height_(height) {}

  bool isInitialized() const override { return true; }
  bool isCompleted() const override { return position() >= length_; }
  Microseconds position() const override {
    auto p = base_;
    if (playing_) p += std::chrono::duration_cast<Microseconds>(Loop::current().now() - playedAt_);
    return std::min(p, length_);
  }
  Microseconds duration() const override { return length_; }
  Future<std::optional<Microseconds>> currentPosition() override {
    return Future<std::optional<Microseconds>>::value(std::optional<Microseconds>(position()));
  }
  Future<void> seekTo(Microseconds p) override {
    seeks.push_back(p);
    base_ = std::clamp(p, Microseconds(0), length_);
    if (playing_) playedAt_ = Loop::current().now();
    return Future<void>::value();
  }
  Future<void> play() override {
    ++plays;
    if (!playing_) {
      playing_ = true;
      playedAt_ = Loop::current().now();
    }
    return Future<void>::value();
  }
  Future<void> pause() override {
    if (playing_) base_ = position();
    playing_ = false;
    return Future<void>::value();
  }
  std::uint64_t addListener(std::function<void()>) override { return 1; }
  void removeListener(std::uint64_t) override {}
  platform::video::VideoValue videoValue() const override {
    platform::video::VideoValue v;
    v.isInitialized = true;
    v.isPlaying = playing_;
    v.position = position();
    v.duration = length_;
    v.isCompleted = position() >= length_;
    v.width = width_;
    v.height = height_;
    return v;
  }
  void dispose() override { disposed = true; }

  bool playing() const { return playing_; }
  std::vector<Microseconds> seeks;
  int plays = 0;
  bool disposed = false;

 private:
  Microseconds length_;
  int width_;
  int height_;
  Microseconds base_{0};
  bool playing_ = false;
  platform::async::TimePoint playedAt_{};
};

class RecordingPlayback final : public annotate::AnnotationsPlayback {
 public:
  void seekTo(Microseconds anchor, bool keepPaused) override { seeks.push_back({anchor, keepPaused}); }
  void resume() override { ++resumes; }
  std::vector<std::pair<Microseconds, bool>> seeks;
  int resumes = 0;
};

// Annotations named "broken" cannot be drawn.
class FakeLayer final : public PresentationLayer {
 public:
  Future<void> loaded() override { return Future<void>::value(); }
  Future<void> ready() override { return Future<void>::value(); }
  void viewOnly() override { ++viewOnlyCalls; }
  Resolution cameraResolution() const override { return resolution; }
  void changeCameraResolution(Resolution r) override {
    resolution = r;
    resolutions.push_back(r);
  }
  std::vector<Failure> replaceAnnotations(const std::vector<Annotation>& annotations) override {
    std::vector<Failure> failures;
    shown.clear();
    for (const auto& a : annotations) {
      if (a.name == "broken") {
        failures.push_back({a, "bad metadata"});
      } else {
        shown.push_back(a.id.toLong());
      }
    }
    ++replacements;
    return failures;
  }
  std::shared_ptr<annotate::AnnotationsPlayback> playback() override { return playbackRecorder; }

  Resolution resolution{1920, 1080};
  std::vector<Resolution> resolutions;
  std::vector<std::int64_t> shown;
  int replacements = 0;
  int viewOnlyCalls = 0;
  std::shared_ptr<RecordingPlayback> playbackRecorder = std::make_shared<RecordingPlayback>();
};

inline Annotation pauseAt(std::int64_t id, Microseconds start, Microseconds end) {
  Annotation a;
  a.id = Tsid(id);
  a.name = "pause";
  a.type = persistence::AnnotationType::pause;
  a.startDuration = start;
  a.endDuration = end;
  return a;
}

inline Annotation arrow(std::int64_t id, std::string name = "arrow") {
  Annotation a;
  a.id = Tsid(id);
  a.name = std::move(name);
  a.type = persistence::AnnotationType::arrow;
  a.startDuration = 0s;
  a.endDuration = 60s;
  return a;
}

struct CutSpec {
  std::int64_t id;
  std::int64_t order;
  std::int64_t file;  // resource identifier of the video file
  Microseconds start;
  Microseconds end;
  std::vector<Annotation> annotations = {};
  bool local = true;
};

inline std::shared_ptr<const PlayablePresentationVideoCut> makeCut(const CutSpec& s) {
  VideoCutDto cut;
  cut.id = Tsid(s.id + 1000);
  cut.name = "cut " + std::to_string(s.id);
  cut.start = s.start;
  cut.end = s.end;
  cut.videoFile.id = Tsid(s.file + 500);
  cut.videoFile.overridedFileName = "file " + std::to_string(s.file) + ".mp4";
  cut.videoFile.assetData.coordinateId = Tsid(s.file);
  std::optional<AssetLocation> location;
  if (s.local) location = AssetLocation{true, "/videos/" + std::to_string(s.file) + ".mp4"};
  auto playable = PlayableVideoCut::make(cut, false, location);
  return PlayablePresentationVideoCut::make({Tsid(s.id), s.order, Tsid(7), cut.id}, playable, s.annotations);
}

struct FileSpec {
  Microseconds length = 60s;
  int width = 1920;
  int height = 1080;
  bool fails = false;
};

struct PresentationControllerFixture : platform::async::testing::LoopFixture {
  std::map<std::int64_t, FileSpec> files;
  std::map<std::int64_t, std::vector<std::shared_ptr<FakePlayer>>> opened;
  std::map<std::int64_t, Completer<PresentationVideoPlayerPtr>> held;
  std::vector<std::int64_t> holdFiles;  // their players are handed over by the test (pending, held)
  std::map<std::int64_t, std::shared_ptr<FakePlayer>> pending;
  std::shared_ptr<FakeLayer> layer = std::make_shared<FakeLayer>();
  std::shared_ptr<MultiplePlayableAnnotatedController> controller;
  std::vector<MultiplePlayableAnnotatedControllerValue> values;

  MultiplePlayableAnnotatedController::PlayerFactory factory() {
    return [this](const PlayableAnnotatedPtr& p) -> Future<PresentationVideoPlayerPtr> {
      auto file = p->resourceIdentifier().toLong();
      auto fake = files[file];
      auto location = p->assetLocation();
      if (!location || !location->availableLocally) {
        return Future<PresentationVideoPlayerPtr>::failWith(std::runtime_error("not on this device"));
      }
      if (fake.fails) return Future<PresentationVideoPlayerPtr>::failWith(std::runtime_error("damaged file"));
      auto player = std::make_shared<FakePlayer>(fake.length, fake.width, fake.height);
      opened[file].push_back(player);
      if (std::find(holdFiles.begin(), holdFiles.end(), file) != holdFiles.end()) {
        held.insert_or_assign(file, Completer<PresentationVideoPlayerPtr>());
        pending[file] = player;
        return held.at(file).future();
      }
      return Future<PresentationVideoPlayerPtr>::value(player);
    };
  }

  void make(std::vector<CutSpec> specs, bool withLayer = true) {
    std::vector<PlayableAnnotatedPtr> cuts;
    for (const auto& s : specs) cuts.push_back(makeCut(s));
    controller = MultiplePlayableAnnotatedController::create(cuts, factory());
    controller->addListener([this] { values.push_back(controller->value()); });
    if (withLayer) controller->setAnalysisGame(layer);
  }
  ~PresentationControllerFixture() override {
    if (controller) controller->dispose();
  }

  std::shared_ptr<FakePlayer> player(std::int64_t file) {
    auto& list = opened[file];
    return list.empty() ? nullptr : list.back();
  }
  std::int64_t currentId() const {
    auto c = controller->value().currentPlayable;
    return c ? c->id().toLong() : -1;
  }
  // Moves the fake clock in 10 ms steps until the value's position reaches `global` or playing stops.
  void playUntil(Microseconds global) {
    for (int i = 0; i < 20'000; ++i) {
      if (controller->value().position >= global || !controller->value().isPlaying) return;
      loop.advance(10ms);
    }
    FAIL() << "the position never reached " << global.count();
  }
};

}  // namespace veltra::match_analysis::presentation::testing
