// The encoder ladder against a stand-in ffmpeg put first on the search path: which rung is chosen, what is
// cached, and that no probe folder is left behind.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "veltra/platform/async/test_support.h"
#include "video_export/pipeline/segment_encoder/video_encoder.h"

namespace veltra::match_analysis::video_export {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using B = VideoEncoderBackend;

std::string readText(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) out.push_back(line);
  return out;
}

// A folder with an "ffmpeg" that logs its arguments and its last argument's folder, and succeeds only for the
// encoder named in the file "works" (writing the output it was given).
struct StubFfmpeg : platform::async::testing::LoopFixture {
  fs::path folder;
  std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";

  StubFfmpeg() {
    std::string tmpl = (fs::temp_directory_path() / "veltra_stub_ffmpeg_XXXXXX").string();
    folder = ::mkdtemp(tmpl.data());
    std::ofstream(folder / "ffmpeg") << "#!/bin/sh\n"
                                        "log=\"$(dirname \"$0\")\"\n"
                                        "echo \"$*\" >> \"$log/calls\"\n"
                                        "for last; do :; done\n"
                                        "last=${last#file:}\n"
                                        "dirname \"$last\" >> \"$log/outputs\"\n"
                                        "works=$(cat \"$log/works\" 2>/dev/null)\n"
                                        "for a; do if [ \"$a\" = \"$works\" ]; then : > \"$last\"; exit 0; fi; done\n"
                                        "exit 1\n";
    fs::permissions(folder / "ffmpeg", fs::perms::owner_all);
    ::setenv("PATH", (folder.string() + ":" + savedPath).c_str(), 1);
  }
  ~StubFfmpeg() override {
    ::setenv("PATH", savedPath.c_str(), 1);
    std::error_code ec;
    fs::remove_all(folder, ec);
  }

  void works(const std::string& encoder) { std::ofstream(folder / "works") << encoder; }
  std::vector<std::string> calls() { return lines(readText(folder / "calls")); }
  std::vector<std::string> outputs() { return lines(readText(folder / "outputs")); }
};

TEST_F(StubFfmpeg, TheFirstRungThatEncodesABlackFrameIsChosenAndEveryProbeFolderIsGone) {
  struct Case {
    const char* works;
    B chosen;
    std::size_t probes;
  };
  for (const auto& c : std::vector<Case>{{"libopenh264", B::openh264, 4}, {"libx264", B::x264, 5}, {"h264_nvenc", B::nvenc, 1}}) {
    SCOPED_TRACE(c.works);
    fs::remove(folder / "calls");
    fs::remove(folder / "outputs");
    works(c.works);
    FfmpegRunner runner;
    ASSERT_EQ(runner.program().path(), (folder / "ffmpeg").string());
    VideoEncoderResolver resolver(runner);
    const auto* chosen = await(resolver.resolve(std::nullopt, {640, 360, 30}), 60s);
    EXPECT_EQ(chosen->backend(), c.chosen);
    auto calls = this->calls();
    ASSERT_EQ(calls.size(), c.probes);
    EXPECT_EQ(calls[0].rfind("-nostdin -f lavfi -i color=c=black:s=640x360:r=30 -y -frames:v 1 -c:v h264_nvenc ", 0), 0u)
        << calls[0];
    for (const auto& out : outputs()) {
      EXPECT_EQ(fs::path(out).filename().string().rfind("encoder_probe", 0), 0u) << out;
      EXPECT_FALSE(fs::exists(out)) << out;
    }
    // The same size again, even at another rate, is not probed again.
    EXPECT_EQ(await(resolver.resolve(std::nullopt, {640, 360, 25}), 60s), chosen);
    EXPECT_EQ(this->calls().size(), c.probes);
  }
}

TEST_F(StubFfmpeg, NoWorkingRungFailsAndAForcedBackendIsNeverProbed) {
  works("nothing");
  VideoEncoderResolver resolver{FfmpegRunner()};
  EXPECT_THROW(await(resolver.resolve(std::nullopt, {320, 240, 30}), 60s), NoVideoEncoderException);
  EXPECT_EQ(calls().size(), 5u);
  for (const auto& out : outputs()) EXPECT_FALSE(fs::exists(out)) << out;
  const auto* forced = await(resolver.resolve(B::mediacodec, {320, 240, 30}), 60s);
  EXPECT_EQ(forced->ffmpegEncoderName(), "h264_mediacodec");
  EXPECT_EQ(calls().size(), 5u);
}

TEST_F(StubFfmpeg, AMissingProgramEndsTheResolutionWithItsStartError) {
  ::setenv("PATH", (folder / "empty").string().c_str(), 1);
  VideoEncoderResolver resolver{FfmpegRunner()};
  EXPECT_THROW(await(resolver.resolve(std::nullopt, {320, 240, 30}), 60s), platform::process::ProgramNotFoundError);
  EXPECT_TRUE(calls().empty());
}

}  // namespace
}  // namespace veltra::match_analysis::video_export
