#include "veltra/match_analysis/match_analysis_service.h"

namespace veltra::match_analysis {

namespace p = persistence;
using Service = std::shared_ptr<MatchAnalysisServicePrivate>;

namespace {

constexpr std::int64_t kMaxFieldPlayers = 11;

Future<void> canAddSteps(Service s, Tsid playerId, Tsid configurationId) {
  auto configuration = co_await s->repository().getTeamConfigurationById(configurationId);
  if (!configuration) throw MatchAnalysisStateError("Team configuration not found: " + configurationId.toString());
  if (configuration->numberOfPlayersInField >= kMaxFieldPlayers) {
    s->logger().warning("Cannot add player to field - max number of players reached: " + configurationId.toString());
    throw ReachMaxFieldPlayersException(s->inPortuguese());
  }
  if (co_await s->repository().getFieldPlayerByPlayerId(playerId)) throw PlayerAlreadyOnFieldException(s->inPortuguese());
}

// The checks inside the insert's transaction: two quick adds of one player cannot both pass them.
Future<AddedFieldPlayer> addSteps(Service s, Tsid playerId, p::Offset position, Tsid configurationId) {
  co_await canAddSteps(s, playerId, configurationId);
  auto row = co_await s->repository().insertFieldPlayer(playerId, position, configurationId);
  auto configuration = co_await s->repository().incrementNumberOfPlayersInField(configurationId);
  co_return AddedFieldPlayer{FieldPlayerDto::fromPersistence(row), TeamConfigurationDto::fromPersistence(configuration)};
}

Future<ChangedFieldPlayer> changeSteps(Service s, Tsid fieldPlayerId, std::optional<Tsid> player,
                                       std::optional<p::Offset> position, std::string failure) {
  auto current = co_await s->repository().getFieldPlayerById(fieldPlayerId);
  if (!current) throw MatchAnalysisStateError("Field player not found: " + fieldPlayerId.toString());
  // A player holds one place on the field at most: a substitute must come from the bench.
  if (player && *player != current->playerId && co_await s->repository().getFieldPlayerByPlayerId(*player)) {
    throw PlayerAlreadyOnFieldException(s->inPortuguese());
  }
  auto updated = co_await s->repository().updateFieldPlayer(fieldPlayerId, player, position);
  if (!updated) throw MatchAnalysisStateError(failure + fieldPlayerId.toString());
  auto configuration = co_await s->repository().getTeamConfigurationById(current->maTeamConfigurationId);
  if (!configuration) {
    throw MatchAnalysisStateError("Team configuration not found: " + current->maTeamConfigurationId.toString());
  }
  co_return ChangedFieldPlayer{FieldPlayerDto::fromPersistence(*updated), TeamConfigurationDto::fromPersistence(*configuration)};
}

Future<TeamConfigurationDto> removeSteps(Service s, Tsid fieldPlayerId) {
  auto current = co_await s->repository().getFieldPlayerById(fieldPlayerId);
  if (!current) throw MatchAnalysisStateError("Field player not found: " + fieldPlayerId.toString());
  co_await s->repository().deleteFieldPlayer(fieldPlayerId);
  auto configuration = co_await s->repository().decrementNumberOfPlayersInField(current->maTeamConfigurationId);
  co_return TeamConfigurationDto::fromPersistence(configuration);
}

}  // namespace

Future<void> MatchAnalysisServicePrivate::canAddPlayerToTheField(Tsid playerId, Tsid teamConfigurationId) {
  return canAddSteps(shared_from_this(), playerId, teamConfigurationId);
}

Future<AddedFieldPlayer> MatchAnalysisServicePrivate::addPlayerToField(Tsid playerId, p::Offset position,
                                                                       Tsid teamConfigurationId) {
  auto s = shared_from_this();
  return requireTeamConfigurationsEdit({teamConfigurationId}).then([=] {
    return s->repository().inTransaction<AddedFieldPlayer>(
        [=] { return addSteps(s, playerId, position, teamConfigurationId); });
  });
}

Future<ChangedFieldPlayer> MatchAnalysisServicePrivate::substitutePlayer(Tsid fieldPlayerId, Tsid incomingPlayerId) {
  auto s = shared_from_this();
  return requireTeamConfigurationsEdit({}, {fieldPlayerId}).then([=] {
    return s->repository().inTransaction<ChangedFieldPlayer>([=] {
      return changeSteps(s, fieldPlayerId, incomingPlayerId, std::nullopt, "Failed to substitute player: ");
    });
  });
}

Future<ChangedFieldPlayer> MatchAnalysisServicePrivate::updateFieldPlayerPosition(Tsid fieldPlayerId, p::Offset position) {
  auto s = shared_from_this();
  return requireTeamConfigurationsEdit({}, {fieldPlayerId}).then([=] {
    return s->repository().inTransaction<ChangedFieldPlayer>([=] {
      return changeSteps(s, fieldPlayerId, std::nullopt, position, "Failed to update field player position: ");
    });
  });
}

Future<TeamConfigurationDto> MatchAnalysisServicePrivate::removeFieldPlayer(Tsid fieldPlayerId) {
  auto s = shared_from_this();
  return requireTeamConfigurationsEdit({}, {fieldPlayerId}).then([=] {
    return s->repository().inTransaction<TeamConfigurationDto>([=] { return removeSteps(s, fieldPlayerId); });
  });
}

Future<std::vector<FieldPlayerDto>> MatchAnalysisServicePrivate::getFieldPlayersByTeamConfigurationId(
    Tsid teamConfigurationId) {
  return deps_.repository->getFieldPlayersByTeamConfiguration(teamConfigurationId)
      .then([](std::vector<p::FieldPlayer> rows) {
        std::vector<FieldPlayerDto> out;
        for (const auto& r : rows) out.push_back(FieldPlayerDto::fromPersistence(r));
        return out;
      });
}

}  // namespace veltra::match_analysis
