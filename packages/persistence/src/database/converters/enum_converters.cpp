#include "veltra/persistence/database/converters/enum_converters.h"

#include <cstring>

#include <nlohmann/json.hpp>

#include "veltra/persistence/database/converters/digested_jsonb.h"
#include "veltra/persistence/database/converters/value_converters.h"
#include "veltra/persistence/database/converters/checked_values.h"

namespace veltra::persistence {

namespace {
bool upper(char c) { return c >= 'A' && c <= 'Z'; }
bool lower(char c) { return c >= 'a' && c <= 'z'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

[[noreturn]] void camelError(std::string_view name) {
  throw JsonFormatError("Input must be in camelCase format (e.g., \"helloWorld\"). Got: \"" + std::string(name) + "\"");
}
[[noreturn]] void constantError(std::string_view text) {
  throw JsonFormatError("Input must be in CONSTANT_CASE format (e.g., \"HELLO_WORLD\"). Got: \"" + std::string(text) +
                        "\"");
}
}  // namespace

std::string toConstantCaseFromCamelCase(std::string_view name) {
  if (name.empty() || !lower(name[0])) camelError(name);
  std::string out;
  out.reserve(name.size() + 4);
  for (char c : name) {
    if (upper(c)) {
      out += '_';
      out += c;
    } else if (lower(c)) {
      out += static_cast<char>(c - 'a' + 'A');
    } else if (digit(c)) {
      out += c;
    } else {
      camelError(name);
    }
  }
  return out;
}

std::string toCamelCaseFromConstantCase(std::string_view text) {
  if (text.empty()) constantError(text);
  std::string out;
  out.reserve(text.size());
  bool afterUnderscore = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '_') {
      if (i == 0 || i + 1 == text.size() || afterUnderscore) constantError(text);
      afterUnderscore = true;
      continue;
    }
    if (!upper(c) && !digit(c)) constantError(text);
    out += afterUnderscore || digit(c) ? c : static_cast<char>(c - 'A' + 'a');
    afterUnderscore = false;
  }
  return out;
}

namespace detail {

std::size_t findEnumIndex(std::string_view text, const std::vector<const char*>& names,
                          const std::vector<const char*>& stored) {
  for (std::size_t i = 0; i < stored.size(); ++i) {
    if (text == stored[i]) return i;
  }
  std::string camel = toCamelCaseFromConstantCase(text);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (camel == names[i]) return i;
  }
  throw NoEnumValueError();
}

Json jsonString(const char* text) { return Json(text); }

std::string requireJsonString(const Json& json) {
  if (!json.is_string()) throw JsonTypeError("Expected text, got " + jsonTypeName(json));
  return json.get<std::string>();
}

Json jsonArray() { return Json::array(); }
void jsonPush(Json& array, const Json& element) { array.push_back(element); }
Json jsonInt(std::int64_t v) { return Json(v); }

std::size_t jsonSize(const Json& array) {
  if (!array.is_array()) throw JsonTypeError("Expected a list, got " + jsonTypeName(array));
  return array.size();
}

const Json& jsonAt(const Json& array, std::size_t i) { return array.at(i); }

std::int64_t requireJsonInt(const Json& json) { return readJsonInteger(json); }

std::string compactText(const Json& json) { return compactJsonText(json); }

Json parseJsonText(const std::string& text) { return persistence::parseJsonText(text); }

}  // namespace detail

}  // namespace veltra::persistence
