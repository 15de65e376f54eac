#pragma once
// Collects the records logged on the process's hub while it lives.

#include <string>
#include <vector>

#include "veltra/platform/logging/logging.h"

namespace veltra::core::testing {

class LogCapture {
 public:
  LogCapture() {
    id_ = platform::logging::LogHub::instance().addListener(
        [this](const platform::logging::LogRecord& r) { records.push_back(r); });
  }
  ~LogCapture() { platform::logging::LogHub::instance().removeListener(id_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> messages(const std::string& logger) const {
    std::vector<std::string> out;
    for (const auto& r : records) {
      if (r.loggerName == logger) out.push_back(std::string(r.level.name) + " " + r.message);
    }
    return out;
  }

  std::vector<platform::logging::LogRecord> records;

 private:
  platform::logging::ListenerId id_ = 0;
};

}  // namespace veltra::core::testing
