#include "annotate_video_cut/game/helpers/json_converters.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace veltra::match_analysis::game {

AnnotationMetadataError::AnnotationMetadataError(std::string className, std::string key, std::string problem)
    : std::runtime_error(className + ": \"" + key + "\" " + problem),
      className_(std::move(className)),
      key_(std::move(key)) {}

std::string momentKey(double moment) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, moment);
  std::string text(buf, ec == std::errc() ? end : buf);
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

std::optional<double> parseMomentKey(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string_view s = text;
  if (s.front() == '+') s.remove_prefix(1);
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

namespace {
const char* typeName(const Json& j) { return j.type_name(); }
}  // namespace

Json Vector2JsonConverter::toJson(Vec2 v) {
  Json j = Json::object();
  j["x"] = static_cast<double>(v.x);
  j["y"] = static_cast<double>(v.y);
  return j;
}

Vec2 Vector2JsonConverter::fromJson(const Json& json, std::string_view className, std::string_view key) {
  auto fail = [&](const std::string& problem) {
    throw AnnotationMetadataError(std::string(className), std::string(key), problem);
  };
  if (!json.is_object()) fail(std::string("is not a vector object but ") + typeName(json));
  auto x = json.find("x");
  auto y = json.find("y");
  if (x == json.end() || !x->is_number()) fail("has no numeric \"x\"");
  if (y == json.end() || !y->is_number()) fail("has no numeric \"y\"");
  Vec2 v{x->get<double>(), y->get<double>()};
  if (!v.isFinite()) fail("is not finite");
  return v;
}

std::uint32_t ColorJsonConverter::fromJson(const Json& json, std::string_view className, std::string_view key) {
  if (json.is_number_unsigned()) return static_cast<std::uint32_t>(json.get<std::uint64_t>());
  if (json.is_number_integer()) return static_cast<std::uint32_t>(json.get<std::int64_t>());
  if (json.is_number_float()) {
    double d = json.get<double>();
    if (std::isfinite(d) && d >= -4294967296.0 && d < 4294967296.0 * 2) {
      return static_cast<std::uint32_t>(static_cast<std::int64_t>(d));
    }
    throw AnnotationMetadataError(std::string(className), std::string(key), "is not a 32-bit colour");
  }
  throw AnnotationMetadataError(std::string(className), std::string(key),
                                std::string("is not a colour number but ") + typeName(json));
}

Json KeyframesMapConverter::toJson(const Keyframes& keyframes) {
  Json j = Json::object();
  for (auto& [moment, v] : keyframes) j[momentKey(moment)] = Vector2JsonConverter::toJson(v);
  return j;
}

Keyframes KeyframesMapConverter::fromJson(const Json& json, std::string_view className, std::string_view key) {
  if (!json.is_object()) {
    throw AnnotationMetadataError(std::string(className), std::string(key),
                                  std::string("is not a keyframe map but ") + typeName(json));
  }
  if (json.empty()) throw AnnotationMetadataError(std::string(className), std::string(key), "has no keyframe");
  Keyframes out;
  for (auto& [name, value] : json.items()) {
    auto moment = parseMomentKey(name);
    if (!moment) {
      throw AnnotationMetadataError(std::string(className), std::string(key),
                                    "has a moment that is not a finite number");
    }
    out[*moment] = Vector2JsonConverter::fromJson(value, className, key);
  }
  return out;
}

MetadataReader::MetadataReader(const Json& json, std::string className) : json_(json), className_(std::move(className)) {
  if (!json_.is_object()) {
    throw AnnotationMetadataError(className_, "metadata", std::string("is not an object but ") + typeName(json_));
  }
}

void MetadataReader::fail(std::string_view key, std::string_view problem) const {
  throw AnnotationMetadataError(className_, std::string(key), std::string(problem));
}

bool MetadataReader::has(std::string_view key) const {
  auto it = json_.find(key);
  return it != json_.end() && !it->is_null();
}

const Json& MetadataReader::require(std::string_view key) const {
  auto it = json_.find(key);
  if (it == json_.end()) fail(key, "is missing");
  if (it->is_null()) fail(key, "is null");
  return *it;
}

Vec2 MetadataReader::vec2(std::string_view key) const {
  return Vector2JsonConverter::fromJson(require(key), className_, key);
}

double MetadataReader::number(std::string_view key) const {
  auto& j = require(key);
  if (!j.is_number()) fail(key, std::string("is not a number but ") + typeName(j));
  double v = j.get<double>();
  if (!std::isfinite(v)) fail(key, "is not finite");
  return v;
}

double MetadataReader::numberOr(std::string_view key, double fallback) const {
  return has(key) ? number(key) : fallback;
}

std::optional<double> MetadataReader::nullableNumber(std::string_view key) const {
  if (!has(key)) return std::nullopt;
  return number(key);
}

std::uint32_t MetadataReader::colour(std::string_view key) const {
  return ColorJsonConverter::fromJson(require(key), className_, key);
}

bool MetadataReader::boolean(std::string_view key) const {
  auto& j = require(key);
  if (!j.is_boolean()) fail(key, std::string("is not a boolean but ") + typeName(j));
  return j.get<bool>();
}

std::string MetadataReader::text(std::string_view key) const {
  auto& j = require(key);
  if (!j.is_string()) fail(key, std::string("is not a text but ") + typeName(j));
  return j.get<std::string>();
}

Keyframes MetadataReader::keyframes(std::string_view key) const {
  return KeyframesMapConverter::fromJson(require(key), className_, key);
}

std::size_t MetadataReader::enumIndex(std::string_view key, std::initializer_list<std::string_view> names) const {
  auto& j = require(key);
  if (!j.is_string()) fail(key, std::string("is not a text but ") + typeName(j));
  auto& s = j.get_ref<const std::string&>();
  std::size_t i = 0;
  for (auto n : names) {
    if (s == n) return i;
    ++i;
  }
  // The text itself stays out of the message: it may be arbitrarily long.
  fail(key, "is not one of its values");
}

}  // namespace veltra::match_analysis::game
