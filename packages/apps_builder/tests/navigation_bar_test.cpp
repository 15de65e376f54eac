// The navigation bar: its content as a tree (orphans, cycles, edits in place), the entry form's value, the drawing
// values, and on a real encrypted file the bar's creation, saves of the difference (submenus top-down and
// bottom-up, targets from a screen to a document, icons moved and removed) that fail as a whole, and the editor's
// state container (the oldest of two bars, one creation at a time, edits during a save, failures reported).

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "veltra/apps_builder/apps_builder_localizations.h"
#include "veltra/apps_builder/navigation_bar/entry_tree.h"
#include "veltra/apps_builder/navigation_bar/navigation_bar_drawing.h"
#include "veltra/apps_builder/testing/apps_builder_test_window.h"
#include "veltra/persistence/database/daos/navigation_bar/navigation_bar_dao.h"
#include "veltra/platform/async/test_support.h"
#include "veltra/platform/router/router.h"
#include "veltra/test_support/failure_of.h"

namespace veltra::apps_builder {
namespace {

using test_support::failureOf;
using testing::AppsBuilderTestWindow;
namespace async = platform::async;

NavigationBar bar(std::int64_t id = 1) {
  NavigationBar b;
  b.id = Tsid(id);
  return b;
}

NavigationEntry item(std::int64_t id, std::optional<std::int64_t> parent, NavigationEntryType type = NavigationEntryType::entry,
                     std::string title = "") {
  NavigationEntry e;
  e.id = Tsid(id);
  e.title = title.empty() ? "entry " + std::to_string(id) : title;
  if (parent) e.associatedParentEntryId = Tsid(*parent);
  e.type = type;
  return e;
}

std::vector<std::int64_t> idsOf(const std::vector<NavigationEntry>& entries) {
  std::vector<std::int64_t> out;
  for (const auto& e : entries) out.push_back(e.id.toLong());
  return out;
}

TEST(NavigationContent, TreesWalksAndEditsKeepOrderReachOrphansAndStopAtCycles) {
  auto s = NavigationEntryType::submenu;
  // 10 and 11 are roots, 20 under 10, 30 under 20, an orphan 40 under a missing 99, and 50/51 naming each other.
  NavigationContent content(bar(), {item(20, 10, s), item(10, std::nullopt, s), item(30, 20), item(11, std::nullopt),
                                    item(40, 99), item(50, 51, s), item(51, 50, s)});
  EXPECT_EQ(content.bar().confs.navigationBarText, std::string()) << "a bar without text holds the empty text";
  EXPECT_EQ(content.entry(Tsid(10))->confs->submenuBehavior, NavigationDisplayBehavior::expanded);
  EXPECT_FALSE(content.entry(Tsid(30))->confs) << "an entry keeps having no settings";
  EXPECT_EQ(idsOf(content.tree().at(Tsid(1))), (std::vector<std::int64_t>{10, 11}));
  EXPECT_EQ(idsOf(content.tree().at(Tsid(99))), (std::vector<std::int64_t>{40}));
  EXPECT_EQ(idsOf(content.entriesTopDown()), (std::vector<std::int64_t>{10, 20, 30, 11, 40, 50, 51}));
  // What the walk from the roots misses keeps the entries' order: 43 under the orphan 41 stays after the orphan 42.
  NavigationContent orphans(bar(), {item(41, 98, s), item(42, 97), item(43, 41), item(12, std::nullopt)});
  EXPECT_EQ(idsOf(orphans.entriesTopDown()), (std::vector<std::int64_t>{12, 41, 42, 43}));
  EXPECT_EQ(idsOf(content.subtreeOf(Tsid(50))), (std::vector<std::int64_t>{50, 51})) << "the cycle is walked once";
  EXPECT_TRUE(content.subtreeOf(Tsid(7)).empty());

  auto without = content.withoutEntry(Tsid(10));
  EXPECT_EQ(idsOf(without.entries()), (std::vector<std::int64_t>{11, 40, 50, 51})) << "a submenu goes with its subtree";
  EXPECT_EQ(content.withoutEntry(Tsid(7)), content);
  auto renamed = item(20, 10, s, "Renamed");
  auto edited = content.withEntry(renamed);
  EXPECT_EQ(idsOf(edited.tree().at(Tsid(10))), (std::vector<std::int64_t>{20}));
  EXPECT_EQ(edited.entries()[0].title, "Renamed") << "a changed entry keeps its place";
  EXPECT_EQ(edited.withEntry(item(20, 10, s)), content) << "undone by hand, equal again";
  EXPECT_EQ(idsOf(content.withEntry(item(60, 10)).tree().at(Tsid(10))), (std::vector<std::int64_t>{20, 60}));

  // A repeated id: the later row in the earlier one's place.
  NavigationContent twice(bar(), {item(1, std::nullopt, NavigationEntryType::entry, "a"), item(2, std::nullopt),
                                  item(1, std::nullopt, NavigationEntryType::entry, "b")});
  EXPECT_EQ(idsOf(twice.entries()), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(twice.entries()[0].title, "b");

  auto model = NavigationBarBlocModel::init();
  EXPECT_EQ(model.helperStage(), HelperStage::zero);
  EXPECT_TRUE(model.draftTree().empty());
  EXPECT_EQ(NavigationBarBlocModel::init(NavigationContent(bar())).helperStage(), HelperStage::one);
  EXPECT_EQ(NavigationBarBlocModel::init(content).helperStage(), HelperStage::two);
}

TEST(ActiveEntryPath, TheInnermostRoutedEntryIsActiveAndItsParentsAreWalkedUntilUnknownOrRepeated) {
  auto dto = [](std::int64_t id, std::optional<std::int64_t> parent) {
    NavigationEntryDto e;
    e.id = Tsid(id);
    if (parent) e.associatedParentEntryId = Tsid(*parent);
    return e;
  };
  // Bar 1: 10 and submenu 11 at the top, 11 > 12 > 13; 20 and 21 name each other; 22 > 23 > 24 > 23; 30's parent
  // is nothing stored.
  std::map<Tsid, std::vector<NavigationEntryDto>> entries{
      {Tsid(1), {dto(10, std::nullopt), dto(11, std::nullopt)}},
      {Tsid(11), {dto(12, 11)}},
      {Tsid(12), {dto(13, 12)}},
      {Tsid(20), {dto(21, 20)}},
      {Tsid(21), {dto(20, 21)}},
      {Tsid(23), {dto(22, 23), dto(24, 23)}},
      {Tsid(24), {dto(23, 24)}},
      {Tsid(99), {dto(30, 99)}},
  };
  auto route = [](std::string name) { return core::VeltraRoute{"club", std::move(name)}; };
  const EntryRoutes routes{{Tsid(10), route("home")},  {Tsid(13), route("deep")}, {Tsid(14), route("deep")},
                           {Tsid(40), route("ghost")}, {Tsid(20), route("loop")}, {Tsid(22), route("ring")},
                           {Tsid(30), route("orphan")}};
  struct Case {
    const char* what;
    std::vector<std::string> names;
    const EntryRoutes* routes;
    std::optional<std::int64_t> active;
    std::set<std::int64_t> ancestors;
  };
  const std::vector<Case> cases{
      {"no route", {}, &routes, std::nullopt, {}},
      {"a route no entry opens", {"club-elsewhere", "home"}, &routes, std::nullopt, {}},
      {"a top-level entry", {"club-home"}, &routes, 10, {}},
      {"a nested entry, the first pair of a name wins", {"club-deep"}, &routes, 13, {11, 12}},
      {"the innermost matched route wins", {"club-home", "club-deep"}, &routes, 10, {}},
      {"names no entry opens are passed over", {"club-elsewhere", "club-deep"}, &routes, 13, {11, 12}},
      {"an id among no entries", {"club-ghost"}, &routes, 40, {}},
      {"a parent naming no entry", {"club-orphan"}, &routes, 30, {}},
      {"a cycle back to the active entry", {"club-loop"}, &routes, 20, {21}},
      {"a cycle above the active entry", {"club-ring"}, &routes, 22, {23, 24}},
      {"the preview's empty map", {"club-deep", "club-home"}, &noEntryRoutes(), std::nullopt, {}},
  };
  for (const auto& c : cases) {
    auto path = ActiveEntryPath::fromRouteNames(c.names, *c.routes, entries);
    std::optional<std::int64_t> active;
    if (path.activeEntryId()) active = path.activeEntryId()->toLong();
    EXPECT_EQ(active, c.active) << c.what;
    std::set<std::int64_t> ancestors;
    for (auto id : path.ancestorIds()) ancestors.insert(id.toLong());
    EXPECT_EQ(ancestors, c.ancestors) << c.what;
    if (c.active) {
      EXPECT_TRUE(path.isActive(Tsid(*c.active))) << c.what;
      EXPECT_FALSE(path.isInside(Tsid(*c.active))) << c.what;
    } else {
      EXPECT_EQ(path, ActiveEntryPath::empty()) << c.what;
    }
    for (auto id : c.ancestors) {
      EXPECT_TRUE(path.isInside(Tsid(id))) << c.what;
      EXPECT_FALSE(path.isActive(Tsid(id))) << c.what;
    }
  }
}

TEST(EntryForm, NamesAreOneToFortyUnitsAndTheFormTurnsEntriesIntoSubmenusAndBack) {
  struct Case {
    std::optional<std::string> name;
    bool valid;
  };
  std::string forty(40, 'a');
  std::vector<Case> cases{{std::nullopt, false}, {std::string(), false}, {std::string("a"), true}, {forty, true},
                          {forty + "a", false}, {std::string(39, 'a') + "\xc3\xa9", true},
                          // a character beyond the basic plane counts twice
                          {std::string(39, 'a') + "\xf0\x9f\x98\x80", false}};
  for (const auto& c : cases) {
    EntryForm f;
    f.name = c.name;
    EXPECT_EQ(f.isValid(), c.valid) << c.name.value_or("(none)");
  }

  auto target = item(5, 3);
  target.action = Action{ActionType::screen, Tsid(77), std::nullopt};
  target.icon = Tsid(8);
  EXPECT_EQ(EntryForm::fromEntry(target).applyTo(target), target);
  auto submenu = EntryForm::fromEntry(target);
  submenu.type.reset();
  auto turned = submenu.applyTo(target);
  EXPECT_EQ(turned.type, NavigationEntryType::submenu);
  EXPECT_FALSE(turned.action);
  EXPECT_EQ(turned.confs->submenuBehavior, NavigationDisplayBehavior::expanded);
  EXPECT_EQ(turned.associatedParentEntryId, Tsid(3));
  EXPECT_EQ(EntryForm::fromEntry(turned).applyTo(turned), turned);
}

// The dashboard's tree: the search keeps roots by a case-sensitive substring and never filters sub-entries; only
// unfolded submenus show children, each a level deeper; a parent cycle ends; entries never show children.
TEST(EntryTree, RootsFollowTheSearchAndRowsTheUnfoldedSubmenusToAnyDepth) {
  using T = NavigationEntryType;
  // 1 Teams (submenu) > 2 Juniors (submenu) > 3 Under 9 (submenu) > 4 Match; 5 Start (entry); 6 hangs under the
  // entry 5; 7 and 8 are each other's parent.
  NavigationContent content(bar(100), {item(1, std::nullopt, T::submenu, "Teams"), item(2, 1, T::submenu, "Juniors"),
                                       item(3, 2, T::submenu, "Under 9"), item(4, 3, T::entry, "Match"),
                                       item(5, std::nullopt, T::entry, "Start"), item(6, 5, T::entry, "Lost"),
                                       item(7, 8, T::submenu, "A"), item(8, 7, T::submenu, "B")});
  const auto& tree = content.tree();
  for (auto [search, expected] : std::vector<std::pair<std::string, std::vector<std::int64_t>>>{
           {"", {1, 5}}, {"Tea", {1}}, {"teams", {}}, {" Start", {}}, {"t", {5}}, {"Juniors", {}}}) {
    EXPECT_EQ(idsOf(shownRootEntries(tree, Tsid(100), search)), expected) << "'" << search << "'";
  }
  auto roots = shownRootEntries(tree, Tsid(100), "");
  struct Case {
    std::set<Tsid> unfolded;
    std::vector<std::pair<std::int64_t, int>> rows;  // id, depth
  };
  for (const auto& c : std::vector<Case>{
           {{}, {{1, 1}, {5, 1}}},
           {{Tsid(2)}, {{1, 1}, {5, 1}}},  // an unfolded child of a folded parent stays hidden
           {{Tsid(1)}, {{1, 1}, {2, 2}, {5, 1}}},
           {{Tsid(1), Tsid(2), Tsid(3)}, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 1}}},
           {{Tsid(5)}, {{1, 1}, {5, 1}}},  // an entry never unfolds
       }) {
    std::vector<std::pair<std::int64_t, int>> got;
    for (const auto& r : entryTreeRows(tree, roots, c.unfolded)) got.emplace_back(r.entry.id.toLong(), r.depth);
    EXPECT_EQ(got, c.rows);
  }
  auto rows = entryTreeRows(tree, roots, {Tsid(1)});
  EXPECT_TRUE(rows[0].submenu && rows[0].unfolded);
  EXPECT_FALSE(rows[2].submenu || rows[2].unfolded);
  // A cycle reached from a root stops where it comes back.
  std::vector<std::pair<std::int64_t, int>> cycle;
  for (const auto& r : entryTreeRows(tree, {*content.entry(Tsid(7))}, {Tsid(7), Tsid(8)})) {
    cycle.emplace_back(r.entry.id.toLong(), r.depth);
  }
  EXPECT_EQ(cycle, (std::vector<std::pair<std::int64_t, int>>{{7, 1}, {8, 2}}));
  EXPECT_TRUE(hasChildren(tree, Tsid(1)));
  EXPECT_FALSE(hasChildren(tree, Tsid(4)));
}

// Offered artifacts of one module, as its service gives them to the other modules.
class StandInOffers final : public core::ServiceWithArtifactsAvailableForExternalModules {
 public:
  StandInOffers(std::string module, std::map<Tsid, std::string> names) : module_(std::move(module)), names_(std::move(names)) {}
  Future<core::ArtifactMetadataById> getAvailableArtifactsForExternalModules() override {
    core::ArtifactMetadataById out;
    for (const auto& [id, name] : names_) {
      out.emplace(id, core::ArtifactMetadata(id, name, module_, core::IconData{0xE873, core::kOutlinedSymbolsFont, std::nullopt}));
    }
    return Future<core::ArtifactMetadataById>::value(out);
  }

 private:
  std::string module_;
  std::map<Tsid, std::string> names_;
};

using NavigationDocumentsTest = AppsBuilderTestWindow;

// The document targets: only the document module's free and form instances, by name; another module's artifact
// and a document whose coordinate is of another kind or gone are not offered.
TEST_F(NavigationDocumentsTest, OnlyTheDocumentModulesFreeAndFormInstancesAreOfferedByName) {
  Tsid free = document(9300, "free_instance");
  Tsid form = document(9301, "form_instance");
  Tsid other = document(9302, "template");
  Tsid gone(9399);
  locator.registerSingleton<core::ServiceWithArtifactsAvailableForExternalModules>(
      std::make_shared<StandInOffers>("document_manager",
                                      std::map<Tsid, std::string>{{free, "match report"}, {form, "Attendance"},
                                                                  {other, "A template"}, {gone, "Lost"}}),
      "service_with_exported_artifacts-document_manager");
  locator.registerSingleton<core::ServiceWithArtifactsAvailableForExternalModules>(
      std::make_shared<StandInOffers>("tags", std::map<Tsid, std::string>{{document(9303), "B tag"}}),
      "service_with_exported_artifacts-tags");
  auto documents = run([&] { return loadNavigationDocuments(&locator); });
  std::vector<std::pair<std::string, std::int64_t>> got;
  for (const auto& d : documents) got.emplace_back(d.metadata.name(), d.coordinate.artifactId.toLong());
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::int64_t>>{{"Attendance", 9301}, {"match report", 9300}}));
}

TEST(EntryTree, NamesTitlesKindTapsAndIconCellsAnswerAsTheFormShowsThem) {
  const auto& en = *lookupAppsBuilderLocalizations(core::Locale("en"));
  const auto& pt = *lookupAppsBuilderLocalizations(core::Locale("pt"));
  struct Name {
    std::string text;
    std::optional<std::string> error;
  };
  for (const auto& c : std::vector<Name>{{"", "Required field"},
                                         {"A", std::nullopt},
                                         {std::string(40, 'x'), std::nullopt},
                                         {std::string(41, 'x'), "Maximum number of characters exceeded"},
                                         {"\xF0\x9F\x8F\x86" + std::string(38, 'x'), std::nullopt},  // 2 units + 38
                                         {"\xF0\x9F\x8F\x86" + std::string(39, 'x'), "Maximum number of characters exceeded"}}) {
    EXPECT_EQ(entryNameError(c.text, en), c.error) << c.text;
  }
  EXPECT_EQ(entryNameError("", pt), std::optional<std::string>("Campo obrigatório"));
  EXPECT_EQ(dashboardTitle(NavigationBarType::verticalLeft, en), "Vertical menu on the left");
  EXPECT_EQ(dashboardTitle(NavigationBarType::horizontalTop, en), "Horizontal menu at the top");
  EXPECT_EQ(dashboardTitle(NavigationBarType::verticalRight, pt), "Menu vertical à direita");
  EXPECT_EQ(dashboardTitle(NavigationBarType::horizontalBottom, pt), "Menu horizontal inferior");

  EXPECT_EQ(tappedKind(std::nullopt, ActionType::screen), ActionType::screen);
  EXPECT_EQ(tappedKind(ActionType::screen, ActionType::screen), std::nullopt) << "the highlighted card again clears";
  EXPECT_EQ(tappedKind(ActionType::screen, ActionType::template_), ActionType::template_);

  // Six square cells a row over 300 units: 50 each; seven icons make a row of six and a row of one.
  struct Cell {
    double x, y;
    std::optional<std::size_t> index;
  };
  for (const auto& c : std::vector<Cell>{{0, 0, 0}, {49.9, 49.9, 0}, {50, 0, 1}, {299, 10, 5}, {10, 60, 6},
                                         {60, 60, std::nullopt}, {300, 10, std::nullopt}, {-1, 10, std::nullopt},
                                         {10, 100, std::nullopt}}) {
    EXPECT_EQ(iconGridIndexAt(c.x, c.y, 300, 7), c.index) << c.x << "," << c.y;
  }
  EXPECT_DOUBLE_EQ(iconGridContentHeight(300, 7), 100);
  EXPECT_DOUBLE_EQ(iconGridContentHeight(300, 6), 50);
  EXPECT_DOUBLE_EQ(iconGridContentHeight(300, 0), 0);
}

TEST(NavigationBarConverter, TheDrawingValuesCarryTheTreeIconsAndOnlyActionsWithATarget) {
  auto b = bar();
  b.icon = Tsid(900);
  b.confs.navigationBarText = "Club";
  auto a = item(10, std::nullopt);
  a.action = Action{ActionType::template_, Tsid(5), std::string("m")};
  a.icon = Tsid(901);
  auto untyped = item(11, std::nullopt);
  untyped.action = Action{std::nullopt, Tsid(6), std::nullopt};
  auto child = item(12, 11);
  NavigationContent content(b, {a, untyped, child});
  assets_manager::AssetDto png;
  png.extension = "png";
  IconMap icons;
  icons.insert_or_assign(Tsid(901), EntryIconData{png, persistence::ArtifactCoordinateDto(Tsid(1), "assets_manager", "asset", "/"),
                                                  std::nullopt});
  auto dto = NavigationBarConverter::convertToDto(content.tree(), icons, content.bar());
  EXPECT_FALSE(dto.icon) << "the bar's icon is not loaded";
  EXPECT_EQ(dto.navigationBarText, "Club");
  ASSERT_EQ(dto.childrenOf(Tsid(1)).size(), 2u);
  const auto& first = dto.childrenOf(Tsid(1))[0];
  ASSERT_TRUE(first.action);
  EXPECT_EQ(first.action->artifactId, Tsid(5));
  EXPECT_EQ(first.icon, (EntryIconDto{"png", std::nullopt})) << "an icon without bytes is drawn as missing";
  EXPECT_FALSE(dto.childrenOf(Tsid(1))[1].action) << "an action without type is drawn without action";
  EXPECT_EQ(dto.childrenOf(Tsid(11)).size(), 1u);
  auto recoloured = dto.copyWith(Color::fromArgb(0xFF000000), std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(recoloured.backgroundColor, Color::fromArgb(0xFF000000));
  EXPECT_EQ(recoloured.entries, dto.entries);
}

class NavigationBarServiceTest : public AppsBuilderTestWindow {
 protected:
  NavigationBar createBar(std::optional<Tsid> icon = std::nullopt) {
    std::optional<persistence::ArtifactCoordinateDto> coordinate;
    if (icon) coordinate = iconFiles.at(*icon).coordinate;
    auto made = run([&] { return navigation->createNavigationBar(coordinate, NavigationBarConfigurations{}); });
    EXPECT_TRUE(made);
    return *made;
  }
  NavigationContent saveBar(const NavigationContent& draft, const NavigationContent& saved) {
    return run([&] { return navigation->saveNavigationBar(draft, saved); });
  }
  std::int64_t referencesFrom(Tsid source) {
    return count("references_manager__artifact_references",
                 "source_artifact_coordinate_id = " + std::to_string(source.toLong()));
  }
  std::int64_t referencesTo(Tsid destination) {
    return count("references_manager__artifact_references",
                 "destination_artifact_coordinate_id = " + std::to_string(destination.toLong()));
  }
  Tsid coordinateOfEntry(Tsid id) {
    return run([&] {
             return references->getArtifactCoordinate({id, "navigation-entry", "NavigationBar"});
           })
        ->id;
  }
  NavigationEntry target(std::int64_t id, std::optional<std::int64_t> parent, ActionType type, Tsid artifact) {
    auto e = item(id, parent);
    e.action = Action{type, artifact, std::nullopt};
    return e;
  }
  std::vector<std::pair<std::string, std::int64_t>> entryLogs(std::size_t from) {
    auto logs = changeLogs("navigation_bar__navigation_entries");
    std::vector<std::pair<std::string, std::int64_t>> out;
    for (std::size_t i = from; i < logs.size(); ++i) {
      out.emplace_back(logs[i].kind, logs[i].primaryKey["id"].get<std::int64_t>());
    }
    return out;
  }
};

TEST_F(NavigationBarServiceTest, ABarIsCreatedWithItsCoordinateAndIconReferenceAndARefusedRowLeavesNothing) {
  Tsid icon = iconAsset(500);
  auto coordinates = count("references_manager__artifact_coordinates");
  auto made = createBar(icon);
  EXPECT_EQ(count("navigation_bar__navigation_bars"), 1);
  auto barCoordinate =
      run([&] { return references->getArtifactCoordinate({made.id, "navigation-bar", "NavigationBar"}); });
  ASSERT_TRUE(barCoordinate);
  EXPECT_EQ(referencesFrom(icon), 1) << "the icon refers to the bar";
  EXPECT_EQ(referencesTo(barCoordinate->id), 1);

  // The store refuses the next row: nothing of that bar remains.
  sql("CREATE TRIGGER refuse_bars BEFORE INSERT ON navigation_bar__navigation_bars BEGIN SELECT RAISE(ABORT, 'no'); END");
  coordinates = count("references_manager__artifact_coordinates");
  auto permissions = count("authentication_controller__artifact_permissions");
  auto refused = run([&] { return navigation->createNavigationBar(iconFiles.at(icon).coordinate, NavigationBarConfigurations{}); });
  EXPECT_FALSE(refused);
  EXPECT_EQ(count("references_manager__artifact_coordinates"), coordinates);
  EXPECT_EQ(count("authentication_controller__artifact_permissions"), permissions);
  EXPECT_EQ(referencesFrom(icon), 1);
  EXPECT_EQ(navigation->getModuleShortName(core::Locale("pt")), "Menus");
  EXPECT_EQ(navigation->getModuleShortName(core::Locale("en")), "Navigation Bar");
}

TEST_F(NavigationBarServiceTest, SavesWriteTheDifferenceSubmenusTopDownAndBottomUpTargetsAndIconsMoved) {
  auto [screen, containers] = newScreen("Home", 0, true);
  Tsid screenCoordinate_ = screenCoordinate(screen.id);
  Tsid form = document(700, "form_instance");
  Tsid iconA = iconAsset(501);
  Tsid iconB = iconAsset(502, "png");
  auto made = createBar();
  NavigationContent stored(made);
  auto before = writes();
  EXPECT_EQ(saveBar(stored, stored), stored);
  EXPECT_EQ(writes(), before) << "an equal draft writes nothing";

  // A submenu with two children, one of which points at the screen with an icon.
  auto menu = item(100, std::nullopt, NavigationEntryType::submenu);
  auto toScreen = target(101, 100, ActionType::screen, screen.id);
  toScreen.icon = iconA;
  auto toForm = target(102, 100, ActionType::template_, Tsid(700));
  auto logsBefore = changeLogs("navigation_bar__navigation_entries").size();
  // Listed children first: the walk still inserts the submenu before them.
  auto draft = NavigationContent(made, {toForm, toScreen, menu});
  stored = saveBar(draft, stored);
  EXPECT_EQ(entryLogs(logsBefore),
            (std::vector<std::pair<std::string, std::int64_t>>{{"INSERT", 100}, {"INSERT", 102}, {"INSERT", 101}}));
  EXPECT_EQ(referencesTo(screenCoordinate_), 1);
  EXPECT_EQ(referencesTo(form), 1) << "a document target is found as a form instance";
  EXPECT_EQ(referencesFrom(iconA), 1);

  // The screen target becomes the form, the icon moves to another asset, a title changes: references follow.
  auto retargeted = toScreen;
  retargeted.action = Action{ActionType::template_, Tsid(700), std::nullopt};
  retargeted.icon = iconB;
  auto retitled = toForm;
  retitled.title = "Reports";
  auto refsBefore = count("references_manager__artifact_references");
  stored = saveBar(stored.withEntry(retargeted).withEntry(retitled), stored);
  EXPECT_EQ(referencesTo(screenCoordinate_), 0);
  EXPECT_EQ(referencesTo(form), 2);
  EXPECT_EQ(referencesFrom(iconA), 0);
  EXPECT_EQ(referencesFrom(iconB), 1);
  EXPECT_EQ(count("references_manager__artifact_references"), refsBefore) << "each moved, none added for the title";
  EXPECT_EQ(count("navigation_bar__navigation_entries", "title = 'Reports'"), 1);

  // The submenu goes with its children, children first; their references go too.
  logsBefore = changeLogs("navigation_bar__navigation_entries").size();
  stored = saveBar(stored.withoutEntry(Tsid(100)), stored);
  auto removed = entryLogs(logsBefore);
  ASSERT_EQ(removed.size(), 3u);
  EXPECT_EQ(removed.back(), (std::pair<std::string, std::int64_t>{"DELETE", 100}));
  EXPECT_EQ(count("navigation_bar__navigation_entries"), 0);
  EXPECT_EQ(referencesTo(form), 0);
  EXPECT_EQ(referencesFrom(iconB), 0);
}

TEST_F(NavigationBarServiceTest, AFailingInsertOrAMissingTargetLeavesEverythingAsItWas) {
  auto [screen, containers] = newScreen("Home", 0, true);
  auto made = createBar();
  NavigationContent stored(made);
  stored = saveBar(stored.withEntry(target(200, std::nullopt, ActionType::screen, screen.id)), stored);
  auto entries = count("navigation_bar__navigation_entries");
  auto coordinates = count("references_manager__artifact_coordinates");
  auto refs = count("references_manager__artifact_references");
  auto logs = count("persistence__change_logs");

  struct Case {
    const char* what;
    NavigationContent draft;
    std::string message;
  };
  auto good = target(201, std::nullopt, ActionType::screen, screen.id);
  auto noTarget = item(202, std::nullopt);
  noTarget.action = Action{ActionType::screen, std::nullopt, std::nullopt};
  std::vector<Case> cases{
      {"a target that does not exist", stored.withEntry(good).withEntry(target(203, std::nullopt, ActionType::template_, Tsid(4444))),
       "The coordinate of ActionType.template " + Tsid(4444).toString() + " was not found"},
      {"an action without target", stored.withEntry(good).withEntry(noTarget), "The action has no target"},
      {"the deleted entry stays when a later insert fails",
       stored.withoutEntry(Tsid(200)).withEntry(target(204, std::nullopt, ActionType::screen, Tsid(4445))),
       "The coordinate of ActionType.screen " + Tsid(4445).toString() + " was not found"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failureOf([&] { saveBar(c.draft, stored); }), c.message) << c.what;
    EXPECT_EQ(count("navigation_bar__navigation_entries"), entries) << c.what;
    EXPECT_EQ(count("references_manager__artifact_coordinates"), coordinates) << c.what;
    EXPECT_EQ(count("references_manager__artifact_references"), refs) << c.what;
    EXPECT_EQ(count("persistence__change_logs"), logs) << c.what;
  }
}

class NavigationBarBlocTest : public NavigationBarServiceTest {
 protected:
  ~NavigationBarBlocTest() override {
    if (bloc) {
      async::Loop::Scope scope(host.loop);
      bloc->close().ignore();
    }
    host.loop.runUntilIdle();
  }
  void open() {
    {
      async::Loop::Scope scope(host.loop);
      bloc = std::make_shared<NavigationBarBloc>(navigation, [this] { return configuredLocale; });
      bloc->add<NavigationBarInit>();
    }
    ASSERT_TRUE(pumpUntil([&] { return bloc->state().kind != NavigationBarState::Kind::loading; }, std::chrono::seconds(30)));
  }
  template <class E, class... A>
  void send(A&&... args) {
    async::Loop::Scope scope(host.loop);
    bloc->add<E>(std::forward<A>(args)...);
  }
  template <class E, class... A>
  void apply(A&&... args) {
    auto before = bloc->state();
    send<E>(std::forward<A>(args)...);
    ASSERT_TRUE(pumpUntil([&] { return !(bloc->state() == before); }, std::chrono::seconds(30)));
  }
  bool saveNow() {
    std::optional<Future<bool>> saving;
    {
      async::Loop::Scope scope(host.loop);
      saving.emplace(bloc->save());
    }
    return pump(all(), *saving, std::chrono::seconds(30));
  }
  const NavigationBarBlocModel& model() { return *bloc->state().model; }
  std::string message() { return bloc->state().message ? bloc->state().message->text : ""; }
  std::shared_ptr<NavigationBarBloc> bloc;
};

TEST_F(NavigationBarBlocTest, BeforeAnyBarTheGuardMaySaveAndOnlyOneCreationRunsAtATime) {
  open();
  ASSERT_EQ(bloc->state().kind, NavigationBarState::Kind::loaded);
  EXPECT_EQ(model().helperStage(), HelperStage::zero);
  EXPECT_TRUE(saveNow()) << "nothing to store yet";
  send<CreateChildNavigationEntry>("Orphan", std::nullopt, std::nullopt, ActionWithCoordinate{});
  EXPECT_EQ(model().helperStage(), HelperStage::zero) << "no edit without a bar";

  {
    async::Loop::Scope scope(host.loop);
    bloc->add<CreateNavigationBar>(NavigationBarConfigurations{}, std::nullopt);
    bloc->add<CreateNavigationBar>(NavigationBarConfigurations{}, std::nullopt);
  }
  ASSERT_TRUE(pumpUntil([&] { return bloc->currentModel() && model().saved.has_value(); }, std::chrono::seconds(30)));
  host.loop.runUntilIdle();
  EXPECT_EQ(count("navigation_bar__navigation_bars"), 1) << "the second creation was refused";
  EXPECT_EQ(model().helperStage(), HelperStage::one);
  EXPECT_FALSE(bloc->hasChanges());
}

TEST_F(NavigationBarBlocTest, TheOldestOfTwoStoredBarsLoadsWithItsEntriesAndIcons) {
  Tsid icon = iconAsset(510);
  auto first = createBar(icon);
  NavigationContent stored(first);
  auto entry = item(300, std::nullopt, NavigationEntryType::submenu);
  entry.icon = icon;
  saveBar(stored.withEntry(entry), stored);
  // A second bar as another device could have stored it.
  auto second = newNavigationBar(NavigationBarConfigurations{}, std::nullopt);
  transaction<persistence::NavigationBarDao>([second](auto dao) { return dao->insertNavigationBar(second); });
  open();
  ASSERT_EQ(bloc->state().kind, NavigationBarState::Kind::loaded);
  EXPECT_EQ(model().saved->bar().id, std::min(first.id, second.id));
  EXPECT_EQ(message(), "More than one menu is stored; the oldest is shown");
  EXPECT_EQ(model().draft->entries().size(), 1u);
  EXPECT_EQ(model().icons.size(), 1u) << "the bar's and the entry's icon are one asset, loaded once";
}

TEST_F(NavigationBarBlocTest, EditsDuringASaveStayFailuresAreReportedAndTargetlessEntriesRefused) {
  auto [screen, containers] = newScreen("Home", 0, true);
  createBar();
  open();
  apply<CreateChildNavigationEntry>("Home", std::nullopt, std::nullopt,
                                    ActionWithCoordinate{Action{ActionType::screen, screen.id, std::nullopt}});
  auto before = bloc->state();
  send<CreateChildNavigationEntry>("Nowhere", std::nullopt, std::nullopt,
                                   ActionWithCoordinate{Action{ActionType::template_, std::nullopt, std::nullopt}});
  EXPECT_EQ(bloc->state(), before) << "an entry without target is refused";

  std::optional<Future<bool>> saving;
  {
    async::Loop::Scope scope(host.loop);
    saving.emplace(bloc->save());
    ASSERT_TRUE(bloc->isSaving());
    bloc->add<CreateParentNavigationEntry>("Menu", std::nullopt, std::nullopt, NavigationEntryConfigurations{});
    bloc->add<DiscardNavigationBarChanges>();
  }
  EXPECT_TRUE(pump(all(), *saving, std::chrono::seconds(30)));
  EXPECT_EQ(message(), "Menu saved successfully");
  EXPECT_TRUE(bloc->hasChanges()) << "the submenu added during the save is still unsaved";
  EXPECT_EQ(model().draft->entries().size(), 2u);
  EXPECT_EQ(count("navigation_bar__navigation_entries"), 1);

  navigation->afterDeletionsForTesting = [] { throw std::runtime_error("locked"); };
  auto draft = model().draft;
  EXPECT_FALSE(saveNow());
  EXPECT_EQ(message(), "Could not save the menu");
  EXPECT_EQ(model().draft, draft);
  EXPECT_FALSE(bloc->isSaving());
  navigation->afterDeletionsForTesting = nullptr;
  EXPECT_TRUE(saveNow());
  EXPECT_FALSE(bloc->hasChanges());
  EXPECT_EQ(count("navigation_bar__navigation_entries"), 2);
}

}  // namespace
}  // namespace veltra::apps_builder

namespace veltra::apps_builder {
namespace {

std::uint32_t crc32Of(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t to) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = from; i < to; ++i) {
    crc ^= bytes[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}
void putBig(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}
// A PNG whose header names the size; its one pixel row of data follows only for a 1 by 1 picture.
std::vector<std::uint8_t> png(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  auto chunk = [&out](const char* type, const std::vector<std::uint8_t>& data) {
    putBig(out, static_cast<std::uint32_t>(data.size()));
    std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    putBig(out, crc32Of(out, start, out.size()));
  };
  std::vector<std::uint8_t> header;
  putBig(header, width);
  putBig(header, height);
  header.insert(header.end(), {8, 6, 0, 0, 0});
  chunk("IHDR", header);
  // zlib stream of one filtered row of one RGBA pixel.
  chunk("IDAT", {0x78, 0x9C, 0x63, 0x60, 0x00, 0x02, 0x00, 0x00, 0x05, 0x00, 0x01});
  chunk("IEND", {});
  return out;
}
std::vector<std::uint8_t> text(const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }

TEST(NavigationBarDrawing, IconsAreRefusedWhenAbsentOutsideReferringDamagedOrTooLarge) {
  struct Case {
    const char* what;
    EntryIconDto icon;
    std::optional<std::string> problem;
  };
  std::vector<Case> cases{
      {"offline", {"png", std::nullopt}, "The icon is not available on this device"},
      {"an outside reference",
       {"svg", text("<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink'><image "
                    "xlink:href='file:///etc/hosts' width='4' height='4'/></svg>")},
       "The icon refers to files outside it"},
      {"a remote stylesheet-free reference", {"svg", text("<svg xmlns='http://www.w3.org/2000/svg'><use href=\"https://x.test/a.svg#b\"/></svg>")},
       "The icon refers to files outside it"},
      {"a reference inside the picture",
       {"svg", text("<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'><defs><circle id='c' r='2'/></defs>"
                    "<use href='#c'/></svg>")},
       std::nullopt},
      {"damaged text", {"SVG", text("<svg><g")}, "The icon could not be read"},
      {"not a picture", {"png", text("hello")}, "The icon could not be read"},
      {"a picture of 50,000 pixels a side", {"png", png(50000, 50000)}, "The icon is too large"},
      {"a small picture", {"png", png(1, 1)}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(iconProblem(c.icon), c.problem) << c.what;
}

TEST(NavigationBarDrawing, TilesFollowTheTypeTapsChangeOnlyTheBarAndTheDeviceFollowsTheWidth) {
  NavigationBar b;
  b.id = Tsid(1);
  b.confs.type = NavigationBarType::verticalLeft;
  auto s = NavigationEntryType::submenu;
  auto loop = item(12, 11, s);
  loop.associatedParentEntryId = Tsid(11);
  NavigationContent content(b, {item(10, std::nullopt), item(11, std::nullopt, s), loop, item(13, 12)});
  auto dto = NavigationBarConverter::convertToDto(content.tree(), {}, content.bar());
  BarViewState state;
  auto page = layoutBarPage(dto, 600, 1000, state);
  EXPECT_EQ(page.bar.width, kBarCollapsedWidth);
  EXPECT_EQ(page.body.x, kBarCollapsedWidth);
  const auto* menu = tileAt(page, page.tiles[0].rect.x + 5, page.tiles[0].rect.y + 5);
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->kind, BarTileKind::menuButton);
  state = tapped(state, *menu, dto);
  EXPECT_TRUE(state.extended);
  page = layoutBarPage(dto, 600, 1000, state);
  EXPECT_EQ(page.bar.width, kBarExtendedWidth);
  // Opening the submenu shows its child, whose own child opens too.
  const BarTile* submenu = nullptr;
  for (const auto& t : page.tiles) if (t.id == Tsid(11)) submenu = &t;
  ASSERT_NE(submenu, nullptr);
  state = tapped(state, *submenu, dto);
  BarTile nested;
  nested.kind = BarTileKind::submenu;
  nested.id = Tsid(12);
  state = tapped(state, nested, dto);
  page = layoutBarPage(dto, 600, 1000, state);
  std::vector<std::int64_t> shown;
  for (const auto& t : page.tiles) if (t.id) shown.push_back(t.id->toLong());
  EXPECT_EQ(shown, (std::vector<std::int64_t>{10, 11, 12, 13}));
  // Each open submenu lies on its own ground, from its header to its last child, the nested one a step lighter.
  auto tileOf = [&](std::int64_t id) {
    for (const auto& t : page.tiles)
      if (t.id == Tsid(id)) return t.rect;
    return PreviewRect{};
  };
  ASSERT_EQ(page.expansions.size(), 2u);
  EXPECT_EQ(page.expansions[0].step, 1);
  EXPECT_EQ(page.expansions[1].step, 2);
  EXPECT_EQ(page.expansions[0].rect.y, tileOf(11).y);
  EXPECT_EQ(page.expansions[1].rect.y, tileOf(12).y);
  for (const auto& e : page.expansions) {
    EXPECT_GE(e.rect.y + e.rect.height, tileOf(13).y + tileOf(13).height) << "the child lies on the ground";
    EXPECT_LT(e.rect.y + e.rect.height, tileOf(13).y + tileOf(13).height + kTileHeight) << "and nothing after it";
  }
  EXPECT_GT(tileOf(10).y + tileOf(10).height, 0);
  EXPECT_LT(tileOf(10).y, page.expansions[0].rect.y) << "the entry before the submenu is outside";
  BarTile plain;
  plain.id = Tsid(10);
  EXPECT_EQ(tapped(state, plain, dto), state) << "entries never navigate here";

  // Right, top and bottom.
  dto.type = NavigationBarType::verticalRight;
  EXPECT_EQ(layoutBarPage(dto, 600, 1000, {}).bar.x, 600 - kBarCollapsedWidth);
  dto.type = NavigationBarType::horizontalTop;
  EXPECT_EQ(layoutBarPage(dto, 600, 1000, {}).bar.height, kHorizontalBarHeight);
  dto.type = NavigationBarType::horizontalBottom;
  BarViewState far;
  far.bottomIndex = 7;
  auto bottom = layoutBarPage(dto, 600, 1000, far);
  EXPECT_EQ(bottom.bar.y, 1000 - kHorizontalBarHeight);
  // The two destinations first (the chosen submenu's list follows them).
  ASSERT_GE(bottom.tiles.size(), 2u);
  EXPECT_FALSE(bottom.tiles[0].inList || bottom.tiles[1].inList);
  EXPECT_EQ(bottom.tiles[1].id, Tsid(11));
  EXPECT_FALSE(bottom.tiles[0].selected);
  EXPECT_TRUE(bottom.tiles[1].selected) << "a destination past the list is brought back into it";
  EXPECT_EQ(clampedBottomIndex(-3, 2), 0);
  EXPECT_EQ(clampedBottomIndex(1, 0), 0);

  // A section 960 wide: the device is 160 wide upright, its screen about 143 by 207; lying swaps them.
  auto upright = devicePreviewGeometry(960, true);
  EXPECT_DOUBLE_EQ(upright.device.width, 160);
  EXPECT_NEAR(upright.screen.width, 143.04, 0.01);
  EXPECT_NEAR(upright.screen.height, 206.82, 0.01);
  auto lying = devicePreviewGeometry(960, false);
  EXPECT_NEAR(lying.screen.width, upright.screen.height, 0.01);
  EXPECT_NEAR(lying.screen.height, upright.screen.width, 0.01);
  EXPECT_EQ(withSchemeColors(dto).backgroundColor.has_value(), true);
}

// The path read from the window's router: the pages its location matched, innermost first, without the shell
// around them; and a tap on an entry takes the router to the entry's route, so the tapped entry becomes the active one.
struct ActiveEntryPathOnTheRouter : platform::async::testing::LoopFixture {};

TEST_F(ActiveEntryPathOnTheRouter, TheShownPagesNameTheActiveEntryAndATapGoesToItsRoute) {
  namespace r = platform::router;
  auto page = [](std::string path, std::string name, r::RouteList children = {}) {
    r::Route route;
    route.path = std::move(path);
    route.name = std::move(name);
    route.routes = std::move(children);
    return route;
  };
  // A shell around the pages: a grouping node without a location of its own.
  r::Route shell;
  shell.routes = {page("/teams", "club-teams", {page("unnamed", ""), page(":teamId", "club-team")}),
                  page("/home", "club-home")};
  shell.routes[0].routes[0].name.reset();
  auto router = r::Router::create({shell});
  auto dto = [](std::int64_t id, std::optional<std::int64_t> parent) {
    NavigationEntryDto e;
    e.id = Tsid(id);
    if (parent) e.associatedParentEntryId = Tsid(*parent);
    return e;
  };
  // Bar 1: Home (10) and the submenu 11 holding Teams (12) and a team (13).
  const std::map<Tsid, std::vector<NavigationEntryDto>> entries{{Tsid(1), {dto(10, std::nullopt), dto(11, std::nullopt)}},
                                                                {Tsid(11), {dto(12, 11), dto(13, 11)}}};
  const EntryRoutes routes{{Tsid(10), core::VeltraRoute{"club", "home"}},
                           {Tsid(12), core::VeltraRoute{"club", "teams"}},
                           {Tsid(13), core::VeltraRoute{"club", "team"}}};
  using Names = std::vector<std::string>;
  EXPECT_EQ(ActiveEntryPath::routeNamesOf(nullptr), Names{}) << "no router";
  EXPECT_EQ(ActiveEntryPath::routeNamesOf(router.get()), Names{}) << "nothing shown yet";
  EXPECT_EQ(ActiveEntryPath::of(router.get(), routes, entries), ActiveEntryPath::empty());

  struct Case {
    const char* location;
    Names names;
    std::optional<std::int64_t> active;
    std::set<std::int64_t> ancestors;
  };
  const std::vector<Case> cases{
      {"/home", {"club-home"}, 10, {}},
      {"/teams", {"club-teams"}, 12, {11}},
      {"/teams/7", {"club-team", "club-teams"}, 13, {11}},
      {"/teams/unnamed", {"club-teams"}, 12, {11}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(await(router->go(c.location))) << c.location;
    EXPECT_EQ(ActiveEntryPath::routeNamesOf(router.get()), c.names) << c.location;
    auto path = ActiveEntryPath::of(router.get(), routes, entries);
    ASSERT_TRUE(path.activeEntryId()) << c.location;
    EXPECT_EQ(path.activeEntryId()->toLong(), *c.active) << c.location;
    std::set<std::int64_t> ancestors;
    for (auto id : path.ancestorIds()) ancestors.insert(id.toLong());
    EXPECT_EQ(ancestors, c.ancestors) << c.location;
    EXPECT_EQ(ActiveEntryPath::of(router.get(), noEntryRoutes(), entries), ActiveEntryPath::empty())
        << "the preview's empty map at " << c.location;
  }

  // Tapping Home goes to its route; an entry without a route, the preview's map and no router do nothing.
  EXPECT_TRUE(goToEntryRoute(router.get(), routes, Tsid(10)));
  loop.runUntilIdle();
  EXPECT_EQ(router->current()->state.uri, "/home");
  EXPECT_TRUE(ActiveEntryPath::of(router.get(), routes, entries).isActive(Tsid(10)));
  EXPECT_FALSE(goToEntryRoute(router.get(), routes, Tsid(11))) << "the submenu opens no route";
  EXPECT_FALSE(goToEntryRoute(router.get(), noEntryRoutes(), Tsid(12)));
  EXPECT_FALSE(goToEntryRoute(nullptr, routes, Tsid(12)));
  loop.runUntilIdle();
  EXPECT_EQ(router->current()->state.uri, "/home") << "still where Home went";
  // The first pair of an entry is its route.
  const EntryRoutes twice{{Tsid(12), core::VeltraRoute{"club", "teams"}}, {Tsid(12), core::VeltraRoute{"club", "home"}}};
  EXPECT_TRUE(goToEntryRoute(router.get(), twice, Tsid(12)));
  loop.runUntilIdle();
  EXPECT_EQ(router->current()->state.uri, "/teams");
}

// The top bar's drawer: opened by the menu button, it walks into submenus (the way back naming the level above) and
// out again, an entry changes nothing, the cross closes it and forgets the walk. Vertical bars end with the connection
// and the logout, labelled only while extended. The sheets' scheme takes the bar's colours where they are set.
TEST(NavigationBarDrawing, AVerticalBarHighlightsTheRoutedEntryAndOpensTheSubmenusAboveIt) {
  NavigationBar b;
  b.id = Tsid(1);
  b.confs.type = NavigationBarType::verticalLeft;
  b.confs.behavior = NavigationDisplayBehavior::expanded;
  auto s = NavigationEntryType::submenu;
  NavigationContent content(b, {item(10, std::nullopt), item(11, std::nullopt, s), item(12, 11, s), item(15, 11),
                                item(13, 12)});
  auto dto = NavigationBarConverter::convertToDto(content.tree(), {}, content.bar());
  const EntryRoutes routes{{Tsid(13), core::VeltraRoute{"club", "deep"}}, {Tsid(11), core::VeltraRoute{"club", "menu"}}};
  auto shown = [](const BarPage& page) {
    std::vector<std::pair<std::int64_t, bool>> out;
    for (const auto& t : page.tiles)
      if (t.id) out.emplace_back(t.id->toLong(), t.active);
    return out;
  };
  using Shown = std::vector<std::pair<std::int64_t, bool>>;
  auto path = ActiveEntryPath::fromRouteNames({"club-deep"}, routes, dto.entries);
  auto state = openedOnPath({}, path);
  EXPECT_EQ(shown(layoutBarPage(dto, 600, 1000, state, {}, routes, {"club-deep"})),
            (Shown{{10, false}, {11, false}, {12, false}, {13, true}, {15, false}}));
  // A submenu is never drawn active, even when the route is its own.
  EXPECT_EQ(shown(layoutBarPage(dto, 600, 1000, state, {}, routes, {"club-menu"})),
            (Shown{{10, false}, {11, false}, {12, false}, {13, false}, {15, false}}));
  // The user may still close a submenu on the path.
  BarTile top;
  top.kind = BarTileKind::submenu;
  top.id = Tsid(11);
  EXPECT_EQ(shown(layoutBarPage(dto, 600, 1000, tapped(state, top, dto), {}, routes, {"club-deep"})),
            (Shown{{10, false}, {11, false}}));
  // The preview's empty map: nothing active, nothing opened.
  EXPECT_EQ(openedOnPath({}, ActiveEntryPath::fromRouteNames({"club-deep"}, noEntryRoutes(), dto.entries)), BarViewState{});
  EXPECT_EQ(shown(layoutBarPage(dto, 600, 1000, state, {}, noEntryRoutes(), {"club-deep"})),
            (Shown{{10, false}, {11, false}, {12, false}, {13, false}, {15, false}}));
}

TEST(NavigationBarDrawing, AWidenedBarNarrowsOnAPressBesideItAndAnotherBehaviourStartsItAgain) {
  NavigationBar b;
  b.id = Tsid(1);
  NavigationContent content(b, {item(10, std::nullopt), item(11, std::nullopt)});
  const auto base = NavigationBarConverter::convertToDto(content.tree(), {}, content.bar());
  struct Press {
    const char* what;
    NavigationBarType type;
    NavigationDisplayBehavior behavior;
    bool widened;
    double x, y;
    double widthAfter;
  };
  using T = NavigationBarType;
  const auto collapsed = NavigationDisplayBehavior::collapsed, expanded = NavigationDisplayBehavior::expanded;
  const std::vector<Press> presses{
      {"beside a widened left bar", T::verticalLeft, collapsed, true, 500, 500, kBarCollapsedWidth},
      {"on a widened left bar, off its tiles", T::verticalLeft, collapsed, true, 300, 700, kBarExtendedWidth},
      {"beside a widened right bar", T::verticalRight, collapsed, true, 100, 500, kBarCollapsedWidth},
      {"beside a narrow bar", T::verticalLeft, collapsed, false, 500, 500, kBarCollapsedWidth},
      {"beside an always wide bar", T::verticalLeft, expanded, false, 500, 500, kBarExtendedWidth},
  };
  for (const auto& p : presses) {
    auto dto = base;
    dto.type = p.type;
    dto.behavior = p.behavior;
    BarViewState state;
    state.extended = p.widened;
    const auto page = layoutBarPage(dto, 600, 1000, state);
    ASSERT_EQ(tileAt(page, p.x, p.y), nullptr) << p.what;
    const auto after = pressedBesideTheBar(state, page, dto, p.x, p.y);
    EXPECT_EQ(layoutBarPage(dto, 600, 1000, after).bar.width, p.widthAfter) << p.what;
  }
  // The top bar's open drawer is not a vertical bar's widening: a press beside it keeps it.
  auto top = base;
  top.type = T::horizontalTop;
  BarViewState drawer;
  drawer.extended = true;
  EXPECT_EQ(pressedBesideTheBar(drawer, layoutBarPage(top, 600, 1000, drawer), top, 300, 900), drawer);

  // Widened by its menu button, then given the other behaviour and back: narrow again, as a collapsed bar starts.
  auto narrow = base;
  narrow.type = T::verticalLeft;
  narrow.behavior = collapsed;
  auto wide = narrow;
  wide.behavior = expanded;
  BarViewState widened;
  widened.extended = true;
  auto state = withBehaviourOf(widened, narrow, wide);
  EXPECT_EQ(layoutBarPage(wide, 600, 1000, state).bar.width, kBarExtendedWidth);
  state = withBehaviourOf(state, wide, narrow);
  EXPECT_EQ(layoutBarPage(narrow, 600, 1000, state).bar.width, kBarCollapsedWidth);
  // The same behaviour given again keeps the user's widening.
  EXPECT_EQ(withBehaviourOf(widened, narrow, narrow), widened);
}

TEST(NavigationBarDrawing, TheTopBarsDrawerWalksSubmenusAndVerticalBarsShowTheConnection) {
  using T = NavigationEntryType;
  NavigationBar b;
  b.id = Tsid(1);
  b.confs.type = NavigationBarType::horizontalTop;
  NavigationContent content(b, {item(10, std::nullopt, T::entry, "Home"), item(11, std::nullopt, T::submenu, "Club"),
                                item(12, 11, T::submenu, "Teams"), item(13, 12, T::entry, "Juniors")});
  auto dto = NavigationBarConverter::convertToDto(content.tree(), {}, content.bar());
  BarLabels labels;
  labels.goBackTo = "Voltar para";
  labels.navigationBar = "Menus";
  auto tileOf = [](const BarPage& page, BarTileKind kind, std::optional<Tsid> id = std::nullopt) -> const BarTile* {
    for (const auto& t : page.tiles) {
      if (t.kind == kind && (!id || t.id == id)) return &t;
    }
    return nullptr;
  };
  auto titles = [](const BarPage& page) {
    std::vector<std::string> out;
    for (const auto& t : page.tiles) {
      if (t.kind == BarTileKind::entry || t.kind == BarTileKind::submenu || t.kind == BarTileKind::drawerBack) {
        out.push_back(t.title);
      }
    }
    return out;
  };
  BarViewState state;
  auto page = layoutBarPage(dto, 1200, 900, state, labels);
  EXPECT_EQ(page.drawer.width, 0) << "closed at first";
  // The logo at the bar's start, the menu button at its end.
  ASSERT_NE(tileOf(page, BarTileKind::menuButton), nullptr);
  EXPECT_LT(page.logo.x, 1200 / 2);
  EXPECT_GT(tileOf(page, BarTileKind::menuButton)->rect.x, 1200 / 2);
  EXPECT_LE(tileOf(page, BarTileKind::menuButton)->rect.x + tileOf(page, BarTileKind::menuButton)->rect.width, 1200);
  state = tapped(state, *tileOf(page, BarTileKind::menuButton), dto);
  page = layoutBarPage(dto, 1200, 900, state, labels);
  EXPECT_EQ(page.drawer.width, kDrawerWidth);
  EXPECT_EQ(titles(page), (std::vector<std::string>{"Home", "Club"}));
  EXPECT_EQ(tileOf(page, BarTileKind::drawerBack), nullptr) << "no way back at the root";
  EXPECT_EQ(tileOf(page, BarTileKind::menuButton), nullptr) << "the open drawer covers the menu button";
  EXPECT_EQ(tapped(state, *tileOf(page, BarTileKind::entry), dto), state) << "an entry changes nothing";
  state = tapped(state, *tileOf(page, BarTileKind::submenu, Tsid(11)), dto);
  page = layoutBarPage(dto, 1200, 900, state, labels);
  EXPECT_EQ(titles(page), (std::vector<std::string>{"Voltar para Menus", "Teams"}));
  const auto* back = tileOf(page, BarTileKind::drawerBack);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(tileAt(page, back->rect.x + 5, back->rect.y + 5), back);
  state = tapped(state, *tileOf(page, BarTileKind::submenu, Tsid(12)), dto);
  page = layoutBarPage(dto, 1200, 900, state, labels);
  EXPECT_EQ(titles(page), (std::vector<std::string>{"Voltar para Club", "Juniors"}));
  state = tapped(state, *tileOf(page, BarTileKind::drawerBack), dto);
  state = tapped(state, *tileOf(layoutBarPage(dto, 1200, 900, state, labels), BarTileKind::drawerBack), dto);
  EXPECT_EQ(titles(layoutBarPage(dto, 1200, 900, state, labels)), (std::vector<std::string>{"Home", "Club"}));
  state = tapped(state, *tileOf(layoutBarPage(dto, 1200, 900, state, labels), BarTileKind::submenu, Tsid(11)), dto);
  state = tapped(state, *tileOf(layoutBarPage(dto, 1200, 900, state, labels), BarTileKind::drawerClose), dto);
  EXPECT_FALSE(state.extended);
  EXPECT_TRUE(state.drawerPath.empty()) << "the cross forgets the walk";
  BarViewState opened;
  opened.extended = true;
  EXPECT_EQ(layoutBarPage(dto, 400, 900, opened, labels).drawer.width, 400)
      << "never wider than the page";

  dto.type = NavigationBarType::verticalLeft;
  auto collapsed = layoutBarPage(dto, 600, 1000, {}, labels);
  const auto* connection = tileOf(collapsed, BarTileKind::connectivity);
  const auto* logout = tileOf(collapsed, BarTileKind::logout);
  ASSERT_NE(connection, nullptr);
  ASSERT_NE(logout, nullptr);
  EXPECT_LT(connection->rect.y + connection->rect.height, logout->rect.y + 1) << "the connection above the logout";
  EXPECT_EQ(connection->title, "");
  EXPECT_EQ(tapped(BarViewState{}, *connection, dto), BarViewState{});
  BarViewState wide;
  wide.extended = true;
  EXPECT_EQ(tileOf(layoutBarPage(dto, 600, 1000, wide, labels), BarTileKind::connectivity)->title, "Connected access");
  labels.online = false;
  EXPECT_EQ(tileOf(layoutBarPage(dto, 600, 1000, wide, labels), BarTileKind::connectivity)->title,
            "Disconnected access");
  // On a short page the entries reach no further than the footer: the last one shown, cut by it, is taken only
  // above it.
  std::vector<NavigationEntry> many;
  for (int i = 0; i < 40; ++i) many.push_back(item(100 + i, std::nullopt));
  auto crowded = NavigationBarConverter::convertToDto(NavigationContent(b, many).tree(), {}, b);
  crowded.type = NavigationBarType::verticalLeft;
  auto full = layoutBarPage(crowded, 600, 700, {}, labels);
  const double footer = tileOf(full, BarTileKind::connectivity)->rect.y;
  for (const auto& t : full.tiles) {
    if (t.kind != BarTileKind::entry) continue;
    EXPECT_LT(t.rect.y, footer);
    for (double y = footer; y < t.rect.y + t.rect.height; y += 4) {
      const auto* under = tileAt(full, t.rect.x + 5, y);
      EXPECT_TRUE(!under || under->kind != BarTileKind::entry) << "an entry under the footer at " << y;
    }
  }

  NavigationBarConfigurations confs;
  confs.backgroundColor = Color::fromArgb(0xFF102030);
  confs.hoverTextColor = Color::fromArgb(0xFFAA0000);
  const auto& base = core::lightColorScheme();
  auto scheme = navigationBarScheme(base, confs);
  EXPECT_EQ(scheme.surface, core::Color(0xFF102030));
  EXPECT_EQ(scheme.tertiary, core::Color(0xFFAA0000));
  EXPECT_EQ(scheme.onSurface, base.onSurface) << "a colour not set keeps the theme's";
  EXPECT_EQ(scheme.inversePrimary, base.inversePrimary);
  EXPECT_EQ(scheme.primary, base.primary);
}

// A vertical bar's entries scroll between the header and the footer, from their first to their last; the tile
// under the pointer is lit; nested tiles keep an inner margin of 4 a level on both sides while the bar is wide; and
// another module's hide makes the bar 0 wide until its show brings back the width it had.
TEST(NavigationBarDrawing, AVerticalBarsEntriesScrollTheTileUnderThePointerIsLitAndTheBarHides) {
  NavigationBar b;
  b.id = Tsid(1);
  b.confs.type = NavigationBarType::verticalLeft;
  std::vector<NavigationEntry> many;
  for (int i = 0; i < 30; ++i) many.push_back(item(100 + i, std::nullopt));
  auto dto = NavigationBarConverter::convertToDto(NavigationContent(b, many).tree(), {}, b);
  auto ids = [](const BarPage& page) {
    std::vector<std::int64_t> out;
    for (const auto& t : page.tiles)
      if (t.kind == BarTileKind::entry) out.push_back(t.id->toLong());
    return out;
  };
  BarViewState state;
  auto page = layoutBarPage(dto, 600, 900, state);
  const PreviewRect area = page.entriesArea;
  ASSERT_GT(area.height, 0);
  EXPECT_GT(page.entriesHeight, area.height);
  EXPECT_EQ(ids(page).front(), 100);
  EXPECT_LT(ids(page).back(), 129);
  struct Scroll {
    const char* what;
    double by;
    std::int64_t first, last;  // 0: not checked
  } scrolls[] = {
      {"up at the top stays", -500, 100, 0},
      {"one tile down", kTileHeight + 4, 101, 0},
      {"far down stops at the last", 1e6, 0, 129},
      {"back up past the top", -1e6, 100, 0},
  };
  for (const auto& sc : scrolls) {
    SCOPED_TRACE(sc.what);
    state = scrolledBy(state, page, sc.by);
    page = layoutBarPage(dto, 600, 900, state);
    ASSERT_FALSE(ids(page).empty());
    if (sc.first) EXPECT_EQ(ids(page).front(), sc.first);
    if (sc.last) {
      EXPECT_EQ(ids(page).back(), sc.last);
      const auto last = std::find_if(page.tiles.rbegin(), page.tiles.rend(),
                                     [](const BarTile& t) { return t.kind == BarTileKind::entry; });
      EXPECT_NEAR(last->rect.y + kTileHeight, area.y + area.height, 1e-9) << "the last one ends at the footer";
    }
    EXPECT_GE(state.scroll, 0);
    EXPECT_LE(state.scroll, page.entriesHeight - area.height);
  }
  // The pointer over an entry and over the logout lights them, one at a time; off every tile nothing.
  const BarTile first = *std::find_if(page.tiles.begin(), page.tiles.end(),
                                      [](const BarTile& t) { return t.kind == BarTileKind::entry; });
  state = hoveredAt(state, page, first.rect.x + 5, first.rect.y + 5);
  page = layoutBarPage(dto, 600, 900, state);
  auto lit = [](const BarPage& p) {
    std::vector<std::pair<BarTileKind, std::optional<Tsid>>> out;
    for (const auto& t : p.tiles)
      if (t.hovered) out.emplace_back(t.kind, t.id);
    return out;
  };
  using Lit = std::vector<std::pair<BarTileKind, std::optional<Tsid>>>;
  EXPECT_EQ(lit(page), (Lit{{BarTileKind::entry, first.id}}));
  const BarTile logout = *std::find_if(page.tiles.begin(), page.tiles.end(),
                                       [](const BarTile& t) { return t.kind == BarTileKind::logout; });
  state = hoveredAt(state, page, logout.rect.x + 5, logout.rect.y + 5);
  EXPECT_EQ(lit(layoutBarPage(dto, 600, 900, state)), (Lit{{BarTileKind::logout, std::nullopt}}));
  state = hoveredAt(state, page, 500, 500);
  EXPECT_TRUE(lit(layoutBarPage(dto, 600, 900, state)).empty());

  // Hidden: 0 wide, the page whole, no tiles; shown again as wide as before.
  state.extended = true;
  state.hidden = true;
  page = layoutBarPage(dto, 600, 900, state);
  EXPECT_EQ(page.bar.width, 0);
  EXPECT_EQ(page.body.width, 600);
  EXPECT_TRUE(page.tiles.empty());
  EXPECT_EQ(tileAt(page, 20, 200), nullptr);
  state.hidden = false;
  EXPECT_EQ(layoutBarPage(dto, 600, 900, state).bar.width, kBarExtendedWidth);

  // Two open submenus, one inside the other: wide, each level 4 further in on both sides, and each open tile's
  // ground as wide as its header; narrow, no margins.
  auto s = NavigationEntryType::submenu;
  NavigationContent nested(b, {item(10, std::nullopt, s), item(11, 10, s), item(12, 11)});
  auto tree = NavigationBarConverter::convertToDto(nested.tree(), {}, nested.bar());
  BarViewState open;
  open.open = {Tsid(10), Tsid(11)};
  for (bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "wide" : "narrow");
    open.extended = wide;
    const auto p = layoutBarPage(tree, 600, 900, open);
    std::map<std::int64_t, PreviewRect> at;
    for (const auto& t : p.tiles)
      if (t.id) at[t.id->toLong()] = t.rect;
    ASSERT_EQ(at.size(), 3u);
    const double margin = wide ? 4 : 0;
    for (std::int64_t id : {11, 12}) {
      EXPECT_DOUBLE_EQ(at[id].x, at[id - 1].x + margin) << id;
      EXPECT_DOUBLE_EQ(at[id].x + at[id].width, at[id - 1].x + at[id - 1].width - margin) << id;
    }
    ASSERT_EQ(p.expansions.size(), 2u);
    EXPECT_DOUBLE_EQ(p.expansions[0].rect.width, at[10].width);
    EXPECT_DOUBLE_EQ(p.expansions[1].rect.width, at[11].width);
    EXPECT_NEAR(p.expansions[1].rect.y + p.expansions[1].rect.height, at[12].y + kTileHeight + margin, 1e-9);
  }
}

// The bottom bar's list: a submenu destination opens its children above the bar (72 a row, the header included),
// rows walk into nested submenus and back, a plain row changes nothing, the cross closes it until a destination is
// chosen again, and a submenu without children opens none.
TEST(NavigationBarDrawing, TheBottomBarsListOpensForSubmenusWalksDownAndBackAndCloses) {
  using T = NavigationEntryType;
  NavigationBar b;
  b.id = Tsid(1);
  b.confs.type = NavigationBarType::horizontalBottom;
  NavigationContent content(b, {item(10, std::nullopt, T::entry, "A"), item(11, std::nullopt, T::submenu, "B"),
                                item(12, 11, T::entry, "C"), item(13, 11, T::submenu, "E"), item(14, 13, T::entry, "F"),
                                item(15, std::nullopt, T::submenu, "Empty")});
  auto dto = NavigationBarConverter::convertToDto(content.tree(), {}, content.bar());
  auto find = [](const BarPage& page, BarTileKind kind, std::optional<std::int64_t> id, bool inList) -> const BarTile* {
    for (const auto& t : page.tiles) {
      if (t.kind == kind && t.inList == inList && (!id || t.id == Tsid(*id))) return &t;
    }
    return nullptr;
  };
  auto rows = [](const BarPage& page) {
    std::vector<std::string> out;
    for (const auto& t : page.tiles) {
      if (t.inList) out.push_back(t.title);
    }
    return out;
  };
  BarViewState state;
  auto page = layoutBarPage(dto, 600, 1000, state);
  EXPECT_EQ(page.list.height, 0) << "A, an entry, is chosen at first";
  state = tapped(state, *find(page, BarTileKind::submenu, 11, false), dto);
  page = layoutBarPage(dto, 600, 1000, state);
  EXPECT_EQ(page.listTitle, "B");
  EXPECT_EQ(rows(page), (std::vector<std::string>{"C", "E"}));
  EXPECT_DOUBLE_EQ(page.list.height, 216);
  EXPECT_DOUBLE_EQ(page.list.y + page.list.height, page.bar.y);
  EXPECT_EQ(find(page, BarTileKind::listBack, std::nullopt, false), nullptr) << "no way back at the top";
  EXPECT_EQ(tapped(state, *find(page, BarTileKind::entry, 12, true), dto), state) << "a plain row changes nothing";
  state = tapped(state, *find(page, BarTileKind::submenu, 13, true), dto);
  page = layoutBarPage(dto, 600, 1000, state);
  EXPECT_EQ(page.listTitle, "E");
  EXPECT_EQ(rows(page), (std::vector<std::string>{"F"}));
  ASSERT_NE(find(page, BarTileKind::listBack, std::nullopt, false), nullptr);
  state = tapped(state, *find(page, BarTileKind::listBack, std::nullopt, false), dto);
  page = layoutBarPage(dto, 600, 1000, state);
  EXPECT_EQ(rows(page), (std::vector<std::string>{"C", "E"}));
  state = tapped(state, *find(page, BarTileKind::listClose, std::nullopt, false), dto);
  page = layoutBarPage(dto, 600, 1000, state);
  EXPECT_EQ(page.list.height, 0) << "closed";
  state = tapped(state, *find(page, BarTileKind::entry, 10, false), dto);
  state = tapped(state, *find(layoutBarPage(dto, 600, 1000, state), BarTileKind::submenu, 11, false), dto);
  EXPECT_EQ(layoutBarPage(dto, 600, 1000, state).listTitle, "B") << "open again once chosen again";
  // Walked down, then another destination and back: the list starts from its top again.
  state = tapped(state, *find(layoutBarPage(dto, 600, 1000, state), BarTileKind::submenu, 13, true), dto);
  state = tapped(state, *find(layoutBarPage(dto, 600, 1000, state), BarTileKind::submenu, 15, false), dto);
  EXPECT_EQ(layoutBarPage(dto, 600, 1000, state).list.height, 0) << "a submenu without children opens no list";
  state = tapped(state, *find(layoutBarPage(dto, 600, 1000, state), BarTileKind::submenu, 11, false), dto);
  EXPECT_EQ(layoutBarPage(dto, 600, 1000, state).listTitle, "B");
}

}  // namespace
}  // namespace veltra::apps_builder
