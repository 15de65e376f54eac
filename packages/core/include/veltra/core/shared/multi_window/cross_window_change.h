#pragma once
// A preference change sent between windows: {"key", "bool_value", "string_value"}, the values optional.

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace veltra::core {

struct CrossWindowChange {
  std::string key;
  std::optional<bool> boolValue;
  std::optional<std::string> stringValue;

  friend bool operator==(const CrossWindowChange&, const CrossWindowChange&) = default;
  nlohmann::json toJson() const;
  // Throws std::invalid_argument without a text "key" or with values of the wrong kinds.
  static CrossWindowChange fromJson(const nlohmann::json& json);
};

// Sends a change to the other windows; installed by the application shell.
using CrossWindowPreferenceChannel = std::function<void(const CrossWindowChange&)>;

}  // namespace veltra::core
