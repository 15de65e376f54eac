#pragma once

// The statements a file's connections start, for tests that count reads.

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <veltra/persistence/database/database_connection/database_executor.h>

namespace veltra::dynamic_database_manager::test_support {

using platform::async::Future;

// Every statement the file's connections start while the log is on, as written (a trigger's statements are not
// counted apart).
class StatementLog {
 public:
  explicit StatementLog(std::shared_ptr<persistence::DatabaseExecutor> executor) : executor_(std::move(executor)) {}
  // The writer through a transaction, each reader through a select (they take selects in turn).
  Future<void> trace(bool on) {
    auto writer = executor_->transaction<void>(job(on));
    co_await writer;
    for (int i = 0; i < persistence::kReaderWorkers; ++i) {
      auto reader = executor_->select<void>(job(on));
      co_await reader;
    }
  }
  std::int64_t countMatching(const std::string& part) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::count_if(texts_.begin(), texts_.end(), [&](const auto& t) { return t.find(part) != std::string::npos; });
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    texts_.clear();
  }

 private:
  std::function<Future<void>(std::shared_ptr<persistence::DatabaseHandle>)> job(bool on) {
    auto* self = this;
    return [self, on](std::shared_ptr<persistence::DatabaseHandle> db) -> Future<void> {
      std::function<int(const std::shared_ptr<platform::sql::QueryExecutor>&)> install =
          [self, on](const std::shared_ptr<platform::sql::QueryExecutor>& q) {
            return sqlite3_trace_v2(q->connection()->handle(), on ? SQLITE_TRACE_STMT : 0,
                                    on ? &StatementLog::started : nullptr, self);
          };
      const int rc = co_await db->read<int>(std::move(install));
      if (rc != SQLITE_OK) throw std::runtime_error("the statement trace was refused");
    };
  }
  static int started(unsigned, void* context, void* statement, void* text) {
    auto* self = static_cast<StatementLog*>(context);
    const char* written = static_cast<const char*>(text);
    // A trigger's program is announced with its name as a comment; the statement itself is what counts.
    if (written && written[0] == '-' && written[1] == '-') return 0;
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->texts_.emplace_back(sql ? sql : "");
    return 0;
  }
  std::shared_ptr<persistence::DatabaseExecutor> executor_;
  mutable std::mutex mutex_;
  std::vector<std::string> texts_;
};

}  // namespace veltra::dynamic_database_manager::test_support
