#include "veltra/persistence/snapshot.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "veltra/core/shared/utils/timestamp_converter.h"

namespace veltra::persistence {
namespace {

[[noreturn]] void fail(const char* record, const char* key, const char* why) {
  throw SnapshotRecordError(std::string("Error reading ") + record + ", key \"" + key + "\": " + why);
}

const nlohmann::json& field(const nlohmann::json& j, const char* record, const char* key) {
  if (!j.is_object()) fail(record, key, "expected an object");
  auto it = j.find(key);
  if (it == j.end()) fail(record, key, "missing");
  return *it;
}

}  // namespace

PresignUrlDto PresignUrlDto::fromJson(const nlohmann::json& j) {
  const auto& url = field(j, "PresignUrlDto", "url");
  if (!url.is_string()) fail("PresignUrlDto", "url", "expected a string");
  const auto& expires = field(j, "PresignUrlDto", "expiresAt");
  if (!expires.is_number()) fail("PresignUrlDto", "expiresAt", "expected a number");
  std::int64_t millis;
  if (expires.is_number_float()) {
    double v = std::trunc(expires.get<double>());
    if (!std::isfinite(v) || std::fabs(v) > static_cast<double>(core::TimestampConverter::kMaxMillis)) {
      fail("PresignUrlDto", "expiresAt", "out of range");
    }
    millis = static_cast<std::int64_t>(v);
  } else if (expires.is_number_unsigned() && expires.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
    fail("PresignUrlDto", "expiresAt", "out of range");
  } else {
    millis = expires.get<std::int64_t>();
  }
  try {
    return {url.get<std::string>(), core::TimestampConverter{}.fromJson(millis)};
  } catch (const std::exception& e) {
    fail("PresignUrlDto", "expiresAt", e.what());
  }
}

nlohmann::ordered_json PresignUrlDto::toJson() const {
  nlohmann::ordered_json j;
  j["url"] = url;
  j["expiresAt"] = core::TimestampConverter{}.toJson(expiresAt);
  return j;
}

SnapshotDownloadDto SnapshotDownloadDto::fromJson(const nlohmann::json& j) {
  const auto& required = field(j, "SnapshotDownloadDto", "isDownloadRequired");
  if (!required.is_boolean()) fail("SnapshotDownloadDto", "isDownloadRequired", "expected a boolean");
  SnapshotDownloadDto d;
  d.isDownloadRequired = required.get<bool>();
  auto it = j.find("presignedUrl");
  if (it != j.end() && !it->is_null()) {
    if (!it->is_object()) fail("SnapshotDownloadDto", "presignedUrl", "expected an object or null");
    d.presignedUrl = PresignUrlDto::fromJson(*it);
  }
  return d;
}

nlohmann::ordered_json SnapshotDownloadDto::toJson() const {
  nlohmann::ordered_json j;
  j["isDownloadRequired"] = isDownloadRequired;
  j["presignedUrl"] = presignedUrl ? presignedUrl->toJson() : nlohmann::ordered_json(nullptr);
  return j;
}

}  // namespace veltra::persistence
