// Child programs and the video player, each beside the same work done the plain way in the same run: a program
// spawned and waited for by GLib directly, and a frame grabbed by the ffmpeg command.

#include <benchmark/benchmark.h>
#include <glib.h>
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "veltra/platform/async/async.h"
#include "veltra/platform/process/process.h"
#include "veltra/platform/video/video_player.h"

namespace {

using namespace veltra::platform;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Folder {
  fs::path path;
  Folder() {
    std::string tmpl = (fs::temp_directory_path() / "veltra_bench_media_XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("no temporary folder");
    path = tmpl;
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Runs argv to its end with GLib alone; the standard output's size.
std::size_t spawnSync(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  std::size_t size = 0;
  if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &status, nullptr)) {
    throw std::runtime_error("spawn failed");
  }
  size = out ? strlen(out) : 0;
  g_free(out);
  g_free(err);
  return size;
}

const fs::path& clip() {
  static Folder folder;
  static fs::path path = [] {
    auto p = folder.path / "clip.mp4";
    auto ffmpeg = process::Program::find("ffmpeg");
    spawnSync({*ffmpeg.path(), "-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
               "testsrc2=duration=10:size=640x360:rate=25", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "50",
               p.string()});
    return p;
  }();
  return path;
}

template <class T>
decltype(auto) await(async::Loop& loop, const async::Future<T>& f) {
  loop.runUntil([&] { return f.isCompleted(); }, 60s);
  return f.result();
}

void BM_ProgramRunTrue(benchmark::State& state) {
  async::Loop loop;
  async::Loop::Scope scope(loop);
  auto program = process::Program::find("true");
  for (auto _ : state) benchmark::DoNotOptimize(await(loop, program.run({})).exitCode);
}
BENCHMARK(BM_ProgramRunTrue)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ReferenceSpawnSyncTrue(benchmark::State& state) {
  auto path = *process::Program::find("true").path();
  for (auto _ : state) benchmark::DoNotOptimize(spawnSync({path}));
}
BENCHMARK(BM_ReferenceSpawnSyncTrue)->Unit(benchmark::kMicrosecond)->UseRealTime();

std::vector<std::string> probeArgs() {
  return {"-v", "quiet", "-print_format", "json", "-show_format", "-show_streams", "-show_chapters", clip().string()};
}

void BM_ProgramRunFfprobe(benchmark::State& state) {
  clip();
  async::Loop loop;
  async::Loop::Scope scope(loop);
  auto program = process::Program::find("ffprobe");
  for (auto _ : state) benchmark::DoNotOptimize(await(loop, program.run(probeArgs())).standardOutput.size());
}
BENCHMARK(BM_ProgramRunFfprobe)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReferenceSpawnSyncFfprobe(benchmark::State& state) {
  clip();
  auto args = probeArgs();
  args.insert(args.begin(), *process::Program::find("ffprobe").path());
  for (auto _ : state) benchmark::DoNotOptimize(spawnSync(args));
}
BENCHMARK(BM_ReferenceSpawnSyncFfprobe)->Unit(benchmark::kMillisecond)->UseRealTime();

// 64 MB through standard output.
void BM_ProgramOutput64MB(benchmark::State& state) {
  async::Loop loop;
  async::Loop::Scope scope(loop);
  auto program = process::Program::find("head");
  process::RunOptions options;
  options.binaryOutput = true;
  options.outputLimit = 80 << 20;
  for (auto _ : state) {
    const auto& r = await(loop, program.run({"-c", std::to_string(64 << 20), "/dev/zero"}, options));
    if (r.standardOutput.size() != (64u << 20)) state.SkipWithError("short output");
  }
  state.SetBytesProcessed(state.iterations() * (64 << 20));
}
BENCHMARK(BM_ProgramOutput64MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReferenceSpawnSyncOutput64MB(benchmark::State& state) {
  // GLib reads the whole output into memory too (its length is not handed back; the bytes are zeros).
  auto head = *process::Program::find("head").path();
  for (auto _ : state) {
    std::vector<std::string> args{head, "-c", std::to_string(64 << 20), "/dev/zero"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    gchar* out = nullptr;
    gint status = 0;
    g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr, &out, nullptr, &status,
                 nullptr);
    benchmark::DoNotOptimize(out);
    g_free(out);
  }
  state.SetBytesProcessed(state.iterations() * (64 << 20));
}
BENCHMARK(BM_ReferenceSpawnSyncOutput64MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// A frame at a position: an accurate seek of an open player and its snapshot, against one ffmpeg run that
// decodes the same frame to raw RGBA.
void BM_PlayerSeekSnapshot(benchmark::State& state) {
  async::Loop loop;
  async::Loop::Scope scope(loop);
  auto player = video::VideoPlayer::create(clip().string());
  await(loop, player->initialize());
  int i = 0;
  for (auto _ : state) {
    auto at = std::chrono::milliseconds(500 + 1370 * (i++ % 7));
    await(loop, player->seekTo(at));
    benchmark::DoNotOptimize(player->snapshot()->rgba.data());
  }
  player->dispose();
}
BENCHMARK(BM_PlayerSeekSnapshot)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReferenceFfmpegFrameGrab(benchmark::State& state) {
  auto ffmpeg = *process::Program::find("ffmpeg").path();
  int i = 0;
  for (auto _ : state) {
    auto at = 0.5 + 1.37 * (i++ % 7);
    spawnSync({ffmpeg, "-nostdin", "-loglevel", "error", "-ss", std::to_string(at), "-i", clip().string(),
               "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgba", "-"});
  }
}
BENCHMARK(BM_ReferenceFfmpegFrameGrab)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
