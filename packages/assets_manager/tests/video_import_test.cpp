// Videos through the FFmpeg programs: the probe's reply and durations read as tables, arguments that keep every
// path a file, and imports of real clips made by ffmpeg next to broken, huge, hanging and missing cases.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <random>

#include "veltra/assets_manager/ffmpeg_tools.h"
#include "veltra/assets_manager/models.h"
#include "veltra/platform/json/generated_inputs.h"
#include "veltra/assets_manager/testing/assets_test_window.h"
#include "veltra/persistence/database/daos/assets_manager/assets_manager_dao.h"

namespace veltra::assets_manager {
namespace {

using testing::AssetsTestWindow;
using testing::MediaFixtures;
namespace fs = std::filesystem;
namespace process = platform::process;

TEST(ProbeReply, DurationsAreReadInBothFormsAndAnythingElseIsNone) {
  struct Case {
    std::string text;
    std::optional<std::int64_t> micros;
  };
  std::vector<Case> cases{
      {"2.000000", 2'000'000},
      {"2", 2'000'000},
      {"0.5", 500'000},
      {"12.3456789", 12'345'678},
      {"0:00:02.5", 2'500'000},
      {"1:02:03.000001", 3'723'000'001},
      {"03:07", 187'000'000},
      {"-1.5", -1'500'000},
      {"", std::nullopt},
      {"N/A", std::nullopt},
      {"1.2.3", std::nullopt},
      {".", std::nullopt},
      {"1:2:3:4", std::nullopt},
      {"1::3", std::nullopt},
      {"2s", std::nullopt},
      {"+2", std::nullopt},
      // Past 64 bits of microseconds: refused, never wrapped.
      {"9999999999999999999", std::nullopt},
      {"9223372036854.775808", std::nullopt},
      {"999999999:9199999999999", std::nullopt},
      {"999999999:00:00", 3'599'999'996'400'000'000},
  };
  for (const auto& c : cases) EXPECT_EQ(parseProbeDuration(c.text), c.micros) << "'" << c.text << "'";
}

TEST(ProbeReply, OnlyAnH264StreamWithAStatedLengthIsAccepted) {
  auto reply = [](const std::string& streams, const std::string& format) {
    return R"({"streams": [)" + streams + R"(], "format": )" + format + "}";
  };
  const std::string h264 = R"({"codec_type": "video", "codec_name": "h264"})";
  const std::string audio = R"({"codec_type": "audio", "codec_name": "aac"})";
  const std::string timed = R"({"format_name": "mov,mp4,m4a,3gp,3g2,mj2", "duration": "4.200000"})";
  auto container = [](const std::string& name) { return R"({"format_name": ")" + name + R"(", "duration": "4.2"})"; };
  struct Case {
    std::string label;
    std::string json;
    std::optional<std::int64_t> micros;
  };
  std::vector<Case> cases{
      {"h264", reply(h264, timed), 4'200'000},
      {"audio first", reply(audio + "," + h264, timed), 4'200'000},
      {"upper case codec", reply(R"({"codec_type": "video", "codec_name": "H264"})", timed), 4'200'000},
      {"hevc", reply(R"({"codec_type": "video", "codec_name": "hevc"})", timed), std::nullopt},
      {"mpeg4", reply(R"({"codec_type": "video", "codec_name": "mpeg4"})", timed), std::nullopt},
      {"audio only", reply(audio, timed), std::nullopt},
      {"no duration", reply(h264, "{}"), std::nullopt},
      {"duration as a number", reply(h264, R"({"format_name": "mov,mp4,m4a,3gp,3g2,mj2", "duration": 4.2})"), std::nullopt},
      {"unreadable duration", reply(h264, R"({"format_name": "mov,mp4,m4a,3gp,3g2,mj2", "duration": "N/A"})"), std::nullopt},
      {"negative duration", reply(h264, R"({"format_name": "mov,mp4,m4a,3gp,3g2,mj2", "duration": "-1.0"})"), std::nullopt},
      // Only containers that hold their media: never a playlist or a list of other files.
      {"Matroska", reply(h264, container("matroska,webm")), 4'200'000},
      {"AVI", reply(h264, container("avi")), 4'200'000},
      {"HLS playlist", reply(h264, container("hls")), std::nullopt},
      {"DASH manifest", reply(h264, container("dash")), std::nullopt},
      {"concatenation list", reply(h264, container("concat")), std::nullopt},
      {"no container named", reply(h264, R"({"duration": "4.2"})"), std::nullopt},
      {"no format", R"({"streams": [)" + h264 + "]}", std::nullopt},
      {"streams not a list", R"({"streams": {}, "format": {"duration": "1"}})", std::nullopt},
      {"not JSON", "{\"streams\": [", std::nullopt},
      {"nested past the limit", reply(h264 + "," + std::string(1000, '[') + std::string(1000, ']'), timed), std::nullopt},
      {"nested to the limit", reply(h264 + "," + std::string(998, '[') + std::string(998, ']'), timed), 4'200'000},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(acceptedVideoDuration(c.json), c.micros) << c.label;
}

std::size_t durationFuzzInputs() {
  const char* n = std::getenv("VELTRA_FUZZ_INPUTS");
  return n && std::atol(n) > 0 ? static_cast<std::size_t>(std::atol(n)) : 20000;
}

// Texts as a stored row or a probe's reply may hold them: digits, colons, dots, signs and exponents, numbers at
// the edges of 64 bits; none is read as a wrapped or undefined value (the sanitizers would stop the run).
TEST(DurationTexts, GeneratedTextsAreReadOrRefusedNeverWrapped) {
  platform::json::testing::GeneratedJson numbers(7001);
  std::mt19937_64 rng(7002);
  const std::string alphabet = "0123456789:.-+eE ";
  std::size_t read = 0, refused = 0;
  const std::size_t count = durationFuzzInputs();
  for (std::size_t i = 0; i < count; ++i) {
    std::string text;
    const int parts = int(rng() % 4);
    for (int p = 0; p < parts; ++p) {
      if (p) text += ':';
      if (rng() % 3 == 0) {
        text += numbers.edgeNumber();
      } else {
        for (int n = int(rng() % 12); n > 0; --n) text += alphabet[rng() % alphabet.size()];
      }
    }
    const auto stored = parseDuration(text);
    if (stored && *stored >= 0) { EXPECT_EQ(parseDuration(formatDuration(*stored)), stored) << text; }
    const auto probed = parseProbeDuration(text);
    const std::string reply = R"({"streams": [{"codec_type": "video", "codec_name": "h264"}], "format": )"
                              R"({"format_name": "mov,mp4,m4a,3gp,3g2,mj2", "duration": ")" + text + R"("}})";
    const auto accepted = acceptedVideoDuration(reply);
    if (accepted) { EXPECT_GE(*accepted, 0) << text; }
    if (probed && *probed >= 0) { EXPECT_EQ(accepted, probed) << text; }
    // Replies of any shape.
    acceptedVideoDuration(numbers.text());
    (stored || probed) ? ++read : ++refused;
  }
  EXPECT_GT(read, 0u);
  EXPECT_GT(refused, 0u);
  std::printf("duration texts: %zu read, %zu refused\n", read, refused);
}

TEST(FfmpegArguments, EveryPathIsOneFileArgumentWhateverItLooksLike) {
  for (std::string path : {"/tmp/clip.mp4", "-i", "-y", "concat:/a.mp4|/b.mp4", "http://example.com/x.mp4",
                           "/tmp/with space/and'quote.mov", "pipe:1"}) {
    auto probe = FfmpegTools::probeArguments(path);
    ASSERT_FALSE(probe.empty());
    EXPECT_EQ(probe.back(), "file:" + path);
    EXPECT_EQ(std::count(probe.begin(), probe.end(), "file:" + path), 1);
    EXPECT_EQ(std::count(probe.begin(), probe.end(), path), 0) << path;

    auto grab = FfmpegTools::thumbnailArguments(1'500'000, path, path + ".jpeg");
    ASSERT_GE(grab.size(), 2u);
    EXPECT_EQ(grab[0], "-nostdin");
    EXPECT_EQ(grab[1], "-y");
    auto input = std::find(grab.begin(), grab.end(), "-i");
    ASSERT_NE(input, grab.end());
    ASSERT_NE(input + 1, grab.end());
    EXPECT_EQ(*(input + 1), "file:" + path);
    EXPECT_EQ(grab.back(), "file:" + path + ".jpeg");
    // The position goes before the input (a fast seek) and as stored durations read.
    auto seek = std::find(grab.begin(), grab.end(), "-ss");
    ASSERT_NE(seek, grab.end());
    EXPECT_LT(seek, input);
    EXPECT_EQ(parseProbeDuration(*(seek + 1)), 1'500'000);
  }
}

// A program that is a shell script in the fixture's folder.
std::string stubProgram(const fs::path& dir, const std::string& name, const std::string& body) {
  fs::create_directories(dir);
  auto path = dir / name;
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  ::chmod(path.c_str(), 0755);
  return path.string();
}

class VideoImport : public AssetsTestWindow {
 protected:
  void useTools(const std::string& ffmpeg, const std::string& ffprobe,
                std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    auto tools = std::make_shared<FfmpegTools>(process::Program::find(ffmpeg), process::Program::find(ffprobe), limit);
    makeService(tools, tools);
  }
  bool isJpeg(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char head[3] = {0, 0, 0};
    in.read(reinterpret_cast<char*>(head), 3);
    return head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
  }
  void expectNothingStored(const std::string& label) {
    EXPECT_EQ(assetRows(), 0) << label;
    EXPECT_TRUE(storeFiles().empty()) << label;
    EXPECT_TRUE(storeFiles(kThumbnailsFolder).empty()) << label;
  }
  fs::path stubs = dir.path() / "stubs";
};

TEST_F(VideoImport, AnH264ClipIsStoredWithItsDurationAndAFrameFromAFifthIn) {
  useTools("ffmpeg", "ffprobe");
  struct Case {
    std::string kind;
    std::string name;
  };
  // The second name would be an option if it were passed bare.
  std::vector<Case> cases{{"h264.mp4", "holiday.mp4"}, {"h264.mov", "-y -i x.mov"}};
  for (const auto& c : cases) {
    auto update = importOne(pick(MediaFixtures::get().path(c.kind), c.name));
    ASSERT_TRUE(update.newAsset) << c.kind << " " << update.errorMessage.value_or("");
    EXPECT_FALSE(update.errorMessage) << c.kind;
    const Asset& video = *update.newAsset;
    EXPECT_EQ(video.type, AssetType::video) << c.kind;
    ASSERT_TRUE(video.durationMicros) << c.kind;
    // Two seconds at ten frames a second.
    EXPECT_NEAR(static_cast<double>(*video.durationMicros), 2'000'000.0, 100'000.0) << c.kind;
    auto thumbnail = fs::path(userFolder) / video.thumbnailFilePath();
    EXPECT_TRUE(fs::exists(thumbnail)) << c.kind;
    EXPECT_GT(fs::file_size(thumbnail), 0u) << c.kind;
    EXPECT_TRUE(isJpeg(thumbnail)) << c.kind;
  }
  EXPECT_EQ(assetRows(), 2);
  // No half-written frame or temporary copy stays behind.
  for (const auto& f : storeFiles(kThumbnailsFolder)) EXPECT_NE(f.rfind(".grab_", 0), 0u) << f;
  for (const auto& f : storeFiles()) EXPECT_NE(f[0], '.') << f;
}

TEST_F(VideoImport, TheStoredTypeFollowsTheContentAndPlaylistsAreRefused) {
  useTools("ffmpeg", "ffprobe");
  fs::create_directories(pickDir);
  const std::string mp4 = MediaFixtures::get().path("h264.mp4");
  const auto mkv = pickDir / "source.mkv";
  const auto playlist = pickDir / "list.m3u8";
  const std::string quiet = "ffmpeg -nostdin -v error -y -i '" + mp4 + "' -c copy ";
  ASSERT_EQ(std::system((quiet + "'" + mkv.string() + "'").c_str()), 0);
  ASSERT_EQ(std::system((quiet + "-f hls -hls_time 1 '" + playlist.string() + "'").c_str()), 0);
  // A list beside its segments, as a picked file would be, under a video's name.
  auto besideItsParts = [&](const fs::path& list, const std::string& name) {
    fs::copy_file(list, pickDir / name, fs::copy_options::overwrite_existing);
    return PickedFile{(pickDir / name).string(), name, static_cast<std::int64_t>(fs::file_size(pickDir / name))};
  };
  {
    std::ofstream(pickDir / "parts.txt") << "ffconcat version 1.0\nfile 'source.mkv'\n";
  }
  struct Case {
    std::string label;
    std::function<PickedFile()> file;
    std::optional<AssetType> type;  // none: refused
    std::string extension;
  };
  const std::vector<Case> cases{
      {"PNG named .mp4", [&] { return pick(MediaFixtures::get().path("png"), "picture.mp4"); }, AssetType::image, "png"},
      {"MP4 named .jpg", [&] { return pick(mp4, "clip.jpg"); }, AssetType::video, "mp4"},
      {"MKV named .mp4", [&] { return pick(mkv.string(), "match.mp4"); }, AssetType::video, "mkv"},
      {"JPEG named .png", [&] { return pick(MediaFixtures::get().path("jpg"), "photo.png"); }, AssetType::image, "jpg"},
      {"QuickTime named .mp4", [&] { return pick(MediaFixtures::get().path("h264.mov"), "camera.mp4"); }, AssetType::video,
       "mov"},
      {"HLS playlist named .mp4", [&] { return besideItsParts(playlist, "stream.mp4"); }, std::nullopt, ""},
      {"concatenation list named .mkv", [&] { return besideItsParts(pickDir / "parts.txt", "joined.mkv"); }, std::nullopt, ""},
  };
  std::vector<std::string> reasons;
  auto listener = platform::logging::LogHub::instance().addListener([&](const platform::logging::LogRecord& r) {
    if (r.loggerName == "Assets Manager Repository") reasons.push_back(r.message);
  });
  for (const auto& c : cases) {
    const auto before = assetRows();
    reasons.clear();
    auto update = importOne(c.file());
    if (!c.type) {
      EXPECT_EQ(update.updatedList.back().error, AssetsManagerErrorType::unsupportedFormat) << c.label;
      EXPECT_EQ(assetRows(), before) << c.label;
      continue;
    }
    if (!update.newAsset) {
      ADD_FAILURE() << c.label << ": " << update.errorMessage.value_or("") << ": "
                    << (reasons.empty() ? std::string() : reasons.back());
      continue;
    }
    EXPECT_EQ(update.newAsset->type, *c.type) << c.label;
    EXPECT_EQ(update.newAsset->extension, c.extension) << c.label;
    const Tsid id = update.newAsset->id;
    auto row = read<persistence::AssetsManagerDao>([id](auto dao) { return dao->getAssetById(id); });
    EXPECT_EQ(row ? row->encoding : std::string("no row"), c.extension) << c.label;
    // A video has its thumbnail; a picture is its own.
    if (*c.type == AssetType::video) { EXPECT_FALSE(storeFiles(kThumbnailsFolder).empty()) << c.label; }
  }
  platform::logging::LogHub::instance().removeListener(listener);
}

TEST_F(VideoImport, VideosThatCannotBeTakenSayWhyAndLeaveNothing) {
  auto h264 = MediaFixtures::get().path("h264.mp4");
  auto truncated = [&] {
    std::ifstream in(h264, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return pickBytes(bytes.substr(0, bytes.size() / 3), "cut.mp4");
  };
  auto sparse = [&] {
    // Four gigabytes that take no room: nothing of it may be copied before the probe has refused it.
    fs::create_directories(pickDir);
    auto path = pickDir / "huge.mp4";
    { std::ofstream(path, std::ios::binary) << std::string(16, '\0'); }
    fs::resize_file(path, 4ULL * 1024 * 1024 * 1024);
    return PickedFile{path.string(), "huge.mp4", static_cast<std::int64_t>(fs::file_size(path))};
  };
  struct Case {
    std::string label;
    std::function<void()> tools;
    std::function<PickedFile()> file;
    AssetsManagerErrorType error;
  };
  auto real = [this] { useTools("ffmpeg", "ffprobe"); };
  std::vector<Case> cases{
      {"MPEG-4 part 2", real, [&] { return pick(MediaFixtures::get().path("mpeg4.mp4"), "old.mp4"); },
       AssetsManagerErrorType::unsupportedFormat},
      {"truncated", real, truncated, AssetsManagerErrorType::unsupportedFormat},
      {"4 GB of nothing", real, sparse, AssetsManagerErrorType::unsupportedFormat},
      {"probe missing", [this] { useTools("ffmpeg", (stubs / "absent" / "ffprobe").string()); },
       [&] { return pick(h264, "a.mp4"); }, AssetsManagerErrorType::unsupportedFormat},
      {"probe hangs",
       [this] { useTools("ffmpeg", stubProgram(stubs, "ffprobe-hangs", "exec sleep 30"), std::chrono::milliseconds(300)); },
       [&] { return pick(h264, "b.mp4"); }, AssetsManagerErrorType::unsupportedFormat},
      {"grab writes nothing", [this] { useTools(stubProgram(stubs, "ffmpeg-silent", "exit 0"), "ffprobe"); },
       [&] { return pick(h264, "c.mp4"); }, AssetsManagerErrorType::thumbnailNotCreated},
      // The real probe runs under the same limit first: a loaded machine can take a second to start it.
      {"grab hangs",
       [this] { useTools(stubProgram(stubs, "ffmpeg-hangs", "exec sleep 30"), "ffprobe", std::chrono::seconds(3)); },
       [&] { return pick(h264, "d.mp4"); }, AssetsManagerErrorType::thumbnailNotCreated},
  };
  for (const auto& c : cases) {
    c.tools();
    auto started = std::chrono::steady_clock::now();
    auto update = importOne(c.file());
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_FALSE(update.newAsset) << c.label;
    EXPECT_EQ(update.updatedList.back().error, c.error) << c.label;
    EXPECT_TRUE(update.errorMessage) << c.label;
    EXPECT_LT(took, std::chrono::seconds(10)) << c.label;
    expectNothingStored(c.label);
  }
}

}  // namespace
}  // namespace veltra::assets_manager
