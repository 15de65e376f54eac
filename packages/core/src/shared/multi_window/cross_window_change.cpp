#include "veltra/core/shared/multi_window/cross_window_change.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace veltra::core {

nlohmann::json CrossWindowChange::toJson() const {
  nlohmann::json out{{"key", key}};
  if (boolValue) out["bool_value"] = *boolValue;
  if (stringValue) out["string_value"] = *stringValue;
  return out;
}

CrossWindowChange CrossWindowChange::fromJson(const nlohmann::json& json) {
  if (!json.is_object()) throw std::invalid_argument("CrossWindowChange: not an object");
  auto key = json.find("key");
  if (key == json.end() || !key->is_string()) throw std::invalid_argument("CrossWindowChange: missing text \"key\"");
  CrossWindowChange change{key->get<std::string>(), std::nullopt, std::nullopt};
  if (auto b = json.find("bool_value"); b != json.end() && !b->is_null()) {
    if (!b->is_boolean()) throw std::invalid_argument("CrossWindowChange: \"bool_value\" is no flag");
    change.boolValue = b->get<bool>();
  }
  if (auto s = json.find("string_value"); s != json.end() && !s->is_null()) {
    if (!s->is_string()) throw std::invalid_argument("CrossWindowChange: \"string_value\" is no text");
    change.stringValue = s->get<std::string>();
  }
  return change;
}

}  // namespace veltra::core
