// The asset video widgets in a real window: lazy loading, the control bar, seeking on the progress bar by a tap
// and a drag, and the error view.

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <fstream>

#include "veltra/assets_manager/views/video_playback.h"
#include "veltra/platform/async/async.h"
#include "veltra/platform/async/function_ref.h"
#include "veltra/platform/ui/frame_clock.h"
#include "veltra/platform/ui/testing.h"
#include "veltra/platform/video/video_view.h"

namespace veltra::assets_manager {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using std::chrono::microseconds;

bool makeMedia(const std::vector<std::string>& extra) {
  std::vector<std::string> args{"ffmpeg", "-nostdin", "-y", "-loglevel", "error"};
  args.insert(args.end(), extra.begin(), extra.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  gint status = 0;
  return g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, &status,
                      nullptr) &&
         g_spawn_check_wait_status(status, nullptr);
}

struct VideoPlaybackTest : ::testing::Test {
  static void SetUpTestSuite() {
    platform::ui::testing::initToolkit();
    std::string tmpl = (fs::temp_directory_path() / "veltra_asset_video_XXXXXX").string();
    base = ::mkdtemp(tmpl.data());
    fs::create_directories(base / "assets");
    fs::create_directories(base / "thumbnails");
    ASSERT_TRUE(makeMedia({"-f", "lavfi", "-i", "testsrc2=duration=2:size=320x180:rate=25", "-c:v", "libx264",
                           "-pix_fmt", "yuv420p", (base / "assets/abc.mp4").string()}));
    ASSERT_TRUE(makeMedia({"-ss", "0.4", "-i", (base / "assets/abc.mp4").string(), "-frames:v", "1",
                           (base / "thumbnails/abc_thumbnail.jpeg").string()}));
    std::ofstream(base / "assets/bad.mp4") << "not a video";
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(base, ec);
  }
  static inline fs::path base;

  static Asset asset(const std::string& hash) {
    Asset a;
    a.id = Tsid(42);
    a.name = "match " + hash;
    a.extension = "mp4";
    a.contentHash = hash;
    a.type = AssetType::video;
    a.durationMicros = 2'000'000;
    return a;
  }

  VideoPlaybackTest() {
    loop.attach();
    window.set_default_size(640, 400);
  }
  ~VideoPlaybackTest() override {
    window.hide();
    delete widget;
    loop.detach();
  }

  void show(const std::string& hash) {
    widget = new VideoWidget(asset(hash), (base / ("assets/" + hash + ".mp4")).string(), texts);
    window.add(*widget);
    window.show_all();
    platform::ui::testing::iterateUntil([&] { return widget->get_allocated_width() >= 640; });
  }

  bool until(platform::async::FunctionRef<bool()> done, int ms = 30000) {
    return platform::ui::testing::iterateUntil(done, ms);
  }

  std::string shot(const std::string& name) {
    auto path = (base / name).string();
    platform::ui::testing::drain();
    platform::ui::testing::snapshot(window, path);
    return path;
  }

  platform::async::Loop loop;
  platform::async::Loop::Scope scope{loop};
  std::shared_ptr<const AssetsManagerLocalizations> texts = std::make_shared<AssetsManagerLocalizations>(false);
  Gtk::Window window;
  VideoWidget* widget = nullptr;
};

TEST_F(VideoPlaybackTest, LoadsOnPlayThenPlaysAndSeeksByTapAndDrag) {
  show("abc");
  ASSERT_EQ(widget->phase(), VideoWidget::Phase::notLoaded);
  ASSERT_TRUE(widget->lazyControls());
  EXPECT_EQ(widget->lazyControls()->timeText(), "00:00 / 00:02");
  EXPECT_FALSE(widget->lazyControls()->showsSpinner());
  EXPECT_FALSE(widget->controller());
  auto before = platform::ui::testing::imageStats(shot("asset_video_thumbnail.png"));
  EXPECT_GT(before.distinctColours, 50);  // the thumbnail, not an empty box

  platform::ui::testing::click(widget->lazyControls()->playButton());
  EXPECT_EQ(widget->phase(), VideoWidget::Phase::loading);
  ASSERT_TRUE(widget->lazyControls());
  EXPECT_TRUE(widget->lazyControls()->isLoading());
  EXPECT_TRUE(widget->lazyControls()->showsSpinner());
  EXPECT_FALSE(widget->lazyControls()->playButton().get_sensitive());
  widget->startLoad();  // a second start is ignored
  ASSERT_TRUE(until([&] { return widget->phase() == VideoWidget::Phase::loaded; }));
  auto player = widget->controller();
  ASSERT_TRUE(player);
  ASSERT_TRUE(widget->controls());
  ASSERT_TRUE(until([&] { return player->value().isPlaying && widget->controls()->showsPause(); }));
  ASSERT_TRUE(until([&] { return widget->view()->framesShown() > 3; }));
  shot("asset_video_playing.png");

  // A tap at three quarters of the bar seeks to 1.5 s; the bar pauses nothing.
  player->pause();
  auto& bar = widget->controls()->progressBar();
  int w = bar.get_allocated_width();
  platform::ui::testing::click(bar, w * 0.75, bar.get_allocated_height() / 2.0);
  ASSERT_TRUE(until([&] { return !player->value().isSeeking; }));
  EXPECT_NEAR(player->value().position.count(), 1'500'000, 20'000);
  ASSERT_TRUE(until([&] { return widget->controls()->timeText() == "00:01 / 00:02"; }));

  // A drag that starts while playing pauses, follows the pointer past the end (kept at the end), and plays again.
  player->play();
  ASSERT_TRUE(until([&] { return player->value().isPlaying; }));
  platform::ui::testing::drag(bar, w * 0.1, 12, bar, w * 1.5, 12);
  ASSERT_TRUE(until([&] { return !player->value().isSeeking; }));
  EXPECT_TRUE(bar.wasPlaying());
  EXPECT_TRUE(player->value().isPlaying || player->value().isCompleted);
  EXPECT_GE(player->value().position, player->value().duration - 100ms);
  ASSERT_TRUE(until([&] { return player->value().isCompleted; }));
  ASSERT_TRUE(until([&] { return !widget->controls()->showsPause(); }));
  shot("asset_video_end.png");
}

TEST_F(VideoPlaybackTest, AFileThatCannotBePlayedShowsTheErrorUntilAnotherAssetComes) {
  show("bad");
  widget->startLoad();
  ASSERT_TRUE(until([&] { return widget->phase() == VideoWidget::Phase::failed; }));
  EXPECT_TRUE(platform::ui::testing::showsText(*widget, "Unable to load video."));
  EXPECT_FALSE(widget->controller());
  widget->startLoad();
  platform::ui::testing::drain();
  EXPECT_EQ(widget->phase(), VideoWidget::Phase::failed);
  shot("asset_video_error.png");

  widget->setAsset(asset("abc"), (base / "assets/abc.mp4").string());
  EXPECT_EQ(widget->phase(), VideoWidget::Phase::notLoaded);
  ASSERT_TRUE(widget->lazyControls());
  EXPECT_FALSE(platform::ui::testing::showsText(*widget, "Unable to load video."));
}

TEST_F(VideoPlaybackTest, AnotherAssetWhileLoadingReleasesTheLoadAndItsPlayer) {
  show("abc");
  widget->startLoad();
  ASSERT_EQ(widget->phase(), VideoWidget::Phase::loading);
  auto other = asset("abc");
  other.name = "renamed";
  widget->setAsset(other, (base / "assets/abc.mp4").string());
  EXPECT_EQ(widget->phase(), VideoWidget::Phase::notLoaded);
  // The abandoned load ends without touching the view.
  for (int i = 0; i < 50; ++i) platform::ui::testing::drain();
  loop.runUntilIdle();
  EXPECT_EQ(widget->phase(), VideoWidget::Phase::notLoaded);
  EXPECT_FALSE(widget->controller());
}

TEST_F(VideoPlaybackTest, TheBarIgnoresGesturesAndMovesIndeterminatelyUntilThePlayerIsOpen) {
  auto player = VideoPlayer::create((base / "assets/abc.mp4").string());
  auto clock = std::make_shared<platform::ui::FakeFrameClock>();
  VideoProgressBarWidget bar(player, {core::Color(0xFF0000FF), core::Color(0), core::Color(0x1F000000)}, clock);
  window.add(bar);
  window.show_all();
  ASSERT_TRUE(until([&] { return bar.get_allocated_width() > 100; }));
  EXPECT_FALSE(bar.shownValue());
  platform::ui::testing::click(bar, bar.get_allocated_width() * 0.5, 12);
  platform::ui::testing::drag(bar, 10, 12, bar, 200, 12);
  auto opened = player->initialize();
  ASSERT_TRUE(until([&] { return opened.isCompleted(); }));
  clock->pump();
  // Open, it shows where the player stands: the gestures made before moved nothing.
  ASSERT_TRUE(bar.shownValue());
  EXPECT_DOUBLE_EQ(*bar.shownValue(), 0.0);
  EXPECT_EQ(player->value().position, microseconds(0));
  window.remove();
  player->dispose();
}

TEST(VideoDurationText, MinutesAreNotReducedToHours) {
  struct Case {
    microseconds d;
    std::string text;
  };
  for (const Case& c : std::vector<Case>{{0s, "00:00"},
                                         {5s, "00:05"},
                                         {65s, "01:05"},
                                         {59'999'999us, "00:59"},
                                         {1h + 15min + 3s, "75:03"},
                                         {90min, "90:00"},
                                         {1000min, "1000:00"}}) {
    EXPECT_EQ(detail::formatDuration(c.d), c.text) << c.d.count();
  }
}

TEST(VideoPlayerController, NeedsAPathAndMakesItAbsolute) {
  platform::async::Loop loop;
  platform::async::Loop::Scope scope(loop);
  EXPECT_THROW(getVideoPlayerController(std::nullopt).result(), UnableToLoadVideoException);
  auto f = getVideoPlayerController("clip.mp4");
  loop.runUntil([&] { return f.isCompleted(); });
  auto player = f.result();
  EXPECT_TRUE(fs::path(player->path()).is_absolute());
  EXPECT_EQ(fs::path(player->path()).filename(), "clip.mp4");
  EXPECT_FALSE(player->value().isInitialized);
}

}  // namespace
}  // namespace veltra::assets_manager
