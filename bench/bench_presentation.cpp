// A presentation of 20 cuts over two files of different sizes: seeks to scattered places of the whole sequence, each
// done when the frame is in, beside the same seeks made on bare playbins (one per file) in the same run; and the
// switch at a cut boundary (playing into the next cut, on the other file, until its first frame) beside the same
// switch done with two bare playbins.

#include <benchmark/benchmark.h>
#include <glib.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "presentation/controller/multiple_playable_annotated_controller.h"
#include "veltra/platform/async/async.h"
#include "veltra/platform/video/video_player.h"

namespace {

using namespace veltra;
using namespace veltra::match_analysis;
using namespace veltra::match_analysis::presentation;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using platform::async::Loop;

struct Folder {
  fs::path path;
  Folder() {
    std::string tmpl = (fs::temp_directory_path() / "veltra_bench_presentation_XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("no temporary folder");
    path = tmpl;
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

fs::path makeClip(const fs::path& folder, const std::string& name, const std::string& size) {
  auto p = folder / name;
  std::vector<std::string> args{"ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                                "testsrc2=duration=30:size=" + size + ":rate=25", "-c:v", "libx264", "-pix_fmt",
                                "yuv420p", "-g", "50", p.string()};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  gint status = 0;
  if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, &status,
                    nullptr) ||
      status != 0) {
    throw std::runtime_error("ffmpeg could not make " + name);
  }
  return p;
}

// Two 30 s H.264 files of different sizes, as users import.
const std::vector<fs::path>& clips() {
  static Folder folder;
  static std::vector<fs::path> paths{makeClip(folder.path, "first.mp4", "640x360"),
                                     makeClip(folder.path, "second.mp4", "480x270")};
  return paths;
}

// Cut i lies on file i % 2, 1.2 s long, from an in point that moves on with every pair.
struct CutSpec {
  int file;
  Microseconds in;
  Microseconds out;
};
std::vector<CutSpec> specs() {
  std::vector<CutSpec> out;
  for (int i = 0; i < 20; ++i) {
    Microseconds in = 500ms + 1300ms * (i / 2);
    out.push_back({i % 2, in, in + 1200ms});
  }
  return out;
}

std::vector<PlayableAnnotatedPtr> cuts() {
  std::vector<PlayableAnnotatedPtr> out;
  auto all = specs();
  for (std::size_t i = 0; i < all.size(); ++i) {
    VideoCutDto cut;
    cut.id = Tsid(static_cast<std::int64_t>(1000 + i));
    cut.name = "cut " + std::to_string(i);
    cut.start = all[i].in;
    cut.end = all[i].out;
    cut.videoFile.id = Tsid(static_cast<std::int64_t>(500 + all[i].file));
    cut.videoFile.assetData.coordinateId = Tsid(static_cast<std::int64_t>(1 + all[i].file));
    AssetLocation location{true, clips()[static_cast<std::size_t>(all[i].file)].string()};
    auto playable = PlayableVideoCut::make(cut, false, location);
    out.push_back(PlayablePresentationVideoCut::make(
        {Tsid(static_cast<std::int64_t>(1 + i)), static_cast<std::int64_t>(i) * 1024, Tsid(7), cut.id}, playable, {}));
  }
  return out;
}

// The presentation without a drawing layer to speak of.
struct StillPlayback final : annotate::AnnotationsPlayback {
  void seekTo(Microseconds, bool) override {}
  void resume() override {}
};
struct StillLayer final : PresentationLayer {
  Future<void> loaded() override { return Future<void>::value(); }
  Future<void> ready() override { return Future<void>::value(); }
  void viewOnly() override {}
  Resolution cameraResolution() const override { return resolution; }
  void changeCameraResolution(Resolution r) override { resolution = r; }
  std::vector<Failure> replaceAnnotations(const std::vector<Annotation>&) override { return {}; }
  std::shared_ptr<annotate::AnnotationsPlayback> playback() override { return still; }
  Resolution resolution{1920, 1080};
  std::shared_ptr<StillPlayback> still = std::make_shared<StillPlayback>();
};

// The same scattered places for both, across the whole sequence (24 s), never two alike in a row.
Microseconds placeOf(int i) { return Microseconds((static_cast<std::int64_t>(i) * 7'919'000 + 350'000) % 23'900'000); }

// Where a place of the sequence lies: the file and the video time.
std::pair<int, Microseconds> videoPlaceOf(Microseconds place) {
  for (const auto& c : specs()) {
    auto length = c.out - c.in;
    if (place < length) return {c.file, c.in + place};
    place -= length;
  }
  return {specs().back().file, specs().back().out};
}

struct Opened {
  Loop loop;
  std::shared_ptr<MultiplePlayableAnnotatedController> controller;
  explicit Opened() {
    Loop::Scope scope(loop);
    controller = MultiplePlayableAnnotatedController::create(cuts());
    controller->setAnalysisGame(std::make_shared<StillLayer>());
    auto ready = controller->initialize();
    loop.runUntil([&] { return ready.isCompleted(); }, 60s);
    ready.result();
  }
  ~Opened() {
    Loop::Scope scope(loop);
    controller->dispose();
    loop.runUntilIdle();
  }
};

void BM_PresentationSeekToFrame(benchmark::State& state) {
  Opened p;
  Loop::Scope scope(p.loop);
  int i = 0;
  for (auto _ : state) {
    auto sought = p.controller->seekTo(placeOf(i++));
    p.loop.runUntil([&] { return sought.isCompleted(); }, 60s);
    sought.result();
    auto player = std::dynamic_pointer_cast<PlatformPresentationVideoPlayer>(p.controller->currentVideoController());
    benchmark::DoNotOptimize(player->player()->snapshot()->rgba.data());
  }
}
BENCHMARK(BM_PresentationSeekToFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// A bare playbin into an appsink, paused on its first frame.
struct BarePlaybin {
  GstElement* playbin = nullptr;
  GstElement* sink = nullptr;
  GstBus* bus = nullptr;
  explicit BarePlaybin(const fs::path& file) {
    gst_init(nullptr, nullptr);
    playbin = gst_element_factory_make("playbin", nullptr);
    sink = gst_element_factory_make("appsink", nullptr);
    GstCaps* caps = gst_caps_from_string("video/x-raw,format=RGBA");
    g_object_set(sink, "caps", caps, "sync", TRUE, nullptr);
    gst_caps_unref(caps);
    gchar* uri = gst_filename_to_uri(file.c_str(), nullptr);
    g_object_set(playbin, "uri", uri, "video-sink", sink, "audio-sink", gst_element_factory_make("fakesink", nullptr),
                 nullptr);
    g_free(uri);
    bus = gst_element_get_bus(playbin);
    gst_element_set_state(playbin, GST_STATE_PAUSED);
    settle();
  }
  ~BarePlaybin() {
    gst_element_set_state(playbin, GST_STATE_NULL);
    gst_object_unref(bus);
    gst_object_unref(playbin);
  }
  void settle() {
    GstMessage* m = gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND,
                                               static_cast<GstMessageType>(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR));
    bool ok = m && GST_MESSAGE_TYPE(m) == GST_MESSAGE_ASYNC_DONE;
    if (m) gst_message_unref(m);
    if (!ok) throw std::runtime_error("the bare pipeline did not settle");
  }
  void seek(Microseconds at) {
    gst_element_seek_simple(playbin, GST_FORMAT_TIME,
                            static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                            std::chrono::duration_cast<std::chrono::nanoseconds>(at).count());
    settle();
  }
  // The picture, copied out as the player does.
  void copyFrame(GstSample* sample, std::vector<std::uint8_t>& copy) {
    if (!sample) return;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
      copy.assign(map.data, map.data + map.size);
      gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
  }
  void pause() {
    gst_element_set_state(playbin, GST_STATE_PAUSED);
    gst_element_get_state(playbin, nullptr, nullptr, 10 * GST_SECOND);
  }
  Microseconds position() {
    gint64 at = 0;
    if (!gst_element_query_position(playbin, GST_FORMAT_TIME, &at)) return Microseconds(0);
    return std::chrono::duration_cast<Microseconds>(std::chrono::nanoseconds(at));
  }
};

void BM_ReferenceBarePlaybinsSeek(benchmark::State& state) {
  BarePlaybin first(clips()[0]);
  BarePlaybin second(clips()[1]);
  std::vector<std::uint8_t> copy;
  int i = 0;
  for (auto _ : state) {
    auto [file, at] = videoPlaceOf(placeOf(i++));
    auto& bin = file == 0 ? first : second;
    bin.seek(at);
    bin.copyFrame(gst_app_sink_pull_preroll(GST_APP_SINK(bin.sink)), copy);
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_ReferenceBarePlaybinsSeek)->Unit(benchmark::kMillisecond)->UseRealTime();

// From 60 ms before the end of an even cut (first file), playing, until the first frame of the next cut (second
// file) is in.
constexpr Microseconds kLeadIn = 60ms;

void BM_PresentationCutSwitch(benchmark::State& state) {
  Opened p;
  Loop::Scope scope(p.loop);
  auto all = p.controller->playables();
  int pair = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto from = all[static_cast<std::size_t>(2 * (pair % 10))];
    auto next = all[static_cast<std::size_t>(2 * (pair % 10) + 1)];
    ++pair;
    auto nextPlayer = std::dynamic_pointer_cast<PlatformPresentationVideoPlayer>(
        p.controller->videoPlayerFor(next->resourceIdentifier()));
    auto placed = p.controller->seekTo(p.controller->startOf(from) + from->duration() - kLeadIn);
    p.loop.runUntil([&] { return placed.isCompleted(); }, 60s);
    placed.result();
    bool arrived = false;
    auto listener = nextPlayer->player()->addFrameListener([&](const platform::video::Frame&) {
      auto value = p.controller->value();
      if (value.currentPlayable && value.currentPlayable->id() == next->id() &&
          nextPlayer->player()->value().position >= next->startPosition()) {
        arrived = true;
      }
    });
    state.ResumeTiming();
    auto playing = p.controller->play();
    p.loop.runUntil([&] { return arrived; }, 60s);
    state.PauseTiming();
    nextPlayer->player()->removeListener(listener);
    auto paused = p.controller->pause();
    p.loop.runUntil([&] { return paused.isCompleted() && playing.isCompleted(); }, 60s);
    if (!arrived) throw std::runtime_error("the next cut never showed");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PresentationCutSwitch)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReferenceBarePlaybinsCutSwitch(benchmark::State& state) {
  BarePlaybin first(clips()[0]);
  BarePlaybin second(clips()[1]);
  auto all = specs();
  std::vector<std::uint8_t> copy;
  int pair = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const auto& from = all[static_cast<std::size_t>(2 * (pair % 10))];
    const auto& next = all[static_cast<std::size_t>(2 * (pair % 10) + 1)];
    ++pair;
    first.seek(from.out - kLeadIn);
    state.ResumeTiming();
    gst_element_set_state(first.playbin, GST_STATE_PLAYING);
    // Play the first file to the cut's end, as a player does, then show the other file from the next in point.
    while (first.position() < from.out) {
      GstSample* s = gst_app_sink_try_pull_sample(GST_APP_SINK(first.sink), 5 * GST_MSECOND);
      if (s) gst_sample_unref(s);
    }
    first.pause();
    second.seek(next.in);
    gst_element_set_state(second.playbin, GST_STATE_PLAYING);
    second.copyFrame(gst_app_sink_try_pull_sample(GST_APP_SINK(second.sink), 10 * GST_SECOND), copy);
    state.PauseTiming();
    second.pause();
    benchmark::DoNotOptimize(copy.data());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ReferenceBarePlaybinsCutSwitch)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
