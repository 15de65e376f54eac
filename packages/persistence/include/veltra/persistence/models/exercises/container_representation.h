#pragma once
// The drawing of an exercise container: its area, its previous area, its drawn lines and its background colour.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "veltra/persistence/database/converters/value_converters.h"

namespace veltra::persistence {

struct ContainerRepresentation {
  using Line = std::vector<Offset>;

  Rect pos;
  Rect lastpos;
  std::vector<Line> passes;
  std::vector<Line> shots;
  std::vector<Line> movementWithBall;
  std::vector<Line> movementWithoutBall;
  std::optional<Color> backgroundColor;
  // Only on a project's root container: the colours its new players and cones take.
  std::optional<Color> playerColor;
  std::optional<Color> coneColor;

  static ContainerRepresentation fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;
  std::string toString() const;
  friend bool operator==(const ContainerRepresentation&, const ContainerRepresentation&) = default;
};

struct ContainerRepresentationJsonConverter {
  nlohmann::ordered_json toJson(const ContainerRepresentation& value) const { return value.toJson(); }
  ContainerRepresentation fromJson(const nlohmann::ordered_json& json) const {
    return ContainerRepresentation::fromJson(json);
  }
};

}  // namespace veltra::persistence
