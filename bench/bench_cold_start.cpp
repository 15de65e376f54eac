// The start: the runner from its start to its window's first painted frame and to the first screen a user can act on,
// beside a bare GTK 3 program of the same size (bare_window.cpp) that draws a page of the same widgets (a title, a
// text field, a button), started the same way in the same run. A second reference draws the same page through the
// toolkit's C++ bindings (bare_gtkmm_window.cpp), which the runner must load too: the part of the gap that is the
// bindings' and the C++ library's load. The bare C program stays the measure (ratio).
// - NewServer: a new X server per start, the server ready before the clock starts;
// - KeptServer: one X server kept running for every start, its first client's start untimed.
// ColdStart rows time the first frame; FirstScreen rows time the first usable screen (for the runner the sign-in, PIN,
// offline or home page, never the splash) and also give each side's first frame in the same start.
// Both sides run with the same environment: one session bus for the run, one scratch data, config and cache folder
// (warmed by one untimed start of each side), no accessibility bus, settings in memory. The first frame is the
// first damage of the program's top-level window once it is mapped, seen through the X server's damage extension;
// the first screen is a line the program writes on VELTRA_FIRST_SCREEN_FD once that page has drawn and its main loop
// is free again to take keys. The memory is the program's resident set at the moment timed, and the part of it no
// other process shares.
// The programs can be replaced to measure older builds: VELTRA_COLD_START_RUNNER, VELTRA_COLD_START_BARE,
// VELTRA_COLD_START_BARE_BINDINGS.
// ratio: the bare program's time over ours (1 = as fast); bindings_ratio: the bindings program's time over ours;
// rss_ratio: our resident set over the bare program's.
//
// One command: build/release/bench/bench_cold_start --benchmark_repetitions=3

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

std::string programPath(const char* variable, const char* built) {
  const char* given = std::getenv(variable);
  return given && *given ? given : built;
}

std::string runnerPath() { return programPath("VELTRA_COLD_START_RUNNER", VELTRA_COLD_START_RUNNER_BUILT); }
std::string barePath() { return programPath("VELTRA_COLD_START_BARE", VELTRA_COLD_START_BARE_BUILT); }
std::string bareBindingsPath() {
  return programPath("VELTRA_COLD_START_BARE_BINDINGS", VELTRA_COLD_START_BARE_BINDINGS_BUILT);
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// An X server of its own, ready when the constructor returns.
class XServer {
 public:
  XServer() {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      int devnull = open("/dev/null", O_RDWR);
      dup2(devnull, 1);
      dup2(devnull, 2);
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
             "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) throw std::runtime_error("Xvfb did not start");
    name_ = ":" + number;
  }
  ~XServer() { stop(pid_); }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

struct Environment {
  std::string folder;
  int serial = 0;
  Environment() {
    char pattern[] = "/tmp/veltra-cold-start-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
    folder = pattern;
  }
  ~Environment() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

Environment& environment() {
  static Environment e;
  return e;
}

struct Start {
  double seconds = 0;       // to what was timed: the first frame, or the first screen
  double frameSeconds = 0;  // to the first frame
  double rssMiB = 0;
  double privateMiB = 0;
};

// The resident set and its part that is the program's own (pages no other process shares), in MiB.
std::pair<double, double> residentMiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  long rss = 0, own = 0;
  while (in >> key) {
    long kib = 0;
    if (key == "Rss:" || key == "Private_Clean:" || key == "Private_Dirty:") {
      in >> kib;
      (key == "Rss:" ? rss : own) += kib;
    }
    std::getline(in, key);
  }
  return {rss / 1024.0, own / 1024.0};
}

// Windows the program creates and destroys at once, or input-only ones, refuse a damage record: not ours to mind.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

// Starts the program on the display and waits for its top-level window's first painted frame, and with `screen` also
// for its first usable screen.
Start startOnce(const std::string& display, const std::string& program, bool screen = false) {
  XSetErrorHandler(ignoreXError);
  Display* x = XOpenDisplay(display.c_str());
  if (!x) throw std::runtime_error("cannot open " + display);
  int damageEvent = 0, damageError = 0;
  if (!XDamageQueryExtension(x, &damageEvent, &damageError)) throw std::runtime_error("no damage extension");
  Window root = DefaultRootWindow(x);
  XSelectInput(x, root, SubstructureNotifyMask);
  XSync(x, False);

  Environment& env = environment();
  // Each start registers under an id of its own, so that a start never hands over to one still leaving the bus.
  std::string id = "org.veltra.coldstart.s" + std::to_string(++env.serial);
  int notices[2] = {-1, -1};
  if (screen && pipe2(notices, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  auto t0 = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    if (screen) {
      int fd = dup(notices[1]);  // without close-on-exec
      setenv("VELTRA_FIRST_SCREEN_FD", std::to_string(fd).c_str(), 1);
    }
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    setenv("DISPLAY", display.c_str(), 1);
    setenv("VELTRA_APPLICATION_ID", id.c_str(), 1);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::vector<Window> created;
  std::optional<Window> mapped;
  std::vector<std::pair<Window, Damage>> damages;
  std::optional<Clock::time_point> painted, usable;
  if (screen) close(notices[1]);
  while (!painted || (screen && !usable)) {
    if (Clock::now() - t0 > std::chrono::seconds(30)) {
      stop(pid);
      XCloseDisplay(x);
      if (screen) close(notices[0]);
      throw std::runtime_error(program + (painted ? " showed no usable screen in 30 s" : " showed no frame in 30 s"));
    }
    if (!XPending(x)) {
      pollfd p[2] = {{ConnectionNumber(x), POLLIN, 0}, {notices[0], POLLIN, 0}};
      poll(p, screen && !usable ? 2 : 1, 100);
      if (screen && !usable && (p[1].revents & POLLIN)) {
        char line[16];
        if (read(notices[0], line, sizeof line) > 0) usable = Clock::now();
      }
      continue;
    }
    XEvent e;
    XNextEvent(x, &e);
    if (e.type == CreateNotify && e.xcreatewindow.parent == root && !e.xcreatewindow.override_redirect) {
      damages.emplace_back(e.xcreatewindow.window, XDamageCreate(x, e.xcreatewindow.window, XDamageReportNonEmpty));
    } else if (e.type == MapNotify && e.xmap.event == root && !e.xmap.override_redirect && !mapped) {
      mapped = e.xmap.window;
    } else if (e.type == damageEvent + XDamageNotify) {
      auto* d = reinterpret_cast<XDamageNotifyEvent*>(&e);
      XDamageSubtract(x, d->damage, None, None);
      if (mapped && d->drawable == *mapped && !painted) painted = Clock::now();
    }
  }
  Start start;
  start.frameSeconds = std::chrono::duration<double>(*painted - t0).count();
  start.seconds = screen ? std::chrono::duration<double>(std::max(*usable, *painted) - t0).count() : start.frameSeconds;
  std::tie(start.rssMiB, start.privateMiB) = residentMiB(pid);
  if (screen) close(notices[0]);
  stop(pid);
  XCloseDisplay(x);
  return start;
}

void prepareEnvironment() {
  static bool done = false;
  if (done) return;
  done = true;
  Environment& env = environment();
  for (const char* sub : {"data", "config", "cache"}) fs::create_directories(env.folder + "/" + sub);
  setenv("XDG_DATA_HOME", (env.folder + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (env.folder + "/config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (env.folder + "/cache").c_str(), 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  setenv("GSETTINGS_BACKEND", "memory", 1);
  // One warm start of each side: caches (fonts, icons) filled as on any start after the first.
  XServer server;
  startOnce(server.name(), barePath(), true);
  startOnce(server.name(), bareBindingsPath(), true);
  startOnce(server.name(), runnerPath(), true);
}

void run(benchmark::State& state, bool newServer, bool screen) {
  prepareEnvironment();
  std::optional<XServer> kept;
  if (!newServer) {
    kept.emplace();
    // The first toolkit client of a server probes its visuals (loads the GL drivers, ~20 ms) and leaves them on the
    // root window for the later ones: an untimed start first, or the first timed side alone pays that probe.
    startOnce(kept->name(), barePath(), screen);
  }
  // Ours, the bare C program, the bare program through the bindings.
  const std::string programs[] = {runnerPath(), barePath(), bareBindingsPath()};
  constexpr int kSides = 3;
  Start total[kSides];
  for (auto _ : state) {
    // Alternate the sides, so that a busy moment of the machine falls on each.
    double mine = 0;
    for (int side = 0; side < kSides; ++side) {
      std::optional<XServer> own;
      if (newServer) own.emplace();
      const std::string& display = newServer ? own->name() : kept->name();
      Start s = startOnce(display, programs[side], screen);
      if (side == 0) mine = s.seconds;
      total[side].seconds += s.seconds;
      total[side].frameSeconds += s.frameSeconds;
      total[side].rssMiB += s.rssMiB;
      total[side].privateMiB += s.privateMiB;
    }
    state.SetIterationTime(mine);
  }
  double n = static_cast<double>(state.iterations());
  const Start& ours = total[0];
  const Start& reference = total[1];
  const Start& bindings = total[2];
  state.counters["ours_ms"] = ours.seconds / n * 1000;
  state.counters["reference_ms"] = reference.seconds / n * 1000;
  state.counters["ratio"] = ours.seconds > 0 ? reference.seconds / ours.seconds : 0;
  state.counters["bindings_reference_ms"] = bindings.seconds / n * 1000;
  state.counters["bindings_ratio"] = ours.seconds > 0 ? bindings.seconds / ours.seconds : 0;
  if (screen) {
    state.counters["ours_frame_ms"] = ours.frameSeconds / n * 1000;
    state.counters["reference_frame_ms"] = reference.frameSeconds / n * 1000;
    state.counters["bindings_reference_frame_ms"] = bindings.frameSeconds / n * 1000;
  }
  state.counters["ours_MiB"] = ours.rssMiB / n;
  state.counters["reference_MiB"] = reference.rssMiB / n;
  state.counters["bindings_reference_MiB"] = bindings.rssMiB / n;
  state.counters["rss_ratio"] = reference.rssMiB > 0 ? ours.rssMiB / reference.rssMiB : 0;
  state.counters["ours_private_MiB"] = ours.privateMiB / n;
  state.counters["reference_private_MiB"] = reference.privateMiB / n;
}

void BM_ColdStart_NewServer(benchmark::State& state) { run(state, true, false); }
void BM_ColdStart_KeptServer(benchmark::State& state) { run(state, false, false); }
void BM_FirstScreen_NewServer(benchmark::State& state) { run(state, true, true); }
void BM_FirstScreen_KeptServer(benchmark::State& state) { run(state, false, true); }

}  // namespace

BENCHMARK(BM_ColdStart_NewServer)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColdStart_KeptServer)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstScreen_NewServer)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstScreen_KeptServer)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // Both sides register on a session bus, as on a desktop: without one, start the run on a bus of its own.
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
    std::vector<char*> args{const_cast<char*>("dbus-run-session"), const_cast<char*>("--")};
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("dbus-run-session", args.data());
    std::perror("dbus-run-session");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
