// The video export beside the same ffmpeg commands fed by a bare loop, measured in the same run so the ratio holds
// on a busy machine: a 10 s 1280 x 720 cut at 30 fps with 20 annotations through the whole host (probe skipped by a
// forced x264) against the same extraction command and the same encoding command fed by a plain read-and-write
// loop of the raw frames; then a keyed cut and a cut with a 3 s pause through the host alone. Each reports frames
// per second of ours, of the reference and their ratio (ours / reference: 1 means as fast as the bare loop). Last,
// the longest a second window's loop waits while an export runs, beside its longest wait on an idle context.

#include <benchmark/benchmark.h>
#include <glib.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "annotate_video_cut/game/annotations/quadrilateral/quadrilateral.h"
#include "annotate_video_cut/game/helpers/json_converters.h"
#include "veltra/platform/async/async.h"
#include "veltra/platform/logging/logging.h"
#include "video_export/pipeline/export_host.h"
#include "video_export/pipeline/segment_encoder/segment_encoder.h"
#include "video_export/pipeline/video_frame_exporter.h"

extern char** environ;

namespace {

using namespace veltra::match_analysis;
using namespace veltra::match_analysis::video_export;
namespace fs = std::filesystem;
namespace async = veltra::platform::async;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct Fixture {
  fs::path tmp;
  std::string clip;
  veltra::platform::process::Program ffmpeg = veltra::platform::process::Program::find("ffmpeg");

  Fixture() {
    std::string tmpl = (fs::temp_directory_path() / "veltra_bench_export_XXXXXX").string();
    tmp = ::mkdtemp(tmpl.data());
    clip = (tmp / "clip.mp4").string();
    run({"-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc2=s=1280x720:r=30:d=10", "-c:v",
         "libx264", "-pix_fmt", "yuv420p", "file:" + clip});
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(tmp, ec);
  }
  void run(std::vector<std::string> args) {
    async::Loop loop;
    async::Loop::Scope scope(loop);
    auto f = ffmpeg.run(std::move(args));
    loop.runUntil([&] { return f.isCompleted(); }, 600s);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

Annotation quad(std::int64_t id, double x, double y) {
  auto q = game::Quadrilateral::init("quad", veltra::platform::tsid::Tsid(id), 0, 20, 1.0);
  auto m = q->metadataToJson();
  m["p1"] = game::Vector2JsonConverter::toJson({0, 0});
  m["p2"] = game::Vector2JsonConverter::toJson({80, 0});
  m["p3"] = game::Vector2JsonConverter::toJson({0, 60});
  m["p4"] = game::Vector2JsonConverter::toJson({80, 60});
  m["position"] = game::KeyframesMapConverter::toJson({{0.0, {x, y}}, {10.0, {x + 200, y + 100}}});
  Annotation a;
  a.id = veltra::platform::tsid::Tsid(id);
  a.type = veltra::persistence::AnnotationType::quadrilateral;
  a.endDuration = 20s;
  a.metadata = veltra::persistence::JsonObject(m);
  a.timelineOrder = id;
  return a;
}

ExportSegment segment(bool keyed, bool paused) {
  ExportSegment s;
  s.id = veltra::platform::tsid::Tsid(1);
  s.videoFilePath = fixture().clip;
  s.end = 10s;
  for (int i = 0; i < 20; ++i) s.annotations.push_back(quad(10 + i, 40.0 + 55 * i, 60.0 + 25 * i));
  if (keyed) s.chroma = ChromaKeyConfig{veltra::persistence::Color::fromArgb(0xFF00FF00), 0.3, 0.1, false};
  if (paused) s.pauses = {{4s, 7s}};
  return s;
}

// Frames per second of one export through the host.
double ours(bool keyed, bool paused, std::int64_t& frames) {
  async::Loop loop;
  async::Loop::Scope scope(loop);
  ExportHostOptions o;
  o.segments = {segment(keyed, paused)};
  o.outputPath = (fixture().tmp / "out.mp4").string();
  o.workDirectory = (fixture().tmp / "match_analysis" / "video_export_work" / "1").string();
  o.forcedEncoder = VideoEncoderBackend::x264;
  bool done = false;
  o.callbacks.done = [&](const std::string& p) {
    done = true;
    fs::remove(p);
  };
  o.callbacks.error = [&](std::exception_ptr) { done = true; };
  o.callbacks.cancelled = [&] { done = true; };
  auto host = std::make_shared<PresentationExportHost>(o);
  // The export's own profile goes beside the figures.
  auto& hub = veltra::platform::logging::LogHub::instance();
  auto listener = hub.addListener([](const veltra::platform::logging::LogRecord& r) {
    if (r.loggerName == "PresentationExportHost" && r.message.rfind("Export profile", 0) == 0) std::fprintf(stderr, "%s", r.message.c_str());
  });
  auto started = Clock::now();
  auto f = host->run();
  loop.runUntil([&] { return done && f.isCompleted(); }, 1200s);
  double wall = seconds(Clock::now() - started);
  hub.removeListener(listener);
  frames = PausedFramePlan(30, o.segments[0].timeline()).totalFrames();
  return static_cast<double>(frames) / wall;
}

// The same extraction command, then the same encoding command fed by a plain loop over the raw files.
double reference(std::int64_t frames) {
  auto& fx = fixture();
  fs::path dir = fx.tmp / "reference";
  fs::remove_all(dir);
  fs::create_directories(dir);
  auto started = Clock::now();
  RawRgbaExtractionCommand extract{fx.clip, 0us, 10s, 30, 1280, 720, (dir / "frame_%06d.raw").string()};
  auto args = extract.toCli();
  args.insert(args.begin(), "-nostdin");
  fx.run(args);
  auto encode = rawVideoPipeEncodeCommand(configurationFor(VideoEncoderBackend::x264), (dir / "out.mp4").string(),
                                          {1280, 720, 30});
  encode.insert(encode.begin(), "-loglevel");
  encode.insert(encode.begin() + 1, "error");
  std::vector<char*> argv{const_cast<char*>(fx.ffmpeg.path()->c_str())};
  for (auto& a : encode) argv.push_back(a.data());
  argv.push_back(nullptr);
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
  posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
  pid_t pid = 0;
  posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[0]);
  std::vector<char> frame(1280 * 720 * 4);
  std::int64_t written = 0;
  for (int i = 1; written < frames; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06d.raw", i);
    std::ifstream in(dir / name, std::ios::binary);
    if (!in) break;
    in.read(frame.data(), static_cast<std::streamsize>(frame.size()));
    for (std::size_t off = 0; off < frame.size();) {
      ssize_t n = write(pipeFds[1], frame.data() + off, frame.size() - off);
      if (n <= 0) break;
      off += static_cast<std::size_t>(n);
    }
    ++written;
  }
  close(pipeFds[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  double wall = seconds(Clock::now() - started);
  return static_cast<double>(written) / wall;
}

// Ours and the reference in turn, three times: the best of each (the run least disturbed by the machine's other
// work) and the median of the three ratios of neighbouring runs.
void BM_TenSecondsWithTwentyAnnotations(benchmark::State& state) {
  for (auto _ : state) {
    double bestOurs = 0, bestReference = 0;
    std::vector<double> ratios;
    for (int round = 0; round < 3; ++round) {
      std::int64_t frames = 0;
      double oursFps = ours(false, false, frames);
      double referenceFps = reference(frames);
      bestOurs = std::max(bestOurs, oursFps);
      bestReference = std::max(bestReference, referenceFps);
      ratios.push_back(referenceFps > 0 ? oursFps / referenceFps : 0);
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["ours_fps"] = bestOurs;
    state.counters["reference_fps"] = bestReference;
    state.counters["ratio"] = bestReference > 0 ? bestOurs / bestReference : 0;
    state.counters["median_pair_ratio"] = ratios[1];
  }
}
BENCHMARK(BM_TenSecondsWithTwentyAnnotations)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_KeyedAndPaused(benchmark::State& state) {
  for (auto _ : state) {
    std::int64_t frames = 0;
    double keyed = ours(true, false, frames);
    double paused = ours(false, true, frames);
    double referenceFps = reference(300);
    state.counters["keyed_fps"] = keyed;
    state.counters["paused_fps"] = paused;
    state.counters["reference_fps"] = referenceFps;
    state.counters["keyed_ratio"] = referenceFps > 0 ? keyed / referenceFps : 0;
    state.counters["paused_ratio"] = referenceFps > 0 ? paused / referenceFps : 0;
  }
}
BENCHMARK(BM_KeyedAndPaused)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// A second window's loop on the same thread's main context, ticking every millisecond: the longest gap between two
// ticks is the longest the window could not answer its user.
struct SecondWindow {
  async::Loop loop;
  async::Timer timer;
  Clock::time_point started, last;
  Clock::duration longest{};
  Clock::time_point longestAt;
  double gaps = 0;
  std::int64_t ticks = 0;
  void start() {
    loop.attach();
    async::Loop::Scope scope(loop);
    last = started = Clock::now();
    timer = async::Timer::periodic(1ms, [this](async::Timer&) {
      auto now = Clock::now();
      if (now - last > longest) longestAt = now;
      longest = std::max(longest, now - last);
      gaps += seconds(now - last);
      ++ticks;
      last = now;
    });
  }
  void stop() {
    async::Loop::Scope scope(loop);
    timer.cancel();
    loop.detach();
  }
  double longestMs() const { return seconds(longest) * 1000; }
  double meanMs() const { return ticks ? gaps / static_cast<double>(ticks) * 1000 : 0; }
};

// The longest stall of the second window while the export runs on the first window's loop, both driven by the main
// context as the program's windows are; beside the same window over the same time with nothing else on the context
// (the machine's own scheduling).
void BM_SecondWindowStall(benchmark::State& state) {
  for (auto _ : state) {
    // The clip and the cut are made before the second window starts counting.
    auto cut = segment(false, false);
    async::Loop first;
    first.attach();
    SecondWindow second;
    second.start();
    bool done = false;
    std::shared_ptr<PresentationExportHost> host;
    async::Future<void> running;
    {
      async::Loop::Scope scope(first);
      ExportHostOptions o;
      o.segments = {cut};
      o.outputPath = (fixture().tmp / "stall.mp4").string();
      o.workDirectory = (fixture().tmp / "match_analysis" / "video_export_work" / "2").string();
      o.forcedEncoder = VideoEncoderBackend::x264;
      o.callbacks.done = [&](const std::string& p) {
        done = true;
        fs::remove(p);
      };
      o.callbacks.error = [&](std::exception_ptr) { done = true; };
      o.callbacks.cancelled = [&] { done = true; };
      host = std::make_shared<PresentationExportHost>(o);
      running = host->run();
    }
    while (!(done && running.isCompleted())) g_main_context_iteration(nullptr, TRUE);
    auto wall = Clock::now() - second.started;
    second.stop();
    first.detach();
    SecondWindow idle;
    idle.start();
    auto idleUntil = Clock::now() + wall;
    while (Clock::now() < idleUntil) g_main_context_iteration(nullptr, TRUE);
    idle.stop();
    state.counters["stall_ms"] = second.longestMs();
    state.counters["stall_at_s"] = seconds(second.longestAt - second.started);
    state.counters["mean_tick_ms"] = second.meanMs();
    state.counters["idle_stall_ms"] = idle.longestMs();
    state.counters["idle_mean_tick_ms"] = idle.meanMs();
    state.counters["stall_ratio"] = idle.longestMs() > 0 ? second.longestMs() / idle.longestMs() : 0;
  }
}
BENCHMARK(BM_SecondWindowStall)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
