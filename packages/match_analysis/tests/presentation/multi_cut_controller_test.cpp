#include <gtest/gtest.h>

#include "presentation_fixture.h"

namespace veltra::match_analysis::presentation::testing {
namespace {

// A of 10 s and B of 4 s from file 1 (B holds 2 s on video 21 s), C of 5 s from file 2 (1280 x 720).
std::vector<CutSpec> threeCuts() {
  return {{1, 0, 1, 0s, 10s},
          {2, 1024, 1, 20s, 24s, {pauseAt(21, 21s, 23s), arrow(20)}},
          {3, 2048, 2, 5s, 10s, {arrow(30)}}};
}

struct ControllerTest : PresentationControllerFixture {
  ControllerTest() { files[2] = {60s, 1280, 720}; }
};

TEST_F(ControllerTest, GlobalPositionsMapOntoCutsWithPausesCountedAndRequestsClamped) {
  make(threeCuts());
  EXPECT_EQ(controller->value().duration, 1ms);  // nothing published before initialising
  await(controller->initialize());
  EXPECT_EQ(controller->duration(), 21s);
  EXPECT_EQ(controller->value().duration, 21s);
  EXPECT_EQ(currentId(), 1);
  // One player per file, whatever its cuts.
  EXPECT_EQ(opened[1].size(), 1u);
  EXPECT_EQ(opened[2].size(), 1u);

  struct Case {
    Microseconds asked, clamped;
    std::int64_t cut;
    Microseconds local;
  };
  for (auto c : std::vector<Case>{{-1s, 0s, 1, 0s},
                                  {0s, 0s, 1, 0s},
                                  {9999999us, 9999999us, 1, 9999999us},
                                  {10s, 10s, 2, 0s},
                                  {12s, 12s, 2, 2s},
                                  {16s, 16s, 3, 0s},
                                  {21s, 21s, 3, 5s},
                                  {22s, 21s, 3, 5s}}) {
    auto clamped = controller->clampPosition(c.asked);
    EXPECT_EQ(clamped, c.clamped) << c.asked.count();
    auto cut = controller->playableAtPosition(clamped);
    ASSERT_TRUE(cut) << c.asked.count();
    EXPECT_EQ(cut->id().toLong(), c.cut) << c.asked.count();
    EXPECT_EQ(controller->localPositionIn(clamped, cut), c.local) << c.asked.count();

    await(controller->seekTo(c.asked));
    EXPECT_EQ(controller->value().position, c.clamped) << c.asked.count();
    EXPECT_EQ(currentId(), c.cut) << c.asked.count();
  }
  // Seeks land on the video frames: 12 s is B's local 2 s, inside its pause: video 21 s; 16 s is C's in point.
  await(controller->seekTo(12s));
  EXPECT_EQ(player(1)->seeks.back(), 21s);
  await(controller->seekTo(16s));
  EXPECT_EQ(player(2)->seeks.back(), 5s);
  EXPECT_FALSE(controller->playableAtPosition(22s));
  EXPECT_FALSE(controller->playableAtPosition(-1us));
}

TEST_F(ControllerTest, PlaysCutAfterCutHoldingThePauseAndStopsAtTheTotal) {
  make(threeCuts());
  await(controller->initialize());
  await(controller->play());
  EXPECT_TRUE(controller->value().isPlaying);
  EXPECT_TRUE(player(1)->playing());
  EXPECT_EQ(layer->shown, std::vector<std::int64_t>{});  // A has no drawn annotations

  playUntil(10200ms);
  EXPECT_EQ(currentId(), 2);
  EXPECT_EQ(player(1)->seeks.back(), 20s);  // B starts from its in point
  EXPECT_EQ(layer->shown, std::vector<std::int64_t>{20});  // the pause is not drawn
  EXPECT_EQ(layer->resolutions.size(), 0u);   // same file size as the camera

  // During the pause the picture holds video 21 s while the global position runs on.
  playUntil(11300ms);
  auto heldAt = player(1)->position();
  auto before = controller->value().position;
  playUntil(12700ms);
  EXPECT_EQ(player(1)->position(), 21s);
  EXPECT_EQ(heldAt, 21s);
  EXPECT_GT(controller->value().position, before);
  EXPECT_TRUE(controller->value().isPlaying);
  EXPECT_FALSE(player(1)->playing());

  playUntil(13500ms);
  EXPECT_TRUE(player(1)->playing());  // after the pause the video goes on
  EXPECT_EQ(currentId(), 2);

  playUntil(16200ms);
  EXPECT_EQ(currentId(), 3);
  EXPECT_EQ(player(2)->seeks.back(), 5s);
  EXPECT_TRUE(player(2)->playing());
  EXPECT_FALSE(player(1)->playing());
  EXPECT_EQ(layer->shown, std::vector<std::int64_t>{30});
  ASSERT_EQ(layer->resolutions.size(), 1u);  // the layer follows the second file's size
  EXPECT_EQ(layer->resolution, (PresentationLayer::Resolution{1280, 720}));

  playUntil(30s);
  EXPECT_FALSE(controller->value().isPlaying);
  EXPECT_EQ(controller->value().position, 21s);
  EXPECT_EQ(controller->currentPosition(), 21s);
  EXPECT_EQ(currentId(), 3);
  EXPECT_FALSE(controller->positionUpdatesRunning());
  EXPECT_FALSE(player(2)->playing());
  EXPECT_TRUE(controller->isAtEnd());

  // Positions published while playing only grow.
  for (std::size_t i = 1; i < values.size(); ++i) {
    EXPECT_GE(values[i].position, values[i - 1].position) << i;
  }
  // Play at the end starts again from the first cut.
  await(controller->play());
  EXPECT_EQ(currentId(), 1);
  EXPECT_TRUE(controller->value().isPlaying);
  EXPECT_LT(controller->value().position, 1s);
  EXPECT_EQ(player(1)->seeks.back(), 0s);
}

TEST_F(ControllerTest, PositionTicksEveryHundredMillisecondsWhilePlayingAndNotAfterPause) {
  make(threeCuts());
  await(controller->play());
  values.clear();
  loop.advance(99ms);
  EXPECT_TRUE(values.empty());
  loop.advance(1ms);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values.back().position, 100ms);
  loop.advance(300ms);
  EXPECT_EQ(values.size(), 4u);
  EXPECT_EQ(values.back().position, 400ms);

  await(controller->pause());
  EXPECT_FALSE(controller->value().isPlaying);
  EXPECT_FALSE(controller->positionUpdatesRunning());
  EXPECT_FALSE(player(1)->playing());
  auto count = values.size();
  loop.advance(1s);
  EXPECT_EQ(values.size(), count);
  EXPECT_EQ(controller->currentPosition(), 400ms);
}

TEST_F(ControllerTest, AScrubBurstMovesTheValueAtOnceAndSeeksOnceAHundredMillisecondsAfterItsFirstScrub) {
  make(threeCuts());
  await(controller->initialize());
  await(controller->play());
  loop.advance(500ms);
  auto seeks1 = player(1)->seeks.size();
  auto seeks2 = player(2)->seeks.size();
  int replacements = layer->replacements;

  struct Step {
    Microseconds to;
    std::int64_t cut;
    bool swapsAnnotations;
  };
  std::vector<Step> burst{{3s, 1, false}, {4s, 1, false}, {12s, 2, true}, {17s, 3, true}, {18s, 3, false}};
  for (const auto& step : burst) {
    controller->scrub(step.to);
    EXPECT_EQ(controller->value().position, step.to);
    EXPECT_FALSE(controller->value().isPlaying);
    EXPECT_EQ(currentId(), step.cut);
    if (step.swapsAnnotations) ++replacements;
    EXPECT_EQ(layer->replacements, replacements) << step.to.count();
    loop.advance(19ms);
  }
  EXPECT_FALSE(player(1)->playing());
  EXPECT_EQ(player(1)->seeks.size(), seeks1 + 1);  // only the pause's realignment
  EXPECT_EQ(player(2)->seeks.size(), seeks2);
  loop.advance(5ms);  // 100 ms after the first scrub
  ASSERT_EQ(player(2)->seeks.size(), seeks2 + 1);
  EXPECT_EQ(player(2)->seeks.back(), 7s);  // C's local 2 s
  EXPECT_EQ(controller->value().position, 18s);
  loop.advance(500ms);
  EXPECT_EQ(player(2)->seeks.size(), seeks2 + 1);
  EXPECT_EQ(controller->value().position, 18s);  // the stopped clock does not pull the value back

  controller->scrub(19s);  // a new window
  loop.advance(99ms);
  EXPECT_EQ(player(2)->seeks.size(), seeks2 + 1);
  loop.advance(1ms);
  EXPECT_EQ(player(2)->seeks.back(), 8s);
  await(controller->play());
  EXPECT_TRUE(player(2)->playing());
  playUntil(19500ms);
  EXPECT_EQ(currentId(), 3);
}

TEST_F(ControllerTest, RemovingCutsKeepsThePlacePlayingOnWhereTheCurrentOneWent) {
  struct Case {
    const char* name;
    Microseconds playedTo;
    std::int64_t removed;
    Microseconds position;  // published after the removal
    std::int64_t current;
    Microseconds duration;
    bool playing;
  };
  for (auto c : std::vector<Case>{{"the current middle cut", 12s, 2, 10s, 3, 15s, true},
                                  {"the current last cut", 17s, 3, 10s, 2, 16s, true},
                                  {"a cut before the current", 17s, 1, 7s, 3, 11s, true},
                                  {"a cut after the current", 2s, 3, 2s, 1, 16s, true}}) {
    SCOPED_TRACE(c.name);
    opened.clear();
    values.clear();
    make(threeCuts());
    await(controller->play());
    playUntil(c.playedTo);
    auto removed = controller->playables()[static_cast<std::size_t>(c.removed - 1)];
    await(controller->removePlayable(removed));
    EXPECT_EQ(controller->value().duration, c.duration);
    EXPECT_EQ(controller->duration(), c.duration);
    EXPECT_EQ(currentId(), c.current);
    EXPECT_TRUE(controller->value().isPlaying == c.playing);
    EXPECT_FALSE(controller->hasPlaybackControllerFor(Tsid(c.removed)));
    if (c.removed != 3 || c.current != 2) {
      EXPECT_GE(controller->value().position, c.position);
      EXPECT_LT(controller->value().position, c.position + 200ms);
    } else {
      EXPECT_EQ(controller->value().position, c.position);
    }
    // The cut that plays on is the one whose player runs.
    auto now = controller->value().currentPlayable;
    auto runningFile = now->resourceIdentifier().toLong();
    EXPECT_TRUE(player(runningFile)->playing());
    // C's file goes with C.
    EXPECT_EQ(controller->videoPlayerCount(), c.removed == 3 ? 1u : 2u);
    if (c.removed == 3) {
      EXPECT_TRUE(player(2)->disposed);
    }
    controller->dispose();
  }
}

TEST_F(ControllerTest, RemovingTheOnlyCutLeavesAnEmptyStoppedController) {
  make({{1, 0, 1, 0s, 10s}});
  await(controller->play());
  playUntil(1s);
  await(controller->removePlayableAt(0));
  EXPECT_EQ(controller->value(), (MultiplePlayableAnnotatedControllerValue{false, 0s, 0s, nullptr}));
  EXPECT_TRUE(player(1)->disposed);
  // Indexes outside the list change nothing.
  make(threeCuts());
  await(controller->initialize());
  for (int bad : {-1, 3}) {
    await(controller->removePlayableAt(bad));
    EXPECT_EQ(controller->playables().size(), 3u);
    EXPECT_EQ(controller->duration(), 21s);
  }
}

TEST_F(ControllerTest, AReorderKeepsThePlaceInsideTheCurrentCutAndItsPlayers) {
  make(threeCuts());
  await(controller->play());
  playUntil(17500ms);  // C's local 1.5 s
  auto runningPlayer1 = player(1);
  auto runningPlayer2 = player(2);
  auto cController = controller->playbackControllerOf(controller->value().currentPlayable);
  auto local = controller->value().position - 16s;

  // C moves first: [C, A, B].
  auto a = std::static_pointer_cast<const PlayablePresentationVideoCut>(controller->playables()[0]);
  auto b = std::static_pointer_cast<const PlayablePresentationVideoCut>(controller->playables()[1]);
  auto c = std::static_pointer_cast<const PlayablePresentationVideoCut>(controller->playables()[2]);
  await(controller->setPlayablesPreservingPosition({a, b, c->copyWithTimelineOrder(-1024)}));
  EXPECT_EQ(controller->playables()[0]->id().toLong(), 3);
  EXPECT_EQ(currentId(), 3);
  EXPECT_TRUE(controller->value().isPlaying);
  auto expected = std::chrono::duration_cast<std::chrono::milliseconds>(local);
  EXPECT_GE(controller->value().position, Microseconds(expected));
  EXPECT_LT(controller->value().position, Microseconds(expected) + 150ms);
  EXPECT_EQ(controller->duration(), 21s);
  // Nothing was opened again; the cut's own controller stays.
  EXPECT_EQ(player(1), runningPlayer1);
  EXPECT_EQ(player(2), runningPlayer2);
  EXPECT_EQ(opened[1].size() + opened[2].size(), 2u);
  EXPECT_EQ(controller->playbackControllerOf(controller->value().currentPlayable), cController);
  EXPECT_TRUE(player(2)->playing());
  EXPECT_GE(player(2)->position(), 5s + expected);

  // A new list without the current cut starts from zero.
  await(controller->setPlayablesPreservingPosition({a, b}));
  EXPECT_EQ(currentId(), 1);
  EXPECT_LT(controller->value().position, 200ms);
  EXPECT_TRUE(player(2)->disposed);
  EXPECT_EQ(controller->videoPlayerCount(), 1u);
}

TEST_F(ControllerTest, CutsThatCannotPlayHereArePassedOverAndPlayingStopsWhenNoneFollows) {
  files[3] = {60s, 1920, 1080, true};  // a damaged file
  struct Case {
    const char* name;
    std::vector<CutSpec> cuts;
    std::vector<std::int64_t> playedFiles;
    std::pair<Microseconds, Microseconds> skipped;  // the stretch of the timeline never played
    Microseconds endsAt;
    bool playingAtEnd;
  };
  std::vector<Case> cases{
      {"a file not on the device in the middle",
       {{1, 0, 1, 0s, 2s}, {2, 1, 4, 0s, 3s, {}, false}, {3, 2, 2, 0s, 2s}},
       {1, 2},
       {2s, 5s},
       7s,
       false},
      {"a damaged file in the middle",
       {{1, 0, 1, 0s, 2s}, {2, 1, 3, 0s, 3s}, {3, 2, 2, 0s, 2s}},
       {1, 2},
       {2s, 5s},
       7s,
       false},
      {"nothing playable after the first",
       {{1, 0, 1, 0s, 2s}, {2, 1, 4, 0s, 3s, {}, false}},
       {1},
       {2s, 5s},
       2s,
       false},
      {"the first cut not on the device",
       {{1, 0, 4, 0s, 2s, {}, false}, {2, 1, 1, 0s, 3s}},
       {1},
       {0s, 2s},
       5s,
       false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    opened.clear();
    values.clear();
    make(c.cuts);
    await(controller->play());
    for (int i = 0; i < 2000 && (controller->value().isPlaying || i == 0); ++i) loop.advance(10ms);
    std::vector<std::int64_t> playedFiles;
    for (auto& [file, players] : opened) {
      for (auto& p : players) {
        if (p->plays > 0) playedFiles.push_back(file);
      }
    }
    EXPECT_EQ(playedFiles, c.playedFiles);
    for (const auto& v : values) {
      if (!v.isPlaying) continue;
      EXPECT_FALSE(v.position > c.skipped.first && v.position < c.skipped.second) << v.position.count();
    }
    EXPECT_EQ(controller->value().isPlaying, c.playingAtEnd);
    EXPECT_FALSE(controller->positionUpdatesRunning());
    if (c.endsAt == controller->duration()) {
      EXPECT_EQ(controller->value().position, c.endsAt);
    } else {
      EXPECT_GE(controller->value().position, c.endsAt);
    }
    controller->dispose();
  }
}

TEST_F(ControllerTest, PassingOverToACutWithoutAClockStartsNoPositionUpdates) {
  // No drawing layer yet: the next local cut becomes current and playing, but has no cut controller to read.
  make({{1, 0, 4, 0s, 2s, {}, false}, {2, 1, 1, 0s, 3s}}, false);
  await(controller->play());
  EXPECT_EQ(currentId(), 2);
  EXPECT_TRUE(controller->value().isPlaying);
  EXPECT_EQ(controller->value().position, 2s);
  EXPECT_FALSE(controller->positionUpdatesRunning());
}

TEST_F(ControllerTest, ASecondInitializeWaitsForTheFirstAndOpensNothingTwice) {
  holdFiles = {1};
  make(threeCuts());
  auto first = controller->initialize();
  auto second = controller->initialize();
  auto playing = controller->play();
  loop.runUntilIdle();
  EXPECT_FALSE(first.isCompleted());
  EXPECT_FALSE(second.isCompleted());
  EXPECT_FALSE(controller->isInitialized());
  held.at(1).complete(PresentationVideoPlayerPtr(pending.at(1)));
  await(first);
  await(second);
  await(playing);
  EXPECT_EQ(opened[1].size(), 1u);
  EXPECT_EQ(opened[2].size(), 1u);
  EXPECT_TRUE(controller->isInitialized());
  EXPECT_TRUE(controller->value().isPlaying);
}

TEST_F(ControllerTest, AStoredFirstPositionIsUsedOnlyWithinTheTotal) {
  for (auto [first, expected] : std::vector<std::pair<Microseconds, Microseconds>>{
           {12s, 12s}, {21s, 21s}, {-1s, 0s}, {22s, 0s}}) {
    make(threeCuts());
    await(controller->initialize(first));
    EXPECT_EQ(controller->value().position, expected) << first.count();
    EXPECT_EQ(controller->currentPosition(), expected) << first.count();
    controller->dispose();
  }
}

TEST_F(ControllerTest, AnnotationsFollowTheCurrentCutAndBadOnesAreLeftOut) {
  auto cuts = threeCuts();
  cuts[2].annotations = {arrow(30), arrow(31, "broken"), arrow(32)};
  make(cuts, false);
  await(controller->initialize());
  EXPECT_EQ(layer->replacements, 0);
  controller->setAnalysisGame(layer);
  loop.runUntilIdle();
  EXPECT_EQ(layer->viewOnlyCalls, 1);
  EXPECT_EQ(layer->replacements, 1);
  await(controller->seekTo(17s));
  EXPECT_EQ(layer->shown, (std::vector<std::int64_t>{30, 32}));
  EXPECT_EQ(controller->value().currentPlayableAnnotations().size(), 3u);
  int replacements = layer->replacements;
  await(controller->seekTo(19s));  // inside the same cut: no swap
  EXPECT_EQ(layer->replacements, replacements);

  // Annotations changed elsewhere: the map has none for A and C, a new one for B.
  auto b = controller->playables()[1];
  controller->updateAllPlayablesAnnotations({{b->videoCutId(), {arrow(25), pauseAt(26, 21s, 22s)}}});
  EXPECT_EQ(controller->duration(), 20s);  // B now holds 1 s instead of 2
  EXPECT_TRUE(controller->playables()[0]->annotations().empty());
  EXPECT_TRUE(controller->playables()[2]->annotations().empty());
  EXPECT_EQ(controller->value().duration, 20s);
  EXPECT_EQ(layer->shown, std::vector<std::int64_t>{});
  EXPECT_FALSE(controller->value().isPlaying);
}

TEST_F(ControllerTest, AddedCutsGoAtTheEndAndOpenOnlyNewFiles) {
  make({{1, 0, 1, 0s, 10s}});
  await(controller->initialize());
  files[5] = {60s, 640, 480, true};
  await(controller->addPlayables({makeCut({2, -5, 1, 20s, 24s}), makeCut({3, 1, 2, 0s, 5s})}));
  EXPECT_EQ(controller->playables()[1]->id().toLong(), 2);  // appended, not sorted
  EXPECT_EQ(opened[1].size(), 1u);
  EXPECT_EQ(opened[2].size(), 1u);
  EXPECT_EQ(controller->value().duration, 19s);
  EXPECT_EQ(currentId(), 1);
  // A file that will not open fails the call, and the total still counts the cut.
  auto failed = controller->addPlayables({makeCut({4, 2, 5, 0s, 1s})});
  loop.runUntilIdle();
  ASSERT_TRUE(failed.hasError());
  failed.ignore();
  EXPECT_EQ(controller->value().duration, 20s);
}

TEST_F(ControllerTest, APauseOnTheOutPointIsHeldBeforeTheNextCut) {
  make({{1, 0, 1, 0s, 4s, {pauseAt(11, 4s, 6s)}}, {2, 1, 2, 0s, 2s}});
  await(controller->initialize());
  ASSERT_EQ(controller->duration(), 8s);
  await(controller->play());
  playUntil(5s);
  EXPECT_EQ(currentId(), 1);
  EXPECT_EQ(player(1)->position(), 4s);
  playUntil(6100ms);
  EXPECT_EQ(currentId(), 2);
  EXPECT_TRUE(player(2)->playing());
}

TEST_F(ControllerTest, OddCutsStillPlayThroughToTheTotal) {
  struct Case {
    const char* name;
    std::vector<CutSpec> cuts;
    Microseconds total;
  };
  std::vector<Case> cases{
      {"a zero-length cut in the middle", {{1, 0, 1, 0s, 2s}, {2, 1, 1, 5s, 5s}, {3, 2, 2, 0s, 2s}}, 4s},
      {"a pause longer than its cut", {{1, 0, 1, 0s, 2s, {pauseAt(11, 1s, 6s)}}, {2, 1, 2, 0s, 1s}}, 8s},
      {"a zero-length cut last", {{1, 0, 1, 0s, 2s}, {2, 1, 2, 3s, 3s}}, 2s},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    opened.clear();
    values.clear();
    make(c.cuts);
    await(controller->initialize());
    EXPECT_EQ(controller->duration(), c.total);
    await(controller->play());
    for (int i = 0; i < 3000 && controller->value().isPlaying; ++i) loop.advance(10ms);
    EXPECT_FALSE(controller->value().isPlaying);
    EXPECT_EQ(controller->value().position, c.total);
    EXPECT_FALSE(controller->positionUpdatesRunning());
    for (std::size_t i = 1; i < values.size(); ++i) EXPECT_GE(values[i].position, values[i - 1].position) << i;
    controller->dispose();
  }
}

TEST(PresentationLogPositions, AreWrittenAsHoursMinutesSecondsAndMicroseconds) {
  EXPECT_EQ(formatLogPosition(12s), "0:00:12.000000");
  EXPECT_EQ(formatLogPosition(3723000004us), "1:02:03.000004");
}

TEST(PresentationVideoCutTest, AnswersItsVideoFileAndSharingFromItsCut) {
  auto a = makeCut({1, 0, 1, 0s, 2s});
  auto sameFile = makeCut({2, 1, 1, 5s, 9s});
  auto otherFile = makeCut({3, 2, 2, 0s, 2s});
  EXPECT_EQ(a->videoFileId().toLong(), 501);
  EXPECT_TRUE(a->sharesResource(*sameFile->playable()));
  EXPECT_FALSE(a->sharesResource(*otherFile->playable()));
  EXPECT_FALSE(a->sharesMetadata(*sameFile->playable()));
  EXPECT_TRUE(a->sharesMetadata(*a->copyPlayableWith(std::nullopt)));
}

TEST(PresentationCutOrderTest, OrdersByTimelineOrderThenByTheOlderEntry) {
  auto a = makeCut({5, 1024, 1, 0s, 1s});
  auto b = makeCut({3, 1024, 1, 0s, 1s});
  auto c = makeCut({9, 0, 1, 0s, 1s});
  std::vector<PlayableAnnotatedPtr> list{a, b, c};
  std::sort(list.begin(), list.end(), PresentationCutOrder{});
  EXPECT_EQ(list[0]->id().toLong(), 9);
  EXPECT_EQ(list[1]->id().toLong(), 3);
  EXPECT_EQ(list[2]->id().toLong(), 5);
}

}  // namespace
}  // namespace veltra::match_analysis::presentation::testing
