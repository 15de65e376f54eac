#include "veltra/platform/logging/logging.h"

#include <algorithm>
#include <ctime>
#include <deque>
#include <utility>

namespace veltra::platform::logging {
namespace {

struct Pending {
  LogHub* hub;
  LogRecord record;
};

// Per thread: whether a record is being delivered, whether that record was itself logged by a listener, and
// the records that listeners logged meanwhile.
thread_local bool tDelivering = false;
thread_local bool tDeliveringNested = false;
thread_local std::deque<Pending> tPending;
// The listeners being called on this thread, innermost last.
thread_local std::vector<const void*> tCalling;

}  // namespace

LogHub& LogHub::instance() {
  static LogHub hub;
  return hub;
}

void LogHub::setLevel(Level level) {
  std::lock_guard lock(mutex_);
  level_ = level;
  levelValue_.store(level.value, std::memory_order_relaxed);
}

Level LogHub::level() const {
  std::lock_guard lock(mutex_);
  return level_;
}

bool LogHub::isLoggable(Level level) const {
  int root = levelValue_.load(std::memory_order_relaxed);
  return root != Level::OFF.value && level.value >= root;
}

ListenerId LogHub::addListener(LogListener listener) {
  std::lock_guard lock(mutex_);
  auto next = std::make_shared<Listeners>(*listeners_);
  ListenerId id = nextId_++;
  next->push_back(std::make_shared<Entry>(Entry{id, std::move(listener)}));
  listeners_ = std::move(next);
  return id;
}

void LogHub::removeListener(ListenerId id) {
  std::unique_lock lock(mutex_);
  auto next = std::make_shared<Listeners>();
  std::shared_ptr<Entry> removed;
  for (const auto& entry : *listeners_) {
    if (entry->id == id) removed = entry;
    else next->push_back(entry);
  }
  listeners_ = std::move(next);
  if (!removed) return;
  removed->removed = true;
  // Calls of it that this thread is inside cannot end before this returns: only the others are waited for.
  const auto own = static_cast<int>(std::count(tCalling.begin(), tCalling.end(), removed.get()));
  callEnded_.wait(lock, [&] { return removed->calls <= own; });
}

void LogHub::publish(LogRecord record) {
  if (!isLoggable(record.level)) return;
  if (tDelivering) {
    if (!tDeliveringNested) tPending.push_back({this, std::move(record)});
    return;
  }
  tDelivering = true;
  deliver(record);
  tDeliveringNested = true;
  while (!tPending.empty()) {
    Pending next = std::move(tPending.front());
    tPending.pop_front();
    next.hub->deliver(next.record);
  }
  tDeliveringNested = false;
  tDelivering = false;
}

void LogHub::deliver(const LogRecord& record) {
  std::shared_ptr<const Listeners> listeners;
  {
    std::lock_guard lock(mutex_);
    listeners = listeners_;
  }
  for (const auto& entry : *listeners) {
    {
      std::lock_guard lock(mutex_);
      // Removed since the list was taken: its owner may be gone.
      if (entry->removed) continue;
      ++entry->calls;
    }
    tCalling.push_back(entry.get());
    try {
      entry->listener(record);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "log listener failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "log listener failed\n");
    }
    tCalling.pop_back();
    {
      std::lock_guard lock(mutex_);
      --entry->calls;
    }
    callEnded_.notify_all();
  }
}

Logger::Logger(std::string name, LogHub& hub) : name_(std::move(name)), hub_(&hub) {}

void Logger::log(Level level, std::string_view message, std::optional<std::string> error,
                 std::optional<std::string> stackTrace) const {
  if (!hub_->isLoggable(level)) return;
  hub_->publish(LogRecord{level, std::string(message), name_, std::chrono::system_clock::now(), std::move(error),
                          std::move(stackTrace)});
}

void Logger::severe(std::string_view message, std::optional<std::string> error,
                    std::optional<std::string> stackTrace) const {
  log(Level::SEVERE, message, std::move(error), std::move(stackTrace));
}

void Logger::warning(std::string_view message, std::optional<std::string> error,
                     std::optional<std::string> stackTrace) const {
  log(Level::WARNING, message, std::move(error), std::move(stackTrace));
}

void Logger::info(std::string_view message, std::optional<std::string> error,
                  std::optional<std::string> stackTrace) const {
  log(Level::INFO, message, std::move(error), std::move(stackTrace));
}

void Logger::config(std::string_view message, std::optional<std::string> error,
                    std::optional<std::string> stackTrace) const {
  log(Level::CONFIG, message, std::move(error), std::move(stackTrace));
}

void Logger::fine(std::string_view message, std::optional<std::string> error,
                  std::optional<std::string> stackTrace) const {
  log(Level::FINE, message, std::move(error), std::move(stackTrace));
}

std::string errorText(const std::exception_ptr& error) {
  if (!error) return "null";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

std::string formatLocalTime(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  auto micros = duration_cast<microseconds>(time.time_since_epoch()).count();
  auto seconds = micros / 1'000'000;
  auto fraction = micros % 1'000'000;
  if (fraction < 0) {
    fraction += 1'000'000;
    seconds -= 1;
  }
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&t, &local);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%06lld", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<long long>(fraction));
  return buffer;
}

std::string formatConsoleLine(const LogRecord& record) {
  std::string line;
  line.reserve(record.message.size() + record.loggerName.size() + 48);
  line += '[';
  line += record.loggerName;
  line += "] [";
  line += record.level.name;
  line += "] ";
  line += formatLocalTime(record.time);
  line += " : ";
  line += record.message;
  if (record.error) {
    line += "\nError: ";
    line += *record.error;
  }
  if (record.stackTrace) {
    line += "\nStack: ";
    line += *record.stackTrace;
  }
  return line;
}

LogListener consoleListener(std::FILE* out) {
  return [out](const LogRecord& record) {
    std::string text = formatConsoleLine(record);
    text += '\n';
    // One call per record keeps lines of different threads apart.
    std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);
  };
}

}  // namespace veltra::platform::logging
