#pragma once
// What the database benchmarks share: the user folder of their files.

#include <filesystem>
#include <string>

#include "veltra/persistence/database/database_connection/database_connections.h"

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

}  // namespace veltra::bench
