#pragma once
// A plain JSON object kept in a JSON column or inside a model. Two objects are equal when they hold the same keys
// with deeply equal values, whatever the order of their keys; lists compare element by element in order.

#include <cstddef>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace veltra::persistence {

struct JsonObject {
  nlohmann::ordered_json value = nlohmann::ordered_json::object();

  JsonObject() = default;
  // Fails with a type error unless the value is a JSON object.
  explicit JsonObject(nlohmann::ordered_json object);

  static JsonObject fromJson(const nlohmann::ordered_json& json) { return JsonObject(json); }
  const nlohmann::ordered_json& toJson() const { return value; }
  std::string toString() const { return value.dump(); }
  std::size_t hash() const;

  friend bool operator==(const JsonObject& a, const JsonObject& b);
};

namespace json_model {
// Deep equality whatever the order of object keys, and a hash that agrees with it.
bool jsonDeepEquals(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b);
std::size_t jsonDeepHash(const nlohmann::ordered_json& value);
}  // namespace json_model

}  // namespace veltra::persistence

template <>
struct std::hash<veltra::persistence::JsonObject> {
  std::size_t operator()(const veltra::persistence::JsonObject& o) const noexcept { return o.hash(); }
};
