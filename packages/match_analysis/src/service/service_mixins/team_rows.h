#pragma once
// The writes of a team and of a player, without the check of rights: for service calls that checked them for
// everything they touch, before their transaction.

#include <memory>
#include <optional>
#include <string>

#include "veltra/match_analysis/match_analysis_service.h"

namespace veltra::match_analysis::team_rows {

Future<MATeamDto> insertTeam(std::shared_ptr<MatchAnalysisServicePrivate> s, Tsid projectCoordinateId,
                             Tsid teamConfigurationId, std::string name, persistence::TeamSourceType sourceType,
                             std::optional<Tsid> logoAssetCoordinateId);
Future<MAPlayerDto> insertPlayer(std::shared_ptr<MatchAnalysisServicePrivate> s, std::optional<std::string> fieldPosition,
                                 std::int64_t jerseyNumber, Tsid projectCoordinateId, std::string name,
                                 std::optional<Tsid> photoAssetCoordinateId, Tsid teamId);

}  // namespace veltra::match_analysis::team_rows
