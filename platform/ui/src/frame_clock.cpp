#include "veltra/platform/ui/frame_clock.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace veltra::platform::ui {
namespace {

struct TickData {
  std::function<bool(std::int64_t)> tick;
};

struct PostFrameData {
  std::function<void()> callback;
  gulong handler = 0;
  GdkFrameClock* clock = nullptr;
};

struct TimeoutData {
  std::function<void()> callback;
};

// Weak reference to a widget: GObject clears it when the widget is finalised.
class WidgetClock final : public FrameClock {
 public:
  explicit WidgetClock(GtkWidget* widget) : widget_(widget) {
    g_object_add_weak_pointer(G_OBJECT(widget_), reinterpret_cast<gpointer*>(&widget_));
  }
  ~WidgetClock() override {
    for (auto [id, source] : timeouts_) g_source_remove(source);
    if (widget_) {
      for (auto [id, tick] : ticks_) gtk_widget_remove_tick_callback(widget_, tick);
      g_object_remove_weak_pointer(G_OBJECT(widget_), reinterpret_cast<gpointer*>(&widget_));
    }
  }

  std::int64_t nowUs() const override {
    if (widget_) {
      if (GdkFrameClock* clock = gtk_widget_get_frame_clock(widget_)) return gdk_frame_clock_get_frame_time(clock);
    }
    return g_get_monotonic_time();
  }

  TickId addTick(std::function<bool(std::int64_t)> tick) override {
    if (!widget_) return 0;
    auto* data = new TickData{std::move(tick)};
    TickId id = next_++;
    guint handle = gtk_widget_add_tick_callback(
        widget_,
        [](GtkWidget*, GdkFrameClock* clock, gpointer p) -> gboolean {
          auto* d = static_cast<TickData*>(p);
          return d->tick(gdk_frame_clock_get_frame_time(clock)) ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
        },
        data, [](gpointer p) { delete static_cast<TickData*>(p); });
    ticks_.emplace_back(id, handle);
    return id;
  }

  void removeTick(TickId id) override {
    auto it = std::find_if(ticks_.begin(), ticks_.end(), [&](auto& e) { return e.first == id; });
    if (it == ticks_.end()) return;
    if (widget_) gtk_widget_remove_tick_callback(widget_, it->second);
    ticks_.erase(it);
  }

  void addPostFrameCallback(std::function<void()> callback) override {
    GdkFrameClock* clock = widget_ ? gtk_widget_get_frame_clock(widget_) : nullptr;
    if (!clock) {
      // Not shown yet: run when the main loop is next idle, after pending drawing.
      auto* data = new TimeoutData{std::move(callback)};
      g_idle_add_full(
          GDK_PRIORITY_REDRAW + 10,
          [](gpointer p) -> gboolean {
            static_cast<TimeoutData*>(p)->callback();
            return G_SOURCE_REMOVE;
          },
          data, [](gpointer p) { delete static_cast<TimeoutData*>(p); });
      return;
    }
    auto* data = new PostFrameData{std::move(callback), 0, clock};
    // The handler owns its data: freed when it runs, or with the clock when its window goes before painting.
    data->handler = g_signal_connect_data(
        clock, "after-paint", G_CALLBACK(+[](GdkFrameClock* c, gpointer p) {
          auto* d = static_cast<PostFrameData*>(p);
          auto callback = std::move(d->callback);
          g_signal_handler_disconnect(c, d->handler);
          callback();
        }),
        data, +[](gpointer p, GClosure*) { delete static_cast<PostFrameData*>(p); }, GConnectFlags(0));
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
  }

  TimeoutId addTimeout(int ms, std::function<void()> callback) override {
    TimeoutId id = next_++;
    struct Data {
      WidgetClock* self;
      TimeoutId id;
      std::function<void()> callback;
    };
    auto* data = new Data{this, id, std::move(callback)};
    guint source = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(std::max(ms, 0)),
        [](gpointer p) -> gboolean {
          auto* d = static_cast<Data*>(p);
          d->self->timeouts_.erase(d->id);
          d->callback();
          return G_SOURCE_REMOVE;
        },
        data, [](gpointer p) { delete static_cast<Data*>(p); });
    timeouts_[id] = source;
    return id;
  }

  void removeTimeout(TimeoutId id) override {
    auto it = timeouts_.find(id);
    if (it == timeouts_.end()) return;
    g_source_remove(it->second);
    timeouts_.erase(it);
  }

 private:
  GtkWidget* widget_;
  TickId next_ = 1;
  std::vector<std::pair<TickId, guint>> ticks_;
  std::map<TimeoutId, guint> timeouts_;
};

}  // namespace

std::shared_ptr<FrameClock> widgetFrameClock(GtkWidget* widget) { return std::make_shared<WidgetClock>(widget); }

TickId FakeFrameClock::addTick(std::function<bool(std::int64_t)> tick) {
  TickId id = next_++;
  ticks_[id] = std::move(tick);
  return id;
}

void FakeFrameClock::removeTick(TickId id) { ticks_.erase(id); }

void FakeFrameClock::addPostFrameCallback(std::function<void()> callback) { postFrame_.push_back(std::move(callback)); }

TimeoutId FakeFrameClock::addTimeout(int ms, std::function<void()> callback) {
  TimeoutId id = next_++;
  timeouts_[id] = {now_ + std::int64_t{std::max(ms, 0)} * 1000, std::move(callback)};
  return id;
}

void FakeFrameClock::removeTimeout(TimeoutId id) { timeouts_.erase(id); }

void FakeFrameClock::frame(std::int64_t to) {
  now_ = to;
  // Callbacks may add or remove ticks: walk over a copy of the ids.
  std::vector<TickId> ids;
  for (auto& [id, tick] : ticks_) ids.push_back(id);
  for (TickId id : ids) {
    auto it = ticks_.find(id);
    if (it == ticks_.end()) continue;
    auto tick = it->second;
    if (!tick(now_)) ticks_.erase(id);
  }
  auto callbacks = std::move(postFrame_);
  postFrame_.clear();
  for (auto& callback : callbacks) callback();
  for (;;) {
    auto due = std::min_element(timeouts_.begin(), timeouts_.end(),
                                [](auto& a, auto& b) { return a.second.first < b.second.first; });
    if (due == timeouts_.end() || due->second.first > now_) break;
    auto callback = std::move(due->second.second);
    timeouts_.erase(due);
    callback();
  }
}

void FakeFrameClock::advance(int ms) {
  std::int64_t end = now_ + std::int64_t{ms} * 1000;
  do {
    frame(std::min(now_ + kFrameUs, end));
  } while (now_ < end);
}

}  // namespace veltra::platform::ui
