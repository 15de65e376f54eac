#include "veltra/platform/async/loop.h"
#include "veltra/platform/async/processors.h"

#include <fcntl.h>
#include <glib.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>

namespace veltra::platform::async {
namespace detail {

int runnableFromLoadavg(std::string_view text) {
  // "0.50 0.40 0.30 3/812 4711": the fourth field is running/total.
  std::size_t at = 0;
  for (int field = 0; field < 3; ++field) {
    at = text.find(' ', at);
    if (at == std::string_view::npos) return 0;
    ++at;
  }
  int running = 0;
  auto slash = text.find('/', at);
  if (slash == std::string_view::npos) return 0;
  auto [end, ec] = std::from_chars(text.data() + at, text.data() + slash, running);
  if (ec != std::errc() || end != text.data() + slash || running < 0) return 0;
  return running;
}

namespace {
// The number of threads ready to run on the whole machine, as the kernel counts it now; 0 when unknown.
int runnableThreads() {
  int fd = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[128];
  ssize_t n = ::read(fd, text, sizeof text);
  ::close(fd);
  if (n <= 0) return 0;
  return runnableFromLoadavg(std::string_view(text, static_cast<std::size_t>(n)));
}
}  // namespace

int usableProcessors() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    if (int n = CPU_COUNT(&allowed); n > 0) return n;
  }
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

bool handOffWatchPays() {
  static std::atomic<std::int64_t> nextLook{0};
  static std::atomic<bool> pays{true};
  // Looked up now and then by whichever thread comes first: the count follows the machine's load, which
  // changes far more slowly than hand-offs come.
  constexpr std::int64_t kEvery = std::chrono::nanoseconds(std::chrono::milliseconds(10)).count();
  std::int64_t now = std::chrono::nanoseconds(std::chrono::steady_clock::now().time_since_epoch()).count();
  std::int64_t next = nextLook.load(std::memory_order_relaxed);
  if (now >= next && nextLook.compare_exchange_strong(next, now + kEvery, std::memory_order_relaxed)) {
    int running = runnableThreads();
    // Threads ready anywhere on the machine against the processors we may use: a process pinned to two of many
    // has only those two to watch on.
    pays.store(running == 0 || running <= usableProcessors(), std::memory_order_relaxed);
  }
  return pays.load(std::memory_order_relaxed);
}

constexpr Duration kReplyWatch = std::chrono::milliseconds(3);

// A delivery queued on a loop: dropped unless it was taken to run.
class HeldDelivery {
 public:
  HeldDelivery() = default;
  explicit HeldDelivery(Delivery* delivery) : delivery_(delivery) {}
  HeldDelivery(HeldDelivery&& other) noexcept : delivery_(std::exchange(other.delivery_, nullptr)) {}
  HeldDelivery& operator=(HeldDelivery&& other) noexcept {
    if (this != &other) {
      reset();
      delivery_ = std::exchange(other.delivery_, nullptr);
    }
    return *this;
  }
  ~HeldDelivery() { reset(); }
  explicit operator bool() const { return delivery_ != nullptr; }
  Delivery* take() { return std::exchange(delivery_, nullptr); }

 private:
  void reset() noexcept {
    if (auto* d = std::exchange(delivery_, nullptr)) d->drop();
  }
  Delivery* delivery_ = nullptr;
};

// What another thread posted: a task, or a delivery.
struct Posted {
  Task task;
  HeldDelivery delivery;
};

struct ZonedTask {
  Task task;
  ZonePtr zone;
  HeldDelivery delivery{};
};

struct LoopSource;

struct LoopCore : std::enable_shared_from_this<LoopCore> {
  Loop* owner = nullptr;
  std::shared_ptr<Clock> clock;
  std::thread::id thread;
  bool closing = false;

  std::deque<ZonedTask> microtasks;
  std::deque<ZonedTask> tasks;

  struct TimerEntry {
    TimePoint due;
    ZonedTask task;
  };
  std::map<std::pair<TimePoint, TimerId>, TimerId> timerOrder;
  std::unordered_map<TimerId, TimerEntry> timers;
  TimerId nextTimer = 1;

  // What other threads touch, on lines of its own apart from what only the loop's thread does.
  alignas(64) mutable std::mutex inboxMutex;
  bool inboxClosed = false;
  std::atomic<int> expectedPosts{0};
  GMainContext* context = nullptr;  // guarded by inboxMutex
  std::deque<Posted> inbox;
  std::condition_variable inboxSignal;
  // !inbox.empty(), readable without the mutex. Alone on its line: the loop watches it while a reply is on its
  // way, and a poster writes it once.
  alignas(64) std::atomic<bool> inboxReady{false};
  char inboxReadyLine[63] = {};
  LoopSource* source = nullptr;

  bool inboxEmpty() const {
    std::lock_guard lock(inboxMutex);
    return inbox.empty();
  }

  // What is refused is destroyed by the caller, after the lock is let go: a dropped delivery may run anything.
  bool post(Posted posted) {
    std::lock_guard lock(inboxMutex);
    if (inboxClosed) return false;
    inbox.push_back(std::move(posted));
    inboxReady.store(true, std::memory_order_release);
    inboxSignal.notify_all();
    if (context) g_main_context_wakeup(context);
    return true;
  }

  void run(ZonedTask& t) {
    Zone::Enter enter(t.zone ? t.zone : Zone::root());
    try {
      if (t.delivery) {
        t.delivery.take()->run();
      } else {
        t.task();
      }
    } catch (...) {
      Zone::current()->reportError(std::current_exception());
    }
  }

  std::optional<TimePoint> nextTimerDue() const {
    if (timerOrder.empty()) return std::nullopt;
    return timerOrder.begin()->first.first;
  }

  bool timerDue() const {
    auto due = nextTimerDue();
    return due && *due <= clock->now();
  }

  bool hasReadyWork() const { return !microtasks.empty() || !tasks.empty() || timerDue() || !inboxEmpty(); }

  // A reply is on its way: watch the inbox rather than sleep through the time it takes. Longer than a worker
  // watches for its next job: a reply is certain to come, and a transaction's job or commit of a hundred rows
  // takes a millisecond or two, after which a thread that slept is woken late on a busy machine.
  bool awaitExpectedPost() const {
    if (expectedPosts.load(std::memory_order_acquire) <= 0) return false;
    return spinUntil([this] { return inboxReady.load(std::memory_order_acquire); }, kReplyWatch);
  }

  void drainMicrotasks() {
    while (!microtasks.empty()) {
      ZonedTask t = std::move(microtasks.front());
      microtasks.pop_front();
      run(t);
    }
  }

  bool runOneTask() {
    // Without the flag nothing was posted, or a post is under way and is taken next time.
    if (inboxReady.load(std::memory_order_acquire)) {
      std::lock_guard lock(inboxMutex);
      while (!inbox.empty()) {
        tasks.push_back({std::move(inbox.front().task), Zone::root(), std::move(inbox.front().delivery)});
        inbox.pop_front();
      }
      inboxReady.store(false, std::memory_order_release);
    }
    if (timerDue()) {
      auto it = timerOrder.begin();
      TimerId id = it->second;
      timerOrder.erase(it);
      auto node = timers.extract(id);
      ZonedTask t = std::move(node.mapped().task);
      run(t);
      return true;
    }
    if (!tasks.empty()) {
      ZonedTask t = std::move(tasks.front());
      tasks.pop_front();
      run(t);
      return true;
    }
    return false;
  }
};

struct LoopSource {
  GSource base;
  LoopCore* core;
};

}  // namespace detail

namespace {
thread_local Loop* currentLoop = nullptr;

gboolean sourcePrepare(GSource* source, gint* timeout) {
  auto* core = reinterpret_cast<detail::LoopSource*>(source)->core;
  if (core->hasReadyWork()) {
    *timeout = 0;
    return TRUE;
  }
  auto due = core->nextTimerDue();
  if (!due) {
    *timeout = -1;
  } else {
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(*due - core->clock->now()).count();
    *timeout = static_cast<gint>(std::max<long long>(0, std::min<long long>(ms, G_MAXINT)));
  }
  return FALSE;
}

gboolean sourceCheck(GSource* source) {
  return reinterpret_cast<detail::LoopSource*>(source)->core->hasReadyWork();
}

gboolean sourceDispatch(GSource* source, GSourceFunc, gpointer) {
  auto* core = reinterpret_cast<detail::LoopSource*>(source)->core;
  // Run a bounded slice so that other sources (input, drawing, other windows' loops) get their turn.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(8);
  while ((core->owner->runOnce() || core->awaitExpectedPost()) && std::chrono::steady_clock::now() < until) {
  }
  return G_SOURCE_CONTINUE;
}

GSourceFuncs loopSourceFuncs = {sourcePrepare, sourceCheck, sourceDispatch, nullptr, nullptr, nullptr};

}  // namespace

bool LoopRef::schedule(Task task, ZonePtr zone) const {
  auto core = core_.lock();
  if (!core || core->closing) return false;
  if (std::this_thread::get_id() == core->thread) {
    core->microtasks.push_back({std::move(task), std::move(zone)});
    return true;
  }
  return core->post({[task = std::move(task), zone = std::move(zone)]() mutable {
    Zone::Enter enter(zone);
    task();
  }, {}});
}

Loop* LoopRef::get() const {
  auto core = core_.lock();
  return core ? core->owner : nullptr;
}

bool LoopRef::post(Task task) const {
  auto core = core_.lock();
  return core && core->post({std::move(task), {}});
}

void LoopRef::expectPost() const {
  if (auto core = core_.lock()) core->expectedPosts.fetch_add(1, std::memory_order_acq_rel);
}

bool LoopRef::postExpected(Task task) const {
  auto core = core_.lock();
  if (!core) return false;
  bool posted = core->post({std::move(task), {}});
  core->expectedPosts.fetch_sub(1, std::memory_order_acq_rel);
  return posted;
}

bool LoopRef::postExpected(Delivery& delivery) const {
  // Read before the delivery is queued: from then on the loop may reuse it, and this handle with it.
  auto core = core_.lock();
  if (!core) {
    delivery.drop();
    return false;
  }
  bool posted = core->post({{}, detail::HeldDelivery(&delivery)});
  core->expectedPosts.fetch_sub(1, std::memory_order_acq_rel);
  return posted;
}

Loop::Loop(std::shared_ptr<Clock> clock) : core_(std::make_shared<detail::LoopCore>()) {
  core_->owner = this;
  core_->clock = clock ? std::move(clock) : std::make_shared<SteadyClock>();
  core_->thread = std::this_thread::get_id();
  if (!currentLoop) currentLoop = this;
}

Loop::~Loop() {
  detach();
  {
    std::lock_guard lock(core_->inboxMutex);
    core_->inboxClosed = true;
  }
  {
    // The scope ends before the loop stops being current below, or leaving it would make the gone loop current again.
    Scope scope(*this);
    core_->closing = true;
    // Dropping queued work may run destructors that queue more; those are dropped at once.
    for (int round = 0; round < 64; ++round) {
      auto micro = std::move(core_->microtasks);
      auto tasks = std::move(core_->tasks);
      auto timers = std::move(core_->timers);
      core_->timerOrder.clear();
      std::deque<detail::Posted> inbox;
      {
        std::lock_guard lock(core_->inboxMutex);
        inbox.swap(core_->inbox);
      }
      bool empty = micro.empty() && tasks.empty() && timers.empty() && inbox.empty();
      micro.clear();
      tasks.clear();
      timers.clear();
      inbox.clear();
      if (empty) break;
    }
  }
  core_->owner = nullptr;
  if (currentLoop == this) currentLoop = nullptr;
}

Loop& Loop::current() {
  if (!currentLoop) throw std::logic_error("no event loop is current on this thread");
  return *currentLoop;
}

Loop* Loop::currentOrNull() { return currentLoop; }

Loop* Loop::fromCore(detail::LoopCore* core) { return core ? core->owner : nullptr; }

Loop::Scope::Scope(Loop& loop) : previous_(currentLoop) { currentLoop = &loop; }
Loop::Scope::~Scope() { currentLoop = previous_; }

LoopRef Loop::ref() const {
  LoopRef r;
  r.core_ = core_;
  return r;
}

bool Loop::isOwnThread() const { return std::this_thread::get_id() == core_->thread; }
bool Loop::isReferredBy(const LoopRef& ref) const {
  return !ref.core_.owner_before(core_) && !core_.owner_before(ref.core_);
}
void Loop::expectPost() { core_->expectedPosts.fetch_add(1, std::memory_order_acq_rel); }
const Clock& Loop::clock() const { return *core_->clock; }
TimePoint Loop::now() const { return core_->clock->now(); }

void Loop::scheduleMicrotask(Task task) {
  if (core_->closing) return;
  core_->microtasks.push_back({std::move(task), Zone::current()});
}

void Loop::scheduleTask(Task task) {
  if (core_->closing) return;
  core_->tasks.push_back({std::move(task), Zone::current()});
}

TimerId Loop::addTimer(Duration delay, Task task) {
  if (core_->closing) return 0;
  if (delay < Duration::zero()) delay = Duration::zero();
  TimerId id = core_->nextTimer++;
  TimePoint due = core_->clock->now() + delay;
  core_->timers.emplace(id, detail::LoopCore::TimerEntry{due, {std::move(task), Zone::current()}});
  core_->timerOrder.emplace(std::make_pair(due, id), id);
  return id;
}

void Loop::cancelTimer(TimerId id) {
  auto it = core_->timers.find(id);
  if (it == core_->timers.end()) return;
  core_->timerOrder.erase({it->second.due, id});
  auto node = core_->timers.extract(it);  // the task is destroyed after the maps are consistent
}

bool Loop::timerActive(TimerId id) const { return core_->timers.count(id) != 0; }

std::size_t Loop::pendingTimers() const { return core_->timers.size(); }
bool Loop::expectingPosts() const { return core_->expectedPosts.load(std::memory_order_acquire) > 0; }

bool Loop::runOnce() {
  Scope scope(*this);
  bool ran = false;
  if (!core_->microtasks.empty()) {
    core_->drainMicrotasks();
    ran = true;
  }
  if (core_->runOneTask()) {
    core_->drainMicrotasks();
    ran = true;
  }
  return ran;
}

void Loop::runUntilIdle() {
  while (runOnce()) {
  }
}

void Loop::advance(Duration d) {
  auto* fake = dynamic_cast<FakeClock*>(core_->clock.get());
  runUntilIdle();
  if (!fake) return;
  TimePoint target = fake->now() + d;
  for (;;) {
    auto due = core_->nextTimerDue();
    if (!due || *due > target) break;
    if (*due > fake->now()) fake->set(*due);
    runUntilIdle();
  }
  fake->set(target);
  runUntilIdle();
}

void Loop::runUntil(const std::function<bool()>& pred, Duration timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (runOnce()) continue;
    auto wakeAt = deadline;
    if (!core_->clock->isFake()) {
      if (auto due = core_->nextTimerDue()) {
        auto realDue = std::chrono::steady_clock::now() + (*due - core_->clock->now());
        if (realDue < wakeAt) wakeAt = realDue;
      }
    }
    if (core_->awaitExpectedPost()) continue;
    {
      std::unique_lock lock(core_->inboxMutex);
      core_->inboxSignal.wait_until(lock, wakeAt, [&] { return !core_->inbox.empty(); });
    }
    if (std::chrono::steady_clock::now() >= deadline && !core_->hasReadyWork() && !pred()) {
      throw TimeoutError("the awaited work did not finish in time");
    }
  }
}

void Loop::attach(GMainContext* context) {
  if (core_->source) return;
  GSource* source = g_source_new(&loopSourceFuncs, sizeof(detail::LoopSource));
  reinterpret_cast<detail::LoopSource*>(source)->core = core_.get();
  g_source_set_name(source, "veltra-loop");
  g_source_attach(source, context);
  core_->source = reinterpret_cast<detail::LoopSource*>(source);
  std::lock_guard lock(core_->inboxMutex);
  core_->context = context ? context : g_main_context_default();
}

void Loop::detach() {
  if (!core_->source) return;
  {
    std::lock_guard lock(core_->inboxMutex);
    core_->context = nullptr;
  }
  GSource* source = &core_->source->base;
  g_source_destroy(source);
  g_source_unref(source);
  core_->source = nullptr;
}

}  // namespace veltra::platform::async
