// The screens editor's values without a database: the predefined layouts as stored containers and rebuilt trees,
// the content built from a load (parents found through any order, loops cut), and the model's two copies: edits
// undone by hand, layout switches and their way back, discards of every screen and the saved mark; the top bar's
// shape by width and the padding and gap field's values.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <random>
#include <stdexcept>

#include "veltra/apps_builder/screens/screen_preview_layout.h"
#include "veltra/apps_builder/screens/screens_models.h"

namespace veltra::apps_builder {
namespace {

Screen screen(std::int64_t id, const std::string& name, bool main = false) {
  Screen s;
  s.id = Tsid(id);
  s.name = name;
  s.isMain = main;
  s.status = "ACTIVE";
  return s;
}

ScreenContainer container(std::int64_t id, std::int64_t screenId, std::optional<std::int64_t> parent,
                          ScreenContainerType type = ScreenContainerType::row, std::optional<std::int64_t> layout = {}) {
  ScreenContainer c;
  c.id = Tsid(id);
  c.screenId = Tsid(screenId);
  c.type = type;
  if (parent) c.associatedParentContainer = Tsid(*parent);
  c.meta.selectedPredefinedLayout = layout;
  return c;
}

Element element(std::int64_t id, std::int64_t containerId, std::optional<std::string> instance = "home") {
  Element e;
  e.id = Tsid(id);
  e.screenContainerId = Tsid(containerId);
  e.locatorInstanceName = std::move(instance);
  return e;
}

std::vector<std::int64_t> ids(const std::vector<Tsid>& list) {
  std::vector<std::int64_t> out;
  for (Tsid t : list) out.push_back(t.toLong());
  return out;
}

// A model as a fresh load makes it.
ScreensBlocModel loaded(const std::vector<Screen>& screens, const std::vector<ScreenContainer>& containers,
                        const std::vector<Element>& elements) {
  OrderedMap<Screen> s;
  for (const auto& x : screens) s.put(x.id, x);
  OrderedMap<ScreenContainer> c;
  for (const auto& x : containers) c.put(x.id, x);
  OrderedMap<Element> e;
  for (const auto& x : elements) e.put(x.screenContainerId, x);
  ScreensBlocModel m;
  m.screens = s;
  m.saved = EditorContent::build(e, c, s);
  m.draft = m.saved;
  if (auto main = m.mainScreen()) m.selectedScreenId = main->id;
  return m;
}

// The editor's map against a plain list through puts of new and existing keys, erasures and growth past a short
// scan and back: a copy taken before each step keeps what it held while the original and later copies are written.
TEST(EditorOrderedMap, CopiesKeepTheirEntriesThroughLaterWritesAndOrderIsKeptThroughReplacesAndErasures) {
  using Reference = std::vector<std::pair<Tsid, std::string>>;
  auto check = [](const OrderedMap<std::string>& map, const Reference& want, const std::string& where) {
    ASSERT_EQ(map.size(), want.size()) << where;
    EXPECT_EQ(map.empty(), want.empty()) << where;
    for (std::size_t i = 0; i < want.size(); ++i) {
      ASSERT_EQ(map.keys()[i], want[i].first) << where << ", place " << i;
      EXPECT_EQ(map.values()[i], want[i].second) << where << ", place " << i;
      ASSERT_NE(map.find(want[i].first), nullptr) << where;
      EXPECT_EQ(*map.find(want[i].first), want[i].second) << where;
      EXPECT_EQ(map.indexOf(want[i].first), std::optional<std::size_t>(i)) << where;
    }
  };
  OrderedMap<std::string> map;
  Reference reference;
  std::vector<std::pair<OrderedMap<std::string>, Reference>> copies;
  auto put = [&](std::int64_t key, const std::string& value) {
    auto at = std::find_if(reference.begin(), reference.end(), [&](const auto& e) { return e.first == Tsid(key); });
    if (at == reference.end()) {
      reference.emplace_back(Tsid(key), value);
    } else {
      at->second = value;
    }
    map.put(Tsid(key), value);
  };
  auto erase = [&](std::int64_t key) {
    std::erase_if(reference, [&](const auto& e) { return e.first == Tsid(key); });
    map.erase(Tsid(key));
  };
  for (int step = 0; step < 90; ++step) {
    copies.emplace_back(map, reference);
    std::int64_t key = (step * 7) % 23;
    if (step % 5 == 4) {
      erase(key);
    } else if (step % 3 == 2) {
      erase((step * 11) % 23);
      put(key, "again " + std::to_string(step));
    } else {
      put(key, "a value long enough to live outside the string " + std::to_string(step));
    }
    check(map, reference, "step " + std::to_string(step));
  }
  for (std::size_t i = 0; i < copies.size(); ++i) check(copies[i].first, copies[i].second, "copy " + std::to_string(i));
  EXPECT_EQ(map.find(Tsid(99)), nullptr);
  EXPECT_FALSE(map.indexOf(Tsid(99)));
  EXPECT_THROW((void)map.at(Tsid(99)), std::out_of_range);

  // Written through edit, a copy leaves the map it came from; equal maps need the same entries, not the same order.
  ASSERT_GT(map.size(), 8u);
  auto edited = map;
  *edited.edit(map.keys()[0]) = "edited";
  EXPECT_NE(map.at(map.keys()[0]), "edited");
  EXPECT_FALSE(edited == map);
  EXPECT_EQ(edited.edit(Tsid(99)), nullptr);
  OrderedMap<std::string> reversed;
  for (std::size_t i = map.size(); i-- > 0;) reversed.put(map.keys()[i], map.values()[i]);
  EXPECT_TRUE(reversed == map);
  EXPECT_TRUE(map == OrderedMap<std::string>(map));
  reversed.put(map.keys()[0], "other");
  EXPECT_FALSE(reversed == map);
  for (Tsid k : std::vector<Tsid>(map.keys())) map.erase(k);
  EXPECT_TRUE(map == OrderedMap<std::string>()) << "emptied by erasures equals never filled";
}

// A value as large as `Pad` bytes beside its text: runs of large values hold fewer entries, so the same steps cross
// more run edges.
template <std::size_t Pad>
struct Sized {
  std::string text;
  std::array<char, Pad> pad{};
  Sized() = default;
  Sized(std::string t) : text(std::move(t)) { pad.fill(static_cast<char>(text.size())); }
  Sized& operator+=(const std::string& more) {
    *this = Sized(text + more);
    return *this;
  }
  friend bool operator==(const Sized&, const Sized&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Sized& v) { return out << v.text; }
};

// Random puts, edits and erasures (at run edges too) against a plain list; every copy keeps what it held, and a
// copy that only had values replaced tells every position that may differ.
template <class V>
void checkManyEntriesAcrossRuns() {
  using Map = OrderedMap<V>;
  using Reference = std::vector<std::pair<Tsid, V>>;
  std::mt19937 random(7);
  Map map;
  Reference reference;
  std::vector<std::pair<Map, Reference>> copies;
  for (int step = 0; step < 1500; ++step) {
    Map before = map;
    Reference was = reference;
    std::int64_t key = static_cast<std::int64_t>(random() % 150);
    auto at = std::find_if(reference.begin(), reference.end(), [&](const auto& e) { return e.first == Tsid(key); });
    unsigned what = random() % 10;
    if (step % 97 == 3) {
      // Made again in one pass from the entries in order, with one key given twice and with no, too little, just
      // enough or spare room: later steps write it and its copies like any other.
      what = 10;
      const std::size_t room[] = {0, reference.size() / 2, reference.size(), reference.size() + 40};
      typename Map::Builder built(room[(step / 97) % 4]);
      for (const auto& [k, v] : reference) built.emplace(k, v);
      if (!reference.empty()) {
        auto& again = reference[static_cast<std::size_t>(key) % reference.size()];
        again.second = V(std::string("given twice ") + std::to_string(step));
        built.emplace(again.first, again.second);
      }
      map = std::move(built).done();
      EXPECT_EQ(map == before, reference.empty()) << "step " << step << ": the same entries but the one given twice";
    } else if (what < 2 && at != reference.end()) {
      reference.erase(at);
      map.erase(Tsid(key));
    } else if (what < 4 && at != reference.end()) {
      at->second += "+";
      *map.edit(Tsid(key)) += "+";
    } else {
      V value(std::string("value ") + std::to_string(step));
      if (at == reference.end()) {
        reference.emplace_back(Tsid(key), value);
      } else {
        at->second = value;
      }
      map.put(Tsid(key), value);
    }
    ASSERT_EQ(map.size(), reference.size());
    std::vector<V> values = map.values();
    for (std::size_t i = 0; i < reference.size(); ++i) {
      ASSERT_EQ(map.keys()[i], reference[i].first) << "step " << step;
      ASSERT_EQ(values[i], reference[i].second) << "step " << step;
      ASSERT_EQ(map.indexOf(reference[i].first), std::optional<std::size_t>(i));
    }
    EXPECT_EQ(map.sameKeys(before), map.keys() == before.keys());
    if (map.sameKeys(before)) {
      std::vector<bool> told(map.size(), false);
      map.forEachUnsharedPosition(before, [&](std::size_t i) { told[i] = true; });
      for (std::size_t i = 0; i < map.size(); ++i) {
        if (!(map.values()[i] == before.values()[i])) {
          EXPECT_TRUE(told[i]) << "step " << step << ", place " << i;
        }
      }
      // One entry written leaves the entries of other runs shared.
      if (what >= 2 && what < 4 && map.size() > 64) {
        EXPECT_LT(std::count(told.begin(), told.end(), true), static_cast<std::ptrdiff_t>(map.size())) << "step " << step;
      }
    }
    if (step % 50 == 0) copies.emplace_back(map, reference);
    ASSERT_EQ(before.size(), was.size());
    for (std::size_t i = 0; i < was.size(); ++i) ASSERT_EQ(before.values()[i], was[i].second) << "step " << step;
  }
  for (const auto& [copy, want] : copies) {
    ASSERT_EQ(copy.size(), want.size());
    std::size_t i = 0;
    for (const auto& value : copy.values()) EXPECT_EQ(value, want[i++].second);
  }
}

// Past one run of values, for small values and for values large enough to get shorter runs (down to the shortest).
TEST(EditorOrderedMap, ManyEntriesAcrossRunsKeepOrderAndCopiesAndTellWhatWasWritten) {
  checkManyEntriesAcrossRuns<std::string>();
  checkManyEntriesAcrossRuns<Sized<40>>();
  checkManyEntriesAcrossRuns<Sized<100>>();
  checkManyEntriesAcrossRuns<Sized<1000>>();
}

TEST(ScreenLayouts, EachLayoutBecomesItsContainersRootFirstThenDepthFirst) {
  struct Case {
    std::int64_t layout;
    std::vector<ScreenContainerType> types;
    std::vector<int> parents;  // index of the parent in the result, -1 for the root
  };
  using T = ScreenContainerType;
  std::vector<Case> cases{
      {0, {T::row}, {-1}},
      {1, {T::row, T::column, T::column}, {-1, 0, 0}},
      {2, {T::column, T::row, T::row}, {-1, 0, 0}},
      {3, {T::column, T::row, T::row, T::column, T::column}, {-1, 0, 0, 2, 2}},
  };
  for (const auto& c : cases) {
    auto rows = buildLayoutContainers(*predefinedLayout(c.layout), Tsid(77));
    ASSERT_EQ(rows.size(), c.types.size()) << "layout " << c.layout;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].type, c.types[i]) << "layout " << c.layout << " container " << i;
      EXPECT_EQ(rows[i].screenId, Tsid(77));
      if (c.parents[i] < 0) {
        EXPECT_FALSE(rows[i].associatedParentContainer);
        EXPECT_EQ(rows[i].meta.selectedPredefinedLayout, c.layout) << "only the root names its layout";
      } else {
        EXPECT_EQ(rows[i].associatedParentContainer, rows[static_cast<std::size_t>(c.parents[i])].id);
        EXPECT_FALSE(rows[i].meta.selectedPredefinedLayout);
      }
    }
  }
  EXPECT_FALSE(predefinedLayout(7)) << "only four layouts exist";
  EXPECT_FALSE(rootScreenContainerOf(Tsid(1), {}));
}

TEST(ScreenLayouts, ATreeRebuiltFromAScreenHasItsLayoutsShapeAndAnUnknownLayoutKeepsItsStoredTree) {
  auto rows = buildLayoutContainers(*predefinedLayout(3), Tsid(5));
  auto model = loaded({screen(5, "Home", true)}, rows, {});
  auto tree = model.getScreenPredefinedLayout(screen(5, "Home", true));
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->id, 3);
  ASSERT_EQ(tree->rootContainer.children.size(), 2u);
  EXPECT_EQ(tree->rootContainer.children[1].children.size(), 2u);
  EXPECT_EQ(tree->rootContainer.children[1].children[1].screenContainer->id, rows[4].id);

  // A root naming a layout this version does not know: its containers are still shown as stored.
  auto strange = rows;
  strange[0].meta.selectedPredefinedLayout = 7;
  auto kept = loaded({screen(5, "Home", true)}, strange, {}).getScreenPredefinedLayout(screen(5, "Home", true));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->id, -1);
  EXPECT_EQ(kept->rootContainer.children.size(), 2u);
}

TEST(EditorContent, TheBuildFindsEveryContainerBelowItsRootWhateverTheOrderAndCutsParentLoops) {
  // Read children before parents, a second screen interleaved, an orphan and a loop of two.
  std::vector<ScreenContainer> rows{
      container(14, 1, 12), container(20, 2, std::nullopt), container(13, 1, 11), container(12, 1, 10),
      container(11, 1, 10), container(10, 1, std::nullopt), container(30, 1, 99), container(40, 1, 41),
      container(41, 1, 40), container(21, 2, 20)};
  auto model = loaded({screen(1, "A", true), screen(2, "B"), screen(3, "Empty")}, rows, {element(500, 13)});
  EXPECT_EQ(ids(model.saved.screenContainersByScreen.at(Tsid(1))), (std::vector<std::int64_t>{10, 12, 14, 11, 13}))
      << "the earliest container whose parent is listed comes next; orphans and loops stay out";
  EXPECT_EQ(ids(model.saved.screenContainersByScreen.at(Tsid(2))), (std::vector<std::int64_t>{20, 21}));
  EXPECT_FALSE(model.saved.screenContainersByScreen.contains(Tsid(3)));
  auto content = model.saved.contentOf(Tsid(1));
  ASSERT_EQ(content.elements.size(), 1u);
  EXPECT_EQ(content.elements[0].element.id, Tsid(500));
  EXPECT_TRUE(model.saved.contentOf(Tsid(3)).containers.empty());
  EXPECT_EQ(model.saved.removeScreen(Tsid(3)), model.saved);
  auto emptied = model.saved.copyWith(std::nullopt, std::nullopt, OrderedMap<CellElement>{});
  EXPECT_TRUE(emptied.contentOf(Tsid(1)).elements.empty());
  EXPECT_EQ(emptied.contentOf(Tsid(1)).containers, content.containers) << "the fields not given are kept";
}

TEST(ScreensBlocModel, EditsUndoneByHandLayoutsSwitchedBackAndDiscardsLeaveNoChanges) {
  auto a = buildLayoutContainers(*predefinedLayout(1), Tsid(1));
  auto b = buildLayoutContainers(*predefinedLayout(2), Tsid(2));
  auto all = a;
  all.insert(all.end(), b.begin(), b.end());
  auto model = loaded({screen(1, "A", true), screen(2, "B")}, all, {element(600, a[1].id.toLong())});
  ASSERT_FALSE(model.hasChanges());

  // A divider moved and moved back.
  auto moved = a[1];
  moved.rect.leftPercentage = 0.25;
  auto edited = model.updateScreenContainers({moved});
  EXPECT_TRUE(edited.hasChanges());
  EXPECT_FALSE(edited.updateScreenContainers({a[1]}).hasChanges());

  // Another layout and back to the stored one: the stored containers and element return.
  auto replaced = model.replaceLayout(Tsid(1), buildLayoutContainers(*predefinedLayout(3), Tsid(1)));
  EXPECT_TRUE(replaced.hasChanges());
  EXPECT_TRUE(replaced.draft.contentOf(Tsid(1)).elements.empty());
  EXPECT_EQ(replaced.predefinedLayoutIdOf(screen(1, "A")), 3);
  EXPECT_EQ(replaced.savedPredefinedLayoutIdOf(screen(1, "A")), 1);
  EXPECT_FALSE(replaced.restoreSavedLayout(Tsid(1)).hasChanges());

  // Changes on two screens, one discard for both.
  auto both = replaced.removeElementFromScreenContainer(b[1]).updateScreenContainers({moved});
  both = both.addElementToScreenContainer(CellElement{element(601, b[2].id.toLong()), {}}, b[2]);
  EXPECT_TRUE(both.hasChanges());
  EXPECT_FALSE(both.discardChanges().hasChanges());
}

TEST(ScreensBlocModel, MarkingSavedSwapsPlacedArtifactsForTheirStoredRowsAndKeepsOtherScreensDrafts) {
  auto a = buildLayoutContainers(*predefinedLayout(1), Tsid(1));
  auto b = buildLayoutContainers(*predefinedLayout(0), Tsid(2));
  auto all = a;
  all.insert(all.end(), b.begin(), b.end());
  auto model = loaded({screen(1, "A", true), screen(2, "B")}, all, {});
  auto placed = CellElement{element(700, a[1].id.toLong(), std::nullopt), Tsid(9000)};
  auto other = CellElement{element(701, b[0].id.toLong()), {}};
  auto edited = model.addElementToScreenContainer(placed, a[1]).addElementToScreenContainer(other, b[0]);

  // What the save reports: the element stored with its reference, no coordinate.
  auto stored = placed;
  stored.element.artifactReferenceId = Tsid(8100);
  stored.artifactCoordinateId.reset();
  auto after = edited.markSaved(Tsid(1), ScreenContent{a, {stored}});
  EXPECT_EQ(after.draft.contentOf(Tsid(1)), after.saved.contentOf(Tsid(1)));
  EXPECT_EQ(after.draft.contentOf(Tsid(1)).elements.at(0), stored);
  EXPECT_TRUE(after.hasChanges()) << "the other screen's draft is kept";
  EXPECT_EQ(after.draft.contentOf(Tsid(2)).elements.at(0), other);
  EXPECT_FALSE(after.markSaved(Tsid(2), after.draft.contentOf(Tsid(2))).hasChanges());
}

TEST(ScreensBlocModel, ScreensAreAddedRenamedMadeMainAndDeletedWithTheMainSelectedAfterwards) {
  auto model = loaded({screen(1, "Home", true), screen(2, "Stats")}, {}, {});
  EXPECT_EQ(model.selectedScreenId, Tsid(1));
  auto added = model.addScreen(screen(3, "Squad"));
  EXPECT_EQ(added.selectedScreenId, Tsid(3));
  EXPECT_EQ(added.screenNames(), (std::vector<std::string>{"Home", "Stats", "Squad"}));
  auto renamed = added.renameScreen(screen(2, "Numbers"));
  EXPECT_EQ(renamed.screenNames(), (std::vector<std::string>{"Home", "Numbers", "Squad"})) << "renaming keeps the place";
  auto moved = renamed.setMainScreen(Tsid(2));
  EXPECT_EQ(moved.mainScreen()->id, Tsid(2));
  EXPECT_FALSE(moved.screens.at(Tsid(1)).isMain);
  auto deleted = moved.deleteScreen(screen(3, "Squad"));
  EXPECT_EQ(deleted.selectedScreenId, Tsid(2)) << "deleting the selected screen selects the main one";
  EXPECT_FALSE(deleted.screens.contains(Tsid(3)));

  auto mainGone = moved.deleteScreen(screen(2, "Numbers", true));
  EXPECT_EQ(mainGone.selectedScreenId, Tsid(1)) << "deleting the main screen never selects a screen that is gone";

  // Stored screens none of which is main: the first is the one shown.
  auto noMain = loaded({screen(4, "X"), screen(5, "Y")}, {}, {});
  EXPECT_EQ(noMain.selectedScreenId, Tsid(4));
  EXPECT_FALSE(loaded({}, {}, {}).selectedScreenId);
}

}  // namespace
}  // namespace veltra::apps_builder

namespace veltra::apps_builder {
namespace {

TEST(ScreensTopBar, ActionTextsGoBelow1200AndTheVisibilityMenuAtOrBelow800) {
  struct Case {
    int width;
    bool compact, visibility;
  } cases[] = {{1600, false, true}, {1200, false, true}, {1199, true, true},
               {801, true, true},   {800, true, false},  {0, true, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(screensTopBarShape(c.width), (ScreensTopBarShape{c.compact, c.visibility})) << c.width;
  }
}

TEST(ScreensLayoutPicker, ColumnsFollowTheOrientationAndCellsTheAvailableHeight) {
  EXPECT_EQ(layoutPickerColumns(true), 3);
  EXPECT_EQ(layoutPickerColumns(false), 2);
  struct Case {
    double height, cell;
  } cases[] = {{520, 50}, {910, 100}, {715, 75}, {1300, 150}, {300, 24}, {0, 24}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(layoutPickerCellHeight(c.height), c.cell) << c.height;
  EXPECT_EQ(layoutPickerCellHeight(std::nan("")), 50);
}

TEST(ScreensAppearanceField, TextsSliderPositionsAndTypedTextsBecomeValuesWithinTheRange) {
  struct Shown {
    double value;
    const char* text;
  } shown[] = {{0, "0"}, {12.9, "12"}, {100, "100"}, {7.999999, "7"}, {-0.0, "0"}};
  for (const auto& c : shown) EXPECT_EQ(appearance_field::textOf(c.value), c.text) << c.value;

  struct Slid {
    double position, value;
  } slid[] = {{0.4, 0}, {0.5, 1}, {49.5, 50}, {99.6, 100}, {100, 100}};
  for (const auto& c : slid) EXPECT_EQ(appearance_field::fromSlider(c.position), c.value) << c.position;

  struct Typed {
    const char* text;
    std::optional<double> value;
  } typed[] = {{"42", 42.0},       {"12.5", 12.5},        {" 7 ", 7.0},        {"150", 100.0},
               {"-3", 0.0},        {"1e400", 100.0},      {"", std::nullopt},  {"abc", std::nullopt},
               {"12px", std::nullopt}, {"0x10", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt}};
  for (const auto& c : typed) EXPECT_EQ(appearance_field::fromText(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace veltra::apps_builder
