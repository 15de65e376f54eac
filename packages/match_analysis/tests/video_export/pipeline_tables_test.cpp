// The export's plan and held frames, the encoder arguments, the failure texts and the profile.

#include <gtest/gtest.h>

#include "video_export/pipeline/exceptions.h"
#include "video_export/pipeline/export_plan.h"
#include "video_export/pipeline/export_profiler.h"
#include "video_export/pipeline/export_segment.h"
#include "video_export/pipeline/segment_encoder/video_encoder.h"

namespace veltra::match_analysis::video_export {
namespace {

using namespace std::chrono_literals;
using annotate::CutTimeline;

PlanSourceRecord record(std::int64_t fps, std::int64_t w, std::int64_t h, Microseconds start = 12s,
                        Microseconds end = 22s, std::vector<Pause> pauses = {}) {
  return {fps, h, w, CutTimeline::ofCut(start, end, pauses)};
}

TEST(PresentationExportPlan, TakesTheLargestAreaFirstComeAndTheHighestRate) {
  PresentationExportPlan plan({record(25, 1920, 1080), record(60, 1280, 720)});
  EXPECT_EQ(plan.width(), 1920);
  EXPECT_EQ(plan.height(), 1080);
  EXPECT_EQ(plan.framesPerSecond(), 60);
  PresentationExportPlan same({record(30, 1280, 720), record(30, 720, 1280), record(24, 640, 360)});
  EXPECT_EQ(same.width(), 1280);
  EXPECT_EQ(same.height(), 720);
  // Every cut counted at the output rate: 10 s at 30 fps.
  EXPECT_EQ(same.frameCounts(), (std::vector<std::int64_t>{300, 300, 300}));
  EXPECT_EQ(same.firstFrames(), (std::vector<std::int64_t>{0, 300, 600}));
  EXPECT_EQ(same.totalFrames(), 900);
  try {
    PresentationExportPlan({});
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Cannot plan an export with no cuts.");
  }
}

TEST(PresentationExportPlan, GlobalProgressRunsOverAllCutsAndStaysWithinOne) {
  // 12 s and 8 s at 25 fps: 300 and 200 frames.
  PresentationExportPlan plan({record(25, 640, 360, 0s, 12s), record(25, 640, 360, 0s, 8s)});
  ASSERT_EQ(plan.frameCounts(), (std::vector<std::int64_t>{300, 200}));
  EXPECT_DOUBLE_EQ(plan.globalProgress(1, 0.5), 0.8);
  EXPECT_DOUBLE_EQ(plan.globalProgress(0, 1.0), 0.6);
  EXPECT_DOUBLE_EQ(plan.globalProgress(1, 1.7), 1.0);
  EXPECT_DOUBLE_EQ(plan.globalProgress(0, -1.0), 0.0);
  PresentationExportPlan empty({record(25, 640, 360, 5s, 5s)});
  EXPECT_EQ(empty.totalFrames(), 0);
  EXPECT_DOUBLE_EQ(empty.globalProgress(0, 0.5), 0.0);
}

TEST(PausedFramePlan, HoldsEachPauseAfterTheFrameItFreezes) {
  struct Case {
    const char* what;
    Microseconds start, end;
    std::vector<Pause> pauses;
    std::int64_t fps;
    std::int64_t source, paused;
    std::map<std::int64_t, std::int64_t> repeats;
  };
  // Pauses are in anchor time: in a cut from 12 s, the video time v stands at anchor v (no pause before it).
  std::vector<Case> cases{
      {"no pause", 12s, 22s, {}, 25, 250, 0, {}},
      {"2 s frozen at 16 s", 12s, 22s, {{16s, 18s}}, 25, 250, 50, {{100, 50}}},
      {"frozen at the out point", 12s, 22s, {{22s, 23s}}, 25, 250, 25, {{249, 25}}},
      {"two pauses, one video time", 0s, 10s, {{4s, 5s}, {5s, 7s}}, 10, 100, 30, {{40, 30}}},
      {"shorter than half a frame", 0s, 10ms, {{0s, 1s}}, 25, 0, 25, {{0, 25}}},
      {"two pauses apart", 0s, 10s, {{2s, 3s}, {6s, 6500ms}}, 30, 300, 45, {{60, 30}, {150, 15}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PausedFramePlan plan(c.fps, CutTimeline::ofCut(c.start, c.end, c.pauses));
    EXPECT_EQ(plan.sourceFrameCount(), c.source);
    EXPECT_EQ(plan.pausedFrameCount(), c.paused);
    EXPECT_EQ(plan.repeatsByIndex(), c.repeats);
  }
  PresentationExportPlan plan({record(25, 640, 360, 12s, 22s, {{16s, 18s}})});
  EXPECT_EQ(plan.totalFrames(), 300);
}

TEST(EncoderConfiguration, BitratesHaveAFloorAndACeiling) {
  struct Case {
    EncodeTarget target;
    std::int64_t t, p, b;
  };
  const std::int64_t hd = std::llround(1920.0 * 1080 * 30 * 0.15);
  for (const auto& c : std::vector<Case>{{{1920, 1080, 30}, hd, std::llround(hd * 1.5), 2 * hd},
                                         {{640, 360, 25}, 2000000, 3000000, 4000000},
                                         {{3840, 2160, 60}, 40000000, 60000000, 80000000}}) {
    EXPECT_EQ(BaseVideoEncoderConfiguration::targetBitrateFor(c.target), c.t);
    EXPECT_EQ(BaseVideoEncoderConfiguration::peakBitrateFor(c.target), c.p);
    EXPECT_EQ(BaseVideoEncoderConfiguration::bufferSizeFor(c.target), c.b);
  }
  EXPECT_EQ(hd, 9331200);
}

TEST(EncoderConfiguration, EachBackendsArguments) {
  using B = VideoEncoderBackend;
  using Args = std::vector<std::string>;
  EncodeTarget t{640, 360, 25};
  Args rate{"-b:v", "2000000", "-maxrate", "3000000", "-bufsize", "4000000"};
  auto cat = [](Args a, const Args& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    B backend;
    const char* name;
    Args args;
    bool hardware;
  };
  std::vector<Case> cases{
      {B::videotoolbox, "videotoolbox",
       cat(cat({"-c:v", "h264_videotoolbox", "-pix_fmt", "yuv420p"}, rate), {"-profile:v", "high", "-allow_sw", "0"}),
       true},
      {B::nvenc, "nvenc",
       cat(cat({"-c:v", "h264_nvenc", "-pix_fmt", "yuv420p", "-preset", "p4", "-tune", "hq", "-rc", "vbr"}, rate),
           {"-profile:v", "high"}),
       true},
      {B::qsv, "qsv", cat(cat({"-c:v", "h264_qsv", "-pix_fmt", "yuv420p"}, rate), {"-profile:v", "high"}), true},
      {B::amf, "amf",
       cat(cat({"-c:v", "h264_amf", "-pix_fmt", "yuv420p", "-quality", "balanced", "-rc", "vbr_peak"}, rate),
           {"-profile:v", "high"}),
       true},
      {B::mediaFoundation, "mediaFoundation", {"-c:v", "h264_mf", "-pix_fmt", "yuv420p", "-b:v", "2000000"}, true},
      {B::mediacodec, "mediacodec",
       cat(cat({"-c:v", "h264_mediacodec", "-pix_fmt", "nv12"}, rate), {"-bitrate_mode", "vbr"}), true},
      {B::openh264, "openh264", cat({"-c:v", "libopenh264", "-pix_fmt", "yuv420p"}, rate), false},
      {B::x264, "x264", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-crf", "20", "-preset", "medium"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(configurationFor(c.backend).encodeArgs(t), c.args);
    EXPECT_EQ(configurationFor(c.backend).backend(), c.backend);
    EXPECT_STREQ(backendName(c.backend), c.name);
    EXPECT_EQ(backendByName(c.name), c.backend);
    EXPECT_EQ(isHardware(c.backend), c.hardware);
  }
  EXPECT_FALSE(backendByName("x265"));
  EXPECT_EQ(toString(B::x264), "VideoEncoderBackend.x264");
  EXPECT_EQ(videoEncoderLadderFor(), (std::vector<B>{B::nvenc, B::qsv, B::amf, B::openh264, B::x264}));
  EXPECT_EQ(encoderProbeCommand(configurationFor(B::x264), "/tmp/p/probe.mp4", {320, 240, 30}),
            (Args{"-f", "lavfi", "-i", "color=c=black:s=320x240:r=30", "-y", "-frames:v", "1", "-c:v", "libx264",
                  "-pix_fmt", "yuv420p", "-crf", "20", "-preset", "medium", "/tmp/p/probe.mp4"}));
}

TEST(ExportFailures, TextFormsAreTheClassNameAndTheMessage) {
  struct Case {
    std::exception_ptr error;
    std::string text;
  };
  std::vector<Case> cases{
      {std::make_exception_ptr(ExportCancelledException()), "ExportCancelledException: Export cancelled."},
      {std::make_exception_ptr(InsufficientDiskSpaceException(2147483648LL, 1000)),
       "InsufficientDiskSpaceException: Insufficient disk space: need 2147483648 B, have 1000 B."},
      {std::make_exception_ptr(FrameEncodingException("/w/part_000.mp4")),
       "FrameEncodingException: Frame encoding failed for /w/part_000.mp4."},
      {std::make_exception_ptr(FrameExtractionException("/v/a.mp4")),
       "FrameExtractionException: Frame extraction failed for /v/a.mp4."},
      {std::make_exception_ptr(NoVideoEncoderException()),
       "NoVideoEncoderException: No usable h264 encoder on this platform \u2014 every backend on the ladder failed "
       "to initialise."},
      {std::make_exception_ptr(SegmentConcatenationException("/w/result.mp4")),
       "SegmentConcatenationException: Segment concatenation failed for /w/result.mp4."},
      {std::make_exception_ptr(SourceUnavailableException(Tsid(77))),
       "SourceUnavailableException: Source video unavailable for source 77."},
      // What the pipeline does not recognise goes by its own text.
      {std::make_exception_ptr(std::runtime_error("disk on fire")), "disk on fire"},
  };
  for (const auto& c : cases) EXPECT_EQ(exportFailureText(c.error), c.text);
  // Every one of ours is a failure of the module.
  try {
    throw FrameExtractionException("/v/a.mp4");
  } catch (const MatchAnalysisException& e) {
    EXPECT_EQ(e.message, "Frame extraction failed for /v/a.mp4.");
  }
}

TEST(ExportProfiler, ReportsStagesLongestFirstWithIntegerAverages) {
  ExportProfiler p;
  p.addSample(ExportStage::decodeFrame, 1ms);
  p.addSample(ExportStage::decodeFrame, 2ms);
  p.addSample(ExportStage::decodeFrame, 4ms);
  p.addSample(ExportStage::concatSegments, 10ms);
  EXPECT_EQ(p.report(10s, 250, 20s),
            "Export profile \u2014 wall 20.0s, content 10.0s (2.0x realtime), 250 frames, 12.5 fps\n"
            "  concatSegments: total 10.0ms, calls 1, avg 10.0ms, max 10.0ms, 0%wall\n"
            "  decodeFrame: total 7.0ms, calls 3, avg 2.3ms, max 4.0ms, 0%wall\n");
  EXPECT_EQ(p.report(0s, 3, 0s),
            "Export profile \u2014 wall 0.0s, content 0.0s (n/ax realtime), 3 frames, 0.0 fps\n"
            "  concatSegments: total 10.0ms, calls 1, avg 10.0ms, max 10.0ms, 0%wall\n"
            "  decodeFrame: total 7.0ms, calls 3, avg 2.3ms, max 4.0ms, 0%wall\n");
  ExportProfiler half;
  half.addSample(ExportStage::encodeSegment, 500ms);
  EXPECT_EQ(half.report(1s, 0, 1s),
            "Export profile \u2014 wall 1.0s, content 1.0s (1.0x realtime), 0 frames, 0.0 fps\n"
            "  encodeSegment: total 500.0ms, calls 1, avg 500.0ms, max 500.0ms, 50%wall\n");
  EXPECT_EQ(ExportProfiler().report(1s, 1, 2s),
            "Export profile \u2014 wall 2.0s, content 1.0s (2.0x realtime), 1 frames, 0.5 fps\n");
  EXPECT_EQ(toString(ExportStage::writeFrameToPipe), "ExportStage.writeFrameToPipe");
}

TEST(ExportProfiler, AFailingActionStillCountsItsSample) {
  ExportProfiler p;
  EXPECT_THROW(p.measureSync(ExportStage::advanceClock, []() -> int { throw std::runtime_error("x"); }),
               std::runtime_error);
  EXPECT_EQ(p.measureSync(ExportStage::advanceClock, [] { return 7; }), 7);
  ASSERT_EQ(p.stats().size(), 1u);
  EXPECT_EQ(p.stats()[0].second.calls, 2);
}

}  // namespace
}  // namespace veltra::match_analysis::video_export
