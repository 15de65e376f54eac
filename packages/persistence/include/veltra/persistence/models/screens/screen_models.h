#pragma once
// The structured values of the screens tables: a container's layout settings, its share of its parent, and the
// (empty) configuration of a placed artifact.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace veltra::persistence {

struct FlatJsonObject;

struct ScreenMetadata {
  std::optional<std::int64_t> index;
  std::optional<std::int64_t> selectedPredefinedLayout;
  double padding = 0;
  double gap = 0;

  // A field that is not given keeps its value.
  ScreenMetadata copyWith(std::optional<std::optional<std::int64_t>> selectedPredefinedLayout = std::nullopt,
                          std::optional<double> padding = std::nullopt, std::optional<double> gap = std::nullopt) const;

  static ScreenMetadata fromJson(const nlohmann::ordered_json& json);
  // fromJson of the object the flat members make up.
  static ScreenMetadata fromFlatJson(const FlatJsonObject& object);
  nlohmann::ordered_json toJson() const;
  std::string toString() const;
  friend bool operator==(const ScreenMetadata&, const ScreenMetadata&) = default;
};

// Fractions from 0 to 1 despite the names; both 0 means no share set.
struct ScreenContainerRect {
  double leftPercentage = 0;
  double topPercentage = 0;

  ScreenContainerRect copyWith(std::optional<double> leftPercentage = std::nullopt,
                               std::optional<double> topPercentage = std::nullopt) const;

  static ScreenContainerRect fromJson(const nlohmann::ordered_json& json);
  static ScreenContainerRect fromFlatJson(const FlatJsonObject& object);
  nlohmann::ordered_json toJson() const;
  std::string toString() const;
  friend bool operator==(const ScreenContainerRect&, const ScreenContainerRect&) = default;
};

// No keys: written as {}, any object reads, all instances are equal.
struct ArtifactConfiguration {
  static ArtifactConfiguration fromJson(const nlohmann::ordered_json& json);
  static ArtifactConfiguration fromFlatJson(const FlatJsonObject&) { return ArtifactConfiguration{}; }
  nlohmann::ordered_json toJson() const;
  std::string toString() const { return "ArtifactConfiguration()"; }
  friend bool operator==(const ArtifactConfiguration&, const ArtifactConfiguration&) { return true; }
};

struct ScreenMetadataJsonConverter {
  static ScreenMetadata fromJson(const nlohmann::ordered_json& json) { return ScreenMetadata::fromJson(json); }
  static nlohmann::ordered_json toJson(const ScreenMetadata& value) { return value.toJson(); }
};
struct ScreenContainerRectJsonConverter {
  static ScreenContainerRect fromJson(const nlohmann::ordered_json& json) { return ScreenContainerRect::fromJson(json); }
  static nlohmann::ordered_json toJson(const ScreenContainerRect& value) { return value.toJson(); }
};
struct ArtifactConfigurationJsonConverter {
  static ArtifactConfiguration fromJson(const nlohmann::ordered_json& json) { return ArtifactConfiguration::fromJson(json); }
  static nlohmann::ordered_json toJson(const ArtifactConfiguration& value) { return value.toJson(); }
};

}  // namespace veltra::persistence
