#include "multi_window/wire.h"

#include <nlohmann/json.hpp>

namespace veltra::app {

std::string encodeEnvelope(const BrokerEnvelope& envelope) {
  nlohmann::ordered_json json;
  json["wireName"] = envelope.wireName;
  json["payloads"] = envelope.payloads;
  return json.dump();
}

std::optional<BrokerEnvelope> decodeEnvelope(const std::string& text, std::string* why) {
  auto fail = [why](const char* reason) -> std::optional<BrokerEnvelope> {
    if (why) *why = reason;
    return std::nullopt;
  };
  auto json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return fail("not a JSON object");
  auto name = json.find("wireName");
  if (name == json.end() || !name->is_string() || name->get<std::string>().empty()) return fail("no wire name");
  auto payloads = json.find("payloads");
  if (payloads == json.end() || !payloads->is_array()) return fail("no payload list");
  BrokerEnvelope envelope{name->get<std::string>(), {}};
  for (const auto& p : *payloads) {
    if (!p.is_string()) return fail("a payload that is not a text");
    envelope.payloads.push_back(p.get<std::string>());
  }
  return envelope;
}

std::chrono::milliseconds deliveryTimeout(const std::string& wireName) {
  if (wireName == kWireSync || wireName == kWireLock || wireName == kWireUnlock) return std::chrono::seconds(10);
  return std::chrono::seconds(2);
}

void TableUpdateBatcher::add(std::string payload) {
  if (!seen_.insert(payload).second) return;
  payloads_.push_back(std::move(payload));
  if (payloads_.size() >= kMaxPayloads) {
    flush();
    return;
  }
  // The window runs from the batch's first payload, not from the last.
  if (payloads_.size() == 1) timer_ = platform::async::Timer::run(window_, [this] { flush(); });
}

void TableUpdateBatcher::flush() {
  timer_.cancel();
  if (payloads_.empty()) return;
  std::vector<std::string> batch;
  batch.swap(payloads_);
  seen_.clear();
  if (flush_) flush_(std::move(batch));
}

}  // namespace veltra::app
