#include "bootstrap/logging_setup.h"

#include <cstdio>
#include <ctime>
#include <mutex>

#include "veltra/core/shared/configs/app_flavor.h"
#include "veltra/core/shared/plugins/native_plugins.h"

namespace veltra::app {

namespace logging = platform::logging;

std::string consoleLine(const logging::LogRecord& r) {
  auto seconds = std::chrono::system_clock::to_time_t(r.time);
  auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(r.time.time_since_epoch()).count() % 1000;
  if (millis < 0) millis += 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char when[64];
  std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(millis));
  std::string line = "[" + r.loggerName + "] [" + std::string(r.level.name) + "] " + when + " : " + r.message;
  if (r.error) line += "\nError: " + *r.error;
  if (r.stackTrace) line += "\nStack: " + *r.stackTrace;
  return line;
}

std::string forwardedText(const logging::LogRecord& r) {
  return r.error ? r.message + " - Error: " + *r.error : r.message;
}

char forwardedLevel(logging::Level level) {
  if (level.value >= 1000) return 'e';
  if (level.value >= 900) return 'w';
  if (level.value >= 800) return 'i';
  return 'd';
}

void setupLogging(std::shared_ptr<core::Vesk> vesk) {
  auto& hub = logging::LogHub::instance();
  hub.setLevel(core::app_flavor::minLogLevel());
  static std::once_flag once;
  std::call_once(once, [&hub, vesk] {
    hub.addListener([vesk](const logging::LogRecord& r) {
      std::fprintf(stderr, "%s\n", consoleLine(r).c_str());
      if (!vesk) return;
      std::string text = forwardedText(r);
      switch (forwardedLevel(r.level)) {
        case 'e': vesk->e(r.loggerName, text); break;
        case 'w': vesk->w(r.loggerName, text); break;
        case 'i': vesk->i(r.loggerName, text); break;
        default: vesk->d(r.loggerName, text); break;
      }
    });
  });
}

}  // namespace veltra::app
