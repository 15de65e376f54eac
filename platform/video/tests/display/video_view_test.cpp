// The video view in a real window: the player's frames drawn fitted on black, following seeks and playback.

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "../media_fixture.h"
#include "veltra/platform/async/async.h"
#include "veltra/platform/ui/testing.h"
#include "veltra/platform/video/video_view.h"

namespace veltra::platform::video {
namespace {

using namespace std::chrono_literals;

struct Rgb {
  int r, g, b;
};

Rgb pixelAt(const std::string& png, int x, int y) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(png.c_str(), nullptr);
  if (!pixbuf) return {-1, -1, -1};
  int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const guchar* p = gdk_pixbuf_read_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf) + x * channels;
  Rgb out{p[0], p[1], p[2]};
  g_object_unref(pixbuf);
  return out;
}

bool close(Rgb a, Rgb b) { return std::abs(a.r - b.r) < 40 && std::abs(a.g - b.g) < 40 && std::abs(a.b - b.b) < 40; }

struct VideoViewTest : ::testing::Test {
  static void SetUpTestSuite() {
    ui::testing::initToolkit();
    media = new testing::MediaFolder();
    clip = testing::makeRedThenBlue(media->path, "clip.mp4");
  }
  static void TearDownTestSuite() {
    delete media;
    media = nullptr;
  }
  static inline testing::MediaFolder* media = nullptr;
  static inline std::filesystem::path clip;

  VideoViewTest() {
    loop.attach();
    window.set_default_size(480, 240);
    window.add(view);
    window.show_all();
    ui::testing::iterateUntil([&] { return view.get_allocated_width() >= 480; });
  }
  ~VideoViewTest() override {
    window.hide();
    view.setPlayer(nullptr);
    if (player) player->dispose();
    loop.detach();
  }

  template <class T>
  void await(const async::Future<T>& f) {
    ASSERT_TRUE(ui::testing::iterateUntil([&] { return f.isCompleted(); }, 30000));
    f.result();
  }

  std::string shot(const std::string& name) {
    auto path = (media->path / name).string();
    ui::testing::drain();
    EXPECT_TRUE(ui::testing::snapshot(window, path));
    return path;
  }

  async::Loop loop;
  async::Loop::Scope scope{loop};
  Gtk::Window window;
  VideoView view;
  std::shared_ptr<VideoPlayer> player;
};

TEST_F(VideoViewTest, DrawsTheFrameFittedOnBlackAndFollowsSeeksAndPlayback) {
  player = VideoPlayer::create(clip.string());
  view.setPlayer(player);
  await(player->initialize());
  // 4:3 in a 480 x 240 box: 320 x 240 in the middle, black bands of 80 either side.
  ASSERT_TRUE(ui::testing::iterateUntil([&] { return view.framesShown() > 0; }, 30000));
  ASSERT_TRUE(ui::testing::iterateUntil([&] {
    auto f = player->snapshot();
    return f && f->height == 120 && !player->value().isSeeking;
  }, 30000));
  auto red = shot("red.png");
  EXPECT_TRUE(close(pixelAt(red, 240, 120), {255, 0, 0}));
  EXPECT_TRUE(close(pixelAt(red, 85, 120), {255, 0, 0}));
  EXPECT_TRUE(close(pixelAt(red, 40, 120), {0, 0, 0}));
  EXPECT_TRUE(close(pixelAt(red, 440, 120), {0, 0, 0}));

  await(player->seekTo(1500ms));
  ASSERT_TRUE(ui::testing::iterateUntil([&] {
    return close(pixelAt(shot("seek.png"), 240, 120), {0, 0, 255});
  }, 30000));

  // Playing on from the start draws frame after frame until the end.
  await(player->seekTo(0ms));
  int before = view.framesShown();
  player->setPlaybackSpeed(2);
  player->play();
  ASSERT_TRUE(ui::testing::iterateUntil([&] { return player->value().isCompleted; }, 30000));
  EXPECT_GT(view.framesShown() - before, 10);
  auto end = shot("end.png");
  EXPECT_TRUE(close(pixelAt(end, 240, 120), {0, 0, 255}));

  // A window made wider than the picture is tall shows it larger, still centred.
  window.resize(480, 480);
  ASSERT_TRUE(ui::testing::iterateUntil([&] { return view.get_allocated_height() >= 480; }));
  auto tall = shot("tall.png");
  EXPECT_TRUE(close(pixelAt(tall, 240, 240), {0, 0, 255}));
  EXPECT_TRUE(close(pixelAt(tall, 240, 40), {0, 0, 0}));
  EXPECT_TRUE(close(pixelAt(tall, 5, 240), {0, 0, 255}));
}

TEST_F(VideoViewTest, AMovingPatternIsDrawnWholeAndSharpAtTheShownSize) {
  auto pattern = media->path / "pattern.mp4";
  testing::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=duration=1:size=1280x720:rate=25", "-c:v", "libx264",
                      "-pix_fmt", "yuv420p", pattern.string()});
  player = VideoPlayer::create(pattern.string());
  view.setPlayer(player);
  await(player->initialize());
  // Frames come scaled down to the view (480 x 270 inside 480 x 240 is 427 x 240), not at 1280 x 720.
  ASSERT_TRUE(ui::testing::iterateUntil([&] {
    auto f = player->snapshot();
    return f && f->height == 240 && !player->value().isSeeking;
  }, 30000));
  EXPECT_EQ(player->snapshot()->width, 427);
  await(player->seekTo(std::chrono::milliseconds(500)));
  auto path = shot("pattern.png");
  auto stats = ui::testing::imageStats(path);
  EXPECT_GT(stats.distinctColours, 200);
  EXPECT_TRUE(close(pixelAt(path, 10, 120), {0, 0, 0}));
}

TEST(VideoViewPlacement, FitsAndCentresThePicture) {
  struct Case {
    int w, h, bw, bh;
    VideoView::Placement expected;
  };
  for (const Case& c : std::vector<Case>{{160, 120, 480, 240, {80, 0, 320, 240}},
                                         {160, 120, 160, 480, {0, 180, 160, 120}},
                                         {200, 100, 200, 100, {0, 0, 200, 100}},
                                         {0, 120, 480, 240, {0, 0, 0, 0}},
                                         {160, 120, 0, 240, {0, 0, 0, 0}}}) {
    auto p = VideoView::place(c.w, c.h, c.bw, c.bh);
    EXPECT_DOUBLE_EQ(p.x, c.expected.x);
    EXPECT_DOUBLE_EQ(p.y, c.expected.y);
    EXPECT_DOUBLE_EQ(p.width, c.expected.width);
    EXPECT_DOUBLE_EQ(p.height, c.expected.height);
  }
}

}  // namespace
}  // namespace veltra::platform::video
