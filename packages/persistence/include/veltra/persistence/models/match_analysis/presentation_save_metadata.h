#pragma once
// The structured values of presentation saves: the save's length, and per saved cut its interval, place, text,
// copied annotations and chroma-key setting. Durations are whole milliseconds in JSON.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "veltra/persistence/models/json_object.h"
#include "veltra/persistence/models/match_analysis/annotation_type.h"
#include "veltra/persistence/models/match_analysis/video_cut_metadata.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::persistence {

struct PresentationSaveMetadata {
  std::chrono::microseconds duration{0};

  static PresentationSaveMetadata fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;
  std::string toString() const;
  friend bool operator==(const PresentationSaveMetadata&, const PresentationSaveMetadata&) = default;
};

struct PresentationAnnotation {
  platform::tsid::Tsid id;
  std::string name;
  std::chrono::microseconds startDuration{0};
  std::chrono::microseconds endDuration{0};
  JsonObject metadata;
  AnnotationType type = AnnotationType::arrow;

  static PresentationAnnotation fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;
  friend bool operator==(const PresentationAnnotation&, const PresentationAnnotation&) = default;
};

struct PresentationSaveVideoCutMetadata {
  std::chrono::microseconds startDuration{0};
  std::chrono::microseconds endDuration{0};
  std::int64_t timelineOrder = 0;
  std::string description;
  std::vector<PresentationAnnotation> annotations;
  std::optional<ChromaKeyConfigData> chromaKeyConfig;

  static PresentationSaveVideoCutMetadata fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;
  std::string toString() const;
  friend bool operator==(const PresentationSaveVideoCutMetadata&, const PresentationSaveVideoCutMetadata&) = default;
};

}  // namespace veltra::persistence
