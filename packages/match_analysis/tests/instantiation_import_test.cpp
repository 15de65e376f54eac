// The import wizard's container over a real encrypted file: its steps and what each choice clears, the mapping's
// required columns, the reader's refusals shown with their own text, a read overtaken by a later mapping, and the
// confirmed team stored on the configuration's side (a logo cell naming a video refused, nothing stored).

#include <gtest/gtest.h>

#include "container_on_window.h"
#include "veltra/match_analysis/dashboard_settings/teams/instantiation_import_bloc.h"

namespace veltra::match_analysis {
namespace {

namespace p = persistence;
using nlohmann::json;
using IK = InstantiationImportKind;
using Step = InstantiationImportStep;

// Rows by column: row id -> value; a team name keeps that team's rows.
struct Rows final : TeamColumnsReader {
  std::map<Tsid, ColumnValues> columns;
  Tsid teamColumn;
  Future<SharedColumnValues> read(MappedColumn column, std::optional<std::string> team) override {
    auto values = columns[column.id];
    if (team) {
      const auto& teams = columns[teamColumn];
      for (auto it = values.begin(); it != values.end();) {
        auto t = teams.find(it->first);
        it = (t == teams.end() || t->second != *team) ? values.erase(it) : std::next(it);
      }
    }
    return Future<SharedColumnValues>::value(std::make_shared<const ColumnValues>(std::move(values)));
  }
};

// Two data views of one document; readers can be held back to answer later.
struct Documents final : TeamImportSource {
  std::vector<Instantiation> instantiations;
  std::map<Tsid, std::vector<DataViewColumnData>> columns;
  std::shared_ptr<Rows> rows = std::make_shared<Rows>();
  int readersMade = 0;
  bool hold = false;
  bool fail = false;
  std::vector<platform::async::Completer<std::shared_ptr<TeamColumnsReader>>> held;

  Future<std::vector<Instantiation>> getInstantiations() override {
    return Future<std::vector<Instantiation>>::value(instantiations);
  }
  Future<std::vector<DataViewColumnData>> getColumnsByDataViewId(Tsid id) override {
    return Future<std::vector<DataViewColumnData>>::value(columns[id]);
  }
  Future<std::shared_ptr<TeamColumnsReader>> readerFor(TeamMappingColumns) override {
    ++readersMade;
    if (fail) return Future<std::shared_ptr<TeamColumnsReader>>::error(std::make_exception_ptr(std::runtime_error("file gone")));
    if (!hold) return Future<std::shared_ptr<TeamColumnsReader>>::value(rows);
    held.emplace_back();
    return held.back().future();
  }
};

DataViewColumnData columnOf(std::uint64_t id, std::uint64_t view, const std::string& name) {
  DataViewColumnData c;
  c.column.column = std::make_shared<const ds::DataSourceColumn>(Tsid(id), Tsid(view), ds::DataSourceColumnType{}, name);
  c.dataViewId = Tsid(view);
  return c;
}

class ImportWizard : public testing::ContainerOnWindow<InstantiationImportBloc, InstantiationImportState> {
 protected:
  ImportWizard() {
    project = newProject();
    configurations = run([&] { return ma->insertDefaultTeamConfigurations(project.id); });
    documents = std::make_shared<Documents>();
    documents->instantiations = {{"Squads", {{clubs, "Clubs"}, {squads, "Squads"}}}, {"Other", {}}};
    documents->columns[clubs] = {columnOf(1, 100, "Club"), columnOf(2, 100, "Crest")};
    documents->columns[squads] = {columnOf(3, 101, "Player"), columnOf(4, 101, "Number")};
    auto& rows = *documents->rows;
    rows.teamColumn = Tsid(1);
    rows.columns[Tsid(1)] = {{"10", "Lions"}, {"11", "Lions"}, {"12", "Eagles"}};
    rows.columns[Tsid(3)] = {{"10", "Ana"}, {"11", "Rui"}, {"12", "Zé"}};
    rows.columns[Tsid(4)] = {{"10", 1}, {"11", 2}, {"12", 3}};
    full.teamNameColumn = MappedColumn{Tsid(1), clubs, "Club"};
    full.playerNameColumn = MappedColumn{Tsid(3), clubs, "Player"};
    full.playerJerseyNumberColumn = MappedColumn{Tsid(4), clubs, "Number"};
    start(project.id, configurations.homeTeam.id, ma, documents);
  }
  const InstantiationImportState& sendFor(auto e, IK kind) {
    return sendUntil(std::move(e), [kind](const InstantiationImportState& s) { return s.kind == kind; });
  }
  SelectInstantiation named(std::string name) {
    SelectInstantiation e;
    e.name = std::move(name);
    return e;
  }
  SelectDataviews views(std::vector<Tsid> ids) {
    SelectDataviews e;
    e.ids = std::move(ids);
    return e;
  }
  MapTeamColumns mapped(TeamMappingColumns m) {
    MapTeamColumns e;
    e.teamMappingColumns = std::move(m);
    return e;
  }
  SelectTeam teamNamed(const std::string& name) {
    SelectTeam e;
    for (const auto& t : state().model.teams) {
      if (t.name == name) e.id = t.id;
    }
    return e;
  }
  void toMapping() {
    sendFor(LoadInstantiations{}, IK::instantiationsLoaded);
    sendFor(named("Squads"), IK::dataviewsLoaded);
    sendFor(GoToNextStep{}, IK::goToNextStep);
    sendFor(views({clubs, squads}), IK::dataviewColumnsLoaded);
    sendFor(GoToNextStep{}, IK::goToNextStep);
  }
  const InstantiationImportBlocModel& model() const { return state().model; }

  Tsid clubs{100}, squads{101};
  MAProjectDto project;
  DefaultTeamConfigurations configurations;
  std::shared_ptr<Documents> documents;
  TeamMappingColumns full;
};

TEST_F(ImportWizard, EachStepNeedsItsChoiceAndTheConfirmedTeamIsStoredOnTheSide) {
  sendFor(LoadInstantiations{}, IK::instantiationsLoaded);
  std::size_t before = states.size();
  send(GoToNextStep{});
  settle();
  EXPECT_EQ(states.size(), before) << "no document chosen: no next step";
  sendFor(GoToPreviousStep{}, IK::goToPreviousStep);
  EXPECT_EQ(model().state, Step::selectInstantiation);

  sendFor(named("Squads"), IK::dataviewsLoaded);
  sendFor(GoToNextStep{}, IK::goToNextStep);
  EXPECT_EQ(sendFor(views({Tsid(999)}), IK::unableToSelectDataview).message,
            std::optional<std::string>("Unable to select data source"));
  sendFor(views({clubs, squads}), IK::dataviewColumnsLoaded);
  std::vector<std::uint64_t> ids;
  for (const auto& c : model().dataviewColumns) ids.push_back(c.id().toLong());
  EXPECT_EQ(ids, (std::vector<std::uint64_t>{1, 2, 3, 4})) << "view after view, each in its order";
  sendFor(GoToNextStep{}, IK::goToNextStep);

  auto withoutNumber = full;
  withoutNumber.playerJerseyNumberColumn.reset();
  sendFor(mapped(withoutNumber), IK::teamColumnsMapped);
  settle();
  EXPECT_EQ(documents->readersMade, 0) << "no read without the three required columns";
  EXPECT_FALSE(model().canGoNext());
  sendFor(mapped(full), IK::teamsLoaded);
  ASSERT_EQ(model().teams.size(), 2u);
  const ImportTeams read = model().teams;
  sendFor(GoToNextStep{}, IK::goToNextStep);
  EXPECT_EQ(model().state, Step::selectTeam);
  EXPECT_FALSE(model().canGoNext());
  sendFor(teamNamed("Lions"), IK::teamSelected);
  EXPECT_TRUE(model().teams.sameAs(read)) << "the later states share the teams read, uncopied";

  // Going back keeps the choices; a new document clears the views and the mapping.
  sendFor(GoToPreviousStep{}, IK::goToPreviousStep);
  EXPECT_TRUE(model().teamMappingColumns);
  sendFor(GoToNextStep{}, IK::goToNextStep);
  sendFor(ConfirmImportTeam{}, IK::teamImported);
  auto stored = run([&] { return ma->getTeamByTeamConfigurationId(configurations.homeTeam.id); });
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->team.name, "Lions");
  EXPECT_EQ(stored->team.sourceType, p::TeamSourceType::templateInstantiation);
  EXPECT_EQ(stored->players.size(), 2u);
  sendFor(named("Other"), IK::dataviewsLoaded);
  EXPECT_FALSE(model().selectedDataview);
  EXPECT_FALSE(model().teamMappingColumns);
}

TEST_F(ImportWizard, RefusalsKeepTheWizardUsableAndStoreNothing) {
  toMapping();
  struct Case {
    const char* what;
    std::function<void()> change;
    std::string message;
  } cases[] = {
      {"a row without jersey number", [&] { documents->rows->columns[Tsid(4)].erase("11"); },
       "The required value in the column \u201cNumber\u201d has not been defined in the data source."},
      {"a reader that fails", [&] { documents->fail = true; }, "Unable to load teams"},
  };
  for (auto& c : cases) {
    auto saved = *documents->rows;
    c.change();
    send(mapped(full));
    until([&] { return state().kind == IK::unableToLoadTeams; }, c.what);
    EXPECT_EQ(state().message.value_or("").rfind(c.message, 0), 0u) << c.what << ": " << state().message.value_or("");
    *documents->rows = saved;
    documents->fail = false;
    sendFor(mapped(TeamMappingColumns{}), IK::teamColumnsMapped);
  }

  // A logo cell that names a video is no logo: the import is refused and nothing is stored.
  auto video = importedAsset();
  documents->rows->columns[Tsid(2)] = {{"10", video.toLong()}};
  auto withLogo = full;
  withLogo.teamLogoColumn = MappedColumn{Tsid(2), clubs, "Crest"};
  sendFor(mapped(withLogo), IK::teamsLoaded);
  sendFor(GoToNextStep{}, IK::goToNextStep);
  sendFor(teamNamed("Lions"), IK::teamSelected);
  const auto& refused = sendFor(ConfirmImportTeam{}, IK::unableToCreateTeamFromInstantiation);
  EXPECT_EQ(refused.message, std::optional<std::string>("Unable to create team from instance"));
  EXPECT_EQ(refused.model.state, Step::selectTeam);
  EXPECT_EQ(count("match_analysis__ma_teams"), 0);
  EXPECT_EQ(count("match_analysis__ma_players"), 0);

  // Nor is an image of another user: the service says which column was wrong.
  user = Tsid(555);
  documents->rows->columns[Tsid(2)] = {{"10", importedAsset("png", "crest.png").toLong()}};
  user = Tsid(persistence::testing::kUser);
  try {
    run([&] { return ma->createInstantiationTeam(documents->rows, project.id, configurations.homeTeam.id, withLogo, "Lions"); });
    ADD_FAILURE() << "another user's image became a logo";
  } catch (const InvalidMatchAnalysisInput& e) {
    EXPECT_EQ(e.message, "The column \"Crest\" must hold images of the asset library.");
  }
  EXPECT_EQ(count("match_analysis__ma_teams"), 0);
  documents->rows->columns[Tsid(2)] = {{"10", importedAsset("jpg", "own-crest.jpg").toLong()}};
  sendFor(ConfirmImportTeam{}, IK::teamImported);
  EXPECT_EQ(count("match_analysis__ma_teams"), 1) << "the owner's own image is a logo";
}

// Two rows of the clubs' view share a name: the list shows both, and the one chosen is the one stored, with its
// own logo, though the import finds it again by its name.
TEST_F(ImportWizard, OfTwoTeamsOfOneNameTheChosenOneIsImported) {
  toMapping();
  const Tsid first = importedAsset("png", "crest-one.png"), second = importedAsset("jpg", "crest-two.jpg");
  auto& rows = documents->rows->columns;
  rows[Tsid(1)] = {{"10", "Lions"}, {"11", "Lions"}};
  rows[Tsid(2)] = {{"10", first.toLong()}, {"11", second.toLong()}};
  rows[Tsid(3)] = {{"20", "Ana"}};
  rows[Tsid(4)] = {{"20", 9}};
  TeamMappingColumns split;
  split.teamNameColumn = MappedColumn{Tsid(1), clubs, "Club"};
  split.teamLogoColumn = MappedColumn{Tsid(2), clubs, "Crest"};
  split.playerNameColumn = MappedColumn{Tsid(3), squads, "Player"};
  split.playerJerseyNumberColumn = MappedColumn{Tsid(4), squads, "Number"};
  sendFor(mapped(split), IK::teamsLoaded);
  ASSERT_EQ(model().teams.size(), 2u);
  std::vector<TeamImportData> listed(model().teams.begin(), model().teams.end());
  ASSERT_TRUE(listed[1].logo);
  EXPECT_EQ(listed[1].logo->id, second);
  sendFor(GoToNextStep{}, IK::goToNextStep);
  SelectTeam chosen;
  chosen.id = listed[1].id;
  sendFor(chosen, IK::teamSelected);
  sendFor(ConfirmImportTeam{}, IK::teamImported);
  auto stored = run([&] { return ma->getTeamByTeamConfigurationId(configurations.homeTeam.id); });
  ASSERT_TRUE(stored);
  ASSERT_TRUE(stored->team.logo);
  EXPECT_EQ(stored->team.logo->destinationArtifactCoordinateId, second) << "the first team of that name was stored";
  EXPECT_EQ(stored->players.size(), 1u);
}

TEST_F(ImportWizard, AReadOvertakenByALaterMappingIsDropped) {
  toMapping();
  documents->hold = true;
  auto onlyLions = std::make_shared<Rows>(*documents->rows);
  onlyLions->columns[Tsid(1)] = {{"10", "Lions"}, {"11", "Lions"}, {"12", "Lions"}};
  send(mapped(full));
  auto renamed = full;
  renamed.playerNameColumn->name = "Player name";
  send(mapped(renamed));
  until([&] { return documents->held.size() == 2; }, "both reads");
  {
    platform::async::Loop::Scope scope(host.loop);
    documents->held[1].complete(onlyLions);
  }
  until([&] { return state().kind == IK::teamsLoaded; }, "the later read");
  ASSERT_EQ(model().teams.size(), 1u);
  {
    platform::async::Loop::Scope scope(host.loop);
    documents->held[0].complete(documents->rows);
  }
  settle();
  EXPECT_EQ(model().teams.size(), 1u) << "the earlier mapping's teams do not come back";
  EXPECT_EQ(model().teamMappingColumns->playerNameColumn->name, "Player name");
}

}  // namespace
}  // namespace veltra::match_analysis
