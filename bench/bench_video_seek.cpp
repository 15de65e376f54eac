// A seek to a frame: the video player's accurate seek until its frame is in, beside the same seek made on a bare
// playbin into an appsink (flush, wait for the pipeline to settle, take the prerolled picture) in the same run.

#include <benchmark/benchmark.h>
#include <glib.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "veltra/platform/async/async.h"
#include "veltra/platform/video/video_player.h"

namespace {

using namespace veltra::platform;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Folder {
  fs::path path;
  Folder() {
    std::string tmpl = (fs::temp_directory_path() / "veltra_bench_seek_XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("no temporary folder");
    path = tmpl;
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// A 30 s, 25 fps H.264 match video, as users import.
const fs::path& clip() {
  static Folder folder;
  static fs::path path = [] {
    auto p = folder.path / "match.mp4";
    std::vector<std::string> args{"ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                                  "testsrc2=duration=30:size=640x360:rate=25", "-c:v", "libx264", "-pix_fmt",
                                  "yuv420p", "-g", "50", p.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    gint status = 0;
    if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, &status,
                      nullptr) ||
        status != 0) {
      throw std::runtime_error("ffmpeg could not make the clip");
    }
    return p;
  }();
  return path;
}

// The same positions for both: spread over the file, never two alike in a row.
std::chrono::milliseconds positionOf(int i) { return std::chrono::milliseconds(700 + 2130 * (i % 13)); }

void BM_PlayerSeekToFrame(benchmark::State& state) {
  async::Loop loop;
  async::Loop::Scope scope(loop);
  auto player = video::VideoPlayer::create(clip().string(), {.playAudio = false});
  auto opened = player->initialize();
  loop.runUntil([&] { return opened.isCompleted(); }, 60s);
  opened.result();
  int i = 0;
  for (auto _ : state) {
    auto sought = player->seekTo(positionOf(i++));
    loop.runUntil([&] { return sought.isCompleted(); }, 60s);
    sought.result();
    benchmark::DoNotOptimize(player->snapshot()->rgba.data());
  }
  player->dispose();
}
BENCHMARK(BM_PlayerSeekToFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReferenceBarePlaybinSeek(benchmark::State& state) {
  gst_init(nullptr, nullptr);
  GstElement* playbin = gst_element_factory_make("playbin", nullptr);
  GstElement* sink = gst_element_factory_make("appsink", nullptr);
  GstCaps* caps = gst_caps_from_string("video/x-raw,format=RGBA");
  g_object_set(sink, "caps", caps, "sync", FALSE, nullptr);
  gst_caps_unref(caps);
  gchar* uri = gst_filename_to_uri(clip().c_str(), nullptr);
  g_object_set(playbin, "uri", uri, "video-sink", sink, "audio-sink", gst_element_factory_make("fakesink", nullptr),
               nullptr);
  g_free(uri);
  GstBus* bus = gst_element_get_bus(playbin);
  auto settle = [&] {
    GstMessage* m = gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND,
                                               static_cast<GstMessageType>(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR));
    bool ok = m && GST_MESSAGE_TYPE(m) == GST_MESSAGE_ASYNC_DONE;
    if (m) gst_message_unref(m);
    if (!ok) throw std::runtime_error("the bare pipeline did not settle");
  };
  gst_element_set_state(playbin, GST_STATE_PAUSED);
  settle();
  std::vector<std::uint8_t> copy;
  int i = 0;
  for (auto _ : state) {
    auto at = std::chrono::duration_cast<std::chrono::nanoseconds>(positionOf(i++)).count();
    gst_element_seek_simple(playbin, GST_FORMAT_TIME,
                            static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), at);
    settle();
    // The picture, copied out as the player does.
    GstSample* sample = gst_app_sink_pull_preroll(GST_APP_SINK(sink));
    if (sample) {
      GstBuffer* buffer = gst_sample_get_buffer(sample);
      GstMapInfo map;
      if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        copy.assign(map.data, map.data + map.size);
        gst_buffer_unmap(buffer, &map);
      }
      gst_sample_unref(sample);
    }
    benchmark::DoNotOptimize(copy.data());
  }
  gst_element_set_state(playbin, GST_STATE_NULL);
  gst_object_unref(bus);
  gst_object_unref(playbin);
}
BENCHMARK(BM_ReferenceBarePlaybinSeek)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
