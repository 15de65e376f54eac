#pragma once
// Runs the detection model on the raw frames of a sub-interval with ONNX Runtime: batches of B frames from one
// reusable buffer, channel-planar and divided by 255; short batches padded with the last frame; a failed batch
// retried frame by frame.

#include <memory>
#include <string>
#include <vector>

#include "computer_vision/models/detection_models.h"
#include "progress/cancellation.h"
#include "veltra/platform/logging/logging.h"

struct OrtApi;
struct OrtEnv;
struct OrtSession;
struct OrtRunOptions;
struct OrtSessionOptions;

namespace veltra::aiml {

class InferenceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The model itself is damaged or does not fit its configuration: the job ends with it, no frame is retried.
class ModelError : public InferenceError {
 public:
  using InferenceError::InferenceError;
};

// The ONNX Runtime API from the library `file` (a name the dynamic loader searches for, or a path), loaded at its
// first use: no screen of the program's start needs the runtime. An InferenceError says why it cannot be had.
const OrtApi& loadOnnxRuntime(const std::string& file);
inline constexpr const char* kOnnxRuntimeFile = "libonnxruntime.so.1";

class InferenceService {
 public:
  virtual ~InferenceService() = default;
  virtual void loadModel() = 0;
  // One list per frame path, in order.
  virtual std::vector<std::vector<Detection>> infer(const std::vector<std::string>& framePaths,
                                                    CancellableProcessHandler& handler) = 0;
  virtual void dispose() = 0;
};

struct DetectorConfig {
  int threadCount = 1;
  // Threads that wait for work by spinning take processors from the rest of a loaded machine (a frame went from
  // 20 ms to 44-93 ms under load), so they sleep.
  bool allowSpinning = false;
  static DetectorConfig defaults();
};

class OnnxDetector : public InferenceService {
 public:
  OnnxDetector(std::string modelBytes, SoccerObjectDetectionModelConfiguration configuration,
               DetectorConfig config = DetectorConfig::defaults());
  ~OnnxDetector() override;
  OnnxDetector(const OnnxDetector&) = delete;
  OnnxDetector& operator=(const OnnxDetector&) = delete;

  void loadModel() override;
  std::vector<std::vector<Detection>> infer(const std::vector<std::string>& framePaths,
                                            CancellableProcessHandler& handler) override;
  void dispose() override;

  bool isLoaded() const { return session_ != nullptr; }
  // The execution providers appended at load, in order (always ending with the CPU).
  const std::vector<std::string>& providers() const { return providers_; }
  const SoccerObjectDetectionModelConfiguration& configuration() const { return configuration_; }

  // Stops a run under way, from any thread (the run then fails).
  void terminate();

  // The rows of one model output [B, N, 6] for `count` slots.
  static std::vector<std::vector<Detection>> parseDetections(const float* data, std::size_t batch, std::size_t rows,
                                                             std::size_t count, const std::vector<std::string>& names);

 private:
  std::vector<std::vector<Detection>> processBatch(const std::vector<std::string>& paths);
  std::vector<std::vector<Detection>> processFramesIndividually(const std::vector<std::string>& paths, int batchNumber,
                                                                std::size_t firstIndex, CancellableProcessHandler& handler);
  void preprocess(const std::vector<std::string>& paths);
  // Refuses a model whose declared input or output does not fit the configuration, or whose output would be
  // too large to hold, before anything runs.
  void checkDeclaredShapes();

  platform::logging::Logger logger_{"OnnxDetector"};
  DetectorConfig config_;
  std::string modelBytes_;
  SoccerObjectDetectionModelConfiguration configuration_;
  OrtEnv* env_ = nullptr;
  OrtSession* session_ = nullptr;
  OrtRunOptions* runOptions_ = nullptr;
  std::string outputName_;
  std::vector<float> buffer_;
  std::vector<unsigned char> bytes_;
  std::vector<std::string> providers_;
};

struct InferenceServiceFactory {
  static std::unique_ptr<OnnxDetector> create(std::string modelBytes,
                                              const SoccerObjectDetectionModelConfiguration& configuration);
};

// Reads a whole file; throws InferenceError "Image file not found: <path>" when it does not exist.
std::vector<unsigned char> readImageFile(const std::string& path);

}  // namespace veltra::aiml
