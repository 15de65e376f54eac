#pragma once

// The statements a file's connections start, for tests that count reads.

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <veltra/persistence/database/database_connection/database_executor.h>

namespace veltra::dynamic_database_manager::test_support {

using platform::async::Future;

// Every statement the file's connections start while the log is on, as written (a trigger's statements are not
// counted apart), and those that ran to their end.
class StatementLog {
 public:
  explicit StatementLog(std::shared_ptr<persistence::DatabaseExecutor> executor) : executor_(std::move(executor)) {}
  // The writer through a transaction, the readers through selects. Reads one after another all go to the first
  // idle reader, so the selects of a round are held until each has a reader of its own, and rounds are made
  // until every reader was reached.
  Future<void> trace(bool on) {
    auto writer = executor_->transaction<void>(job(on, nullptr));
    co_await writer;
    constexpr std::size_t kReaders = persistence::kReaderWorkers;
    std::set<const void*> reached;
    for (int round = 0; round < 20 && reached.size() < kReaders; ++round) {
      auto meeting = std::make_shared<Meeting>();
      std::vector<Future<void>> readers;
      for (std::size_t i = 0; i < kReaders; ++i) readers.push_back(executor_->select<void>(job(on, meeting)));
      for (auto& reader : readers) co_await reader;
      std::lock_guard<std::mutex> lock(meeting->mutex);
      reached.insert(meeting->connections.begin(), meeting->connections.end());
    }
    if (reached.size() < kReaders)
      throw std::runtime_error("the statement trace reached " + std::to_string(reached.size()) + " of " +
                               std::to_string(kReaders) + " readers");
  }
  std::int64_t countMatching(const std::string& part) const { return count(texts_, part); }
  // Of those, the ones whose last row was read.
  std::int64_t countFinished(const std::string& part) const { return count(finished_, part); }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    texts_.clear();
    finished_.clear();
  }

 private:
  // The selects of one round, each waiting on its reader for the others.
  struct Meeting {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<const void*> connections;
  };
  std::int64_t count(const std::vector<std::string>& texts, const std::string& part) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::count_if(texts.begin(), texts.end(), [&](const auto& t) { return t.find(part) != std::string::npos; });
  }
  std::function<Future<void>(std::shared_ptr<persistence::DatabaseHandle>)> job(bool on,
                                                                                 std::shared_ptr<Meeting> meeting) {
    auto* self = this;
    return [self, on, meeting](std::shared_ptr<persistence::DatabaseHandle> db) -> Future<void> {
      std::function<int(const std::shared_ptr<platform::sql::QueryExecutor>&)> install =
          [self, on, meeting](const std::shared_ptr<platform::sql::QueryExecutor>& q) {
            sqlite3* handle = q->connection()->handle();
            const int rc = sqlite3_trace_v2(handle, on ? SQLITE_TRACE_STMT | SQLITE_TRACE_PROFILE : 0,
                                            on ? &StatementLog::traced : nullptr, self);
            if (meeting) {
              std::unique_lock<std::mutex> lock(meeting->mutex);
              meeting->connections.push_back(handle);
              meeting->arrived.notify_all();
              // Bounded: a reader busy with other work may never take its select in this round.
              meeting->arrived.wait_for(lock, std::chrono::seconds(2), [&] {
                return meeting->connections.size() >= static_cast<std::size_t>(persistence::kReaderWorkers);
              });
            }
            return rc;
          };
      const int rc = co_await db->read<int>(std::move(install));
      if (rc != SQLITE_OK) throw std::runtime_error("the statement trace was refused");
    };
  }
  static int traced(unsigned event, void* context, void* statement, void* text) {
    auto* self = static_cast<StatementLog*>(context);
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    if (event == SQLITE_TRACE_PROFILE) {
      std::lock_guard<std::mutex> lock(self->mutex_);
      self->finished_.emplace_back(sql ? sql : "");
      return 0;
    }
    const char* written = static_cast<const char*>(text);
    // A trigger's program is announced with its name as a comment; the statement itself is what counts.
    if (written && written[0] == '-' && written[1] == '-') return 0;
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->texts_.emplace_back(sql ? sql : "");
    return 0;
  }
  std::shared_ptr<persistence::DatabaseExecutor> executor_;
  mutable std::mutex mutex_;
  std::vector<std::string> texts_;
  std::vector<std::string> finished_;
};

}  // namespace veltra::dynamic_database_manager::test_support
