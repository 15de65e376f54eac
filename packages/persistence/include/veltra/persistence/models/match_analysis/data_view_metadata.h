#pragma once
// For an imported team or player: the data-view rows from which each of its values was taken.

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace veltra::persistence {

struct MATeamDataViewMetadata {
  std::string teamNameRowId;
  std::optional<std::string> teamLogoRowId;

  static MATeamDataViewMetadata fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;
  std::string toString() const;
  friend bool operator==(const MATeamDataViewMetadata&, const MATeamDataViewMetadata&) = default;
};

struct MAPlayerDataViewMetadata {
  std::string nameRowId;
  std::string jerseyNumberRowId;
  std::optional<std::string> fieldPositionRowId;
  std::optional<std::string> photoRowId;

  static MAPlayerDataViewMetadata fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;
  std::string toString() const;
  friend bool operator==(const MAPlayerDataViewMetadata&, const MAPlayerDataViewMetadata&) = default;
};

}  // namespace veltra::persistence
