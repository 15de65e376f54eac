// Whole exports through the host with real ffmpeg: the file probed and decoded back frame by frame, held frames,
// the key, outcomes and what is left on disk.

#include <gtest/gtest.h>

#include "export_ffmpeg_fixture.h"
#include "video_export/pipeline/exceptions.h"

namespace veltra::match_analysis::video_export {
namespace {

using testing::ExportFfmpegFixture;
using testing::Rgb;

constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 255, 0};

struct Outcome {
  std::optional<std::string> done;
  bool cancelled = false;
  std::exception_ptr error;
  std::vector<std::pair<double, VideoExportStage>> progress;
  bool finished() const { return done || cancelled || error; }
};

struct ExportHostTest : ExportFfmpegFixture {
  Outcome outcome;

  ExportHostOptions hostOptions(std::vector<ExportSegment> segments, std::string output) {
    ExportHostOptions o;
    o.segments = std::move(segments);
    o.outputPath = std::move(output);
    o.workDirectory = workDirectory();
    o.callbacks.progress = [this](double f, VideoExportStage s) { outcome.progress.emplace_back(f, s); };
    o.callbacks.done = [this](const std::string& p) { outcome.done = p; };
    o.callbacks.cancelled = [this] { outcome.cancelled = true; };
    o.callbacks.error = [this](std::exception_ptr e) { outcome.error = e; };
    return o;
  }

  void runToEnd(const std::shared_ptr<PresentationExportHost>& host) {
    auto f = host->run();
    await(f, 600s);
    ASSERT_TRUE(outcome.finished());
  }
};

// A 3 s cut (640 x 360 at 25, its grey rising with time) with a 1 s pause after 1 s, a quadrilateral moving right
// all along and a red one shown from 0.5 s to 1.5 s; then 1 s of a 320 x 240 clip at 30 whose left half is the
// key colour, keyed, with a blue quadrilateral under the mask and a red one over it.
TEST_F(ExportHostTest, RendersEveryCutAtTheLargestSizeAndHighestRateWithPausesHeldAndTheKeyApplied) {
  auto ramp = makeClip("ramp -a.mp4", "color=c=black:s=640x360:r=25:d=3", "format=yuv420p,geq=lum='16+T*60':cb=128:cr=128");
  auto keyed = makeClip("keyed %d.mp4", "color=c=0x00ff00:s=320x240:r=30:d=1",
                        "drawbox=x=160:y=0:w=160:h=240:color=0x808080:t=fill");
  ExportSegment first;
  first.id = Tsid(1);
  first.videoFilePath = ramp;
  first.start = 0s;
  first.end = 3s;
  first.pauses = {{1s, 2s}};
  first.annotations = {quad(10, 0, 5, {100, 100}, {60, 60}, 0xFF0000FF, platform::scene::Vec2{400, 100}, 3.0),
                       quad(11, 0.5, 1.5, {500, 250}, {60, 50}, 0xFFFF0000)};
  ExportSegment second;
  second.id = Tsid(2);
  second.videoFilePath = keyed;
  second.start = 0s;
  second.end = 1s;
  second.chroma = ChromaKeyConfig{persistence::Color::fromArgb(0xFF00FF00), 0.3, 0.1, false};
  second.annotations = {quad(20, 0, 5, {40, 40}, {240, 160}, 0xFF0000FF),
                        quad(21, 0, 5, {200, 20}, {60, 40}, 0xFFFF0000, std::nullopt, 0, false)};
  std::string output = (tmp / "out" / "match 1.mp4").string();
  fs::create_directories(tmp / "out");
  std::ofstream(output) << "already here";
  auto host = std::make_shared<PresentationExportHost>(hostOptions({first, second}, output));
  runToEnd(host);
  if (outcome.error) FAIL() << exportFailureText(outcome.error);
  ASSERT_TRUE(outcome.done);
  // Nothing is overwritten; the work folder is gone.
  EXPECT_EQ(*outcome.done, (tmp / "out" / "match 1 (2).mp4").string());
  EXPECT_EQ(std::ifstream(output).rdbuf() ? fs::file_size(output) : 0u, 12u);
  EXPECT_FALSE(fs::exists(workDirectory()));
  EXPECT_EQ(filesUnder(tmp / "base" / "match_analysis" / "video_export_work").size(), 0u);

  // 90 source frames and 30 held at 30 fps, then 30: 150 frames, 5 s.
  auto info = probe(*outcome.done);
  const auto& stream = info["streams"][0];
  EXPECT_EQ(stream["codec_name"], "h264");
  EXPECT_NE(info["format"]["format_name"].get<std::string>().find("mp4"), std::string::npos);
  EXPECT_EQ(stream["width"], 640);
  EXPECT_EQ(stream["height"], 360);
  EXPECT_EQ(stream["r_frame_rate"], "30/1");
  EXPECT_EQ(stream["nb_read_frames"], "150");
  EXPECT_NEAR(std::stod(info["format"]["duration"].get<std::string>()), 5.0, 0.05);

  const std::string& path = *outcome.done;
  auto f10 = frame(path, 10), f20 = frame(path, 20), f35 = frame(path, 35), f50 = frame(path, 50),
       f55 = frame(path, 55), f70 = frame(path, 70), f135 = frame(path, 135);
  auto bg = [&](const std::string& f) { return at(f, 640, 600, 340); };
  // Held frames keep the video's picture at 1 s; the video moves on after the pause.
  EXPECT_TRUE(near(bg(f35), bg(f55), 4)) << bg(f35).r << " " << bg(f55).r;
  EXPECT_GT(bg(f70).r - bg(f35).r, 10) << bg(f70).r << " " << bg(f35).r;
  EXPECT_GT(bg(f35).r - bg(f10).r, 20);
  // Meanwhile the moving quadrilateral goes on: x = 100 + 100 t on the analysis clock.
  EXPECT_TRUE(near(at(f35, 640, 245, 130), kBlue));
  EXPECT_FALSE(near(at(f55, 640, 245, 130), kBlue));
  EXPECT_TRUE(near(at(f55, 640, 315, 130), kBlue));
  // The red one only within [0.5 s, 1.5 s) of the clock.
  EXPECT_FALSE(near(at(f10, 640, 530, 275), kRed));
  EXPECT_TRUE(near(at(f20, 640, 530, 275), kRed));
  EXPECT_FALSE(near(at(f50, 640, 530, 275), kRed));
  // Keyed cut, scaled to 640 x 360: under the mask the drawing shows on the key colour only, the video elsewhere;
  // over the mask it shows everywhere.
  EXPECT_TRUE(near(at(f135, 640, 200, 180), kBlue));
  EXPECT_TRUE(near(at(f135, 640, 440, 180), {128, 128, 128}));
  EXPECT_TRUE(near(at(f135, 640, 40, 180), kGreen));
  EXPECT_TRUE(near(at(f135, 640, 460, 60), kRed));

  // Progress on one scale, compositing then saving, ending at 1.
  ASSERT_FALSE(outcome.progress.empty());
  EXPECT_DOUBLE_EQ(outcome.progress.back().first, 1.0);
  EXPECT_EQ(outcome.progress.back().second, VideoExportStage::saving);
  EXPECT_EQ(outcome.progress.front().second, VideoExportStage::compositing);
  EXPECT_TRUE(std::is_sorted(outcome.progress.begin(), outcome.progress.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; }));
  auto firstDone = std::find_if(outcome.progress.begin(), outcome.progress.end(),
                                [](const auto& p) { return std::abs(p.first - 120.0 / 150.0) < 1e-9; });
  EXPECT_NE(firstDone, outcome.progress.end());
}

TEST_F(ExportHostTest, ACancelledOrFailingExportLeavesNoFileNoPartsAndNoWorkFolder) {
  auto clip = makeClip("c.mp4", "color=c=0x404040:s=160x120:r=10:d=2");
  ExportSegment s;
  s.id = Tsid(5);
  s.videoFilePath = clip;
  s.end = 2s;
  std::vector<ExportSegment> three{s, s, s};
  three[1].id = Tsid(6);
  three[2].id = Tsid(7);
  std::string output = (tmp / "out.mp4").string();
  // A leftover of an earlier run is removed first.
  fs::create_directories(fs::path(workDirectory()) / "cut_0");
  std::ofstream(fs::path(workDirectory()) / "stale.raw") << "x";

  auto options = hostOptions(three, output);
  auto cancel = options.cancel;
  bool sawThird = false;
  options.callbacks.progress = [&](double f, VideoExportStage) {
    if (f > 2.0 / 3.0 + 0.05 && !cancel->isCancelled()) {
      sawThird = fs::exists(fs::path(workDirectory()) / "part_001.mp4") &&
                 !fs::exists(fs::path(workDirectory()) / "stale.raw");
      cancel->cancel();
    }
  };
  runToEnd(std::make_shared<PresentationExportHost>(options));
  EXPECT_TRUE(outcome.cancelled);
  EXPECT_FALSE(outcome.error);
  EXPECT_TRUE(sawThird);
  EXPECT_FALSE(fs::exists(output));
  EXPECT_FALSE(fs::exists(workDirectory()));

  struct Case {
    const char* what;
    std::function<void(ExportHostOptions&)> change;
    std::string text;
  };
  std::vector<Case> failures{
      {"an encoder that does not work here",
       [](ExportHostOptions& o) { o.forcedEncoder = VideoEncoderBackend::nvenc; }, "FrameEncodingException: "},
      {"a source that is no video",
       [&](ExportHostOptions& o) {
         std::ofstream(tmp / "text.mp4") << "not a video";
         o.segments[1].videoFilePath = (tmp / "text.mp4").string();
       },
       "FrameExtractionException: "},
      {"too little free space",
       [](ExportHostOptions& o) { o.freeSpace = [](const std::string&) { return std::optional<std::int64_t>(1000); }; },
       "InsufficientDiskSpaceException: Insufficient disk space: need 2147483648 B, have 1000 B."},
  };
  for (const auto& c : failures) {
    SCOPED_TRACE(c.what);
    outcome = {};
    auto o = hostOptions(three, output);
    c.change(o);
    runToEnd(std::make_shared<PresentationExportHost>(o));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(exportFailureText(outcome.error).rfind(c.text, 0), 0u) << exportFailureText(outcome.error);
    EXPECT_FALSE(fs::exists(output));
    EXPECT_FALSE(fs::exists(workDirectory()));
  }
}

TEST_F(ExportHostTest, AWorkFolderOutsideTheModulesWorkRootIsNeverTouched) {
  fs::create_directories(tmp / "precious");
  std::ofstream(tmp / "precious" / "keep.txt") << "x";
  for (std::string bad : {(tmp / "precious").string(), (tmp / "base" / "match_analysis" / "video_export_work").string(),
                          (tmp / "base" / "match_analysis" / "video_export_work" / "..").string(), std::string("relative/x")}) {
    SCOPED_TRACE(bad);
    outcome = {};
    auto o = hostOptions({}, (tmp / "o.mp4").string());
    o.workDirectory = bad;
    runToEnd(std::make_shared<PresentationExportHost>(o));
    EXPECT_TRUE(outcome.error);
  }
  EXPECT_TRUE(fs::exists(tmp / "precious" / "keep.txt"));
  // A link in place of the work folder is refused, its target kept.
  fs::create_directories(fs::path(workDirectory()).parent_path());
  fs::create_directory_symlink(tmp / "precious", workDirectory());
  EXPECT_FALSE(isExportWorkDirectory(workDirectory()));
  EXPECT_THROW(deleteWorkDirectory(workDirectory()), std::invalid_argument);
  EXPECT_TRUE(fs::exists(tmp / "precious" / "keep.txt"));
  EXPECT_TRUE(isExportWorkDirectory("/home/u/match_analysis/video_export_work/17"));
}

TEST_F(ExportHostTest, MovesBesideExistingFilesUnderTheFirstFreeNumber) {
  fs::create_directories(tmp / "videos");
  for (auto name : {"match.mp4", "match (2).mp4"}) std::ofstream(tmp / "videos" / name) << "old";
  std::ofstream(tmp / "result.mp4") << "new";
  EXPECT_EQ(UniqueFileMover::move((tmp / "result.mp4").string(), (tmp / "videos" / "match.mp4").string()),
            (tmp / "videos" / "match (3).mp4").string());
  EXPECT_FALSE(fs::exists(tmp / "result.mp4"));
  std::ofstream(tmp / "result.mp4") << "newer";
  EXPECT_EQ(UniqueFileMover::move((tmp / "result.mp4").string(), (tmp / "new folder" / "clip.mp4").string()),
            (tmp / "new folder" / "clip.mp4").string());
  EXPECT_EQ(fs::file_size(tmp / "videos" / "match.mp4"), 3u);
  EXPECT_THROW(UniqueFileMover::move((tmp / "gone.mp4").string(), (tmp / "videos" / "x.mp4").string()),
               std::exception);
  EXPECT_FALSE(fs::exists(tmp / "videos" / "x.mp4"));
  EXPECT_EQ(stageForFraction(0.985), VideoExportStage::compositing);
  EXPECT_EQ(stageForFraction(0.99), VideoExportStage::saving);
  EXPECT_EQ(stageForFraction(1.0), VideoExportStage::saving);
}

}  // namespace
}  // namespace veltra::match_analysis::video_export
