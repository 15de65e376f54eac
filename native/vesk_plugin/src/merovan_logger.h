#pragma once
// The logger that posts entries in JSON batches to the log-collecting service from a worker thread of its own.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <istream>
#include <mutex>
#include <optional>
#include <thread>

#include "vesk.h"

namespace orvix::merovan {

using vesk::LogLevel;
using vesk::StringMap;

struct LogEntry {
  LogLevel level = LogLevel::INFO;
  std::string tag;
  std::string message;
  std::string stackTrace;
  std::int64_t timestamp = 0;
  std::string userId;
  std::string applicationId;
  std::string applicationVersion;
  std::string platform;
  StringMap platformDetails;
  StringMap customData;
};

// What the logger does outside itself, replaceable so that tests neither wait nor read the console.
struct MerovanHooks {
  // Back-off pauses between attempts and between rounds of a batch that could not be sent.
  std::function<void(std::chrono::milliseconds)> sleep;
  // One diagnostic line (without its line end); standard error by default.
  std::function<void(const std::string&)> diagnostic;
};

class MerovanLogger : public vesk::VeskLogger {
 public:
  static constexpr std::size_t kQueueCapacity = 40000;
  static constexpr int kMaxAttempts = 3;
  static constexpr std::chrono::seconds kShutdownBudget{5};

  explicit MerovanLogger(MerovanHooks hooks = {});
  ~MerovanLogger() override;

  bool init(const StringMap& properties) override;
  void log(LogLevel level, const std::string& tag, const std::string& message) override;
  void log(LogLevel level, const std::string& tag, const std::string& message,
           const std::string& stackTrace) override;
  void setCustomData(const std::string& key, const std::string& value) override;
  void setCustomData(const StringMap& data) override;
  void removeCustomData(const std::string& key) override;
  void setUserId(const std::string& userId) override;
  void reset() override;
  std::string getName() const override { return "MerovanLogger"; }

  void setApplicationInfo(const std::string& applicationId, const std::string& applicationVersion);
  // Only https, or http to a loopback address, is accepted; anything else leaves the endpoint empty.
  void setEndpoint(const std::string& url);
  std::string getEndpoint() const;
  void setBatchEnabled(bool enabled);
  void setBatchSize(std::uint64_t count);
  void setBatchTimeout(std::int32_t milliseconds);
  // Has the worker send everything queued now and waits (at most the shutdown budget) until it is out. Sending
  // happens only on the worker, so a caller on the UI thread is never held by the network beyond that bound.
  void flush();
  std::size_t queuedCount() const;
  std::uint64_t droppedCount() const { return dropped_.load(); }

  static std::int64_t getCurrentTimestampMillis();
  static std::string serializeLogBatch(const std::vector<LogEntry>& entries);
  static std::string serializeLogEntry(const LogEntry& entry);
  static std::string levelToString(LogLevel level);
  static std::string escapeJson(const std::string& text);
  static bool isAcceptableEndpoint(const std::string& url);
  // Reads the lines of an os-release file into the details ("display", "id", "manufacturer", "brand").
  static void applyOsRelease(std::istream& in, StringMap& details);
  static std::chrono::milliseconds calculateBackoffDelay(int attempt);
  StringMap platformDetails() const;

 private:
  enum class SendResult { Sent, Dropped, RetryLater };

  void initPlatformDetails();
  void startWorker();
  void workerThreadFunc();
  SendResult sendLogs(const std::vector<LogEntry>& entries);
  bool sendHttpPost(const std::string& url, const std::string& body, long& status);
  void say(const std::string& line) const;
  void pause(std::chrono::milliseconds delay) const;
  void enqueue(LogEntry entry);

  MerovanHooks hooks_;

  std::string endpoint_;
  std::string userId_ = "Anonymous";
  std::string applicationId_;
  std::string applicationVersion_;
  StringMap customData_;
  StringMap platformDetails_;
  mutable std::mutex settingsLock_;

  std::atomic<bool> batchEnabled_{true};
  std::atomic<std::uint64_t> batchSize_{10};
  std::atomic<std::int32_t> batchTimeout_{5000};

  std::deque<LogEntry> queue_;
  mutable std::mutex queueLock_;
  std::condition_variable queueSignal_;
  std::condition_variable drained_;
  std::size_t inFlight_ = 0;
  std::atomic<bool> flushRequested_{false};

  std::thread worker_;
  std::atomic<bool> running_{false};
  std::atomic<std::uint64_t> dropped_{0};
};

}  // namespace orvix::merovan
