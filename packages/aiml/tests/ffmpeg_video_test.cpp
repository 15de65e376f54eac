// Frame extraction and probing through the real programs, on videos of moving coloured boxes made by ffmpeg:
// the frames of a split extraction equal those of one run over the whole interval, byte for byte; awkward
// paths stay files; the probe reads sizes, rates (exact and rounded) and durations, and refuses what it cannot.

#include <gtest/gtest.h>

#include <filesystem>

#include "aiml_test_support.h"
#include "computer_vision/soccer_object_detection/ffmpeg_video.h"

namespace veltra::aiml {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

TEST(RawFrameExtractionCommand, ArgumentsForASubInterval) {
  RawFrameExtractionCommand c{"/tmp/f/frame_%04d.raw", "/videos/match one.mp4", {416, 416}, {8s, 16s}, false};
  std::vector<std::string> want = {"-nostdin", "-v", "error", "-protocol_whitelist", "file", "-ss", "0:00:08.000000",
                                   "-i", "file:/videos/match one.mp4", "-t", "0:00:08.000000", "-vf", "scale=416:416",
                                   "-pix_fmt", "rgb24", "-vcodec", "rawvideo", "-f", "image2", "/tmp/f/frame_%04d.raw"};
  EXPECT_EQ(c.toCli(), want);
  c.letterbox = true;
  c.interval = {65s, 65s + 1500ms};
  auto args = c.toCli();
  EXPECT_EQ(args[6], "0:01:05.000000");
  EXPECT_EQ(args[10], "0:00:01.500000");
  EXPECT_EQ(args[12], "scale=416:416:force_original_aspect_ratio=decrease,pad=416:416:(ow-iw)/2:(oh-ih)/2");
  // Relative names become absolute local files, whatever they start with.
  std::string cwd = std::filesystem::current_path().string();
  EXPECT_EQ(localFileUrl("-clip.mp4"), "file:" + cwd + "/-clip.mp4");
  EXPECT_EQ(localFileUrl("concat:a.mp4|b.mp4"), "file:" + cwd + "/concat:a.mp4|b.mp4");
}

TEST(FrameFiles, SortByNumberNotText) {
  TempDir dir;
  for (const char* name : {"frame_10000.raw", "frame_9999.raw", "frame_0002.raw", "frame_0010.raw", "note.txt"}) {
    testing::writeFile(dir / name, "x");
  }
  auto frames = listFrames(dir.path);
  std::vector<std::string> want = {dir / "frame_0002.raw", dir / "frame_0010.raw", dir / "frame_9999.raw",
                                   dir / "frame_10000.raw"};
  EXPECT_EQ(frames, want);
  EXPECT_EQ(frameNumber("/a/b/frame_0012.raw"), 12);
}

TEST(ProbeOutput, SizesRatesAndDurations) {
  auto probe = [](const std::string& rate, const std::string& duration = "\"4.004000\"") {
    return R"({"streams": [{"codec_type": "audio"}, {"codec_type": "video", "width": 320, "height": 240, "r_frame_rate": ")" +
           rate + R"("}], "format": {"duration": )" + duration + "}}";
  };
  struct Case {
    std::string rate;
    int rounded;
    std::int64_t num, den;
  } good[] = {{"25/1", 25, 25, 1}, {"30000/1001", 30, 30000, 1001}, {"24", 24, 24, 1}, {"60000/1001", 60, 60000, 1001}};
  for (const auto& c : good) {
    VideoInfo v = parseVideoInfo(probe(c.rate));
    EXPECT_EQ(v.frameRate, c.rounded) << c.rate;
    EXPECT_EQ(v.rateNumerator, c.num) << c.rate;
    EXPECT_EQ(v.rateDenominator, c.den) << c.rate;
    EXPECT_EQ(v.resolution, (Resolution{320, 240}));
    EXPECT_EQ(v.duration, Duration(4'004'000));
  }
  const char* badRates[] = {"0/0", "25/0", "0/1", "abc", "25/1x", ""};
  for (const char* rate : badRates) EXPECT_THROW(parseVideoInfo(probe(rate)), VideoInfoError) << rate;
  const char* badDocuments[] = {
      "", "not json", "[]", R"({"streams": []})", R"({"streams": [{"codec_type": "audio"}], "format": {}})",
      R"({"streams": [{"codec_type": "video", "height": 2, "r_frame_rate": "25/1"}], "format": {"duration": "1"}})",
      R"({"streams": [{"codec_type": "video", "width": 2, "height": 2, "r_frame_rate": "25/1"}]})",
  };
  for (const char* doc : badDocuments) EXPECT_THROW(parseVideoInfo(doc), VideoInfoError) << doc;
  EXPECT_THROW(parseVideoInfo(probe("25/1", "\"soon\"")), VideoInfoError);
  // A file without streams and one with sound only are told apart in the log; both fail with the one message.
  struct Why {
    const char* doc;
    const char* reason;
  } reasons[] = {{R"({"format": {}})", "No streams found in media info"},
                 {R"({"streams": [], "format": {}})", "No streams found in media info"},
                 {R"({"streams": [{"codec_type": "audio"}], "format": {}})", "No video stream found in media info"},
                 {R"({"streams": [{"codec_type": "video", "height": 2}], "format": {}})", ""}};
  for (const auto& w : reasons) {
    try {
      parseVideoInfo(w.doc);
      ADD_FAILURE() << w.doc;
    } catch (const VideoInfoError& e) {
      EXPECT_EQ(e.reason(), w.reason) << w.doc;
      EXPECT_STREQ(e.what(), "Failed to get video information using ffprobe");
    }
  }

  struct Text {
    const char* text;
    std::optional<Duration> want;
  } durations[] = {{"12.5", 12500ms},  {"1:02:03.5", 3723500ms}, {"1500ms", 1500ms},       {"2500000us", 2500ms},
                   {"3s", 3s},         {"-1", std::nullopt},       {"1:2:3:4", std::nullopt}, {"", std::nullopt},
                   // Past 64 bits of microseconds: refused, never read as the most negative duration.
                   {"1e300", std::nullopt}, {"1e300ms", std::nullopt}, {"9999999999:00:00", std::nullopt}};
  for (const auto& d : durations) EXPECT_EQ(parseProbeDuration(d.text), d.want) << d.text;
}

TEST(ProbeOutput, TheProbedValuesAndTheRemovedFramesAreTold) {
  std::vector<std::string> told;
  auto& hub = platform::logging::LogHub::instance();
  auto listener = hub.addListener([&](const platform::logging::LogRecord& r) {
    if (r.loggerName == "FFmpegVideoInfoService" || r.loggerName == "FFmpegFrameExtractor") {
      told.push_back(std::string(r.level.name) + " " + r.message);
    }
  });
  parseVideoInfo(R"({"streams": [{"codec_type": "video", "width": 320, "height": 240, "r_frame_rate": "30000/1001"}],
                     "format": {"duration": "4.004000"}})");
  {
    TempDir dir;
    FramesFolder folder(dir.path);
    testing::writeFile(folder.path() + "/frame_0001.raw", "x");
    folder.clear();
    folder.remove();
  }
  hub.removeListener(listener);
  std::vector<std::string> want = {"INFO Video info: width: 320 height: 240 duration: 4.004000 frameRate: 30000/1001",
                                   "INFO Cleaned up extracted frames", "INFO Cleaned up extracted frames"};
  EXPECT_EQ(told, want);
}

// Videos of a red box moving right and a green box moving up, 4 s long.
std::string makeBoxesVideo(const std::string& path, const std::string& rate) {
  std::string error;
  // Boxes laid over a black picture, moved per frame.
  auto source = [&](const std::string& colour, const std::string& size) {
    return "color=c=" + colour + ":s=" + size + ":r=" + rate + ":d=4";
  };
  int rc = testing::runProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", source("black", "320x240"),
                                "-f", "lavfi", "-i", source("red", "40x90"), "-f", "lavfi", "-i", source("lime", "10x10"),
                                "-filter_complex", "[0][1]overlay=x='10+40*t':y=60[a];[a][2]overlay=x=200:y='150-20*t'",
                                "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "12", path},
                               &error);
  if (rc != 0) throw std::runtime_error("ffmpeg could not make the fixture: " + error);
  return path;
}

TEST(FFmpegFrames, SplitExtractionEqualsOneWholeRunByteForByte) {
  for (const char* rate : {"25", "30000/1001"}) {
    TempDir dir;
    std::string video = makeBoxesVideo(dir / "-boxes with spaces.mp4", rate);
    FFmpegVideoInfoService probe;
    VideoInfo info = probe.getVideoInfo(video);
    ASSERT_EQ(info.resolution, (Resolution{320, 240}));

    std::filesystem::create_directory(dir / "whole");
    std::filesystem::create_directory(dir / "parts");
    FFmpegFrameExtractor extractor;
    TrackingProcessCancellationHandler handler;
    auto whole = extractor.extractFrames({0s, 4s}, false, {64, 64}, video, dir / "whole", handler).framePaths;
    ASSERT_GT(whole.size(), 90u) << rate;

    std::vector<std::string> parts;
    for (int s = 0; s < 4; ++s) {
      auto sub = extractor.extractFrames({std::chrono::seconds(s), std::chrono::seconds(s + 1)}, false, {64, 64}, video,
                                         dir / "parts", handler);
      for (const auto& p : sub.framePaths) {
        std::string kept = dir / ("part_" + std::to_string(parts.size()) + ".raw");
        std::filesystem::rename(p, kept);
        parts.push_back(kept);
      }
    }
    ASSERT_EQ(parts.size(), whole.size()) << rate;
    for (std::size_t k = 0; k < whole.size(); ++k) {
      ASSERT_EQ(testing::readFile(parts[k]), testing::readFile(whole[k])) << rate << " frame " << k;
    }
    EXPECT_EQ(testing::readFile(whole[0]).size(), 64u * 64 * 3);
  }
}

TEST(FFmpegFrames, ProbeOfTheFixturesAndOfFilesThatAreNoVideos) {
  TempDir dir;
  VideoInfo ntsc = FFmpegVideoInfoService().getVideoInfo(makeBoxesVideo(dir / "concat:ntsc.mp4", "30000/1001"));
  EXPECT_EQ(ntsc.frameRate, 30);
  EXPECT_EQ(ntsc.rateNumerator, 30000);
  EXPECT_EQ(ntsc.rateDenominator, 1001);
  ASSERT_TRUE(ntsc.duration);
  EXPECT_NEAR(double(ntsc.duration->count()), 4.004e6, 1e5);

  testing::writeFile(dir / "text.mp4", "this is not a video\n");
  testing::writeFile(dir / "empty.mp4", "");
  for (const std::string& bad : {dir / "missing.mp4", dir / "text.mp4", dir / "empty.mp4", dir.path}) {
    EXPECT_THROW(FFmpegVideoInfoService().getVideoInfo(bad), VideoInfoError) << bad;
  }
  // A failed extraction says so.
  FFmpegFrameExtractor extractor;
  TrackingProcessCancellationHandler handler;
  std::filesystem::create_directory(dir / "frames");
  try {
    extractor.extractFrames({0s, 1s}, false, {64, 64}, dir / "text.mp4", dir / "frames", handler);
    ADD_FAILURE();
  } catch (const FrameExtractionError& e) {
    EXPECT_STREQ(e.what(), "Frame extraction failed - ffmpeg produced no usable frames (ffmpeg success: false, frames: 0)");
  }
  // A cancel stops the program and ends the extraction with the cancellation.
  handler.cancel();
  EXPECT_THROW(extractor.extractFrames({0s, 4s}, false, {64, 64}, dir / "concat:ntsc.mp4", dir / "frames", handler),
               TrackingProcessCancelledExecption);
}

}  // namespace
}  // namespace veltra::aiml
