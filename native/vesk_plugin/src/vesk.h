#pragma once
// Log levels, the logger interface and the process-wide registry that forwards to every registered logger.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orvix::vesk {

enum class LogLevel : std::int32_t { DEBUG = 0, INFO = 1, WARNING = 2, ERROR = 3 };

using StringMap = std::map<std::string, std::string>;

class VeskLogger {
 public:
  virtual ~VeskLogger() = default;
  virtual bool init(const StringMap& properties) = 0;
  virtual void log(LogLevel level, const std::string& tag, const std::string& message) = 0;
  virtual void log(LogLevel level, const std::string& tag, const std::string& message,
                   const std::string& stackTrace) = 0;
  virtual void setCustomData(const std::string& key, const std::string& value) = 0;
  virtual void setCustomData(const StringMap& data) = 0;
  virtual void removeCustomData(const std::string& key) = 0;
  virtual void setUserId(const std::string& userId) = 0;
  virtual void reset() = 0;
  virtual std::string getName() const = 0;
};

// Thread-safe; loggers are called outside the lock, from a copy of the list, in registration order.
class Vesk {
 public:
  static void registerLogger(std::shared_ptr<VeskLogger> logger);
  static std::vector<std::shared_ptr<VeskLogger>> getLoggers();
  static void clearLoggers();

  static void log(LogLevel level, const std::string& tag, const std::string& message);
  static void log(LogLevel level, const std::string& tag, const std::string& message, const std::string& stackTrace);
  static void d(const std::string& tag, const std::string& message) { log(LogLevel::DEBUG, tag, message); }
  static void i(const std::string& tag, const std::string& message) { log(LogLevel::INFO, tag, message); }
  static void w(const std::string& tag, const std::string& message) { log(LogLevel::WARNING, tag, message); }
  static void e(const std::string& tag, const std::string& message) { log(LogLevel::ERROR, tag, message); }
  static void d(const std::string& tag, const std::string& message, const std::string& stackTrace) {
    log(LogLevel::DEBUG, tag, message, stackTrace);
  }
  static void i(const std::string& tag, const std::string& message, const std::string& stackTrace) {
    log(LogLevel::INFO, tag, message, stackTrace);
  }
  static void w(const std::string& tag, const std::string& message, const std::string& stackTrace) {
    log(LogLevel::WARNING, tag, message, stackTrace);
  }
  static void e(const std::string& tag, const std::string& message, const std::string& stackTrace) {
    log(LogLevel::ERROR, tag, message, stackTrace);
  }

  static void setCustomData(const std::string& key, const std::string& value);
  static void setCustomData(const StringMap& data);
  static void removeCustomData(const std::string& key);
  static void setUserId(const std::string& userId);
  static void reset();
};

// The key-value file of the logging plug-in.
class VeskConfig {
 public:
  // Throws std::runtime_error("Failed to open configuration file: " + path).
  static StringMap loadFromFile(const std::string& path);
  static StringMap parseProperties(const std::string& text);
  static std::string trim(const std::string& text);
  static std::string getValue(const StringMap& map, const std::string& key, const std::string& defaultValue);
};

}  // namespace orvix::vesk
