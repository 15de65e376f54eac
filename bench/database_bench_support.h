#pragma once
// What the database benchmarks share: the user folder of their files.

#include <chrono>
#include <filesystem>
#include <random>
#include <string>

#include "veltra/persistence/database/database_connection/database_connections.h"
#include "veltra/platform/async/async.h"

namespace veltra::bench {

class Storage final : public persistence::DatabaseFileStorage {
 public:
  explicit Storage(std::filesystem::path base) : base_(std::move(base)) {}
  platform::async::Future<std::string> getBaseDir() override {
    return platform::async::Future<std::string>::value(base_.string());
  }
  platform::async::Future<std::string> getUserBaseDir() override {
    std::filesystem::create_directories(base_ / "1" / "1");
    return platform::async::Future<std::string>::value((base_ / "1" / "1").string());
  }

 private:
  std::filesystem::path base_;
};

// A fresh folder under the system's temporary folder.
inline std::filesystem::path tempDir(const char* what) {
  std::random_device rd;
  auto p = std::filesystem::temp_directory_path() / (std::string("veltra-bench-") + what + "-" + std::to_string(rd()));
  std::filesystem::create_directories(p);
  return p;
}

// Runs the loop until the future completes, and gives its value (or rethrows its failure).
template <class T>
T wait(platform::async::Loop& loop, platform::async::Future<T> f) {
  loop.runUntil([&] { return f.isCompleted(); }, std::chrono::minutes(5));
  if constexpr (std::is_void_v<T>) {
    f.result();
  } else {
    return f.result();
  }
}

}  // namespace veltra::bench
