#pragma once
// Named loggers with levels. Every logger of a hub shares the hub's (root) level and its listeners; the
// process has one hub that the loggers use unless given another. Any thread may log.

#include <atomic>
#include <chrono>
#include <compare>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltra::platform::logging {

struct Level {
  std::string_view name;
  int value = 0;

  static const Level ALL;
  static const Level FINE;
  static const Level CONFIG;
  static const Level INFO;
  static const Level WARNING;
  static const Level SEVERE;
  static const Level OFF;

  friend constexpr bool operator==(Level a, Level b) { return a.value == b.value; }
  friend constexpr std::strong_ordering operator<=>(Level a, Level b) { return a.value <=> b.value; }
};

inline constexpr Level Level::ALL{"ALL", 0};
inline constexpr Level Level::FINE{"FINE", 500};
inline constexpr Level Level::CONFIG{"CONFIG", 700};
inline constexpr Level Level::INFO{"INFO", 800};
inline constexpr Level Level::WARNING{"WARNING", 900};
inline constexpr Level Level::SEVERE{"SEVERE", 1000};
inline constexpr Level Level::OFF{"OFF", 2000};

struct LogRecord {
  Level level;
  std::string message;
  std::string loggerName;
  std::chrono::system_clock::time_point time;
  std::optional<std::string> error;
  std::optional<std::string> stackTrace;
};

using LogListener = std::function<void(const LogRecord&)>;
using ListenerId = std::uint64_t;

class LogHub {
 public:
  LogHub() = default;
  LogHub(const LogHub&) = delete;
  LogHub& operator=(const LogHub&) = delete;

  // The process's hub.
  static LogHub& instance();

  void setLevel(Level level);
  Level level() const;
  // Records at or above the level pass; nothing passes while the level is OFF.
  bool isLoggable(Level level) const;

  // Listeners receive every record that passes, on the thread that logged it. A record logged by a listener
  // is delivered after the current one; records logged while delivering such a record are dropped, so that a
  // listener that logs about each record cannot loop. A listener's exception stays with it.
  ListenerId addListener(LogListener listener);
  // Once it returns the listener is not called any more and no call of it runs on another thread, so what it
  // points at may go. A listener may remove itself (or another) from inside its own call; that call is not
  // waited for, nor is anything by a removal of an id already removed.
  void removeListener(ListenerId id);

  void publish(LogRecord record);

 private:
  void deliver(const LogRecord& record);

  struct Entry {
    ListenerId id;
    LogListener listener;
    bool removed = false;  // under mutex_
    int calls = 0;         // calls running, on any thread; under mutex_
  };
  using Listeners = std::vector<std::shared_ptr<Entry>>;
  std::atomic<int> levelValue_{Level::INFO.value};
  mutable std::mutex mutex_;
  std::condition_variable callEnded_;
  Level level_ = Level::INFO;
  std::shared_ptr<const Listeners> listeners_ = std::make_shared<Listeners>();
  ListenerId nextId_ = 1;
};

class Logger {
 public:
  explicit Logger(std::string name, LogHub& hub = LogHub::instance());

  const std::string& name() const { return name_; }
  bool isLoggable(Level level) const { return hub_->isLoggable(level); }

  void log(Level level, std::string_view message, std::optional<std::string> error = std::nullopt,
           std::optional<std::string> stackTrace = std::nullopt) const;
  void severe(std::string_view message, std::optional<std::string> error = std::nullopt,
              std::optional<std::string> stackTrace = std::nullopt) const;
  void warning(std::string_view message, std::optional<std::string> error = std::nullopt,
               std::optional<std::string> stackTrace = std::nullopt) const;
  void info(std::string_view message, std::optional<std::string> error = std::nullopt,
            std::optional<std::string> stackTrace = std::nullopt) const;
  void config(std::string_view message, std::optional<std::string> error = std::nullopt,
              std::optional<std::string> stackTrace = std::nullopt) const;
  void fine(std::string_view message, std::optional<std::string> error = std::nullopt,
            std::optional<std::string> stackTrace = std::nullopt) const;

 private:
  std::string name_;
  LogHub* hub_;
};

// The text of a caught exception: its what() for std::exception, otherwise a fixed text.
std::string errorText(const std::exception_ptr& error);

// "[name] [LEVEL] time : message", then "Error: ..." and "Stack: ..." lines when given; the time is local,
// as "2024-03-05 14:07:09.123456".
std::string formatConsoleLine(const LogRecord& record);
std::string formatLocalTime(std::chrono::system_clock::time_point time);

// A listener that writes each record's console line to `out`, one whole write per record.
LogListener consoleListener(std::FILE* out = stdout);

}  // namespace veltra::platform::logging
