#include "veltra/platform/video/video_player.h"


#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <atomic>
#include <mutex>

#include "gst_library.h"
#include "veltra/platform/async/timer.h"

namespace veltra::platform::video {

using detail::gst;

namespace {

constexpr int kPlayVideo = 1 << 0;
constexpr int kPlayAudio = 1 << 1;
constexpr int kSoftVolume = 1 << 4;

// Whether a sound server listens for this user: without one the desktop sinks fail or block.
bool soundServerPresent() {
  if (const char* server = g_getenv("PULSE_SERVER"); server && *server) return true;
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::path(runtime) / "pulse" / "native", ec);
}

Microseconds fromNs(gint64 ns) { return Microseconds(ns / 1000); }
gint64 toNs(Microseconds us) { return static_cast<gint64>(us.count()) * 1000; }

}  // namespace

namespace {

// The listeners to call now, each looked up again just before its call: one removed by an earlier one (a view
// that goes away) is not called.
template <class F>
class StillListening {
 public:
  explicit StillListening(std::vector<std::pair<std::uint64_t, F>>& list) : list_(list) {
    for (auto& l : list) ids_.push_back(l.first);
  }
  struct Iterator {
    StillListening* owner;
    std::size_t index;
    F current;
    void settle() {
      for (; index < owner->ids_.size(); ++index) {
        auto id = owner->ids_[index];
        auto it = std::find_if(owner->list_.begin(), owner->list_.end(), [id](auto& l) { return l.first == id; });
        if (it != owner->list_.end()) {
          current = it->second;
          return;
        }
      }
    }
    F& operator*() { return current; }
    Iterator& operator++() {
      ++index;
      settle();
      return *this;
    }
    bool operator!=(const Iterator& other) const { return index != other.index; }
  };
  Iterator begin() {
    Iterator it{this, 0, {}};
    it.settle();
    return it;
  }
  Iterator end() { return Iterator{this, ids_.size(), {}}; }

 private:
  std::vector<std::pair<std::uint64_t, F>>& list_;
  std::vector<std::uint64_t> ids_;
};

template <class F>
StillListening<F> stillListening(std::vector<std::pair<std::uint64_t, F>>& list) {
  return StillListening<F>(list);
}

}  // namespace

std::uint32_t Frame::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) throw std::out_of_range("pixel outside the frame");
  const std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// What GStreamer's threads share with the loop: the newest sample and whether a post for it is on its way.
struct Shared {
  async::LoopRef loop;
  std::weak_ptr<VideoPlayer> owner;
  std::mutex mutex;
  GstSample* latest = nullptr;
  bool framePosted = false;
  // Counts the seeks issued; notices and frames carry the count they came under, so that what the pipeline said
  // before a seek never completes it.
  std::atomic<std::uint64_t> seekGeneration{0};
  std::uint64_t latestGeneration = 0;  // under mutex, with latest

  ~Shared() {
    if (latest) gst().mini_object_unref(GST_MINI_OBJECT_CAST(latest));
  }

  template <class F>
  void post(F f) {
    loop.post([owner = owner, f = std::move(f)]() mutable {
      if (auto player = owner.lock()) {
        if (!player->isDisposed()) f(*player);
      }
    });
  }
};

struct VideoPlayer::Pipeline {
  GstElement* playbin = nullptr;
  GstElement* capsfilter = nullptr;
  GstElement* appsink = nullptr;
  std::shared_ptr<Shared> shared = std::make_shared<Shared>();
  GstClockID watchdog = nullptr;
  GstClockID poll = nullptr;

  // A wait for the pipeline that is not answered in time ends in an error: a demuxer's error can be lost inside
  // the decoding bin, and then nothing else would ever come. The system clock's thread posts the notice.
  void armWatchdog(async::Duration after, std::uint64_t generation) {
    disarmWatchdog();
    GstClock* clock = gst().system_clock_obtain();
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(after).count();
    watchdog = gst().clock_new_single_shot_id(clock, gst().clock_get_time(clock) + static_cast<GstClockTime>(ns));
    gst().object_unref(clock);
    struct Data {
      std::shared_ptr<Shared> shared;
      std::uint64_t generation;
    };
    gst().clock_id_wait_async(
        watchdog,
        [](GstClock*, GstClockTime, GstClockID, gpointer data) -> gboolean {
          auto* d = static_cast<Data*>(data);
          if (d->shared) {
            auto generation = d->generation;
            d->shared->post([generation](VideoPlayer& p) { p.onWatchdog(generation); });
          }
          return TRUE;
        },
        new Data{shared, generation}, [](gpointer data) { delete static_cast<Data*>(data); });
  }
  // While playing, the system clock's thread asks the pipeline where it stands and posts the answer, so the
  // position moves between frames (and for a file without pictures) whatever clock the loop runs on.
  void startPoll(async::Duration every) {
    if (poll) return;
    GstClock* clock = gst().system_clock_obtain();
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(every).count();
    poll = gst().clock_new_periodic_id(clock, gst().clock_get_time(clock) + static_cast<GstClockTime>(ns),
                                     static_cast<GstClockTime>(ns));
    gst().object_unref(clock);
    struct Data {
      std::shared_ptr<Shared> shared;
      GstElement* playbin;  // a reference of its own: a call under way outlives the player's release
    };
    gst().clock_id_wait_async(
        poll,
        [](GstClock*, GstClockTime, GstClockID, gpointer data) -> gboolean {
          auto* d = static_cast<Data*>(data);
          gint64 ns = 0;
          if (gst().element_query_position(d->playbin, GST_FORMAT_TIME, &ns) && ns >= 0) {
            auto at = fromNs(ns);
            d->shared->post([at](VideoPlayer& p) { p.onPolledPosition(at); });
          }
          return TRUE;
        },
        new Data{shared, GST_ELEMENT_CAST(gst().object_ref(playbin))}, [](gpointer data) {
          auto* d = static_cast<Data*>(data);
          gst().object_unref(d->playbin);
          delete d;
        });
  }
  void stopPoll() {
    if (!poll) return;
    gst().clock_id_unschedule(poll);
    gst().clock_id_unref(poll);
    poll = nullptr;
  }

  void disarmWatchdog() {
    if (!watchdog) return;
    gst().clock_id_unschedule(watchdog);
    gst().clock_id_unref(watchdog);
    watchdog = nullptr;
  }

  ~Pipeline() {
    disarmWatchdog();
    stopPoll();
    if (!playbin) return;
    gst().element_set_state(playbin, GST_STATE_NULL);  // joins the streaming threads
    GstBus* bus = gst().element_get_bus(playbin);
    gst().bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst().object_unref(bus);
    if (capsfilter) gst().object_unref(capsfilter);
    if (appsink) gst().object_unref(appsink);
    gst().object_unref(playbin);
  }

  // On GStreamer's threads.
  static GstFlowReturn takeSample(GstAppSink* sink, bool preroll, Shared& shared);
  static GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer data);

  std::optional<Microseconds> query(bool duration) const {
    gint64 ns = 0;
    bool ok = duration ? gst().element_query_duration(playbin, GST_FORMAT_TIME, &ns)
                       : gst().element_query_position(playbin, GST_FORMAT_TIME, &ns);
    if (!ok || ns < 0) return std::nullopt;
    return fromNs(ns);
  }
};

GstFlowReturn VideoPlayer::Pipeline::takeSample(GstAppSink* sink, bool preroll, Shared& shared) {
  GstSample* sample = preroll ? gst().app_sink_pull_preroll(sink) : gst().app_sink_pull_sample(sink);
  if (!sample) return GST_FLOW_OK;
  bool post = false;
  {
    std::lock_guard lock(shared.mutex);
    if (shared.latest) gst().mini_object_unref(GST_MINI_OBJECT_CAST(shared.latest));
    shared.latest = sample;
    shared.latestGeneration = shared.seekGeneration.load();
    post = !std::exchange(shared.framePosted, true);
  }
  // One post at a time: a loop that falls behind skips to the newest frame instead of queueing them all.
  if (post) shared.post([](VideoPlayer& p) { p.onFrame(); });
  return GST_FLOW_OK;
}

GstBusSyncReply VideoPlayer::Pipeline::onBusMessage(GstBus*, GstMessage* message, gpointer data) {
  auto& shared = **static_cast<std::shared_ptr<Shared>*>(data);
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ASYNC_DONE: {
      auto generation = shared.seekGeneration.load();
      shared.post([generation](VideoPlayer& p) { p.onAsyncDone(generation); });
      break;
    }
    case GST_MESSAGE_EOS:
      shared.post([](VideoPlayer& p) { p.onEndOfStream(); });
      break;
    case GST_MESSAGE_DURATION_CHANGED:
      shared.post([](VideoPlayer& p) { p.onDuration(); });
      break;
    case GST_MESSAGE_ERROR: {
      GError* error = nullptr;
      gchar* debug = nullptr;
      gst().message_parse_error(message, &error, &debug);
      std::string text = error && error->message ? error->message : "unknown error";
      if (error) g_error_free(error);
      g_free(debug);
      shared.post([text](VideoPlayer& p) { p.onError(text); });
      break;
    }
    default:
      break;
  }
  gst().mini_object_unref(GST_MINI_OBJECT_CAST(message));
  return GST_BUS_DROP;
}

std::shared_ptr<VideoPlayer> VideoPlayer::create(std::string path, VideoPlayerOptions options) {
  auto player = std::shared_ptr<VideoPlayer>(new VideoPlayer(std::move(path), options));
  player->pipeline_->shared->owner = player;
  return player;
}

VideoPlayer::VideoPlayer(std::string path, VideoPlayerOptions options)
    : path_(std::move(path)), options_(options), pipeline_(std::make_unique<Pipeline>()) {
  pipeline_->shared->loop = async::Loop::current().ref();
}

VideoPlayer::~VideoPlayer() { dispose(); }

Future<void> VideoPlayer::initialize() {
  if (disposed_) return Future<void>::failWith(VideoError("The video player was released"));
  if (value_.isInitialized) return Future<void>::value();
  if (initialized_) return initialized_->future();
  initialized_.emplace();
  auto result = initialized_->future();
  auto fail = [&](const std::string& why) {
    value_.errorDescription = why;
    failPending(std::make_exception_ptr(VideoError(why)));
    notify();
    return result;
  };
  std::string unavailable;
  if (!detail::loadGstreamer(&unavailable)) return fail(unavailable);
  if (!g_path_is_absolute(path_.c_str())) return fail("The video path is not absolute: " + path_);
  if (!g_file_test(path_.c_str(), G_FILE_TEST_IS_REGULAR)) return fail("The video file does not exist: " + path_);

  auto& p = *pipeline_;
  p.playbin = gst().element_factory_make("playbin", nullptr);
  GError* error = nullptr;
  GstElement* sinkBin = gst().parse_bin_from_description(
      "videoscale ! videoconvert ! capsfilter name=caps ! appsink name=sink", TRUE, &error);
  if (!p.playbin || !sinkBin) {
    if (error) g_error_free(error);
    if (sinkBin) gst().object_unref(sinkBin);
    return fail("The video elements are not installed");
  }
  gst().object_ref_sink(p.playbin);
  p.capsfilter = gst().bin_get_by_name(GST_BIN_CAST(sinkBin), "caps");
  p.appsink = gst().bin_get_by_name(GST_BIN_CAST(sinkBin), "sink");
  updateCaps();
  g_object_set(p.appsink, "sync", TRUE, "enable-last-sample", FALSE, "max-buffers", 2u, nullptr);
  GstAppSinkCallbacks callbacks{};
  callbacks.new_preroll = [](GstAppSink* sink, gpointer data) {
    return Pipeline::takeSample(sink, true, **static_cast<std::shared_ptr<Shared>*>(data));
  };
  callbacks.new_sample = [](GstAppSink* sink, gpointer data) {
    return Pipeline::takeSample(sink, false, **static_cast<std::shared_ptr<Shared>*>(data));
  };
  gst().app_sink_set_callbacks(GST_APP_SINK_CAST(p.appsink), &callbacks, new std::shared_ptr<Shared>(p.shared),
                             [](gpointer data) { delete static_cast<std::shared_ptr<Shared>*>(data); });

  GstBus* bus = gst().element_get_bus(p.playbin);
  gst().bus_set_sync_handler(bus, Pipeline::onBusMessage, new std::shared_ptr<Shared>(p.shared),
                           [](gpointer data) { delete static_cast<std::shared_ptr<Shared>*>(data); });
  gst().object_unref(bus);

  gchar* uri = gst().filename_to_uri(path_.c_str(), nullptr);
  g_object_set(p.playbin, "uri", uri, "video-sink", sinkBin, "flags", kPlayVideo | kPlayAudio | kSoftVolume,
               "volume", value_.volume, "mute", value_.isMuted ? TRUE : FALSE, nullptr);
  g_free(uri);
  if (!options_.playAudio || !soundServerPresent()) {
    GstElement* silent = gst().element_factory_make("fakesink", nullptr);
    g_object_set(silent, "sync", TRUE, nullptr);
    g_object_set(p.playbin, "audio-sink", silent, nullptr);
  }
  initializing_ = true;
  p.armWatchdog(options_.openTimeout, ++waitGeneration_);
  auto change = gst().element_set_state(p.playbin, GST_STATE_PAUSED);
  if (change == GST_STATE_CHANGE_FAILURE) {
    // The bus usually carries the reason first; this covers a failure that brings none.
    pipeline_->shared->post([](VideoPlayer& player) {
      if (player.initializing_) player.onError("The video could not be opened");
    });
  } else if (change == GST_STATE_CHANGE_SUCCESS) {
    auto generation = pipeline_->shared->seekGeneration.load();
    pipeline_->shared->post([generation](VideoPlayer& player) { player.onAsyncDone(generation); });
  }
  return result;
}

void VideoPlayer::onDuration() {
  if (auto d = pipeline_->query(true)) {
    value_.duration = *d;
    notify();
  }
}

void VideoPlayer::onWatchdog(std::uint64_t generation) {
  if (generation != waitGeneration_ || !(initializing_ || seekInFlight_)) return;
  // Settled with pictures from after the seek whose segment does not say where it started: take them late
  // rather than fail.
  if (seekInFlight_ && seekSettled_ && seekFramesSince_) {
    finishSeek();
    return;
  }
  onError(initializing_ ? "The video did not open in time" : "The video did not reach the position in time");
}

void VideoPlayer::onAsyncDone(std::uint64_t generation) {
  auto& p = *pipeline_;
  if (initializing_) {
    p.disarmWatchdog();
    ++waitGeneration_;
    initializing_ = false;
    value_.duration = p.query(true).value_or(Microseconds(0));
    GstPad* pad = nullptr;
    g_signal_emit_by_name(p.playbin, "get-video-pad", 0, &pad);
    if (pad) {
      if (GstCaps* caps = gst().pad_get_current_caps(pad)) {
        GstVideoInfo info;
        if (gst().video_info_from_caps(&info, caps)) {
          int parN = std::max(1, GST_VIDEO_INFO_PAR_N(&info)), parD = std::max(1, GST_VIDEO_INFO_PAR_D(&info));
          value_.width = static_cast<int>(std::lround(double(GST_VIDEO_INFO_WIDTH(&info)) * parN / parD));
          value_.height = GST_VIDEO_INFO_HEIGHT(&info);
        }
        gst().mini_object_unref(GST_MINI_OBJECT_CAST(caps));
      }
      gst().object_unref(pad);
    }
    value_.position = p.query(false).value_or(Microseconds(0));
    value_.isInitialized = true;
    bool scaled = updateCaps();
    if (initialized_) {
      auto done = std::move(*initialized_);
      initialized_.reset();
      done.complete();
    }
    // The first frame came at the picture's own size, before it was known: make it again at the shown one.
    if (scaled) seekTo(value_.position).ignore();
    notify();
    return;
  }
  // A notice from before the seek (a pause's, an earlier seek's) says nothing of where this one stands.
  if (!seekInFlight_ || generation != pipeline_->shared->seekGeneration.load()) return;
  seekSettled_ = true;
  if (seekFrameIn_) finishSeek();
}

void VideoPlayer::finishSeek() {
  pipeline_->disarmWatchdog();
  ++waitGeneration_;
  seekInFlight_ = false;
  seekSettled_ = false;
  seekFrameIn_ = false;
  seekFramesSince_ = false;
  if (nextSeek_) {
    auto target = *std::exchange(nextSeek_, std::nullopt);
    auto waiters = std::move(nextSeekWaiters_);
    nextSeekWaiters_.clear();
    for (auto& w : waiters) seekWaiters_.push_back(std::move(w));
    issueSeek(target, value_.playbackSpeed);
    return;
  }
  value_.isSeeking = false;
  // The position asked for: the pipeline answers with its own rounding, or a little short of the very end.
  value_.position = seekTarget_;
  auto waiters = std::move(seekWaiters_);
  seekWaiters_.clear();
  for (auto& w : waiters) w.complete();
  notify();
}

void VideoPlayer::issueSeek(Microseconds position, double rate) {
  seekInFlight_ = true;
  seekSettled_ = false;
  seekFramesSince_ = false;
  // A file without pictures brings no frame to wait for.
  seekFrameIn_ = value_.width == 0;
  ++pipeline_->shared->seekGeneration;
  pipeline_->armWatchdog(options_.openTimeout, ++waitGeneration_);
  seekTarget_ = position;
  // At the very end there is no frame left to show: land on the last one instead.
  if (position >= value_.duration && value_.duration > Microseconds(0)) {
    position = std::max(Microseconds(0), value_.duration - Microseconds(1000));
  }
  auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
  seekSentNs_ = toNs(position);
  bool ok = gst().element_seek(pipeline_->playbin, rate, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET, toNs(position),
                             GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE);
  if (!ok) {
    seekInFlight_ = false;
    value_.isSeeking = false;
    auto waiters = std::move(seekWaiters_);
    seekWaiters_.clear();
    for (auto& w : waiters) w.completeException(VideoError("The video could not move to the position asked for"));
    notify();
  }
}

Future<void> VideoPlayer::seekTo(Microseconds position) {
  if (disposed_) return Future<void>::failWith(VideoError("The video player was released"));
  if (!value_.isInitialized) return Future<void>::failWith(VideoError("The video is not loaded yet"));
  auto target = std::clamp(position, Microseconds(0), value_.duration);
  async::Completer<void> done;
  auto result = done.future();
  value_.position = target;
  value_.isSeeking = true;
  if (target < value_.duration) value_.isCompleted = false;
  if (seekInFlight_) {
    nextSeek_ = target;
    nextSeekWaiters_.push_back(std::move(done));
  } else {
    seekWaiters_.push_back(std::move(done));
    issueSeek(target, value_.playbackSpeed);
  }
  notify();
  return result;
}

void VideoPlayer::play() {
  if (disposed_ || !value_.isInitialized || value_.hasError() || value_.isPlaying) return;
  if (value_.isCompleted) {
    value_.isCompleted = false;
    seekTo(Microseconds(0)).ignore();
  }
  gst().element_set_state(pipeline_->playbin, GST_STATE_PLAYING);
  value_.isPlaying = true;
  startPoll();
  notify();
}

void VideoPlayer::pause() {
  if (disposed_ || !value_.isInitialized || !value_.isPlaying) return;
  gst().element_set_state(pipeline_->playbin, GST_STATE_PAUSED);
  value_.isPlaying = false;
  stopPoll();
  if (!value_.isSeeking) {
    if (auto pos = pipeline_->query(false)) value_.position = std::min(*pos, value_.duration);
  }
  notify();
}

void VideoPlayer::setPlaybackSpeed(double speed) {
  if (!(speed > 0) || !std::isfinite(speed)) throw std::invalid_argument("A playback speed must be above 0");
  if (disposed_ || speed == value_.playbackSpeed) return;
  value_.playbackSpeed = speed;
  if (value_.isInitialized && !value_.isCompleted) {
    // A rate is set by a seek; from where the picture stands, so nothing jumps.
    auto at = value_.isSeeking ? nextSeek_.value_or(value_.position) : pipeline_->query(false).value_or(value_.position);
    seekTo(at).ignore();
  } else {
    notify();
  }
}

void VideoPlayer::setVolume(double volume) {
  if (disposed_) return;
  volume = std::clamp(std::isfinite(volume) ? volume : 0.0, 0.0, 1.0);
  if (volume == value_.volume) return;
  value_.volume = volume;
  if (pipeline_->playbin) g_object_set(pipeline_->playbin, "volume", volume, nullptr);
  notify();
}

void VideoPlayer::setMuted(bool muted) {
  if (disposed_ || muted == value_.isMuted) return;
  value_.isMuted = muted;
  if (pipeline_->playbin) g_object_set(pipeline_->playbin, "mute", muted ? TRUE : FALSE, nullptr);
  notify();
}

void VideoPlayer::setShownSize(int width, int height) {
  width = std::max(0, width);
  height = std::max(0, height);
  if (width == shownWidth_ && height == shownHeight_) return;
  shownWidth_ = width;
  shownHeight_ = height;
  if (disposed_ || !pipeline_->capsfilter) return;
  updateCaps();
  // A paused picture is made again at the new size.
  if (value_.isInitialized && !value_.isPlaying && !value_.hasError()) seekTo(value_.position).ignore();
}

bool VideoPlayer::updateCaps() {
  if (!pipeline_->capsfilter) return false;
  bool scaled = false;
  GstCaps* caps = gst().caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGBA", "pixel-aspect-ratio",
                                      gst().fraction_get_type(), 1, 1, nullptr);
  if (shownWidth_ > 0 && shownHeight_ > 0 && value_.width > 0 && value_.height > 0) {
    // Never above the picture's own size: the view scales up for nothing.
    double scale = std::min({1.0, double(shownWidth_) / value_.width, double(shownHeight_) / value_.height});
    int w = std::max(1, static_cast<int>(std::lround(value_.width * scale)));
    int h = std::max(1, static_cast<int>(std::lround(value_.height * scale)));
    gst().caps_set_simple(caps, "width", G_TYPE_INT, w, "height", G_TYPE_INT, h, nullptr);
    scaled = w != value_.width || h != value_.height;
  }
  g_object_set(pipeline_->capsfilter, "caps", caps, nullptr);
  gst().mini_object_unref(GST_MINI_OBJECT_CAST(caps));
  return scaled;
}

void VideoPlayer::onFrame() {
  GstSample* sample = nullptr;
  std::uint64_t generation = 0;
  std::optional<gint64> segmentStart;  // in stream time
  {
    auto& shared = *pipeline_->shared;
    std::lock_guard lock(shared.mutex);
    sample = std::exchange(shared.latest, nullptr);
    generation = shared.latestGeneration;
    shared.framePosted = false;
  }
  if (!sample) return;
  auto frame = std::make_shared<Frame>();
  GstVideoInfo info;
  GstBuffer* buffer = gst().sample_get_buffer(sample);
  GstMapInfo map;
  if (buffer && gst().video_info_from_caps(&info, gst().sample_get_caps(sample)) &&
      gst().buffer_map(buffer, &map, GST_MAP_READ)) {
    frame->width = GST_VIDEO_INFO_WIDTH(&info);
    frame->height = GST_VIDEO_INFO_HEIGHT(&info);
    std::size_t stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
    std::size_t row = static_cast<std::size_t>(frame->width) * 4;
    frame->rgba.resize(row * frame->height);
    for (int y = 0; y < frame->height && (y * stride + row) <= map.size; ++y) {
      std::memcpy(frame->rgba.data() + y * row, map.data + y * stride, row);
    }
    gst().buffer_unmap(buffer, &map);
    GstSegment* segment = gst().sample_get_segment(sample);
    if (segment) segmentStart = static_cast<gint64>(segment->time);
    GstClockTime pts = GST_BUFFER_PTS(buffer);
    if (segment && GST_CLOCK_TIME_IS_VALID(pts)) {
      guint64 streamTime = gst().segment_to_stream_time(segment, GST_FORMAT_TIME, pts);
      if (GST_CLOCK_TIME_IS_VALID(streamTime)) frame->position = fromNs(static_cast<gint64>(streamTime));
    }
  }
  gst().mini_object_unref(GST_MINI_OBJECT_CAST(sample));
  if (frame->rgba.empty()) return;
  lastFrame_ = frame;
  if (!value_.isSeeking && value_.isPlaying) value_.position = std::min(frame->position, value_.duration);
  for (auto& f : stillListening(frameListeners_)) {
    if (disposed_) return;
    f(*frame);
  }
  if (disposed_) return;
  // A seek completes once the pipeline has settled and its first frame is in, in whichever order they came.
  // A frame still on its way from before the flush has the old segment; the seek's own starts where it asked.
  bool current = seekInFlight_ && generation == pipeline_->shared->seekGeneration.load();
  if (current && seekSettled_) seekFramesSince_ = true;
  if (current && segmentStart == seekSentNs_) {
    seekFrameIn_ = true;
    if (seekSettled_) {
      finishSeek();
      return;
    }
  }
  if (value_.isPlaying) notify();
}

void VideoPlayer::onEndOfStream() {
  value_.isCompleted = true;
  value_.isPlaying = false;
  value_.position = value_.duration;
  stopPoll();
  gst().element_set_state(pipeline_->playbin, GST_STATE_PAUSED);
  notify();
}

void VideoPlayer::onError(std::string description) {
  value_.errorDescription = description;
  value_.isPlaying = false;
  stopPoll();
  failPending(std::make_exception_ptr(VideoError("The video cannot be played: " + description)));
  notify();
}

void VideoPlayer::failPending(const std::exception_ptr& error) {
  if (pipeline_) pipeline_->disarmWatchdog();
  ++waitGeneration_;
  initializing_ = false;
  seekInFlight_ = false;
  seekSettled_ = false;
  seekFrameIn_ = false;
  seekFramesSince_ = false;
  nextSeek_.reset();
  value_.isSeeking = false;
  std::vector<async::Completer<void>> all;
  if (initialized_) all.push_back(std::move(*initialized_));
  initialized_.reset();
  for (auto& w : seekWaiters_) all.push_back(std::move(w));
  for (auto& w : nextSeekWaiters_) all.push_back(std::move(w));
  seekWaiters_.clear();
  nextSeekWaiters_.clear();
  for (auto& w : all) {
    if (!w.isCompleted()) w.completeError(error);
  }
}

void VideoPlayer::onPolledPosition(Microseconds pos) {
  if (disposed_ || !value_.isPlaying || value_.isSeeking) return;
  {
    auto clamped = std::min(pos, value_.duration);
    if (clamped != value_.position) {
      value_.position = clamped;
      notify();
    }
  }
}

void VideoPlayer::startPoll() {
  if (options_.positionPoll.count() <= 0 || !pipeline_->playbin) return;
  pipeline_->startPoll(options_.positionPoll);
}

void VideoPlayer::stopPoll() {
  if (pipeline_) pipeline_->stopPoll();
}

std::uint64_t VideoPlayer::addListener(std::function<void()> listener) {
  auto id = nextListener_++;
  listeners_.emplace_back(id, std::move(listener));
  return id;
}

std::uint64_t VideoPlayer::addFrameListener(std::function<void(const Frame&)> listener) {
  auto id = nextListener_++;
  frameListeners_.emplace_back(id, std::move(listener));
  return id;
}

void VideoPlayer::removeListener(std::uint64_t id) {
  std::erase_if(listeners_, [id](auto& l) { return l.first == id; });
  std::erase_if(frameListeners_, [id](auto& l) { return l.first == id; });
}

void VideoPlayer::notify() {
  for (auto& f : stillListening(listeners_)) {
    if (disposed_) return;
    f();
  }
}

void VideoPlayer::dispose() {
  if (disposed_) return;
  disposed_ = true;
  value_.isPlaying = false;
  stopPoll();
  listeners_.clear();
  frameListeners_.clear();
  failPending(std::make_exception_ptr(VideoError("The video player was released")));
  pipeline_.reset();
}

}  // namespace veltra::platform::video
