// The module's entry: its service under every name other modules look for, the cone counts factory, the
// project route's parameter and the texts.

#include <gtest/gtest.h>

#include <fstream>

#include "exercises_test_window.h"
#include "veltra/core/shared/app_configurations/app_configurations.h"
#include "veltra/core/shared/models/navigation_entries.h"
#include "veltra/core/shared/models/screen_element.h"
#include "veltra/core/shared/services/locator_registry.h"
#include "veltra/core/shared/utils/instance_names.h"
#include "veltra/exercises_editor/exercises_editor_registration.h"
#include "veltra/platform/router/router.h"

namespace veltra::exercises_editor {
namespace {

class Registration : public testing::ExercisesTestWindow {};

// The application's language as the user last set it.
class SetLocale final : public core::AppConfigurations {
 public:
  std::optional<core::Locale> locale() const override { return locale_; }
  void setLocale(const core::Locale& locale) override { locale_ = locale; }
  void applyFromPeer(const core::CrossWindowChange&) override {}
  ListenerId addListener(std::function<void()>) override { return 0; }
  void removeListener(ListenerId) override {}

 private:
  std::optional<core::Locale> locale_;
};

TEST_F(Registration, OtherModulesFindTheServiceAndTheConeCounts) {
  locator.registerSingleton<ExEditorRepository>(repository, "exercises_editor-repository");
  locator.registerSingleton<persistence::IdGenerator>(ids);
  {
    platform::async::Loop::Scope scope(host.loop);
    registerPackage(locator);
  }
  auto base = locator.get<core::BaseServiceWithArtifacts>("service-exercises_editor");
  auto exported = locator.get<core::ServiceWithArtifactsAvailableForExternalModules>(
      "service_with_exported_artifacts-exercises_editor");
  auto subtypes = locator.get<core::ArtifactSubtypeResolver>("artifact_subtype_resolver-exercises_editor");
  ASSERT_TRUE(base && exported && subtypes);
  EXPECT_EQ(base->moduleName(), "exercises_editor");
  EXPECT_EQ(base->handledArtifactTypes(), (std::vector<std::string>{"container", "project"}));
  EXPECT_EQ(base->getModuleShortName(core::Locale("pt", "PT")), "Editor de exercícios");
  EXPECT_EQ(locator.get<core::BaseService>("service-exercises_editor").get(),
            static_cast<core::BaseService*>(base.get()));
  EXPECT_EQ(*locator.get<std::string>("exercisesEditorTagId"), "exercises-editor");

  ExEditor p = ExEditor::init(Tsid(970001), "Cones", user, Tsid(970002), Tsid(970003));
  run([&] { return service->createOrUpdateExerciseEditor(p); });
  Exercise x;
  x.id = Tsid(970010);
  x.name = "Slalom";
  x.shape = Shape::init(x.id, Rect{0, 0, 0.5, 0.5});
  x.exEditorId = p.id;
  x.ownerId = user;
  x.playfieldId = p.playfieldId;
  for (int i = 0; i < 3; ++i) x.cones.push_back(Cone{Tsid(970020 + i), {0.1 * i, 0.5}, i < 2 ? 0xFFED0202u : 0xFF0000FFu});
  run([&] { return service->createOrUpdateExercise(x); });
  auto counts = run([&] {
    return *locator.getWithParams<Future<std::vector<std::pair<std::uint32_t, int>>>, Tsid, int>(
        x.id, 0, "getExerciseConeInfo");
  });
  EXPECT_EQ(counts, (std::vector<std::pair<std::uint32_t, int>>{{0xFFED0202, 2}, {0xFF0000FF, 1}}));
  auto available = run([&] { return exported->getAvailableArtifactsForExternalModules(); });
  EXPECT_EQ(available.size(), 1u);

  // The project's actions, under the name other modules ask for.
  auto actions = locator.get<core::ServiceWithActionsAvailableForExternalModules>(
      "service_with_actions-exercises_editor");
  EXPECT_TRUE(run([&] { return actions->getModuleActions(); }).empty());
  const Tsid coordinate = run([&] { return service->getProjectCoordinate(p.id); })->id;
  auto byCoordinate = run([&] { return actions->getArtifactsActions(std::nullopt, {coordinate}); });
  ASSERT_EQ(byCoordinate.size(), 1u);
  EXPECT_EQ(byCoordinate[coordinate][core::ArtifactActionType::primaryAction].at(0).actionIdentifier, "open");
  EXPECT_EQ(byCoordinate[coordinate][core::ArtifactActionType::menuAnchor].at(0).actionIdentifier, "delete");
}

TEST_F(Registration, TheHomeItsCreationRouteTheRailEntryAndTheColumnType) {
  locator.registerSingleton<ExEditorRepository>(repository, "exercises_editor-repository");
  {
    platform::async::Loop::Scope scope(host.loop);
    registerPackage(locator);
  }
  auto routes = locator.getAll<platform::router::RouteList>();
  ASSERT_EQ(routes.size(), 1u);
  const auto& home = routes[0]->at(0);
  EXPECT_EQ(home.path, "/exercises-editor");
  EXPECT_EQ(home.name, std::optional<std::string>("exercises_editor-exercises-editor"));
  std::vector<std::pair<std::string, std::string>> children;
  for (const auto& r : home.routes) children.emplace_back(r.path, r.name.value_or(""));
  EXPECT_EQ(children, (std::vector<std::pair<std::string, std::string>>{
                          {"project/:pid", "exercises_editor-project"},
                          {"exercises-editor-new", "exercises_editor-exercises-editor-new"}}));

  auto rail = locator.getWithParams<core::NavigationRailEntry, core::LocatorViewContext, std::any>(nullptr, {},
                                                                                                  "exercisesEditor");
  EXPECT_EQ(rail->routeName, "exercises_editor-exercises-editor");
  EXPECT_EQ(rail->order, 12);
  EXPECT_EQ(rail->type, core::NavigationRailEntryType::application);
  EXPECT_EQ(rail->label, std::optional<std::string>("Exercise editor"));
  ASSERT_TRUE(rail->image);
  EXPECT_EQ(rail->image->assetName, "assets/images/exercise_editor.png");

  auto column = locator.get<core::DynamicArtifactForReferenceColumnType>(core::exerciseColumnTypeName());
  EXPECT_EQ(column->getLocatorInstanceName(), "exercises_editor__container_container");
  EXPECT_EQ(column->artifactDisplayName(), "Exercise");
  ASSERT_TRUE(column->icon());
  EXPECT_EQ(column->icon()->codePoint, 0xF564u);
}

// The apps builder's "Modules" group offers the editor, labelled in the language the application started in; a
// later change of language relabels the rail entry only.
TEST_F(Registration, TheModuleElementKeepsTheLanguageOfStartUp) {
  locator.registerSingleton<ExEditorRepository>(repository, "exercises_editor-repository");
  auto configurations = std::make_shared<SetLocale>();
  locator.registerSingleton<core::AppConfigurations>(configurations);
  configurations->setLocale(core::Locale("pt", "PT"));
  {
    platform::async::Loop::Scope scope(host.loop);
    registerPackage(locator);
  }
  configurations->setLocale(core::Locale("en", "GB"));
  EXPECT_EQ(core::LocatorRegistry::getAllByType<core::ScreenElementGroup>(locator),
            (std::optional<std::vector<std::string>>{{"exercisesEditorModuleElementGroup"}}));
  auto group = locator.get<core::ScreenElementGroup>("exercisesEditorModuleElementGroup");
  EXPECT_EQ(group->name, "Módulos");
  ASSERT_EQ(group->elements.size(), 1u);
  const core::ScreenElement& element = group->elements[0];
  EXPECT_EQ(element.name, "Editor de exercícios");
  EXPECT_EQ(element.locatorInstanceName, "exercisesEditorModuleElement");
  EXPECT_FALSE(element.id.has_value());
  EXPECT_TRUE(element.builder);
  auto rail = locator.getWithParams<core::NavigationRailEntry, core::LocatorViewContext, std::any>(nullptr, {},
                                                                                                  "exercisesEditor");
  EXPECT_EQ(rail->label, std::optional<std::string>("Exercise editor"));
  EXPECT_EQ(*locator.get<core::AssetImage>("exercisesEditorImage"), exercisesEditorImage());
}

// The picture other screens show for the module is one it ships.
TEST(RegistrationPicture, TheCroppedPictureShipsWithTheModule) {
  const core::AssetImage picture = exercisesEditorImage();
  ASSERT_EQ(picture.package, std::optional<std::string>("exercises_editor"));
  std::ifstream file(std::string(VELTRA_SOURCE_DIR) + "/assets/packages/" + *picture.package + "/" + picture.assetName,
                     std::ios::binary);
  ASSERT_TRUE(file) << picture.assetName;
  unsigned char head[24] = {};
  file.read(reinterpret_cast<char*>(head), sizeof head);
  ASSERT_EQ(std::string(reinterpret_cast<char*>(head) + 12, 4), "IHDR");
  auto word = [&](int at) { return head[at] << 24 | head[at + 1] << 16 | head[at + 2] << 8 | head[at + 3]; };
  EXPECT_GT(word(16), 0);
  EXPECT_GT(word(20), 0);
  // Cropped from the rail's picture: no larger than it.
  EXPECT_LE(word(16), 320);
  EXPECT_LE(word(20), 200);
}

TEST(RegistrationRoutes, TheProjectRouteNeedsADecimalProjectId) {
  struct Case {
    const char* text;
    std::optional<Tsid> id;
  } cases[] = {{"123", Tsid(123)}, {"abc", std::nullopt}, {"", std::nullopt}, {"12x", std::nullopt}};
  for (const auto& c : cases) {
    platform::router::RouteState state;
    state.pathParameters["pid"] = c.text;
    EXPECT_EQ(projectIdOfRoute(state), c.id) << c.text;
  }
  EXPECT_FALSE(projectIdOfRoute(platform::router::RouteState{}));
}

TEST(RegistrationTexts, EnglishAndPortugueseOnly) {
  EXPECT_EQ(lookupExercisesEditorLocalizations(core::Locale("pt", "BR"))->exerciseEditor(), "Editor de exercícios");
  EXPECT_EQ(lookupExercisesEditorLocalizations(core::Locale("en", "GB"))->exercisesCount(1), "1 Exercise");
  EXPECT_EQ(lookupExercisesEditorLocalizations(core::Locale("pt", "PT"))->exercisesCount(7), "7 Exercícios");
  EXPECT_THROW(lookupExercisesEditorLocalizations(core::Locale("iw", "IL")), core::UnsupportedLocaleError);
  EXPECT_FALSE(ExercisesEditorLocalizationsDelegate().isSupported(core::Locale("fr", "FR")));
}

}  // namespace
}  // namespace veltra::exercises_editor
