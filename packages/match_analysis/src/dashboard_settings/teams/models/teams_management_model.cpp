#include "veltra/match_analysis/dashboard_settings/teams/teams_management_model.h"

namespace veltra::match_analysis {

namespace p = persistence;

namespace {
template <class V>
OrderedMap<Tsid, V> mapOf(const std::vector<V>& values) {
  OrderedMap<Tsid, V> out;
  for (const auto& v : values) out.put(v.id, v);
  return out;
}
}  // namespace

TeamData::TeamData(const TeamData&) = default;
TeamData::TeamData(TeamData&&) noexcept = default;
TeamData& TeamData::operator=(const TeamData&) = default;
TeamData& TeamData::operator=(TeamData&&) noexcept = default;
TeamData::~TeamData() = default;

TeamData::TeamData(std::optional<TeamConfigurationDto> configuration, std::optional<MATeamDto> data,
                   OrderedMap<Tsid, MarkingDto> markings, OrderedMap<Tsid, MAPlayerDto> players,
                   OrderedMap<Tsid, FieldPlayerDto> positions)
    : configuration_(std::move(configuration)),
      data_(std::move(data)),
      markings_(std::move(markings)),
      players_(std::move(players)),
      positions_(std::move(positions)) {
  index();
}

TeamData TeamData::fromLists(std::optional<TeamConfigurationDto> configuration, std::optional<MATeamDto> data,
                             const std::vector<MarkingDto>& markings, const std::vector<MAPlayerDto>& players,
                             const std::vector<FieldPlayerDto>& fieldPlayers) {
  return TeamData(std::move(configuration), std::move(data), mapOf(markings), mapOf(players), mapOf(fieldPlayers));
}

TeamData TeamData::copyWith(std::optional<core::Wrapped<TeamConfigurationDto>> configuration,
                            std::optional<core::Wrapped<MATeamDto>> data,
                            std::optional<OrderedMap<Tsid, MarkingDto>> markings,
                            std::optional<OrderedMap<Tsid, MAPlayerDto>> players,
                            std::optional<OrderedMap<Tsid, FieldPlayerDto>> positions) const {
  return TeamData(core::applyWrapped(configuration, configuration_), core::applyWrapped(data, data_),
                  markings ? std::move(*markings) : markings_, players ? std::move(*players) : players_,
                  positions ? std::move(*positions) : positions_);
}

void TeamData::index() {
  byPlayer_.clear();
  for (const auto& [id, f] : positions_) byPlayer_.put(f.playerId, f);
}

std::optional<MAPlayerDto> TeamData::getPlayerById(Tsid id) const {
  const auto* found = players_.find(id);
  return found ? std::optional<MAPlayerDto>(*found) : std::nullopt;
}
TeamData TeamData::updateConfiguration(TeamConfigurationDto configuration) const {
  TeamData t = *this;
  t.configuration_ = std::move(configuration);
  return t;
}
TeamData TeamData::addFieldPlayer(FieldPlayerDto fieldPlayer) const {
  TeamData t = *this;
  t.positions_.put(fieldPlayer.id, fieldPlayer);
  t.index();
  return t;
}
TeamData TeamData::removeFieldPlayer(Tsid fieldPlayerId) const {
  TeamData t = *this;
  t.positions_.erase(fieldPlayerId);
  t.index();
  return t;
}
TeamData TeamData::clearTeamData() const {
  TeamData t = *this;
  t.data_.reset();
  t.players_.clear();
  return t;
}
TeamData TeamData::removePlayer(Tsid playerId) const {
  TeamData t = *this;
  t.players_.erase(playerId);
  return t;
}
TeamData TeamData::updatePlayer(MAPlayerDto player) const {
  TeamData t = *this;
  t.players_.put(player.id, player);
  return t;
}
TeamData TeamData::setTeamDataAndPlayers(const std::vector<FieldPlayerDto>& fieldPlayers,
                                         const std::vector<MAPlayerDto>& players, MATeamDto team) const {
  return TeamData(configuration_, std::move(team), markings_, mapOf(players), mapOf(fieldPlayers));
}
TeamData TeamData::setMarkings(const std::vector<MarkingDto>& markings) const {
  TeamData t = *this;
  t.markings_ = mapOf(markings);
  return t;
}
TeamData TeamData::addMarking(MarkingDto marking) const {
  TeamData t = *this;
  t.markings_.put(marking.id, marking);
  return t;
}
TeamData TeamData::clearMarkings() const {
  TeamData t = *this;
  t.markings_.clear();
  return t;
}
TeamData TeamData::removeMarking(Tsid markingId) const {
  TeamData t = *this;
  t.markings_.erase(markingId);
  return t;
}
bool TeamData::canAddMarkings() const {
  return configuration_ && configuration_->markingsConfigurationOrigin == p::MarkingsConfigurationOrigin::custom;
}
TeamData::PlayersByType TeamData::playersByType() const {
  PlayersByType out;
  for (const auto& [id, player] : players_) {
    (isPlayerInField(id) ? out.playersInField : out.substitutes).push_back(player);
  }
  return out;
}
bool operator==(const TeamData& a, const TeamData& b) {
  return a.configuration_ == b.configuration_ && a.data_ == b.data_ && a.markings_.entries() == b.markings_.entries() &&
         a.players_.entries() == b.players_.entries() && a.positions_.entries() == b.positions_.entries();
}

// ---- model ----

TeamsManagementBlocModel TeamsManagementBlocModel::copyWith(Changes c) const {
  TeamsManagementBlocModel m = *this;
  if (c.awayTeam) m.awayTeam_ = std::move(*c.awayTeam);
  if (c.field) m.field_ = std::move(*c.field);
  if (c.homeTeam) m.homeTeam_ = std::move(*c.homeTeam);
  if (c.selectedSide) m.selectedSide_ = *c.selectedSide;
  if (c.teamsPlacement) m.teamsPlacement_ = *c.teamsPlacement;
  return m;
}
bool TeamsManagementBlocModel::canEditTeamData() const {
  const auto& team = selectedTeamData();
  return team && team->sourceType == p::TeamSourceType::manual;
}
std::optional<Tsid> TeamsManagementBlocModel::selectedTeamConfigurationId() const {
  const auto& c = selected().configuration();
  return c ? std::optional<Tsid>(c->id) : std::nullopt;
}
std::optional<MarkingDto> TeamsManagementBlocModel::getMarkingById(Tsid id) const {
  const auto* found = selected().markings().find(id);
  return found ? std::optional<MarkingDto>(*found) : std::nullopt;
}
std::vector<PositionedPlayer> TeamsManagementBlocModel::selectedTeamFieldPlayers() const {
  std::vector<PositionedPlayer> out;
  const auto& side = selected();
  for (const auto& [id, f] : side.positions()) {
    if (const auto* player = side.players().find(f.playerId)) out.push_back({f, *player, teamsPlacement_});
  }
  return out;
}
TeamsManagementBlocModel TeamsManagementBlocModel::withSelected(const std::function<TeamData(const TeamData&)>& change) const {
  TeamsManagementBlocModel m = *this;
  if (selectedSide_ == p::TeamSide::home) {
    m.homeTeam_ = change(homeTeam_);
  } else {
    m.awayTeam_ = change(awayTeam_);
  }
  return m;
}
TeamsManagementBlocModel TeamsManagementBlocModel::updateSelectedTeamConfiguration(TeamConfigurationDto c) const {
  return withSelected([&](const TeamData& t) { return t.updateConfiguration(c); });
}
TeamsManagementBlocModel TeamsManagementBlocModel::addFieldPlayer(FieldPlayerDto f) const {
  return withSelected([&](const TeamData& t) { return t.addFieldPlayer(f); });
}
TeamsManagementBlocModel TeamsManagementBlocModel::removeFieldPlayer(Tsid id) const {
  return withSelected([&](const TeamData& t) { return t.removeFieldPlayer(id); });
}
TeamsManagementBlocModel TeamsManagementBlocModel::clearTeamData(p::TeamSide side) const {
  TeamsManagementBlocModel m = *this;
  if (side == p::TeamSide::home) {
    m.homeTeam_ = homeTeam_.clearTeamData();
  } else {
    m.awayTeam_ = awayTeam_.clearTeamData();
  }
  return m;
}
TeamsManagementBlocModel TeamsManagementBlocModel::removePlayer(Tsid id) const {
  return withSelected([&](const TeamData& t) { return t.removePlayer(id); });
}
TeamsManagementBlocModel TeamsManagementBlocModel::updatePlayer(MAPlayerDto player) const {
  return withSelected([&](const TeamData& t) { return t.updatePlayer(player); });
}
TeamsManagementBlocModel TeamsManagementBlocModel::setTeamDataAndPlayers(const std::vector<FieldPlayerDto>& fieldPlayers,
                                                                         const std::vector<MAPlayerDto>& players,
                                                                         MATeamDto team) const {
  return withSelected([&](const TeamData& t) { return t.setTeamDataAndPlayers(fieldPlayers, players, team); });
}
TeamsManagementBlocModel TeamsManagementBlocModel::setMarkingsForSelectedTeam(const std::vector<MarkingDto>& markings) const {
  return withSelected([&](const TeamData& t) { return t.setMarkings(markings); });
}
TeamsManagementBlocModel TeamsManagementBlocModel::addMarking(MarkingDto marking) const {
  return withSelected([&](const TeamData& t) { return t.addMarking(marking); });
}
TeamsManagementBlocModel TeamsManagementBlocModel::removeMarking(Tsid id) const {
  return withSelected([&](const TeamData& t) { return t.removeMarking(id); });
}
TeamsManagementBlocModel TeamsManagementBlocModel::clearMarkingsForSelectedTeam() const {
  return withSelected([](const TeamData& t) { return t.clearMarkings(); });
}

}  // namespace veltra::match_analysis
