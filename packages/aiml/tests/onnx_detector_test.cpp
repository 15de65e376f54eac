// The detector on ONNX Runtime: batches and their padding, the rows it reads, frames that fail alone, cancel
// between batches, models that do not load; and the converted detection model itself, against the numpy
// evaluation of the graph it came from and on a photo of a person.

#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cmath>
#include <cstring>

#include "aiml_test_support.h"
#include "computer_vision/object_tracking/matching.h"
#include "computer_vision/soccer_object_detection/onnx_detector.h"

namespace veltra::aiml {
namespace {

using testing::Rect;
using testing::TempDir;

constexpr int kSide = 64;

SoccerObjectDetectionModelConfiguration tinyConfig(int batch) { return {kSide, batch, {"ball", "person"}, false}; }

DetectorConfig oneThread() {
  DetectorConfig c;
  c.threadCount = 2;
  return c;
}

// Cancels at its n-th check.
class CancelAtCheck final : public CancellableProcessHandler {
 public:
  explicit CancelAtCheck(int n) : n_(n) {}
  bool isCancelled() const override { return inner_.isCancelled(); }
  void checkCancelled() const override {
    if (++checks_ == n_) const_cast<TrackingProcessCancellationHandler&>(inner_).cancel();
    inner_.checkCancelled();
  }
  void cancel() override { inner_.cancel(); }
  int addCancelHook(std::function<void()> hook) override { return inner_.addCancelHook(std::move(hook)); }
  void removeCancelHook(int id) override { inner_.removeCancelHook(id); }
  int checks() const { return checks_; }

 private:
  int n_;
  mutable int checks_ = 0;
  TrackingProcessCancellationHandler inner_;
};

struct TinyFrames {
  TempDir dir;
  std::vector<std::string> paths;
  std::vector<Rect> people;
  // Frame k: a red person box moving right, and a green ball in the even frames.
  explicit TinyFrames(int count) {
    for (int k = 0; k < count; ++k) {
      Rect person{2 + 5 * k, 10, 12, 30, 230, 20, 20};
      std::vector<Rect> rects = {person};
      if (k % 2 == 0) rects.push_back(Rect{40, 50 - k, 4, 4, 10, 240, 10});
      people.push_back(person);
      paths.push_back(dir / ("frame_" + std::to_string(k + 1) + ".raw"));
      testing::writeBytes(paths.back(), testing::drawFrame(kSide, rects));
    }
  }
};

TEST(OnnxDetector, BoxesFollowTheFramesThroughFullAndShortBatches) {
  for (int batch : {1, 3, 4}) {
    OnnxDetector detector(testing::tinyModel(kSide), tinyConfig(batch), oneThread());
    detector.loadModel();
    EXPECT_EQ(detector.providers().back(), "CPU");
    TinyFrames frames(7);
    TrackingProcessCancellationHandler handler;
    auto lists = detector.infer(frames.paths, handler);
    ASSERT_EQ(lists.size(), 7u) << "batch " << batch;
    for (int k = 0; k < 7; ++k) {
      const auto& d = lists[k];
      ASSERT_EQ(d.size(), k % 2 == 0 ? 2u : 1u) << "batch " << batch << " frame " << k;
      const Rect& p = frames.people[k];
      EXPECT_EQ(d[0].bbox, (Box{double(p.x), double(p.y), double(p.w), double(p.h)})) << "frame " << k;
      EXPECT_EQ(d[0].className, "person");
      EXPECT_EQ(d[0].classId, 1);
      EXPECT_FLOAT_EQ(float(d[0].score), 0.9f);
      if (k % 2 == 0) {
        EXPECT_EQ(d[1].bbox, (Box{40, double(50 - k), 4, 4})) << "frame " << k;
        EXPECT_EQ(d[1].className, "ball");
      }
    }
    detector.dispose();
    EXPECT_FALSE(detector.isLoaded());
  }
}

TEST(OnnxDetector, RowsAreReadUpToTheFirstScoreNotAboveZero) {
  const float nan = NAN;
  // Two slots of three rows.
  std::vector<float> output = {
      1, 2, 11, 22, 0.9f, 1,   5, 5, 6, 6, 0.0f, 1,  7, 7, 8, 8, 0.8f, 1,    // score 0 ends slot 0
      1, 1, 2, 2, nan, 1,      3, 3, 4, 4, 0.7f, 7,  0, 0, 0, 0, 0, 0,       // NaN score ends slot 1
  };
  std::vector<std::string> names = {"ball", "person"};
  auto lists = OnnxDetector::parseDetections(output.data(), 2, 3, 2, names);
  ASSERT_EQ(lists.size(), 2u);
  ASSERT_EQ(lists[0].size(), 1u);
  EXPECT_EQ(lists[0][0].bbox, (Box{1, 2, 10, 20}));
  EXPECT_TRUE(lists[1].empty());
  // Filler slots are not read; a class beyond the names is "unknown"; a box that is not a number is skipped.
  std::vector<float> more = {nan, 0, 1, 1, 0.9f, 1,  3, 3, 4, 5, 0.7f, 7,  0, 0, 0, 0, 0, 0,
                             1, 1, 2, 2, 0.9f, 1,    0, 0, 0, 0, 0, 0,     0, 0, 0, 0, 0, 0};
  lists = OnnxDetector::parseDetections(more.data(), 2, 3, 1, names);
  ASSERT_EQ(lists.size(), 1u);
  ASSERT_EQ(lists[0].size(), 1u);
  EXPECT_EQ(lists[0][0].className, "unknown");
  EXPECT_EQ(lists[0][0].classId, 7);
  EXPECT_EQ(lists[0][0].bbox, (Box{3, 3, 1, 2}));
}

TEST(OnnxDetector, AFrameThatCannotBeReadFailsAloneAfterItsBatchIsRetried) {
  OnnxDetector detector(testing::tinyModel(kSide), tinyConfig(4), oneThread());
  detector.loadModel();
  TinyFrames frames(5);
  auto paths = frames.paths;
  paths[1] = frames.dir / "missing.raw";
  testing::writeFile(paths[3] = frames.dir / "short.raw", "abc");
  TrackingProcessCancellationHandler handler;
  auto lists = detector.infer(paths, handler);
  ASSERT_EQ(lists.size(), 5u);
  EXPECT_TRUE(lists[1].empty());
  EXPECT_TRUE(lists[3].empty());
  for (int k : {0, 2, 4}) {
    ASSERT_FALSE(lists[k].empty()) << k;
    EXPECT_EQ(lists[k][0].bbox[0], frames.people[k].x) << k;
  }
  try {
    readImageFile(paths[1]);
    ADD_FAILURE();
  } catch (const InferenceError& e) {
    EXPECT_EQ(std::string(e.what()), "Image file not found: " + paths[1]);
  }
}

TEST(OnnxDetector, ACancelBetweenBatchesEndsInferenceBeforeTheNextBatch) {
  OnnxDetector detector(testing::tinyModel(kSide), tinyConfig(2), oneThread());
  detector.loadModel();
  TinyFrames frames(7);
  CancelAtCheck handler(3);  // the check before the third batch
  EXPECT_THROW(detector.infer(frames.paths, handler), TrackingProcessCancelledExecption);
  EXPECT_EQ(handler.checks(), 3);
  // A cancel that comes while a batch runs stops the run; no retry follows.
  TrackingProcessCancellationHandler cancelled;
  cancelled.cancel();
  EXPECT_THROW(detector.infer(frames.paths, cancelled), TrackingProcessCancelledExecption);
}

TEST(OnnxDetector, ModelsThatDoNotLoadOrGiveNoNumbers) {
  OnnxDetector notLoaded(testing::tinyModel(kSide), tinyConfig(2), oneThread());
  TrackingProcessCancellationHandler handler;
  try {
    notLoaded.infer({}, handler);
    ADD_FAILURE();
  } catch (const InferenceError& e) {
    EXPECT_STREQ(e.what(), "Model not loaded. Call loadModel() first.");
  }
  notLoaded.dispose();
  notLoaded.dispose();

  struct Case {
    const char* name;
    std::string bytes;
    SoccerObjectDetectionModelConfiguration config;
  } cases[] = {
      {"garbage", std::string(4096, '\x5a'), tinyConfig(2)},
      {"empty", "", tinyConfig(2)},
      {"batch size 0", testing::tinyModel(kSide), tinyConfig(0)},
  };
  for (auto& c : cases) {
    OnnxDetector d(c.bytes, c.config, oneThread());
    EXPECT_THROW(d.loadModel(), InferenceError) << c.name;
    EXPECT_FALSE(d.isLoaded()) << c.name;
  }

  // A model of another input size, or with a batch or frame size past the bounds, is refused at load.
  struct Refused {
    const char* name;
    std::string bytes;
    SoccerObjectDetectionModelConfiguration config;
  };
  const std::vector<Refused> refused = {
      {"another input size", testing::tinyModel(32), tinyConfig(2)},
      {"a batch of a million", testing::tinyModel(kSide), tinyConfig(1000000)},
      {"a frame side of 2147483647", testing::tinyModel(kSide), {2147483647, 2, {"ball", "person"}, false}},
  };
  for (const auto& c : refused) {
    OnnxDetector d(c.bytes, c.config, oneThread());
    EXPECT_THROW(d.loadModel(), InferenceError) << c.name;
    EXPECT_FALSE(d.isLoaded()) << c.name;
  }
  TinyFrames frames(3);
  std::vector<std::vector<Detection>> lists;

  // Boxes that are not numbers are no detections.
  OnnxDetector nanBoxes(testing::tinyModel(kSide, true), tinyConfig(2), oneThread());
  nanBoxes.loadModel();
  lists = nanBoxes.infer(frames.paths, handler);
  ASSERT_EQ(lists.size(), 3u);
  for (const auto& l : lists) EXPECT_TRUE(l.empty());
}

// The converted detection model, as the build installed it.
std::string installedModel() { return testing::readFile(std::string(VELTRA_AIML_ASSETS) + "/best.onnx"); }

// A photo decoded and stretched to S x S, as RGB bytes.
std::vector<unsigned char> photo(const std::string& path, int size) {
  GError* error = nullptr;
  GdkPixbuf* image = gdk_pixbuf_new_from_file_at_scale(path.c_str(), size, size, FALSE, &error);
  if (!image) {
    std::string text = error->message;
    g_error_free(error);
    throw std::runtime_error(text);
  }
  std::vector<unsigned char> out(std::size_t(size) * size * 3);
  int stride = gdk_pixbuf_get_rowstride(image);
  int channels = gdk_pixbuf_get_n_channels(image);
  const guchar* px = gdk_pixbuf_read_pixels(image);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      for (int c = 0; c < 3; ++c) out[(std::size_t(y) * size + x) * 3 + c] = px[y * stride + x * channels + c];
    }
  }
  g_object_unref(image);
  return out;
}

constexpr const char* kPersonPhoto = "/usr/share/darknet/data/person.jpg";

// The runtime is loaded at its first use: one that cannot be had is an error that names it, and the one the
// detector uses is the same API each time.
TEST(OnnxDetector, TheRuntimeIsLoadedOnceAndOneThatCannotBeHadIsNamed) {
  struct Case {
    const char* file;
    const char* why;
  };
  // A file that is not there, and a library that is not the runtime.
  for (const Case& c : {Case{"libonnxruntime-absent.so.1", "could not be loaded"}, Case{"libz.so.1", "lacks OrtGetApiBase"}}) {
    try {
      loadOnnxRuntime(c.file);
      ADD_FAILURE() << c.file;
    } catch (const InferenceError& e) {
      EXPECT_NE(std::string(e.what()).find(c.file), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
    }
  }
  const OrtApi& api = loadOnnxRuntime(kOnnxRuntimeFile);
  EXPECT_EQ(&loadOnnxRuntime(kOnnxRuntimeFile), &api);
  OnnxDetector d(testing::tinyModel(kSide), tinyConfig(2), oneThread());
  d.loadModel();
  EXPECT_TRUE(d.isLoaded());
}

TEST(DetectionModel, FindsThePersonInAPhoto) {
  auto model = installedModel();
  ASSERT_FALSE(model.empty()) << "the build copies the converted model from the cache";
  OnnxDetector detector(model, {416, 2, {"ball", "person"}, false});
  detector.loadModel();
  TempDir dir;
  std::string frame = dir / "frame_0001.raw";
  testing::writeBytes(frame, photo(kPersonPhoto, 416));
  TrackingProcessCancellationHandler handler;
  auto lists = detector.infer({frame}, handler);
  ASSERT_EQ(lists.size(), 1u);
  // The photo (640 x 424) shows a person standing at about x 192-272, y 100-375, between a dog and a horse.
  Box person = {192.0 * 416 / 640, 100.0 * 416 / 424, 80.0 * 416 / 640, 275.0 * 416 / 424};
  std::vector<Detection> people;
  for (const auto& d : lists[0]) {
    if (d.className == "person" && d.score > 0.5) people.push_back(d);
  }
  ASSERT_EQ(people.size(), 1u);
  EXPECT_GT(matching::iou(people[0].bbox, person), 0.7) << people[0].toString();
}

TEST(DetectionModel, TheConvertedModelComputesWhatTheOriginalGraphComputes) {
  // A fixed input: the photo beside its mirror image, so that the batch dimension is used too.
  auto a = photo(kPersonPhoto, 416);
  std::vector<unsigned char> b(a.size());
  for (int y = 0; y < 416; ++y) {
    for (int x = 0; x < 416; ++x) {
      for (int c = 0; c < 3; ++c) b[(y * 416 + x) * 3 + c] = a[(y * 416 + (415 - x)) * 3 + c];
    }
  }
  TempDir dir;
  std::vector<float> planar(2 * 3 * 416 * 416);
  for (int k = 0; k < 2; ++k) {
    const auto& img = k == 0 ? a : b;
    for (int j = 0; j < 416 * 416; ++j) {
      for (int c = 0; c < 3; ++c) planar[(k * 3 + c) * 416 * 416 + j] = img[j * 3 + c] / 255.0f;
    }
    testing::writeBytes(dir / ("frame_" + std::to_string(k + 1) + ".raw"), img);
  }
  testing::writeFile(dir / "input.raw",
                     std::string(reinterpret_cast<const char*>(planar.data()), planar.size() * sizeof(float)));
  std::string error;
  ASSERT_EQ(testing::runProgram({"/usr/bin/python3", testing::tool("convert.py"), "--reference",
                                 std::string(VELTRA_DETECTION_CACHE) + "/model/source/nanodet.json", dir / "input.raw",
                                 dir / "reference.raw"},
                                &error),
            0)
      << error;
  std::string raw = testing::readFile(dir / "reference.raw");
  ASSERT_EQ(raw.size(), 2u * 100 * 6 * sizeof(float));
  std::vector<float> reference(raw.size() / sizeof(float));
  std::memcpy(reference.data(), raw.data(), raw.size());
  std::vector<std::string> names = {"ball", "person"};
  auto want = OnnxDetector::parseDetections(reference.data(), 2, 100, 2, names);

  OnnxDetector detector(installedModel(), {416, 2, names, false});
  detector.loadModel();
  TrackingProcessCancellationHandler handler;
  auto got = detector.infer({dir / "frame_1.raw", dir / "frame_2.raw"}, handler);
  ASSERT_EQ(got.size(), 2u);
  for (int k = 0; k < 2; ++k) {
    ASSERT_FALSE(want[k].empty());
    // Rows near the score threshold may come and go with rounding; the confident ones must agree.
    std::size_t confident = 0;
    for (const auto& w : want[k]) {
      if (w.score < 0.2) continue;
      ++confident;
      bool found = false;
      for (const auto& g : got[k]) {
        if (g.classId == w.classId && std::abs(g.score - w.score) < 2e-3 && matching::iou(g.bbox, w.bbox) > 0.99) {
          found = true;
        }
      }
      EXPECT_TRUE(found) << "image " << k << ": " << w.toString();
    }
    EXPECT_GT(confident, 0u);
  }
  // The mirror image's person is the mirror of the photo's.
  auto personOf = [](const std::vector<Detection>& l) {
    for (const auto& d : l) {
      if (d.className == "person") return d.bbox;
    }
    return Box{};
  };
  Box p = personOf(got[0]), q = personOf(got[1]);
  EXPECT_GT(matching::iou(p, {416 - q[0] - q[2], q[1], q[2], q[3]}), 0.8);
}

}  // namespace
}  // namespace veltra::aiml
