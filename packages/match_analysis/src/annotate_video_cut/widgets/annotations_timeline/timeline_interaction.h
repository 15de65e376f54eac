#pragma once
// What the timeline's pointer and text input do to its scene, without a toolkit: wheel and trackpad zoom and pan,
// the quiet-period write of the zoom into the editor's settings, the zoom field's text, the rows pager's label and
// the overview strip's click.

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "annotate_video_cut/models/pause_edit.h"
#include "annotate_video_cut/widgets/annotations_timeline/timeline_scene.h"
#include "veltra/platform/async/loop.h"
#include "veltra/platform/async/timer.h"

namespace veltra::platform::ui {
class FrameClock;
}

namespace veltra::match_analysis::annotate {

// A wheel or smooth-scroll step in pixels. Mouse wheels report notches: one notch counts as this many pixels, so a
// notch with Control zooms by exp(-50 / 300), about 0.85.
inline constexpr double kTimelinePixelsPerScrollUnit = 50;
inline constexpr int kTimelineZoomWriteBackMs = 400;

struct TimelineScroll {
  double dx = 0;
  double dy = 0;
  bool control = false;
  bool meta = false;
  bool shift = false;
};

class TimelinePointerZoomPan {
 public:
  // `anchorAtPointer`: zoom about the pointer (ruler, tracks) or about the middle of the track area (overview).
  TimelinePointerZoomPan(TimelineScene& scene, bool anchorAtPointer) : scene_(scene), anchorAtPointer_(anchorAtPointer) {}

  // Whether the scroll was taken; one not taken reaches the enclosing scrolled list.
  bool onScroll(double x, const TimelineScroll& scroll);
  void onPinchStart() { lastScale_ = 1.0; }
  void onPinchUpdate(double x, double scale, double panDx = 0, double panDy = 0);

 private:
  double anchorX(double x) const { return anchorAtPointer_ ? x : scene_.width() / 2; }

  TimelineScene& scene_;
  bool anchorAtPointer_;
  double lastScale_ = 1.0;
};

// Writes the scene's zoom back into the editor's settings once it has been quiet for 400 ms, and applies zooms
// that come from the settings without writing them back again.
class TimelineZoomWriteBack : public std::enable_shared_from_this<TimelineZoomWriteBack> {
 public:
  static std::shared_ptr<TimelineZoomWriteBack> create(TimelineScene& scene,
                                                      std::shared_ptr<platform::ui::FrameClock> clock,
                                                      double zoom, std::function<void(double)> write);
  ~TimelineZoomWriteBack();
  void onZoomConfigured(double zoom);
  // Drops a pending write.
  void dispose();
  double lastZoom() const { return lastZoom_; }

 private:
  TimelineZoomWriteBack(TimelineScene& scene, std::shared_ptr<platform::ui::FrameClock> clock, double zoom,
                        std::function<void(double)> write);
  void onSceneChanged();

  TimelineScene& scene_;
  std::shared_ptr<platform::ui::FrameClock> clock_;
  std::function<void(double)> write_;
  double lastZoom_;
  int listener_ = 0;
  std::uint64_t pending_ = 0;
  bool disposed_ = false;
};

// The zoom field of the settings: digits only, shown as a whole percentage and " %".
class TimelineZoomField {
 public:
  TimelineZoomField(double zoom, std::function<void(double)> send);

  const std::string& text() const { return text_; }
  int caret() const { return caret_; }
  // Text typed or pasted by the user, with the caret where the toolkit left it.
  void userChanged(std::string_view text, int caret);
  void magnify() { updateZoom(10); }
  void reduce() { updateZoom(-10); }
  // The settings' zoom changed.
  void zoomConfigured(double zoom);

  static std::string formatText(std::string_view text);
  // The digits as a number; none without digits. Very long runs of digits stop at a billion.
  static std::optional<long long> parsePercentage(std::string_view text);

 private:
  void onTextChanged(std::string_view text);
  void updateZoom(std::optional<long long> step);

  std::function<void(double)> send_;
  std::string text_;
  int caret_ = 0;
  bool programmaticChange_ = false;
};

// Where a dragged pause may go: back to the end of the stored pause before it and forward to the start of the one
// after it (unbounded when none); pauses overlapping it are ignored.
struct PauseRoom {
  double lower;
  std::optional<double> upper;
};
PauseRoom pauseRoomAround(const CutTimeline& stored, const TimelinePause& pause);

// A chip drag in progress: the pause as it was, the pointer's time at the start, and whether its end is dragged.
struct PauseDrag {
  TimelinePauseRef pause;
  double grabTime;
  bool resizing;
};
// The pause shown while dragged by `delta` seconds, how the others move, and the readout above the tracks.
struct PauseDragStep {
  TimelinePauseRef preview;
  PauseRemap othersRemap;
  TimelineReadout readout;
};
inline constexpr double kMinimumPauseSeconds = 0.1;
PauseDragStep pauseDragStep(const TimelineScene& scene, const PauseDrag& drag, double delta);
// Whether a pause dragged from `from` to `to` changes any time once the edit is placed among the other stored
// pauses: a drag that lands back where it started, or closer than the timeline's epsilon, changes nothing.
bool pauseDragChangesTimes(const CutTimeline& stored, const TimelinePause& from, const TimelinePause& to);

// The pointer's cursor over the ruler: sideways over a trim tab or a pause chip's end zone, a hand over the rest
// of a chip, the plain arrow elsewhere.
enum class RulerCursor { basic, columnResize, click };
RulerCursor rulerCursorAt(const TimelineRulerGeometry& ruler, Vec2 point);

// Showing the moving trim edge's frame seeks the video: at most once every 60 ms of the loop's clock, and the last
// position always shows at most 60 ms after the drag stops.
class TrimFrameThrottle {
 public:
  static constexpr std::chrono::milliseconds kInterval{60};
  explicit TrimFrameThrottle(std::function<void()> show) : show_(std::move(show)) {}
  ~TrimFrameThrottle() { cancel(); }
  TrimFrameThrottle(const TrimFrameThrottle&) = delete;
  TrimFrameThrottle& operator=(const TrimFrameThrottle&) = delete;

  void request();
  // The drag ended: nothing pending, and the next drag starts afresh.
  void cancel();

 private:
  void showNow();

  std::function<void()> show_;
  std::optional<platform::async::TimePoint> lastShown_;
  platform::async::Timer pending_;
};

// An item of the timeline as rows and reorders see it: its id and whether it is a group.
struct TimelineItemKey {
  std::int64_t id;
  bool group;
  bool operator==(const TimelineItemKey&) const = default;
};
// The place a row dropped from `oldIndex` to `newIndex` (as the list reports it) takes among all current items,
// pause annotations (which have no row) included: right before the item whose row now holds the drop place, or
// last; none when the row stays where it was.
std::optional<std::int64_t> timelineReorderIndex(const std::vector<TimelineItemKey>& rows,
                                                 const std::vector<TimelineItemKey>& visibleItems,
                                                 std::int64_t oldIndex, std::int64_t newIndex);

// The playhead between the playback's value changes, which come only every so often while it plays: it moves on with
// the clock from the last value, never more than kMaxLeadUs past it, so a player that stalls does not leave it
// running ahead.
class TimelinePlayheadMotion {
 public:
  static constexpr std::int64_t kMaxLeadUs = 300'000;
  void onValue(std::chrono::microseconds position, bool playing, std::int64_t nowUs) {
    position_ = position;
    playing_ = playing;
    since_ = nowUs;
  }
  bool playing() const { return playing_; }
  std::chrono::microseconds at(std::int64_t nowUs) const {
    if (!playing_) return position_;
    auto lead = std::clamp<std::int64_t>(nowUs - since_, 0, kMaxLeadUs);
    return position_ + std::chrono::microseconds(lead);
  }

 private:
  std::chrono::microseconds position_{0};
  bool playing_ = false;
  std::int64_t since_ = 0;
};

// "0", "All 5", or "3–10 / 50".
std::string timelineRowsPagerLabel(int total, int visible, double scrollOffset, double rowHeight, bool portuguese);

// The anchor time a click at x on the overview strip centres the view on.
double timelineOverviewTimeAt(const CutTimeline& timeline, double x, double stripWidth);

}  // namespace veltra::match_analysis::annotate
