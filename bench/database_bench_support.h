#pragma once
// What the database benchmarks share: the user folder of their files, the media they run on, one window's
// connections to a file built by the application's own schema code, and the timing of a figure beside the bare
// engine's in the same run.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/database/database_session_credentials.h"
#include "veltra/persistence/database/app_database.h"
#include "veltra/persistence/database/database_connection/database_connections.h"
#include "veltra/persistence/database/database_connection/database_executor.h"
#include "veltra/persistence/database/interceptors/interceptors.h"
#include "veltra/persistence/persistence_registration.h"
#include "veltra/platform/async/async.h"
#include "veltra/platform/logging/logging.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define VELTRA_BENCH_TOGGLE_COLLECT() CALLGRIND_TOGGLE_COLLECT
#else
#define VELTRA_BENCH_TOGGLE_COLLECT()
#endif

namespace veltra::bench {

namespace fs = std::filesystem;

class Storage final : public persistence::DatabaseFileStorage {
 public:
  explicit Storage(fs::path base) : base_(std::move(base)) {}
  platform::async::Future<std::string> getBaseDir() override {
    return platform::async::Future<std::string>::value(base_.string());
  }
  platform::async::Future<std::string> getUserBaseDir() override {
    fs::create_directories(base_ / "1" / "1");
    return platform::async::Future<std::string>::value((base_ / "1" / "1").string());
  }

 private:
  fs::path base_;
};

// Where a benchmark's file lives: memory (tmpfs, no device in the way) or the disk (every commit synced).
enum class Medium { tmpfs = 0, disk = 1 };

inline fs::path mediumRoot(Medium m) {
  if (m == Medium::tmpfs && fs::is_directory("/dev/shm")) return "/dev/shm";
  if (const char* dir = std::getenv("VELTRA_BENCH_DISK_DIR")) return dir;
  return "/var/tmp";
}

inline const char* mediumName(Medium m) { return m == Medium::tmpfs ? "tmpfs" : "disk"; }

inline fs::path scratchDir(Medium m, const std::string& what) {
  std::random_device rd;
  auto p = mediumRoot(m) / ("veltra-bench-" + what + "-" + std::to_string(rd()));
  fs::create_directories(p);
  return p;
}

inline const char* const kBenchKey = "bench key";

// The result of a future the loop runs to completion, handed over as a co_await would: taken when nothing else
// holds the future, copied otherwise. A cached future shared with its source (its relations, its tables) keeps
// its value for the next reader.
template <class T>
T wait(platform::async::Loop& loop, platform::async::Future<T> f) {
  loop.runUntil([&] { return f.isCompleted(); }, std::chrono::minutes(10));
  if (!f.isCompleted()) throw std::runtime_error("the future did not complete in ten minutes");
  auto done = std::move(f).operator co_await();
  return done.await_resume();
}

struct NoIntake final : persistence::ChangeLogsIntake {
  std::size_t count = 0;
  void addChangeLogs(persistence::Tsid) override { ++count; }
};

// One window's connections to one file of the user folder, opened with the application's schema (every table,
// view, change-log trigger and index), plus `extra` setup run as a job on the writer after it.
struct BenchDatabase {
  fs::path dir;
  fs::path file;
  platform::async::Loop loop;
  std::shared_ptr<NoIntake> intake = std::make_shared<NoIntake>();
  // The broker the connections hold a transaction's notices on until it commits.
  std::shared_ptr<core::EventBroker> broker = core::makeEventBroker();
  std::shared_ptr<persistence::DatabaseConnections> connections;
  std::shared_ptr<persistence::DatabaseExecutor> executor;

  BenchDatabase(Medium medium, const std::string& what, persistence::ConnectionJob extra = {}) {
    platform::logging::LogHub::instance().setLevel(platform::logging::Level::WARNING);
    dir = scratchDir(medium, what);
    file = dir / "1" / "1" / "1-offline-database.sqlite";
    platform::async::Loop::Scope scope(loop);
    persistence::DatabaseConnections::Dependencies deps;
    deps.eventBroker = broker;
    deps.fileStorage = std::make_shared<Storage>(dir);
    deps.isSecondary = [] { return false; };
    auto app = persistence::appDatabaseOpenSetup().run;
    deps.openSetup = [app, extra](std::shared_ptr<persistence::QueryExecutor> db) {
      return setup(app, extra, std::move(db));
    };
    auto in = intake;
    deps.changeLogsIntake = [in] { return in; };
    connections = persistence::DatabaseConnections::create(deps);
    connections->setSessionCredentials({persistence::Tsid(1), kBenchKey});
    wait(loop, connections->createDatabaseConnection(persistence::DatabaseMode::offline));
    auto conns = connections;
    executor = std::make_shared<persistence::DatabaseExecutor>(true, [conns] { return conns; });
  }
  ~BenchDatabase() {
    {
      platform::async::Loop::Scope scope(loop);
      wait(loop, connections->closeDatabases());
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

 private:
  static platform::async::Future<void> setup(std::function<platform::async::Future<void>(std::shared_ptr<persistence::QueryExecutor>)> app,
                                             persistence::ConnectionJob extra,
                                             std::shared_ptr<persistence::QueryExecutor> db) {
    co_await app(db);
    if (extra) co_await db->runJob(std::move(extra), persistence::JobAccess::write);
  }
};

// A plain thread that runs one job at a time for its caller, who waits; the job's exception comes back to the
// caller. The least any engine pays that keeps statements off the window's thread.
class BareWorker {
 public:
  BareWorker() : thread_([this] { serve(); }) {}
  ~BareWorker() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  void run(std::function<void()> job) {
    std::unique_lock lock(mutex_);
    job_ = std::move(job);
    done_ = false;
    changed_.notify_all();
    changed_.wait(lock, [&] { return done_; });
    if (auto failure = std::exchange(failure_, nullptr)) std::rethrow_exception(failure);
  }

 private:
  void serve() {
    std::unique_lock lock(mutex_);
    while (true) {
      changed_.wait(lock, [&] { return stopping_ || job_; });
      if (stopping_) return;
      auto job = std::exchange(job_, nullptr);
      lock.unlock();
      std::exception_ptr failure;
      try {
        job();
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      failure_ = failure;
      done_ = true;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> job_;
  std::exception_ptr failure_;
  bool done_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

// Times the engine's and the bare connection's form of the same work, alternately, so both see the same machine;
// reports the engine's figure as the benchmark's time and the bare figure and their ratio as counters.
//
// Instructions, which a busy machine does not distort: run under `valgrind --tool=callgrind --collect-atstart=no`
// with VELTRA_BENCH_COUNT=engine (or bare). The toggle acts on the calling thread alone: this counts the bare side
// whole but only the window's thread of the engine. The engine's workers are read from a run with
// `--separate-threads=yes` that collects from the start: in the writer's file, the inclusive cost of the job, of
// the stamping (`stampChangeLogs`) and of the commit request, divided by the iterations. Callgrind goes on counting
// calls while collection is off, so a call count also holds the calls made between the counted parts (a window's
// untimed work after its first frame): read a part's costs, not its call counts.
class SideBySide {
 public:
  using Clock = std::chrono::steady_clock;
  template <class F>
  void engine(benchmark::State& state, F&& f) {
    auto t0 = Clock::now();
    const double asideBefore = aside_;
    counted("engine", f);
    auto d = std::chrono::duration<double>(Clock::now() - t0).count() - (aside_ - asideBefore);
    engine_ += d;
    state.SetIterationTime(d);
  }
  // Within engine(): the bench's own look at what the engine gave (a check of every row, which the bare side has no
  // counterpart of), left out of the engine's figure.
  template <class F>
  void aside(F&& f) {
    auto t0 = Clock::now();
    // Not counted either, where the engine's instructions are.
    const bool count = counts("engine");
    if (count) VELTRA_BENCH_TOGGLE_COLLECT();
    f();
    if (count) VELTRA_BENCH_TOGGLE_COLLECT();
    aside_ += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  template <class F>
  void bare(F&& f) {
    auto t0 = Clock::now();
    counted("bare", f);
    bare_ += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  // ratio: the engine's speed as a fraction of the bare engine's (1 = as fast).
  void report(benchmark::State& state, double itemsPerIteration, const char* items) const {
    double n = static_cast<double>(state.iterations());
    state.counters["bare_us"] = benchmark::Counter(bare_ / n * 1e6);
    state.counters["ratio"] = benchmark::Counter(engine_ > 0 ? bare_ / engine_ : 0);
    state.counters[items] = benchmark::Counter(itemsPerIteration * n / engine_);
  }

 private:
  static bool counts(const char* side) {
    static const char* const wanted = std::getenv("VELTRA_BENCH_COUNT");
    return wanted && std::string(wanted) == side;
  }
  template <class F>
  static void counted(const char* side, F& f) {
    bool count = counts(side);
    if (count) VELTRA_BENCH_TOGGLE_COLLECT();
    f();
    if (count) VELTRA_BENCH_TOGGLE_COLLECT();
  }

  double engine_ = 0;
  double bare_ = 0;
  double aside_ = 0;
};

}  // namespace veltra::bench
