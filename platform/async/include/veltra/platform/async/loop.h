#pragma once
// One event loop per window. Microtasks (continuations, stream deliveries) are drained before the next task
// (timers, I/O results, posts from other threads). Several loops may share one thread; the current loop is
// the one dispatching, or the one made current with Loop::Scope.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>

#include "veltra/platform/async/zone.h"

typedef struct _GMainContext GMainContext;

namespace veltra::platform::async {

using Duration = std::chrono::steady_clock::duration;
using TimePoint = std::chrono::steady_clock::time_point;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimePoint now() const = 0;
  // True for a clock that only moves when told (timers then fire through Loop::advance).
  virtual bool isFake() const { return false; }
};

class SteadyClock final : public Clock {
 public:
  TimePoint now() const override { return std::chrono::steady_clock::now(); }
};

class FakeClock final : public Clock {
 public:
  TimePoint now() const override { return now_; }
  bool isFake() const override { return true; }
  void set(TimePoint t) { now_ = t; }
  void advance(Duration d) { now_ += d; }

 private:
  TimePoint now_{};
};

class TimeoutError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Loop;
namespace detail {
struct LoopCore;
}

using Task = std::function<void()>;
using TimerId = std::uint64_t;

// How long a worker that may get its next job soon (a caller answering a reply with its next statement) watches
// its queue before it blocks: a sleep and wake-up costs more than the wait. A small read or commit on a file in
// memory takes a few hundred microseconds, and waking a thread that slept through it costs 50-100 more on a busy
// machine. A loop expecting a worker's reply watches longer (3 ms, in loop.cpp): that reply is certain to come.
// The watch never yields: on a busy machine a yield hands the processor to another thread for a whole time slice.
inline constexpr Duration kHandOffSpin = std::chrono::microseconds(500);

namespace detail {
inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

// Whether a watch pays now: not while the machine has more threads ready to run than processors, when a
// watching thread only takes a processor from the one it waits for (and loses its own for a whole time slice);
// a sleeping thread is then woken sooner than a watching one gets its turn again.
bool handOffWatchPays();
// The number of threads ready to run in the text of /proc/loadavg; 0 when the text does not give it.
int runnableFromLoadavg(std::string_view text);
}  // namespace detail

// Watches `ready` for up to `budget`; true as soon as it holds, false when the time ran out (or at once when
// watching does not pay).
template <class Ready>
bool spinUntil(Ready ready, Duration budget = kHandOffSpin) {
  if (!detail::handOffWatchPays()) return ready();
  auto until = std::chrono::steady_clock::now() + budget;
  for (unsigned i = 1;; ++i) {
    if (ready()) return true;
    detail::cpuRelax();
    if (i % 16 == 0 && std::chrono::steady_clock::now() >= until) return ready();
  }
}

// Work another thread hands to a loop with nothing allocated on the way: the sender owns the object and keeps it
// alive until the loop calls exactly one of run() (on the loop's thread) or drop() (when the loop is gone before it
// ran; on whichever thread finds that out). Either may free or reuse the object.
class Delivery {
 public:
  virtual void run() = 0;
  virtual void drop() noexcept = 0;

 protected:
  ~Delivery() = default;
};

// A weak handle on a loop that outlives it safely: work handed to a gone loop is dropped.
class LoopRef {
 public:
  LoopRef() = default;
  // Queues a microtask when called on the loop's thread, otherwise posts a task thread-safely.
  // The task runs in the zone given. Returns false (and drops the task) when the loop is gone.
  bool schedule(Task task, ZonePtr zone) const;
  bool post(Task task) const;
  // A post announced ahead (a reply another thread will send soon): while one is outstanding the idle loop
  // watches its queue briefly before it sleeps. Each expectPost() is matched by one postExpected().
  void expectPost() const;
  bool postExpected(Task task) const;
  // The same for a delivery; false when the loop is gone (the delivery is then dropped). Nothing of this handle
  // is read once the delivery is queued, so it may live in the delivery.
  bool postExpected(Delivery& delivery) const;
  bool alive() const { return !core_.expired(); }
  // The loop itself, or null when gone; use only on the loop's own thread.
  Loop* get() const;
  bool operator==(const LoopRef& other) const { return !core_.owner_before(other.core_) && !other.core_.owner_before(core_); }

 private:
  friend class Loop;
  std::weak_ptr<detail::LoopCore> core_;
};

class Loop {
 public:
  explicit Loop(std::shared_ptr<Clock> clock = nullptr);
  ~Loop();
  Loop(const Loop&) = delete;
  Loop& operator=(const Loop&) = delete;

  // The loop code on this thread runs in; throws std::logic_error when there is none.
  static Loop& current();
  static Loop* currentOrNull();
  static Loop* fromCore(detail::LoopCore* core);

  class Scope {
   public:
    explicit Scope(Loop& loop);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    Loop* previous_;
  };

  // Queueing; the task runs in the zone current at the time of the call.
  void scheduleMicrotask(Task task);
  void scheduleTask(Task task);
  TimerId addTimer(Duration delay, Task task);
  void cancelTimer(TimerId id);
  bool timerActive(TimerId id) const;

  // Thread-safe: hands a task to the loop from any thread.
  void post(Task task) const { ref().post(std::move(task)); }
  LoopRef ref() const;

  bool isOwnThread() const;
  // Whether `ref` is a handle on this loop; no reference count is touched.
  bool isReferredBy(const LoopRef& ref) const;
  // On the loop's own thread: what expectPost() on a handle does, without taking hold of the loop.
  void expectPost();
  const Clock& clock() const;
  TimePoint now() const;

  // Runs one round: every microtask, then at most one task, a due timer or a post, then microtasks again.
  // Returns whether anything ran.
  bool runOnce();
  // Runs until nothing is ready (timers that are not due yet are left).
  void runUntilIdle();
  // Moves a fake clock forward, firing the timers due on the way in order (no-op on a real clock but idle runs).
  void advance(Duration d);
  // Runs until pred() holds, waiting for posts and real timers; throws TimeoutError after `timeout` of real time.
  void runUntil(const std::function<bool()>& pred, Duration timeout = std::chrono::seconds(10));

  // Drives the loop from a GLib main context (the GTK thread's default when null).
  void attach(GMainContext* context = nullptr);
  void detach();

  std::size_t pendingTimers() const;
  // Whether a reply announced through expectPost() has not arrived yet: an idle loop that expects one is waiting,
  // not done.
  bool expectingPosts() const;

 private:
  std::shared_ptr<detail::LoopCore> core_;
};

}  // namespace veltra::platform::async
