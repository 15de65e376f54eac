// Throughput of the file digest against the system tool on one 1 GiB file, and of log entries through the
// collector to a local service.

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "content_digest.h"
#include "merovan_logger.h"

namespace {

namespace fs = std::filesystem;
constexpr std::size_t kFileSize = std::size_t{1} << 30;

const fs::path& bigFile() {
  static const fs::path path = [] {
    fs::path p = fs::temp_directory_path() / ("veltra_digest_bench_" + std::to_string(::getpid()));
    std::ofstream out(p, std::ios::binary);
    std::mt19937_64 random(42);
    std::vector<std::uint64_t> block(1 << 17);
    for (std::size_t written = 0; written < kFileSize; written += block.size() * 8) {
      for (auto& w : block) w = random();
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
    }
    std::atexit([] { fs::remove(fs::temp_directory_path() / ("veltra_digest_bench_" + std::to_string(::getpid()))); });
    return p;
  }();
  return path;
}

void BM_Sha256FileNative(benchmark::State& state) {
  const auto& path = bigFile();
  // The library prints its progress lines; keep them out of the figures.
  std::fflush(stdout);
  int saved = dup(1);
  int devnull = open("/dev/null", O_WRONLY);
  dup2(devnull, 1);
  for (auto _ : state) {
    char* text = sha256_file_native(path.c_str());
    benchmark::DoNotOptimize(text);
    free_sha256_string(text);
  }
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  close(devnull);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_Sha256FileNative)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Sha256sumTool(benchmark::State& state) {
  const auto& path = bigFile();
  std::string command = "sha256sum '" + path.string() + "' > /dev/null";
  for (auto _ : state) {
    int rc = std::system(command.c_str());
    benchmark::DoNotOptimize(rc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_Sha256sumTool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

struct Service {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t entries = 0;

  Service() {
    server.Post("/logs", [this](const httplib::Request& req, httplib::Response& res) {
      // Each entry is one object; counting the objects' first member is enough for a count.
      std::size_t n = 0;
      for (std::size_t at = req.body.find("{\"timestamp\""); at != std::string::npos;
           at = req.body.find("{\"timestamp\"", at + 1)) {
        ++n;
      }
      {
        std::lock_guard lock(mutex);
        entries += n;
      }
      changed.notify_all();
      res.status = 200;
    });
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();
  }
  ~Service() {
    server.stop();
    thread.join();
  }
};

void BM_CollectorToLocalService(benchmark::State& state) {
  Service service;
  orvix::merovan::MerovanLogger logger;
  logger.setBatchSize(static_cast<std::uint64_t>(state.range(0)));
  logger.init({{"vesk.endpoint", "http://127.0.0.1:" + std::to_string(service.port) + "/logs"}});
  const std::size_t perRound = 10000;
  std::size_t expected = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < perRound; ++i) logger.log(orvix::vesk::LogLevel::INFO, "Bench", "entry");
    expected += perRound;
    std::unique_lock lock(service.mutex);
    service.changed.wait(lock, [&] { return service.entries >= expected; });
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * perRound));
}
BENCHMARK(BM_CollectorToLocalService)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
