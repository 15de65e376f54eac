// The probe of local videos with the real ffprobe on ffmpeg-made files (and a stub that never answers), the
// report's rules, and the restart watcher on a controller driven by a fake clock.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "veltra/assets_manager/testing/assets_test_window.h"
#include "veltra/match_analysis/video_info.h"
#include "veltra/platform/async/test_support.h"

namespace veltra::match_analysis {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using assets_manager::testing::MediaFixtures;
using nlohmann::json;

TEST(VideoReport, FrameRatesDurationsAndMissingParts) {
  struct RateCase {
    std::string text;
    std::optional<double> exact;
  };
  for (const auto& c : std::vector<RateCase>{{"25/1", 25.0}, {"30000/1001", 30000.0 / 1001.0}, {"24.5", 24.5},
                                             {"0/0", std::nullopt}, {"1/2/3", std::nullopt}, {"abc", std::nullopt}}) {
    EXPECT_EQ(parseExactFrameRate(c.text), c.exact) << c.text;
  }
  struct DurationCase {
    std::string text;
    std::optional<Microseconds> value;
  };
  for (const auto& c : std::vector<DurationCase>{{"2.000000", 2s},
                                                 {"65.25", 65'250'000us},
                                                 {"1:05.25", 65'250'000us},
                                                 {"01:00:00", 1h},
                                                 {"-0.5", -500'000us},
                                                 {"1500ms", 1500ms},
                                                 {"42us", 42us},
                                                 {"1.0000009", 1'000'000us},
                                                 {"1:75", std::nullopt},
                                                 {"99999999999999999999", std::nullopt},
                                                 // Past 64 bits of microseconds: refused, never wrapped.
                                                 {"9999999999999:00:00", std::nullopt},
                                                 {"2562047788:00:54.775808", std::nullopt},
                                                 {"2562047788:00:54.775807", Microseconds::max()},
                                                 {"9223372036854.999999", std::nullopt},
                                                 {"9223372036854776ms", std::nullopt},
                                                 {"9223372036854775807us", Microseconds::max()},
                                                 {"N/A", std::nullopt}}) {
    EXPECT_EQ(parseFfmpegDuration(c.text), c.value) << c.text;
  }
  EXPECT_EQ(durationText(65'250'000us), "0:01:05.250000");

  json report = {{"streams", {{{"codec_type", "audio"}}, {{"codec_type", "video"}, {"width", 1920.7}, {"height", 1080},
                                                            {"r_frame_rate", "24.5"}}}},
                 {"format", {{"duration", "10.5"}}}};
  auto info = videoInfoFromReport(report);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->width, 1920) << "fractions dropped";
  EXPECT_EQ(info->frameRate, 25) << "halves away from zero";
  EXPECT_EQ(info->duration, 10'500'000us);
  json audioOnly = {{"streams", {{{"codec_type", "audio"}}}}, {"format", {{"duration", "1"}}}};
  EXPECT_FALSE(videoInfoFromReport(audioOnly));
  json noFormat = report;
  noFormat.erase("format");
  EXPECT_FALSE(videoInfoFromReport(noFormat));
  json badType = report;
  badType["streams"][1]["width"] = "wide";
  EXPECT_THROW(videoInfoFromReport(badType), std::invalid_argument);
}

class VideoProbe : public platform::async::testing::LoopFixture {
 protected:
  VideoProbe() {
    std::string pattern = (fs::temp_directory_path() / "ma_probe_XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    dir = mkdtemp(name.data());
  }
  ~VideoProbe() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  template <class T>
  T wait(Future<T> f) {
    loop.runUntil([&] { return f.isCompleted(); }, std::chrono::seconds(60));
    return f.result();
  }
  fs::path dir;
};

TEST_F(VideoProbe, RealFilesAndFilesThatAreNotVideosOrNeverAnswer) {
  VideoInfoServiceImpl probe(platform::process::Program::find("ffprobe"));
  auto info = wait(probe.getVideoInfo(MediaFixtures::get().path("h264.mp4")));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->width, 160);
  EXPECT_EQ(info->height, 120);
  EXPECT_EQ(info->frameRate, 10);
  EXPECT_EQ(info->duration, 2s);

  auto truncated = dir / "cut short.mp4";
  {
    std::ifstream in(MediaFixtures::get().path("h264.mp4"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(truncated, std::ios::binary) << bytes.substr(0, 3000);
  }
  // A name that looks like an option is still read as a file.
  auto optionLike = dir / "-show_private_data.mp4";
  fs::copy_file(MediaFixtures::get().path("h264.mp4"), optionLike);
  struct Case {
    const char* what;
    std::string path;
    bool found;
  };
  for (const auto& c : std::vector<Case>{{"a still picture", MediaFixtures::get().path("png"), false},
                                         {"a truncated video", truncated.string(), false},
                                         {"a missing file", (dir / "none.mp4").string(), false},
                                         {"a name like an option", optionLike.string(), true}}) {
    EXPECT_EQ(wait(probe.getVideoInfo(c.path)).has_value(), c.found) << c.what;
  }

  // A probe that never answers is stopped at its limit and gives nothing.
  auto stub = dir / "ffprobe-stub";
  std::ofstream(stub) << "#!/bin/sh\nexec sleep 600\n";
  fs::permissions(stub, fs::perms::owner_all);
  VideoInfoServiceImpl hanging(platform::process::Program::find(stub.string()), std::chrono::milliseconds(500));
  EXPECT_FALSE(wait(hanging.getVideoInfo(MediaFixtures::get().path("h264.mp4"))));
  VideoInfoServiceImpl missing(platform::process::Program::find("no-such-ffprobe-anywhere"));
  EXPECT_FALSE(wait(missing.getVideoInfo(MediaFixtures::get().path("h264.mp4"))));
}

// A player whose position the test sets; seeks land where they aim.
struct FakeController final : MediaController {
  bool initialized = true;
  bool completed = false;
  Microseconds at{0};
  Microseconds length = 30s;
  std::vector<Microseconds> seeks;
  int queries = 0;
  bool failSeek = false;
  std::map<std::uint64_t, std::function<void()>> listeners;
  std::uint64_t next = 1;

  bool isInitialized() const override { return initialized; }
  bool isCompleted() const override { return completed; }
  Microseconds position() const override { return at; }
  Microseconds duration() const override { return length; }
  Future<std::optional<Microseconds>> currentPosition() override {
    ++queries;
    return Future<std::optional<Microseconds>>::value(at);
  }
  Future<void> seekTo(Microseconds p) override {
    seeks.push_back(p);
    if (failSeek) return Future<void>::failWith(std::runtime_error("seek failed"));
    at = p;
    return Future<void>::value();
  }
  std::uint64_t addListener(std::function<void()> l) override {
    listeners.emplace(next, std::move(l));
    return next++;
  }
  void removeListener(std::uint64_t id) override { listeners.erase(id); }
  void tell() {
    for (auto& [id, l] : listeners) l();
  }
};

class RestartWatcher : public platform::async::testing::LoopFixture {
 protected:
  // Moves the fake clock in poll steps until the watch is over or the steps run out.
  int stepUntilDone(const Future<void>& f, int steps = 40) {
    int n = 0;
    while (!f.isCompleted() && n < steps) {
      loop.advance(100ms);
      loop.runUntilIdle();
      ++n;
    }
    return n;
  }
  std::shared_ptr<FakeController> player = std::make_shared<FakeController>();
};

TEST_F(RestartWatcher, SeeksBackOnceWhenTheVideoRestartedAndNeverWithinTheTolerance) {
  player->at = 300ms;
  auto watcher = VideoMediaRestartWatcher::create(player);
  auto watching = watcher->watch(10s);
  EXPECT_TRUE(watcher->isRestoring());
  stepUntilDone(watching);
  ASSERT_TRUE(watching.isCompleted());
  EXPECT_EQ(player->seeks, (std::vector<Microseconds>{10s}));
  EXPECT_EQ(player->queries, 2) << "stops at the poll after the seek";
  EXPECT_FALSE(watcher->isRestoring());

  player->seeks.clear();
  player->queries = 0;
  player->at = 9600ms;
  auto near = watcher->watch(10s);
  stepUntilDone(near);
  ASSERT_TRUE(near.isCompleted());
  EXPECT_TRUE(player->seeks.empty());
  EXPECT_GE(player->queries, 19) << "the whole two seconds";
  EXPECT_LE(player->queries, 21);
}

TEST_F(RestartWatcher, CancelStopsWithoutSeekingAndKeepsTheRestoringFlag) {
  player->at = 10s;
  auto watcher = VideoMediaRestartWatcher::create(player);
  auto watching = watcher->watch(10s);
  loop.advance(100ms);
  loop.runUntilIdle();
  player->at = 0s;
  watcher->cancel();
  stepUntilDone(watching, 2);
  ASSERT_TRUE(watching.isCompleted());
  EXPECT_TRUE(player->seeks.empty());
  EXPECT_TRUE(watcher->isRestoring()) << "cancel does not touch it";
}

TEST_F(RestartWatcher, StoppedMediaAndKeepOnDisposingAfterAFailedSeek) {
  player->initialized = false;
  player->at = player->length;
  EXPECT_FALSE(VideoMediaRestartWatcher::hasMediaStopped(*player));
  player->initialized = true;
  EXPECT_TRUE(VideoMediaRestartWatcher::hasMediaStopped(*player));
  player->at = 1s;
  auto watcher = VideoMediaRestartWatcher::create(player);
  EXPECT_FALSE(watcher->mediaStopped());
  player->completed = true;
  player->tell();
  EXPECT_TRUE(watcher->mediaStopped());
  watcher->dispose();
  EXPECT_TRUE(player->listeners.empty());

  player->completed = false;
  player->failSeek = true;
  player->at = 0s;
  auto kept = VideoMediaRestartWatcher::keepOn(player, 5s);
  stepUntilDone(kept);
  ASSERT_TRUE(kept.hasError());
  EXPECT_THROW(kept.result(), std::runtime_error);
  EXPECT_TRUE(player->listeners.empty()) << "disposed after the failure";
}

}  // namespace
}  // namespace veltra::match_analysis
