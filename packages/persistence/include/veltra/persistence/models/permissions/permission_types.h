#pragma once
// The receivers and the rights of permissions.

#include <array>
#include <string_view>
#include <utility>

#include "veltra/core/shared/models/enum_members.h"

namespace veltra::persistence {

// Stored as text: USER, ROLE, USER_IN_ROLE, GROUP, ROLE_IN_GROUP, ALL.
enum class PermissionTargetType { user, role, userInRole, group, roleInGroup, all };
// Stored inside the digested JSON list of an artifact permission as VIEW, EDIT, SHARE.
enum class ArtifactPermissionType { view, edit, share };
// Stored as its position (0, 1) in the JSON list text of a module application permission.
enum class ModuleApplicationPermissionType { access, write };

}  // namespace veltra::persistence

template <>
struct veltra::core::EnumMembers<veltra::persistence::PermissionTargetType> {
  using E = veltra::persistence::PermissionTargetType;
  static constexpr std::string_view name = "PermissionTargetType";
  static constexpr std::array<std::pair<E, std::string_view>, 6> members = {{
      {E::user, "user"}, {E::role, "role"}, {E::userInRole, "userInRole"},
      {E::group, "group"}, {E::roleInGroup, "roleInGroup"}, {E::all, "all"},
  }};
};

template <>
struct veltra::core::EnumMembers<veltra::persistence::ArtifactPermissionType> {
  using E = veltra::persistence::ArtifactPermissionType;
  static constexpr std::string_view name = "ArtifactPermissionType";
  static constexpr std::array<std::pair<E, std::string_view>, 3> members = {{
      {E::view, "view"}, {E::edit, "edit"}, {E::share, "share"},
  }};
};

template <>
struct veltra::core::EnumMembers<veltra::persistence::ModuleApplicationPermissionType> {
  using E = veltra::persistence::ModuleApplicationPermissionType;
  static constexpr std::string_view name = "ModuleApplicationPermissionType";
  static constexpr std::array<std::pair<E, std::string_view>, 2> members = {{
      {E::access, "access"}, {E::write, "write"},
  }};
};
