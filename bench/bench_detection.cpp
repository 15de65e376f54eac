// Object detection on 1080p video, each figure beside a reference measured in the same run:
// - the detector's `infer` over 256 extracted frames against ONNX Runtime's bare inference loop over the same
//   frames with the same session settings;
// - frame extraction against the plain ffmpeg command writing the same files;
// - the tracker over the detections of those frames, and a whole job (frames per second).
// The fixture is made by ffmpeg in a temporary folder; the model is the converted one from the build's stage, and
// the bench stops with the path it looked in when that is missing (empty bytes read as "no graph" to the runtime).

#include <benchmark/benchmark.h>
#include <glib.h>
#include <onnxruntime_c_api.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "computer_vision/object_tracking/byte_tracker.h"
#include "computer_vision/soccer_object_detection/ffmpeg_video.h"
#include "computer_vision/soccer_object_detection/onnx_detector.h"
#include "service/aiml_service_private.h"
#include "veltra/platform/async/loop.h"

namespace {

using namespace veltra::aiml;
using namespace std::chrono_literals;

constexpr int kSide = 416;
constexpr int kBatch = 4;

std::string stageAsset(const std::string& name) {
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
  return (exe.parent_path().parent_path() / "stage/data/packages/aiml/assets/computer_vision/soccer_object_detection" /
          name)
      .string();
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A staged asset, which must be there: the figures of a bench that read nothing would be meaningless.
std::string readStaged(const std::string& name) {
  const std::string path = stageAsset(name);
  std::string bytes = readAll(path);
  if (bytes.empty()) {
    std::fprintf(stderr, "bench_detection: no %s at %s (build the bench in its own build tree after scripts/setup)\n",
                 name.c_str(), path.c_str());
    std::exit(2);
  }
  return bytes;
}

int run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  gint status = -1;
  if (!g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, &status,
                    nullptr)) {
    return -1;
  }
  return g_spawn_check_wait_status(status, nullptr) ? 0 : 1;
}

// A 1080p video of 256 frames at 25 fps and its frames extracted at the model's size, made once.
struct Fixture {
  std::string dir;
  std::string video;
  std::vector<std::string> frames;
  std::string model = readStaged("best.onnx");
  Fixture() {
    std::string pattern = (std::filesystem::temp_directory_path() / "bench-detection-XXXXXX").string();
    dir = g_mkdtemp(pattern.data());
    video = dir + "/match.mp4";
    run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=25:d=10.24", "-c:v",
         "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", video});
    std::filesystem::create_directory(dir + "/frames");
    TrackingProcessCancellationHandler handler;
    frames = FFmpegFrameExtractor()
                 .extractFrames({0s, 10240ms}, false, {kSide, kSide}, video, dir + "/frames", handler)
                 .framePaths;
  }
  ~Fixture() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

SoccerObjectDetectionModelConfiguration config() { return {kSide, kBatch, {"ball", "person"}, false}; }

void BM_DetectorInfer(benchmark::State& state) {
  auto& f = fixture();
  OnnxDetector detector(f.model, config());
  detector.loadModel();
  TrackingProcessCancellationHandler handler;
  for (auto _ : state) {
    auto lists = detector.infer(f.frames, handler);
    benchmark::DoNotOptimize(lists);
  }
  state.counters["frames"] = double(f.frames.size());
  state.counters["ms_per_frame"] =
      benchmark::Counter(double(f.frames.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void ok(OrtStatus* status) {
  if (!status) return;
  std::string text = OrtGetApiBase()->GetApi(ORT_API_VERSION)->GetErrorMessage(status);
  OrtGetApiBase()->GetApi(ORT_API_VERSION)->ReleaseStatus(status);
  throw std::runtime_error(text);
}

// The reference: the runtime's own loop over the same frames, with the same session settings.
class BareOnnxRuntimeLoop {
 public:
  explicit BareOnnxRuntimeLoop(const std::string& model) : ort_(OrtGetApiBase()->GetApi(ORT_API_VERSION)) {
    ok(ort_->CreateEnv(ORT_LOGGING_LEVEL_ERROR, "bench", &env_));
    ok(ort_->CreateSessionOptions(&options_));
    int threads = int(std::thread::hardware_concurrency()) / 2;
    ok(ort_->SetInterOpNumThreads(options_, threads));
    ok(ort_->SetIntraOpNumThreads(options_, threads));
    ok(ort_->SetSessionGraphOptimizationLevel(options_, ORT_ENABLE_ALL));
    ok(ort_->SetSessionExecutionMode(options_, ORT_SEQUENTIAL));
    ok(ort_->AddSessionConfigEntry(options_, "session.intra_op.allow_spinning", "0"));
    ok(ort_->AddSessionConfigEntry(options_, "session.inter_op.allow_spinning", "0"));
    ok(ort_->CreateSessionFromArray(env_, model.data(), model.size(), options_, &session_));
    ok(ort_->CreateCpuMemoryInfo(OrtArenaAllocator, OrtMemTypeDefault, &memory_));
    ok(ort_->GetAllocatorWithDefaultOptions(&allocator_));
    ok(ort_->SessionGetOutputName(session_, 0, allocator_, &outputName_));
    input_.resize(std::size_t(kBatch) * 3 * kSide * kSide);
  }
  BareOnnxRuntimeLoop(const BareOnnxRuntimeLoop&) = delete;
  BareOnnxRuntimeLoop& operator=(const BareOnnxRuntimeLoop&) = delete;
  ~BareOnnxRuntimeLoop() {
    if (OrtStatus* status = ort_->AllocatorFree(allocator_, outputName_)) ort_->ReleaseStatus(status);
    ort_->ReleaseMemoryInfo(memory_);
    ort_->ReleaseSession(session_);
    ort_->ReleaseSessionOptions(options_);
    ort_->ReleaseEnv(env_);
  }

  void run(const std::vector<std::string>& frames) {
    const int64_t shape[4] = {kBatch, 3, kSide, kSide};
    const char* in[] = {"images"};
    const char* out[] = {outputName_};
    for (std::size_t i = 0; i < frames.size(); i += kBatch) {
      for (std::size_t k = 0; k < std::size_t(kBatch); ++k) {
        std::string bytes = readAll(frames[std::min(i + k, frames.size() - 1)]);
        float* slot = input_.data() + k * 3 * kSide * kSide;
        for (std::size_t j = 0; j < std::size_t(kSide) * kSide; ++j) {
          for (int c = 0; c < 3; ++c) slot[c * kSide * kSide + j] = float(uint8_t(bytes[3 * j + c])) / 255;
        }
      }
      OrtValue* tensor = nullptr;
      ok(ort_->CreateTensorWithDataAsOrtValue(memory_, input_.data(), input_.size() * sizeof(float), shape, 4,
                                              ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, &tensor));
      OrtValue* result = nullptr;
      ok(ort_->Run(session_, nullptr, in, &tensor, 1, out, 1, &result));
      float* data = nullptr;
      ok(ort_->GetTensorMutableData(result, reinterpret_cast<void**>(&data)));
      benchmark::DoNotOptimize(data);
      ort_->ReleaseValue(result);
      ort_->ReleaseValue(tensor);
    }
  }

 private:
  const OrtApi* ort_;
  OrtEnv* env_ = nullptr;
  OrtSessionOptions* options_ = nullptr;
  OrtSession* session_ = nullptr;
  OrtMemoryInfo* memory_ = nullptr;
  OrtAllocator* allocator_ = nullptr;
  char* outputName_ = nullptr;
  std::vector<float> input_;
};

void BM_BareOnnxRuntimeLoop(benchmark::State& state) {
  auto& f = fixture();
  BareOnnxRuntimeLoop bare(f.model);
  for (auto _ : state) bare.run(f.frames);
  state.counters["frames"] = double(f.frames.size());
  state.counters["ms_per_frame"] =
      benchmark::Counter(double(f.frames.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The detector and the bare loop taking turns over the same frames: the ratio is the bare loop's time over ours
// (1.0 = as fast), both sessions loaded before the first turn.
void BM_DetectorBesideBareLoop(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  auto& f = fixture();
  OnnxDetector detector(f.model, config());
  detector.loadModel();
  BareOnnxRuntimeLoop bare(f.model);
  TrackingProcessCancellationHandler handler;
  double ours = 0, reference = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    auto lists = detector.infer(f.frames, handler);
    benchmark::DoNotOptimize(lists);
    auto t1 = Clock::now();
    bare.run(f.frames);
    auto t2 = Clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    reference += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  state.counters["ours_ms"] = ours * 1000 / double(state.iterations());
  state.counters["reference_ms"] = reference * 1000 / double(state.iterations());
  state.counters["ratio"] = ours > 0 ? reference / ours : 0;
}

void BM_FrameExtraction(benchmark::State& state) {
  auto& f = fixture();
  std::string folder = f.dir + "/ours";
  std::filesystem::create_directories(folder);
  FFmpegFrameExtractor extractor;
  TrackingProcessCancellationHandler handler;
  for (auto _ : state) {
    auto r = extractor.extractFrames({0s, 10240ms}, false, {kSide, kSide}, f.video, folder, handler);
    if (r.framePaths.size() != f.frames.size()) state.SkipWithError("a different number of frames");
  }
  state.counters["frames"] = double(f.frames.size());
}

// The reference: the plain ffmpeg command writing the same files.
void BM_PlainFfmpegCommand(benchmark::State& state) {
  auto& f = fixture();
  std::string folder = f.dir + "/plain";
  for (auto _ : state) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    run({"ffmpeg", "-nostdin", "-v", "error", "-ss", "0:00:00.000000", "-i", f.video, "-t", "0:00:10.240000", "-vf",
         "scale=416:416", "-pix_fmt", "rgb24", "-vcodec", "rawvideo", "-f", "image2", folder + "/frame_%04d.raw"});
  }
  state.counters["frames"] = double(f.frames.size());
}

void BM_Tracking(benchmark::State& state) {
  auto& f = fixture();
  OnnxDetector detector(f.model, config());
  detector.loadModel();
  TrackingProcessCancellationHandler handler;
  auto detections = detector.infer(f.frames, handler);
  for (auto _ : state) {
    ByteTrack tracker;
    benchmark::DoNotOptimize(tracker.tracking(detections));
  }
  state.counters["frames"] = double(f.frames.size());
}

VideoProcessingInput wholeVideo(const std::string& video) {
  VideoProcessingInput input;
  input.videoPath = video;
  input.interval = {0s, 10240ms};
  return input;
}

// A whole job over the 256 frames: probe, extraction, inference, tracking, normalisation.
void BM_WholeJob(benchmark::State& state) {
  auto& f = fixture();
  JobFactories factories = JobFactories::defaults();
  factories.readAsset = [](const std::string& key) {
    return readStaged(key == kModelAsset ? "best.onnx" : "best_config.json");
  };
  for (auto _ : state) {
    TrackingProcessCancellationHandler handler;
    VideoProcessingWorker job(wholeVideo(f.video), factories, "bench");
    auto result = job.execute(handler, [](const ProgressSnapshot&) {});
    if (result.tracks.size() != f.frames.size()) state.SkipWithError("a different number of frames");
  }
  state.counters["fps"] = benchmark::Counter(double(f.frames.size()), benchmark::Counter::kIsIterationInvariantRate);
}

// How long a cancel takes to end a whole job, raised in each stage: at once (probe and extraction), once the
// first frames are out (inference), and in the last stage. The reference is one model run of a batch, which a
// cancel that waited for the run under way would add.
void BM_CancelDelay(benchmark::State& state) {
  auto& f = fixture();
  JobFactories factories = JobFactories::defaults();
  factories.readAsset = [](const std::string& key) {
    return readStaged(key == kModelAsset ? "best.onnx" : "best_config.json");
  };
  const int stage = int(state.range(0));  // 0 extraction, 1 inference, 2 tracking
  double worst = 0;
  for (auto _ : state) {
    TrackingProcessCancellationHandler handler;
    std::atomic<long long> cancelledAt{0};
    auto now = [] { return std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now().time_since_epoch()).count(); };
    auto onProgress = [&](const ProgressSnapshot& s) {
      if (s.stages.size() < 3 || cancelledAt) return;
      bool inStage = (stage == 1 && s.stages[0].second > 0 && s.stages[1].second == 0) ||
                     (stage == 2 && s.stages[1].second > 0);
      if (inStage) {
        cancelledAt = now();
        handler.cancel();
      }
    };
    std::thread job([&] {
      try {
        VideoProcessingWorker(wholeVideo(f.video), factories, "bench").execute(handler, onProgress);
      } catch (const std::exception&) {
      }
    });
    if (stage == 0) {
      std::this_thread::sleep_for(300ms);
      cancelledAt = now();
      handler.cancel();
    }
    job.join();
    double delay = cancelledAt ? double(now() - cancelledAt) / 1000 : 0;
    worst = std::max(worst, delay);
    state.SetIterationTime(delay / 1000);
  }
  state.counters["worst_delay_ms"] = worst;
}

// One model run of a batch, the reference of the cancel delay.
void BM_OneBatchRun(benchmark::State& state) {
  auto& f = fixture();
  OnnxDetector detector(f.model, config());
  detector.loadModel();
  TrackingProcessCancellationHandler handler;
  std::vector<std::string> batch(f.frames.begin(), f.frames.begin() + kBatch);
  for (auto _ : state) benchmark::DoNotOptimize(detector.infer(batch, handler));
}

// Not a speed: the share of small balls found (any ball row whose box holds the ball's centre), for balls of a
// given diameter in a 1080p frame, drawn as a white ball with dark patches on striped grass, stretched to the
// model's input as the job does. The reference is the same count for a large ball (120 px).
void BM_SmallBallRecall(benchmark::State& state) {
  auto& f = fixture();
  const int diameter = int(state.range(0));
  const int count = 24;
  std::string dir = f.dir + "/balls" + std::to_string(diameter);
  std::filesystem::create_directories(dir + "/frames");
  std::vector<std::pair<double, double>> centres;
  {
    std::ofstream raw(dir + "/frames.rgb", std::ios::binary);
    std::vector<unsigned char> px(1920 * 1080 * 3);
    unsigned seed = 12345;
    for (int k = 0; k < count; ++k) {
      for (int y = 0; y < 1080; ++y) {
        for (int x = 0; x < 1920; ++x) {
          bool stripe = (x / 160) % 2;
          unsigned char* p = &px[(y * 1920 + x) * 3];
          p[0] = stripe ? 58 : 70;
          p[1] = stripe ? 128 : 150;
          p[2] = stripe ? 44 : 56;
        }
      }
      seed = seed * 1103515245u + 12345u;
      double cx = 200 + (seed >> 8) % 1520;
      seed = seed * 1103515245u + 12345u;
      double cy = 200 + (seed >> 8) % 680;
      centres.emplace_back(cx, cy);
      double r = diameter / 2.0;
      for (int y = int(cy - r) - 1; y <= int(cy + r) + 1; ++y) {
        for (int x = int(cx - r) - 1; x <= int(cx + r) + 1; ++x) {
          double dx = x - cx, dy = y - cy, d = std::hypot(dx, dy);
          if (d > r) continue;
          // A dark patch in the middle and five around it.
          bool dark = d < 0.33 * r;
          for (int i = 0; i < 5 && !dark; ++i) {
            double a = i * 2 * M_PI / 5 + k;
            dark = std::hypot(dx - 0.78 * r * std::cos(a), dy - 0.78 * r * std::sin(a)) < 0.25 * r;
          }
          double shade = 1 - 0.25 * (dx + dy) / (2 * r);
          unsigned char v = dark ? 35 : (unsigned char)std::min(255.0, 235 * shade);
          unsigned char* p = &px[(y * 1920 + x) * 3];
          p[0] = p[1] = p[2] = v;
        }
      }
      raw.write(reinterpret_cast<const char*>(px.data()), std::streamsize(px.size()));
    }
  }
  run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", "1920x1080", "-i",
       dir + "/frames.rgb", "-vf", "scale=416:416", "-pix_fmt", "rgb24", "-vcodec", "rawvideo", "-f", "image2",
       dir + "/frames/frame_%04d.raw"});
  auto frames = listFrames(dir + "/frames");
  OnnxDetector detector(f.model, config());
  detector.loadModel();
  TrackingProcessCancellationHandler handler;
  double found = 0;
  for (auto _ : state) {
    auto lists = detector.infer(frames, handler);
    found = 0;
    for (std::size_t k = 0; k < lists.size() && k < centres.size(); ++k) {
      double mx = centres[k].first * kSide / 1920, my = centres[k].second * kSide / 1080;
      for (const auto& d : lists[k]) {
        if (d.classId == 0 && mx >= d.bbox[0] && mx <= d.bbox[0] + d.bbox[2] && my >= d.bbox[1] &&
            my <= d.bbox[1] + d.bbox[3]) {
          found += 1;
          break;
        }
      }
    }
  }
  state.counters["recall"] = found / count;
}

BENCHMARK(BM_DetectorInfer)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_BareOnnxRuntimeLoop)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_DetectorBesideBareLoop)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();
BENCHMARK(BM_FrameExtraction)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_PlainFfmpegCommand)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_Tracking)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_WholeJob)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(2)->UseRealTime();
BENCHMARK(BM_CancelDelay)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_SmallBallRecall)->Arg(20)->Arg(30)->Arg(40)->Arg(60)->Arg(120)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneBatchRun)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
