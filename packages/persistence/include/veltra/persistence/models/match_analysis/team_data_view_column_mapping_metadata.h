#pragma once
// Which data-view column gives each value of an imported team and its players, with the stored form of the path of
// a column in a data view.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "veltra/core/shared/models/enum_members.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::persistence {

// JSON texts "table", "relation", "column".
enum class PathElementType { table, relation, column };

struct FlatColumnPathElement {
  platform::tsid::Tsid id;
  PathElementType type = PathElementType::table;
  std::string name;

  static FlatColumnPathElement fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;
  friend bool operator==(const FlatColumnPathElement&, const FlatColumnPathElement&) = default;
};

struct FlatColumnPath {
  std::vector<FlatColumnPathElement> elements;

  static FlatColumnPath fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;
  friend bool operator==(const FlatColumnPath&, const FlatColumnPath&) = default;
};

struct TeamDataViewColumnIdentifier {
  platform::tsid::Tsid columnId;
  FlatColumnPath flatColumnPath;

  static TeamDataViewColumnIdentifier fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;
  friend bool operator==(const TeamDataViewColumnIdentifier&, const TeamDataViewColumnIdentifier&) = default;
};

// Compared by value, the identifiers too: a binding read twice from the same row is the same binding.
struct TeamDataViewColumnMappingMetadata {
  TeamDataViewColumnIdentifier teamNameColumn;
  std::optional<TeamDataViewColumnIdentifier> teamLogoColumn;
  TeamDataViewColumnIdentifier playerNameColumn;
  std::optional<TeamDataViewColumnIdentifier> playerPhotoColumn;
  std::optional<TeamDataViewColumnIdentifier> playerFieldPositionColumn;
  TeamDataViewColumnIdentifier playerJerseyNumberColumn;

  static TeamDataViewColumnMappingMetadata fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;
  std::string toString() const;
  friend bool operator==(const TeamDataViewColumnMappingMetadata&, const TeamDataViewColumnMappingMetadata&) = default;
};

}  // namespace veltra::persistence

template <>
struct veltra::core::EnumMembers<veltra::persistence::PathElementType> {
  using E = veltra::persistence::PathElementType;
  static constexpr std::string_view name = "PathElementType";
  static constexpr std::array<std::pair<E, std::string_view>, 3> members = {{
      {E::table, "table"},
      {E::relation, "relation"},
      {E::column, "column"},
  }};
};
