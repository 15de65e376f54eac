#include "veltra/persistence/database/converters/json.h"

#include <nlohmann/json.hpp>

namespace veltra::persistence {

JsonRecordError::JsonRecordError(const std::string& className, const std::string& key, const std::string& problem)
    : JsonTypeError(className + ": cannot read \"" + key + "\": " + problem), className_(className), key_(key) {}

std::string jsonTypeName(const Json& value) { return value.type_name(); }

double parseDouble(const Json& value) {
  if (!value.is_number()) throw JsonTypeError("Expected a number, got " + jsonTypeName(value));
  return value.get<double>();
}

const Json& requireKey(const Json& object, const std::string& className, const std::string& key) {
  if (!object.is_object()) throw JsonRecordError(className, key, "the value is " + jsonTypeName(object) + ", not a map");
  auto it = object.find(key);
  if (it == object.end()) throw JsonRecordError(className, key, "the key is missing");
  return *it;
}

std::string readStringField(const Json& object, const std::string& className, const std::string& key) {
  const Json& v = requireKey(object, className, key);
  if (!v.is_string()) throw JsonRecordError(className, key, "expected text, got " + jsonTypeName(v));
  return v.get<std::string>();
}

bool readBoolField(const Json& object, const std::string& className, const std::string& key) {
  const Json& v = requireKey(object, className, key);
  if (!v.is_boolean()) throw JsonRecordError(className, key, "expected a boolean, got " + jsonTypeName(v));
  return v.get<bool>();
}

double readNumberField(const Json& object, const std::string& className, const std::string& key) {
  const Json& v = requireKey(object, className, key);
  if (!v.is_number()) throw JsonRecordError(className, key, "expected a number, got " + jsonTypeName(v));
  return v.get<double>();
}

}  // namespace veltra::persistence
