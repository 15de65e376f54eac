#pragma once
// What crosses between windows for the broker: the envelope {"wireName", "payloads": [text, ...]} and the
// gathering of table updates into batches (32 ms from the first payload, or at once at 500), in order, with
// duplicates within one batch dropped.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "veltra/platform/async/timer.h"

namespace veltra::app {

inline constexpr const char* kWireAppMode = "appMode";
inline constexpr const char* kWireDbUpdate = "dbUpdate";
inline constexpr const char* kWireSync = "sync";
inline constexpr const char* kWireTableUpdate = "tableUpdate";
inline constexpr const char* kWireLock = "lock";
inline constexpr const char* kWireUnlock = "unlock";

struct BrokerEnvelope {
  std::string wireName;
  std::vector<std::string> payloads;
  friend bool operator==(const BrokerEnvelope&, const BrokerEnvelope&) = default;
};

std::string encodeEnvelope(const BrokerEnvelope& envelope);
// None, with the reason, for a text that is no envelope (not JSON, no wire name, a payload that is no text).
std::optional<BrokerEnvelope> decodeEnvelope(const std::string& text, std::string* why = nullptr);
// The delivery time-out of an envelope: 10 s for "sync", "lock" and "unlock", else 2 s.
std::chrono::milliseconds deliveryTimeout(const std::string& wireName);

class TableUpdateBatcher {
 public:
  static constexpr std::chrono::milliseconds kWindow{32};
  static constexpr std::size_t kMaxPayloads = 500;
  using Flush = std::function<void(std::vector<std::string>)>;

  explicit TableUpdateBatcher(Flush flush, std::chrono::milliseconds window = kWindow)
      : flush_(std::move(flush)), window_(window) {}
  ~TableUpdateBatcher() { timer_.cancel(); }
  TableUpdateBatcher(const TableUpdateBatcher&) = delete;
  TableUpdateBatcher& operator=(const TableUpdateBatcher&) = delete;

  void add(std::string payload);
  // Sends what is gathered now (nothing when empty).
  void flush();
  std::size_t pending() const { return payloads_.size(); }

 private:
  Flush flush_;
  std::chrono::milliseconds window_;
  std::vector<std::string> payloads_;
  std::unordered_set<std::string> seen_;
  platform::async::Timer timer_;
};

}  // namespace veltra::app
