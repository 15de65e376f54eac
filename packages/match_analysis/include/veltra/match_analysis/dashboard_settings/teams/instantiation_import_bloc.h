#pragma once
// The state container of the team import wizard: choose a document, one or two of its data views, map the team's
// and players' fields to their columns, choose one of the teams found and create it on one side of the project.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/models/view_enums.h"
#include "veltra/match_analysis/data_source_integration.h"
#include "veltra/match_analysis/event_pointer.h"
#include "veltra/match_analysis/match_analysis_service.h"
#include "veltra/platform/bloc/bloc.h"

namespace veltra::match_analysis {

// What the import reads: the documents offered, a data view's columns, and the reader of a mapping's columns.
class TeamImportSource {
 public:
  virtual ~TeamImportSource() = default;
  virtual Future<std::vector<Instantiation>> getInstantiations() = 0;
  virtual Future<std::vector<DataViewColumnData>> getColumnsByDataViewId(Tsid dataViewId) = 0;
  virtual Future<std::shared_ptr<TeamColumnsReader>> readerFor(TeamMappingColumns mapping) = 0;
};
// Over the documents' derived data source.
std::shared_ptr<TeamImportSource> documentsImportSource(std::shared_ptr<DocumentManagerDataSourceIntegration> integration);

enum class InstantiationImportStep { selectInstantiation, selectDataview, mapTeamColumns, selectTeam };
std::string toString(InstantiationImportStep step);

bool sameMapping(const TeamMappingColumns& a, const TeamMappingColumns& b);
// The three columns a team read needs: team name, player name, jersey number.
bool hasRequiredColumns(const TeamMappingColumns& mapping);

// The teams a read found, shared by every state that holds them: a state is copied at each step of the wizard,
// the teams (thousands of players) never are. Read-only; a new read makes a new list.
class ImportTeams {
 public:
  using const_iterator = std::vector<TeamImportData>::const_iterator;
  ImportTeams() = default;
  ImportTeams(std::vector<TeamImportData> teams)  // NOLINT(google-explicit-constructor): stands for the vector
      : teams_(teams.empty() ? nullptr : std::make_shared<const std::vector<TeamImportData>>(std::move(teams))) {}
  const_iterator begin() const { return list().begin(); }
  const_iterator end() const { return list().end(); }
  std::size_t size() const { return list().size(); }
  bool empty() const { return list().empty(); }
  const TeamImportData& operator[](std::size_t i) const { return list()[i]; }
  // The same list, shared.
  bool sameAs(const ImportTeams& other) const { return teams_ == other.teams_; }

 private:
  const std::vector<TeamImportData>& list() const;
  std::shared_ptr<const std::vector<TeamImportData>> teams_;
};

struct InstantiationImportBlocModel {
  Tsid projectId;
  Tsid teamConfigurationId;
  std::vector<Instantiation> instantiations{};
  std::optional<Instantiation> selectedInstantiation{};
  std::vector<DataViewData> dataviews{};
  std::optional<std::vector<DataViewData>> selectedDataview{};
  std::optional<TeamMappingColumns> teamMappingColumns{};
  std::vector<DataViewColumnData> dataviewColumns{};
  InstantiationImportStep state = InstantiationImportStep::selectInstantiation;
  ImportTeams teams{};
  std::optional<TeamImportData> selectedTeam{};

  static InstantiationImportBlocModel empty(Tsid projectId, Tsid teamConfigurationId) {
    return InstantiationImportBlocModel{projectId, teamConfigurationId};
  }
  InstantiationImportBlocModel setInstantiations(std::vector<Instantiation> list) const;
  InstantiationImportBlocModel selectInstantiation(Instantiation instantiation) const;
  InstantiationImportBlocModel setDataviews(const std::vector<DataViewData>& list) const;
  InstantiationImportBlocModel selectDataviews(const std::vector<DataViewData>& list) const;
  InstantiationImportBlocModel setTeamMappingColumns(TeamMappingColumns mapping) const;
  InstantiationImportBlocModel setTeams(std::vector<TeamImportData> list) const;
  InstantiationImportBlocModel selectTeam(TeamImportData team) const;
  InstantiationImportBlocModel nextState() const;
  InstantiationImportBlocModel previousState() const;
  bool canGoNext() const;
  std::optional<Instantiation> getInstantiationByName(const std::string& name) const;
  std::vector<DataViewData> getDataviewsByCoordinateIds(const std::vector<Tsid>& ids) const;
  std::optional<TeamImportData> getTeamById(Tsid id) const;

  friend bool operator==(const InstantiationImportBlocModel& a, const InstantiationImportBlocModel& b);
};

enum class InstantiationImportKind {
  initial, loadingInstantiations, instantiationsLoaded, instantiationSelected, loadingDataviews, dataviewsLoaded,
  dataviewSelected, loadingDataViewColumns, dataviewColumnsLoaded, teamColumnsMapped, loadingTeams, teamsLoaded,
  teamSelected, importingTeam, goToNextStep, goToPreviousStep, cancelled, teamImported,
  // errors
  unableToLoadInstantiations, unableToSelectInstantiation, unableToSelectDataview, unableToLoadDataviewColumns,
  unableToLoadTeams, unableToSelectTeam, unableToCreateTeamFromInstantiation,
};

struct InstantiationImportState {
  InstantiationImportKind kind = InstantiationImportKind::initial;
  InstantiationImportBlocModel model;
  std::optional<std::string> message{};
  core::SnackBarType type = core::SnackBarType::none;
  bool isError() const { return kind >= InstantiationImportKind::unableToLoadInstantiations; }
  bool isLoading() const;
  friend bool operator==(const InstantiationImportState&, const InstantiationImportState&) = default;
};

struct InstantiationImportEvent {
  virtual ~InstantiationImportEvent() = default;
};
#define VELTRA_IMPORT_EVENT(Name, ...) \
  struct Name : InstantiationImportEvent { __VA_ARGS__ };
VELTRA_IMPORT_EVENT(LoadInstantiations, )
VELTRA_IMPORT_EVENT(SelectInstantiation, std::string name;)
VELTRA_IMPORT_EVENT(SelectDataviews, std::vector<Tsid> ids;)
VELTRA_IMPORT_EVENT(MapTeamColumns, TeamMappingColumns teamMappingColumns;)
VELTRA_IMPORT_EVENT(SelectTeam, Tsid id;)
VELTRA_IMPORT_EVENT(GoToNextStep, )
VELTRA_IMPORT_EVENT(GoToPreviousStep, )
VELTRA_IMPORT_EVENT(ConfirmImportTeam, )
VELTRA_IMPORT_EVENT(CancelInstantiationImport, )
#undef VELTRA_IMPORT_EVENT

class InstantiationImportBloc final : public platform::bloc::Bloc<InstantiationImportEvent, InstantiationImportState>,
                                      public std::enable_shared_from_this<InstantiationImportBloc> {
 public:
  using Emitter = platform::bloc::Emitter<InstantiationImportState>;
  InstantiationImportBloc(Tsid projectId, Tsid teamConfigurationId, std::shared_ptr<MatchAnalysisServicePrivate> service,
                          std::shared_ptr<TeamImportSource> source);

  template <class E>
  void send(E event) {
    if (!isClosed()) add(eventPointer<InstantiationImportEvent>(std::move(event)));
  }

 private:
  using K = InstantiationImportKind;
  void emitKind(Emitter& emit, K kind, InstantiationImportBlocModel model, std::optional<std::string> message = std::nullopt);
  const InstantiationImportBlocModel& model() const { return state().model; }

  Future<void> loadInstantiations(Emitter emit);
  void selectInstantiation(const SelectInstantiation& event, Emitter& emit);
  Future<void> selectDataviews(SelectDataviews event, Emitter emit);
  Future<void> mapTeamColumns(MapTeamColumns event, Emitter emit);
  Future<void> confirm(Emitter emit);

  std::shared_ptr<MatchAnalysisServicePrivate> service_;
  std::shared_ptr<TeamImportSource> source_;
  // Each read of the teams and of the columns is numbered; an answer overtaken by a later request is dropped.
  std::uint64_t teamsRead_ = 0;
  std::uint64_t columnsRead_ = 0;
  platform::logging::Logger logger_{"InstantiationImportBloc"};
};

}  // namespace veltra::match_analysis
