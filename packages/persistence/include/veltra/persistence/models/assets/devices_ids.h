#pragma once
// The devices on which an asset's file is present, in the order in which they were added.

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace veltra::persistence {

struct DevicesIds {
  std::vector<std::string> ids;

  static DevicesIds fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;
  std::string toString() const;
  friend bool operator==(const DevicesIds&, const DevicesIds&) = default;
};

struct DevicesIdsJsonConverter {
  static DevicesIds fromJson(const nlohmann::ordered_json& json) { return DevicesIds::fromJson(json); }
  static nlohmann::ordered_json toJson(const DevicesIds& ids) { return ids.toJson(); }
};

}  // namespace veltra::persistence
