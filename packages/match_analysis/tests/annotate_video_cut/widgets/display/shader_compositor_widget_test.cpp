// The chroma-key compositor in a real window over a real player: a video made by ffmpeg, green on its left half
// and red on its right, keyed on its green.

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <gtkmm/window.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ui_waits.h"
#include "annotate_video_cut/game/analysis_game.h"
#include "annotate_video_cut/game/annotations/arrow/arrow.h"
#include "annotate_video_cut/widgets/shader_compositor/shader_compositor_widget.h"
#include "annotate_video_cut/widgets/ui/annotated_video_frame.h"
#include "veltra/platform/scene/scene_view.h"
#include "veltra/platform/video/video_view.h"
#include "annotate_video_cut/widgets/ui/player_eyedropper_frame_source.h"
#include "veltra/core/shared/widgets/eyedropper.h"
#include "veltra/platform/async/async.h"
#include "veltra/platform/ui/testing.h"
#include "veltra/platform/video/video_player.h"

namespace veltra::match_analysis::annotate {
namespace {

namespace fs = std::filesystem;
namespace uit = match_analysis::testing::ui;
using platform::video::VideoPlayer;

void runFfmpeg(std::vector<std::string> args) {
  args.insert(args.begin(), {"ffmpeg", "-nostdin", "-y", "-loglevel", "error"});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  gint status = 0;
  ASSERT_TRUE(g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr,
                           &status, nullptr));
  ASSERT_TRUE(g_spawn_check_wait_status(status, nullptr));
}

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

::testing::AssertionResult within(Rgb got, Rgb expected, int tolerance) {
  if (std::abs(got.r - expected.r) <= tolerance && std::abs(got.g - expected.g) <= tolerance &&
      std::abs(got.b - expected.b) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "(" << got.r << "," << got.g << "," << got.b << ") is not (" << expected.r
                                       << "," << expected.g << "," << expected.b << ")";
}

Rgb framePixel(const platform::video::Frame& f, int x, int y) {
  std::uint32_t p = f.pixel(x, y);
  return {static_cast<int>(p >> 24), static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff)};
}

// Rows a quarter to a half down, across the whole width.
ShaderCompositor::Painter band(double r, double g, double b) {
  return [=](cairo_t* cr, platform::scene::Vec2 size) {
    cairo_set_source_rgb(cr, r, g, b);
    cairo_rectangle(cr, 0, size.y / 4, size.x, size.y / 4);
    cairo_fill(cr);
  };
}

struct CompositorWindowTest : ::testing::Test {
  static void SetUpTestSuite() {
    uit::initToolkit();
    std::string tmpl = (fs::temp_directory_path() / "veltra_compositor_XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(tmpl.data()));
    folder = new fs::path(tmpl);
    for (const char* name : {"split.mp4", "other.mp4"}) {
      runFfmpeg({"-f", "lavfi", "-i", "color=c=0x18C020:s=80x90:r=25:d=2", "-f", "lavfi", "-i",
                 "color=c=0xE02020:s=80x90:r=25:d=2", "-filter_complex", "[0:v][1:v]hstack=inputs=2[v]", "-map", "[v]",
                 "-c:v", "libx264", "-pix_fmt", "yuv444p", (*folder / name).string()});
    }
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(*folder, ec);
    delete folder;
  }
  static inline fs::path* folder = nullptr;

  CompositorWindowTest() {
    loop.attach();
    window.set_default_size(320, 180);
  }
  ~CompositorWindowTest() override {
    window.hide();
    widget.reset();
    for (auto& p : players) p->dispose();
    loop.detach();
  }

  std::shared_ptr<VideoPlayer> open(const char* name) {
    auto p = VideoPlayer::create((*folder / name).string(), {false});
    auto ready = p->initialize();
    EXPECT_TRUE(uit::iterateUntil([&] { return ready.isCompleted(); }, 30000));
    ready.result();
    players.push_back(p);
    return p;
  }

  std::string shot(const std::string& name) {
    auto path = (*folder / name).string();
    uit::drain();
    EXPECT_TRUE(uit::snapshot(window, path));
    return path;
  }

  platform::async::Loop loop;
  platform::async::Loop::Scope scope{loop};
  Gtk::Window window;
  std::unique_ptr<ShaderCompositorWidget> widget;
  std::vector<std::shared_ptr<VideoPlayer>> players;
};

TEST_F(CompositorWindowTest, AffectedAnnotationsShowOnlyOverTheKeyAndANewVideoShowsThePlaceholderFirst) {
  auto player = open("split.mp4");
  // Keyed on the green the decoder gives.
  auto first = player->snapshot();
  ASSERT_TRUE(first);
  Rgb green = framePixel(*first, first->width / 4, first->height * 3 / 4);
  ChromaKeyConfig key{persistence::Color::fromArgb(0xFF000000u | (green.r << 16) | (green.g << 8) | green.b), 0.15,
                      0.05, false};
  widget = std::make_unique<ShaderCompositorWidget>(player, key, platform::scene::Vec2{160, 90});
  window.add(*widget);
  window.show_all();
  ASSERT_TRUE(uit::iterateUntil([&] { return widget->get_allocated_width() >= 320; }, 20000));
  // Frames come at the video's own size (never above it); the widget shows them twice as large.
  ASSERT_TRUE(uit::iterateUntil([&] {
    auto f = player->snapshot();
    return f && f->width == 160 && !player->value().isSeeking;
  }, 30000));
  widget->updateAffectedAnnotations(band(0.1, 0.3, 0.9));
  ASSERT_TRUE(uit::iterateUntil([&] { return widget->framesKeyed() > 0; }, 20000));
  auto frame = player->snapshot();
  auto png = shot("keyed.png");
  EXPECT_TRUE(within(pixelAt(png, 60, 65), {26, 77, 230}, 4));             // over the green: the annotation
  EXPECT_TRUE(within(pixelAt(png, 260, 65), framePixel(*frame, 130, 32), 4));  // over the red: the video
  EXPECT_TRUE(within(pixelAt(png, 60, 150), framePixel(*frame, 30, 75), 4));  // no annotation: the video
  fs::copy_file(png, "compositor_keyed.png", fs::copy_options::overwrite_existing);
  // Drawn the same again (as on every frame of the clock), the paused frame is not keyed again.
  int keyedOnce = widget->framesKeyed();
  widget->updateAffectedAnnotations(band(0.1, 0.3, 0.9));
  EXPECT_EQ(widget->framesKeyed(), keyedOnce);

  // An unaffected annotation stays on top of both halves.
  widget->updateUnaffectedAnnotations(band(0.9, 0.8, 0.1));
  png = shot("unaffected.png");
  EXPECT_TRUE(within(pixelAt(png, 60, 65), {230, 204, 26}, 4));
  EXPECT_TRUE(within(pixelAt(png, 260, 65), {230, 204, 26}, 4));

  // A new threshold shows at once, without the placeholder.
  key.threshold = 1.0;
  key.smoothness = 0;
  widget->updateUnaffectedAnnotations(nullptr);
  widget->configure(player, key, {160, 90});
  EXPECT_FALSE(widget->showsPlaceholder());
  png = shot("threshold.png");
  EXPECT_TRUE(within(pixelAt(png, 260, 65), {26, 77, 230}, 4));

  // Another video: the black placeholder first, then the keyed picture again with empty layers.
  auto other = open("other.mp4");
  int keyed = widget->framesKeyed();
  widget->configure(other, key, {160, 90});
  EXPECT_TRUE(widget->showsPlaceholder());
  // Drawn at once, before the loop runs the frame that ends the rebuild.
  png = (*folder / "placeholder.png").string();
  ASSERT_TRUE(uit::snapshot(window, png));
  EXPECT_TRUE(within(pixelAt(png, 20, 20), {0, 0, 0}, 2));
  EXPECT_TRUE(within(pixelAt(png, 260, 150), {0, 0, 0}, 2));
  ASSERT_TRUE(uit::iterateUntil([&] { return !widget->showsPlaceholder(); }, 20000));
  ASSERT_TRUE(uit::iterateUntil([&] {
    auto f = other->snapshot();
    return widget->framesKeyed() > keyed && f && f->width == 160;
  }, 30000));
  frame = other->snapshot();
  png = shot("other.png");
  EXPECT_TRUE(within(pixelAt(png, 60, 65), framePixel(*frame, 30, 32), 4));
}

TEST_F(CompositorWindowTest, TheEyedropperPicksTheFramesColourAtThePointer) {
  auto player = open("split.mp4");
  auto frame = player->snapshot();
  ASSERT_TRUE(frame);
  auto controller = std::make_shared<core::EyedropperController>();
  auto source = std::make_shared<PlayerEyedropperFrameSource>(player);
  core::EyedropperSampler::Hooks hooks;
  hooks.afterFrame = [](std::function<void()> work) { work(); };
  hooks.redraw = [] {};
  hooks.onActivated = [] {};
  hooks.onDeactivated = [] {};
  auto sampler = core::EyedropperSampler::create(controller, source, std::int64_t{0}, 2, hooks);
  std::vector<core::Color> picked;
  sampler->onColorPicked = [&](core::Color c) { picked.push_back(c); };
  // Shown at 320 x 180: captured at the video's own 160 x 90, stretched over the region.
  sampler->onRegionSized({320, 180});
  controller->activate();
  ASSERT_TRUE(uit::iterateUntil([&] { return sampler->validFrame() != nullptr; }, 20000));
  EXPECT_EQ(sampler->validFrame()->width(), 160);
  sampler->onPointerDown(true, false, {60, 90});
  // A pick ends picking; the next starts it again.
  EXPECT_FALSE(controller->isActive());
  controller->activate();
  ASSERT_TRUE(uit::iterateUntil([&] { return sampler->validFrame() != nullptr; }, 20000));
  sampler->onPointerDown(true, false, {260, 90});
  ASSERT_EQ(picked.size(), 2u);
  Rgb green = framePixel(*frame, 30, 45), red = framePixel(*frame, 130, 45);
  EXPECT_TRUE(within({picked[0].red(), picked[0].green(), picked[0].blue()}, green, 2));
  EXPECT_TRUE(within({picked[1].red(), picked[1].green(), picked[1].blue()}, red, 2));
  sampler->dispose();
}

TEST_F(CompositorWindowTest, AnnotationsLandOnTheVideosPixelsAndTheKeyHidesAffectedOnesBehindTheRed) {
  auto player = open("split.mp4");
  game::AnalysisGameCallbacks callbacks;
  callbacks.getPosition = [] { return std::chrono::microseconds(0); };
  auto scene = std::make_shared<game::AnalysisGame>(platform::scene::Vec2{160, 90}, callbacks);
  AnnotatedVideoFrame frame(player, scene);
  window.set_default_size(480, 180);  // wider than the video: it stands in the middle, 320 x 180
  window.add(frame);
  window.show_all();
  ASSERT_TRUE(uit::iterateUntil([&] { return frame.sceneView().canvas().get_allocated_width() == 320; }, 20000))
      << frame.sceneView().canvas().get_allocated_width() << "x" << frame.sceneView().canvas().get_allocated_height()
      << " " << frame.get_allocated_width() << " " << window.get_allocated_width();
  ASSERT_TRUE(uit::iterateUntil([&] { return frame.videoView()->framesShown() > 0; }, 30000));
  // Two thick arrows at a third of the height: one ending over the green, one over the red, both behind the key.
  for (int i = 0; i < 2; ++i) {
    auto arrow = game::Arrow::init("arrow", platform::tsid::Tsid(i + 1), 0, 10, scene->annotationsRatio());
    platform::scene::Vec2 at{10.0 + 80 * i, 30};
    arrow->keyframedProperties()[0]->addOrUpdateKeyframe(at, 0);
    arrow->setPosition(at);
    arrow->setP2({60, 0});
    arrow->setFillColor(0xFF2050E0);
    // Sizes count in a full-size picture's pixels: scaled to this small video's.
    double ratio = scene->annotationsRatio();
    arrow->setLineWidth(10 / ratio);
    arrow->setHeadWidth(24 / ratio);
    arrow->setHeadLength(16 / ratio);
    arrow->setOccludedByMask(true);
    (void)scene->addAnnotation(arrow);
  }
  ASSERT_TRUE(uit::iterateUntil([&] { return scene->getAnnotationById<game::Arrow>(platform::tsid::Tsid(2)); }, 20000));
  auto frameNow = player->snapshot();
  auto png = shot("annotated.png");
  fs::copy_file(png, "annotated_video_frame.png", fs::copy_options::overwrite_existing);
  // The picture stands at x 80 to 400 at twice the video's size; the heads end at video x 70 and 150.
  Rgb onGreen = pixelAt(png, 80 + 64 * 2, 60), onRed = pixelAt(png, 80 + 144 * 2, 60);
  EXPECT_TRUE(within(onGreen, {0x20, 0x50, 0xE0}, 24));
  EXPECT_TRUE(within(onRed, {0x20, 0x50, 0xE0}, 24));
  EXPECT_TRUE(within(pixelAt(png, 80 + 40 * 2, 160), framePixel(*frameNow, 40, 80), 6));  // the video below it

  // Keyed on the green, the arrow shows over the green only.
  Rgb green = framePixel(*frameNow, 40, 80);
  frame.setChromaKey(ChromaKeyConfig{
      persistence::Color::fromArgb(0xFF000000u | (green.r << 16) | (green.g << 8) | green.b), 0.15, 0.05, false});
  ASSERT_TRUE(uit::iterateUntil([&] { return frame.compositor() && frame.compositor()->framesKeyed() > 2; }, 30000));
  png = shot("annotated_keyed.png");
  fs::copy_file(png, "annotated_video_frame_keyed.png", fs::copy_options::overwrite_existing);
  EXPECT_TRUE(within(pixelAt(png, 80 + 64 * 2, 60), {0x20, 0x50, 0xE0}, 24));
  EXPECT_TRUE(within(pixelAt(png, 80 + 144 * 2, 60), framePixel(*frameNow, 144, 30), 8));
  window.remove();
}

}  // namespace
}  // namespace veltra::match_analysis::annotate
