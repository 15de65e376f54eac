#include "veltra/persistence/database/converters/value_converters.h"

#include <atomic>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "veltra/persistence/database/converters/digested_jsonb.h"
#include "veltra/persistence/database/converters/checked_values.h"
#include "veltra/platform/json/integers.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::persistence {

namespace {
const Json& listOf(const Json& json, std::size_t n) {
  if (!json.is_array()) throw JsonTypeError("Expected a list, got " + jsonTypeName(json));
  if (json.size() < n) {
    throw JsonRangeError("Expected a list of " + std::to_string(n) + " numbers, got " + std::to_string(json.size()));
  }
  return json;
}

double strictReal(const Json& json) {
  if (!json.is_number_float()) throw JsonTypeError("Expected a real number, got " + jsonTypeName(json));
  return json.get<double>();
}

std::uint8_t channel(double v) {
  double c = std::round(std::clamp(v, 0.0, 1.0) * 255.0);
  return static_cast<std::uint8_t>(c);
}
}  // namespace

std::int64_t readJsonInteger(const Json& json) {
  if (!json.is_number_integer()) throw JsonTypeError("Expected an integer, got " + jsonTypeName(json));
  if (auto v = platform::json::fittingInt64(json)) return *v;
  throw JsonRangeError("The integer " + json.dump() + " is outside the 64-bit range");
}

Json DurationJsonConverter::toJson(Duration d) const { return Json(static_cast<std::int64_t>(d.count() / 1000)); }
Duration durationFromMilliseconds(std::int64_t milliseconds) {
  constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / 1000;
  if (milliseconds > limit || milliseconds < -limit) {
    throw JsonRangeError("A duration of " + std::to_string(milliseconds) + " ms is outside the range of 64 bits");
  }
  return Duration(milliseconds * 1000);
}

Duration durationFromStoredMilliseconds(std::int64_t milliseconds) {
  constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / 1000;
  if (milliseconds <= limit && milliseconds >= -limit) return Duration(milliseconds * 1000);
  // One row of another device must not fail the whole list it is read with; the first such value is logged.
  static std::atomic<bool> logged{false};
  if (!logged.exchange(true)) {
    platform::logging::Logger("DurationTypeConverter")
        .warning("A stored duration of " + std::to_string(milliseconds) + " ms is outside 64 bits of microseconds; read as the nearest end");
  }
  return Duration((milliseconds > 0 ? limit : -limit) * 1000);
}

Duration DurationJsonConverter::fromJson(const Json& json) const {
  return durationFromMilliseconds(readJsonInteger(json));
}

Color Color::fromArgb(std::uint32_t argb) {
  return Color{((argb >> 24) & 0xFF) / 255.0, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
               (argb & 0xFF) / 255.0};
}

std::uint32_t Color::toArgb() const {
  return (static_cast<std::uint32_t>(channel(a)) << 24) | (static_cast<std::uint32_t>(channel(r)) << 16) |
         (static_cast<std::uint32_t>(channel(g)) << 8) | channel(b);
}

Json ColorJsonConverter::toJson(const Color& c) const { return Json(static_cast<std::int64_t>(c.toArgb())); }

Color ColorJsonConverter::fromJson(const Json& json) const {
  std::int64_t v = readJsonInteger(json);
  if (v < 0 || v > 0xFFFFFFFFLL) throw JsonRangeError("A colour is a 32-bit value, got " + std::to_string(v));
  return Color::fromArgb(static_cast<std::uint32_t>(v));
}

Color ColorTypeConverter::fromSql(const platform::sql::SqlValue& v) const {
  std::int64_t n = platform::sql::asInt(v, "colour");
  if (n < 0 || n > 0xFFFFFFFFLL) throw platform::sql::SqlReadError("A stored colour is out of range");
  return Color::fromArgb(static_cast<std::uint32_t>(n));
}

Json ColorTypeConverter::toJson(const Color& c) const { return ColorJsonConverter{}.toJson(c); }

Json OffsetConverter::toJson(const Offset& o) const { return Json::array({o.dx, o.dy}); }
Offset OffsetConverter::fromJson(const Json& json) const {
  const Json& l = listOf(json, 2);
  return Offset{parseDouble(l[0]), parseDouble(l[1])};
}

Json OffsetTypeJsonConverter::toJson(const Offset& o) const { return Json::array({o.dx, o.dy}); }
Offset OffsetTypeJsonConverter::fromJson(const Json& json) const {
  const Json& l = listOf(json, 2);
  return Offset{strictReal(l[0]), strictReal(l[1])};
}

Json OffsetListJsonConverter::toJson(const std::vector<Offset>& list) const {
  Json out = Json::array();
  for (const auto& o : list) out.push_back(OffsetConverter{}.toJson(o));
  return out;
}
std::vector<Offset> OffsetListJsonConverter::fromJson(const Json& json) const {
  if (!json.is_array()) throw JsonTypeError("Expected a list, got " + jsonTypeName(json));
  std::vector<Offset> out;
  for (const auto& e : json) out.push_back(OffsetConverter{}.fromJson(e));
  return out;
}

Json SizeConverter::toJson(const Size& s) const { return Json::array({s.width, s.height}); }
Size SizeConverter::fromJson(const Json& json) const {
  const Json& l = listOf(json, 2);
  return Size{parseDouble(l[0]), parseDouble(l[1])};
}

Json RectConverter::toJson(const Rect& r) const { return Json::array({r.left, r.top, r.width(), r.height()}); }
Rect RectConverter::fromJson(const Json& json) const {
  const Json& l = listOf(json, 4);
  return Rect::fromLTWH(parseDouble(l[0]), parseDouble(l[1]), parseDouble(l[2]), parseDouble(l[3]));
}

platform::sql::SqlValue BuiltInTypeMapConverter::toSql(const Json& map) const {
  if (!map.is_object()) throw JsonTypeError("Expected a map, got " + jsonTypeName(map));
  return map.dump();
}

Json BuiltInTypeMapConverter::fromSql(const platform::sql::SqlValue& v) const {
  std::string text = platform::sql::asString(v, "JSON map");
  Json json = parseJsonText(text);
  if (!json.is_object()) throw JsonTypeError("Expected a JSON object, got " + jsonTypeName(json));
  return json;
}

}  // namespace veltra::persistence
