#include "veltra/platform/process/process.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

#include "veltra/platform/async/worker.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::platform::process {

namespace {

logging::Logger& processLog() {
  static logging::Logger logger("Process");
  return logger;
}

std::string inQuotes(const std::string& name) { return "\"" + name + "\""; }

std::string describe(Duration d) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  return std::to_string(ms) + " ms";
}

// The length of a valid UTF-8 sequence at the start of `s`, 0 when it is invalid, -1 when it is cut short.
int sequenceLength(std::string_view s) {
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = b(0);
  if (c < 0x80) return 1;
  int n;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;  // overlong
    if (c == 0xED) hi = 0x9F;  // surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;  // past U+10FFFF
  } else {
    return 0;
  }
  for (int i = 1; i < n; ++i) {
    if (static_cast<std::size_t>(i) >= s.size()) return -1;
    unsigned char x = b(i);
    if (x < (i == 1 ? lo : 0x80) || x > (i == 1 ? hi : 0xBF)) return 0;
  }
  return n;
}

}  // namespace

std::string toValidUtf8(std::string_view bytes, bool cutAtEnd) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    int n = sequenceLength(bytes.substr(i));
    if (n > 0) {
      out.append(bytes.substr(i, n));
      i += n;
    } else if (n < 0 && cutAtEnd) {
      break;
    } else {
      out.append("\xEF\xBF\xBD");
      ++i;
    }
  }
  return out;
}

// ---- cancellation ----

struct Cancellation::State {
  std::mutex mutex;
  bool cancelled = false;
  std::uint64_t next = 1;
  std::map<std::uint64_t, std::function<void()>> listeners;

  // The id of the listener, or 0 when the token is cancelled already (the listener is not kept).
  std::uint64_t add(std::function<void()> f) {
    std::lock_guard lock(mutex);
    if (cancelled) return 0;
    auto id = next++;
    listeners.emplace(id, std::move(f));
    return id;
  }
  void remove(std::uint64_t id) {
    std::function<void()> gone;
    std::lock_guard lock(mutex);
    auto it = listeners.find(id);
    if (it == listeners.end()) return;
    gone = std::move(it->second);
    listeners.erase(it);
  }
};

Cancellation::Cancellation() : state_(std::make_shared<State>()) {}

void Cancellation::cancel() {
  std::map<std::uint64_t, std::function<void()>> listeners;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->cancelled) return;
    state_->cancelled = true;
    listeners.swap(state_->listeners);
  }
  for (auto& [id, f] : listeners) f();
}

bool Cancellation::isCancelled() const {
  std::lock_guard lock(state_->mutex);
  return state_->cancelled;
}

// ---- the process thread ----

namespace {

struct Run;

// What belongs to the loop that started a run: only touched there.
struct LoopSide {
  async::Completer<ProcessResult> done;
  async::ZonePtr zone;
  std::function<void(const std::string&)> onOutputLine;
  std::function<void(const std::string&)> onErrorLine;
};

// One thread with its own GLib context runs every child's I/O, so a child never waits on the loop and the loop
// never waits on a child.
class Host {
 public:
  Host() : context_(g_main_context_new()), mainLoop_(g_main_loop_new(context_, FALSE)) {
    worker_ = std::make_unique<async::Worker>("process");
    worker_->post([this] {
      g_main_context_push_thread_default(context_);
      g_main_loop_run(mainLoop_);
      g_main_context_pop_thread_default(context_);
    });
  }
  ~Host();

  static Host& instance() {
    static Host host;
    return host;
  }

  void invoke(std::function<void()> f) {
    auto* job = new std::function<void()>(std::move(f));
    g_main_context_invoke_full(
        context_, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        job, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }

  GMainContext* context() const { return context_; }

  // On the process thread.
  void adopt(const std::shared_ptr<Run>& run) { live_.insert(run); }
  void release(const std::shared_ptr<Run>& run) { live_.erase(run); }

 private:
  GMainContext* context_;
  GMainLoop* mainLoop_;
  std::set<std::shared_ptr<Run>> live_;
  std::unique_ptr<async::Worker> worker_;
};

enum class Stop { none, timeout, cancel };

// The largest pipe an unprivileged process may ask for; the kernel's own default limit when it cannot be read.
std::size_t pipeMaxSize() {
  static const std::size_t limit = [] {
    std::size_t v = 1024 * 1024;
    if (FILE* f = std::fopen("/proc/sys/fs/pipe-max-size", "r")) {
      unsigned long read = 0;
      if (std::fscanf(f, "%lu", &read) == 1 && read > 0) v = read;
      std::fclose(f);
    }
    return v;
  }();
  return limit;
}

// The writing end of a child's standard input, written on a thread of its own so that a child slow to read never
// blocks the loop or the process thread. Its jobs hold it; the descriptor is known once the child has started.
struct InputPipe : std::enable_shared_from_this<InputPipe> {
  std::string name;
  std::mutex mutex;
  std::condition_variable settledSignal;
  bool settled = false;
  bool closed = false;
  int fd = -1;
  std::unique_ptr<async::Worker> writer = std::make_unique<async::Worker>("process-input");

  ~InputPipe() {
    writer.reset();
    if (fd >= 0) ::close(fd);
  }

  // From the process thread: the descriptor, or -1 when the child did not start.
  void settle(int descriptor) {
    std::lock_guard lock(mutex);
    if (settled) {
      if (descriptor >= 0) ::close(descriptor);
      return;
    }
    settled = true;
    fd = descriptor;
    settledSignal.notify_all();
  }

  // On the writer thread.
  int waitForDescriptor() {
    std::unique_lock lock(mutex);
    settledSignal.wait(lock, [&] { return settled; });
    return closed ? -1 : fd;
  }

  void write(const std::string& bytes) {
    int target = waitForDescriptor();
    if (target < 0) {
      throw ProcessError("The input of " + inQuotes(name) + (closed ? " is closed" : " is not open: it did not start"));
    }
    // A write to a pipe nobody reads raises SIGPIPE: kept pending on this thread and taken back below, so the
    // process never sees it and the write reports EPIPE instead.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(target, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      int cause = errno;
      if (cause == EPIPE) {
        timespec zero{0, 0};
        sigtimedwait(&pipeSignal, nullptr, &zero);
      }
      throw ProcessError("Could not write to " + inQuotes(name) + ": " + std::strerror(cause));
    }
  }

  void close() {
    std::lock_guard lock(mutex);
    closed = true;
    if (fd >= 0) ::close(std::exchange(fd, -1));
  }
};

struct StreamState {
  int fd = -1;  // our reading end, closed with the run
  std::size_t limit = 0;
  bool isOutput = true;
  bool wantLines = false;
  std::string kept;
  bool truncated = false;
  bool eof = false;
  std::string line;
  bool lineCut = false;
  std::vector<char> buffer;
  GSource* watch = nullptr;
};

struct Run : std::enable_shared_from_this<Run> {
  // Fixed before the run reaches the process thread.
  std::string name;
  std::vector<std::string> argv;
  std::optional<Duration> timeout;
  bool binaryOutput = false;
  std::optional<std::string> workingDirectory;
  std::map<std::string, std::optional<std::string>> environment;
  async::LoopRef loop;
  std::shared_ptr<LoopSide> side;  // handed back to the loop with the outcome
  std::shared_ptr<Cancellation::State> cancellation;
  std::uint64_t cancellationId = 0;
  std::shared_ptr<InputPipe> input;
  std::size_t inputPipeBytes = 0;

  // The process thread's.
  bool started = false;
  GSource* timer = nullptr;
  GSource* grace = nullptr;
  pid_t pid = 0;
  StreamState out;
  StreamState err;
  bool exited = false;
  bool finished = false;
  Stop stop = Stop::none;
  std::optional<std::string> startError;
  ProcessResult result;

  ~Run() {
    for (int fd : {out.fd, err.fd}) {
      if (fd >= 0) ::close(fd);
    }
  }

  void begin();
  void watch(StreamState& s);
  void consume(StreamState& s, std::string_view chunk);
  void endStream(StreamState& s);
  void stopReading();
  void onExit(int waitStatus);
  void requestStop(Stop why);
  void killAll();
  void maybeFinish();
  void finish();
  void postLines(bool output, std::vector<std::string> lines);
  GSource* addTimer(Duration d, void (*fire)(Run&));
};

Host::~Host() {
  // Children still running at exit are stopped, with whatever they started.
  invoke([this] {
    auto live = live_;
    for (auto& run : live) run->requestStop(Stop::cancel);
    g_main_loop_quit(mainLoop_);
  });
  worker_.reset();
  live_.clear();
  g_main_loop_unref(mainLoop_);
  g_main_context_unref(context_);
}

// What the child needs between its start and the program's, all made ready beforehand: until it runs the program
// it shares our memory while the thread that started it waits, so it makes system calls only (no allocation, no
// locks, nothing the sanitizers watch).
struct ChildPlan {
  const char* path = nullptr;
  char* const* argv = nullptr;
  char* const* envp = nullptr;
  const char* folder = nullptr;
  int fds[3] = {-1, -1, -1};  // become 0, 1 and 2; each is above 2
  pid_t parent = 0;
  std::uint64_t mask = 0;  // the starting thread's signal mask, given back just before the program runs
  int maxFd = 0;
  // Set by the child when it could not run the program.
  int failure = 0;
  bool failedInFolder = false;
};

// The kernel's form of a signal action, as far as it is read here: the handler comes first on every layout.
struct KernelSigaction {
  void* handler = nullptr;
  unsigned long rest[3] = {0, 0, 0};
};

__attribute__((no_sanitize("address", "undefined"))) int childMain(void* data) {
  auto* plan = static_cast<ChildPlan*>(data);
  // Its own process group, so a kill reaches what the child starts too; and it dies with the thread that started
  // it, unless that is gone already.
  syscall(SYS_setpgid, 0, 0);
  syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
  if (syscall(SYS_getppid) != plan->parent) syscall(SYS_exit, 127);
  for (int i = 0; i < 3; ++i) syscall(SYS_dup3, plan->fds[i], i, 0);
  if (plan->folder && syscall(SYS_chdir, plan->folder) != 0) {
    plan->failure = errno;
    plan->failedInFolder = true;
    syscall(SYS_exit, 127);
  }
  if (syscall(SYS_close_range, 3, ~0U, 0) != 0) {
    for (int fd = 3; fd < plan->maxFd; ++fd) syscall(SYS_close, fd);
  }
  // The handlers are ours and would run in our memory: back to the defaults before any signal comes through.
  for (int sig = 1; sig <= 64; ++sig) {
    if (sig == SIGKILL || sig == SIGSTOP) continue;
    KernelSigaction old;
    if (syscall(SYS_rt_sigaction, sig, nullptr, &old, 8) != 0) continue;
    if (old.handler != reinterpret_cast<void*>(SIG_DFL) && old.handler != reinterpret_cast<void*>(SIG_IGN)) {
      KernelSigaction byDefault;
      syscall(SYS_rt_sigaction, sig, &byDefault, nullptr, 8);
    }
  }
  syscall(SYS_rt_sigprocmask, SIG_SETMASK, &plan->mask, nullptr, 8);
  syscall(SYS_execve, plan->path, plan->argv, plan->envp);
  plan->failure = errno;
  syscall(SYS_exit, 127);
  return 127;
}

// Starts the child as a vfork does: it shares our memory until it runs the program, so nothing of this process is
// copied (a fork copies a large process's page tables, then both sides pay for each page written until the exec).
// Only the process thread spawns, so one stack serves every child. The pid, or -1 with errno set.
pid_t spawnChild(ChildPlan& plan) {
  constexpr std::size_t kStackBytes = 64 * 1024;
  static void* const stack =
      mmap(nullptr, kStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) return -1;
  // Nothing is handled in the child before its handlers are reset.
  std::uint64_t all = ~std::uint64_t{0};
  syscall(SYS_rt_sigprocmask, SIG_SETMASK, &all, &plan.mask, 8);
  pid_t pid = clone(childMain, static_cast<char*>(stack) + kStackBytes, CLONE_VM | CLONE_VFORK | SIGCHLD, &plan);
  int cause = errno;
  syscall(SYS_rt_sigprocmask, SIG_SETMASK, &plan.mask, nullptr, 8);
  errno = cause;
  return pid;
}

// A descriptor that closes itself.
struct OwnedFd {
  int fd = -1;
  OwnedFd() = default;
  explicit OwnedFd(int f) : fd(f) {}
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd() {
    if (fd >= 0) ::close(fd);
  }
  int release() { return std::exchange(fd, -1); }
};

// The same descriptor above 2, so that placing the child's three never overwrites one of the others.
void liftAboveStandard(OwnedFd& f) {
  if (f.fd < 0 || f.fd > 2) return;
  OwnedFd low(f.release());
  f.fd = fcntl(low.fd, F_DUPFD_CLOEXEC, 3);
}

bool makePipe(OwnedFd& readEnd, OwnedFd& writeEnd) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  readEnd.fd = ends[0];
  writeEnd.fd = ends[1];
  liftAboveStandard(readEnd);
  liftAboveStandard(writeEnd);
  return readEnd.fd >= 0 && writeEnd.fd >= 0;
}

int openFilesLimit() {
  long limit = sysconf(_SC_OPEN_MAX);
  return static_cast<int>(std::clamp<long>(limit, 256, 65536));
}

void Run::begin() {
  if (cancellation && cancellationId == 0 && stop == Stop::none) stop = Stop::cancel;
  if (stop != Stop::none) {
    finish();
    return;
  }
  auto refuse = [&](const std::string& why) {
    startError = "Could not start " + inQuotes(name) + ": " + why;
    exited = out.eof = err.eof = true;
    finish();
  };
  OwnedFd outRead, outWrite, errRead, errWrite, inRead, inWrite;
  bool ready = makePipe(outRead, outWrite) && makePipe(errRead, errWrite);
  if (ready && input) {
    ready = makePipe(inRead, inWrite);
  } else if (ready) {
    inRead.fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    liftAboveStandard(inRead);
    ready = inRead.fd >= 0;
  }
  if (!ready) {
    refuse(std::strerror(errno));
    return;
  }
  gchar** env = g_get_environ();
  for (auto& [key, value] : environment) {
    env = value ? g_environ_setenv(env, key.c_str(), value->c_str(), TRUE) : g_environ_unsetenv(env, key.c_str());
  }
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  ChildPlan plan;
  plan.path = argv.front().c_str();
  plan.argv = args.data();
  plan.envp = env;
  plan.folder = workingDirectory ? workingDirectory->c_str() : nullptr;
  plan.fds[0] = inRead.fd;
  plan.fds[1] = outWrite.fd;
  plan.fds[2] = errWrite.fd;
  plan.parent = getpid();
  plan.maxFd = openFilesLimit();
  pid_t spawned = spawnChild(plan);
  int cause = errno;
  g_strfreev(env);
  if (spawned < 0) {
    refuse(std::strerror(cause));
    return;
  }
  if (plan.failure != 0) {
    // It has ended already, and nothing else waits for it.
    while (waitpid(spawned, nullptr, 0) < 0 && errno == EINTR) {
    }
    refuse(plan.failedInFolder ? "cannot enter " + *workingDirectory + ": " + std::strerror(plan.failure)
                               : std::strerror(plan.failure));
    return;
  }
  pid = spawned;
  started = true;
  Host::instance().adopt(shared_from_this());
  if (input) {
    // Blocking, for the writer thread; closing it is the child's end of input.
    int own = inWrite.release();
    if (inputPipeBytes > 0) {
      // The same cap whoever runs us, so that a privileged run behaves as a user's does.
      std::size_t bytes = std::min(inputPipeBytes, pipeMaxSize());
      if (bytes > 64 * 1024) fcntl(own, F_SETPIPE_SZ, static_cast<int>(bytes));
    }
    input->settle(own);
  }
  out.fd = outRead.release();
  err.fd = errRead.release();
  watch(out);
  watch(err);
  GSource* ending = g_child_watch_source_new(pid);
  g_source_set_callback(
      ending, G_SOURCE_FUNC(+[](GPid, gint status, gpointer data) {
        (*static_cast<std::shared_ptr<Run>*>(data))->onExit(status);
      }),
      new std::shared_ptr<Run>(shared_from_this()), [](gpointer data) { delete static_cast<std::shared_ptr<Run>*>(data); });
  g_source_attach(ending, Host::instance().context());
  g_source_unref(ending);
  if (timeout) {
    timer = addTimer(*timeout, [](Run& r) {
      r.timer = nullptr;
      r.requestStop(Stop::timeout);
    });
  }
}

GSource* Run::addTimer(Duration d, void (*fire)(Run&)) {
  auto ms = std::max<long long>(0, std::chrono::ceil<std::chrono::milliseconds>(d).count());
  GSource* source = g_timeout_source_new(static_cast<guint>(std::min<long long>(ms, G_MAXUINT)));
  struct Data {
    std::shared_ptr<Run> run;
    void (*fire)(Run&);
  };
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        auto* d = static_cast<Data*>(data);
        d->fire(*d->run);
        return G_SOURCE_REMOVE;
      },
      new Data{shared_from_this(), fire}, [](gpointer data) { delete static_cast<Data*>(data); });
  g_source_attach(source, Host::instance().context());
  g_source_unref(source);  // the context keeps it until it fires or is destroyed
  return source;
}

struct WatchData {
  std::shared_ptr<Run> run;
  StreamState* stream;
};

// Each wake-up reads what the pipe holds until it would block, rather than one read per turn of the thread.
void Run::watch(StreamState& s) {
  int fd = s.fd;
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  s.buffer.resize(std::clamp<std::size_t>(s.limit / 4, 64 * 1024, 1024 * 1024));
  // A pipe holds 64 KiB: a larger one lets a child that writes much hand it over in fewer wake-ups.
  if (s.buffer.size() > 64 * 1024) fcntl(fd, F_SETPIPE_SZ, static_cast<int>(s.buffer.size()));
  s.watch = g_unix_fd_source_new(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR));
  g_source_set_callback(
      s.watch, G_SOURCE_FUNC(+[](gint fd, GIOCondition, gpointer data) -> gboolean {
        auto* d = static_cast<WatchData*>(data);
        auto run = d->run;
        StreamState& st = *d->stream;
        // Bounded, so that other children get their turn.
        for (int i = 0; i < 64; ++i) {
          ssize_t n = ::read(fd, st.buffer.data(), st.buffer.size());
          if (n > 0) {
            run->consume(st, std::string_view(st.buffer.data(), static_cast<std::size_t>(n)));
            continue;
          }
          if (n < 0 && errno == EINTR) continue;
          if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return G_SOURCE_CONTINUE;
          // The end, or a broken pipe: either way nothing more comes.
          g_source_unref(std::exchange(st.watch, nullptr));
          run->endStream(st);
          return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;
      }),
      new WatchData{shared_from_this(), &s}, [](gpointer data) { delete static_cast<WatchData*>(data); });
  g_source_attach(s.watch, Host::instance().context());
}

void Run::stopReading() {
  for (auto* s : {&out, &err}) {
    if (!s->watch) continue;
    GSource* w = std::exchange(s->watch, nullptr);
    g_source_destroy(w);
    g_source_unref(w);
    endStream(*s);
  }
}

void Run::endStream(StreamState& s) {
  s.eof = true;
  if (s.wantLines && (!s.line.empty() || s.lineCut)) {
    postLines(s.isOutput, {toValidUtf8(s.line, true)});
    s.line.clear();
  }
  maybeFinish();
}

void Run::consume(StreamState& s, std::string_view chunk) {
  if (s.kept.size() < s.limit) {
    auto room = s.limit - s.kept.size();
    s.kept.append(chunk.substr(0, room));
    if (chunk.size() > room) s.truncated = true;
  } else {
    s.truncated = true;
  }
  if (s.wantLines) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
      auto nl = chunk.find('\n', start);
      auto piece = chunk.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
      if (!s.lineCut) {
        auto room = s.limit > s.line.size() ? s.limit - s.line.size() : 0;
        s.line.append(piece.substr(0, room));
        if (piece.size() > room) s.lineCut = true;
      }
      if (nl == std::string_view::npos) break;
      if (!s.line.empty() && s.line.back() == '\r') s.line.pop_back();
      lines.push_back(toValidUtf8(s.line, s.lineCut));
      s.line.clear();
      s.lineCut = false;
      start = nl + 1;
    }
    if (!lines.empty()) postLines(s.isOutput, std::move(lines));
  }
}

void Run::postLines(bool output, std::vector<std::string> lines) {
  loop.post([side = side, output, lines = std::move(lines)] {
    async::Zone::Enter enter(side->zone);
    auto& f = output ? side->onOutputLine : side->onErrorLine;
    for (auto& l : lines) {
      if (f) f(l);
    }
  });
}

void Run::onExit(int waitStatus) {
  exited = true;
  if (WIFEXITED(waitStatus)) {
    result.exitCode = WEXITSTATUS(waitStatus);
  } else if (WIFSIGNALED(waitStatus)) {
    result.signal = WTERMSIG(waitStatus);
  }
  if (stop != Stop::none) {
    // Killed: its pipes may still be held open by something it started; what was read is enough.
    stopReading();
  } else if (!out.eof || !err.eof) {
    // It ended but something it started still holds its output: give that a moment, then stop it too.
    grace = addTimer(std::chrono::seconds(2), [](Run& r) {
      r.grace = nullptr;
      r.killAll();
      r.stopReading();
    });
  }
  maybeFinish();
}

void Run::killAll() {
  if (pid <= 0) return;
  kill(-pid, SIGKILL);
  if (!exited) kill(pid, SIGKILL);
}

void Run::requestStop(Stop why) {
  if (finished || exited || stop != Stop::none) return;
  stop = why;
  if (started) killAll();
}

void Run::maybeFinish() {
  if (!finished && exited && out.eof && err.eof) finish();
}

void Run::finish() {
  finished = true;
  if (input) input->settle(-1);
  if (timer) g_source_destroy(std::exchange(timer, nullptr));
  if (grace) g_source_destroy(std::exchange(grace, nullptr));
  if (cancellation && cancellationId) cancellation->remove(cancellationId);
  result.standardOutput = binaryOutput ? std::move(out.kept) : toValidUtf8(out.kept, out.truncated);
  result.standardError = toValidUtf8(err.kept, err.truncated);
  result.outputTruncated = out.truncated;
  result.errorTruncated = err.truncated;
  std::exception_ptr error;
  if (startError) {
    error = std::make_exception_ptr(ProcessStartError(*startError));
  } else if (stop == Stop::cancel) {
    error = std::make_exception_ptr(ProcessCancelledError("The run of " + inQuotes(name) + " was cancelled"));
  } else if (stop == Stop::timeout) {
    error = std::make_exception_ptr(ProcessTimeoutError(
        inQuotes(name) + " did not finish within " + describe(*timeout) + " and was stopped", result));
  }
  loop.post([side = std::move(side), error, result = std::move(result)]() mutable {
    async::Zone::Enter enter(side->zone);
    if (error) {
      side->done.completeError(error);
    } else {
      side->done.complete(std::move(result));
    }
  });
  Host::instance().release(shared_from_this());
}

}  // namespace

struct RunningProcess::Control {
  std::weak_ptr<Run> run;
  std::shared_ptr<InputPipe> input;
  // The last handle gone: nobody can write any more, so the child reads its end instead of waiting for ever.
  ~Control() {
    if (input) input->writer->post([input = input] { input->close(); });
  }
};

Future<void> RunningProcess::writeInput(std::shared_ptr<const std::string> bytes) const {
  if (!control_ || !control_->input) {
    async::Completer<void> refused;
    refused.completeException(ProcessError("The process has no piped input"));
    return refused.future();
  }
  return control_->input->writer->run([input = control_->input, bytes = std::move(bytes)] { input->write(*bytes); });
}

Future<void> RunningProcess::closeInput() const {
  if (!control_ || !control_->input) {
    async::Completer<void> done;
    done.complete();
    return done.future();
  }
  return control_->input->writer->run([input = control_->input] { input->close(); });
}

void RunningProcess::cancel() const {
  if (!control_) return;
  std::weak_ptr<Run> weak = control_->run;
  Host::instance().invoke([weak] {
    if (auto run = weak.lock()) run->requestStop(Stop::cancel);
  });
}

// ---- programs ----

Program Program::find(std::string name) {
  std::string target = name;
  return locate(std::move(name), target);
}

Program Program::locate(std::string name, const std::string& target) {
  std::optional<std::string> path;
  if (target.find('/') != std::string::npos) {
    if (g_path_is_absolute(target.c_str()) && g_file_test(target.c_str(), G_FILE_TEST_IS_EXECUTABLE) &&
        !g_file_test(target.c_str(), G_FILE_TEST_IS_DIR)) {
      path = target;
    }
  } else if (!target.empty()) {
    if (gchar* found = g_find_program_in_path(target.c_str())) {
      gchar* absolute = g_canonicalize_filename(found, nullptr);
      path = absolute;
      g_free(absolute);
      g_free(found);
    }
  }
  if (!path) {
    processLog().warning("The program " + inQuotes(name) + " was not found" +
                         (target != name ? " at " + target : std::string()) + ": what needs it will not work");
  }
  return Program(std::move(name), std::move(path));
}

RunningProcess Program::start(std::vector<std::string> arguments, RunOptions options) const {
  auto side = std::make_shared<LoopSide>();
  side->zone = async::Zone::current();
  side->onOutputLine = std::move(options.onOutputLine);
  side->onErrorLine = std::move(options.onErrorLine);
  auto future = side->done.future();
  auto refuse = [&](auto error) {
    side->done.completeException(std::move(error));
    return RunningProcess(future, nullptr);
  };
  if (!path_) {
    processLog().warning("Refused to run " + inQuotes(name_) + ": it was not found");
    return refuse(ProgramNotFoundError("The program " + inQuotes(name_) +
                                       " was not found; install it or set the path to it"));
  }
  for (auto& a : arguments) {
    // A C argument ends at its first NUL: what follows would be lost without a word.
    if (a.find('\0') != std::string::npos) {
      return refuse(ProcessStartError("An argument for " + inQuotes(name_) + " holds a NUL character"));
    }
  }
  auto run = std::make_shared<Run>();
  run->name = name_;
  run->argv.reserve(arguments.size() + 1);
  run->argv.push_back(*path_);
  for (auto& a : arguments) run->argv.push_back(std::move(a));
  run->timeout = options.timeout;
  run->binaryOutput = options.binaryOutput;
  run->workingDirectory = std::move(options.workingDirectory);
  run->environment = std::move(options.environment);
  run->loop = async::Loop::current().ref();
  run->side = side;
  run->out.limit = options.outputLimit;
  run->out.isOutput = true;
  run->out.wantLines = static_cast<bool>(side->onOutputLine);
  run->err.limit = options.errorLimit;
  run->err.isOutput = false;
  run->err.wantLines = static_cast<bool>(side->onErrorLine);
  auto control = std::make_shared<RunningProcess::Control>();
  control->run = run;
  if (options.pipedInput) {
    run->inputPipeBytes = options.inputPipeBytes;
    run->input = std::make_shared<InputPipe>();
    run->input->name = name_;
    control->input = run->input;
  }
  RunningProcess handle(future, control);
  if (options.cancellation) {
    run->cancellation = options.cancellation->state();
    run->cancellationId = run->cancellation->add([weak = std::weak_ptr<Run>(run)] {
      Host::instance().invoke([weak] {
        if (auto r = weak.lock()) r->requestStop(Stop::cancel);
      });
    });
  }
  Host::instance().invoke([run] { run->begin(); });
  return handle;
}

Programs::Programs(std::map<std::string, std::string> configured) : configured_(std::move(configured)) {}

const Program& Programs::get(const std::string& name) {
  auto it = found_.find(name);
  if (it != found_.end()) return it->second;
  auto configured = configured_.find(name);
  Program program = Program::locate(name, configured != configured_.end() ? configured->second : name);
  return found_.emplace(name, std::move(program)).first->second;
}

}  // namespace veltra::platform::process
