#include "veltra/document_manager/utils/json_reading.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "veltra/platform/json/ordered_objects.h"
#include "veltra/platform/json/nesting.h"

namespace veltra::document_manager {

namespace {

std::string errorText(std::string_view className, std::string_view key, std::string_view problem) {
  std::string out(className);
  if (!key.empty()) {
    out += ": \"";
    out += key;
    out += "\" ";
  } else {
    out += ": ";
  }
  out += problem;
  return out;
}

bool isTruncatable(const Json& v) {
  if (v.is_number_integer()) return true;
  if (!v.is_number_float()) return false;
  double d = v.get<double>();
  return std::isfinite(d) && d >= -9.2e18 && d <= 9.2e18;
}

std::int64_t truncated(const Json& v) {
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  return static_cast<std::int64_t>(std::trunc(v.get<double>()));
}

}  // namespace

DocumentJsonError::DocumentJsonError(std::string_view className, std::string_view key, std::string_view problem)
    : std::runtime_error(errorText(className, key, problem)), className_(className), key_(key) {}

std::string jsonKind(const Json& value) {
  if (value.is_null()) return "null";
  if (value.is_boolean()) return "boolean";
  if (value.is_number_integer()) return "integer";
  if (value.is_number()) return "real";
  if (value.is_string()) return "text";
  if (value.is_array()) return "list";
  if (value.is_object()) return "object";
  return "value";
}

Json parseStoredJson(std::string_view text, std::string_view className, std::string_view key) {
  if (platform::json::textTooDeep(text)) throw DocumentJsonError(className, key, "is nested too deeply");
  try {
    return platform::json::parseOrdered<Json>(text);
  } catch (const nlohmann::json::exception&) {
    throw DocumentJsonError(className, key, "is not JSON");
  }
}

std::string jsonStringText(const std::string& text) {
  // Printable ASCII other than the two escaped characters is written as it is; anything else takes the library's
  // path, which escapes and checks the encoding.
  const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
    return c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
  });
  if (!plain) return Json(text).dump();
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  out += text;
  out += '"';
  return out;
}

void checkNesting(const Json& value, std::string_view className) {
  if (platform::json::valueTooDeep(value)) throw DocumentJsonError(className, "", "is nested too deeply");
}

JsonFields::JsonFields(const Json& json, std::string_view className) : json_(json), className_(className) {
  if (!json.is_object()) throw DocumentJsonError(className, "", "must be an object, not " + jsonKind(json));
}

void JsonFields::fail(std::string_view key, std::string_view problem) const {
  throw DocumentJsonError(className_, key, problem);
}

bool JsonFields::has(std::string_view key) const {
  auto it = json_.find(key);
  return it != json_.end() && !it->is_null();
}

const Json& JsonFields::required(std::string_view key) const {
  auto it = json_.find(key);
  if (it == json_.end()) fail(key, "is missing");
  if (it->is_null()) fail(key, "is null");
  return *it;
}

const Json* JsonFields::optional(std::string_view key) const {
  auto it = json_.find(key);
  if (it == json_.end() || it->is_null()) return nullptr;
  return &*it;
}

std::string JsonFields::text(std::string_view key) const {
  const Json& v = required(key);
  if (!v.is_string()) fail(key, "must be a text, not " + jsonKind(v));
  return v.get<std::string>();
}

std::optional<std::string> JsonFields::optionalText(std::string_view key) const {
  if (!has(key)) return std::nullopt;
  return text(key);
}

bool JsonFields::flag(std::string_view key) const {
  const Json& v = required(key);
  if (!v.is_boolean()) fail(key, "must be a boolean, not " + jsonKind(v));
  return v.get<bool>();
}

std::optional<bool> JsonFields::optionalFlag(std::string_view key) const {
  if (!has(key)) return std::nullopt;
  return flag(key);
}

std::int64_t JsonFields::integer(std::string_view key) const {
  const Json& v = required(key);
  if (!isTruncatable(v)) fail(key, "must be a number, not " + jsonKind(v));
  return truncated(v);
}

std::optional<std::int64_t> JsonFields::optionalInteger(std::string_view key) const {
  if (!has(key)) return std::nullopt;
  return integer(key);
}

std::optional<std::int64_t> JsonFields::optionalStrictInteger(std::string_view key) const {
  if (!has(key)) return std::nullopt;
  const Json& v = required(key);
  if (!v.is_number_integer()) fail(key, "must be an integer, not " + jsonKind(v));
  return truncated(v);
}

double JsonFields::real(std::string_view key) const {
  const Json& v = required(key);
  if (!v.is_number()) fail(key, "must be a number, not " + jsonKind(v));
  return v.get<double>();
}

std::optional<double> JsonFields::optionalReal(std::string_view key) const {
  if (!has(key)) return std::nullopt;
  return real(key);
}

Tsid JsonFields::decimalIdOf(const Json& v, std::string_view key) const {
  if (!v.is_string()) fail(key, "must be a decimal identifier text, not " + jsonKind(v));
  try {
    return Tsid::fromDecimal(v.get<std::string>());
  } catch (const platform::tsid::TsidError&) {
    fail(key, "is not a decimal identifier: \"" + v.get<std::string>() + "\"");
  }
}

Tsid JsonFields::canonicalIdOf(const Json& v, std::string_view key) const {
  if (!v.is_string()) fail(key, "must be an identifier text, not " + jsonKind(v));
  const auto& s = v.get_ref<const std::string&>();
  if (s.size() != Tsid::kTextLength) fail(key, "is not a 13-character identifier: \"" + s + "\"");
  try {
    return Tsid::fromString(s);
  } catch (const platform::tsid::TsidError&) {
    fail(key, "is not an identifier: \"" + s + "\"");
  }
}

Tsid JsonFields::decimalId(std::string_view key) const { return decimalIdOf(required(key), key); }

std::optional<Tsid> JsonFields::optionalDecimalId(std::string_view key) const {
  if (const Json* v = optional(key)) return decimalIdOf(*v, key);
  return std::nullopt;
}

Tsid JsonFields::canonicalId(std::string_view key) const { return canonicalIdOf(required(key), key); }

std::optional<Tsid> JsonFields::optionalCanonicalId(std::string_view key) const {
  if (const Json* v = optional(key)) return canonicalIdOf(*v, key);
  return std::nullopt;
}

std::vector<Tsid> JsonFields::decimalIds(std::string_view key) const {
  const Json& v = required(key);
  if (!v.is_array()) fail(key, "must be a list, not " + jsonKind(v));
  std::vector<Tsid> out;
  out.reserve(v.size());
  for (const auto& item : v) out.push_back(decimalIdOf(item, key));
  return out;
}

}  // namespace veltra::document_manager
