#include "computer_vision/soccer_object_detection/onnx_detector.h"

#include <dlfcn.h>
#include <onnxruntime_c_api.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

namespace veltra::aiml {

namespace {

const OrtApi& ort() {
  static const OrtApi& api = loadOnnxRuntime(kOnnxRuntimeFile);
  return api;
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

const OrtApi& loadOnnxRuntime(const std::string& file) {
  static std::mutex mutex;
  static std::map<std::string, const OrtApi*> loaded;
  std::lock_guard lock(mutex);
  if (auto it = loaded.find(file); it != loaded.end()) return *it->second;
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    throw InferenceError("The detection runtime " + file + " could not be loaded: " + (why ? why : "unknown error"));
  }
  auto apiBase = reinterpret_cast<const OrtApiBase* (*)()>(dlsym(handle, "OrtGetApiBase"));
  if (!apiBase) throw InferenceError("The detection runtime " + file + " lacks OrtGetApiBase");
  const OrtApi* api = apiBase()->GetApi(ORT_API_VERSION);
  if (!api) throw InferenceError("The detection runtime " + file + " does not offer the API this build needs");
  loaded.emplace(file, api);
  return *api;
}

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
    if (configuration_.inputSize <= 0 || configuration_.batchSize <= 0 ||
        configuration_.inputSize > SoccerObjectDetectionModelConfiguration::kMaxInputSize ||
        configuration_.batchSize > SoccerObjectDetectionModelConfiguration::kMaxBatchSize) {
      throw InferenceError("The model configuration needs an input size from 1 to " +
                           std::to_string(SoccerObjectDetectionModelConfiguration::kMaxInputSize) +
                           " and a batch size from 1 to " +
                           std::to_string(SoccerObjectDetectionModelConfiguration::kMaxBatchSize));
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
    checkDeclaredShapes();
  } catch (const std::exception& e) {
    if (options) ort().ReleaseSessionOptions(options);
    logger_.severe(std::string("Error loading model: ") + e.what());
    dispose();
    throw;
  }
}

namespace {

// The element type and dimensions (-1 where free) a model declares for one of its inputs or outputs.
struct DeclaredTensor {
  ONNXTensorElementDataType type = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
  std::vector<int64_t> dims;
};

DeclaredTensor declaredTensor(OrtSession* session, bool input) {
  OrtTypeInfo* typeInfo = nullptr;
  check(input ? ort().SessionGetInputTypeInfo(session, 0, &typeInfo) : ort().SessionGetOutputTypeInfo(session, 0, &typeInfo));
  DeclaredTensor out;
  const OrtTensorTypeAndShapeInfo* info = nullptr;
  OrtStatus* status = ort().CastTypeInfoToTensorInfo(typeInfo, &info);
  std::size_t rank = 0;
  if (!status && info) status = ort().GetTensorElementType(info, &out.type);
  if (!status && info) status = ort().GetDimensionsCount(info, &rank);
  if (!status && info) {
    out.dims.resize(rank);
    status = ort().GetDimensions(info, out.dims.data(), rank);
  }
  ort().ReleaseTypeInfo(typeInfo);
  check(status);
  return out;
}

bool fits(int64_t declared, int64_t wanted) { return declared < 0 || declared == wanted; }

// More than this for one run's output is no detection model of ours (its real output is a few kilobytes).
constexpr std::uint64_t kMaxOutputBytes = std::uint64_t(256) << 20;

}  // namespace

void OnnxDetector::checkDeclaredShapes() {
  const int64_t s = configuration_.inputSize;
  const int64_t b = configuration_.batchSize;
  const DeclaredTensor in = declaredTensor(session_, true);
  if (in.type != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT || in.dims.size() != 4 || !fits(in.dims[0], b) ||
      !fits(in.dims[1], 3) || !fits(in.dims[2], s) || !fits(in.dims[3], s)) {
    throw ModelError("The detection model does not take the configured frames: float [" + std::to_string(b) +
                     ", 3, " + std::to_string(s) + ", " + std::to_string(s) + "]");
  }
  const DeclaredTensor out = declaredTensor(session_, false);
  if (out.type != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT || out.dims.size() != 3 || !fits(out.dims[2], 6) ||
      (out.dims[0] >= 0 && out.dims[0] < b)) {
    throw ModelError("The model's first output is not a float tensor [batch, rows, 6]");
  }
  if (out.dims[1] > 0) {
    const std::uint64_t batch = std::uint64_t(out.dims[0] > 0 ? out.dims[0] : b);
    const std::uint64_t rows = std::uint64_t(out.dims[1]);
    // Compared by division: the product may be past 64 bits.
    if (rows > kMaxOutputBytes / (batch * 6 * sizeof(float))) {
      throw ModelError("The detection model's output of " + std::to_string(batch) + " x " + std::to_string(rows) +
                       " rows is larger than " + std::to_string(kMaxOutputBytes >> 20) + " MiB");
    }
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
  // Every frame of the batch was read: a run that fails is the model's fault (or a cancel), never one frame's.
  if (OrtStatus* ran = ort().Run(session_, runOptions_, inputNames, &input.value, 1, outputNames, 1, &output.value)) {
    std::string message = ort().GetErrorMessage(ran);
    ort().ReleaseStatus(ran);
    throw ModelError("The detection model failed to run: " + message);
  }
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
    throw ModelError("The model's first output is not a float tensor [batch, rows, 6]");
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
    } catch (const ModelError&) {
      handler.checkCancelled();
      throw;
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
  // A cancel also stops a run under way: a full batch runs for seconds, and a cancelled job should end promptly,
  // not after it. The stopped run fails and the cancel check that follows it ends the job.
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
    } catch (const ModelError&) {
      handler.checkCancelled();
      logger_.severe("The detection model failed: the job ends");
      throw;
    } catch (const std::exception&) {
      handler.checkCancelled();
      lists = processFramesIndividually(batch, int(i / b + 1), i, handler);
    }
    for (auto& l : lists) out.push_back(std::move(l));
  }
  return out;
}

}  // namespace veltra::aiml
