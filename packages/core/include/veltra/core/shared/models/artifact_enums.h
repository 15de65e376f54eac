#pragma once
// Enumerations shared by every module's artifact model. Stored forms (CONSTANT_CASE of the member names) are
// made by the persistence converters from the member lists below.

#include <array>
#include <string_view>
#include <utility>

#include "veltra/core/shared/models/enum_members.h"

namespace veltra::core {

// A user-visible association (an artifact and its tags) or a module's internal use of another artifact.
enum class ArtifactReferenceType { association, moduleInternalUsage };

enum class ArtifactCoordinateType { system, module };

// Where an action is offered: over all shown artifacts, on opening from a list, or in the artifact's menu.
enum class ArtifactActionType { global, primaryAction, menuAnchor };

// Kind of a recorded row change.
enum class UpdateKind { insert, update, delete_ };

enum class TreeTraversalMode { preOrder, postOrder };

// Whether an artifact chooser stores the user's choices itself or leaves that to its caller.
enum class PersistenceMode { persistChangesManually, persistChangesAutomatically };

template <>
struct EnumMembers<ArtifactReferenceType> {
  static constexpr std::string_view name = "ArtifactReferenceType";
  static constexpr std::array<std::pair<ArtifactReferenceType, std::string_view>, 2> members{{
      {ArtifactReferenceType::association, "association"},
      {ArtifactReferenceType::moduleInternalUsage, "moduleInternalUsage"},
  }};
};

template <>
struct EnumMembers<ArtifactCoordinateType> {
  static constexpr std::string_view name = "ArtifactCoordinateType";
  static constexpr std::array<std::pair<ArtifactCoordinateType, std::string_view>, 2> members{{
      {ArtifactCoordinateType::system, "system"},
      {ArtifactCoordinateType::module, "module"},
  }};
};

template <>
struct EnumMembers<ArtifactActionType> {
  static constexpr std::string_view name = "ArtifactActionType";
  static constexpr std::array<std::pair<ArtifactActionType, std::string_view>, 3> members{{
      {ArtifactActionType::global, "global"},
      {ArtifactActionType::primaryAction, "primaryAction"},
      {ArtifactActionType::menuAnchor, "menuAnchor"},
  }};
};

// `delete` is a C++ keyword, so the member is spelled delete_ in code; its name stays "delete".
template <>
struct EnumMembers<UpdateKind> {
  static constexpr std::string_view name = "UpdateKind";
  static constexpr std::array<std::pair<UpdateKind, std::string_view>, 3> members{{
      {UpdateKind::insert, "insert"},
      {UpdateKind::update, "update"},
      {UpdateKind::delete_, "delete"},
  }};
};

template <>
struct EnumMembers<TreeTraversalMode> {
  static constexpr std::string_view name = "TreeTraversalMode";
  static constexpr std::array<std::pair<TreeTraversalMode, std::string_view>, 2> members{{
      {TreeTraversalMode::preOrder, "preOrder"},
      {TreeTraversalMode::postOrder, "postOrder"},
  }};
};

template <>
struct EnumMembers<PersistenceMode> {
  static constexpr std::string_view name = "PersistenceMode";
  static constexpr std::array<std::pair<PersistenceMode, std::string_view>, 2> members{{
      {PersistenceMode::persistChangesManually, "persistChangesManually"},
      {PersistenceMode::persistChangesAutomatically, "persistChangesAutomatically"},
  }};
};

}  // namespace veltra::core
