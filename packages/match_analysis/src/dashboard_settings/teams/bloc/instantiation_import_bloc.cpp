#include "veltra/match_analysis/dashboard_settings/teams/instantiation_import_bloc.h"

#include <algorithm>

namespace veltra::match_analysis {

using IK = InstantiationImportKind;

namespace {

class DocumentsImportSource final : public TeamImportSource {
 public:
  explicit DocumentsImportSource(std::shared_ptr<DocumentManagerDataSourceIntegration> integration)
      : integration_(std::move(integration)) {}
  Future<std::vector<Instantiation>> getInstantiations() override { return integration_->getInstantiations(); }
  Future<std::vector<DataViewColumnData>> getColumnsByDataViewId(Tsid id) override {
    return integration_->getColumnsByDataViewId(id);
  }
  Future<std::shared_ptr<TeamColumnsReader>> readerFor(TeamMappingColumns mapping) override {
    return teamsReaderFor(integration_, std::move(mapping));
  }

 private:
  std::shared_ptr<DocumentManagerDataSourceIntegration> integration_;
};

bool sameMappedColumn(const std::optional<MappedColumn>& a, const std::optional<MappedColumn>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->id == b->id && a->dataViewId == b->dataViewId && a->name == b->name);
}

bool sameImportTeam(const TeamImportData& a, const TeamImportData& b) {
  return a.id == b.id && a.name == b.name && a.logo == b.logo && a.players == b.players;
}

struct ImportText {
  IK kind;
  const char* en;
  const char* pt;
};
const ImportText kImportTexts[] = {
    {IK::unableToLoadInstantiations, "Unable to load documents", "Não foi possível carregar os documentos"},
    {IK::unableToSelectInstantiation, "Unable to select instance", "Não foi possível selecionar a instância"},
    {IK::unableToSelectDataview, "Unable to select data source", "Não foi possível selecionar a fonte de dados"},
    {IK::unableToLoadDataviewColumns, "Unable to load columns", "Não foi possível carregar as colunas"},
    {IK::unableToLoadTeams, "Unable to load teams", "Não foi possível carregar as equipas"},
    {IK::unableToSelectTeam, "Unable to select team", "Não foi possível selecionar a equipa"},
    {IK::unableToCreateTeamFromInstantiation, "Unable to create team from instance",
     "Não foi possível criar a equipa a partir da instância"},
};

}  // namespace

std::shared_ptr<TeamImportSource> documentsImportSource(std::shared_ptr<DocumentManagerDataSourceIntegration> integration) {
  return std::make_shared<DocumentsImportSource>(std::move(integration));
}

std::string toString(InstantiationImportStep step) {
  switch (step) {
    case InstantiationImportStep::selectInstantiation: return "InstantiationImportStep.selectInstantiation";
    case InstantiationImportStep::selectDataview: return "InstantiationImportStep.selectDataview";
    case InstantiationImportStep::mapTeamColumns: return "InstantiationImportStep.mapTeamColumns";
    case InstantiationImportStep::selectTeam: return "InstantiationImportStep.selectTeam";
  }
  return {};
}

bool sameMapping(const TeamMappingColumns& a, const TeamMappingColumns& b) {
  return sameMappedColumn(a.teamNameColumn, b.teamNameColumn) && sameMappedColumn(a.teamLogoColumn, b.teamLogoColumn) &&
         sameMappedColumn(a.playerNameColumn, b.playerNameColumn) &&
         sameMappedColumn(a.playerJerseyNumberColumn, b.playerJerseyNumberColumn) &&
         sameMappedColumn(a.playerFieldPositionColumn, b.playerFieldPositionColumn) &&
         sameMappedColumn(a.playerPhotoColumn, b.playerPhotoColumn);
}

bool hasRequiredColumns(const TeamMappingColumns& m) {
  return m.teamNameColumn && m.playerNameColumn && m.playerJerseyNumberColumn;
}

// ---- model ----
const std::vector<TeamImportData>& ImportTeams::list() const {
  static const std::vector<TeamImportData> none;
  return teams_ ? *teams_ : none;
}


InstantiationImportBlocModel InstantiationImportBlocModel::setInstantiations(std::vector<Instantiation> list) const {
  auto m = *this;
  m.instantiations = std::move(list);
  m.selectedInstantiation.reset();
  m.selectedDataview.reset();
  m.teamMappingColumns.reset();
  m.dataviews.clear();
  m.state = InstantiationImportStep::selectInstantiation;
  return m;
}
InstantiationImportBlocModel InstantiationImportBlocModel::selectInstantiation(Instantiation instantiation) const {
  auto m = *this;
  m.selectedInstantiation = std::move(instantiation);
  m.selectedDataview.reset();
  m.teamMappingColumns.reset();
  return m;
}
namespace {
// Keyed by id: a repeated id keeps its first place and its last value.
std::vector<DataViewData> keyedViews(const std::vector<DataViewData>& list) {
  std::vector<DataViewData> out;
  for (const auto& v : list) {
    auto it = std::find_if(out.begin(), out.end(), [&](const DataViewData& o) { return o.id == v.id; });
    if (it != out.end()) {
      *it = v;
    } else {
      out.push_back(v);
    }
  }
  return out;
}
}  // namespace
InstantiationImportBlocModel InstantiationImportBlocModel::setDataviews(const std::vector<DataViewData>& list) const {
  auto m = *this;
  m.dataviews = keyedViews(list);
  return m;
}
InstantiationImportBlocModel InstantiationImportBlocModel::selectDataviews(const std::vector<DataViewData>& list) const {
  auto m = *this;
  m.selectedDataview = keyedViews(list);
  m.teamMappingColumns.reset();
  return m;
}
InstantiationImportBlocModel InstantiationImportBlocModel::setTeamMappingColumns(TeamMappingColumns mapping) const {
  auto m = *this;
  m.teamMappingColumns = std::move(mapping);
  m.selectedTeam.reset();
  return m;
}
InstantiationImportBlocModel InstantiationImportBlocModel::setTeams(std::vector<TeamImportData> list) const {
  auto m = *this;
  m.teams = std::move(list);
  m.selectedTeam.reset();
  return m;
}
InstantiationImportBlocModel InstantiationImportBlocModel::selectTeam(TeamImportData team) const {
  auto m = *this;
  m.selectedTeam = std::move(team);
  return m;
}
InstantiationImportBlocModel InstantiationImportBlocModel::nextState() const {
  auto m = *this;
  if (state != InstantiationImportStep::selectTeam) m.state = static_cast<InstantiationImportStep>(static_cast<int>(state) + 1);
  return m;
}
InstantiationImportBlocModel InstantiationImportBlocModel::previousState() const {
  auto m = *this;
  if (state != InstantiationImportStep::selectInstantiation) {
    m.state = static_cast<InstantiationImportStep>(static_cast<int>(state) - 1);
  }
  return m;
}
bool InstantiationImportBlocModel::canGoNext() const {
  switch (state) {
    case InstantiationImportStep::selectInstantiation: return selectedInstantiation.has_value();
    case InstantiationImportStep::selectDataview: return selectedDataview && !selectedDataview->empty();
    case InstantiationImportStep::mapTeamColumns: return teamMappingColumns && hasRequiredColumns(*teamMappingColumns);
    case InstantiationImportStep::selectTeam: return selectedTeam.has_value();
  }
  return false;
}
std::optional<Instantiation> InstantiationImportBlocModel::getInstantiationByName(const std::string& name) const {
  for (const auto& i : instantiations) {
    if (i.name == name) return i;
  }
  return std::nullopt;
}
std::vector<DataViewData> InstantiationImportBlocModel::getDataviewsByCoordinateIds(const std::vector<Tsid>& ids) const {
  std::vector<DataViewData> out;
  for (Tsid id : ids) {
    auto it = std::find_if(dataviews.begin(), dataviews.end(), [&](const DataViewData& v) { return v.id == id; });
    if (it != dataviews.end()) out.push_back(*it);
  }
  return out;
}
std::optional<TeamImportData> InstantiationImportBlocModel::getTeamById(Tsid id) const {
  for (const auto& t : teams) {
    if (t.id == id) return t;
  }
  return std::nullopt;
}
bool operator==(const InstantiationImportBlocModel& a, const InstantiationImportBlocModel& b) {
  auto sameMappedColumns = std::equal(a.dataviewColumns.begin(), a.dataviewColumns.end(), b.dataviewColumns.begin(),
                                b.dataviewColumns.end(), [](const DataViewColumnData& x, const DataViewColumnData& y) {
                                  return x.id() == y.id() && x.dataViewId == y.dataViewId;
                                });
  auto sameTeams = a.teams.sameAs(b.teams) ||
                   std::equal(a.teams.begin(), a.teams.end(), b.teams.begin(), b.teams.end(), sameImportTeam);
  bool sameMappings = a.teamMappingColumns.has_value() == b.teamMappingColumns.has_value() &&
                      (!a.teamMappingColumns || sameMapping(*a.teamMappingColumns, *b.teamMappingColumns));
  bool sameSelected = a.selectedTeam.has_value() == b.selectedTeam.has_value() &&
                      (!a.selectedTeam || sameImportTeam(*a.selectedTeam, *b.selectedTeam));
  return a.projectId == b.projectId && a.teamConfigurationId == b.teamConfigurationId &&
         a.instantiations == b.instantiations && a.selectedInstantiation == b.selectedInstantiation &&
         a.dataviews == b.dataviews && a.selectedDataview == b.selectedDataview && sameMappings && sameMappedColumns &&
         a.state == b.state && sameTeams && sameSelected;
}

bool InstantiationImportState::isLoading() const {
  return kind == IK::loadingInstantiations || kind == IK::loadingDataviews || kind == IK::loadingDataViewColumns ||
         kind == IK::loadingTeams || kind == IK::importingTeam;
}

// ---- container ----

InstantiationImportBloc::InstantiationImportBloc(Tsid projectId, Tsid teamConfigurationId,
                                                 std::shared_ptr<MatchAnalysisServicePrivate> service,
                                                 std::shared_ptr<TeamImportSource> source)
    : Bloc(InstantiationImportState{IK::initial, InstantiationImportBlocModel::empty(projectId, teamConfigurationId)}),
      service_(std::move(service)),
      source_(std::move(source)) {
  on<LoadInstantiations>([this](const LoadInstantiations&, Emitter& emit) { return loadInstantiations(emit); });
  on<SelectInstantiation>([this](const SelectInstantiation& e, Emitter& emit) {
    selectInstantiation(e, emit);
    return Future<void>::value();
  });
  on<SelectDataviews>([this](const SelectDataviews& e, Emitter& emit) { return selectDataviews(e, emit); });
  on<MapTeamColumns>([this](const MapTeamColumns& e, Emitter& emit) { return mapTeamColumns(e, emit); });
  on<SelectTeam>([this](const SelectTeam& e, Emitter& emit) {
    if (auto team = model().getTeamById(e.id)) {
      emitKind(emit, IK::teamSelected, model().selectTeam(*team));
    } else {
      logger_.warning("Team not found with id " + e.id.toDecimal() + " while selecting team");
      emitKind(emit, IK::unableToSelectTeam, model());
    }
    return Future<void>::value();
  });
  on<ConfirmImportTeam>([this](const ConfirmImportTeam&, Emitter& emit) { return confirm(emit); });
  on<GoToNextStep>([this](const GoToNextStep&, Emitter& emit) {
    if (model().canGoNext()) {
      emitKind(emit, IK::goToNextStep, model().nextState());
    } else {
      logger_.warning("Can't go to next step");
    }
    return Future<void>::value();
  });
  on<GoToPreviousStep>([this](const GoToPreviousStep&, Emitter& emit) {
    emitKind(emit, IK::goToPreviousStep, model().previousState());
    return Future<void>::value();
  });
  on<CancelInstantiationImport>([this](const CancelInstantiationImport&, Emitter& emit) {
    emitKind(emit, IK::cancelled, model());
    return Future<void>::value();
  });
}

void InstantiationImportBloc::emitKind(Emitter& emit, IK kind, InstantiationImportBlocModel m,
                                       std::optional<std::string> message) {
  InstantiationImportState s{kind, std::move(m)};
  for (const auto& t : kImportTexts) {
    if (t.kind == kind) s.message = service_->inPortuguese() ? t.pt : t.en;
  }
  if (message) s.message = std::move(message);
  if (s.message) s.type = core::SnackBarType::error;
  emit(std::move(s));
}

Future<void> InstantiationImportBloc::loadInstantiations(Emitter emit) {
  auto self = shared_from_this();
  emitKind(emit, IK::loadingInstantiations, model());
  std::optional<std::vector<Instantiation>> list;
  try {
    list = co_await source_->getInstantiations();
  } catch (const std::exception& e) {
    logger_.severe(std::string("Error loading instantiations: ") + e.what());
  }
  if (!list) {
    emitKind(emit, IK::unableToLoadInstantiations, model());
    co_return;
  }
  emitKind(emit, IK::instantiationsLoaded, model().setInstantiations(std::move(*list)));
}

void InstantiationImportBloc::selectInstantiation(const SelectInstantiation& event, Emitter& emit) {
  auto instantiation = model().getInstantiationByName(event.name);
  if (!instantiation) {
    // The document's name is the user's text: it stays out of the shipped log.
    logger_.warning("Instantiation not found while selecting instantiation");
    emitKind(emit, IK::unableToSelectInstantiation, model());
    return;
  }
  emitKind(emit, IK::instantiationSelected, model().selectInstantiation(*instantiation));
  emitKind(emit, IK::loadingDataviews, model());
  emitKind(emit, IK::dataviewsLoaded, model().setDataviews(instantiation->dataViews));
}

Future<void> InstantiationImportBloc::selectDataviews(SelectDataviews event, Emitter emit) {
  auto self = shared_from_this();
  auto views = model().getDataviewsByCoordinateIds(event.ids);
  if (views.size() < event.ids.size()) {
    std::string ids;
    for (const auto& id : event.ids) ids += (ids.empty() ? "" : ", ") + id.toDecimal();
    logger_.warning("Not all dataviews found with coordinate id [" + ids + "] while selecting dataview");
    emitKind(emit, IK::unableToSelectDataview, model());
    co_return;
  }
  std::uint64_t read = ++columnsRead_;
  emitKind(emit, IK::dataviewSelected, model().selectDataviews(views));
  emitKind(emit, IK::loadingDataViewColumns, model());
  std::optional<std::vector<DataViewColumnData>> columns;
  try {
    std::vector<DataViewColumnData> all;
    for (const auto& view : views) {
      auto some = co_await source_->getColumnsByDataViewId(view.id);
      all.insert(all.end(), some.begin(), some.end());
    }
    columns = std::move(all);
  } catch (const std::exception& e) {
    logger_.severe(std::string("Error loading dataview columns: ") + e.what());
  }
  if (read != columnsRead_) co_return;  // another choice of data views came meanwhile
  if (!columns) {
    emitKind(emit, IK::unableToLoadDataviewColumns, model());
    co_return;
  }
  auto m = model();
  m.dataviewColumns = std::move(*columns);
  emitKind(emit, IK::dataviewColumnsLoaded, std::move(m));
}

Future<void> InstantiationImportBloc::mapTeamColumns(MapTeamColumns event, Emitter emit) {
  auto self = shared_from_this();
  std::uint64_t read = ++teamsRead_;
  emitKind(emit, IK::teamColumnsMapped, model().setTeamMappingColumns(event.teamMappingColumns));
  if (!hasRequiredColumns(event.teamMappingColumns)) co_return;
  emitKind(emit, IK::loadingTeams, model());
  std::optional<std::vector<TeamImportData>> teams;
  std::optional<std::string> message;
  bool failed = false;
  try {
    auto reader = co_await source_->readerFor(event.teamMappingColumns);
    auto service = service_;
    std::function<Future<std::optional<ArtifactCoordinateDto>>(Tsid)> byId = [service](Tsid id) {
      return service->getArtifactCoordinateById(id);
    };
    auto texts = service_->texts();
    teams = co_await readTeamsData(event.teamMappingColumns, reader, byId, texts);
  } catch (const MatchAnalysisException& e) {
    logger_.warning(std::string("Error loading teams: ") + e.what());
    message = e.message;
    failed = true;
  } catch (const std::exception& e) {
    logger_.severe(std::string("Error loading teams: ") + e.what());
    failed = true;
  }
  // A read overtaken by a later mapping is dropped, so the list always belongs to the mapping shown.
  if (read != teamsRead_) co_return;
  if (failed || !teams) {
    emitKind(emit, IK::unableToLoadTeams, model(), message);
    co_return;
  }
  emitKind(emit, IK::teamsLoaded, model().setTeams(std::move(*teams)));
}

Future<void> InstantiationImportBloc::confirm(Emitter emit) {
  auto self = shared_from_this();
  auto team = model().selectedTeam;
  if (!team) {
    logger_.warning("No team selected while confirming import");
    emitKind(emit, IK::unableToSelectTeam, model());
    co_return;
  }
  emitKind(emit, IK::importingTeam, model());
  // Teams are named by their ids here: a team's name is the club's data and stays out of the shipped log.
  logger_.info("Creating team from instantiation import: " + team->id.toDecimal());
  std::optional<TeamBundle> created;
  try {
    if (!model().teamMappingColumns) throw std::runtime_error("No mapping to import with");
    auto mapping = *model().teamMappingColumns;
    // The team is found again by its name; where rows repeat that name, by which of them it was.
    std::size_t occurrence = 0;
    for (const auto& listed : model().teams) {
      if (listed.id == team->id) break;
      if (listed.name == team->name) ++occurrence;
    }
    auto reader = co_await source_->readerFor(mapping);
    created = co_await service_->createInstantiationTeam(reader, model().projectId, model().teamConfigurationId, mapping,
                                                         team->name, occurrence);
  } catch (const std::exception& e) {
    logger_.severe(std::string("Failed to create team from instantiation import: ") + e.what());
  }
  if (!created) {
    emitKind(emit, IK::unableToCreateTeamFromInstantiation, model());
    co_return;
  }
  logger_.info("Team created successfully: " + created->team.id.toDecimal());
  emitKind(emit, IK::teamImported, model());
}

}  // namespace veltra::match_analysis
