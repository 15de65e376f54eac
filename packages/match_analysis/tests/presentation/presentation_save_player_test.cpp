// The saved-presentation player's container on a real encrypted file: a save read by its coordinate with its cuts in
// timeline order and their pauses, the host's description setting handed back at every toggle, and the inputs that
// must end in "unable to load" (or in a cut left without its video) instead of a player that never loads.

#include <gtest/gtest.h>

#include <thread>

#include "presentation_save_player/playable_presentation_save_video_cut.h"
#include "presentation_save_player/presentation_save_player_bloc.h"
#include "veltra/match_analysis/testing/function_ref.h"
#include "veltra/match_analysis/testing/match_analysis_test_window.h"

namespace veltra::match_analysis::presentation {
namespace {

using namespace std::chrono_literals;
using platform::async::Completer;
using platform::async::Loop;
namespace p = persistence;
using Stage = PresentationSavePlayerStage;

class SavePlayer : public match_analysis::testing::MatchAnalysisTestWindow {
 protected:
  SavePlayer() {
    project = newProject("Derby");
    auto file = newVideo(project.id, importedAsset());
    // Of a 2 s file, stored in the order third, first, second; the second has a pause of 1 s and an arrow.
    auto first = newCut(project.id, file.id, 0s, 1s, {}, {}, "first");
    auto second = newCut(project.id, file.id, 0s, 2s, {}, {}, "second");
    auto third = newCut(project.id, file.id, 1s, 2s, {}, {}, "third");
    annotation(second.id, 0, p::AnnotationType::pause, 500ms, 1500ms);
    annotation(second.id, 1, p::AnnotationType::arrow, 0ms, 2000ms);
    auto presentation = run([&] { return ma->addPresentation(project.id); });
    run([&] {
      return ma->addVideoCutsToPresentation(presentation.id, {{third.id, 0}, {first.id, 1024}, {second.id, 2048}});
    });
    save = run([&] { return ma->createAggregatedSaveByProjectId(true, project.id, "Derby analysis"); });
    auto c = run([&] { return ma->getPresentationSaveCoordinateByArtifactId(save.id); });
    if (!c) throw std::runtime_error("a save without coordinate");
    coordinate = c->id;
  }
  ~SavePlayer() override { closeBloc(); }

  void closeBloc() {
    if (!bloc) return;
    Loop::Scope scope(host.loop);
    auto closing = bloc->close();
    pumpUntil([&] { return closing.isCompleted(); });
    subscription.cancel().ignore();
    bloc.reset();
  }
  void pumpUntil(match_analysis::testing::FunctionRef<bool()> done, bool advanceClock = false) {
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!done()) {
      bool ran = false;
      for (auto* w : all()) ran |= w->loop.runOnce();
      if (ran) continue;
      if (advanceClock) host.loop.advance(100ms);
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the player never got there";
      std::this_thread::yield();
    }
    for (auto* w : all()) w->loop.runUntilIdle();
  }
  // A new player asked to load the save of `which` with the host's setting; waits until it left loading.
  const PresentationSavePlayerState& load(Tsid which, std::optional<PresentationDynamicColumnMetadata> metadata = {},
                                          PresentationSavePlayerBloc::LocateAsset locate = {},
                                          std::shared_ptr<MatchAnalysisServicePrivate> service = nullptr,
                                          bool advanceClock = false) {
    closeBloc();
    states.clear();
    {
      Loop::Scope scope(host.loop);
      bloc = PresentationSavePlayerBloc::create(service ? service : ma, std::move(locate));
      subscription = bloc->stream().listen([this](PresentationSavePlayerState s) { states.push_back(std::move(s)); });
      LoadPresentationSave e;
      e.presentationSaveCoordinateId = which;
      e.metadata = metadata;
      bloc->send(e);
    }
    pumpUntil([&] { return bloc->state().stage != Stage::initial && bloc->state().stage != Stage::loading; },
              advanceClock);
    return bloc->state();
  }
  const PresentationSavePlayerState& toggle() {
    {
      Loop::Scope scope(host.loop);
      bloc->send(ToggleDescriptionVisibility{});
    }
    host.loop.runUntilIdle();
    return bloc->state();
  }
  // The same service, asked whether the user may view what they do not own.
  std::shared_ptr<MatchAnalysisServicePrivate> serviceWhereViewing(bool allowed) {
    auto deps = ma->dependencies();
    deps.mayView = [this, allowed](Tsid c) {
      asked.push_back(c);
      return Future<bool>::value(allowed);
    };
    return std::make_shared<MatchAnalysisServicePrivate>(std::move(deps));
  }

  MAProjectDto project;
  PresentationSaveDto save;
  Tsid coordinate;
  std::vector<Tsid> asked;
  std::shared_ptr<PresentationSavePlayerBloc> bloc;
  platform::async::StreamSubscription subscription;
  std::vector<PresentationSavePlayerState> states;
};

TEST_F(SavePlayer, ASaveLoadsItsCutsInTimelineOrderWithTheirPausesAndEachToggleHandsBackTheSetting) {
  const auto& loaded = load(coordinate, PresentationDynamicColumnMetadata{true});
  ASSERT_EQ(loaded.stage, Stage::loaded);
  const auto& model = *loaded.model;
  EXPECT_EQ(model.presentationSaveId(), save.id);
  EXPECT_EQ(model.presentationSave().name, "Derby analysis");
  ASSERT_EQ(model.presentationSaveVideoCuts().size(), 3u);
  std::vector<std::pair<Microseconds, Microseconds>> shown;
  for (const auto& c : model.presentationSaveVideoCuts()) {
    shown.emplace_back(c->startPosition(), c->duration());
    ASSERT_TRUE(c->assetLocation()) << "the imported file is on this device";
    EXPECT_TRUE(c->assetLocation()->availableLocally);
    EXPECT_EQ(c->name(), "");
  }
  EXPECT_EQ(shown, (std::vector<std::pair<Microseconds, Microseconds>>{{1s, 1s}, {0s, 1s}, {0s, 3s}}))
      << "in the presentation's order; the second cut plays 2 s and holds 1 s";
  const auto& second = model.presentationSaveVideoCuts()[2];
  EXPECT_EQ(second->pauseAnnotations().size(), 1u);
  EXPECT_EQ(second->gameAnnotations().size(), 1u);
  EXPECT_EQ(second->pausesHandler()->pauses().size(), 1u);
  EXPECT_TRUE(model.thumbnail()) << "made from the first cut's frame";
  EXPECT_TRUE(loaded.descriptionVisible());

  // Each toggle is a new state with the setting negated, as the host stores it.
  EXPECT_EQ(toggle().stage, Stage::dynamicColumnMetadataChanged);
  EXPECT_EQ(bloc->state().model->metadata()->toJson(), (nlohmann::json{{"show_description", false}}));
  EXPECT_FALSE(bloc->state().descriptionVisible());
  toggle();
  EXPECT_EQ(bloc->state().model->metadata()->toJson(), (nlohmann::json{{"show_description", true}}));
  EXPECT_EQ(states.back().stage, Stage::dynamicColumnMetadataChanged);

  // A host that stored no setting has the description hidden; the first toggle shows it.
  load(coordinate);
  EXPECT_FALSE(bloc->state().descriptionVisible());
  toggle();
  ASSERT_TRUE(bloc->state().model->metadata());
  EXPECT_TRUE(bloc->state().model->metadata()->showDescription);
}

TEST_F(SavePlayer, InputsThatCannotPlayEndTheLoadingAndASaveOfAnotherUserNeedsAViewPermission) {
  // A toggle before anything loaded changes nothing.
  {
    Loop::Scope scope(host.loop);
    bloc = PresentationSavePlayerBloc::create(ma);
    bloc->send(ToggleDescriptionVisibility{});
  }
  host.loop.runUntilIdle();
  EXPECT_EQ(bloc->state().stage, Stage::initial);

  EXPECT_EQ(load(Tsid(424242)).stage, Stage::unableToLoad) << "a coordinate without a save";

  // A failure other than the library's own while locating a file: the player says it cannot load.
  auto failing = [](Tsid) {
    return Future<std::optional<AssetLocation>>::failWith(std::runtime_error("the disk went away"));
  };
  EXPECT_EQ(load(coordinate, {}, failing).stage, Stage::unableToLoad);

  // A file still downloading after 3 s: its cut stays, without its video.
  Completer<std::optional<AssetLocation>> never;
  auto downloading = [&never](Tsid) { return never.future(); };
  const auto& slow = load(coordinate, {}, downloading, nullptr, true);
  ASSERT_EQ(slow.stage, Stage::loaded);
  ASSERT_EQ(slow.model->presentationSaveVideoCuts().size(), 3u);
  for (const auto& c : slow.model->presentationSaveVideoCuts()) EXPECT_FALSE(c->assetLocation());

  // Saved again: the first save is retired, and still plays where a document embeds it.
  run([&] { return ma->createAggregatedSaveByProjectId(true, project.id, "Derby analysis 2"); });
  ASSERT_FALSE(run([&] { return ma->getPresentationSaveByCoordinateId(coordinate); })) << "no longer live";
  EXPECT_EQ(load(coordinate).stage, Stage::loaded);

  // Another user: only with a view permission on the save's coordinate.
  user = Tsid(user.toLong() + 1);
  EXPECT_EQ(load(coordinate).stage, Stage::unableToLoad) << "nobody to ask: owners only";
  EXPECT_EQ(load(coordinate, {}, {}, serviceWhereViewing(false)).stage, Stage::unableToLoad);
  EXPECT_EQ(load(coordinate, {}, {}, serviceWhereViewing(true)).stage, Stage::loaded);
  EXPECT_EQ(asked, (std::vector<Tsid>{coordinate, coordinate}));
}

// The stored setting's own copies: a toggle negates it, a copy with nothing given keeps it, and each writes the one
// key back.
TEST(PresentationDynamicColumnMetadataCopies, ToggleNegatesCopyWithReplacesOrKeeps) {
  struct Case {
    bool stored;
    std::optional<bool> given;
    bool copied;
  };
  for (const auto& c : std::vector<Case>{{false, std::nullopt, false}, {true, std::nullopt, true},
                                         {false, true, true}, {true, false, false}}) {
    const PresentationDynamicColumnMetadata stored{c.stored};
    auto toggled = stored.toggleDescriptionVisibility();
    EXPECT_EQ(toggled.toJson(), (nlohmann::json{{"show_description", !c.stored}})) << c.stored;
    EXPECT_EQ(toggled.toggleDescriptionVisibility(), stored) << "twice: back to the stored setting";
    auto copy = stored.copyWith(c.given);
    EXPECT_EQ(copy.toJson(), (nlohmann::json{{"show_description", c.copied}})) << c.stored;
    EXPECT_EQ(PresentationDynamicColumnMetadata::fromJson(copy.toJson()), copy);
    EXPECT_EQ(stored.showDescription, c.stored) << "the original is left as it was";
  }
}

}  // namespace
}  // namespace veltra::match_analysis::presentation
