#pragma once
// The presentation's screen on a real encrypted file: two videos of different sizes made by ffmpeg (H.264 in MP4,
// a moving test pattern, so frames of different times differ), three cuts of them with an arrow and a pause, and
// the screen shown in a window under the shortcut provider with the workspace's keys.

#include <cairo.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <unistd.h>

#include <filesystem>

#include "ui_waits.h"
#include "presentation/views/presentation_view.h"
#include "annotate_video_cut/game/analysis_game.h"
#include "annotate_video_cut/widgets/ui/annotated_video_frame.h"
#include "presentation/widgets/presentation_video_player_widget.h"
#include "veltra/match_analysis/testing/function_ref.h"
#include "veltra/platform/async/idle_pause.h"
#include "veltra/platform/scene/scene_view.h"
#include "veltra/match_analysis/shortcuts/ma_intents.h"
#include "veltra/platform/ui/testing.h"
#include "veltra/platform/video/video_player.h"
#include "workspace_display/workspace_window.h"

namespace veltra::match_analysis::presentation::testing {

namespace fs = std::filesystem;
namespace uit = match_analysis::testing::ui;
using namespace std::chrono_literals;

inline void runProgram(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  gint status = 0;
  if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, &status,
                    nullptr) ||
      !g_spawn_check_wait_status(status, nullptr)) {
    throw std::runtime_error("ffmpeg failed: " + args.back());
  }
}

// The clips for the whole program, in a folder removed when it ends.
struct PresentationClips {
  fs::path folder = fs::temp_directory_path() / ("veltra_presentation_" + std::to_string(::getpid()));
  std::string first, second;
  PresentationClips() {
    fs::create_directories(folder);
    first = make("first.mp4", "testsrc2=s=640x360:r=25:d=8");
    second = make("second.mp4", "testsrc2=s=480x360:r=25:d=6");
  }
  ~PresentationClips() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  std::string make(const std::string& name, const std::string& source) {
    auto out = (folder / name).string();
    runProgram({"ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i", source, "-c:v", "libx264",
                "-pix_fmt", "yuv420p", "-g", "50", out});
    return out;
  }
  // ffmpeg's own picture of `video` at `at`, as PNG, at width x height.
  std::string extract(const std::string& video, Duration at, int width, int height, const std::string& name) {
    auto out = (folder / name).string();
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", at.count() / 1e6);
    runProgram({"ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-ss", seconds, "-i", video, "-frames:v", "1",
                "-vf", "scale=" + std::to_string(width) + ":" + std::to_string(height), out});
    return out;
  }
  static PresentationClips& get() {
    static PresentationClips clips;
    return clips;
  }
};

// The mean colour of a grid of cells over a picture: pictures of one frame agree cell by cell at any scale.
struct ColourGrid {
  static constexpr int kCells = 8;
  std::vector<double> cells;  // r, g, b per cell
  static ColourGrid ofRgba(const std::uint8_t* data, int width, int height, int stride, bool bgra) {
    ColourGrid g;
    g.cells.assign(kCells * kCells * 3, 0);
    std::vector<int> counts(kCells * kCells, 0);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const std::uint8_t* p = data + y * stride + x * 4;
        int cell = (y * kCells / height) * kCells + x * kCells / width;
        double r = bgra ? p[2] : p[0], gr = p[1], b = bgra ? p[0] : p[2];
        g.cells[cell * 3] += r;
        g.cells[cell * 3 + 1] += gr;
        g.cells[cell * 3 + 2] += b;
        ++counts[cell];
      }
    }
    for (int c = 0; c < kCells * kCells; ++c) {
      for (int k = 0; k < 3; ++k) g.cells[c * 3 + k] /= std::max(1, counts[c]);
    }
    return g;
  }
  static ColourGrid ofFrame(const platform::video::Frame& f) {
    return ofRgba(f.rgba.data(), f.width, f.height, f.width * 4, false);
  }
  static ColourGrid ofPng(const std::string& path) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    cairo_surface_flush(s);
    auto g = ofRgba(cairo_image_surface_get_data(s), cairo_image_surface_get_width(s),
                    cairo_image_surface_get_height(s), cairo_image_surface_get_stride(s), true);
    cairo_surface_destroy(s);
    return g;
  }
  // The largest difference of one cell's channel.
  double distance(const ColourGrid& o) const {
    double d = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) d = std::max(d, std::abs(cells[i] - o.cells[i]));
    return d;
  }
};

inline std::uint32_t pngPixel(const std::string& path, int x, int y) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  std::uint32_t v = 0;
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS && x >= 0 && y >= 0 && x < cairo_image_surface_get_width(s) &&
      y < cairo_image_surface_get_height(s)) {
    cairo_surface_flush(s);
    v = *reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) +
                                                y * cairo_image_surface_get_stride(s) + x * 4);
  }
  cairo_surface_destroy(s);
  return v & 0xFFFFFF;
}

inline bool reddish(std::uint32_t c) {
  int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  return r > 0x90 && r > g + 0x50 && r > b + 0x50;
}

class PresentationScreen : public match_analysis::testing::WorkspaceWindow {
 protected:
  PresentationScreen() {
    window.set_default_size(1400, 900);
    auto& clips = PresentationClips::get();
    project = newProject();
    coordinate = projectCoordinate(project.id);
    firstAsset = importClip(clips.first, "first.mp4");
    secondAsset = importClip(clips.second, "second.mp4");
    firstFile = newVideo(project.id, firstAsset, "first half");
    secondFile = newVideo(project.id, secondAsset, "second half");
    // A: 0-2 s of the first file; B: 3-6 s of it, holding 2 s on 4 s, with an arrow; C: 1-3 s of the second.
    cutA = newCut(project.id, firstFile.id, 0s, 2s, std::nullopt, std::nullopt, "opening");
    cutB = newCut(project.id, firstFile.id, 3s, 6s, std::nullopt, std::nullopt, "press");
    cutC = newCut(project.id, secondFile.id, 1s, 3s, std::nullopt, std::nullopt, "counter");
    arrowId = store(arrowRow(cutB.id, 0, 3s, 6s)).id;
    Annotation pause;
    pause.id = idSource.next();
    pause.name = "Pause";
    pause.type = persistence::AnnotationType::pause;
    pause.startDuration = 4s;
    pause.endDuration = 6s;
    pause.timelineOrder = 1024;
    pause.videoCutId = cutB.id;
    store(pause);
  }
  ~PresentationScreen() override {
    // Nothing is asserted any more: a short quiet is enough.
    close(20ms);
  }

  Tsid importClip(const std::string& path, const std::string& name) {
    auto update = importOne(pick(path, name));
    if (update.errorMessage || !update.newAsset) throw std::runtime_error("import failed");
    auto c = run([&] { return assets->getArtifactCoordinate(update.newAsset->id); });
    return c->id;
  }
  Annotation store(Annotation row) { return run([&] { return ma->addAnnotation(row); }); }
  // A red arrow across the top of a 640 x 360 picture, 24 wide, from (100, 90) to (500, 90).
  Annotation arrowRow(Tsid cut, std::int64_t order, Duration from, Duration to) {
    Annotation a;
    a.id = idSource.next();
    a.name = "arrow";
    a.type = persistence::AnnotationType::arrow;
    a.startDuration = from;
    a.endDuration = to;
    a.timelineOrder = order;
    a.videoCutId = cut;
    a.metadata = persistence::JsonObject(nlohmann::ordered_json::parse(
        R"({"p1":{"x":0.0,"y":0.0},"p2":{"x":400.0,"y":0.0},"position":{"0.0":{"x":100.0,"y":90.0}},)"
        R"("direction":"forward","fill_color":4294901760,"fill_type":"filled","height":0.0,"curvature":0.0,)"
        R"("line_width":24,"head_width":null,"head_length":null,"associatedTrackIds":[]})"));
    return a;
  }
  PlayableVideoCutPtr playable(const VideoCutDto& cut) {
    auto stored = run([&] { return ma->getVideoCut(cut.id); });
    auto asset = *stored->videoFile.assetData.coordinateId;
    auto location = run([&] { return ma->getAssetLocation(asset, {}); });
    return PlayableVideoCut::make(*stored, false, location);
  }

  // Opens the screen, with `sent` as the cuts the user sent (none: the stored presentation).
  void open(std::optional<std::vector<PlayableVideoCutPtr>> sent) {
    platform::async::Loop::Scope scope(host.loop);
    PresentationView::Dependencies deps;
    deps.service = ma;
    deps.broker = host.broker;
    deps.menus.toggleVideoCutsLibrary = [this] { ++libraryToggles; };
    deps.menus.showVideoCutsLibrary = [this] { ++libraryShows; };
    deps.locate = locate;
    deps.thumbnails = [this](Tsid asset) { return assets->getThumbnailBytesByCoordinateId(asset); };
    view = new PresentationView(project.id, coordinate, std::move(sent), std::move(deps));
    showWithShortcuts(view);
    shortcuts->service().registerModule({}, "workspace_keys_for_the_test", workspaceShortcuts());
  }
  // Leaves the screen as the workspace does when its stage changes: the page goes.
  void close(std::chrono::milliseconds quiet = 300ms) {
    if (!view) return;
    {
      platform::async::Loop::Scope scope(host.loop);
      if (shortcuts) shortcuts->service().unregisterModule("workspace_keys_for_the_test");
      if (page) {
        overlay.remove();
        page = nullptr;
      }
      owned.reset();
      shortcuts.reset();
      view = nullptr;
    }
    settle(quiet);
  }
  PresentationContentWidget* content() const { return view ? view->content() : nullptr; }
  MultiplePlayableAnnotatedController& controller() const { return *content()->controller(); }
  void openContent(std::optional<std::vector<PlayableVideoCutPtr>> sent) {
    open(std::move(sent));
    live([&] { return content() && controller().isInitialized(); }, "the presentation's content");
    live([&] { return content()->player().shown() == PresentationVideoPlayerWidget::Shown::video; }, "the video");
  }
  // The window's clock is a fake one: while a video plays in real time, it is moved on by the real time that
  // passed, so that the presentation's clocks and ticks keep pace with the pictures.
  void live(match_analysis::testing::FunctionRef<bool()> done, const char* what) {
    auto deadline = std::chrono::steady_clock::now() + 60s;
    platform::async::Loop::Scope scope(host.loop);
    auto last = std::chrono::steady_clock::now();
    platform::async::testing::IdlePause pause;
    while (!done()) {
      pump();
      auto now = std::chrono::steady_clock::now();
      host.loop.advance(std::chrono::duration_cast<platform::async::Duration>(now - last));
      last = now;
      // Timers fire on every turn of a moved clock, so the limit is checked on busy turns too.
      ASSERT_LT(now, deadline) << "waited in vain for: " << what;
      pause.after(host.loop.runOnce() || gtk_events_pending());
    }
    pump();
  }
  // A bounded share of the toolkit's work: a keyed picture asks for a frame on every frame, so the toolkit is never
  // idle while one shows.
  static void pump() {
    for (int i = 0; i < 100 && gtk_events_pending(); ++i) gtk_main_iteration_do(false);
  }
  // The first picture the current player shows once `cut` is current and its seek to `inPoint` has landed.
  std::shared_ptr<const platform::video::Frame> firstFrameAfterSwitch(Tsid cut, Duration inPoint) {
    std::shared_ptr<const platform::video::Frame> seen;
    live(
        [&] {
          auto current = controller().value().currentPlayable;
          if (!current || current->videoCutId() != cut) return false;
          auto player = platformPlayer();
          auto frame = player ? player->snapshot() : nullptr;
          if (frame && frame->position >= inPoint - 20ms) seen = frame;
          return seen != nullptr;
        },
        "the next cut's first frame");
    // Landed on the in point, not on a key frame before or after it (the loop keeps only the latest frame, so a
    // loaded machine may first see one a few frames on).
    if (seen) {
      EXPECT_LT(seen->position, inPoint + 600ms);
    }
    return seen;
  }
  // Whether the picture is ffmpeg's at `at` rather than one a second later.
  bool matchesFfmpeg(const platform::video::Frame& frame, const std::string& video, Duration at, const std::string& tag) {
    auto& clips = PresentationClips::get();
    auto shown = ColourGrid::ofFrame(frame);
    auto expected =
        ColourGrid::ofPng(clips.extract(video, std::max(at, frame.position), frame.width, frame.height, tag + "_at.png"));
    auto later = ColourGrid::ofPng(clips.extract(video, at + 1s, frame.width, frame.height, tag + "_later.png"));
    double near = shown.distance(expected), far = shown.distance(later);
    EXPECT_LT(near, 24) << "against ffmpeg's picture";
    EXPECT_GT(far, near) << "closer to ffmpeg's picture than to one a second later";
    return near < 24 && far > near;
  }
  void key(guint keyval, GdkModifierType modifiers = GdkModifierType(0)) {
    platform::async::Loop::Scope scope(host.loop);
    uit::pressKey(window, keyval, modifiers);
  }
  std::shared_ptr<platform::video::VideoPlayer> platformPlayer() {
    auto p = std::dynamic_pointer_cast<PlatformPresentationVideoPlayer>(controller().currentVideoController());
    return p ? p->player() : nullptr;
  }
  // The screenshot's colour at a point of the current picture, in its video's pixels.
  std::uint32_t at(const std::string& png, double vx, double vy, int videoWidth, int videoHeight) {
    auto& canvas = content()->player().frame()->sceneView().canvas();
    int x = 0, y = 0;
    canvas.translate_coordinates(window, static_cast<int>(vx * canvas.get_allocated_width() / videoWidth),
                                 static_cast<int>(vy * canvas.get_allocated_height() / videoHeight), x, y);
    return pngPixel(png, x, y);
  }

  MAProjectDto project;
  Tsid coordinate, firstAsset, secondAsset, arrowId;
  VideoFileDto firstFile, secondFile;
  VideoCutDto cutA, cutB, cutC;
  PresentationView* view = nullptr;
  PresentationBloc::LocateAsset locate;
  int libraryToggles = 0, libraryShows = 0;
};

}  // namespace veltra::match_analysis::presentation::testing
