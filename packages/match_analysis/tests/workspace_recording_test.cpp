// Live tagging without a screen: the recording manager's gate, its commands against a scripted player, and the
// tags toolbar's digits and presses ending in cuts stored through the open project's container.

#include <gtest/gtest.h>

#include "veltra/match_analysis/project_management/tags_toolbar_model.h"
#include "veltra/match_analysis/testing/workspace_container.h"
#include "veltra/match_analysis/video_info.h"
#include "workspace_fixtures.h"

namespace veltra::match_analysis {
namespace {

using namespace std::chrono_literals;
namespace async = platform::async;

// A player whose position the test sets; seeks and plays land at once.
struct ScriptedPlayer final : RecordingPlayer {
  VideoValue current;
  bool reportsPosition = true;
  int seeks = 0;
  ScriptedPlayer(Duration length = 2s) {
    current.isInitialized = true;
    current.duration = length;
  }
  void at(Duration p) { current.position = p; }
  VideoValue value() const override { return current; }
  Future<std::optional<Duration>> position() override {
    return Future<std::optional<Duration>>::value(reportsPosition ? std::optional<Duration>(current.position)
                                                                  : std::nullopt);
  }
  Future<void> seekTo(Duration p) override {
    ++seeks;
    current.position = p;
    current.isCompleted = false;
    return Future<void>::value();
  }
  Future<void> play() override {
    current.isPlaying = true;
    return Future<void>::value();
  }
  Future<void> pause() override {
    current.isPlaying = false;
    return Future<void>::value();
  }
  void setVolume(double v) override { current.volume = v; }
};

// A player that ran to the end of its video and, asked to play again, begins from the video's start.
struct RestartingMedia final : MediaController {
  Microseconds at{0}, length{20s};
  bool completed = true;
  std::vector<Microseconds> seeks;
  bool isInitialized() const override { return true; }
  bool isCompleted() const override { return completed; }
  Microseconds position() const override { return at; }
  Microseconds duration() const override { return length; }
  Future<std::optional<Microseconds>> currentPosition() override {
    return Future<std::optional<Microseconds>>::value(at);
  }
  Future<void> seekTo(Microseconds p) override {
    seeks.push_back(p);
    at = p;
    return Future<void>::value();
  }
  std::uint64_t addListener(std::function<void()>) override { return 1; }
  void removeListener(std::uint64_t) override {}
};

using RecordingManager = async::testing::LoopFixture;

TEST_F(RecordingManager, OnlyAStopPassesDuringARecordingAndItsStartIsTheFloorForSeeks) {
  auto manager = VideoCutRecordingManager::create();
  auto player = std::make_shared<ScriptedPlayer>();
  std::vector<bool> heard;
  manager->addListener([&] { heard.push_back(manager->isRecording()); });
  auto cut = PlayableVideoCut::make(testing::cutDto({.id = 1, .start = 500ms, .end = 1500ms}));

  // At the cut's end, a start goes back to the cut's start and records from there.
  player->at(1500ms);
  auto start = std::make_shared<StartVideoCutRecording>(std::nullopt, cut, player, Tsid(7), std::nullopt);
  await(manager->executeCommand(start));
  EXPECT_EQ(start->startDuration(), std::optional<Duration>(500ms));
  EXPECT_EQ(player->seeks, 1);
  EXPECT_TRUE(player->current.isPlaying);
  EXPECT_TRUE(manager->isRecording());
  EXPECT_FALSE(manager->recordingVideoCutTagId()) << "started from the record control, without a tag";
  EXPECT_EQ(heard, (std::vector<bool>{true}));

  player->at(1200ms);
  EXPECT_EQ(manager->recordingDuration(*player), std::optional<Duration>(700ms));
  EXPECT_EQ(manager->allowedSeekTarget(100ms), Duration(500ms)) << "Shift+Left stops at the start";
  EXPECT_EQ(manager->allowedSeekTarget(900ms), Duration(900ms));

  // Neither a second start nor a predefined cut is taken while recording.
  auto second = std::make_shared<StartVideoCutRecording>(std::nullopt, cut, player, std::nullopt, std::nullopt);
  await(manager->executeCommand(second));
  EXPECT_FALSE(second->startDuration());
  auto predefined = std::make_shared<CreateVideoCutWithPredefinedTime>(player, 1s, 1s, RecordingTarget{}, std::nullopt,
                                                                       std::nullopt, std::nullopt, manager);
  await(manager->executeCommand(predefined));
  EXPECT_EQ(manager->lastCommand(), start);

  // A stop clears the selection and is heard twice: still recording, then ended.
  manager->setTeamAndPlayerSelection(Tsid(7), Tsid(8));
  heard.clear();
  auto stop = std::make_shared<StopVideoCutRecording>(start, RecordingTarget{}, player, manager);
  await(manager->executeCommand(stop));
  EXPECT_EQ(heard, (std::vector<bool>{true, false}));
  EXPECT_FALSE(manager->selectedTeamId());
  EXPECT_FALSE(manager->isRecording());
  EXPECT_FALSE(manager->recordingDuration(*player));
  EXPECT_THROW(manager->recordingStartDuration(), std::logic_error);
  EXPECT_EQ(manager->allowedSeekTarget(100ms), Duration(100ms));

  // A start without a position fails and leaves the manager idle.
  player->reportsPosition = false;
  auto failing = std::make_shared<StartVideoCutRecording>(std::nullopt, cut, player, std::nullopt, std::nullopt);
  auto result = manager->executeCommand(failing);
  loop.runUntil([&] { return result.isCompleted(); });
  EXPECT_TRUE(result.hasError());
  result.ignore();
  EXPECT_FALSE(manager->isRecording());
  EXPECT_FALSE(manager->isStopping());
}

TEST_F(RecordingManager, TheTeamChoiceFollowsPressesAndGoesWithEachCut) {
  auto manager = VideoCutRecordingManager::create();
  int heard = 0;
  manager->addListener([&] { ++heard; });
  struct Step {
    const char* what;
    std::function<void()> press;
    std::optional<Tsid> team;
    std::optional<Tsid> player;
  };
  std::vector<Step> steps = {
      {"a team", [&] { pressTeam(*manager, Tsid(1)); }, Tsid(1), std::nullopt},
      {"a player of the other team brings it along", [&] { pressPlayer(*manager, Tsid(2), Tsid(20)); }, Tsid(2), Tsid(20)},
      {"a team drops the player", [&] { pressTeam(*manager, Tsid(1)); }, Tsid(1), std::nullopt},
      {"the chosen team again clears", [&] { pressTeam(*manager, Tsid(1)); }, std::nullopt, std::nullopt},
      {"a player", [&] { pressPlayer(*manager, Tsid(1), Tsid(10)); }, Tsid(1), Tsid(10)},
      {"the chosen player again clears both", [&] { pressPlayer(*manager, Tsid(1), Tsid(10)); }, std::nullopt, std::nullopt},
  };
  for (const auto& s : steps) {
    s.press();
    EXPECT_EQ(manager->selectedTeamId(), s.team) << s.what;
    EXPECT_EQ(manager->selectedPlayerId(), s.player) << s.what;
  }
  EXPECT_EQ(heard, 6);

  // A predefined cut takes the choice when it is made; with no view left to take the cut, the choice stays.
  pressPlayer(*manager, Tsid(2), Tsid(20));
  auto player = std::make_shared<ScriptedPlayer>();
  player->at(1s);
  auto cut = std::make_shared<CreateVideoCutWithPredefinedTime>(player, 1s, 1s, RecordingTarget{}, std::nullopt,
                                                                manager->selectedTeamId(), manager->selectedPlayerId(),
                                                                manager);
  EXPECT_EQ(cut->teamId, std::optional<Tsid>(Tsid(2)));
  await(manager->executeCommand(cut));
  EXPECT_EQ(manager->selectedTeamId(), std::optional<Tsid>(Tsid(2)));
  EXPECT_EQ(manager->selectedPlayerId(), std::optional<Tsid>(Tsid(20)));
}

TEST_F(RecordingManager, ARowOfThreeHundredTagsAnswersNineDigits) {
  std::vector<testing::TreeShape> trees;
  for (int i = 0; i < 300; ++i) trees.push_back({1, {}, {testing::cutTag(1000 + i, 1, "t" + std::to_string(i), 1s, 1s)}});
  auto manager = VideoCutRecordingManager::create();
  auto player = std::make_shared<ScriptedPlayer>();
  CutDashboardTagsToolbarModel toolbar({player, manager, {}, RecordingTarget{}});
  std::vector<TagTrigger> triggers;
  toolbar.onTrigger = [&](const TagTrigger& t) { triggers.push_back(t); };
  toolbar.setHierarchy(testing::tagList(trees));
  ASSERT_EQ(toolbar.currentRowNodes().size(), 300u);
  EXPECT_EQ(CutDashboardTagsToolbarModel::shortcutNumberOf(8), std::optional<int>(9));
  EXPECT_FALSE(CutDashboardTagsToolbarModel::shortcutNumberOf(9));
  EXPECT_TRUE(toolbar.onDigit(9));
  ASSERT_EQ(triggers.size(), 1u);
  EXPECT_EQ(triggers[0].videoCutTagId, Tsid(1008));
  EXPECT_EQ(triggers[0].source, TagTriggerSource::shortcut);
  EXPECT_FALSE(toolbar.onDigit(0)) << "the roots are shown already";
  EXPECT_FALSE(toolbar.onDigit(10));
  loop.runUntilIdle();
}

// A project whose list holds a leaf with pre- and post-times, a recording leaf and a parent of two.
class WorkspaceTagging : public testing::WorkspaceContainer {
 protected:
  void SetUp() override {
    openWithTagList();
    async::Loop::Scope scope(host.loop);
    manager = VideoCutRecordingManager::create();
    toolbar = std::make_unique<CutDashboardTagsToolbarModel>(CutDashboardTagsToolbarModel::Dependencies{
        player, manager, [this] { return model().currentVideo(); }, RecordingTarget{bloc, {}}});
    toolbar->onTrigger = [this](const TagTrigger& t) { triggers.push_back(t); };
    toolbar->setHierarchy(model().hierarchy());
    created = bloc->stream().listen([this](const MAProjectManagementState& s) {
      const auto& notice = s.model.createdCut();
      if (notice && (!lastNotice || notice->serial != *lastNotice)) {
        lastNotice = notice->serial;
        if (auto fired = toolbar->onCutCreated(notice->videoCut)) notices.push_back(*fired);
      }
    });
  }
  void TearDown() override {
    {
      async::Loop::Scope scope(host.loop);
      created.cancel().ignore();
      toolbar.reset();
    }
    WorkspaceContainer::TearDown();
  }

  std::string rowNames() const {
    std::string out;
    for (const auto& n : toolbar->currentRowNodes()) out += (out.empty() ? "" : ",") + n->data.tag.displayName;
    return out;
  }
  void digit(int d) {
    async::Loop::Scope scope(host.loop);
    toolbar->onDigit(d);
  }
  VideoCutDto lastStored() { return storedCuts(project.id).back(); }

  std::shared_ptr<ScriptedPlayer> player = std::make_shared<ScriptedPlayer>(2s);
  std::shared_ptr<VideoCutRecordingManager> manager;
  std::unique_ptr<CutDashboardTagsToolbarModel> toolbar;
  std::vector<TagTrigger> triggers;
  std::vector<TagFiredNotice> notices;
  std::optional<std::uint64_t> lastNotice;
  async::StreamSubscription created;
};

TEST_F(WorkspaceTagging, DigitsFireRecordAndOpenRowsAndEveryCutIsStoredWithItsTimes) {
  ASSERT_EQ(rowNames(), "Goal,Press,Attack");
  Duration length = Duration(*file.assetData.durationMicros);

  // The predefined leaf: [p - pre, p + post], clamped to the file.
  struct Case {
    Duration at;
    Duration start;
    Duration end;
  };
  std::vector<Case> cases = {{1200ms, 200ms, 1700ms}, {400ms, 0ms, 900ms}, {length - 100ms, length - 1100ms, length}};
  for (const auto& k : cases) {
    auto before = model().videoCuts().size();
    player->at(k.at);
    digit(1);
    until([&] { return model().videoCuts().size() == before + 1; }, "the fired cut");
    auto stored = lastStored();
    EXPECT_EQ(stored.start, k.start) << "fired at " << k.at.count();
    EXPECT_EQ(stored.end, k.end) << "fired at " << k.at.count();
  }
  EXPECT_EQ(lastStored().name, "Match_Goal_00_2");
  ASSERT_EQ(notices.size(), 3u);
  EXPECT_EQ(notices[0].tagName, "Goal");
  EXPECT_EQ(notices[0].shortcutNumber, std::optional<int>(1));
  EXPECT_EQ(notices[0].position, Duration(1200ms));
  EXPECT_FALSE(model().message()) << "tag cuts are confirmed by the toast, not by a message";
  // Each firing: a press on the digit's button, then the confirmation on its root.
  EXPECT_EQ(triggers.back().phase, TagTriggerPhase::confirm);

  // The recording leaf: its digit starts, a second digit changes nothing, the stop segment ends it.
  player->at(300ms);
  digit(2);
  until([&] { return manager->isRecording(); }, "the recording");
  EXPECT_EQ(toolbar->recordingEmphasisOf(toolbar->roots()[0]), TagRecordingEmphasis::dimmed);
  EXPECT_EQ(toolbar->recordingEmphasisOf(toolbar->roots()[1]), TagRecordingEmphasis::recorded);
  player->at(900ms);
  digit(2);
  digit(1);  // a predefined tag does not fire during a recording
  player->at(1600ms);
  {
    async::Loop::Scope scope(host.loop);
    toolbar->pressRecordSegment(toolbar->roots()[1]);
  }
  until([&] { return model().videoCuts().size() == 4; }, "the recorded cut");
  EXPECT_FALSE(manager->isRecording());
  EXPECT_EQ(lastStored().start, Duration(300ms));
  EXPECT_EQ(lastStored().end, Duration(1600ms));
  EXPECT_EQ(lastStored().name, "Match_Press_00");
  EXPECT_EQ(notices.back().source, TagTriggerSource::recording);
  EXPECT_EQ(notices.back().position, Duration(1600ms)) << "a recording's toast shows the cut's end";

  // The parent's digit opens its row, a child's fires and the roots come back; 0 goes back by hand.
  digit(3);
  EXPECT_EQ(rowNames(), "Cross,Shot");
  digit(0);
  EXPECT_EQ(rowNames(), "Goal,Press,Attack");
  digit(3);
  player->at(1s);
  digit(1);
  EXPECT_EQ(rowNames(), "Goal,Press,Attack") << "the roots return at once";
  until([&] { return model().videoCuts().size() == 5; }, "the child's cut");
  EXPECT_EQ(lastStored().name, "Match_Cross_00");
  EXPECT_EQ(lastStored().start, Duration(800ms));
  EXPECT_EQ(lastStored().end, Duration(1300ms));
  EXPECT_EQ(triggers.back().videoCutTagId, toolbar->roots()[2]->data.id) << "the root of the fired tag pulses";
  digit(3);
  digit(7);
  EXPECT_EQ(rowNames(), "Cross,Shot") << "a digit beyond the row does nothing";
}

TEST_F(WorkspaceTagging, AStopBeforeItsStartStoresTheCoveredStretchAndTheSelectionGoesWithTheCut) {
  player->at(1500ms);
  {
    async::Loop::Scope scope(host.loop);
    manager->setTeamAndPlayerSelection(std::nullopt, std::nullopt);
  }
  digit(2);
  until([&] { return manager->isRecording(); }, "the recording");
  player->at(700ms);  // a seek back that did not go through the clamp
  {
    async::Loop::Scope scope(host.loop);
    toolbar->pressRecordSegment(toolbar->roots()[1]);
  }
  until([&] { return model().videoCuts().size() == 1; }, "the cut");
  EXPECT_EQ(lastStored().start, Duration(700ms));
  EXPECT_EQ(lastStored().end, Duration(1500ms));
}

TEST_F(WorkspaceTagging, TheRecordControlAndTheKeyboardIntentsOfThePlayer) {
  VideoPlayerControlsLogic controls(player, manager, [this] { return model().currentVideo(); }, RecordingTarget{bloc, {}});
  auto intent = [&](WorkspaceIntent i) {
    Future<void> done;
    {
      async::Loop::Scope scope(host.loop);
      done = controls.onIntent(i);
    }
    until([&] { return done.isCompleted(); }, "the intent's work");
    EXPECT_FALSE(done.hasError());
  };
  // The record times as typed: whole seconds make a cut around the position, anything else records.
  struct Case {
    std::string pre, post;
    bool records;
    Duration start, end;
  };
  std::vector<Case> cases = {{"abc", "2", true, 600ms, 1100ms},  {"-1", "1", true, 600ms, 1100ms},
                             {"0", "0", true, 600ms, 1100ms},    {"", "1", true, 600ms, 1100ms},
                             {"301", "0", false, 0ms, 1000ms},   {"1", "0", false, 0ms, 1000ms},
                             {"0", "2", false, 1000ms, 2000ms}};
  for (const auto& k : cases) {
    controls.preTimeText = k.pre;
    controls.postTimeText = k.post;
    auto before = model().videoCuts().size();
    player->at(k.records ? 600ms : 1000ms);
    intent(WorkspaceIntent::record);
    if (k.records) {
      until([&] { return manager->isRecording(); }, "the recording");
      player->at(1100ms);
      intent(WorkspaceIntent::record);
    }
    until([&] { return model().videoCuts().size() == before + 1; }, "the cut");
    EXPECT_EQ(lastStored().start, k.start) << k.pre << " / " << k.post;
    EXPECT_EQ(lastStored().end, k.end) << k.pre << " / " << k.post;
    EXPECT_FALSE(lastStored().videoCutTagId);
  }
  EXPECT_EQ(VideoPlayerControlsLogic::recordSeconds("301"), std::optional<std::int64_t>(300));
  EXPECT_FALSE(VideoPlayerControlsLogic::recordSeconds("1.5"));

  // Seeking back while recording stops at the recording's start; Ctrl+R then stops it.
  controls.preTimeText = "";
  player->at(1500ms);
  intent(WorkspaceIntent::record);
  until([&] { return manager->isRecording(); }, "the recording");
  intent(WorkspaceIntent::seekBackwardLarge);
  EXPECT_EQ(player->current.position, Duration(1500ms)) << "Shift+Left stops at the start";
  intent(WorkspaceIntent::seekForward);
  EXPECT_EQ(player->current.position, Duration(2500ms)) << "no clamp at the end";
  player->at(1800ms);
  intent(WorkspaceIntent::record);
  until([&] { return !manager->isRecording(); }, "the stop");
  intent(WorkspaceIntent::seekBackwardLarge);
  EXPECT_EQ(player->current.position, Duration(0)) << "outside a recording a seek goes down to 0";

  // Space: pause while playing; on a finished cut, back to its start and play.
  player->current.isPlaying = true;
  intent(WorkspaceIntent::togglePlay);
  EXPECT_FALSE(player->current.isPlaying);
  PlayVideoCut play;
  play.videoCutId = lastStored().id;
  send(play);
  until([&] { return asCut(model().currentVideo()) != nullptr; }, "the cut on the stage");
  player->at(model().currentVideo()->endPosition());
  intent(WorkspaceIntent::togglePlay);
  EXPECT_EQ(player->current.position, model().currentVideo()->startPosition());
  EXPECT_TRUE(player->current.isPlaying);
  // Played to the end of its video, the media may begin again from 0 when asked to play: it is brought back to
  // the cut's start.
  auto media = std::make_shared<RestartingMedia>();
  media->at = media->length;
  controls.media = media;
  player->current.isPlaying = false;
  player->at(model().currentVideo()->endPosition());
  intent(WorkspaceIntent::togglePlay);
  media->completed = false;
  media->at = 0s;
  const Duration cutStart = model().currentVideo()->startPosition();
  passTime(200ms);
  until([&] { return !media->seeks.empty(); }, "the seek back to the cut's start");
  EXPECT_EQ(media->seeks.front(), cutStart);
  controls.media = nullptr;

  // M: the first press turns the sound on at full volume, the next ones toggle around the last volume.
  player->current.volume = 0;
  intent(WorkspaceIntent::mute);
  EXPECT_EQ(player->current.volume, 1.0);
  player->current.volume = 0.4;
  intent(WorkspaceIntent::mute);
  EXPECT_EQ(player->current.volume, 0.0);
  intent(WorkspaceIntent::mute);
  EXPECT_EQ(player->current.volume, 0.4);
}

}  // namespace
}  // namespace veltra::match_analysis
