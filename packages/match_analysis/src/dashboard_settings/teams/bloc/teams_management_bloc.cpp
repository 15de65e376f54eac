#include "veltra/match_analysis/dashboard_settings/teams/teams_management_bloc.h"

#include "veltra/match_analysis/dashboard_settings/markings.h"
#include "veltra/persistence/database/converters/enum_converters.h"

#include <cstdio>

namespace veltra::match_analysis {

namespace p = persistence;
using TK = TeamsStateKind;

namespace {

core::DateTime teamsNow() {
  return std::chrono::time_point_cast<core::DateTime::duration>(core::DateTime::clock::now());
}

struct TeamsKindInfo {
  TK kind;
  const char* name;
  bool loaded;
  bool modified;
  core::SnackBarType type;
  bool dialog;
  const char* en;
  const char* pt;
};

using SB = core::SnackBarType;
// A "%s" stands for the quoted name.
const TeamsKindInfo kTeamsKinds[] = {
    {TK::initial, "TeamsManagementInitial", false, false, SB::none, false, nullptr, nullptr},
    {TK::loading, "TeamsManagementLoading", false, false, SB::none, false, nullptr, nullptr},
    {TK::loaded, "TeamsManagementLoaded", true, false, SB::none, false, nullptr, nullptr},
    {TK::syncReloaded, "TeamsSyncReloaded", true, false, SB::none, false, nullptr, nullptr},
    {TK::loadFailed, "TeamsLoadFailed", false, false, SB::error, false, "Unable to load teams",
     "Não foi possível carregar as equipas"},
    {TK::teamCreatedFromManualCreation, "TeamCreatedFromManualCreation", false, true, SB::none, false, nullptr, nullptr},
    {TK::markingAdded, "MarkingAdded", false, true, SB::none, false, nullptr, nullptr},
    {TK::markingUpdated, "MarkingUpdated", false, true, SB::none, false, nullptr, nullptr},
    {TK::markingDeleted, "MarkingDeleted", false, true, SB::none, false, nullptr, nullptr},
    {TK::markingSidesNamesUpdated, "MarkingSidesNamesUpdated", false, true, SB::none, false, nullptr, nullptr},
    {TK::playerAddedToField, "PlayerAddedToField", true, true, SB::none, false, nullptr, nullptr},
    {TK::fieldPlayerRemoved, "FieldPlayerRemoved", true, true, SB::none, false, nullptr, nullptr},
    {TK::fieldPlayerPositionUpdated, "FieldPlayerPositionUpdated", true, true, SB::none, false, nullptr, nullptr},
    {TK::playerSubstituted, "PlayerSubstituted", true, true, SB::none, false, nullptr, nullptr},
    {TK::teamPlacementSwitched, "TeamPlacementSwitched", true, true, SB::none, false, nullptr, nullptr},
    {TK::teamImportedSuccessfully, "TeamImportedSuccessfully", true, false, SB::success, false, "Team imported successfully",
     "Equipa importada com sucesso"},
    {TK::teamDeleted, "TeamDeleted", true, true, SB::success, false, "Team %s deleted successfully",
     "Equipa %s eliminada com sucesso"},
    {TK::playerDeleted, "PlayerDeleted", true, true, SB::success, false, "Player %s deleted successfully",
     "Jogador %s eliminado com sucesso"},
    {TK::playerUpdated, "PlayerUpdated", true, true, SB::success, false, "Player %s updated successfully",
     "Jogador %s atualizado com sucesso"},
    {TK::teamBulkEditCompleted, "TeamBulkEditCompleted", true, true, SB::success, false, "Team edited successfully",
     "A equipa foi editada com sucesso"},
    {TK::configurationSavedAsTemplate, "ConfigurationSavedAsTemplate", true, true, SB::success, false, "@ saved successfully.",
     "@ guardado com sucesso."},
    {TK::fieldConfigurationUpdated, "FieldConfigurationUpdated", true, true, SB::success, false, nullptr, nullptr},
    {TK::markingsCleared, "MarkingsCleared", true, true, SB::success, false, "Markings cleared successfully",
     "Marcações limpas com sucesso"},
    {TK::projectFieldDimensionsUpdated, "ProjectFieldDimensionsUpdated", true, true, SB::success, false,
     "Dimensions changed successfully", "Dimensões alteradas com sucesso"},
    {TK::editedItemDeletedRemotely, "EditedItemDeletedRemotely", true, false, SB::info, false, nullptr, nullptr},
    {TK::unableToAddPlayerToField, "UnableToAddPlayerToField", true, false, SB::error, false,
     "Unable to add player to field", "Não foi possível adicionar o jogador ao campo"},
    {TK::unableToRemoveFieldPlayer, "UnableToRemoveFieldPlayer", true, false, SB::error, false,
     "Unable to remove player from field", "Não foi possível remover o jogador do campo"},
    {TK::unableToUpdateFieldPlayerPosition, "UnableToUpdateFieldPlayerPosition", true, false, SB::error, false,
     "Unable to update player position on field", "Não foi possível atualizar a posição do jogador no campo"},
    {TK::unableToSubstitutePlayer, "UnableToSubstitutePlayer", true, false, SB::error, false, "Unable to substitute player",
     "Não foi possível substituir o jogador"},
    {TK::unableToUpdateTeamsPlacement, "UnableToUpdateTeamsPlacement", true, false, SB::error, false, "Unable to switch side",
     "Não foi possível trocar de lado"},
    {TK::unableToDeleteTeam, "UnableToDeleteTeam", true, false, SB::error, false, "Unable to delete team",
     "Não foi possível eliminar a equipa"},
    {TK::unableToDeletePlayer, "UnableToDeletePlayer", true, false, SB::error, false, "Unable to delete player",
     "Não foi possível eliminar o jogador"},
    {TK::unableToSaveConfigurationAsTemplate, "UnableToSaveConfigurationAsTemplate", true, false, SB::error, false,
     "Unable to save configuration", "Não foi possível guardar a configuração"},
    {TK::unableToUpdateFieldConfiguration, "UnableToUpdateFieldConfiguration", true, false, SB::error, false, nullptr, nullptr},
    {TK::unableToUpdateProjectFieldDimensions, "UnableToUpdateProjectFieldDimensions", true, false, SB::error, false,
     "Unable to update field dimensions", "Não foi possível atualizar as dimensões do campo"},
    {TK::unableToEditPredefinedFieldConfiguration, "UnableToEditPredefinedFieldConfiguration", true, false, SB::error, false,
     "Cannot edit a predefined field", "Não é possível editar um campo predefinido"},
    {TK::unableToEditFixedMarkings, "UnableToEditFixedMarkings", true, false, SB::error, false, "Cannot edit fixed markings",
     "Não é possível editar marcações fixas"},
    {TK::unableToUpdateMarkingPosition, "UnableToUpdateMarkingPosition", true, false, SB::error, false,
     "Unable to update marking position", "Não foi possível atualizar a posição da marcação"},
    {TK::unableToDeleteMarking, "UnableToDeleteMarking", true, false, SB::error, false, "Unable to delete marking",
     "Não foi possível eliminar a marcação"},
    {TK::unableToClearMarkings, "UnableToClearMarkings", true, false, SB::error, false, "Unable to clear markings",
     "Não foi possível limpar as marcações"},
    {TK::unableToUpdateMarkingSidesNames, "UnableToUpdateMarkingSidesNames", true, false, SB::error, false,
     "Unable to update marking side names", "Não foi possível atualizar os nomes dos lados da marcação"},
    {TK::unableToAddMarking, "UnableToAddMarking", true, false, SB::error, false, "Unable to add marking",
     "Não foi possível adicionar a marcação"},
    {TK::unableToCreateTeamFromManualCreation, "UnableToCreateTeamFromManualCreation", true, false, SB::error, true,
     "Unable to create team manually", "Não foi possível criar a equipa manualmente"},
    {TK::unableToBulkEditTeam, "UnableToBulkEditTeam", true, false, SB::error, true, "Unable to update team",
     "Não foi possível atualizar a equipa"},
    {TK::unableToUpdatePlayer, "UnableToUpdatePlayer", true, false, SB::error, true, "Unable to update player",
     "Não foi possível atualizar o jogador"},
};

const TeamsKindInfo& teamsKindInfo(TK kind) {
  for (const auto& info : kTeamsKinds) {
    if (info.kind == kind) return info;
  }
  throw std::logic_error("unknown teams state kind");
}

std::string fillTeamsMessage(const char* pattern, const std::string& name) {
  std::string out = pattern;
  if (auto at = out.find("%s"); at != std::string::npos) out.replace(at, 2, "\"" + name + "\"");
  if (auto at = out.find('@'); at != std::string::npos) out.replace(at, 1, name);
  return out;
}

bool isUnitPosition(double v) { return v >= 0.0 && v <= 1.0; }

std::string trimmedTeamsName(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

}  // namespace

bool TeamsManagementState::isLoaded() const { return teamsKindInfo(kind).loaded; }
bool TeamsManagementState::isDialogMessage() const { return teamsKindInfo(kind).dialog; }
bool TeamsManagementState::isTeamDataModified() const { return teamsKindInfo(kind).modified; }
std::string TeamsManagementState::typeName() const { return teamsKindInfo(kind).name; }

TeamsManagementBloc::TeamsManagementBloc(Tsid projectId, std::shared_ptr<MatchAnalysisServicePrivate> service)
    : Bloc(TeamsManagementState{TK::initial, TeamsManagementBlocModel(projectId)}),
      projectId_(projectId),
      service_(std::move(service)) {
  on<LoadTeams>([this](const LoadTeams&, Emitter& emit) { return loadTeams(emit); });
  on<TeamImported>([this](const TeamImported& e, Emitter& emit) { return teamImported(e, emit); });
  on<SelectTeamSide>([this](const SelectTeamSide& e, Emitter& emit) {
    if (model().selectedSide() == e.side) {
      logger_.info("The team side is already selected");
    } else {
      emitKind(emit, TK::loaded, model().copyWith({.selectedSide = e.side}));
    }
    return Future<void>::value();
  });
  on<UpdateProjectFieldDimensions>(
      [this](const UpdateProjectFieldDimensions& e, Emitter& emit) { return updateFieldDimensions(e, emit); });
  on<AddMarking>([this](const AddMarking& e, Emitter& emit) { return addMarking(e, emit); });
  on<UpdateMarkingPosition>([this](const UpdateMarkingPosition& e, Emitter& emit) { return updateMarkingPosition(e, emit); });
  on<DeleteMarking>([this](const DeleteMarking& e, Emitter& emit) { return deleteMarking(e, emit); });
  on<ClearMarkings>([this](const ClearMarkings&, Emitter& emit) { return clearMarkings(emit); });
  on<UpdateMarkingSidesNames>([this](const UpdateMarkingSidesNames& e, Emitter& emit) { return updateSidesNames(e, emit); });
  on<SetFieldConfigurationFromCustom>([this](const SetFieldConfigurationFromCustom& e, Emitter& emit) {
    return setFieldConfiguration(std::nullopt, e.configuration, emit);
  });
  on<SetFieldConfigurationFromPredefined>([this](const SetFieldConfigurationFromPredefined& e, Emitter& emit) {
    return setFieldConfiguration(e.field, std::nullopt, emit);
  });
  on<SaveCurrentConfigurationAsTemplate>(
      [this](const SaveCurrentConfigurationAsTemplate& e, Emitter& emit) { return saveAsTemplate(e, emit); });
  on<CreateTeamFromManualCreation>([this](const CreateTeamFromManualCreation& e, Emitter& emit) { return createTeam(e, emit); });
  on<ManualCreationTeamBulkEdit>([this](const ManualCreationTeamBulkEdit& e, Emitter& emit) { return bulkEdit(e, emit); });
  on<UpdatePlayer>([this](const UpdatePlayer& e, Emitter& emit) { return updatePlayer(e, emit); });
  on<DeletePlayer>([this](const DeletePlayer& e, Emitter& emit) { return deletePlayer(e, emit); });
  on<DeleteSelectedTeam>([this](const DeleteSelectedTeam&, Emitter& emit) { return deleteSelectedTeam(emit); });
  on<AddPlayerToField>([this](const AddPlayerToField& e, Emitter& emit) { return addPlayerToField(e, emit); });
  on<ToggleTeamsPlacementEvent>([this](const ToggleTeamsPlacementEvent&, Emitter& emit) { return togglePlacement(emit); });
  on<RemoveFieldPlayer>([this](const RemoveFieldPlayer& e, Emitter& emit) { return removeFieldPlayer(e, emit); });
  on<UpdateFieldPlayerPosition>(
      [this](const UpdateFieldPlayerPosition& e, Emitter& emit) { return updateFieldPlayerPosition(e, emit); });
  on<SubstitutePlayer>([this](const SubstitutePlayer& e, Emitter& emit) { return substitutePlayer(e, emit); });
  on<TeamsSyncUpdate>([this](const TeamsSyncUpdate&, Emitter& emit) { return syncUpdate(emit); },
                      platform::bloc::Debounce{kTeamsSyncDebounce});
  on<TeamsEditStarted>([this](const TeamsEditStarted& e, Emitter&) {
    activeEdit_ = Edit{e.kind, e.itemId};
    return Future<void>::value();
  });
  on<TeamsEditEnded>([this](const TeamsEditEnded&, Emitter&) {
    activeEdit_.reset();
    flushBufferedReload();
    return Future<void>::value();
  });
}

std::optional<std::string> TeamsManagementBloc::messageOf(TK kind, const std::string& name,
                                                          std::optional<TeamsEditKind> edit) const {
  bool pt = service_->inPortuguese();
  bool home = model().selectedSide() == p::TeamSide::home;
  switch (kind) {
    case TK::fieldConfigurationUpdated:
      if (home) return pt ? "Campo adicionado à área de trabalho da equipa visitada com sucesso"
                          : "Field added to home team workspace successfully";
      return pt ? "Campo adicionado à área de trabalho da equipa visitante com sucesso"
                : "Field added to away team workspace successfully";
    case TK::unableToUpdateFieldConfiguration:
      if (home) return pt ? "Não foi possível atualizar o campo da área de trabalho da equipa visitada"
                          : "Unable to update home team workspace field";
      return pt ? "Não foi possível atualizar o campo da área de trabalho da equipa visitante"
                : "Unable to update away team workspace field";
    case TK::editedItemDeletedRemotely:
      if (edit == TeamsEditKind::teamDialog) {
        return pt ? "Esta equipa foi eliminada noutro dispositivo" : "This team was deleted on another device";
      }
      return pt ? "Este jogador foi eliminado noutro dispositivo" : "This player was deleted on another device";
    default: break;
  }
  const auto& info = teamsKindInfo(kind);
  if (!info.en) return std::nullopt;
  return fillTeamsMessage(pt ? info.pt : info.en, name);
}

TeamsManagementState TeamsManagementBloc::make(TK kind, TeamsManagementBlocModel m, const std::string& name) const {
  TeamsManagementState s{kind, std::move(m)};
  s.type = teamsKindInfo(kind).type;
  s.message = messageOf(kind, name);
  if (s.message) s.createdAt = teamsNow();
  return s;
}

// ---- loading and sync ----

Future<TeamData> TeamsManagementBloc::readSide(TeamConfigurationDto configuration) {
  auto self = shared_from_this();
  auto team = co_await service_->getTeamByTeamConfigurationId(configuration.id);
  auto markings = co_await service_->getMarkingsByTeamConfigurationId(configuration.id);
  auto fieldPlayers = co_await service_->getFieldPlayersByTeamConfigurationId(configuration.id);
  co_return TeamData::fromLists(configuration, team ? std::optional<MATeamDto>(team->team) : std::nullopt, markings,
                                team ? team->players : std::vector<MAPlayerDto>{}, fieldPlayers);
}

Future<std::pair<TeamData, TeamData>> TeamsManagementBloc::readSides(std::vector<TeamConfigurationDto> configurations) {
  auto self = shared_from_this();
  std::pair<TeamData, TeamData> sides;
  for (int i = 0; i < 2; ++i) {
    auto side = i == 0 ? p::TeamSide::home : p::TeamSide::away;
    std::optional<TeamConfigurationDto> last;
    for (const auto& c : configurations) {
      if (c.side == side) last = c;
    }
    if (!last) continue;
    TeamData data = co_await readSide(*last);
    (side == p::TeamSide::home ? sides.first : sides.second) = std::move(data);
  }
  co_return sides;
}

Future<void> TeamsManagementBloc::loadTeams(Emitter emit) {
  auto self = shared_from_this();
  emitKind(emit, TK::loading, model());
  std::optional<std::string> failure;
  std::optional<TeamsManagementBlocModel> loaded;
  try {
    auto project = co_await service_->getProject(projectId_);
    auto field = co_await service_->getProjectFieldByProjectId(projectId_);
    if (!field) field = co_await service_->createProjectField(projectId_);
    auto configurations = co_await service_->getTeamConfigurationsByProjectId(projectId_);
    if (configurations.empty()) {
      auto made = co_await service_->insertDefaultTeamConfigurations(projectId_);
      configurations = {made.homeTeam, made.awayTeam};
    }
    auto sides = co_await readSides(configurations);
    loaded = model().copyWith({.awayTeam = sides.second,
                               .field = *field,
                               .homeTeam = sides.first,
                               .teamsPlacement = project ? project->teamsPlacement : p::TeamsPlacement::homeAway});
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (failure) {
    // A failed load offers a retry (LoadTeams again) rather than a progress bar for ever.
    logger_.severe("Error loading teams of project " + projectId_.toDecimal(), *failure);
    emitKind(emit, TK::loadFailed, model());
  } else {
    emitKind(emit, TK::loaded, std::move(*loaded));
  }
  flushBufferedReload();
}

Future<void> TeamsManagementBloc::teamImported(TeamImported event, Emitter emit) {
  auto self = shared_from_this();
  logger_.info("Reloading team with configuration ID: " + event.teamConfigurationId.toDecimal());
  emitKind(emit, TK::loading, model());
  std::optional<TeamsManagementBlocModel> imported;
  bool failed = false;
  try {
    auto bundle = co_await service_->getTeamByTeamConfigurationId(event.teamConfigurationId);
    if (bundle) {
      auto markings = co_await service_->getMarkingsByTeamConfigurationId(event.teamConfigurationId);
      auto fieldPlayers = co_await service_->getFieldPlayersByTeamConfigurationId(event.teamConfigurationId);
      auto side = TeamData::fromLists(bundle->teamConfiguration, bundle->team, markings, bundle->players, fieldPlayers);
      imported = model().selectedSide() == p::TeamSide::home ? model().copyWith({.homeTeam = side})
                                                             : model().copyWith({.awayTeam = side});
    } else {
      logger_.warning("No team for configuration " + event.teamConfigurationId.toDecimal());
    }
  } catch (const std::exception& e) {
    logger_.severe("Error reloading imported team of configuration " + event.teamConfigurationId.toDecimal(), e.what());
    failed = true;
  }
  if (imported && !failed) {
    emitKind(emit, TK::teamImportedSuccessfully, std::move(*imported));
  } else {
    emitKind(emit, TK::loaded, model());
  }
  flushBufferedReload();
}

void TeamsManagementBloc::flushBufferedReload() {
  if (!hasBufferedSyncReload_ || isClosed()) return;
  hasBufferedSyncReload_ = false;
  send(TeamsSyncUpdate{});
}

Future<void> TeamsManagementBloc::syncUpdate(Emitter emit) {
  auto self = shared_from_this();
  if (state().kind == TK::initial || state().kind == TK::loading) {
    hasBufferedSyncReload_ = true;
    co_return;
  }
  auto project = co_await service_->getProject(projectId_);
  if (!project) {
    logger_.info("Project no longer exists, skipping teams sync reload");
    co_return;
  }
  auto field = co_await service_->getProjectFieldByProjectId(projectId_);
  auto configurations = co_await service_->getTeamConfigurationsByProjectId(projectId_);
  auto sides = co_await readSides(configurations);
  auto fresh = TeamsManagementBlocModel(projectId_).copyWith(
      {.awayTeam = sides.second, .homeTeam = sides.first, .selectedSide = model().selectedSide(),
       .teamsPlacement = project->teamsPlacement});
  if (field) fresh = fresh.copyWith({.field = *field});
  if (!activeEdit_) {
    if (!(fresh == model())) emitKind(emit, TK::syncReloaded, std::move(fresh));
    co_return;
  }
  hasBufferedSyncReload_ = true;
  bool exists = true;
  if (activeEdit_->itemId) {
    if (activeEdit_->kind == TeamsEditKind::playerDialog) {
      exists = fresh.getPlayerById(*activeEdit_->itemId).has_value();
    } else if (activeEdit_->kind == TeamsEditKind::teamDialog) {
      exists = fresh.selectedTeamData() && fresh.selectedTeamData()->id == *activeEdit_->itemId;
    }
  }
  if (exists) co_return;
  auto kind = activeEdit_->kind;
  activeEdit_.reset();
  auto s = make(TK::editedItemDeletedRemotely, model());
  s.editKind = kind;
  s.message = messageOf(TK::editedItemDeletedRemotely, {}, kind);
  emit(std::move(s));
}

// ---- teams, players, field players ----

namespace {

// The selected team's source as the refusals name it; "null" without a team.
std::string selectedSourceTypeText(const TeamsManagementBlocModel& model) {
  const auto& team = model.selectedTeamData();
  return team ? persistence::enumText(team->sourceType) : std::string("null");
}

std::string offsetText(const persistence::Offset& at) {
  char text[64];
  std::snprintf(text, sizeof text, "Offset(%g, %g)", at.dx, at.dy);
  return text;
}

}  // namespace

Future<void> TeamsManagementBloc::createTeam(CreateTeamFromManualCreation event, Emitter emit) {
  auto self = shared_from_this();
  std::optional<TeamBundle> bundle;
  try {
    auto configuration = model().selectedTeamConfigurationId();
    if (!configuration) throw std::runtime_error("No team configuration on the selected side");
    if (trimmedTeamsName(event.response.team.name).empty()) throw std::invalid_argument("A team needs a name");
    logger_.info("Creating team from manual creation: " + event.response.team.name);
    bundle = co_await service_->createManualTeam(projectId_, *configuration, event.response);
  } catch (const std::exception& e) {
    logger_.severe(std::string("Error creating team from manual creation: ") + e.what());
  }
  if (!bundle) {
    emitKind(emit, TK::unableToCreateTeamFromManualCreation, model());
    co_return;
  }
  emitKind(emit, TK::teamCreatedFromManualCreation,
           model().setTeamDataAndPlayers(bundle->fieldPlayers, bundle->players, bundle->team));
}

Future<void> TeamsManagementBloc::bulkEdit(ManualCreationTeamBulkEdit event, Emitter emit) {
  auto self = shared_from_this();
  if (!model().canEditTeamData()) {
    logger_.warning("Cannot bulk edit team - selected team data is not editable (sourceType: " +
                    selectedSourceTypeText(model()) + ")");
    emitKind(emit, TK::unableToUpdatePlayer, model());
    co_return;
  }
  MATeamDto team = *model().selectedTeamData();
  logger_.info("Processing team edit response for team: " + team.id.toDecimal());
  auto operations = teamEditOperations(event.response, team, model().selectedTeamPlayers());
  if (!operations.team) {
    logger_.info("No team data changes detected");
  } else {
    logger_.info(std::string("Team data changes detected: name: ") + (operations.team->name ? "true" : "false") +
                 ", logo: " + (operations.team->logo ? "true" : "false"));
  }
  if (!operations.team && operations.players.empty()) {
    emitKind(emit, TK::teamBulkEditCompleted, model());
    co_return;
  }
  std::optional<TeamBundle> bundle;
  try {
    bundle = co_await service_->editTeamWithOperations(projectId_, operations.players, team.id, operations.team);
  } catch (const std::exception& e) {
    logger_.severe(std::string("Error performing bulk edit on team: ") + e.what());
  }
  if (!bundle) {
    emitKind(emit, TK::unableToBulkEditTeam, model());
    co_return;
  }
  emitKind(emit, TK::teamBulkEditCompleted, model().setTeamDataAndPlayers(bundle->fieldPlayers, bundle->players, bundle->team));
}

Future<void> TeamsManagementBloc::updatePlayer(UpdatePlayer event, Emitter emit) {
  auto self = shared_from_this();
  logger_.info("Updating player: " + event.playerId.toDecimal());
  if (!model().getPlayerById(event.playerId)) {
    logger_.warning("Player with ID " + event.playerId.toDecimal() + " not found in selected team");
    emitKind(emit, TK::unableToUpdatePlayer, model());
    co_return;
  }
  if (!model().canEditTeamData()) {
    logger_.warning("Cannot update player - selected team data is not editable (sourceType: " +
                    selectedSourceTypeText(model()) + ")");
    emitKind(emit, TK::unableToUpdatePlayer, model());
    co_return;
  }
  std::optional<UpdatedPlayer> updated;
  try {
    if (trimmedTeamsName(event.name).empty()) throw std::invalid_argument("A player needs a name");
    updated = co_await service_->updateMAPlayer(event.fieldPosition, event.jerseyNumber, projectId_, event.name,
                                                event.photo, event.playerId);
  } catch (const std::exception& e) {
    logger_.severe(std::string("Error updating player: ") + e.what());
  }
  if (!updated) {
    emitKind(emit, TK::unableToUpdatePlayer, model());
    co_return;
  }
  emitKind(emit, TK::playerUpdated, model().updatePlayer(updated->updatedPlayer), updated->updatedPlayer.name);
}

Future<void> TeamsManagementBloc::deletePlayer(DeletePlayer event, Emitter emit) {
  auto self = shared_from_this();
  logger_.info("Deleting player with ID: " + event.playerId.toDecimal());
  auto player = model().getPlayerById(event.playerId);
  if (!player) {
    logger_.warning("Player with ID " + event.playerId.toDecimal() + " not found in selected team");
    co_return;
  }
  if (!model().canEditTeamData()) {
    logger_.warning("Cannot delete player - selected team data is not editable (sourceType: " +
                    selectedSourceTypeText(model()) + ")");
    emitKind(emit, TK::unableToDeletePlayer, model());
    co_return;
  }
  std::optional<DeletedPlayer> deleted;
  try {
    deleted = co_await service_->deleteMAPlayer(event.playerId);
  } catch (const std::exception& e) {
    logger_.severe(std::string("Error deleting player: ") + e.what());
  }
  if (!deleted) {
    emitKind(emit, TK::unableToDeletePlayer, model());
    co_return;
  }
  auto m = model().removePlayer(event.playerId);
  if (deleted->updatedTeamConfiguration) m = m.updateSelectedTeamConfiguration(*deleted->updatedTeamConfiguration);
  if (deleted->deletedPlayerField) m = m.removeFieldPlayer(deleted->deletedPlayerField->id);
  emitKind(emit, TK::playerDeleted, std::move(m), player->name);
}

Future<void> TeamsManagementBloc::deleteSelectedTeam(Emitter emit) {
  auto self = shared_from_this();
  auto side = model().selectedSide();
  auto configuration = model().selectedTeamConfigurationId();
  auto team = model().selectedTeamData();
  logger_.info(std::string("Deleting selected team (") + persistence::enumName(side) + ") with configuration ID: " +
               (configuration ? configuration->toDecimal() : std::string("null")));
  if (!configuration || !team) {
    logger_.warning("No team selected or team data not available for deletion");
    emitKind(emit, TK::unableToDeleteTeam, model());
    co_return;
  }
  std::optional<DeletedTeam> deleted;
  try {
    deleted = co_await service_->deleteMATeamByTeamConfigurationId(*configuration);
  } catch (const std::exception& e) {
    logger_.severe(std::string("Error deleting team: ") + e.what());
  }
  if (!deleted) {
    emitKind(emit, TK::unableToDeleteTeam, model());
    co_return;
  }
  auto m = model().clearTeamData(side);
  // The configuration belongs to the side the event was sent for, even when another side is selected by now.
  m = side == m.selectedSide() ? m.updateSelectedTeamConfiguration(deleted->updatedTeamConfiguration)
                               : m.copyWith({.selectedSide = side})
                                     .updateSelectedTeamConfiguration(deleted->updatedTeamConfiguration)
                                     .copyWith({.selectedSide = m.selectedSide()});
  emitKind(emit, TK::teamDeleted, std::move(m), team->name);
}

Future<void> TeamsManagementBloc::addPlayerToField(AddPlayerToField event, Emitter emit) {
  auto self = shared_from_this();
  logger_.info("Adding player to field: " + event.playerId.toDecimal());
  auto configuration = model().selectedTeamConfigurationId();
  if (!configuration) {
    logger_.warning("No team selected or video file not available for adding player to field");
    emitKind(emit, TK::unableToAddPlayerToField, model());
    co_return;
  }
  auto stored = TeamsPlacementPositionConverter{model().teamsPlacement()}.toDisplayPosition(event.position);
  std::optional<AddedFieldPlayer> added;
  std::optional<std::string> refusal;
  try {
    added = co_await service_->addPlayerToField(event.playerId, stored, *configuration);
  } catch (const MatchAnalysisException& e) {
    logger_.warning(std::string("Unable to add player to field: ") + e.what());
    refusal = e.message;
  } catch (const std::exception& e) {
    logger_.severe(std::string("Error adding player to field: ") + e.what());
  }
  if (!added) {
    auto s = make(TK::unableToAddPlayerToField, model());
    if (refusal) s.message = refusal;
    emit(std::move(s));
    co_return;
  }
  emitKind(emit, TK::playerAddedToField,
           model().addFieldPlayer(added->fieldPosition).updateSelectedTeamConfiguration(added->teamConfiguration));
}

Future<void> TeamsManagementBloc::removeFieldPlayer(RemoveFieldPlayer event, Emitter emit) {
  auto self = shared_from_this();
  logger_.info("Removing field player: " + event.fieldPlayerId.toDecimal());
  std::optional<TeamConfigurationDto> configuration;
  try {
    configuration = co_await service_->removeFieldPlayer(event.fieldPlayerId);
  } catch (const std::exception& e) {
    logger_.severe(std::string("Error removing field player: ") + e.what());
  }
  if (!configuration) {
    emitKind(emit, TK::unableToRemoveFieldPlayer, model());
    co_return;
  }
  emitKind(emit, TK::fieldPlayerRemoved,
           model().removeFieldPlayer(event.fieldPlayerId).updateSelectedTeamConfiguration(*configuration));
}

Future<void> TeamsManagementBloc::updateFieldPlayerPosition(UpdateFieldPlayerPosition event, Emitter emit) {
  auto self = shared_from_this();
  logger_.info("Updating field player position: " + event.fieldPlayerId.toDecimal() + " to " +
               offsetText(event.position));
  auto stored = TeamsPlacementPositionConverter{model().teamsPlacement()}.toDisplayPosition(event.position);
  std::optional<ChangedFieldPlayer> changed;
  try {
    changed = co_await service_->updateFieldPlayerPosition(event.fieldPlayerId, stored);
  } catch (const std::exception& e) {
    logger_.severe(std::string("Error updating field player position: ") + e.what());
  }
  if (!changed) {
    emitKind(emit, TK::unableToUpdateFieldPlayerPosition, model());
    co_return;
  }
  emitKind(emit, TK::fieldPlayerPositionUpdated,
           model().updateFieldPlayer(changed->fieldPlayer).updateSelectedTeamConfiguration(changed->teamConfiguration));
}

Future<void> TeamsManagementBloc::substitutePlayer(SubstitutePlayer event, Emitter emit) {
  auto self = shared_from_this();
  logger_.info("Substituting player: " + event.fieldPlayerId.toDecimal() + " with " + event.playerId.toDecimal());
  std::optional<ChangedFieldPlayer> changed;
  std::optional<std::string> refusal;
  try {
    changed = co_await service_->substitutePlayer(event.fieldPlayerId, event.playerId);
  } catch (const MatchAnalysisException& e) {
    refusal = e.message;
  } catch (const std::exception& e) {
    logger_.severe(std::string("Error substituting player: ") + e.what());
  }
  if (!changed) {
    auto s = make(TK::unableToSubstitutePlayer, model());
    if (refusal) s.message = refusal;
    emit(std::move(s));
    co_return;
  }
  emitKind(emit, TK::playerSubstituted,
           model().updateFieldPlayer(changed->fieldPlayer).updateSelectedTeamConfiguration(changed->teamConfiguration));
}

// ---- field, placement, markings ----

Future<void> TeamsManagementBloc::updateFieldDimensions(UpdateProjectFieldDimensions event, Emitter emit) {
  auto self = shared_from_this();
  const auto& field = model().field();
  if (!field) {
    logger_.warning("Project field is not setted");
    co_return;
  }
  if (field->depth == event.depth && field->width == event.width) {
    logger_.info("The field dimensions are already setted");
    co_return;
  }
  if (event.depth < kMinFieldDepth || event.depth > kMaxFieldDepth || event.width < kMinFieldWidth ||
      event.width > kMaxFieldWidth) {
    logger_.warning("The field dimensions are out of range");
    co_return;
  }
  std::optional<ProjectFieldDto> updated;
  bool failed = false;
  try {
    updated = co_await service_->updateProjectField(field->id, event.depth, event.width);
  } catch (const std::exception& e) {
    logger_.severe(std::string("Error updating project field dimensions: ") + e.what());
    failed = true;
  }
  if (failed) {
    emitKind(emit, TK::unableToUpdateProjectFieldDimensions, model());
    co_return;
  }
  if (!updated) {
    logger_.warning("Unable to update project field the field was not found");
    co_return;
  }
  emitKind(emit, TK::projectFieldDimensionsUpdated, model().copyWith({.field = *updated}));
}

Future<void> TeamsManagementBloc::setFieldConfiguration(std::optional<PredefinedField> predefined,
                                                        std::optional<CustomFieldConfiguration> custom, Emitter emit) {
  auto self = shared_from_this();
  std::optional<FieldConfigurationResult> result;
  try {
    auto configuration = model().selectedTeamConfigurationId();
    if (!configuration) throw std::runtime_error("No team configuration on the selected side");
    if (predefined) {
      result = co_await service_->setFieldConfigurationFromPredefined(*predefined, projectId_, *configuration);
    } else {
      result = co_await service_->setFieldConfigurationFromCustom(*custom, projectId_, *configuration);
    }
  } catch (const std::exception& e) {
    logger_.severe(std::string(predefined ? "Error setting field configuration from predefined: "
                                          : "Error setting field configuration from custom: ") + e.what());
  }
  if (!result) {
    emitKind(emit, TK::unableToUpdateFieldConfiguration, model());
    co_return;
  }
  emitKind(emit, TK::fieldConfigurationUpdated,
           model()
               .copyWith({.field = result->updatedProjectField})
               .updateSelectedTeamConfiguration(result->updatedTeamConfiguration)
               .setMarkingsForSelectedTeam(result->updatedMarkings));
}

Future<void> TeamsManagementBloc::saveAsTemplate(SaveCurrentConfigurationAsTemplate event, Emitter emit) {
  auto self = shared_from_this();
  auto configuration = model().selectedTeamConfigurationId();
  // The name is the user's text: it stays out of the shipped log, the configuration names what is saved.
  logger_.info("Saving current configuration as template: " +
               (configuration ? configuration->toDecimal() : std::string("null")));
  if (!model().field() || !configuration) {
    logger_.warning("Project field is not available");
    emitKind(emit, TK::unableToSaveConfigurationAsTemplate, model());
    co_return;
  }
  std::string name = trimmedTeamsName(event.name);
  if (name.empty()) {
    logger_.warning("A saved field needs a name");
    emitKind(emit, TK::unableToSaveConfigurationAsTemplate, model());
    co_return;
  }
  std::optional<TemplateFieldDto> saved;
  try {
    saved = co_await service_->createTemplateFieldFromTeamConfiguration(projectId_, *configuration, name);
  } catch (const std::exception& e) {
    logger_.severe(std::string("Error saving configuration as template: ") + e.what());
  }
  if (!saved) {
    emitKind(emit, TK::unableToSaveConfigurationAsTemplate, model());
    co_return;
  }
  logger_.info("Template field created successfully: " + saved->id.toDecimal());
  emitKind(emit, TK::configurationSavedAsTemplate, model(), saved->name);
}

Future<void> TeamsManagementBloc::togglePlacement(Emitter emit) {
  auto self = shared_from_this();
  if (!model().selectedTeamData()) {
    logger_.warning("No team data available for switching team side");
    emitKind(emit, TK::unableToUpdateTeamsPlacement, model());
    co_return;
  }
  auto next = model().teamsPlacement() == p::TeamsPlacement::homeAway ? p::TeamsPlacement::awayHome
                                                                      : p::TeamsPlacement::homeAway;
  bool failed = false;
  try {
    co_await service_->updateMAProjectTeamsPlacement(projectId_, next);
  } catch (const std::exception& e) {
    logger_.severe(std::string("Error switching team side: ") + e.what());
    failed = true;
  }
  if (failed) {
    emitKind(emit, TK::unableToUpdateTeamsPlacement, model());
    co_return;
  }
  emitKind(emit, TK::teamPlacementSwitched, model().copyWith({.teamsPlacement = next}));
}

std::optional<TK> TeamsManagementBloc::markingGuard(Tsid markingId, TK notFound, const char* fixedRefusal) const {
  if (!model().teamCanAddMarkings()) {
    logger_.warning("Can't modify markings for this team configuration");
    return TK::unableToEditPredefinedFieldConfiguration;
  }
  auto marking = model().getMarkingById(markingId);
  if (!marking) {
    logger_.warning("Marking not found");
    return notFound;
  }
  if (marking->behaviour == p::MarkingBehaviour::fixed) {
    logger_.warning(fixedRefusal);
    return TK::unableToEditFixedMarkings;
  }
  return std::nullopt;
}

Future<void> TeamsManagementBloc::addMarking(AddMarking event, Emitter emit) {
  auto self = shared_from_this();
  logger_.info(std::string("Adding marking to ") + (model().selectedSide() == p::TeamSide::home ? "home" : "away") + " team");
  if (!isUnitPosition(event.position)) {
    logger_.warning("Marking position is out of range");
    co_return;
  }
  auto configuration = model().selectedTeamConfigurationId();
  if (!model().teamCanAddMarkings() || !configuration) {
    logger_.warning("Can't add markings to the team");
    emitKind(emit, TK::unableToEditPredefinedFieldConfiguration, model());
    co_return;
  }
  TeamsPlacementPositionConverter converter{model().teamsPlacement()};
  const double storedPosition = converter.toDisplaySinglePosition(event.position);
  const double storedFrom = converter.toDisplaySinglePosition(event.createdFrom);
  logger_.info("Marking at " + std::to_string(event.position) + " from " + std::to_string(event.createdFrom) +
               " is stored at " + std::to_string(storedPosition) + " from " + std::to_string(storedFrom) + ", type " +
               p::enumName(event.type));
  std::optional<MarkingDto> inserted;
  try {
    // Named values: g++ 12 frees temporaries of a co_await's arguments twice.
    p::FilledIntervals intervals;
    p::MarkingSidesNames names;
    inserted = co_await service_->insertMarking(intervals, *configuration, names, event.type, storedFrom, storedPosition);
  } catch (const std::exception& e) {
    logger_.severe(std::string("Error adding marking: ") + e.what());
  }
  if (!inserted) {
    emitKind(emit, TK::unableToAddMarking, model());
    co_return;
  }
  emitKind(emit, TK::markingAdded, model().addMarking(*inserted));
}

Future<void> TeamsManagementBloc::updateMarkingPosition(UpdateMarkingPosition event, Emitter emit) {
  auto self = shared_from_this();
  const std::string target = event.markingId.toDecimal() + " to " + std::to_string(event.position);
  logger_.info("Updating marking position: " + target);
  if (!isUnitPosition(event.position)) {
    logger_.warning("Marking position is out of range");
    co_return;
  }
  if (auto refusal = markingGuard(event.markingId, TK::unableToUpdateMarkingPosition, "Marking can't be moved")) {
    emitKind(emit, *refusal, model());
    co_return;
  }
  std::optional<p::Marking> updated;
  try {
    double stored = TeamsPlacementPositionConverter{model().teamsPlacement()}.toDisplaySinglePosition(event.position);
    updated = co_await service_->updateMarkingPosition(event.markingId, stored);
    if (!updated) throw std::runtime_error("Unable to update marking position: " + target);
  } catch (const std::exception& e) {
    logger_.severe(std::string("Error updating marking position: ") + e.what());
  }
  if (!updated) {
    emitKind(emit, TK::unableToUpdateMarkingPosition, model());
    co_return;
  }
  emitKind(emit, TK::markingUpdated, model().updateMarking(MarkingDto::fromPersistence(*updated)));
}

Future<void> TeamsManagementBloc::deleteMarking(DeleteMarking event, Emitter emit) {
  auto self = shared_from_this();
  logger_.info("Deleting marking: " + event.markingId.toDecimal());
  // A missing marking and a failed deletion both say so plainly.
  if (auto refusal = markingGuard(event.markingId, TK::unableToDeleteMarking, "Marking can't be deleted")) {
    emitKind(emit, *refusal, model());
    co_return;
  }
  bool deleted = false;
  try {
    deleted = co_await service_->deleteMarking(event.markingId);
  } catch (const std::exception& e) {
    logger_.severe(std::string("Error deleting marking: ") + e.what());
  }
  if (!deleted) {
    emitKind(emit, TK::unableToDeleteMarking, model());
    co_return;
  }
  emitKind(emit, TK::markingDeleted, model().removeMarking(event.markingId));
}

Future<void> TeamsManagementBloc::clearMarkings(Emitter emit) {
  auto self = shared_from_this();
  logger_.info("Clearing all markings for selected team");
  std::optional<TeamConfigurationDto> updated;
  try {
    auto configuration = model().selectedTeamConfigurationId();
    if (!configuration) throw std::runtime_error("No team configuration on the selected side");
    updated = co_await service_->clearMarkingsAndSetOriginToCustom(*configuration);
    if (!updated) logger_.warning("Failed to clear markings and update origin");
  } catch (const std::exception& e) {
    logger_.severe(std::string("Error clearing markings: ") + e.what());
  }
  if (!updated) {
    emitKind(emit, TK::unableToClearMarkings, model());
    co_return;
  }
  emitKind(emit, TK::markingsCleared, model().clearMarkingsForSelectedTeam().updateSelectedTeamConfiguration(*updated));
}

Future<void> TeamsManagementBloc::updateSidesNames(UpdateMarkingSidesNames event, Emitter emit) {
  auto self = shared_from_this();
  // The names are the user's text: they stay out of the shipped log.
  logger_.info("Updating marking sides names: " + event.markingId.toDecimal());
  if (auto refusal = markingGuard(event.markingId, TK::unableToUpdateMarkingSidesNames, "Marking can't be edited")) {
    emitKind(emit, *refusal, model());
    co_return;
  }
  if (isMarkingSideNameTooLong(event.sidesNames.sideA) || isMarkingSideNameTooLong(event.sidesNames.sideB)) {
    logger_.warning("Side names of marking " + event.markingId.toDecimal() + " are too long");
    emitKind(emit, TK::unableToUpdateMarkingSidesNames, model());
    co_return;
  }
  std::optional<p::Marking> updated;
  try {
    auto stored = convertForTeamsPlacement(event.sidesNames, model().teamsPlacement());
    updated = co_await service_->updateMarkingSidesNames(event.markingId, stored);
    if (!updated) logger_.warning("Failed to update marking sides names");
  } catch (const std::exception& e) {
    logger_.severe(std::string("Error updating marking sides names: ") + e.what());
  }
  if (!updated) {
    emitKind(emit, TK::unableToUpdateMarkingSidesNames, model());
    co_return;
  }
  emitKind(emit, TK::markingSidesNamesUpdated, model().updateMarking(MarkingDto::fromPersistence(*updated)));
}

}  // namespace veltra::match_analysis
