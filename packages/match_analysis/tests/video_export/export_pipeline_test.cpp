// The pipeline with real ffmpeg: extraction in batches, the pipe encoder and the join, and whole exports through
// the host checked by probing the file and decoding frames back.

#include <gtest/gtest.h>

#include "export_ffmpeg_fixture.h"
#include "video_export/pipeline/exceptions.h"
#include "video_export/pipeline/segment_encoder/segment_encoder.h"
#include "video_export/pipeline/video_frame_exporter.h"

namespace veltra::match_analysis::video_export {
namespace {

using testing::ExportFfmpegFixture;
using testing::Rgb;

struct ExportPipelineTest : ExportFfmpegFixture {};

TEST(ExportCommands, ExtractionAndJoinArgumentsKeepEveryPathAFile) {
  RawRgbaExtractionCommand c{"-x.mp4", 8600000us, 17200000us, 30, 1920, 1080, "/w/batch_0001/frame_%06d.raw"};
  EXPECT_EQ(c.toCli(), (std::vector<std::string>{"-ss", "8.600000", "-i", "file:-x.mp4", "-t", "8.600000", "-vf",
                                                 "fps=30,scale=1920:1080", "-pix_fmt", "rgba", "-vcodec", "rawvideo",
                                                 "-f", "image2", "file:/w/batch_0001/frame_%06d.raw"}));
  EXPECT_EQ(durationText(8600000us), "0:00:08.600000");
  EXPECT_EQ(durationText(3723000001us), "1:02:03.000001");
  EXPECT_EQ(concatDemuxerCommand("/w/concat_list.txt", "concat:a|b"),
            (std::vector<std::string>{"-y", "-f", "concat", "-safe", "0", "-i", "file:/w/concat_list.txt", "-c", "copy",
                                      "file:concat:a|b"}));
  EXPECT_EQ(SegmentConcatenator::buildListFileContents({"/tmp/it's/part_000.mp4", "/b.mp4", "/c.mp4"}),
            "file '/tmp/it'\\''s/part_000.mp4'\nfile '/b.mp4'\nfile '/c.mp4'");
  EXPECT_THROW(SegmentConcatenator::buildListFileContents({"/a\nfile '/etc/passwd'"}), std::invalid_argument);
  EXPECT_EQ(frameDurationFor(30), 33333us);
  EXPECT_EQ(frameDurationFor(25), 40000us);
  auto encode = rawVideoPipeEncodeCommand(configurationFor(VideoEncoderBackend::x264), "/w/part_000.mp4", {320, 240, 30});
  EXPECT_EQ(encode, (std::vector<std::string>{"-f", "rawvideo", "-pixel_format", "rgba", "-video_size", "320x240",
                                              "-framerate", "30", "-i", "pipe:0", "-y", "-c:v", "libx264", "-pix_fmt",
                                              "yuv420p", "-crf", "20", "-preset", "medium", "file:/w/part_000.mp4"}));
  EXPECT_EQ(partFileName(2), "part_002.mp4");
  EXPECT_EQ(partFileName(1234), "part_1234.mp4");
}

TEST_F(ExportPipelineTest, ExtractsRawFramesInBatchesWithinTheBudget) {
  auto clip = makeClip("solid 'one'.mp4", "color=c=0x3060c0:s=320x240:r=30:d=2");
  fs::path raw = tmp / "raw";
  fs::create_directories(raw);
  std::int64_t frameBytes = 160 * 120 * 4;
  std::optional<std::string> askedFolder;
  VideoFrameExporter exporter(FfmpegRunner(), [&](const std::string& folder) {
    askedFolder = folder;
    return std::optional<std::int64_t>(1LL << 40);
  });
  // Ten frames a batch at 25 fps: 0.4 s each.
  auto batches = exporter.exportBatches(0us, 1200ms, 25, 160, 120, frameBytes * 10 + 5, clip, raw.string());
  std::vector<RawFrameBatch> got;
  while (auto b = await(batches->next(), 120s)) got.push_back(*b);
  EXPECT_EQ(askedFolder, raw.string());
  ASSERT_EQ(got.size(), 3u);
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(fs::path(got[i].directory).filename(), "batch_000" + std::to_string(i));
    ASSERT_EQ(got[i].framePaths.size(), 10u) << i;
    EXPECT_EQ(fs::path(got[i].framePaths.front()).filename(), "frame_000001.raw");
    EXPECT_EQ(fs::path(got[i].framePaths.back()).filename(), "frame_000010.raw");
    EXPECT_TRUE(std::is_sorted(got[i].framePaths.begin(), got[i].framePaths.end()));
    EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(got[i].framePaths[3])), frameBytes);
  }
  std::ifstream in(got[1].framePaths[4], std::ios::binary);
  std::string bytes(4, '\0');
  in.read(bytes.data(), 4);
  EXPECT_TRUE(ExportFfmpegFixture::near({static_cast<unsigned char>(bytes[0]), static_cast<unsigned char>(bytes[1]),
                                         static_cast<unsigned char>(bytes[2])},
                                        {0x30, 0x60, 0xc0}, 6));
  EXPECT_EQ(static_cast<unsigned char>(bytes[3]), 255);
}

TEST_F(ExportPipelineTest, ExtractionFailuresAndEmptyRanges) {
  auto clip = makeClip("short.mp4", "color=c=red:s=64x48:r=10:d=1");
  fs::path raw = tmp / "raw";
  fs::create_directories(raw);
  VideoFrameExporter tight(FfmpegRunner(), [](const std::string&) { return std::optional<std::int64_t>(1000); });
  try {
    await(tight.exportBatches(0us, 1s, 10, 64, 48, kRawBatchByteBudget, clip, raw.string())->next(), 60s);
    ADD_FAILURE();
  } catch (const InsufficientDiskSpaceException& e) {
    EXPECT_EQ(e.required, 2147483648LL);
    EXPECT_EQ(e.available, 1000);
  }
  EXPECT_TRUE(filesUnder(raw).empty());
  VideoFrameExporter unknown(FfmpegRunner(), [](const std::string&) { return std::optional<std::int64_t>(); });
  EXPECT_FALSE(await(unknown.exportBatches(1s, 1s, 10, 64, 48, 1000, clip, raw.string())->next(), 60s));
  for (std::string bad : {(tmp / "missing.mp4").string(), (tmp / "raw").string(), std::string("concat:") + clip}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(await(unknown.exportBatches(0us, 1s, 10, 64, 48, 1000, bad, raw.string())->next(), 60s),
                 FrameExtractionException);
  }
  // Frames come in the order of their numbers, also past six digits.
  fs::path ordered = tmp / "ordered";
  fs::create_directories(ordered / "batch_0000");
  std::ofstream(ordered / "batch_0000" / "frame_1000000.raw") << "x";
  std::ofstream(ordered / "batch_0000" / "frame_999999.raw") << "x";
  auto first = await(unknown.exportBatches(0us, 500ms, 10, 64, 48, 1 << 30, clip, ordered.string())->next(), 60s);
  ASSERT_TRUE(first);
  ASSERT_EQ(first->framePaths.size(), 7u);
  EXPECT_EQ(fs::path(first->framePaths[4]).filename(), "frame_000005.raw");
  EXPECT_EQ(fs::path(first->framePaths[5]).filename(), "frame_999999.raw");
  EXPECT_EQ(fs::path(first->framePaths[6]).filename(), "frame_1000000.raw");
  // Past the end of the video: an empty batch, no failure.
  auto past = await(unknown.exportBatches(5s, 6s, 10, 64, 48, 1 << 30, clip, raw.string())->next(), 60s);
  ASSERT_TRUE(past);
  EXPECT_TRUE(past->framePaths.empty());
}

std::shared_ptr<const std::string> solid(int w, int h, Rgb c) {
  std::string bytes(static_cast<std::size_t>(w) * h * 4, '\0');
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    bytes[i] = static_cast<char>(c.r);
    bytes[i + 1] = static_cast<char>(c.g);
    bytes[i + 2] = static_cast<char>(c.b);
    bytes[i + 3] = static_cast<char>(255);
  }
  return std::make_shared<const std::string>(std::move(bytes));
}

TEST_F(ExportPipelineTest, PipesFramesIntoOneEncoderPerPartAndJoinsThePartsInOrderByStreamCopy) {
  ExportProfiler profiler;
  SegmentEncoder encoder{FfmpegRunner()};
  EncodeTarget target{320, 240, 30};
  const auto& x264 = configurationFor(VideoEncoderBackend::x264);
  std::vector<std::string> parts{(tmp / "part_000.mp4").string(), (tmp / "part_001.mp4").string()};
  std::vector<std::pair<int, Rgb>> content{{12, {200, 30, 30}}, {8, {30, 30, 200}}};
  for (std::size_t p = 0; p < parts.size(); ++p) {
    auto sink = encoder.startRawVideoEncode(x264, parts[p], &profiler, target);
    auto frame = solid(320, 240, content[p].second);
    for (int i = 0; i < content[p].first; ++i) await(sink->add(frame), 60s);
    await(sink->close(), 120s);
    EXPECT_EQ(sink->framesWritten(), content[p].first);
    EXPECT_THROW(await(sink->add(frame), 60s), FrameEncodingException);
  }
  std::string joined = (tmp / "joined.mp4").string();
  EXPECT_EQ(await(SegmentConcatenator(FfmpegRunner()).concatenate(joined, parts, tmp.string()), 120s), joined);
  auto info = probe(joined);
  EXPECT_EQ(info["streams"][0]["codec_name"], "h264");
  EXPECT_EQ(info["streams"][0]["nb_read_frames"], "20");
  EXPECT_EQ(info["streams"][0]["r_frame_rate"], "30/1");
  EXPECT_TRUE(near(at(frame(joined, 5), 320, 100, 100), {200, 30, 30}));
  EXPECT_TRUE(near(at(frame(joined, 15), 320, 100, 100), {30, 30, 200}));
  std::ifstream list(tmp / "concat_list.txt");
  std::string firstLine;
  std::getline(list, firstLine);
  EXPECT_NE(firstLine.find("'\\''"), std::string::npos) << firstLine;
  ASSERT_FALSE(profiler.stats().empty());
  EXPECT_EQ(profiler.stats()[0].first, ExportStage::writeFrameToPipe);
  EXPECT_EQ(profiler.stats()[0].second.calls, 20);

  // An encoder ffmpeg cannot open here fails the segment naming its file; a missing part fails the join.
  auto rejected = encoder.startRawVideoEncode(configurationFor(VideoEncoderBackend::videotoolbox),
                                              (tmp / "part_009.mp4").string(), &profiler, target);
  auto frame = solid(320, 240, {1, 2, 3});
  bool failed = false;
  try {
    for (int i = 0; i < 200 && !failed; ++i) await(rejected->add(frame), 60s);
    await(rejected->close(), 60s);
  } catch (const FrameEncodingException& e) {
    failed = true;
    EXPECT_EQ(e.path, (tmp / "part_009.mp4").string());
  }
  EXPECT_TRUE(failed);
  await(rejected->abort(), 60s);  // on a process that has ended
  EXPECT_THROW(await(SegmentConcatenator(FfmpegRunner()).concatenate(joined, {(tmp / "absent.mp4").string()}, tmp.string()),
                     120s),
               SegmentConcatenationException);
}

}  // namespace
}  // namespace veltra::match_analysis::video_export
