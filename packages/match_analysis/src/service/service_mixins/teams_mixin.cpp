#include "service/service_mixins/team_rows.h"
#include "utils/input_checks.h"
#include "veltra/match_analysis/match_analysis_service.h"

namespace veltra::match_analysis {

namespace p = persistence;
using Service = std::shared_ptr<MatchAnalysisServicePrivate>;

namespace {

Future<std::optional<ArtifactReferenceDto>> resolve(Service s, std::optional<Tsid> referenceId) {
  if (!referenceId) co_return std::nullopt;
  co_return co_await s->dependencies().references()->getArtifactReferenceById(*referenceId);
}

Future<ArtifactCoordinateDto> projectCoordinateOf(Service s, Tsid projectId) {
  auto coordinate = co_await s->getArtifactCoordinateByArtifactId(projectId, kProjectType);
  if (!coordinate) throw MatchAnalysisStateError("Project coordinate not found");
  co_return *coordinate;
}

Future<std::vector<MAPlayerDto>> playersOf(Service s, Tsid teamId) {
  auto rows = co_await s->repository().getPlayersByTeamId(teamId);
  std::vector<MAPlayerDto> out;
  for (const auto& r : rows) out.push_back(MAPlayerDto::fromPersistence(r, co_await resolve(s, r.photoArtifactReferenceId)));
  co_return out;
}

Future<TeamConfigurationDto> configurationOf(Service s, Tsid configurationId) {
  auto row = co_await s->repository().getTeamConfigurationById(configurationId);
  if (!row) throw MatchAnalysisStateError("Team configuration not found: " + configurationId.toString());
  co_return TeamConfigurationDto::fromPersistence(*row);
}

Future<std::vector<FieldPlayerDto>> fieldPlayersOf(Service s, Tsid configurationId) {
  auto rows = co_await s->repository().getFieldPlayersByTeamConfiguration(configurationId);
  std::vector<FieldPlayerDto> out;
  for (const auto& r : rows) out.push_back(FieldPlayerDto::fromPersistence(r));
  co_return out;
}

}  // namespace

namespace team_rows {

Future<MATeamDto> insertTeam(Service s, Tsid projectCoordinate, Tsid configuration, std::string name,
                             p::TeamSourceType source, std::optional<Tsid> logo) {
  checkName(name, *s->texts());
  std::optional<ArtifactReferenceDto> reference;
  if (logo) reference = co_await s->createArtifactReference(projectCoordinate, *logo);
  std::optional<Tsid> referenceId;
  if (reference) referenceId = reference->id;
  auto row = co_await s->repository().insertTeam(referenceId, configuration, name, source);
  co_return MATeamDto::fromPersistence(row, reference);
}

Future<MAPlayerDto> insertPlayer(Service s, std::optional<std::string> position, std::int64_t number,
                                 Tsid projectCoordinate, std::string name, std::optional<Tsid> photo, Tsid team) {
  checkName(name, *s->texts());
  checkJerseyNumber(number, *s->texts());
  std::optional<ArtifactReferenceDto> reference;
  if (photo) reference = co_await s->createArtifactReference(projectCoordinate, *photo);
  std::optional<Tsid> referenceId;
  if (reference) referenceId = reference->id;
  auto row = co_await s->repository().insertPlayer(position, number, name, referenceId, team);
  co_return MAPlayerDto::fromPersistence(row, reference);
}

}  // namespace team_rows

namespace {

Future<TeamBundle> manualTeamSteps(Service s, Tsid projectId, Tsid configuration, ManualTeamCreationResponse dialog) {
  auto coordinate = co_await projectCoordinateOf(s, projectId);
  auto team = co_await team_rows::insertTeam(s, coordinate.id, configuration, dialog.team.name,
                                             p::TeamSourceType::manual, dialog.team.logoArtifactCoordinateId);
  std::vector<MAPlayerDto> players;
  for (const auto& pr : dialog.players) {
    players.push_back(co_await team_rows::insertPlayer(s, pr.fieldPosition, pr.jerseyNumber, coordinate.id, pr.name,
                                                       pr.photoArtifactCoordinateId, team.id));
  }
  auto configurationDto = co_await configurationOf(s, configuration);
  co_return TeamBundle{{}, std::move(players), std::move(team), configurationDto};
}

// A new logo or photo becomes a reference from the project; a held none clears it; absent leaves it.
Future<std::optional<core::Wrapped<Tsid>>> assetReference(Service s, Tsid projectId,
                                                          std::optional<core::Wrapped<Tsid>> asset) {
  if (!asset) co_return std::nullopt;
  if (!asset->value) co_return core::Wrapped<Tsid>(std::nullopt);
  auto coordinate = co_await projectCoordinateOf(s, projectId);
  auto reference = co_await s->createArtifactReference(coordinate.id, *asset->value);
  co_return core::Wrapped<Tsid>(reference.id);
}

Future<std::optional<MATeamDto>> updateTeamSteps(Service s, Tsid projectId, std::optional<std::string> name, Tsid teamId,
                                                 std::optional<core::Wrapped<Tsid>> logo) {
  auto stored = co_await assetReference(s, projectId, logo);
  auto row = co_await s->repository().updateTeamNameAndLogo(teamId, stored, name);
  if (!row) co_return std::nullopt;
  co_return MATeamDto::fromPersistence(*row, co_await resolve(s, row->logoArtifactReferenceId));
}

template <class T>
const T& required(const std::optional<T>& value, const char* what) {
  if (!value) throw std::invalid_argument(std::string("Null check operator used on a null value: ") + what);
  return *value;
}

Future<UpdatedPlayer> updatePlayerSteps(Service s, std::optional<std::string> position, std::int64_t number,
                                        Tsid projectId, std::string name, std::optional<core::Wrapped<Tsid>> photo,
                                        Tsid playerId);
Future<DeletedPlayer> deletePlayerSteps(Service s, Tsid playerId);

Future<TeamBundle> editTeamSteps(Service s, Tsid projectId, std::vector<PlayerEditOperation> operations, Tsid teamId,
                                 std::optional<TeamEditOperation> teamOperation) {
  auto coordinate = co_await projectCoordinateOf(s, projectId);
  std::optional<MATeamDto> team;
  if (teamOperation && (teamOperation->name || teamOperation->logo)) {
    if (teamOperation->name) checkName(*teamOperation->name, *s->texts());
    team = co_await updateTeamSteps(s, projectId, teamOperation->name, teamId, teamOperation->logo);
    if (!team) throw MatchAnalysisStateError("Failed to update team data");
  }
  for (const auto& op : operations) {
    switch (op.type) {
      case PlayerEditOperationType::remove:
        co_await deletePlayerSteps(s, required(op.playerId, "playerId"));
        break;
      case PlayerEditOperationType::update:
        checkName(required(op.name, "name"), *s->texts());
        checkJerseyNumber(required(op.jerseyNumber, "jerseyNumber"), *s->texts());
        co_await updatePlayerSteps(s, required(op.fieldPosition, "fieldPosition"), *op.jerseyNumber, projectId, *op.name,
                                   op.photo, required(op.playerId, "playerId"));
        break;
      case PlayerEditOperationType::add: {
        std::optional<Tsid> photo;
        if (op.photo) photo = op.photo->value;
        co_await team_rows::insertPlayer(s, required(op.fieldPosition, "fieldPosition"),
                                         required(op.jerseyNumber, "jerseyNumber"), coordinate.id,
                                         required(op.name, "name"), photo, teamId);
        break;
      }
    }
  }
  if (!team) {
    auto row = co_await s->repository().getTeamById(teamId);
    if (!row) throw MatchAnalysisStateError("Team not found after edit");
    team = MATeamDto::fromPersistence(*row, co_await resolve(s, row->logoArtifactReferenceId));
  }
  auto players = co_await playersOf(s, teamId);
  auto fieldPlayers = co_await fieldPlayersOf(s, team->maTeamConfigurationId);
  auto configuration = co_await configurationOf(s, team->maTeamConfigurationId);
  co_return TeamBundle{std::move(fieldPlayers), std::move(players), *team, configuration};
}

Future<DeletedTeam> deleteTeamSteps(Service s, Tsid configurationId) {
  auto reset = co_await s->repository().resetNumberOfPlayersInField(configurationId);
  if (!reset) {
    throw MatchAnalysisStateError("Unable to update team configuration id " + configurationId.toString() +
                                  " while trying to reset field players counter");
  }
  auto team = co_await s->repository().getTeamByTeamConfigurationId(configurationId);
  if (!team) throw MatchAnalysisStateError("Team not found: " + configurationId.toString());
  auto deleted = co_await s->repository().deleteTeamById(team->id);
  if (!deleted) throw MatchAnalysisStateError("Team not found: " + configurationId.toString());
  co_return DeletedTeam{MATeamDto::fromPersistence(*deleted, std::nullopt), TeamConfigurationDto::fromPersistence(*reset)};
}

// Only the player label's number and name are rewritten; every other key of its metadata stays.
p::JsonObject relabel(const p::JsonObject& metadata, const std::string& name, std::int64_t number) {
  auto json = metadata.toJson();
  json["player_number"] = number;
  json["player_name"] = name;
  return p::JsonObject(json);
}

Future<UpdatedPlayer> updatePlayerSteps(Service s, std::optional<std::string> position, std::int64_t number,
                                        Tsid projectId, std::string name, std::optional<core::Wrapped<Tsid>> photo,
                                        Tsid playerId) {
  auto stored = co_await assetReference(s, projectId, photo);
  auto row = co_await s->repository().updatePlayer(position, playerId, number, name, stored);
  if (!row) throw MatchAnalysisStateError("Failed to update player");
  UpdatedPlayer out;
  auto linked = co_await s->repository().getAnnotationsByPlayerId(playerId);
  for (const auto& a : linked) {
    if (a.type != p::AnnotationType::id) continue;
    p::AnnotationChanges changes;
    changes.newMetadata = relabel(a.metadata, name, number);
    out.updatedAnnotations.push_back(co_await s->repository().updateAnnotation(a.id, changes));
  }
  out.updatedPlayer = MAPlayerDto::fromPersistence(*row, co_await resolve(s, row->photoArtifactReferenceId));
  co_return out;
}

Future<DeletedPlayer> deletePlayerSteps(Service s, Tsid playerId) {
  auto player = co_await s->repository().getPlayerById(playerId);
  if (!player) throw MatchAnalysisStateError("Player not found: " + playerId.toString());
  auto onField = co_await s->repository().getFieldPlayerByPlayerId(playerId);
  std::optional<TeamConfigurationDto> configuration;
  if (onField) {
    // The count of the configuration whose field holds the player, which need not be the player's team's.
    auto updated = co_await s->repository().decrementNumberOfPlayersInField(onField->maTeamConfigurationId);
    configuration = TeamConfigurationDto::fromPersistence(updated);
  }
  auto deleted = co_await s->repository().deletePlayerById(playerId);
  if (!deleted) throw MatchAnalysisStateError("Unable to delete player: " + playerId.toString());
  std::optional<FieldPlayerDto> field;
  if (onField) field = FieldPlayerDto::fromPersistence(*onField);
  co_return DeletedPlayer{MAPlayerDto::fromPersistence(*deleted, std::nullopt), field, configuration};
}

}  // namespace

Future<MATeamDto> MatchAnalysisServicePrivate::insertMATeam(Tsid projectCoordinateId, Tsid teamConfigurationId,
                                                            std::string name, p::TeamSourceType sourceType,
                                                            std::optional<Tsid> logoAssetCoordinateId) {
  checkName(name, *texts());
  auto s = shared_from_this();
  return requireTeamRowsEdit({.projectCoordinates = {projectCoordinateId}, .configurations = {teamConfigurationId}})
      .then([=] {
        return s->repository().inTransaction<MATeamDto>([=] {
          return team_rows::insertTeam(s, projectCoordinateId, teamConfigurationId, name, sourceType,
                                       logoAssetCoordinateId);
        });
      });
}

Future<MAPlayerDto> MatchAnalysisServicePrivate::insertMAPlayer(std::optional<std::string> fieldPosition,
                                                                std::int64_t jerseyNumber, Tsid projectCoordinateId,
                                                                std::string name,
                                                                std::optional<Tsid> photoAssetCoordinateId, Tsid teamId) {
  checkName(name, *texts());
  checkJerseyNumber(jerseyNumber, *texts());
  auto s = shared_from_this();
  return requireTeamRowsEdit({.projectCoordinates = {projectCoordinateId}, .teams = {teamId}}).then([=] {
    return s->repository().inTransaction<MAPlayerDto>([=] {
      return team_rows::insertPlayer(s, fieldPosition, jerseyNumber, projectCoordinateId, name, photoAssetCoordinateId,
                                     teamId);
    });
  });
}

Future<TeamBundle> MatchAnalysisServicePrivate::createManualTeam(Tsid projectId, Tsid teamConfigurationId,
                                                                 ManualTeamCreationResponse response) {
  checkName(response.team.name, *texts());
  for (const auto& pr : response.players) {
    checkName(pr.name, *texts());
    checkJerseyNumber(pr.jerseyNumber, *texts());
  }
  auto s = shared_from_this();
  return requireTeamRowsEdit({.projects = {projectId}, .configurations = {teamConfigurationId}}).then([=] {
    return s->repository().inTransaction<TeamBundle>(
        [=] { return manualTeamSteps(s, projectId, teamConfigurationId, response); });
  });
}

Future<std::optional<MATeamDto>> MatchAnalysisServicePrivate::updateMATeam(Tsid projectId, std::optional<std::string> name,
                                                                           Tsid teamId,
                                                                           std::optional<core::Wrapped<Tsid>> logo) {
  if (name) checkName(*name, *texts());
  auto s = shared_from_this();
  return requireTeamRowsEdit({.projects = {projectId}, .teams = {teamId}}).then([=] {
    return s->repository().inTransaction<std::optional<MATeamDto>>(
        [=] { return updateTeamSteps(s, projectId, name, teamId, logo); });
  });
}

Future<TeamBundle> MatchAnalysisServicePrivate::editTeamWithOperations(Tsid projectId,
                                                                       std::vector<PlayerEditOperation> operations,
                                                                       Tsid teamId,
                                                                       std::optional<TeamEditOperation> teamOperation) {
  auto s = shared_from_this();
  std::vector<Tsid> players;
  for (const auto& op : operations) {
    if (op.playerId) players.push_back(*op.playerId);
  }
  return requireTeamRowsEdit({.projects = {projectId}, .teams = {teamId}, .players = players}).then([=] {
    return s->repository().inTransaction<TeamBundle>(
        [=] { return editTeamSteps(s, projectId, operations, teamId, teamOperation); });
  });
}

Future<DeletedTeam> MatchAnalysisServicePrivate::deleteMATeamByTeamConfigurationId(Tsid teamConfigurationId) {
  auto s = shared_from_this();
  return requireTeamConfigurationsEdit({teamConfigurationId}).then([=] {
    return s->repository().inTransaction<DeletedTeam>([=] { return deleteTeamSteps(s, teamConfigurationId); });
  });
}

Future<std::optional<TeamBundle>> MatchAnalysisServicePrivate::getTeamByTeamConfigurationId(Tsid teamConfigurationId) {
  auto s = shared_from_this();
  auto team = co_await deps_.repository->getTeamByTeamConfigurationId(teamConfigurationId);
  if (!team) co_return std::nullopt;
  auto players = co_await playersOf(s, team->id);
  auto logo = co_await resolve(s, team->logoArtifactReferenceId);
  auto configuration = co_await configurationOf(s, teamConfigurationId);
  auto fieldPlayers = co_await fieldPlayersOf(s, teamConfigurationId);
  co_return TeamBundle{std::move(fieldPlayers), std::move(players), MATeamDto::fromPersistence(*team, logo), configuration};
}

Future<UpdatedPlayer> MatchAnalysisServicePrivate::updateMAPlayer(std::optional<std::string> fieldPosition,
                                                                  std::int64_t jerseyNumber, Tsid projectId,
                                                                  std::string name,
                                                                  std::optional<core::Wrapped<Tsid>> photo,
                                                                  Tsid playerId) {
  checkName(name, *texts());
  checkJerseyNumber(jerseyNumber, *texts());
  auto s = shared_from_this();
  return requireTeamRowsEdit({.projects = {projectId}, .players = {playerId}}).then([=] {
    return s->repository().inTransaction<UpdatedPlayer>(
        [=] { return updatePlayerSteps(s, fieldPosition, jerseyNumber, projectId, name, photo, playerId); });
  });
}

Future<DeletedPlayer> MatchAnalysisServicePrivate::deleteMAPlayer(Tsid playerId) {
  auto s = shared_from_this();
  return requireTeamRowsEdit({.players = {playerId}}).then([=] {
    return s->repository().inTransaction<DeletedPlayer>([=] { return deletePlayerSteps(s, playerId); });
  });
}

}  // namespace veltra::match_analysis
