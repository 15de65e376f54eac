#include "veltra/core/shared/multi_window/multi_window_hydrated_storage.h"

#include <stdexcept>

namespace veltra::core {

std::optional<nlohmann::json> MultiWindowHydratedStorage::read(const std::string& key) const {
  auto it = states_.find(key);
  if (it == states_.end()) return std::nullopt;
  return it->second;
}

void MultiWindowHydratedStorage::write(const std::string& key, const nlohmann::json& value) { states_[key] = value; }

void MultiWindowHydratedStorage::remove(const std::string& key) {
  if (holdDeletes_) return;
  states_.erase(key);
}

void MultiWindowHydratedStorage::clear() {
  if (holdDeletes_) return;
  states_.clear();
}

nlohmann::json MultiWindowHydratedStorage::dump() const {
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [key, state] : states_) out[key] = state;
  return out;
}

void MultiWindowHydratedStorage::load(const nlohmann::json& states) {
  if (!states.is_object()) throw std::invalid_argument("Saved window states must be a JSON object");
  std::map<std::string, nlohmann::json> next;
  for (const auto& [key, state] : states.items()) next.emplace(key, state);
  states_ = std::move(next);
}

}  // namespace veltra::core
