// What other modules see of match analysis, through the four locator names: metadata of live artifacts of each
// type, actions on projects, the save subtype, and the generic artifact getters.

#include <gtest/gtest.h>

#include "veltra/match_analysis/testing/match_analysis_test_window.h"

namespace veltra::match_analysis {
namespace {

using namespace std::chrono_literals;
using testing::MatchAnalysisTestWindow;
namespace p = persistence;

class ArtifactInterface : public MatchAnalysisTestWindow {
 protected:
  ArtifactInterface() {
    project = newProject("Final");
    projectCoord = projectCoordinate(project.id);
    auto gone = newProject("Gone");
    goneCoord = projectCoordinate(gone.id);
    run([&] { return ma->deleteProject(goneCoord); });
    auto list = run([&] { return tagsRepository->insertMATemplateTagsHierarchy("Attacking", user); });
    listCoord = run([&] { return ma->getArtifactCoordinateByArtifactId(list.id, kTagHierarchyType); })->id;
    auto save = run([&] { return ma->createAggregatedSaveByProjectId(true, project.id, "Highlights"); });
    saveCoord = run([&] { return ma->getPresentationSaveCoordinateByArtifactId(save.id); })->id;
    auto configurations = run([&] { return ma->insertDefaultTeamConfigurations(project.id); });
    run([&] { return ma->createProjectField(project.id); });
    auto field = run([&] { return ma->createTemplateFieldFromTeamConfiguration(project.id, configurations.homeTeam.id, "Narrow"); });
    fieldCoord = run([&] { return ma->getArtifactCoordinateByArtifactId(field.id, kTemplateFieldType); })->id;
    foreign = run([&] { return references->createArtifactCoordinate(Tsid(70), "documents", "document", "/", false); }).id;
    folder = run([&] { return references->createArtifactCoordinate(Tsid(71), kModuleName, "folder", "/", false); }).id;
  }

  MAProjectDto project;
  Tsid projectCoord, goneCoord, listCoord, saveCoord, fieldCoord, foreign, folder;
};

TEST_F(ArtifactInterface, EveryLookupThroughTheLocatorNames) {
  auto withArtifacts = locator.get<core::BaseServiceWithArtifacts>(MatchAnalysisService::serviceName);
  auto base = locator.get<core::BaseService>(MatchAnalysisService::serviceName);
  auto exported = locator.get<core::ServiceWithArtifactsAvailableForExternalModules>(MatchAnalysisService::artifactsServiceName);
  auto actions = locator.get<core::ServiceWithActionsAvailableForExternalModules>(MatchAnalysisService::actionsServiceName);
  auto subtypes = locator.get<core::ArtifactSubtypeResolver>(MatchAnalysisService::subtypeResolverName);
  ASSERT_TRUE(withArtifacts && base && exported && actions && subtypes);
  EXPECT_EQ(base->moduleName(), "match_analysis");
  EXPECT_EQ(withArtifacts->handledArtifactTypes(),
            (std::vector<std::string>{"project", "tag-hierarchy", "presentation-save", "template-field"}));
  EXPECT_EQ(base->getModuleShortName(core::Locale("pt", "PT")), "Análise de vídeo");
  EXPECT_EQ(base->getModuleShortName(core::Locale("en")), "Match Analysis");
  EXPECT_THROW(base->getModuleShortName(core::Locale("fr")), core::UnsupportedLocaleError);

  struct MetadataCase {
    const char* what;
    std::vector<Tsid> ids;
    std::map<Tsid, std::pair<std::string, std::uint32_t>> expected;  // name, icon
  };
  std::vector<MetadataCase> metadata{
      {"no ids", {}, {}},
      {"one project", {projectCoord}, {{projectCoord, {"Final", kProjectIcon}}}},
      {"a deleted project", {goneCoord}, {}},
      {"unknown and foreign coordinates", {Tsid(999999), foreign, folder}, {}},
      {"one of each type",
       {saveCoord, projectCoord, fieldCoord, listCoord, goneCoord},
       {{projectCoord, {"Final", kProjectIcon}},
        {listCoord, {"Attacking", kTagHierarchyIcon}},
        {saveCoord, {"Highlights", kPresentationSaveIcon}}}},
      {"two saves of one kind read in one list query", {saveCoord, saveCoord}, {{saveCoord, {"Highlights", kPresentationSaveIcon}}}},
  };
  for (const auto& c : metadata) {
    auto got = run([&] { return withArtifacts->getArtifactMetadataByCoordinatesIds(c.ids); });
    std::map<Tsid, std::pair<std::string, std::uint32_t>> seen;
    for (const auto& [id, m] : got) {
      seen.emplace(id, std::make_pair(m.name(), m.icon().codePoint));
      EXPECT_EQ(m.module(), "match_analysis") << c.what;
      EXPECT_EQ(m.ownerId(), std::optional<Tsid>(user)) << c.what;
    }
    EXPECT_EQ(seen, c.expected) << c.what;
  }
  auto one = run([&] { return ma->getArtifactCoordinateById(projectCoord); });
  EXPECT_TRUE(run([&] { return withArtifacts->getArtifactMetadataByCoordinate(*one); }));
  auto gone = run([&] { return ma->getArtifactCoordinateById(goneCoord); });
  EXPECT_FALSE(run([&] { return withArtifacts->getArtifactMetadataByCoordinate(*gone); }));

  auto live = run([&] { return exported->getAvailableArtifactsForExternalModules(); });
  ASSERT_EQ(live.size(), 1u) << "deleted projects are not offered";
  EXPECT_EQ(live.begin()->first, projectCoord);

  struct ActionCase {
    const char* what;
    std::optional<std::string> id;
    Tsid coordinate;
    std::map<core::ArtifactActionType, std::vector<std::string>> expected;
  };
  std::vector<ActionCase> actionCases{
      {"every action of a project", std::nullopt, projectCoord,
       {{core::ArtifactActionType::primaryAction, {"open"}}, {core::ArtifactActionType::menuAnchor, {"delete"}}}},
      {"only open", std::string("open"), projectCoord, {{core::ArtifactActionType::primaryAction, {"open"}}}},
      {"an action no factory offers", std::string("rename"), projectCoord, {}},
      {"a tag list has none", std::nullopt, listCoord, {}},
      {"a save has none", std::nullopt, saveCoord, {}},
  };
  for (const auto& c : actionCases) {
    auto got = run([&] { return actions->getArtifactsActions(c.id, {c.coordinate}); });
    ASSERT_EQ(got.count(c.coordinate), 1u) << c.what;
    std::map<core::ArtifactActionType, std::vector<std::string>> seen;
    for (const auto& [type, list] : got.at(c.coordinate)) {
      for (const auto& a : list) seen[type].push_back(a.actionIdentifier);
    }
    EXPECT_EQ(seen, c.expected) << c.what;
  }
  EXPECT_TRUE(run([&] { return actions->getModuleActions(); }).empty());
  auto byName = run([&] { return actions->getArtifactsActions(std::nullopt, {projectCoord}); });
  const auto& open = byName.at(projectCoord).at(core::ArtifactActionType::primaryAction).at(0);
  EXPECT_EQ(open.getName(core::Locale("en")), "Open project");
  EXPECT_EQ(open.getName(core::Locale("pt")), "Abrir projecto");
  EXPECT_EQ(open.icon.codePoint, kOpenProjectIcon);
  EXPECT_EQ(open.artifactIcon.codePoint, kProjectIcon);
  MatchAnalysisProjectsActionFactory factory{ma};
  EXPECT_THROW(factory.createAction("rename", projectCoord), std::invalid_argument);

  struct SubtypeCase {
    Tsid coordinate;
    std::optional<std::string> expected;
  };
  for (const auto& c : std::vector<SubtypeCase>{{saveCoord, "presentation-save"}, {projectCoord, std::nullopt},
                                                {Tsid(31337), std::nullopt}}) {
    EXPECT_EQ(run([&] { return subtypes->getArtifactSubtypeByArtifactCoordinateId(c.coordinate); }), c.expected);
  }

  // The generic getters of the private service.
  EXPECT_FALSE(run([&] { return ma->getArtifactByCoordinateId(Tsid(4040)); }));
  try {
    run([&] { return ma->getArtifactByCoordinateId(folder); });
    ADD_FAILURE() << "a folder coordinate must fail";
  } catch (const MatchAnalysisStateError& e) {
    EXPECT_EQ(std::string(e.what()), "Artifact type 'folder' not supported");
  }
  auto artifacts = run([&] { return ma->getArtifactsByCoordinatesIds({projectCoord, folder, goneCoord, saveCoord, fieldCoord}); });
  ASSERT_EQ(artifacts.size(), 3u) << "a coordinate of an unknown type does not cost the others";
  EXPECT_EQ(std::get<MAProjectDto>(artifacts.at(projectCoord)).name, "Final");
  EXPECT_EQ(std::get<PresentationSaveDto>(artifacts.at(saveCoord)).name, "Highlights");
  EXPECT_EQ(std::get<p::TemplateField>(artifacts.at(fieldCoord)).name, "Narrow");
}

TEST_F(ArtifactInterface, TheDeleteActionAsksChecksTheRightAndTurnsRefusalsIntoTheUsersText) {
  auto actions = locator.get<core::ServiceWithActionsAvailableForExternalModules>(MatchAnalysisService::actionsServiceName);
  auto all = run([&] { return actions->getArtifactsActions(std::string("delete"), {projectCoord}); });
  auto remove = all.at(projectCoord).at(core::ArtifactActionType::menuAnchor).at(0);
  EXPECT_EQ(remove.getName(core::Locale("pt")), "Eliminar projecto");

  confirmAnswer = false;
  run([&] { return remove.callback(projectCoord, std::string("Final"), nullptr, std::nullopt, std::nullopt); });
  EXPECT_TRUE(run([&] { return ma->getProject(project.id); })) << "declined: nothing happens";

  confirmAnswer = true;
  user = Tsid(555);
  try {
    run([&] { return remove.callback(projectCoord, std::string("Final"), nullptr, std::nullopt, std::nullopt); });
    ADD_FAILURE() << "another user's project must not be deleted";
  } catch (const core::ActionException& e) {
    EXPECT_EQ(e.message, "You are not allowed to delete this project.");
  }
  EXPECT_TRUE(run([&] { return ma->getProject(project.id); }));

  user = Tsid(persistence::testing::kUser);
  auto doc = run([&] { return references->createArtifactCoordinate(Tsid(80), "documents", "document", "/", false); });
  run([&] { return references->createReference(saveCoord, doc.id, core::ArtifactReferenceType::association); });
  configuredLocale = core::Locale("pt", "PT");
  try {
    run([&] { return remove.callback(projectCoord, std::string("Final"), nullptr, std::nullopt, std::nullopt); });
    ADD_FAILURE() << "a project whose save a document uses must not be deleted";
  } catch (const core::ActionException& e) {
    EXPECT_EQ(e.message, "Uma apresentação deste projecto está a ser utilizada noutro local");
  }
  EXPECT_TRUE(run([&] { return ma->getProject(project.id); }));
  EXPECT_EQ(count("match_analysis__presentation_saves", "status = 'ACTIVE'"), 1) << "the save is still live";
}

}  // namespace
}  // namespace veltra::match_analysis
