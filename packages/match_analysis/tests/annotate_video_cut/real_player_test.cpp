// The cut's playback controller over the real player on a clip made by ffmpeg (red for a second, then blue):
// inside a pause the picture held is the pause's frame, after it the video is where the clock says.

#include <gtest/gtest.h>
#include <glib.h>
#include <stdlib.h>

#include <filesystem>

#include "annotate_video_cut/playback_controller/platform_cut_video_player.h"
#include "veltra/platform/async/test_support.h"

namespace veltra::match_analysis::annotate {
namespace {

using namespace std::chrono_literals;

// The last frame's centre is mostly red or mostly blue.
char colourOf(const platform::video::Frame& f) {
  std::uint32_t p = f.pixel(f.width / 2, f.height / 2);
  int r = (p >> 24) & 0xFF, b = (p >> 8) & 0xFF;
  return r > 150 && b < 100 ? 'r' : b > 150 && r < 100 ? 'b' : '?';
}

class NoAnnotations final : public AnnotationsPlayback {
 public:
  void seekTo(Microseconds, bool) override {}
  void resume() override {}
};

struct RealPlayer : platform::async::testing::LoopFixture {
  static void SetUpTestSuite() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "veltra_cut_XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("no temporary folder");
    folder = tmpl;
    clip = folder / "red then blue.mp4";
    std::vector<std::string> args{"ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                                  "color=c=red:s=160x120:r=25:d=1", "-f", "lavfi", "-i",
                                  "color=c=blue:s=160x120:r=25:d=1", "-filter_complex", "[0:v][1:v]concat=n=2:v=1:a=0[v]",
                                  "-map", "[v]", "-c:v", "libx264", "-pix_fmt", "yuv420p", clip.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    gint status = 0;
    if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, &status,
                      nullptr) ||
        !g_spawn_check_wait_status(status, nullptr)) {
      throw std::runtime_error("ffmpeg failed");
    }
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  static inline std::filesystem::path folder;
  static inline std::filesystem::path clip;
};

TEST_F(RealPlayer, InsideAPauseTheHeldFrameShowsAndAfterItTheVideoFollowsTheClock) {
  auto video = platform::video::VideoPlayer::create(clip.string());
  await(video->initialize(), 30s);
  auto player = std::make_shared<PlatformCutVideoPlayer>(video);
  // The cut 0.5 s - 1.8 s; a pause of 1 s holds the blue picture at 1.2 s.
  auto controller = AnalysisPlaybackController::create(player, std::make_shared<NoAnnotations>(), CutBounds{500ms, 1800ms},
                                                       std::make_shared<AnnotationPausesHandler>(
                                                           std::vector<Pause>{{1200ms, 2200ms}}));
  struct Case {
    const char* name;
    Microseconds cutTime;
    Microseconds video;
    char colour;
  };
  for (const auto& c : std::vector<Case>{{"before the pause", 300ms, 800ms, 'r'},
                                         {"inside the pause the held frame", 1000ms, 1200ms, 'b'},
                                         {"after the pause the clock less the pause", 1800ms, 1300ms, 'b'}}) {
    await(controller->seekTo(c.cutTime), 30s);
    loop.runUntil([&] { return video->snapshot() && !video->value().isSeeking; }, 30s);
    EXPECT_NEAR(std::chrono::duration<double>(video->value().position - c.video).count(), 0.0, 0.05) << c.name;
    EXPECT_EQ(colourOf(*video->snapshot()), c.colour) << c.name;
  }
  controller->dispose();
  video->dispose();
}

}  // namespace
}  // namespace veltra::match_analysis::annotate
