#include "veltra/persistence/models/json_object.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "veltra/persistence/models/json_model_reading.h"

namespace veltra::persistence {

JsonObject::JsonObject(nlohmann::ordered_json object) : value(std::move(object)) {
  if (!value.is_object()) throw json_model::TypeError("expected a JSON object, got " + json_model::kindName(value));
}

std::size_t JsonObject::hash() const { return json_model::jsonDeepHash(value); }

bool operator==(const JsonObject& a, const JsonObject& b) { return json_model::jsonDeepEquals(a.value, b.value); }

namespace json_model {

bool jsonDeepEquals(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b) {
  if (a.is_object() && b.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      auto other = b.find(it.key());
      if (other == b.end() || !jsonDeepEquals(it.value(), *other)) return false;
    }
    return true;
  }
  if (a.is_array() && b.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!jsonDeepEquals(a[i], b[i])) return false;
    }
    return true;
  }
  if (a.is_number() && b.is_number()) return a.get<double>() == b.get<double>();
  return a == b;
}

std::size_t jsonDeepHash(const nlohmann::ordered_json& value) {
  auto mix = [](std::size_t seed, std::size_t h) { return seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)); };
  switch (value.type()) {
    case nlohmann::ordered_json::value_t::object: {
      std::vector<std::size_t> entries;
      for (auto it = value.begin(); it != value.end(); ++it) {
        entries.push_back(mix(std::hash<std::string>{}(it.key()), jsonDeepHash(it.value())));
      }
      std::sort(entries.begin(), entries.end());
      std::size_t seed = 0x51;
      for (auto h : entries) seed = mix(seed, h);
      return seed;
    }
    case nlohmann::ordered_json::value_t::array: {
      std::size_t seed = 0xA7;
      for (const auto& item : value) seed = mix(seed, jsonDeepHash(item));
      return seed;
    }
    case nlohmann::ordered_json::value_t::number_integer:
    case nlohmann::ordered_json::value_t::number_unsigned:
    case nlohmann::ordered_json::value_t::number_float: return std::hash<double>{}(value.get<double>());
    case nlohmann::ordered_json::value_t::string: return std::hash<std::string>{}(value.get<std::string>());
    case nlohmann::ordered_json::value_t::boolean: return value.get<bool>() ? 3 : 5;
    default: return 0;
  }
}

}  // namespace json_model
}  // namespace veltra::persistence
