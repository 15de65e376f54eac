#pragma once
// The backend's answers about database snapshots: where to fetch or upload one, and whether a download is needed.

#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "veltra/core/shared/models/date_time.h"

namespace veltra::persistence {

class SnapshotRecordError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PresignUrlDto {
  std::string url;
  core::DateTime expiresAt;

  static PresignUrlDto fromJson(const nlohmann::json& json);
  nlohmann::ordered_json toJson() const;
  bool operator==(const PresignUrlDto&) const = default;
};

struct SnapshotDownloadDto {
  bool isDownloadRequired = false;
  std::optional<PresignUrlDto> presignedUrl;

  static SnapshotDownloadDto fromJson(const nlohmann::json& json);
  nlohmann::ordered_json toJson() const;
  bool operator==(const SnapshotDownloadDto&) const = default;
};

// A downloaded plaintext snapshot file, waiting to be encrypted into the local database.
struct Snapshot {
  std::string path;
};

}  // namespace veltra::persistence
