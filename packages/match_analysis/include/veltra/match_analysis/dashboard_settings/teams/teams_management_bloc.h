#pragma once
// The state container of a project's teams tab: the two teams and their players, players placed on the field,
// markings, field configurations and dimensions, all through the private match-analysis service. Changes made on
// other devices reload the model (debounced), held back while a team, player, field player or marking is edited.

#include <memory>
#include <optional>
#include <string>

#include "veltra/core/shared/models/view_enums.h"
#include "veltra/match_analysis/dashboard_settings/team_edit_operations.h"
#include "veltra/match_analysis/dashboard_settings/teams/teams_management_model.h"
#include "veltra/match_analysis/event_pointer.h"
#include "veltra/match_analysis/match_analysis_service.h"
#include "veltra/persistence/sync_controller/table_update_event.h"
#include "veltra/platform/bloc/bloc.h"

namespace veltra::match_analysis {

enum class TeamsEditKind { teamDialog, playerDialog, fieldPlayerDrag, markingDrag };

// The kinds of state; each belongs to a family the screens test (loaded, message for the view or for a dialog)
// and some mark a change of the teams data that the open workspace reloads.
enum class TeamsStateKind {
  initial, loading, loaded, syncReloaded, loadFailed,
  // changes without message
  teamCreatedFromManualCreation, markingAdded, markingUpdated, markingDeleted, markingSidesNamesUpdated,
  playerAddedToField, fieldPlayerRemoved, fieldPlayerPositionUpdated, playerSubstituted, teamPlacementSwitched,
  // success messages
  teamImportedSuccessfully, teamDeleted, playerDeleted, playerUpdated, teamBulkEditCompleted,
  configurationSavedAsTemplate, fieldConfigurationUpdated, markingsCleared, projectFieldDimensionsUpdated,
  editedItemDeletedRemotely,
  // errors shown by the view
  unableToAddPlayerToField, unableToRemoveFieldPlayer, unableToUpdateFieldPlayerPosition, unableToSubstitutePlayer,
  unableToUpdateTeamsPlacement, unableToDeleteTeam, unableToDeletePlayer, unableToSaveConfigurationAsTemplate,
  unableToUpdateFieldConfiguration, unableToUpdateProjectFieldDimensions, unableToEditPredefinedFieldConfiguration,
  unableToEditFixedMarkings, unableToUpdateMarkingPosition, unableToDeleteMarking, unableToClearMarkings,
  unableToUpdateMarkingSidesNames, unableToAddMarking,
  // errors shown inside the open dialog
  unableToCreateTeamFromManualCreation, unableToBulkEditTeam, unableToUpdatePlayer,
};

struct TeamsManagementState {
  TeamsStateKind kind = TeamsStateKind::initial;
  TeamsManagementBlocModel model;
  std::optional<std::string> message{};
  core::DateTime createdAt{};
  core::SnackBarType type = core::SnackBarType::none;
  std::optional<TeamsEditKind> editKind{};  // editedItemDeletedRemotely

  // Everything after loading (the plain change kinds of markings and team creation excepted, as they are not).
  bool isLoaded() const;
  bool isGeneralMessage() const { return message && !isDialogMessage(); }
  bool isDialogMessage() const;
  bool isTeamDataModified() const;
  std::string typeName() const;
  // The time a message was made takes part, so a repeated failure is shown again.
  friend bool operator==(const TeamsManagementState&, const TeamsManagementState&) = default;
};

// ---- events ----

struct TeamsManagementEvent {
  virtual ~TeamsManagementEvent() = default;
  virtual std::string eventName() const = 0;
};
#define VELTRA_TEAMS_EVENT(Name, ...)                         \
  struct Name : TeamsManagementEvent {                        \
    __VA_ARGS__                                               \
    std::string eventName() const override { return #Name; }  \
  };
VELTRA_TEAMS_EVENT(LoadTeams, )
VELTRA_TEAMS_EVENT(TeamImported, Tsid teamConfigurationId;)
VELTRA_TEAMS_EVENT(SelectTeamSide, persistence::TeamSide side{};)
VELTRA_TEAMS_EVENT(TeamsSyncUpdate, std::optional<persistence::TableUpdateEventData> eventData;)
VELTRA_TEAMS_EVENT(TeamsEditStarted, TeamsEditKind kind{}; std::optional<Tsid> itemId;)
VELTRA_TEAMS_EVENT(TeamsEditEnded, )
VELTRA_TEAMS_EVENT(CreateTeamFromManualCreation, ManualTeamCreationResponse response;)
VELTRA_TEAMS_EVENT(ManualCreationTeamBulkEdit, ManualTeamEditResponse response;)
VELTRA_TEAMS_EVENT(UpdatePlayer, Tsid playerId; std::string name; std::optional<std::string> fieldPosition;
                   std::int64_t jerseyNumber = 0; std::optional<core::Wrapped<Tsid>> photo;)
VELTRA_TEAMS_EVENT(DeletePlayer, Tsid playerId;)
VELTRA_TEAMS_EVENT(DeleteSelectedTeam, )
VELTRA_TEAMS_EVENT(AddPlayerToField, persistence::Offset position; Tsid playerId;)
VELTRA_TEAMS_EVENT(RemoveFieldPlayer, Tsid fieldPlayerId;)
VELTRA_TEAMS_EVENT(UpdateFieldPlayerPosition, Tsid fieldPlayerId; persistence::Offset position;)
VELTRA_TEAMS_EVENT(SubstitutePlayer, Tsid fieldPlayerId; Tsid playerId;)
VELTRA_TEAMS_EVENT(UpdateProjectFieldDimensions, double depth = 0; double width = 0;)
VELTRA_TEAMS_EVENT(SetFieldConfigurationFromPredefined, PredefinedField field;)
VELTRA_TEAMS_EVENT(SetFieldConfigurationFromCustom, CustomFieldConfiguration configuration;)
VELTRA_TEAMS_EVENT(SaveCurrentConfigurationAsTemplate, std::string name;)
VELTRA_TEAMS_EVENT(ToggleTeamsPlacementEvent, )
VELTRA_TEAMS_EVENT(AddMarking, double position = 0; persistence::MarkingType type{}; double createdFrom = 0;)
VELTRA_TEAMS_EVENT(UpdateMarkingPosition, Tsid markingId; double position = 0;)
VELTRA_TEAMS_EVENT(DeleteMarking, Tsid markingId;)
VELTRA_TEAMS_EVENT(ClearMarkings, )
VELTRA_TEAMS_EVENT(UpdateMarkingSidesNames, Tsid markingId; persistence::MarkingSidesNames sidesNames;)
#undef VELTRA_TEAMS_EVENT

inline constexpr double kMinFieldDepth = 90, kMaxFieldDepth = 120, kMinFieldWidth = 45, kMaxFieldWidth = 90;
inline constexpr std::chrono::milliseconds kTeamsSyncDebounce{200};

class TeamsManagementBloc final : public platform::bloc::Bloc<TeamsManagementEvent, TeamsManagementState>,
                                  public std::enable_shared_from_this<TeamsManagementBloc> {
 public:
  using Emitter = platform::bloc::Emitter<TeamsManagementState>;
  TeamsManagementBloc(Tsid projectId, std::shared_ptr<MatchAnalysisServicePrivate> service);

  // The state's text in the configured language (none for the kinds without one).
  std::optional<std::string> messageOf(TeamsStateKind kind, const std::string& name = {},
                                       std::optional<TeamsEditKind> edit = std::nullopt) const;
  const std::shared_ptr<MatchAnalysisServicePrivate>& service() const { return service_; }
  template <class E>
  void send(E event) {
    if (!isClosed()) add(eventPointer<TeamsManagementEvent>(std::move(event)));
  }

 private:
  struct Edit {
    TeamsEditKind kind;
    std::optional<Tsid> itemId;
  };

  TeamsManagementState make(TeamsStateKind kind, TeamsManagementBlocModel model, const std::string& name = {}) const;
  void emitKind(Emitter& emit, TeamsStateKind kind, TeamsManagementBlocModel model, const std::string& name = {}) {
    emit(make(kind, std::move(model), name));
  }
  const TeamsManagementBlocModel& model() const { return state().model; }

  Future<void> loadTeams(Emitter emit);
  Future<void> teamImported(TeamImported event, Emitter emit);
  Future<void> syncUpdate(Emitter emit);
  Future<std::pair<TeamData, TeamData>> readSides(std::vector<TeamConfigurationDto> configurations);
  Future<TeamData> readSide(TeamConfigurationDto configuration);
  void flushBufferedReload();

  Future<void> createTeam(CreateTeamFromManualCreation event, Emitter emit);
  Future<void> bulkEdit(ManualCreationTeamBulkEdit event, Emitter emit);
  Future<void> updatePlayer(UpdatePlayer event, Emitter emit);
  Future<void> deletePlayer(DeletePlayer event, Emitter emit);
  Future<void> deleteSelectedTeam(Emitter emit);
  Future<void> addPlayerToField(AddPlayerToField event, Emitter emit);
  Future<void> removeFieldPlayer(RemoveFieldPlayer event, Emitter emit);
  Future<void> updateFieldPlayerPosition(UpdateFieldPlayerPosition event, Emitter emit);
  Future<void> substitutePlayer(SubstitutePlayer event, Emitter emit);

  Future<void> updateFieldDimensions(UpdateProjectFieldDimensions event, Emitter emit);
  Future<void> setFieldConfiguration(std::optional<PredefinedField> predefined,
                                     std::optional<CustomFieldConfiguration> custom, Emitter emit);
  Future<void> saveAsTemplate(SaveCurrentConfigurationAsTemplate event, Emitter emit);
  Future<void> togglePlacement(Emitter emit);
  Future<void> addMarking(AddMarking event, Emitter emit);
  Future<void> updateMarkingPosition(UpdateMarkingPosition event, Emitter emit);
  Future<void> deleteMarking(DeleteMarking event, Emitter emit);
  Future<void> clearMarkings(Emitter emit);
  Future<void> updateSidesNames(UpdateMarkingSidesNames event, Emitter emit);
  // Why a change of the marking is refused, or none; a fixed marking's refusal is logged as given.
  std::optional<TeamsStateKind> markingGuard(Tsid markingId, TeamsStateKind notFound, const char* fixedRefusal) const;

  Tsid projectId_;
  std::shared_ptr<MatchAnalysisServicePrivate> service_;
  std::optional<Edit> activeEdit_;
  bool hasBufferedSyncReload_ = false;
  platform::logging::Logger logger_{"TeamsManagementBloc"};
};

}  // namespace veltra::match_analysis
