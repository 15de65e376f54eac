#pragma once
// Where a video-cut tag sits in the tree of its tag hierarchy: the node number.

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace veltra::persistence {

struct MAVideoCutTagMetadata {
  std::int64_t positionInHierarchy = 0;

  static MAVideoCutTagMetadata fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;
  std::string toString() const;
  friend bool operator==(const MAVideoCutTagMetadata&, const MAVideoCutTagMetadata&) = default;
};

// The transfer copy that the match-analysis model carries.
struct MAVideoCutTagMetadataDto {
  std::int64_t positionInHierarchy = 0;
  static MAVideoCutTagMetadataDto fromPersistence(const MAVideoCutTagMetadata& metadata) {
    return MAVideoCutTagMetadataDto{metadata.positionInHierarchy};
  }
  friend bool operator==(const MAVideoCutTagMetadataDto&, const MAVideoCutTagMetadataDto&) = default;
};

}  // namespace veltra::persistence
