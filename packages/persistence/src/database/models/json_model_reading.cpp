#include "veltra/persistence/models/json_model_reading.h"

#include <cmath>
#include <limits>

#include "veltra/platform/json/integers.h"

namespace veltra::persistence::json_model {

std::string kindName(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "an integer";
    case Json::value_t::number_float: return "a real number";
    case Json::value_t::string: return "a text";
    case Json::value_t::array: return "a list";
    case Json::value_t::object: return "an object";
    default: return "an unknown value";
  }
}

const Json* find(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

const Json& requireObject(const Json& value, std::string_view model) {
  if (!value.is_object()) {
    throw TypeError("expected a JSON object for " + std::string(model) + ", got " + kindName(value));
  }
  return value;
}

bool isAbsent(const Json* value) { return value == nullptr || value->is_null(); }

namespace {

[[noreturn]] void missing(const Json* value) {
  throw TypeError(value == nullptr ? "the key is missing" : "the value is null");
}

[[noreturn]] void wrongKind(const Json& value, const char* expected) {
  throw TypeError(std::string("expected ") + expected + ", got " + kindName(value));
}

std::int64_t fittingInteger(const Json& value) {
  if (auto v = platform::json::fittingInt64(value)) return *v;
  throw TypeError("the number is outside the 64-bit range");
}

}  // namespace

std::string requireString(const Json* value) {
  if (isAbsent(value)) missing(value);
  if (!value->is_string()) wrongKind(*value, "a text");
  return value->get<std::string>();
}

std::optional<std::string> optionalString(const Json* value) {
  if (isAbsent(value)) return std::nullopt;
  return requireString(value);
}

bool requireBool(const Json* value) {
  if (isAbsent(value)) missing(value);
  if (!value->is_boolean()) wrongKind(*value, "a boolean");
  return value->get<bool>();
}

std::optional<bool> optionalBool(const Json* value) {
  if (isAbsent(value)) return std::nullopt;
  return requireBool(value);
}

double requireReal(const Json* value) {
  if (isAbsent(value)) missing(value);
  if (!value->is_number()) wrongKind(*value, "a number");
  return value->get<double>();
}

std::optional<double> optionalReal(const Json* value) {
  if (isAbsent(value)) return std::nullopt;
  return requireReal(value);
}

std::int64_t requireTruncatedInt(const Json* value) {
  if (isAbsent(value)) missing(value);
  if (value->is_number_integer()) return fittingInteger(*value);
  if (!value->is_number_float()) wrongKind(*value, "a number");
  const double d = value->get<double>();
  if (!std::isfinite(d)) throw TypeError("the number has no integer value");
  const double t = std::trunc(d);
  if (t < -9.223372036854775808e18 || t >= 9.223372036854775808e18) {
    throw TypeError("the number is outside the 64-bit range");
  }
  return static_cast<std::int64_t>(t);
}

std::optional<std::int64_t> optionalTruncatedInt(const Json* value) {
  if (isAbsent(value)) return std::nullopt;
  return requireTruncatedInt(value);
}

std::int64_t requireInteger(const Json* value) {
  if (isAbsent(value)) missing(value);
  if (value->is_number_integer()) return fittingInteger(*value);
  wrongKind(*value, "an integer");
}

Tsid requireTsidText(const Json* value) {
  if (isAbsent(value)) missing(value);
  if (!value->is_string()) wrongKind(*value, "the decimal text of an identifier");
  return Tsid::fromDecimal(value->get<std::string>());
}

std::optional<Tsid> optionalTsidText(const Json* value) {
  if (isAbsent(value)) return std::nullopt;
  return requireTsidText(value);
}

const Json& requireArray(const Json* value) {
  if (isAbsent(value)) missing(value);
  if (!value->is_array()) wrongKind(*value, "a list");
  return *value;
}

const Json& requireObjectValue(const Json* value) {
  if (isAbsent(value)) missing(value);
  if (!value->is_object()) wrongKind(*value, "an object");
  return *value;
}

Color colorFromArgb(std::int64_t argb) { return Color::fromArgb(static_cast<std::uint32_t>(argb & 0xFFFFFFFF)); }

Json colorToJson(const Color& color) { return static_cast<std::int64_t>(color.toArgb()); }

Json tsidToJson(Tsid id) { return id.toDecimal(); }

Json optionalTsidToJson(const std::optional<Tsid>& id) { return id ? Json(id->toDecimal()) : Json(nullptr); }

}  // namespace veltra::persistence::json_model
