#pragma once
// The JSON forms of annotation metadata: 2-D vectors {"x", "y"}, colours as 32-bit 0xAARRGGBB integers, keyframe
// maps keyed by the moment's shortest decimal text, and a strict reader whose failures name the metadata class
// and the key, so that a bad row from another device is skipped with a warning that says what is wrong.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "veltra/match_analysis/models.h"
#include "veltra/platform/scene/geometry.h"

namespace veltra::match_analysis::game {

namespace scene = platform::scene;
using Json = nlohmann::ordered_json;
using scene::Vec2;

class AnnotationMetadataError : public std::runtime_error {
 public:
  AnnotationMetadataError(std::string className, std::string key, std::string problem);
  const std::string& className() const { return className_; }
  const std::string& key() const { return key_; }

 private:
  std::string className_;
  std::string key_;
};

// The shortest decimal text that reads back as the same real, with a fraction or exponent ("2.0", "2.5").
std::string momentKey(double moment);
// A finite real, or none for anything else ("abc", "NaN", "1e999", "").
std::optional<double> parseMomentKey(std::string_view text);

using Keyframes = std::map<double, Vec2>;

struct Vector2JsonConverter {
  static Json toJson(Vec2 v);
  // Fails (naming `className` and `key`) unless an object with numeric "x" and "y".
  static Vec2 fromJson(const Json& json, std::string_view className, std::string_view key);
};

struct ColorJsonConverter {
  static Json toJson(std::uint32_t colour) { return Json(colour); }
  // Any number; a real is truncated; values outside 32 bits keep their low 32 bits as the stored integer would.
  static std::uint32_t fromJson(const Json& json, std::string_view className, std::string_view key);
};

struct KeyframesMapConverter {
  static Json toJson(const Keyframes& keyframes);
  // Fails on a member name that is not a finite real or a value that is not a vector; an empty map fails too,
  // since a keyframed property needs its initial keyframe.
  static Keyframes fromJson(const Json& json, std::string_view className, std::string_view key);
};

// Strict reading of one metadata object.
class MetadataReader {
 public:
  // Fails unless `json` is an object.
  MetadataReader(const Json& json, std::string className);

  const std::string& className() const { return className_; }
  bool has(std::string_view key) const;
  // Missing or null fails.
  const Json& require(std::string_view key) const;
  Vec2 vec2(std::string_view key) const;
  double number(std::string_view key) const;
  // Absent or null gives the fallback; another type fails.
  double numberOr(std::string_view key, double fallback) const;
  // Absent or null gives none.
  std::optional<double> nullableNumber(std::string_view key) const;
  std::uint32_t colour(std::string_view key) const;
  bool boolean(std::string_view key) const;
  std::string text(std::string_view key) const;
  Keyframes keyframes(std::string_view key) const;
  // The index of the text among `names`; any other text fails.
  std::size_t enumIndex(std::string_view key, std::initializer_list<std::string_view> names) const;

  [[noreturn]] void fail(std::string_view key, std::string_view problem) const;

 private:
  const Json& json_;
  std::string className_;
};

}  // namespace veltra::match_analysis::game
