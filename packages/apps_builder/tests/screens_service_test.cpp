// The screens service on a real encrypted file: screens made from each layout with their coordinate, saves of a
// replaced layout, a replaced document, a moved divider and of nothing, references no element uses removed, a
// failure in the middle of a save, clones and their names in both languages, refusals of the store, and what
// other modules read of screens.

#include <gtest/gtest.h>

#include "veltra/apps_builder/testing/apps_builder_test_window.h"
#include "veltra/test_support/failure_of.h"

namespace veltra::apps_builder {
namespace {

using test_support::failureOf;
using testing::AppsBuilderTestWindow;

Future<std::pair<std::optional<ClonedScreen>, std::optional<ClonedScreen>>> cloneTwice(
    std::shared_ptr<ScreensServicePrivate> screens, Tsid id) {
  auto first = screens->cloneScreen(id);
  auto second = screens->cloneScreen(id);
  auto a = co_await first;
  auto b = co_await second;
  co_return std::make_pair(std::move(a), std::move(b));
}

class ScreensServiceTest : public AppsBuilderTestWindow {
 protected:
  std::int64_t containersOf(Tsid screen) {
    return count("screens__screen_containers", "screen_id = " + std::to_string(screen.toLong()));
  }
  std::int64_t referencesTo(Tsid coordinate) {
    return count("references_manager__artifact_references",
                 "destination_artifact_coordinate_id = " + std::to_string(coordinate.toLong()));
  }
  // A table's rows as text, for comparing whole states.
  std::vector<std::string> rowsOf(const std::string& statement) {
    std::vector<std::string> out;
    for (const auto& r : sql(statement).rows) {
      std::string line;
      for (const auto& v : r.values) line += persistence::sqlValueText(v) + "|";
      out.push_back(line);
    }
    return out;
  }
  std::vector<std::string> logKinds(const std::string& table, std::size_t from) {
    auto logs = changeLogs(table);
    std::vector<std::string> out;
    for (std::size_t i = from; i < logs.size(); ++i) out.push_back(logs[i].kind);
    return out;
  }
};

TEST_F(ScreensServiceTest, EachLayoutIsStoredWithItsScreenAndCoordinateInOneGo) {
  std::vector<std::int64_t> sizes{1, 3, 3, 5};
  for (std::int64_t layout = 0; layout < 4; ++layout) {
    auto [screen, containers] = newScreen("Layout " + std::to_string(layout), layout, layout == 0);
    EXPECT_EQ(containersOf(screen.id), sizes[static_cast<std::size_t>(layout)]);
    EXPECT_EQ(screen.ownerId, user);
    auto stored = load();
    auto tree = stored.getScreenPredefinedLayout(screen);
    ASSERT_TRUE(tree) << layout;
    EXPECT_EQ(tree->id, layout);
  }
  auto details = run([&] { return screens->getAvailableScreensDetails(); });
  ASSERT_EQ(details.size(), 4u);
  for (const auto& d : details) {
    EXPECT_EQ(d.artifactCoordinate.artifactId, d.id);
    EXPECT_EQ(d.artifactCoordinate.module, "screens");
    EXPECT_EQ(d.artifactCoordinate.moduleArtifactType, "screen");
  }
  EXPECT_EQ(load().selectedScreenId, details[0].id) << "the main screen is selected";
}

TEST_F(ScreensServiceTest, ReplacingTheLayoutDeletesOldContainersChildrenFirstAndReferencesNoOneUses) {
  auto [home, homeContainers] = newScreen("Home", 3, true);
  auto [other, otherContainers] = newScreen("Other", 0);
  Tsid shared = document(101);
  Tsid only = document(102);
  auto model = load()
                   .addElementToScreenContainer(documentCell(homeContainers[1], shared), homeContainers[1])
                   .addElementToScreenContainer(documentCell(homeContainers[3], only), homeContainers[3])
                   .addElementToScreenContainer(moduleCell(homeContainers[4], "match_analysis-home"), homeContainers[4]);
  model = save(model, home.id);
  model = save(model.addElementToScreenContainer(documentCell(otherContainers[0], shared), otherContainers[0]), other.id);
  ASSERT_EQ(referencesTo(shared), 2) << "one reference per screen";
  ASSERT_EQ(referencesTo(only), 1);

  auto replaced = model.replaceLayout(home.id, buildLayoutContainers(*predefinedLayout(1), home.id));
  auto saved = save(replaced, home.id);
  EXPECT_FALSE(saved.hasChanges());
  EXPECT_EQ(containersOf(home.id), 3);
  EXPECT_EQ(count("screens__elements"), 1) << "only the other screen's element is left";
  EXPECT_EQ(referencesTo(only), 0) << "a reference nothing uses any more is gone";
  EXPECT_EQ(referencesTo(shared), 1) << "the other screen's reference stays";
  // Children went before their parents, every new container after the old ones were gone.
  auto logs = changeLogs("screens__screen_containers");
  std::vector<std::string> kinds;
  for (const auto& l : logs) kinds.push_back(l.kind);
  auto firstInsertAfterDeletes = std::find(kinds.rbegin(), kinds.rend(), "DELETE");
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "DELETE"), 5);
  EXPECT_TRUE(std::all_of(kinds.rbegin(), firstInsertAfterDeletes, [](const std::string& k) { return k == "INSERT"; }));
  EXPECT_EQ(load(), saved.copyWith(std::nullopt, std::nullopt, std::nullopt, saved.selectedScreenId))
      << "a reload shows what the editor holds";
}

TEST_F(ScreensServiceTest, ADocumentReplacedByAnotherKeepsOnlyTheSecondsElementAndReference) {
  auto [home, containers] = newScreen("Home", 1, true);
  Tsid first = document(201);
  Tsid second = document(202);
  Tsid third = document(203);
  auto model = save(load().addElementToScreenContainer(documentCell(containers[1], first), containers[1]), home.id);
  ASSERT_EQ(referencesTo(first), 1);

  // Another document, then a third in the same container before saving: only the last is stored.
  auto edited = model.addElementToScreenContainer(documentCell(containers[1], second), containers[1])
                    .addElementToScreenContainer(documentCell(containers[1], third), containers[1]);
  auto saved = save(edited, home.id);
  EXPECT_EQ(referencesTo(first), 0);
  EXPECT_EQ(referencesTo(second), 0);
  EXPECT_EQ(referencesTo(third), 1);
  auto rows = sql("SELECT artifact_reference_id FROM screens__elements");
  ASSERT_EQ(rows.rows.size(), 1u);
  auto cell = saved.saved.contentOf(home.id).elements.at(0);
  EXPECT_FALSE(cell.artifactCoordinateId) << "the saved cell carries its reference instead";
  EXPECT_EQ(rows.rows[0].integer("artifact_reference_id"), cell.element.artifactReferenceId->toLong());
  EXPECT_EQ(run([&] { return screens->getReferencedArtifactCoordinateId(*cell.element.artifactReferenceId); }), third);
}

TEST_F(ScreensServiceTest, AMovedDividerWritesTwoRectsAndNoChangeWritesNothing) {
  auto [home, containers] = newScreen("Home", 1, true);
  auto model = load();
  auto before = writes();
  save(model, home.id);
  EXPECT_EQ(writes(), before) << "saving equal contents writes nothing";

  auto left = containers[1];
  auto right = containers[2];
  left.rect.leftPercentage = 0.25;
  right.rect.leftPercentage = 0.75;
  auto logsBefore = changeLogs("screens__screen_containers").size();
  auto saved = save(model.updateScreenContainers({left, right}), home.id);
  EXPECT_EQ(logKinds("screens__screen_containers", logsBefore), (std::vector<std::string>{"UPDATE", "UPDATE"}));
  EXPECT_EQ(changeLogs("screens__elements").size(), 0u);
  auto reloaded = load();
  EXPECT_EQ(reloaded.saved.screenContainers.at(left.id).rect.leftPercentage, 0.25);
  EXPECT_FALSE(saved.hasChanges());
}

TEST_F(ScreensServiceTest, AFailureInTheMiddleOfASaveLeavesTheStoredScreenAsItWas) {
  auto [home, containers] = newScreen("Home", 3, true);
  Tsid doc = document(301);
  auto model = save(load().addElementToScreenContainer(documentCell(containers[1], doc), containers[1]), home.id);
  auto stored = rowsOf("SELECT id, meta, rect, associated_parent_container_id FROM screens__screen_containers ORDER BY id");
  auto elements = rowsOf("SELECT * FROM screens__elements ORDER BY id");
  ASSERT_EQ(stored.size(), 5u);
  auto references = count("references_manager__artifact_references");

  screens->afterContainersWrittenForTesting = [] { throw std::runtime_error("disk went away"); };
  auto replaced = model.replaceLayout(home.id, buildLayoutContainers(*predefinedLayout(2), home.id));
  replaced = replaced.addElementToScreenContainer(documentCell(replaced.draft.containersOf(home.id)[1], doc),
                                                  replaced.draft.containersOf(home.id)[1]);
  EXPECT_EQ(failureOf([&] { save(replaced, home.id); }), "disk went away");
  EXPECT_EQ(rowsOf("SELECT id, meta, rect, associated_parent_container_id FROM screens__screen_containers ORDER BY id"),
            stored);
  EXPECT_EQ(rowsOf("SELECT * FROM screens__elements ORDER BY id"), elements);
  EXPECT_EQ(count("references_manager__artifact_references"), references);

  screens->afterContainersWrittenForTesting = nullptr;
  EXPECT_FALSE(save(replaced, home.id).hasChanges()) << "the same draft saves once the fault is gone";
  EXPECT_EQ(containersOf(home.id), 3);
}

TEST_F(ScreensServiceTest, ClonesCopyTheTreeElementsAndReferencesUnderTheFirstFreeCopyName) {
  auto [home, containers] = newScreen("Home", 3, true);
  Tsid doc = document(401);
  Tsid gone = document(402);
  auto model = load()
                   .addElementToScreenContainer(documentCell(containers[1], doc), containers[1])
                   .addElementToScreenContainer(documentCell(containers[3], gone), containers[3])
                   .addElementToScreenContainer(moduleCell(containers[4], "exercises-home"), containers[4]);
  model = save(model, home.id);
  // One reference goes away behind the screen's back: its element is not copied.
  auto goneReference = model.saved.contentOf(home.id).elements.at(1).element.artifactReferenceId;
  plainStatement("PRAGMA foreign_keys = OFF");
  plainSql("DELETE FROM references_manager__artifact_references WHERE id = ?",
           persistence::sqlArgs(goneReference->toLong()));
  plainStatement("PRAGMA foreign_keys = ON");

  struct Case {
    std::optional<core::Locale> locale;
    std::string expected;
  };
  std::vector<Case> cases{{std::nullopt, "Home (Copy)"},
                          {std::nullopt, "Home (Copy 2)"},
                          {core::Locale("pt", "PT"), "Home (Cópia)"},
                          {core::Locale("pt", "PT"), "Home (Cópia 2)"},
                          {core::Locale("en", "GB"), "Home (Copy 3)"}};
  for (const auto& c : cases) {
    configuredLocale = c.locale;
    auto clone = run([&] { return screens->cloneScreen(home.id); });
    ASSERT_TRUE(clone) << c.expected;
    EXPECT_EQ(clone->screen.name, c.expected);
    EXPECT_FALSE(clone->screen.isMain);
    EXPECT_EQ(clone->screen.ownerId, user);
    EXPECT_EQ(clone->containers.size(), 5u);
    EXPECT_EQ(clone->containers[0].meta.selectedPredefinedLayout, 3);
    ASSERT_EQ(clone->elements.size(), 2u) << "the element whose reference is gone is left out";
  }
  EXPECT_EQ(referencesTo(doc), 6) << "the source's reference and one per clone";
  EXPECT_FALSE(run([&] { return screens->cloneScreen(Tsid(123456)); })) << "no such screen";

  // Two clones asked for at once (a double click) are named one after the other, never alike.
  auto together = run([&] { return cloneTwice(screens, home.id); });
  ASSERT_TRUE(together.first && together.second);
  EXPECT_EQ(together.first->screen.name, "Home (Copy 4)");
  EXPECT_EQ(together.second->screen.name, "Home (Copy 5)");
}

TEST_F(ScreensServiceTest, TheStoreRefusesTheMainAReferencedAndAGoneScreenAndNothingChanges) {
  auto [home, homeContainers] = newScreen("Home", 0, true);
  auto [stats, statsContainers] = newScreen("Stats", 1);
  auto [old, oldContainers] = newScreen("Old", 1);
  // Another artifact refers to "Stats".
  auto statsCoordinate = run([&] {
    return references->getArtifactCoordinate(artifacts_references::ArtifactCoordinateIdentity{stats.id, "screen", "screens"});
  });
  Tsid bar = run([&] { return references->createArtifactCoordinate(Tsid(900), "tags", "tag", "/", false); }).id;
  run([&] { return references->createReference(statsCoordinate->id, bar); });

  auto model = load();
  run([&] { return screens->deleteScreen(old.id); });
  auto edited = model.addElementToScreenContainer(moduleCell(oldContainers[1], "x"), oldContainers[1]);
  auto before = writes();
  struct Case {
    const char* what;
    std::function<void()> op;
    std::string message;
  };
  std::vector<Case> cases{
      {"the main screen", [&] { run([&] { return screens->deleteScreen(home.id); }); }, "Error deleting screen."},
      {"a screen another artifact refers to", [&] { run([&] { return screens->deleteScreen(stats.id); }); },
       persistence::ArtifactHasReferencesException().what()},
      {"a save of a screen deleted meanwhile", [&] { save(edited, old.id); },
       "Screen " + old.id.toString() + " no longer exists"},
      {"a rename of a deleted screen", [&] { run([&] { return screens->updateScreenName(old.id, "New"); }); },
       "Error updating screen name."},
  };
  ScreenLayout unknown{predefinedLayout(3)->rootContainer, 7};
  cases.push_back({"a layout that is not one of the four",
                   [&] { run([&] { return screens->createScreenWithLayout("Odd", false, unknown); }); },
                   "Layout 7 is not one of the predefined layouts"});
  for (const auto& c : cases) EXPECT_EQ(failureOf(c.op), c.message) << c.what;
  EXPECT_EQ(writes(), before);
  EXPECT_EQ(count("screens__screens", "status = 'ACTIVE'"), 2);
  EXPECT_EQ(count("screens__screens", "status = 'DELETED'"), 1) << "a deleted screen keeps its row";
  EXPECT_EQ(containersOf(old.id), 3) << "and its containers";
  EXPECT_EQ(load().screens.size(), 2u);
}

TEST_F(ScreensServiceTest, OtherModulesReadTheMetadataOfActiveScreensOnly) {
  auto [home, a] = newScreen("Home", 0, true);
  auto [old, b] = newScreen("Old", 0);
  auto coordinates = run([&] {
    return references->getArtifactCoordinates({{home.id, "screen", "screens"}, {old.id, "screen", "screens"}});
  });
  ASSERT_EQ(coordinates.size(), 2u);
  run([&] { return screens->deleteScreen(old.id); });
  auto metadata = run([&] { return screens->getArtifactMetadataByCoordinates(coordinates); });
  ASSERT_EQ(metadata.size(), 1u);
  const auto& m = metadata.begin()->second;
  EXPECT_EQ(m.name(), "Home");
  EXPECT_EQ(m.module(), "screens");
  EXPECT_EQ(m.ownerId(), user);
  std::vector<Tsid> ids{coordinates[0].id, coordinates[1].id};
  EXPECT_EQ(run([&] { return screens->getArtifactMetadataByCoordinatesIds(ids); }).size(), 1u);
  EXPECT_TRUE(run([&] { return screens->getArtifactMetadataByCoordinatesIds({}); }).empty());
  // One at a time: the active screen is found, the deleted one is not.
  std::size_t foundOneByOne = 0;
  for (const auto& c : coordinates) {
    auto one = run([&] { return screens->getArtifactMetadataByCoordinates({c}); });
    if (!one.empty()) EXPECT_EQ(one.begin()->second.name(), "Home");
    foundOneByOne += one.size();
  }
  EXPECT_EQ(foundOneByOne, 1u);

  // A screen without a coordinate is not offered as a target.
  sql("DELETE FROM authentication_controller__artifact_permissions");
  sql("DELETE FROM references_manager__artifact_coordinates WHERE artifact_id = ?", persistence::sqlArgs(home.id.toLong()));
  EXPECT_TRUE(run([&] { return screens->getAvailableScreensDetails(); }).empty());

  ScreensServicePublic service(screens);
  EXPECT_EQ(service.getModuleShortName(core::Locale("pt", "BR")), "Ecrãs");
  EXPECT_EQ(service.getModuleShortName(core::Locale("en")), "Screens");
  EXPECT_THROW(lookupAppsBuilderLocalizations(core::Locale("fr")), core::UnsupportedLocaleError);
  // The visibility menu's first entry reads the same in both languages; its second does not.
  const auto en = lookupAppsBuilderLocalizations(core::Locale("en"));
  const auto pt = lookupAppsBuilderLocalizations(core::Locale("pt"));
  EXPECT_EQ(pt->fullscreen, "Fullscreen");
  EXPECT_EQ(pt->fullscreen, en->fullscreen);
  EXPECT_EQ(pt->rotateVertical, "Rodar na vertical");
}

}  // namespace
}  // namespace veltra::apps_builder
