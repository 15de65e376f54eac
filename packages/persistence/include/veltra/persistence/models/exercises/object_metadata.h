#pragma once
// The particulars of an object placed in an exercise container, and the drawing of a container.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "veltra/core/shared/models/enum_members.h"
#include "veltra/persistence/database/converters/value_converters.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::persistence {

// Stored in the column as CONSTANT_CASE, inside ObjectMetadata under the member's own name.
enum class ObjectType { vAxisObject, hAxisObject, ball, player, cone, goal, text };
// From which edge a line of objects is measured; JSON texts "start", "middle", "end".
enum class LinePosition { start, middle, end };

struct ObjectMetadata {
  std::optional<std::string> text;
  std::optional<Color> color;
  std::optional<double> relativePosH;
  std::optional<double> relativePosV;
  std::optional<double> angle;
  std::optional<std::int64_t> goalType;
  std::optional<LinePosition> startPoint;
  std::optional<double> linePositionInPercentage;
  std::optional<std::int64_t> numberOfObjects;
  std::optional<ObjectType> objectType;
  std::optional<platform::tsid::Tsid> playerHolding;
  std::optional<platform::tsid::Tsid> ballId;
  std::optional<Size> textSize;
  std::optional<std::vector<Offset>> offsets;

  static ObjectMetadata fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;
  std::string toString() const;
  friend bool operator==(const ObjectMetadata&, const ObjectMetadata&) = default;
};

struct ObjectMetadataJsonConverter {
  nlohmann::ordered_json toJson(const ObjectMetadata& value) const { return value.toJson(); }
  ObjectMetadata fromJson(const nlohmann::ordered_json& json) const { return ObjectMetadata::fromJson(json); }
};

}  // namespace veltra::persistence

template <>
struct veltra::core::EnumMembers<veltra::persistence::ObjectType> {
  using E = veltra::persistence::ObjectType;
  static constexpr std::string_view name = "ObjectType";
  static constexpr std::array<std::pair<E, std::string_view>, 7> members = {{
      {E::vAxisObject, "vAxisObject"}, {E::hAxisObject, "hAxisObject"}, {E::ball, "ball"}, {E::player, "player"},
      {E::cone, "cone"}, {E::goal, "goal"}, {E::text, "text"},
  }};
};

template <>
struct veltra::core::EnumMembers<veltra::persistence::LinePosition> {
  using E = veltra::persistence::LinePosition;
  static constexpr std::string_view name = "LinePosition";
  static constexpr std::array<std::pair<E, std::string_view>, 3> members = {{
      {E::start, "start"}, {E::middle, "middle"}, {E::end, "end"},
  }};
};
