// Object detection on 1080p video, each figure beside a reference measured in the same run:
// - the detector's `infer` over 256 extracted frames against ONNX Runtime's bare inference loop over the same
//   frames with the same session settings;
// - frame extraction against the plain ffmpeg command writing the same files;
// - the tracker over the detections of those frames, and a whole job (frames per second).
// The fixture is made by ffmpeg in a temporary folder; the model is the converted one from the build's stage.

#include <benchmark/benchmark.h>
#include <glib.h>
#include <onnxruntime_c_api.h>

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

constexpr int kFrames = 256;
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
  std::string model = readAll(stageAsset("best.onnx"));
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

// The reference: the runtime's own loop over the same frames, with the same session settings.
void BM_BareOnnxRuntimeLoop(benchmark::State& state) {
  auto& f = fixture();
  const OrtApi* ort = OrtGetApiBase()->GetApi(ORT_API_VERSION);
  OrtEnv* env = nullptr;
  ort->CreateEnv(ORT_LOGGING_LEVEL_ERROR, "bench", &env);
  OrtSessionOptions* options = nullptr;
  ort->CreateSessionOptions(&options);
  int threads = int(std::thread::hardware_concurrency()) / 2;
  ort->SetInterOpNumThreads(options, threads);
  ort->SetIntraOpNumThreads(options, threads);
  ort->SetSessionGraphOptimizationLevel(options, ORT_ENABLE_ALL);
  ort->SetSessionExecutionMode(options, ORT_SEQUENTIAL);
  ort->AddSessionConfigEntry(options, "session.intra_op.allow_spinning", "0");
  ort->AddSessionConfigEntry(options, "session.inter_op.allow_spinning", "0");
  OrtSession* session = nullptr;
  ort->CreateSessionFromArray(env, f.model.data(), f.model.size(), options, &session);
  OrtMemoryInfo* memory = nullptr;
  ort->CreateCpuMemoryInfo(OrtArenaAllocator, OrtMemTypeDefault, &memory);
  std::vector<float> input(std::size_t(kBatch) * 3 * kSide * kSide);
  const int64_t shape[4] = {kBatch, 3, kSide, kSide};
  const char* in[] = {"images"};
  const char* out[] = {"detections"};
  for (auto _ : state) {
    for (std::size_t i = 0; i < f.frames.size(); i += kBatch) {
      for (std::size_t k = 0; k < std::size_t(kBatch); ++k) {
        std::string bytes = readAll(f.frames[std::min(i + k, f.frames.size() - 1)]);
        float* slot = input.data() + k * 3 * kSide * kSide;
        for (std::size_t j = 0; j < std::size_t(kSide) * kSide; ++j) {
          for (int c = 0; c < 3; ++c) slot[c * kSide * kSide + j] = float(uint8_t(bytes[3 * j + c])) / 255;
        }
      }
      OrtValue* tensor = nullptr;
      ort->CreateTensorWithDataAsOrtValue(memory, input.data(), input.size() * sizeof(float), shape, 4,
                                          ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, &tensor);
      OrtValue* result = nullptr;
      if (OrtStatus* s = ort->Run(session, nullptr, in, &tensor, 1, out, 1, &result)) ort->ReleaseStatus(s);
      float* data = nullptr;
      if (result) {
        if (OrtStatus* s = ort->GetTensorMutableData(result, reinterpret_cast<void**>(&data))) ort->ReleaseStatus(s);
        benchmark::DoNotOptimize(data);
        ort->ReleaseValue(result);
      }
      ort->ReleaseValue(tensor);
    }
  }
  state.counters["frames"] = double(f.frames.size());
  state.counters["ms_per_frame"] =
      benchmark::Counter(double(f.frames.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  ort->ReleaseMemoryInfo(memory);
  ort->ReleaseSession(session);
  ort->ReleaseSessionOptions(options);
  ort->ReleaseEnv(env);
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

// A whole job over the 256 frames: probe, extraction, inference, tracking, normalisation.
void BM_WholeJob(benchmark::State& state) {
  auto& f = fixture();
  JobFactories factories = JobFactories::defaults();
  factories.readAsset = [](const std::string& key) {
    return readAll(stageAsset(key == kModelAsset ? "best.onnx" : "best_config.json"));
  };
  for (auto _ : state) {
    TrackingProcessCancellationHandler handler;
    auto result = runTrackingJob(factories, {0s, 10240ms}, f.video, handler, [](const ProgressSnapshot&) {}, "bench");
    if (result.tracks.size() != f.frames.size()) state.SkipWithError("a different number of frames");
  }
  state.counters["fps"] = benchmark::Counter(double(f.frames.size()), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_DetectorInfer)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_BareOnnxRuntimeLoop)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_FrameExtraction)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_PlainFfmpegCommand)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_Tracking)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_WholeJob)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
