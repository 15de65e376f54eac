#pragma once
// The structured values of a video cut: its chroma-key setting and the names and formations of its two teams.

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "veltra/persistence/database/converters/value_converters.h"

namespace veltra::persistence {

struct ChromaKeyConfigData {
  Color targetColor;
  double threshold = 0;
  double smoothness = 0;

  static ChromaKeyConfigData fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;
  std::string toString() const;
  friend bool operator==(const ChromaKeyConfigData&, const ChromaKeyConfigData&) = default;
};

struct VideoCutMetadata {
  std::optional<ChromaKeyConfigData> chromaKeyConfig;

  VideoCutMetadata copyWith(std::optional<ChromaKeyConfigData> config) const { return VideoCutMetadata{config}; }

  static VideoCutMetadata fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;
  std::string toString() const;
  friend bool operator==(const VideoCutMetadata&, const VideoCutMetadata&) = default;
};

struct VideoCutTeamMetadata {
  std::string homeTeamName;
  std::string awayTeamName;
  std::string homeTeamFormation;
  std::string awayTeamFormation;

  static VideoCutTeamMetadata fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;
  std::string toString() const;
  friend bool operator==(const VideoCutTeamMetadata&, const VideoCutTeamMetadata&) = default;
};

}  // namespace veltra::persistence
