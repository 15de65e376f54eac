// The asset library's state container over the real service: start-ups of the gallery, the chooser and the
// single-asset views, the selection rules, filters, view settings, the refreshed list and the refused events.

#include <gtest/gtest.h>

#include "veltra/assets_manager/assets_manager_bloc.h"
#include "veltra/assets_manager/testing/assets_test_window.h"

namespace veltra::assets_manager {
namespace {

using testing::AssetsTestWindow;
using testing::MediaFixtures;
namespace async = platform::async;
using Kind = AssetsManagerStateKind;

class AssetsBloc : public AssetsTestWindow {
 protected:
  AssetsBloc() {
    listener = platform::logging::LogHub::instance().addListener([this](const platform::logging::LogRecord& r) {
      if (r.loggerName == "Assets Manager Bloc") logged.push_back(r.message);
    });
  }
  ~AssetsBloc() override {
    platform::logging::LogHub::instance().removeListener(listener);
    for (auto& b : blocs) {
      async::Loop::Scope scope(host.loop);
      auto closing = b->close();
      host.loop.runUntil([&] { return closing.isCompleted(); }, std::chrono::seconds(5));
      closing.ignore();
    }
  }

  AssetsManagerBloc& make(AssetsManagerBloc::Options options) {
    async::Loop::Scope scope(host.loop);
    blocs.push_back(std::make_unique<AssetsManagerBloc>(std::move(options), assets));
    return *blocs.back();
  }
  template <class E, class... A>
  void send(AssetsManagerBloc& bloc, A&&... args) {
    {
      async::Loop::Scope scope(host.loop);
      bloc.add<E>(std::forward<A>(args)...);
    }
    settle(std::chrono::milliseconds(30));
  }
  void startUp(AssetsManagerBloc& bloc, bool single = false) {
    {
      async::Loop::Scope scope(host.loop);
      if (single) bloc.add<AssetIndividualInitializer>();
      else bloc.add<AssetsManagerInitializer>();
    }
    host.loop.runUntil([&] { return bloc.state().kind != Kind::initial; }, std::chrono::seconds(10));
    settle(std::chrono::milliseconds(20));
  }
  Asset imported(const std::string& kind, const std::string& name) {
    auto u = importOne(pick(MediaFixtures::get().path(kind), name));
    if (!u.newAsset) throw std::runtime_error("import failed");
    return *u.newAsset;
  }
  Tsid coordinateOf(const Asset& a) { return run([&] { return assets->getArtifactCoordinate(a.id); })->id; }
  std::vector<Tsid> ids(const std::vector<Asset>& list) {
    std::vector<Tsid> out;
    for (const auto& a : list) out.push_back(a.id);
    return out;
  }
  // A gallery state set directly, for the rules that depend only on the state.
  void put(AssetsManagerBloc& bloc, AssetsManagerState state) {
    async::Loop::Scope scope(host.loop);
    bloc.emit(std::move(state));
  }

  std::vector<std::unique_ptr<AssetsManagerBloc>> blocs;
  std::vector<std::string> logged;
  platform::logging::ListenerId listener = 0;
};

TEST_F(AssetsBloc, StartUpsListTheirTypesAndChooseOnlyWhatResolves) {
  Asset a = imported("png", "a.png");
  Asset b = imported("jpg", "b.jpg");
  Tsid coordinateA = coordinateOf(a);
  struct Case {
    std::string label;
    AssetsManagerBloc::Options options;
    Kind kind;
    std::vector<Tsid> listed;
    std::vector<Tsid> chosen;
  };
  AssetsManagerBloc::Options gallery;
  AssetsManagerBloc::Options chooser;
  chooser.choosing = true;
  chooser.selectionMode = AssetSelectionMode::single;
  chooser.preselected = std::vector<Tsid>{coordinateA, Tsid(424242)};
  AssetsManagerBloc::Options videosOnly;
  videosOnly.choosing = true;
  videosOnly.assetsTypes = {AssetType::video};
  std::vector<Case> cases{
      {"gallery", gallery, Kind::gallery, {b.id, a.id}, {}},
      {"chooser with a lost preselection", chooser, Kind::choosing, {b.id, a.id}, {a.id}},
      {"chooser of videos", videosOnly, Kind::choosing, {}, {}},
  };
  for (const auto& c : cases) {
    auto& bloc = make(c.options);
    startUp(bloc);
    const auto& s = bloc.state();
    EXPECT_EQ(s.kind, c.kind) << c.label;
    auto listed = ids(s.assetsList);
    std::sort(listed.begin(), listed.end());
    auto expected = c.listed;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected) << c.label;
    EXPECT_EQ(s.chosenAssets, c.chosen) << c.label;
    EXPECT_FALSE(s.assetsInfoModel.online) << c.label;
    EXPECT_EQ(s.assetsInfoModel.choosing, c.options.choosing) << c.label;
    EXPECT_EQ(s.viewMode, ViewMode::grid) << c.label;
    EXPECT_FALSE(s.message) << c.label;
  }
  // A second start-up only warns.
  auto& again = *blocs.front();
  auto before = again.state();
  logged.clear();
  send<AssetsManagerInitializer>(again);
  EXPECT_EQ(again.state(), before);
  EXPECT_EQ(logged, std::vector<std::string>{"Received initializer event in state different from initial or error"});
}

TEST_F(AssetsBloc, SingleAssetStartUpsFindTheirAssetOrSayAnErrorOccurred) {
  Asset a = imported("png", "one.png");
  Tsid coordinate = coordinateOf(a);
  struct Case {
    std::string label;
    std::optional<Tsid> coordinateId;
    core::Locale locale;
    Kind kind;
    std::vector<Tsid> listed;
    std::string errorMessage;
  };
  std::vector<Case> cases{
      {"found", coordinate, core::Locale("en", "GB"), Kind::gallery, {a.id}, ""},
      {"not found", Tsid(777), core::Locale("en", "GB"), Kind::gallery, {}, ""},
      {"no coordinate", std::nullopt, core::Locale("en", "GB"), Kind::error, {}, "An error occurred"},
      {"no coordinate, Portuguese", std::nullopt, core::Locale("pt", "PT"), Kind::error, {}, "Ocorreu um erro"},
  };
  for (const auto& c : cases) {
    AssetsManagerBloc::Options o;
    o.coordinateId = c.coordinateId;
    o.locale = c.locale;
    auto& bloc = make(o);
    startUp(bloc, true);
    EXPECT_EQ(bloc.state().kind, c.kind) << c.label;
    EXPECT_EQ(ids(bloc.state().assetsList), c.listed) << c.label;
    EXPECT_EQ(bloc.state().errorMessage, c.errorMessage) << c.label;
    if (c.kind == Kind::error) {
      // Events of a working container are refused in the error state; a retry runs the start-up again.
      logged.clear();
      send<UpdateSearchText>(bloc, "x");
      EXPECT_EQ(logged, std::vector<std::string>{"Received event in wrong state - Update Search Text"});
      send<RetryInitialization>(bloc, false);
      EXPECT_EQ(bloc.state().kind, Kind::error) << c.label;
    }
  }
}

TEST_F(AssetsBloc, SelectionFollowsItsModeAndKeepsTheOrderOfAdding) {
  const Tsid one(1), two(2), three(3);
  struct Case {
    std::string label;
    AssetSelectionMode mode;
    std::vector<Tsid> before;
    Tsid id;
    std::optional<bool> isSelected;
    std::vector<Tsid> after;
  };
  auto single = AssetSelectionMode::single;
  auto multiple = AssetSelectionMode::multiple;
  std::vector<Case> cases{
      {"multiple: select adds at the end", multiple, {two}, one, true, {two, one}},
      {"multiple: select of a chosen one keeps it once", multiple, {one, two}, one, true, {one, two}},
      {"multiple: unselect removes", multiple, {one, two}, one, false, {two}},
      {"multiple: unselect of an unchosen one adds it", multiple, {two}, one, false, {two, one}},
      {"multiple: toggle removes", multiple, {one, two, three}, two, std::nullopt, {one, three}},
      {"multiple: toggle adds", multiple, {one}, three, std::nullopt, {one, three}},
      {"single: select replaces", single, {one}, two, true, {two}},
      {"single: select of the chosen one unchooses it", single, {one}, one, true, {}},
      {"single: toggle of the chosen one unchooses it", single, {one}, one, std::nullopt, {}},
      {"single: unselect of an unchosen one changes nothing", single, {one}, two, false, {one}},
      {"single: unselect of the chosen one removes it", single, {one}, one, false, {}},
  };
  for (const auto& c : cases) {
    AssetsManagerBloc::Options o;
    o.selectionMode = c.mode;
    auto& bloc = make(o);
    AssetsInfoModel info;
    info.assetsTypes = o.assetsTypes;
    info.selectionMode = c.mode;
    for (Kind kind : {Kind::gallery, Kind::choosing, Kind::importing}) {
      auto s = AssetsManagerState::gallery(info, {}, c.before, std::nullopt, "", ViewMode::grid);
      s.kind = kind;
      put(bloc, s);
      send<AddOrRemoveReferenceToChosenAssets>(bloc, c.id, c.isSelected);
      EXPECT_EQ(bloc.state().chosenAssets, c.after) << c.label << " " << bloc.state().typeName();
      EXPECT_EQ(bloc.state().kind, kind) << c.label;
    }
  }
  // Select all and empty selection, and their refusal while loading.
  auto& bloc = *blocs.front();
  auto gallery = AssetsManagerState::gallery({}, {}, {one}, std::nullopt, "", ViewMode::grid);
  put(bloc, gallery);
  send<SelectAll>(bloc, std::vector<Tsid>{three, one, two});
  EXPECT_EQ(bloc.state().chosenAssets, (std::vector<Tsid>{three, one, two}));
  send<EmptySelection>(bloc);
  EXPECT_TRUE(bloc.state().chosenAssets.empty());
  auto loading = gallery;
  loading.kind = Kind::loading;
  put(bloc, loading);
  logged.clear();
  send<SelectAll>(bloc, std::vector<Tsid>{two});
  send<EmptySelection>(bloc);
  send<AddOrRemoveReferenceToChosenAssets>(bloc, two, true);
  EXPECT_EQ(bloc.state().chosenAssets, std::vector<Tsid>{one});
  EXPECT_EQ(logged, (std::vector<std::string>{"Received event in wrong state - Select All",
                                              "Received event in wrong state - Empty Selection",
                                              "Received event in wrong state - Add or Remove Reference To Chosen Assets "}));
}

TEST_F(AssetsBloc, FiltersChangeFieldByFieldAndAllClearedMeansNone) {
  auto& bloc = make({});
  put(bloc, AssetsManagerState::gallery({}, {}, {}, std::nullopt, "", ViewMode::grid));
  ChangeFilter byType;
  byType.type = core::Wrapped<AssetType>(AssetType::video);
  send<ChangeFilter>(bloc, byType);
  ChangeFilter byOrder;
  byOrder.orderBy = core::Wrapped<OrderBy>(OrderBy::nameDesc);
  send<ChangeFilter>(bloc, byOrder);
  ASSERT_TRUE(bloc.state().filter);
  EXPECT_EQ(bloc.state().filter->type, AssetType::video);
  EXPECT_EQ(bloc.state().filter->orderBy, OrderBy::nameDesc);
  ChangeFilter clearType;
  clearType.type = core::Wrapped<AssetType>();
  send<ChangeFilter>(bloc, clearType);
  ASSERT_TRUE(bloc.state().filter);
  EXPECT_FALSE(bloc.state().filter->type);
  ChangeFilter clearAll;
  clearAll.orderBy = core::Wrapped<OrderBy>();
  clearAll.authors = core::Wrapped<std::vector<std::string>>();
  send<ChangeFilter>(bloc, clearAll);
  EXPECT_FALSE(bloc.state().filter);

  // The chooser has no filter and says so; the initial state changes nothing and says nothing.
  put(bloc, AssetsManagerState::choosing({}, {}, {}));
  logged.clear();
  send<ChangeFilter>(bloc, byType);
  EXPECT_FALSE(bloc.state().filterOfState());
  EXPECT_EQ(logged, std::vector<std::string>{"Received event in state different from gallery"});
}

TEST_F(AssetsBloc, ViewSettingsDuringATransferDropItsProgressAndGalleryCopiesDropTheirMessage) {
  auto& bloc = make({});
  auto loading = AssetsManagerState::gallery({}, {}, {Tsid(5)}, std::nullopt, "", ViewMode::grid);
  loading.kind = Kind::loading;
  loading.progress = 0.4;
  loading.loadingAssetId = Tsid(9);
  loading.message = Message{"kept", core::currentDateTime()};
  put(bloc, loading);
  send<UpdateViewMode>(bloc, ViewMode::list);
  EXPECT_EQ(bloc.state().kind, Kind::loading);
  EXPECT_EQ(bloc.state().viewMode, ViewMode::list);
  EXPECT_FALSE(bloc.state().progress);
  EXPECT_FALSE(bloc.state().loadingAssetId);
  EXPECT_EQ(bloc.state().message, loading.message);
  EXPECT_EQ(bloc.state().chosenAssets, std::vector<Tsid>{Tsid(5)});

  auto gallery = loading;
  gallery.kind = Kind::gallery;
  put(bloc, gallery);
  send<UpdateSearchText>(bloc, "crest");
  EXPECT_EQ(bloc.state().searchText, "crest");
  EXPECT_FALSE(bloc.state().message);

  // The initial state refuses both.
  put(bloc, AssetsManagerState::initial({}, {}));
  logged.clear();
  send<UpdateViewMode>(bloc, ViewMode::grid);
  send<UpdateSearchText>(bloc, "y");
  EXPECT_EQ(logged, (std::vector<std::string>{"Received event in wrong state - Update View Mode",
                                              "Received event in wrong state - Update Search Text"}));
  send<RetryInitialization>(bloc, true);
  EXPECT_EQ(logged.back(), "Received retry event in state different from error");
}

TEST_F(AssetsBloc, TheListFollowsTheTableAndKeepsOnlyTheContainersTypes) {
  AssetsManagerBloc::Options videos;
  videos.assetsTypes = {AssetType::video};
  auto& all = make({});
  auto& onlyVideos = make(videos);
  for (auto* b : {&all, &onlyVideos}) {
    startUp(*b);
    send<UpdateUI>(*b);
  }
  Asset a = imported("png", "late.png");
  host.loop.runUntil([&] { return !all.state().assetsList.empty(); }, std::chrono::seconds(10));
  settle(std::chrono::milliseconds(50));
  EXPECT_EQ(ids(all.state().assetsList), std::vector<Tsid>{a.id});
  EXPECT_TRUE(all.state().assetsInfoModel.owners.count(a.owner.id));
  EXPECT_TRUE(onlyVideos.state().assetsList.empty());
}

// A file imported from a chooser comes ticked: alone in a single choice, beside the others in a multiple one.
TEST_F(AssetsBloc, WhatAChooserImportsComesTicked) {
  Asset earlier = imported("png", "earlier.png");
  struct Case {
    const char* label;
    bool choosing;
    AssetSelectionMode mode;
    bool earlierStays;
    bool importedTicked;
    const char* kind;  // a file of its own each time: the same content would be the asset already there
    const char* extension;
  };
  const Case cases[] = {{"single choice", true, AssetSelectionMode::single, false, true, "jpg", ".jpg"},
                        {"multiple choice", true, AssetSelectionMode::multiple, true, true, "svg", ".svg"}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    AssetsManagerBloc::Options options;
    options.choosing = c.choosing;
    options.selectionMode = c.mode;
    auto& bloc = make(options);
    startUp(bloc);
    // As the screens do: the import's progress is followed.
    send<ImportProgress>(bloc);
    send<AddOrRemoveReferenceToChosenAssets>(bloc, earlier.id, true);
    ASSERT_EQ(bloc.state().chosenAssets, std::vector<Tsid>{earlier.id});
    const std::string name = "picked-" + std::to_string(++n) + c.extension;
    send<ImportFiles>(bloc, std::vector<PickedFile>{pick(MediaFixtures::get().path(c.kind), name)});
    host.loop.runUntil([&] {
      for (const auto& a : bloc.state().assetsList)
        if (a.nameWithExtension() == name) return true;
      return false;
    }, std::chrono::seconds(20));
    settle(std::chrono::milliseconds(50));
    std::optional<Tsid> made;
    for (const auto& a : bloc.state().assetsList)
      if (a.nameWithExtension() == name) made = a.id;
    ASSERT_TRUE(made);
    const auto& chosen = bloc.state().chosenAssets;
    EXPECT_EQ(std::count(chosen.begin(), chosen.end(), *made), c.importedTicked ? 1 : 0);
    EXPECT_EQ(std::count(chosen.begin(), chosen.end(), earlier.id), c.earlierStays ? 1 : 0);
    // The service's import progress goes to one listener: this bloc gives it up for the next.
    async::Loop::Scope scope(host.loop);
    auto closing = bloc.close();
    host.loop.runUntil([&] { return closing.isCompleted(); }, std::chrono::seconds(5));
    closing.ignore();
  }
}

TEST(AssetsStateEquality, OwnersAreNotPartOfAStateAndEachKindComparesItsOwnFields) {
  AssetsInfoModel info;
  auto withOwner = info.addOwner(Owner{Tsid(3), "Rui", std::string("Lopes")});
  EXPECT_EQ(info, withOwner);
  EXPECT_EQ(withOwner.owners.size(), 1u);
  auto a = AssetsManagerState::gallery(info, {}, {}, std::nullopt, "", ViewMode::grid);
  auto b = AssetsManagerState::gallery(withOwner, {}, {}, std::nullopt, "", ViewMode::grid);
  EXPECT_EQ(a, b);

  struct Case {
    std::string label;
    Kind kind;
    std::function<void(AssetsManagerState&)> change;
    bool equal;
  };
  std::vector<Case> cases{
      {"initial ignores the list", Kind::initial, [](auto& s) { s.assetsList.push_back(Asset{}); }, true},
      {"initial sees the search", Kind::initial, [](auto& s) { s.searchText = "q"; }, false},
      {"loading ignores the selection", Kind::loading, [](auto& s) { s.chosenAssets = {Tsid(1)}; }, true},
      {"loading sees the progress", Kind::loading, [](auto& s) { s.progress = 0.5; }, false},
      {"gallery sees the selection", Kind::gallery, [](auto& s) { s.chosenAssets = {Tsid(1)}; }, false},
      {"gallery ignores progress", Kind::gallery, [](auto& s) { s.progress = 0.5; }, true},
      {"chooser sees the import entries", Kind::choosing,
       [](auto& s) { s.assetsImport = std::vector<AssetsImport>{AssetsImport::forFile("x.png")}; }, false},
      {"error sees only its failure", Kind::error, [](auto& s) { s.searchText = "q"; }, true},
      {"error sees its message", Kind::error, [](auto& s) { s.errorMessage = "other"; }, false},
      {"a message raised again is new", Kind::gallery,
       [](auto& s) { s.message = Message{"same", core::DateTime(std::chrono::milliseconds(2))}; }, false},
  };
  for (const auto& c : cases) {
    auto left = AssetsManagerState::gallery(info, {}, {}, std::nullopt, "", ViewMode::grid);
    left.kind = c.kind;
    if (c.kind == Kind::gallery) left.message = Message{"same", core::DateTime(std::chrono::milliseconds(1))};
    auto right = left;
    c.change(right);
    EXPECT_EQ(left == right, c.equal) << c.label;
  }
}

}  // namespace
}  // namespace veltra::assets_manager
