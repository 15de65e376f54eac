#include "annotate_video_cut/widgets/annotations_timeline/timeline_interaction.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "annotate_video_cut/utils/order_spacing.h"
#include "annotate_video_cut/widgets/annotations_timeline/timeline_time_format.h"
#include "veltra/platform/ui/frame_clock.h"

namespace veltra::match_analysis::annotate {

bool TimelinePointerZoomPan::onScroll(double x, const TimelineScroll& s) {
  if (!std::isfinite(s.dx) || !std::isfinite(s.dy) || !std::isfinite(x)) return false;
  if (s.control || s.meta) {
    scene_.zoomBy(std::exp(-s.dy / 300), anchorX(x));
    return true;
  }
  double amount;
  if (s.shift) {
    amount = s.dy;
  } else {
    if (!(std::fabs(s.dx) > std::fabs(s.dy))) return false;
    amount = s.dx;
  }
  if (amount == 0) return false;
  scene_.panBy(amount);
  return true;
}

void TimelinePointerZoomPan::onPinchUpdate(double x, double scale, double panDx, double panDy) {
  if (std::isfinite(scale) && scale != lastScale_ && lastScale_ > 0 && scale > 0) {
    scene_.zoomBy(scale / lastScale_, anchorX(x));
    lastScale_ = scale;
  }
  if (std::isfinite(panDx) && std::fabs(panDx) > std::fabs(panDy)) scene_.panBy(-panDx);
}

std::shared_ptr<TimelineZoomWriteBack> TimelineZoomWriteBack::create(TimelineScene& scene,
                                                                    std::shared_ptr<platform::ui::FrameClock> clock,
                                                                    double zoom, std::function<void(double)> write) {
  std::shared_ptr<TimelineZoomWriteBack> self(new TimelineZoomWriteBack(scene, std::move(clock), zoom, std::move(write)));
  std::weak_ptr<TimelineZoomWriteBack> weak = self;
  self->listener_ = scene.addListener([weak] {
    if (auto s = weak.lock()) s->onSceneChanged();
  });
  return self;
}

TimelineZoomWriteBack::TimelineZoomWriteBack(TimelineScene& scene, std::shared_ptr<platform::ui::FrameClock> clock,
                                             double zoom, std::function<void(double)> write)
    : scene_(scene), clock_(std::move(clock)), write_(std::move(write)), lastZoom_(zoom) {}

TimelineZoomWriteBack::~TimelineZoomWriteBack() { dispose(); }

void TimelineZoomWriteBack::dispose() {
  if (disposed_) return;
  disposed_ = true;
  if (pending_ && clock_) clock_->removeTimeout(pending_);
  pending_ = 0;
  if (listener_) scene_.removeListener(listener_);
  listener_ = 0;
}

void TimelineZoomWriteBack::onZoomConfigured(double zoom) {
  if (disposed_ || !std::isfinite(zoom) || std::fabs(zoom - lastZoom_) < 1e-6) return;
  lastZoom_ = zoom;
  scene_.setZoom(zoom);
}

void TimelineZoomWriteBack::onSceneChanged() {
  if (disposed_) return;
  double z = scene_.pixelsPerSecond() / kTimelinePixelsPerZoom;
  if (std::fabs(z - lastZoom_) < 1e-6) return;
  if (pending_ && clock_) clock_->removeTimeout(pending_);
  pending_ = 0;
  if (!clock_) return;
  std::weak_ptr<TimelineZoomWriteBack> weak = weak_from_this();
  pending_ = clock_->addTimeout(kTimelineZoomWriteBackMs, [weak] {
    auto self = weak.lock();
    if (!self || self->disposed_) return;
    self->pending_ = 0;
    self->lastZoom_ = self->scene_.pixelsPerSecond() / kTimelinePixelsPerZoom;
    if (self->write_) self->write_(self->lastZoom_);
  });
}

TimelineZoomField::TimelineZoomField(double zoom, std::function<void(double)> send) : send_(std::move(send)) {
  double percent = std::isfinite(zoom) ? std::clamp(zoom * 100, -1e15, 1e15) : 100;
  text_ = std::to_string(std::llround(percent)) + " %";
  caret_ = static_cast<int>(text_.size()) - 2;
}

std::string TimelineZoomField::formatText(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return digits + " %";
}

std::optional<long long> TimelineZoomField::parsePercentage(std::string_view text) {
  constexpr long long kMax = 1000000000;
  std::optional<long long> value;
  for (char c : text) {
    if (c < '0' || c > '9') continue;
    long long v = value.value_or(0);
    v = std::min(kMax, v * 10 + (c - '0'));
    value = v;
  }
  return value;
}

void TimelineZoomField::onTextChanged(std::string_view text) {
  std::string formatted = formatText(text);
  // The caret sits where the edit left it; filtering a character out moves it back over that character.
  int move = formatted.size() > text.size() ? 1 : formatted.size() < text.size() ? -1 : 0;
  int limit = std::max(0, static_cast<int>(formatted.size()) - 2);
  caret_ = std::clamp(caret_ + move, 0, limit);
  text_ = std::move(formatted);
  // The controller's change notice.
  if (programmaticChange_) {
    programmaticChange_ = false;
    return;
  }
  updateZoom(std::nullopt);
}

void TimelineZoomField::userChanged(std::string_view text, int caret) {
  caret_ = caret;
  onTextChanged(text);
}

void TimelineZoomField::updateZoom(std::optional<long long> step) {
  auto p = parsePercentage(text_);
  if (!p) return;
  long long value = *p + step.value_or(0);
  if (send_) send_(static_cast<double>(value) / 100);
}

void TimelineZoomField::zoomConfigured(double zoom) {
  if (!std::isfinite(zoom)) return;
  programmaticChange_ = true;
  onTextChanged(std::to_string(std::llround(std::clamp(zoom * 100, -1e15, 1e15))));
}

PauseRoom pauseRoomAround(const CutTimeline& stored, const TimelinePause& pause) {
  constexpr double eps = kTimelineEpsilon;
  PauseRoom room{0, std::nullopt};
  bool haveLower = false;
  for (const auto& p : stored.pauses()) {
    if (p->id() && p->id() == pause.id()) continue;
    double end = p->start() + p->duration();
    if (end <= pause.start() + eps) {
      if (!haveLower || end > room.lower) room.lower = end;
      haveLower = true;
    } else if (p->start() >= pause.end() - eps) {
      if (!room.upper || p->start() < *room.upper) room.upper = p->start();
    }
  }
  return room;
}

namespace {

Microseconds micros(double seconds) {
  return Microseconds(static_cast<long long>(std::llround(std::clamp(seconds, -9e12, 9e12) * 1e6)));
}

}  // namespace

PauseDragStep pauseDragStep(const TimelineScene& scene, const PauseDrag& drag, double delta) {
  if (!std::isfinite(delta)) delta = 0;
  const auto& p = *drag.pause;
  PauseDragStep step;
  if (drag.resizing) {
    double duration = std::max(kMinimumPauseSeconds, p.duration() + delta);
    auto edit = PauseEdit::update(micros(p.start()), micros(p.end()), micros(p.start()), micros(p.start() + duration));
    step.preview = p.copyWith(std::nullopt, duration);
    step.othersRemap = [edit](double t, bool isEnd) { return edit.remap(t, isEnd); };
    step.readout = {p.start() + duration,
                    TimelineTimeFormat::seconds(p.duration()) + " \u2192 " + TimelineTimeFormat::seconds(duration),
                    TimelineReadoutTone::freeze};
    return step;
  }
  auto room = pauseRoomAround(scene.stored(), p);
  double upper = std::max(room.lower, room.upper.value_or(std::numeric_limits<double>::infinity()));
  double start = std::clamp(p.start() + delta, room.lower, upper);
  step.preview = p.copyWith(start);
  // The in point's anchor time once the pause stands at its new place.
  auto moved = scene.stored().withPauses([&] {
    std::vector<TimelinePauseRef> list;
    for (const auto& other : scene.stored().pauses()) {
      if (!(other->id() && other->id() == p.id())) list.push_back(other);
    }
    list.push_back(step.preview);
    return list;
  }());
  double a = moved.anchorTimeOf(moved.inPoint());
  step.readout = {start,
                  TimelineTimeFormat::cutTimePrecise(p.start() - a) + " \u2192 " +
                      TimelineTimeFormat::cutTimePrecise(start - a),
                  TimelineReadoutTone::freeze};
  return step;
}

bool pauseDragChangesTimes(const CutTimeline& stored, const TimelinePause& from, const TimelinePause& to) {
  std::vector<TimelinePause> others;
  for (const auto& p : stored.pauses()) {
    if (!(p->id() && p->id() == from.id())) others.push_back(*p);
  }
  return PauseEdit::update(micros(from.start()), micros(from.end()), micros(to.start()), micros(to.end()), others)
      .changesTimes();
}

RulerCursor rulerCursorAt(const TimelineRulerGeometry& ruler, Vec2 point) {
  if (ruler.trimEdgeAt(point)) return RulerCursor::columnResize;
  if (auto hit = ruler.pauseAt(point)) return hit->atEnd ? RulerCursor::columnResize : RulerCursor::click;
  return RulerCursor::basic;
}

void TrimFrameThrottle::request() {
  pending_.cancel();
  auto now = platform::async::Loop::current().now();
  if (!lastShown_ || now - *lastShown_ >= kInterval) {
    showNow();
    return;
  }
  pending_ = platform::async::Timer::run(kInterval, [this] { showNow(); });
}

void TrimFrameThrottle::showNow() {
  lastShown_ = platform::async::Loop::current().now();
  if (show_) show_();
}

void TrimFrameThrottle::cancel() {
  pending_.cancel();
  lastShown_.reset();
}

std::optional<std::int64_t> timelineReorderIndex(const std::vector<TimelineItemKey>& rows,
                                                 const std::vector<TimelineItemKey>& visibleItems,
                                                 std::int64_t oldIndex, std::int64_t newIndex) {
  auto count = static_cast<std::int64_t>(rows.size());
  if (oldIndex < 0 || oldIndex >= count) return std::nullopt;
  auto target = TimelineDropIndex::of(oldIndex < newIndex ? newIndex - 1 : newIndex, count, oldIndex);
  if (!target) return std::nullopt;
  const auto& moved = rows[static_cast<std::size_t>(oldIndex)];
  std::vector<TimelineItemKey> remaining, others;
  for (const auto& r : rows) {
    if (!(r == moved)) remaining.push_back(r);
  }
  for (const auto& v : visibleItems) {
    if (!(v == moved)) others.push_back(v);
  }
  if (*target < static_cast<std::int64_t>(remaining.size())) {
    const auto& at = remaining[static_cast<std::size_t>(*target)];
    auto it = std::find(others.begin(), others.end(), at);
    if (it != others.end()) return static_cast<std::int64_t>(it - others.begin());
  }
  return static_cast<std::int64_t>(others.size());
}

std::string timelineRowsPagerLabel(int total, int visible, double offset, double rowHeight, bool portuguese) {
  if (total <= 0) return "0";
  if (visible >= total) return (portuguese ? "Todas " : "All ") + std::to_string(total);
  double rows = rowHeight > 0 && std::isfinite(offset) ? offset / rowHeight : 0;
  long long first = std::llround(std::clamp(rows, -1e9, 1e9));
  long long last = std::clamp<long long>(visible + first, 0, total);
  return std::to_string(first + 1) + "\u2013" + std::to_string(last) + " / " + std::to_string(total);
}

double timelineOverviewTimeAt(const CutTimeline& timeline, double x, double stripWidth) {
  if (!(stripWidth > 0) || !std::isfinite(x)) return timeline.anchorTimeOf(0);
  return timeline.anchorTimeOf(x / stripWidth * timeline.videoEnd());
}

}  // namespace veltra::match_analysis::annotate
