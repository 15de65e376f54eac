#pragma once
// Particulars of an object's move in one animation frame: whether it is a shot, and the object's rotation.

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace veltra::persistence {

struct FrameObjectMetadata {
  std::optional<bool> isShot;
  std::optional<double> angle;

  static FrameObjectMetadata fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;
  std::string toString() const;
  friend bool operator==(const FrameObjectMetadata&, const FrameObjectMetadata&) = default;
};

}  // namespace veltra::persistence
