// Input that must not be stored broken: each case is refused with a clear error and writes nothing, and text
// that only looks dangerous is stored as it is.

#include <gtest/gtest.h>

#include "veltra/match_analysis/testing/match_analysis_test_window.h"

namespace veltra::match_analysis {
namespace {

using namespace std::chrono_literals;
using testing::MatchAnalysisTestWindow;
namespace p = persistence;

class BadInput : public MatchAnalysisTestWindow {
 protected:
  std::map<std::string, std::int64_t> rows() {
    std::map<std::string, std::int64_t> out;
    for (const char* t : {"match_analysis__ma_projects", "match_analysis__video_cuts", "match_analysis__annotations",
                          "match_analysis__ma_players", "match_analysis__field_players", "match_analysis__presentation_saves",
                          "match_analysis__ma_teams"}) {
      out[t] = count(t, std::string(t) == "match_analysis__presentation_saves" ? "status = 'ACTIVE'" : "1");
    }
    return out;
  }
};

TEST_F(BadInput, EachIsRefusedWithAClearErrorAndNothingIsWritten) {
  auto project = newProject("Derby");
  auto file = newVideo(project.id, importedAsset());
  auto cut = newCut(project.id, file.id, 1s, 2s);
  auto configurations = run([&] { return ma->insertDefaultTeamConfigurations(project.id); });
  ManualTeamCreationResponse dialog;
  dialog.team.name = "Home";
  for (int i = 0; i < 12; ++i) dialog.players.push_back(PlayerResponse{std::nullopt, "P" + std::to_string(i), "", i, std::nullopt});
  auto team = run([&] { return ma->createManualTeam(project.id, configurations.homeTeam.id, dialog); });
  for (int i = 0; i < 11; ++i) {
    run([&] { return ma->addPlayerToField(team.players[i].id, p::Offset{}, configurations.homeTeam.id); });
  }
  auto presentation = run([&] { return ma->addPresentation(project.id); });
  run([&] { return ma->addVideoCutsToPresentation(presentation.id, {{cut.id, 1}}); });
  auto save = run([&] { return ma->createAggregatedSaveByProjectId(true, project.id, "Used"); });
  auto saveCoordinate = run([&] { return ma->getPresentationSaveCoordinateByArtifactId(save.id); });
  auto doc = run([&] { return references->createArtifactCoordinate(Tsid(90), "documents", "document", "/", false); });
  run([&] { return references->createReference(saveCoordinate->id, doc.id, core::ArtifactReferenceType::association); });
  Tsid projectCoordinate = this->projectCoordinate(project.id);
  Tsid coordinate = team.players[0].id;
  (void)coordinate;

  const std::string longName(10'000, 'n');
  const std::string withNul = std::string("De") + '\0' + "rby";
  struct Case {
    const char* what;
    std::function<void()> attempt;
    std::string expected;  // the start of the error's text
  };
  auto refusedName = std::string("The name must have between 1 and 255 characters");
  auto refusedTimes = std::string("The cut must not end before it starts");
  std::vector<Case> cases{
      {"a project name of 10,000 characters", [&] { run([&] { return ma->createProject(core::DateTime{}, longName); }); }, refusedName},
      {"a project name with NUL", [&] { run([&] { return ma->createProject(core::DateTime{}, withNul); }); }, refusedName},
      {"a cut name of 10,000 characters",
       [&] { run([&] { return ma->addVideoCut(core::DateTime{}, 2s, longName, project.id, 1s, file.id); }); }, refusedName},
      {"a cut ending before it starts",
       [&] { run([&] { return ma->addVideoCut(core::DateTime{}, 1s, "back", project.id, 2s, file.id); }); }, refusedTimes},
      {"a cut ending at 1e18 us",
       [&] {
         run([&] {
           return ma->addVideoCut(core::DateTime{}, Duration(1'000'000'000'000'000'000LL), "far", project.id, 1s, file.id);
         });
       },
       refusedTimes},
      {"a retimed cut ending before it starts", [&] { run([&] { return ma->updateVideoCutTime(1s, 5s, cut.id); }); }, refusedTimes},
      {"jersey number -1",
       [&] { run([&] { return ma->insertMAPlayer(std::nullopt, -1, projectCoordinate, "Minus", std::nullopt, team.team.id); }); },
       "The jersey number must be between 0 and 9999."},
      {"jersey number 2^63 - 1",
       [&] {
         run([&] {
           return ma->insertMAPlayer(std::nullopt, std::numeric_limits<std::int64_t>::max(), projectCoordinate, "Huge",
                                     std::nullopt, team.team.id);
         });
       },
       "The jersey number must be between 0 and 9999."},
      {"a twelfth field player",
       [&] { run([&] { return ma->addPlayerToField(team.players[11].id, p::Offset{}, configurations.homeTeam.id); }); },
       "Unable to add player to field, reached maximum number of players on field."},
      {"annotation settings that are not an object",
       [&] {
         Annotation a;
         a.id = idSource.next();
         a.name = "list";
         a.videoCutId = cut.id;
         a.metadata = p::JsonObject(nlohmann::ordered_json::array({1, 2}));
         run([&] { return ma->addAnnotation(a); });
       },
       "expected a JSON object"},
      {"deleting a project whose save a document uses",
       [&] { run([&] { return ma->deleteProject(projectCoordinate); }); }, "A presentation of this project is being used elsewhere"},
  };
  for (const auto& c : cases) {
    auto before = rows();
    try {
      c.attempt();
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.expected, 0), 0u) << c.what << ": " << e.what();
    }
    EXPECT_EQ(rows(), before) << c.what << ": something was written";
  }
  EXPECT_TRUE(run([&] { return ma->getProject(project.id); }));

  // Text that only looks dangerous is stored and found as it is.
  for (std::string name : {"100% Derby", "'; DROP TABLE match_analysis__ma_projects; --", "Dérbi \"final\""}) {
    auto stored = run([&] { return ma->createProject(core::DateTime{}, name); });
    EXPECT_EQ(run([&] { return ma->getProject(stored.id); })->name, name);
    auto found = run([&] { return ma->getProjectWhereNameStartsWith(name); });
    ASSERT_EQ(found.size(), 1u) << name;
    EXPECT_EQ(found[0].id, stored.id);
  }
  configuredLocale = core::Locale("pt");
  try {
    run([&] { return ma->createProject(core::DateTime{}, longName); });
    ADD_FAILURE() << "accepted";
  } catch (const InvalidMatchAnalysisInput& e) {
    EXPECT_EQ(e.message.rfind("O nome deve ter entre 1 e 255 caracteres", 0), 0u) << "refused in the user's language";
  }
}

}  // namespace
}  // namespace veltra::match_analysis
