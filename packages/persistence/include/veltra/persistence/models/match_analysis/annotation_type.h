#pragma once
// The fourteen kinds of annotation. The column stores the member's name in CONSTANT_CASE, JSON forms the name itself.

#include <array>
#include <string_view>
#include <utility>

#include "veltra/core/shared/models/enum_members.h"

namespace veltra::persistence {

enum class AnnotationType {
  arrow,
  lightBeam,
  ring,
  quadrilateral,
  circle,
  polygon,
  triangle,
  pause,
  connector,
  id,
  text,
  freeHand,
  boundingBoxWithId,
  fieldOfView,
};

}  // namespace veltra::persistence

template <>
struct veltra::core::EnumMembers<veltra::persistence::AnnotationType> {
  using E = veltra::persistence::AnnotationType;
  static constexpr std::string_view name = "AnnotationType";
  static constexpr std::array<std::pair<E, std::string_view>, 14> members = {{
      {E::arrow, "arrow"},
      {E::lightBeam, "lightBeam"},
      {E::ring, "ring"},
      {E::quadrilateral, "quadrilateral"},
      {E::circle, "circle"},
      {E::polygon, "polygon"},
      {E::triangle, "triangle"},
      {E::pause, "pause"},
      {E::connector, "connector"},
      {E::id, "id"},
      {E::text, "text"},
      {E::freeHand, "freeHand"},
      {E::boundingBoxWithId, "boundingBoxWithId"},
      {E::fieldOfView, "fieldOfView"},
  }};
};
