#include "veltra/platform/async/timer.h"

#include "veltra/platform/async/future.h"

namespace veltra::platform::async {

struct Timer::State {
  LoopRef loop;
  ZonePtr zone;
  TimerId id = 0;
  bool active = true;
  bool periodic = false;
  Duration period{};
  int ticks = 0;
  std::function<void()> once;
  std::function<void(Timer&)> repeat;
};

Timer Timer::run(Duration delay, std::function<void()> callback) {
  auto s = std::make_shared<State>();
  s->loop = Loop::current().ref();
  s->zone = Zone::current();
  s->period = delay;
  s->once = std::move(callback);
  Loop& loop = Loop::current();
  s->id = loop.addTimer(delay, [s] {
    if (!s->active) return;
    s->active = false;
    ++s->ticks;
    auto cb = std::move(s->once);
    s->once = nullptr;
    cb();
  });
  return Timer(s);
}

Timer Timer::periodic(Duration period, std::function<void(Timer&)> callback) {
  auto s = std::make_shared<State>();
  s->loop = Loop::current().ref();
  s->zone = Zone::current();
  s->period = period;
  s->periodic = true;
  s->repeat = std::move(callback);
  // The pending loop entry holds the state strongly; each tick re-arms with a fresh entry.
  struct Tick {
    static void arm(const std::shared_ptr<State>& st) {
      Loop* loop = st->loop.get();
      if (!loop || !st->active) return;
      Zone::Enter enter(st->zone);
      st->id = loop->addTimer(st->period, [st] {
        if (!st->active) return;
        ++st->ticks;
        arm(st);
        Timer handle(st);
        auto cb = st->repeat;
        cb(handle);
      });
    }
  };
  Tick::arm(s);
  return Timer(s);
}

void Timer::cancel() {
  if (!state_ || !state_->active) return;
  state_->active = false;
  if (Loop* loop = state_->loop.get()) loop->cancelTimer(state_->id);
  state_->once = nullptr;
  state_->repeat = nullptr;
}

bool Timer::isActive() const { return state_ && state_->active; }
int Timer::tick() const { return state_ ? state_->ticks : 0; }

Future<void> delay(Duration d) {
  Completer<void> c;
  Timer::run(d, [c]() mutable { c.complete(); });
  return c.future();
}

Future<void> whenAll(std::vector<Future<void>> futures) {
  std::exception_ptr first;
  for (auto& f : futures) {
    try {
      co_await f;
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

}  // namespace veltra::platform::async
