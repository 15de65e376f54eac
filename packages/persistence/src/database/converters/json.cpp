#include "veltra/persistence/database/converters/json.h"

#include <nlohmann/json.hpp>

#include "veltra/persistence/database/converters/checked_values.h"
#include "veltra/platform/json/ordered_objects.h"
#include "veltra/platform/json/nesting.h"

namespace veltra::persistence {

bool isValidUtf8(std::string_view s) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t extra;
    unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
      extra = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (i + extra >= n) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if (k == 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xBF)) return false;
    }
    i += extra + 1;
  }
  return true;
}

Json parseJsonText(const std::string& text) {
  // Values deeper than this would overflow the stack of whatever copies or writes them next.
  if (platform::json::textTooDeep(text)) {
    throw JsonFormatError("Not JSON text: lists and maps nest deeper than " +
                          std::to_string(platform::json::kMaxNesting) + " levels");
  }
  try {
    return platform::json::parseOrdered<Json>(text);
  } catch (const nlohmann::json::exception& e) {
    // A syntax error, or a number beyond the range of a real.
    throw JsonFormatError(std::string("Not JSON text: ") + e.what());
  }
}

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
