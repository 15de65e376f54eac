#pragma once
// The messages the process's hub passes while this lives, those `wanted` picks. The listener leaves the hub with
// it, however the test ends (an ASSERT returns early), so no later test's logging reaches a finished one. Records
// come on the thread that logs them, and a delivery may still be running when the listener is removed: the lines
// are held by the listener too, behind a lock.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "veltra/platform/logging/logging.h"

namespace veltra::document_manager::testing {

class LoggedLines {
 public:
  using Wanted = std::function<bool(const platform::logging::LogRecord&)>;

  // With `withError`, a line that carries an error reads "message: error".
  explicit LoggedLines(Wanted wanted, bool withError = false) {
    id_ = platform::logging::LogHub::instance().addListener(
        [held = held_, wanted = std::move(wanted), withError](const platform::logging::LogRecord& r) {
          if (!wanted(r)) return;
          std::lock_guard lock(held->mutex);
          held->lines.push_back(withError && r.error ? r.message + ": " + *r.error : r.message);
        });
  }
  // The messages of one logger.
  static LoggedLines of(std::string logger, bool withError = false) {
    return LoggedLines([logger = std::move(logger)](const platform::logging::LogRecord& r) { return r.loggerName == logger; },
                       withError);
  }
  ~LoggedLines() { stop(); }
  LoggedLines(const LoggedLines&) = delete;
  LoggedLines& operator=(const LoggedLines&) = delete;

  // No line is taken after this.
  void stop() {
    if (id_ == 0) return;
    platform::logging::LogHub::instance().removeListener(id_);
    id_ = 0;
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(held_->mutex);
    return held_->lines;
  }

 private:
  struct Held {
    std::mutex mutex;
    std::vector<std::string> lines;
  };
  std::shared_ptr<Held> held_ = std::make_shared<Held>();
  platform::logging::ListenerId id_ = 0;
};

}  // namespace veltra::document_manager::testing
