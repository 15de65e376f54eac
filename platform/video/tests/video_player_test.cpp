#include "veltra/platform/video/video_player.h"

#include <gtest/gtest.h>

#include <fstream>

#include "media_fixture.h"
#include "veltra/platform/async/test_support.h"

namespace veltra::platform::video {
namespace {

using namespace std::chrono_literals;
using std::chrono::duration_cast;

constexpr std::uint32_t kRed = 0xFF0000FF;
constexpr std::uint32_t kBlue = 0x0000FFFF;

// Colours come back through YUV 4:2:0: close, not exact.
bool near(std::uint32_t a, std::uint32_t b, int tolerance = 40) {
  for (int shift = 8; shift < 32; shift += 8) {
    int x = (a >> shift) & 0xFF, y = (b >> shift) & 0xFF;
    if (std::abs(x - y) > tolerance) return false;
  }
  return true;
}

std::uint32_t centre(const Frame& f) { return f.pixel(f.width / 2, f.height / 2); }

struct VideoPlayerTest : async::testing::LoopFixture {
  static void SetUpTestSuite() {
    media = new testing::MediaFolder();
    clip = testing::makeRedThenBlue(media->path, "red then blue.mp4");
    wide = testing::makeRedThenBlue(media->path, "wide.mp4", 100, 100, "2");
  }
  static void TearDownTestSuite() {
    delete media;
    media = nullptr;
  }
  static inline testing::MediaFolder* media = nullptr;
  static inline std::filesystem::path clip;
  static inline std::filesystem::path wide;

  std::shared_ptr<VideoPlayer> loaded(const std::filesystem::path& path = clip) {
    auto player = VideoPlayer::create(path.string());
    await(player->initialize(), 30s);
    return player;
  }

  template <class T>
  std::string failure(const Future<T>& f) {
    loop.runUntil([&] { return f.isCompleted(); }, 30s);
    try {
      f.result();
    } catch (const VideoError& e) {
      return e.what();
    }
    ADD_FAILURE() << "no failure";
    return {};
  }
};

TEST_F(VideoPlayerTest, InitialisesPausedOnTheFirstFrameWithDurationAndSize) {
  auto player = VideoPlayer::create(clip.string());
  EXPECT_FALSE(player->value().isInitialized);
  int notices = 0;
  player->addListener([&] { ++notices; });
  auto first = player->initialize();
  auto again = player->initialize();
  await(first, 30s);
  await(again);
  const auto& v = player->value();
  EXPECT_TRUE(v.isInitialized);
  EXPECT_FALSE(v.isPlaying);
  EXPECT_NEAR(duration_cast<std::chrono::milliseconds>(v.duration).count(), 2000, 50);
  EXPECT_EQ(v.width, 160);
  EXPECT_EQ(v.height, 120);
  EXPECT_DOUBLE_EQ(v.aspectRatio(), 160.0 / 120.0);
  EXPECT_EQ(v.position, Microseconds(0));
  EXPECT_GE(notices, 1);
  loop.runUntil([&] { return player->snapshot() != nullptr; }, 30s);
  auto frame = player->snapshot();
  ASSERT_EQ(frame->width, 160);
  ASSERT_EQ(frame->height, 120);
  EXPECT_EQ(frame->rgba.size(), 160u * 120u * 4u);
  EXPECT_TRUE(near(centre(*frame), kRed)) << std::hex << centre(*frame);
}

TEST_F(VideoPlayerTest, SeeksLandOnTheExactFrameWithinTheVideo) {
  auto player = loaded();
  auto end = player->value().duration;
  struct Case {
    Microseconds target;
    Microseconds expected;
    std::uint32_t colour;
  };
  for (const Case& c : std::vector<Case>{{1500ms, 1500ms, kBlue},
                                         {200ms, 200ms, kRed},
                                         {1040ms, 1040ms, kBlue},
                                         {960ms, 960ms, kRed},
                                         {-5s, 0ms, kRed},
                                         {99s, end, kBlue}}) {
    SCOPED_TRACE(c.target.count());
    await(player->seekTo(c.target), 30s);
    EXPECT_EQ(player->value().position, c.expected);
    EXPECT_FALSE(player->value().isSeeking);
    auto frame = player->snapshot();
    ASSERT_TRUE(frame);
    EXPECT_TRUE(near(centre(*frame), c.colour)) << std::hex << centre(*frame);
    if (c.expected < end) {
      EXPECT_LE(std::abs((frame->position - c.expected).count()), 40000);
    }
  }
}

TEST_F(VideoPlayerTest, ASeekMadeWhileAnotherIsUnderWayReplacesItAndBothComplete) {
  auto player = loaded();
  auto a = player->seekTo(300ms);
  auto b = player->seekTo(700ms);
  auto c = player->seekTo(1600ms);
  EXPECT_EQ(player->value().position, Microseconds(1600ms));
  EXPECT_TRUE(player->value().isSeeking);
  await(a, 30s);
  await(b, 30s);
  await(c, 30s);
  EXPECT_EQ(player->value().position, Microseconds(1600ms));
  EXPECT_TRUE(near(centre(*player->snapshot()), kBlue));
}

// A pause leaves the pipeline a notice of its own on the way; a seek issued right after it completes only once
// its own frame is in, never on that earlier notice with the picture from before the seek still shown.
TEST_F(VideoPlayerTest, ASeekRightAfterAPauseCompletesWithItsOwnFrame) {
  auto player = loaded();
  int frames = 0;
  player->addFrameListener([&](const Frame&) { ++frames; });
  struct Case {
    Microseconds from;  // where it plays before the pause
    Microseconds target;
    std::uint32_t colour;
  };
  for (const Case& c : std::vector<Case>{{100ms, 1500ms, kBlue},
                                         {1100ms, 300ms, kRed},
                                         {200ms, 1700ms, kBlue},
                                         {1300ms, 600ms, kRed},
                                         {0ms, 1200ms, kBlue},
                                         {1500ms, 100ms, kRed}}) {
    SCOPED_TRACE(c.target.count());
    await(player->seekTo(c.from), 30s);
    int before = frames;
    player->play();
    loop.runUntil([&] { return frames >= before + 2; }, 30s);
    player->pause();
    await(player->seekTo(c.target), 30s);
    auto frame = player->snapshot();
    ASSERT_TRUE(frame);
    EXPECT_TRUE(near(centre(*frame), c.colour)) << std::hex << centre(*frame);
    EXPECT_LE(std::abs((frame->position - c.target).count()), 40000) << frame->position.count();
    EXPECT_EQ(player->value().position, c.target);
  }
}

TEST_F(VideoPlayerTest, PlaysToTheEndThenStartsAgainFromTheBeginning) {
  auto player = loaded();
  player->setPlaybackSpeed(4);
  std::vector<Microseconds> framePositions;
  player->addFrameListener([&](const Frame& f) { framePositions.push_back(f.position); });
  std::vector<std::pair<bool, bool>> states;  // playing, completed
  player->addListener([&] {
    std::pair<bool, bool> s{player->value().isPlaying, player->value().isCompleted};
    if (states.empty() || states.back() != s) states.push_back(s);
  });
  loop.runUntil([&] { return !player->value().isSeeking; }, 30s);
  states.clear();
  framePositions.clear();
  player->play();
  EXPECT_TRUE(player->value().isPlaying);
  loop.runUntil([&] { return player->value().isCompleted; }, 30s);
  EXPECT_FALSE(player->value().isPlaying);
  EXPECT_EQ(player->value().position, player->value().duration);
  EXPECT_EQ(states.front(), std::make_pair(true, false));
  EXPECT_EQ(states.back(), std::make_pair(false, true));
  ASSERT_GT(framePositions.size(), 10u);
  EXPECT_TRUE(std::is_sorted(framePositions.begin(), framePositions.end()));
  EXPECT_TRUE(near(centre(*player->snapshot()), kBlue));

  framePositions.clear();
  player->play();
  EXPECT_FALSE(player->value().isCompleted);
  loop.runUntil([&] { return !framePositions.empty() && framePositions.back() > 100ms; }, 30s);
  EXPECT_LT(framePositions.front(), 200ms);
  player->pause();
  EXPECT_FALSE(player->value().isPlaying);
  auto at = player->value().position;
  loop.runUntilIdle();
  EXPECT_EQ(player->value().position, at);
}

TEST_F(VideoPlayerTest, ResumingAfterPauseGoesOnFromWhereItStood) {
  auto player = loaded();
  await(player->seekTo(1200ms), 30s);
  std::vector<Microseconds> positions;
  player->addFrameListener([&](const Frame& f) { positions.push_back(f.position); });
  player->play();
  loop.runUntil([&] { return !positions.empty() && positions.back() >= 1300ms; }, 30s);
  EXPECT_GE(positions.front(), 1160ms);
  player->pause();
  auto stood = player->value().position;
  EXPECT_GE(stood, 1300ms);
  positions.clear();
  player->play();
  loop.runUntil([&] { return !positions.empty(); }, 30s);
  EXPECT_GE(positions.front(), stood - 80ms);
  player->dispose();
}

TEST_F(VideoPlayerTest, VolumeAndSpeedAreKeptWithinTheirRange) {
  auto player = loaded();
  struct Case {
    double asked;
    double kept;
  };
  for (const Case& c : std::vector<Case>{{0.5, 0.5}, {2.0, 1.0}, {-1.0, 0.0}, {std::nan(""), 0.0}, {1.0, 1.0}}) {
    player->setVolume(c.asked);
    EXPECT_EQ(player->value().volume, c.kept) << c.asked;
  }
  int notices = 0;
  player->addListener([&] { ++notices; });
  player->setMuted(true);
  player->setMuted(true);
  EXPECT_TRUE(player->value().isMuted);
  EXPECT_EQ(notices, 1);
  for (double bad : {0.0, -1.0, std::nan(""), HUGE_VAL}) {
    EXPECT_THROW(player->setPlaybackSpeed(bad), std::invalid_argument) << bad;
  }
  await(player->seekTo(500ms), 30s);
  player->setPlaybackSpeed(0.5);
  EXPECT_EQ(player->value().playbackSpeed, 0.5);
  loop.runUntil([&] { return !player->value().isSeeking; }, 30s);
  EXPECT_EQ(player->value().position, Microseconds(500ms));
}

TEST_F(VideoPlayerTest, FramesComeAtTheShownSizeKeepingThePicturesShape) {
  auto player = loaded(wide);
  // Pixels twice as wide as high: 100 x 100 stored is 200 x 100 shown.
  EXPECT_EQ(player->value().width, 200);
  EXPECT_EQ(player->value().height, 100);
  loop.runUntil([&] { return player->snapshot() != nullptr; }, 30s);
  EXPECT_EQ(player->snapshot()->width, 200);
  struct Case {
    int boxWidth, boxHeight, width, height;
  };
  for (const Case& c : std::vector<Case>{{100, 100, 100, 50}, {400, 30, 60, 30}, {1000, 1000, 200, 100}}) {
    SCOPED_TRACE(c.boxWidth);
    player->setShownSize(c.boxWidth, c.boxHeight);
    loop.runUntil([&] {
      auto f = player->snapshot();
      return f && f->width == c.width && f->height == c.height && !player->value().isSeeking;
    }, 30s);
    EXPECT_TRUE(near(centre(*player->snapshot()), kRed));
  }
}

TEST_F(VideoPlayerTest, FilesThatCannotBePlayedFailToLoad) {
  std::ofstream(media->path / "text.mp4") << "this is no video at all";
  std::ofstream(media->path / "empty.mp4");
  {
    // The first half of a real file.
    std::ifstream in(clip, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::ofstream(media->path / "half.mp4", std::ios::binary) << bytes.substr(0, bytes.size() / 3);
  }
  for (const std::string& name : {std::string("absent.mp4"), std::string("text.mp4"), std::string("empty.mp4"),
                                  std::string("half.mp4")}) {
    SCOPED_TRACE(name);
    // A demuxer's error can get lost on its way up; the open timeout then stands in for it.
    VideoPlayerOptions options;
    options.openTimeout = 3s;
    auto player = VideoPlayer::create((media->path / name).string(), options);
    std::string why = failure(player->initialize());
    EXPECT_FALSE(why.empty());
    EXPECT_TRUE(player->value().hasError());
    EXPECT_FALSE(player->value().isInitialized);
    player->play();
    EXPECT_FALSE(player->value().isPlaying);
  }
  auto relative = VideoPlayer::create("clip.mp4");
  EXPECT_NE(failure(relative->initialize()).find("not absolute"), std::string::npos);
}

TEST_F(VideoPlayerTest, SeekingBeforeLoadingOrAfterReleaseFailsAndReleaseEndsWhatWaits) {
  auto player = VideoPlayer::create(clip.string());
  EXPECT_NE(failure(player->seekTo(1s)).find("not loaded"), std::string::npos);
  auto pending = player->initialize();
  player->dispose();
  EXPECT_NE(failure(pending).find("released"), std::string::npos);
  EXPECT_TRUE(player->isDisposed());
  player->play();
  player->setVolume(0.3);
  player->setShownSize(10, 10);
  EXPECT_FALSE(player->value().isPlaying);
  EXPECT_NE(failure(player->seekTo(1s)).find("released"), std::string::npos);

  auto loadedPlayer = loaded();
  int notices = 0;
  loadedPlayer->addListener([&] { ++notices; });
  auto seek = loadedPlayer->seekTo(1s);
  notices = 0;
  loadedPlayer->dispose();
  EXPECT_NE(failure(seek).find("released"), std::string::npos);
  loop.runUntilIdle();
  EXPECT_EQ(notices, 0);
}

TEST_F(VideoPlayerTest, AFileWithoutPicturesReportsItsPositionWhilePlaying) {
  auto tone = media->path / "tone.m4a";
  testing::runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=1.5", "-c:a", "aac", tone.string()});
  VideoPlayerOptions options;
  options.positionPoll = 50ms;
  auto player = VideoPlayer::create(tone.string(), options);
  await(player->initialize(), 30s);
  EXPECT_EQ(player->value().width, 0);
  EXPECT_DOUBLE_EQ(player->value().aspectRatio(), 1.0);
  std::vector<Microseconds> positions;
  player->addListener([&] {
    if (player->value().isPlaying) positions.push_back(player->value().position);
  });
  player->play();
  loop.runUntil([&] { return player->value().isCompleted; }, 30s);
  EXPECT_EQ(player->snapshot(), nullptr);
  // The loop's clock is fake and there are no frames: only the pipeline's own poll moved the position.
  auto between = std::count_if(positions.begin(), positions.end(),
                               [&](Microseconds p) { return p > 100ms && p < player->value().duration - 100ms; });
  EXPECT_GE(between, 3);
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
}

TEST_F(VideoPlayerTest, AListenerRemovedByAnEarlierOneIsNotCalled) {
  auto player = loaded();
  std::vector<std::string> calls;
  std::uint64_t second = 0, secondFrame = 0;
  player->addListener([&] {
    calls.push_back("first");
    player->removeListener(second);
  });
  second = player->addListener([&] { calls.push_back("second"); });
  player->addFrameListener([&](const Frame&) {
    calls.push_back("frame");
    player->removeListener(secondFrame);
  });
  secondFrame = player->addFrameListener([&](const Frame&) { calls.push_back("second frame"); });
  await(player->seekTo(1s), 30s);
  loop.runUntilIdle();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "second"), 0);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "second frame"), 0);
  EXPECT_GE(std::count(calls.begin(), calls.end(), "first"), 1);
  EXPECT_GE(std::count(calls.begin(), calls.end(), "frame"), 1);
}

}  // namespace
}  // namespace veltra::platform::video
