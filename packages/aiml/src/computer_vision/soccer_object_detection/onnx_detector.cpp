#include "computer_vision/soccer_object_detection/onnx_detector.h"

#include <onnxruntime_c_api.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

namespace veltra::aiml {

namespace {

const OrtApi& ort() {
  static const OrtApi* api = [] {
    const OrtApi* a = OrtGetApiBase()->GetApi(ORT_API_VERSION);
    if (!a) throw InferenceError("The ONNX Runtime library does not offer the API this build needs");
    return a;
  }();
  return *api;
}

void check(OrtStatus* status) {
  if (!status) return;
  std::string message = ort().GetErrorMessage(status);
  ort().ReleaseStatus(status);
  throw InferenceError(message);
}

// Releases an output value however its use ends.
struct ValueGuard {
  OrtValue* value = nullptr;
  ~ValueGuard() {
    if (value) ort().ReleaseValue(value);
  }
};

}  // namespace

DetectorConfig DetectorConfig::defaults() {
  DetectorConfig c;
  c.threadCount = int(std::thread::hardware_concurrency());
  return c;
}

OnnxDetector::OnnxDetector(std::string modelBytes, SoccerObjectDetectionModelConfiguration configuration,
                           DetectorConfig config)
    : config_(config), modelBytes_(std::move(modelBytes)), configuration_(std::move(configuration)) {}

OnnxDetector::~OnnxDetector() { dispose(); }

std::unique_ptr<OnnxDetector> InferenceServiceFactory::create(std::string modelBytes,
                                                              const SoccerObjectDetectionModelConfiguration& configuration) {
  return std::make_unique<OnnxDetector>(std::move(modelBytes), configuration);
}

void OnnxDetector::loadModel() {
  OrtSessionOptions* options = nullptr;
  try {
    if (configuration_.inputSize <= 0 || configuration_.batchSize <= 0) {
      throw InferenceError("The model configuration needs a positive input size and batch size");
    }
    if (!env_) check(ort().CreateEnv(ORT_LOGGING_LEVEL_ERROR, "veltra", &env_));
    check(ort().CreateSessionOptions(&options));
    int threads = config_.threadCount / 2;
    check(ort().SetInterOpNumThreads(options, threads));
    check(ort().SetIntraOpNumThreads(options, threads));
    check(ort().SetSessionGraphOptimizationLevel(options, ORT_ENABLE_ALL));
    check(ort().SetSessionExecutionMode(options, ORT_SEQUENTIAL));
    const char* spin = config_.allowSpinning ? "1" : "0";
    check(ort().AddSessionConfigEntry(options, "session.intra_op.allow_spinning", spin));
    check(ort().AddSessionConfigEntry(options, "session.inter_op.allow_spinning", spin));
    // The first accelerator the runtime accepts, else XNNPACK when offered; the CPU serves the rest.
    providers_.clear();
    auto tryProvider = [&](const char* name) {
      OrtStatus* status = ort().SessionOptionsAppendExecutionProvider(options, name, nullptr, nullptr, 0);
      if (status) {
        ort().ReleaseStatus(status);
        return false;
      }
      providers_.emplace_back(name);
      return true;
    };
    bool accelerated = false;
    for (const char* name : {"CoreML", "NNAPI", "QNN", "CUDA", "DML", "ROCM", "DNNL"}) {
      if (tryProvider(name)) {
        accelerated = true;
        break;
      }
    }
    if (!accelerated) tryProvider("XNNPACK");
    providers_.emplace_back("CPU");
    check(ort().CreateSessionFromArray(env_, modelBytes_.data(), modelBytes_.size(), options, &session_));
    ort().ReleaseSessionOptions(options);
    options = nullptr;
    check(ort().CreateRunOptions(&runOptions_));
    OrtAllocator* allocator = nullptr;
    check(ort().GetAllocatorWithDefaultOptions(&allocator));
    char* name = nullptr;
    check(ort().SessionGetOutputName(session_, 0, allocator, &name));
    outputName_ = name;
    check(ort().AllocatorFree(allocator, name));
  } catch (const std::exception& e) {
    if (options) ort().ReleaseSessionOptions(options);
    logger_.severe(std::string("Error loading model: ") + e.what());
    dispose();
    throw;
  }
}

void OnnxDetector::terminate() {
  if (!runOptions_) return;
  if (OrtStatus* status = ort().RunOptionsSetTerminate(runOptions_)) ort().ReleaseStatus(status);
}

void OnnxDetector::dispose() {
  if (runOptions_) ort().ReleaseRunOptions(runOptions_);
  runOptions_ = nullptr;
  if (session_) ort().ReleaseSession(session_);
  session_ = nullptr;
  buffer_ = {};
  bytes_ = {};
  if (env_) ort().ReleaseEnv(env_);
  env_ = nullptr;
}

std::vector<unsigned char> readImageFile(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw InferenceError("Image file not found: " + path);
  std::vector<unsigned char> bytes;
  unsigned char chunk[1 << 16];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(f);
  return bytes;
}

void OnnxDetector::preprocess(const std::vector<std::string>& paths) {
  const std::size_t s = std::size_t(configuration_.inputSize);
  const std::size_t plane = s * s;
  const std::size_t b = std::size_t(configuration_.batchSize);
  buffer_.resize(b * 3 * plane);
  constexpr float scale = 1.0f / 255;
  for (std::size_t k = 0; k < b; ++k) {
    float* slot = buffer_.data() + k * 3 * plane;
    if (k >= paths.size()) {
      // Filler slots repeat the last frame, so every run has the batch's shape.
      std::copy(slot - 3 * plane, slot, slot);
      continue;
    }
    readImageFile(paths[k]).swap(bytes_);
    if (bytes_.size() != plane * 3) {
      throw InferenceError("Image file " + paths[k] + " holds " + std::to_string(bytes_.size()) + " bytes, not " +
                           std::to_string(plane * 3));
    }
    const unsigned char* px = bytes_.data();
    float* r = slot;
    float* g = slot + plane;
    float* bl = slot + 2 * plane;
    for (std::size_t j = 0; j < plane; ++j) {
      r[j] = px[3 * j] * scale;
      g[j] = px[3 * j + 1] * scale;
      bl[j] = px[3 * j + 2] * scale;
    }
  }
}

std::vector<std::vector<Detection>> OnnxDetector::parseDetections(const float* data, std::size_t batch,
                                                                  std::size_t rows, std::size_t count,
                                                                  const std::vector<std::string>& names) {
  std::vector<std::vector<Detection>> out(count);
  for (std::size_t k = 0; k < count && k < batch; ++k) {
    const float* slot = data + k * rows * 6;
    for (std::size_t r = 0; r < rows; ++r) {
      const float* row = slot + r * 6;
      double score = row[4];
      if (!(score > 0)) break;
      // A row whose box is not a number would poison the tracker's filters; it is no detection.
      if (!std::isfinite(row[0]) || !std::isfinite(row[1]) || !std::isfinite(row[2]) || !std::isfinite(row[3]) ||
          !std::isfinite(row[5])) {
        continue;
      }
      Detection d;
      d.classId = int(row[5]);
      d.className = d.classId >= 0 && std::size_t(d.classId) < names.size() ? names[d.classId] : "unknown";
      d.bbox = Detection::fromXYXY(row[0], row[1], row[2], row[3]);
      d.score = score;
      out[k].push_back(std::move(d));
    }
  }
  return out;
}

std::vector<std::vector<Detection>> OnnxDetector::processBatch(const std::vector<std::string>& paths) {
  preprocess(paths);
  const int64_t s = configuration_.inputSize;
  const int64_t b = configuration_.batchSize;
  const int64_t shape[4] = {b, 3, s, s};
  OrtMemoryInfo* memory = nullptr;
  check(ort().CreateCpuMemoryInfo(OrtArenaAllocator, OrtMemTypeDefault, &memory));
  ValueGuard input;
  OrtStatus* status = ort().CreateTensorWithDataAsOrtValue(memory, buffer_.data(), buffer_.size() * sizeof(float),
                                                           shape, 4, ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, &input.value);
  ort().ReleaseMemoryInfo(memory);
  check(status);
  const char* inputNames[] = {"images"};
  const char* outputNames[] = {outputName_.c_str()};
  ValueGuard output;
  check(ort().Run(session_, runOptions_, inputNames, &input.value, 1, outputNames, 1, &output.value));
  if (!output.value) return std::vector<std::vector<Detection>>(paths.size());
  int isTensor = 0;
  check(ort().IsTensor(output.value, &isTensor));
  if (!isTensor) return std::vector<std::vector<Detection>>(paths.size());
  OrtTensorTypeAndShapeInfo* info = nullptr;
  check(ort().GetTensorTypeAndShape(output.value, &info));
  std::size_t rank = 0;
  ONNXTensorElementDataType type{};
  std::vector<int64_t> dims;
  status = ort().GetDimensionsCount(info, &rank);
  if (!status) {
    dims.resize(rank);
    status = ort().GetDimensions(info, dims.data(), rank);
  }
  if (!status) status = ort().GetTensorElementType(info, &type);
  ort().ReleaseTensorTypeAndShapeInfo(info);
  check(status);
  if (type != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT || rank != 3 || dims[2] != 6 || dims[0] < int64_t(paths.size())) {
    throw InferenceError("The model's first output is not a float tensor [batch, rows, 6]");
  }
  float* data = nullptr;
  check(ort().GetTensorMutableData(output.value, reinterpret_cast<void**>(&data)));
  return parseDetections(data, std::size_t(dims[0]), std::size_t(dims[1]), paths.size(), configuration_.classNames);
}

std::vector<std::vector<Detection>> OnnxDetector::processFramesIndividually(const std::vector<std::string>& paths,
                                                                            int batchNumber, std::size_t firstIndex,
                                                                            CancellableProcessHandler& handler) {
  logger_.warning("Batch " + std::to_string(batchNumber) + " failed. Retrying individually.");
  std::vector<std::vector<Detection>> out;
  for (std::size_t j = 0; j < paths.size(); ++j) {
    // A run stopped by a cancel fails too: that is no reason to retry.
    handler.checkCancelled();
    try {
      auto one = processBatch({paths[j]});
      out.push_back(std::move(one.at(0)));
    } catch (const std::exception& e) {
      handler.checkCancelled();
      logger_.warning("Failed to process frame " + std::to_string(firstIndex + j) + ": " + e.what());
      out.emplace_back();
    }
  }
  return out;
}

std::vector<std::vector<Detection>> OnnxDetector::infer(const std::vector<std::string>& framePaths,
                                                        CancellableProcessHandler& handler) {
  if (!session_) throw InferenceError("Model not loaded. Call loadModel() first.");
  CancelHookScope stop(handler, [this] { terminate(); });
  std::vector<std::vector<Detection>> out;
  out.reserve(framePaths.size());
  const std::size_t b = std::size_t(configuration_.batchSize);
  for (std::size_t i = 0; i < framePaths.size(); i += b) {
    handler.checkCancelled();
    std::vector<std::string> batch(framePaths.begin() + i, framePaths.begin() + std::min(i + b, framePaths.size()));
    std::vector<std::vector<Detection>> lists;
    try {
      lists = processBatch(batch);
    } catch (const std::exception&) {
      handler.checkCancelled();
      lists = processFramesIndividually(batch, int(i / b + 1), i, handler);
    }
    for (auto& l : lists) out.push_back(std::move(l));
  }
  return out;
}

}  // namespace veltra::aiml
