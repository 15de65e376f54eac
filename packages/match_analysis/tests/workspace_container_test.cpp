// The open project's state container on a real encrypted file through the match-analysis service: loading, cuts
// made by request and by synchronisation, playback and deletions, and what a media wait must not undo.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "veltra/authentication_controller/authentication_management_service.h"
#include "veltra/match_analysis/testing/workspace_container.h"
#include "veltra/persistence/database/daos/authentication_controller/permissions_dao.h"

namespace veltra::match_analysis {
namespace {

using namespace std::chrono_literals;
using testing::WorkspaceContainer;
namespace p = persistence;
namespace async = platform::async;

std::vector<WorkspaceStage> stages(const std::vector<MAProjectManagementState>& states) {
  std::vector<WorkspaceStage> out;
  for (const auto& s : states) out.push_back(s.stage);
  return out;
}

TEST_F(WorkspaceContainer, AProjectOpensWithItsFirstFileOnTheStageOrWithoutVideos) {
  auto empty = newProject("Empty");
  open(empty);
  until([&] { return state().stage != WorkspaceStage::initial; }, "the empty project loaded");
  EXPECT_EQ(stages(states), (std::vector<WorkspaceStage>{WorkspaceStage::initial, WorkspaceStage::noVideos}));
  {
    async::Loop::Scope scope(host.loop);
    bloc->close().ignore();
  }
  settle();
  states.clear();

  auto project = newProject("Derby");
  auto asset = importedAsset();
  auto first = newVideo(project.id, asset, "first half");
  newVideo(project.id, asset, "second half");
  newCut(project.id, first.id, 1s, 2s);
  open(project);
  until([&] { return state().stage == WorkspaceStage::playVideo; }, "the first video on the stage");
  EXPECT_EQ(stages(states), (std::vector<WorkspaceStage>{WorkspaceStage::initial, WorkspaceStage::noVideosSelected,
                                                         WorkspaceStage::playVideo}));
  EXPECT_TRUE(state().showVideosOnFirstPlayback);
  ASSERT_TRUE(model().currentVideo());
  EXPECT_EQ(model().currentVideo()->name(), "first half");
  ASSERT_TRUE(model().currentVideo()->assetLocation);
  EXPECT_TRUE(model().currentVideo()->assetLocation->availableLocally);
  EXPECT_EQ(model().playlist().videos().size(), 2u);
  EXPECT_EQ(model().playlist().videos()[1]->name(), "second half");
  EXPECT_EQ(model().videoCuts().size(), 1u);

  // Loading again changes nothing.
  auto count = states.size();
  send(LoadFirstVideo{});
  settle();
  EXPECT_EQ(states.size(), count);
}

TEST_F(WorkspaceContainer, ACutRecordedWhileAnotherFileDownloadsStaysInTheLibrary) {
  auto project = newProject();
  auto local = importedAsset("h264.mp4", "local.mp4");
  auto remote = importedAsset("h264.mov", "remote.mov");
  auto first = newVideo(project.id, local, "Match");
  auto second = newVideo(project.id, remote, "Other");
  open(project);
  until([&] { return state().stage == WorkspaceStage::playVideo; }, "the first video");

  media.held.insert(remote);
  PlayVideoFile play;
  play.videoFileId = second.id;
  send(play);
  until([&] { return media.waiting.count(remote) == 1; }, "the download to start");
  {
    async::Loop::Scope scope(host.loop);
    media.report(remote, 0.5);
  }
  settle();
  EXPECT_EQ(model().downloadProgressByVideoFileId().at(second.id), 0.5);

  send(cutAt(1s, 2s));
  until([&] { return model().videoCuts().size() == 1; }, "the cut in the library");
  EXPECT_EQ(cutNames(), (std::vector<std::string>{"Match_00"}));

  auto location = run([&] { return ma->getAssetLocation(remote, {}); });
  {
    async::Loop::Scope scope(host.loop);
    media.release(remote, location);
  }
  until([&] { return model().currentVideo() && model().currentVideo()->name() == "Other"; }, "the second video");
  EXPECT_EQ(cutNames(), (std::vector<std::string>{"Match_00"})) << "the cut made during the wait is still there";
  EXPECT_TRUE(model().downloadProgressByVideoFileId().empty());
  EXPECT_EQ(storedCuts(project.id).size(), 1u);
}

TEST_F(WorkspaceContainer, CutsGetTheFirstFreeNameAndBadTimesStoreNothing) {
  auto project = newProject();
  auto asset = importedAsset();
  auto file = newVideo(project.id, asset, "Game: 1*");
  open(project);
  until([&] { return state().stage == WorkspaceStage::playVideo; }, "the video");

  send(cutAt(0s, 1s));
  until([&] { return model().videoCuts().size() == 1; }, "the first cut");
  ASSERT_TRUE(model().message());
  EXPECT_EQ(model().message()->text, "Game__1__00 added to cuts library");
  EXPECT_EQ(model().message()->type, core::SnackBarType::success);
  ASSERT_TRUE(model().createdCut());
  // Two at once: the second does not take the name the first is being stored under.
  send(cutAt(0s, 1s));
  send(cutAt(0s, 1s));
  until([&] { return model().videoCuts().size() == 3; }, "two more cuts");
  // Either of the two may be stored first, so the list may hold them in either order.
  auto names = cutNames();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Game__1__00", "Game__1__00_1", "Game__1__00_2"}));

  // The first free number: after the middle one goes, the next cut takes its name.
  DeleteVideoCut remove;
  for (const auto& cut : model().videoCutsList())
    if (cut->name() == "Game__1__00_1") remove.videoCut = cut;
  ASSERT_TRUE(remove.videoCut);
  send(remove);
  until([&] { return model().videoCuts().size() == 2; }, "the deletion");
  send(cutAt(0s, 1s));
  until([&] { return model().videoCuts().size() == 3; }, "the cut after the deletion");
  EXPECT_EQ(cutNames().back(), "Game__1__00_1");

  SendVideoToCutLibrary whole;
  whole.videoFile = *model().videosFiles().find(file.id);
  send(whole);
  until([&] { return model().videoCuts().size() == 4; }, "the whole file as a cut");
  EXPECT_EQ(cutNames().back(), "Game__1__imported");
  EXPECT_EQ(model().videoCutsList().back()->videoCut.end, model().videosFiles().find(file.id)->get()->endPosition());

  // An end before the start is refused by the store and nothing is added.
  send(cutAt(2s, 1s));
  until([&] { return model().message() && model().message()->type == core::SnackBarType::error; }, "the refusal");
  EXPECT_EQ(model().message()->text, "Unable to create video cut.");
  EXPECT_EQ(model().videoCuts().size(), 4u);
  EXPECT_EQ(storedCuts(project.id).size(), 4u);
}

TEST_F(WorkspaceContainer, RecordingWhileACutPlaysUsesTheCutsVideoFile) {
  auto project = newProject();
  auto asset = importedAsset();
  auto first = newVideo(project.id, asset, "first");
  auto second = newVideo(project.id, asset, "second");
  auto onSecond = newCut(project.id, second.id, 0s, 2s, std::nullopt, std::nullopt, "kick-off");
  open(project);
  until([&] { return state().stage == WorkspaceStage::playVideo; }, "the video");
  PlayVideoCut play;
  play.videoCutId = onSecond.id;
  send(play);
  until([&] { return asCut(model().currentVideo()) != nullptr; }, "the cut on the stage");
  send(cutAt(500ms, 1500ms));
  until([&] { return model().videoCuts().size() == 2; }, "the recorded cut");
  auto stored = storedCuts(project.id);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[1].videoFile.id, second.id);
  EXPECT_EQ(stored[1].name, "second_00");

  // The file renamed while its cut plays: the next cut is named after the file as it is now.
  EditVideoFileName rename;
  rename.name = "Second half";
  rename.videoFile = *model().videosFiles().find(second.id);
  send(rename);
  until([&] { return model().videosFiles().find(second.id)->get()->name() == "Second half"; }, "the file's new name");
  ASSERT_TRUE(asCut(model().currentVideo())) << "the cut still plays";
  send(cutAt(500ms, 1500ms));
  until([&] { return model().videoCuts().size() == 3; }, "the cut after the rename");
  EXPECT_EQ(storedCuts(project.id).at(2).name, "Second_half_00");
}

TEST_F(WorkspaceContainer, DeletionsMoveTheStageOnlyWhenTheyTookWhatItShowed) {
  auto project = newProject();
  auto asset = importedAsset();
  auto first = newVideo(project.id, asset, "first");
  auto second = newVideo(project.id, asset, "second");
  auto a = newCut(project.id, first.id, 0s, 1s, std::nullopt, std::nullopt, "a");
  auto b = newCut(project.id, first.id, 1s, 2s, std::nullopt, std::nullopt, "b");
  open(project);
  until([&] { return state().stage == WorkspaceStage::playVideo; }, "the video");

  PlayAllVideoCuts all;
  all.wholeLibrary = true;
  send(all);
  until([&] { return asCut(model().currentVideo()) != nullptr; }, "the sequence");
  EXPECT_EQ(model().playlist().mode(), PlaylistMode::autoplay);
  EXPECT_EQ(model().currentVideo()->name(), "a");

  DeleteVideoCut remove;
  remove.videoCut = *model().videoCuts().find(a.id);
  send(remove);
  until([&] { return model().currentVideo() && model().currentVideo()->name() == "b"; }, "the next cut");
  EXPECT_TRUE(model().currentVideo()->assetLocation) << "the next cut plays with its media";
  EXPECT_EQ(state().stage, WorkspaceStage::playVideo);

  // The second file is not on the stage: deleting it leaves the stage, though the shown cut is the last entry.
  DeleteVideoFile removeFile;
  removeFile.videoFile = *model().videosFiles().find(second.id);
  send(removeFile);
  until([&] { return model().videosFiles().size() == 1; }, "the file's deletion");
  EXPECT_EQ(state().stage, WorkspaceStage::playVideo);
  ASSERT_TRUE(model().currentVideo());
  EXPECT_EQ(model().currentVideo()->name(), "b");

  // The last cut of the sequence goes: nothing is on the stage any more.
  remove.videoCut = *model().videoCuts().find(b.id);
  send(remove);
  until([&] { return state().stage == WorkspaceStage::noVideosSelected; }, "the empty stage");
  EXPECT_FALSE(model().currentVideo());
  EXPECT_TRUE(storedCuts(project.id).empty());
}

TEST_F(WorkspaceContainer, ChangesStoredElsewhereReachTheOpenLibrary) {
  auto project = newProject();
  auto asset = importedAsset();
  auto file = newVideo(project.id, asset, "Match");
  auto shown = newCut(project.id, file.id, 0s, 1s, std::nullopt, std::nullopt, "shown");
  open(project);
  until([&] { return state().stage == WorkspaceStage::playVideo; }, "the video");
  PlayVideoCut play;
  play.videoCutId = shown.id;
  send(play);
  until([&] { return asCut(model().currentVideo()) != nullptr; }, "the cut on the stage");

  // Made elsewhere: it joins without a notice.
  auto other = newCut(project.id, file.id, 1s, 2s, std::nullopt, std::nullopt, "elsewhere");
  send(notice("match_analysis__video_cuts", p::TableUpdateAction::insert));
  until([&] { return model().videoCuts().size() == 2; }, "the cut made elsewhere");
  EXPECT_FALSE(model().createdCut());
  // A second notice of the same row changes nothing.
  send(notice("match_analysis__video_cuts", p::TableUpdateAction::insert));
  settle();
  EXPECT_EQ(model().videoCuts().size(), 2u);

  // Several rows stored at once elsewhere come as as many notices, handled side by side: every row joins, also
  // cuts of a team and player, whose tags are read before they join.
  auto configurations = run([&] { return ma->insertDefaultTeamConfigurations(project.id); });
  ManualTeamCreationResponse squad;
  squad.team.name = "Visitors";
  squad.players.push_back(PlayerResponse{std::nullopt, "Keeper", "GK", 7, std::nullopt});
  auto team = run([&] { return ma->createManualTeam(project.id, configurations.homeTeam.id, squad); });
  Tsid keeper = team.players.at(0).id;
  auto third = newCut(project.id, file.id, 2s, 3s, keeper, team.team.id, "third");
  auto fourth = newCut(project.id, file.id, 3s, 4s, keeper, team.team.id, "fourth");
  auto secondFile = newVideo(project.id, asset, "Second half");
  auto thirdFile = newVideo(project.id, asset, "Extra time");
  send(notice("match_analysis__video_cuts", p::TableUpdateAction::insert));
  send(notice("match_analysis__video_cuts", p::TableUpdateAction::insert));
  send(notice("match_analysis__video_files", p::TableUpdateAction::insert));
  send(notice("match_analysis__video_files", p::TableUpdateAction::insert));
  settle();
  EXPECT_TRUE(model().videoCuts().contains(third.id));
  EXPECT_TRUE(model().videoCuts().contains(fourth.id));
  EXPECT_TRUE(model().videosFiles().contains(secondFile.id));
  EXPECT_TRUE(model().videosFiles().contains(thirdFile.id));
  // And deleted at once elsewhere, every one goes.
  run([&] { return ma->deleteVideoCut(third.id); });
  run([&] { return ma->deleteVideoCut(fourth.id); });
  send(notice("match_analysis__video_cuts", p::TableUpdateAction::delete_));
  send(notice("match_analysis__video_cuts", p::TableUpdateAction::delete_));
  settle();
  EXPECT_FALSE(model().videoCuts().contains(third.id));
  EXPECT_FALSE(model().videoCuts().contains(fourth.id));
  EXPECT_EQ(model().videoCuts().size(), 2u);

  // Renamed elsewhere: the library, the stage and the playlist follow.
  run([&] { return ma->updateVideoCutName("renamed", shown.id); });
  send(notice("match_analysis__video_cuts", p::TableUpdateAction::update));
  until([&] { return model().videoCuts().find(shown.id)->get()->name() == "renamed"; }, "the new name");
  EXPECT_EQ(model().currentVideo()->name(), "renamed");

  // Once the file was renamed here, every cut of it reads differently when stored; a cut renamed elsewhere after
  // that is still the one the library follows, whatever place it has among them.
  EditVideoFileName renameFile;
  renameFile.name = "Final";
  renameFile.videoFile = *model().videosFiles().find(file.id);
  send(renameFile);
  until([&] { return model().videosFiles().find(file.id)->get()->name() == "Final"; }, "the file's new name");
  run([&] { return ma->updateVideoCutName("renamed too", other.id); });
  send(notice("match_analysis__video_cuts", p::TableUpdateAction::update));
  until([&] { return model().videoCuts().find(other.id)->get()->name() == "renamed too"; }, "the second cut's name");
  EXPECT_EQ(model().videoCuts().find(shown.id)->get()->name(), "renamed");
  for (const auto& [id, cut] : model().videoCuts()) EXPECT_EQ(cut->videoCut.videoFile.overridedFileName, "Final") << cut->name();

  // Deleted elsewhere while it plays: it goes from the playlist too and the user is told.
  run([&] { return ma->deleteVideoCut(shown.id); });
  send(notice("match_analysis__video_cuts", p::TableUpdateAction::delete_));
  until([&] { return !model().videoCuts().contains(shown.id); }, "the deletion");
  EXPECT_FALSE(model().currentVideo()) << "the deleted cut no longer plays";
  EXPECT_EQ(state().stage, WorkspaceStage::noVideosSelected);
  ASSERT_TRUE(model().message());
  EXPECT_EQ(model().message()->text, "The cut renamed that was being played was removed from the project.");
  for (const auto& entry : model().playlist().videos()) EXPECT_NE(asCut(entry)->videoCut.id, shown.id);
  (void)other;
}

// A synchronisation that replaced the data (going offline or online) reads the whole workspace again but keeps
// the video on the stage, so its player goes on where it was; only when that video is gone does the first file come
// back. While a recording runs the reload waits, and once the recording's cut is stored it runs, reads that cut back
// and says why.
TEST_F(WorkspaceContainer, AWholeReloadKeepsTheStagedVideoAndWaitsForTheRecordingToEnd) {
  auto project = newProject();
  auto asset = importedAsset();
  newVideo(project.id, asset, "Match");
  auto other = newVideo(project.id, asset, "Other");
  open(project);
  until([&] { return state().stage == WorkspaceStage::playVideo; }, "the first video");
  auto playOther = [&] {
    PlayVideoFile play;
    play.videoFileId = other.id;
    send(play);
    until([&] { return model().currentVideo() && model().currentVideo()->name() == "Other"; }, "the second video");
  };
  // Any state that leaves the video on the stage takes the player down.
  auto stageLeft = [&](std::size_t from) {
    for (std::size_t i = from; i < states.size(); ++i) {
      if (states[i].stage != WorkspaceStage::playVideo || !states[i].model.currentVideo() ||
          states[i].model.currentVideo()->name() != "Other")
        return true;
    }
    return false;
  };

  // No recording: the reload runs at once, reads a file stored meanwhile and keeps the stage.
  playOther();
  const auto request = model().playbackRequestId();
  const auto located = model().currentVideo()->assetLocation;
  newVideo(project.id, asset, "Third");
  auto before = states.size();
  send(UpdateSyncEvent{});
  until([&] { return model().videosFiles().size() == 3u; }, "the reload at once");
  settle();
  EXPECT_FALSE(stageLeft(before));
  EXPECT_EQ(model().playbackRequestId(), request) << "a new request would build the player again";
  EXPECT_EQ(model().currentVideo()->assetLocation, located);
  EXPECT_EQ(model().playlist().currentVideo()->name(), "Other");
  EXPECT_FALSE(model().message()) << "a reload nobody waited for needs no word";

  // Recording: the reload waits, the stage stays.
  {
    async::Loop::Scope scope(host.loop);
    bloc->holdWholeReloads(true);
  }
  before = states.size();
  send(UpdateSyncEvent{});
  settle();
  EXPECT_TRUE(bloc->wholeReloadHeld());
  EXPECT_EQ(model().currentVideo()->name(), "Other");

  // The stop sends the cut, then ends the recording: the reload follows, finds the cut stored and keeps the stage.
  send(cutAt(1s, 2s));
  {
    async::Loop::Scope scope(host.loop);
    bloc->holdWholeReloads(false);
  }
  const std::string said = "The data was synchronised while you recorded: the cut was kept and the project is shown again.";
  until([&] { return model().message() && model().message()->text == said; }, "the held reload");
  EXPECT_FALSE(stageLeft(before));
  EXPECT_FALSE(bloc->wholeReloadHeld());
  EXPECT_EQ(model().videoCuts().size(), 1u);
  EXPECT_EQ(storedCuts(project.id).size(), 1u);
  // Ending a recording with nothing held reloads nothing.
  before = states.size();
  {
    async::Loop::Scope scope(host.loop);
    bloc->holdWholeReloads(true);
    bloc->holdWholeReloads(false);
  }
  settle();
  EXPECT_EQ(states.size(), before);

  // The staged file removed meanwhile: the reload puts the first file on the stage.
  run([&] { return ma->deleteVideoFile(other); });
  send(UpdateSyncEvent{});
  until([&] { return model().currentVideo() && model().currentVideo()->name() == "Match"; }, "the first file back");
  EXPECT_EQ(model().videosFiles().size(), 2u);
}

TEST_F(WorkspaceContainer, BadNamesAreRefusedAndNothingStoredChanges) {
  auto project = newProject();
  auto asset = importedAsset();
  auto file = newVideo(project.id, asset, "Match");
  auto cut = newCut(project.id, file.id, 0s, 1s, std::nullopt, std::nullopt, "kept");
  open(project);
  until([&] { return state().stage == WorkspaceStage::playVideo; }, "the video");

  struct Case {
    std::string name;
    bool accepted;
  };
  std::vector<Case> cases = {{"back\\slash", false}, {"a/b", false},   {"a:b", false},  {"a*b", false},
                             {"a?b", false},         {"\"q\"", false}, {"<a>", false},  {"final.", false},
                             {std::string(256, 'x'), false},           {"   ", false},  {"100%", true},
                             {"a_b", true},          {std::string(255, 'y'), true}};
  for (const auto& k : cases) {
    EditVideoCutName rename;
    rename.name = k.name;
    rename.videoCut = *model().videoCuts().find(cut.id);
    send(rename);
    if (k.accepted) {
      until([&] { return model().videoCuts().find(cut.id)->get()->name() == k.name; }, "the new name");
      EXPECT_EQ(run([&] { return ma->getVideoCut(cut.id); })->name, k.name);
    } else {
      // Refused before anything is stored.
      ASSERT_TRUE(model().message()) << k.name;
      EXPECT_EQ(model().message()->type, core::SnackBarType::error) << k.name;
      settle();
      EXPECT_NE(run([&] { return ma->getVideoCut(cut.id); })->name, k.name) << k.name;
    }
  }
  EditVideoFileName renameFile;
  renameFile.name = "half: 2";
  renameFile.videoFile = *model().videosFiles().find(file.id);
  send(renameFile);
  settle();
  EXPECT_EQ(run([&] { return ma->getVideoFile(file.id); })->overridedFileName, "Match");
}

// A project the user may only view: every change the workspace could ask for is refused before anything is
// stored, each time saying why, while playing its files and cuts goes on.
TEST_F(WorkspaceContainer, AProjectTheUserMayOnlyViewRefusesEveryChangeWithWhy) {
  auto project = newProject();
  auto asset = importedAsset();
  auto file = newVideo(project.id, asset, "Match");
  auto cut = newCut(project.id, file.id, 0s, 1s, std::nullopt, std::nullopt, "kept");
  open(project);
  until([&] { return state().stage == WorkspaceStage::playVideo; }, "the video");
  bloc->setReadOnly(true);
  auto stored = [&] {
    std::string out;
    for (const char* query :
         {"SELECT group_concat(row, ';') AS s FROM (SELECT id || ':' || name || ':' || favorite || ':' || "
          "start_duration || '-' || end_duration AS row FROM match_analysis__video_cuts ORDER BY id)",
          "SELECT group_concat(row, ';') AS s FROM (SELECT id || ':' || ifnull(overrided_file_name, '-') AS row FROM "
          "match_analysis__video_files ORDER BY id)"}) {
      out += sql(query).rows.at(0).text("s").value_or("") + "\n";
    }
    return out;
  };
  const auto before = stored();
  const auto shownCut = [&] { return *model().videoCuts().find(cut.id); };
  const auto shownFile = [&] { return *model().videosFiles().find(file.id); };
  std::vector<std::pair<std::string, std::function<void()>>> changes{
      {"renaming a cut", [&] {
         EditVideoCutName e;
         e.name = "renamed";
         e.videoCut = shownCut();
         send(e);
       }},
      {"renaming a file", [&] {
         EditVideoFileName e;
         e.name = "renamed";
         e.videoFile = shownFile();
         send(e);
       }},
      {"marking a favourite", [&] {
         ToggleVideoCutFavorite e;
         e.videoCut = shownCut();
         send(e);
       }},
      {"deleting a cut", [&] {
         DeleteVideoCut e;
         e.videoCut = shownCut();
         send(e);
       }},
      {"deleting a file", [&] {
         DeleteVideoFile e;
         e.videoFile = shownFile();
         send(e);
       }},
      {"sending a file to the cuts", [&] {
         SendVideoToCutLibrary e;
         e.videoFile = shownFile();
         send(e);
       }},
      {"making a cut", [&] {
         AddVideoCut e;
         e.start = 0s;
         e.end = 1s;
         send(e);
       }},
      {"annotating a cut", [&] {
         AnnotateVideoCut e;
         e.videoCut = shownCut();
         e.videoCutId = cut.id;
         send(e);
       }},
      {"trimming a cut", [&] {
         EditVideoCutTimeReferences e;
         e.start = 0s;
         e.end = 500ms;
         e.videoCutId = cut.id;
         send(e);
       }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    settle();
    auto count = states.size();
    change();
    until([&] { return states.size() > count && model().message(); }, "the refusal");
    EXPECT_EQ(model().message()->type, core::SnackBarType::error);
    EXPECT_EQ(model().message()->text, "You may only view this project, so nothing was changed.");
    settle();
    EXPECT_EQ(stored(), before);
    EXPECT_NE(state().stage, WorkspaceStage::annotatingVideoCut);
  }
  // Watching is no change.
  PlayVideoCut play;
  play.videoCut = shownCut();
  play.videoCutId = cut.id;
  send(play);
  until([&] {
    auto shown = std::dynamic_pointer_cast<const PlayableVideoCut>(model().currentVideo());
    return state().stage == WorkspaceStage::playVideo && shown && shown->videoCut.id == cut.id;
  }, "the cut on the stage");
  EXPECT_EQ(stored(), before);
}

TEST_F(WorkspaceContainer, TheCutEditorsLastChangeIsKeptAfterLeaving) {
  auto project = newProject();
  auto asset = importedAsset();
  auto file = newVideo(project.id, asset, "Match");
  auto edited = newCut(project.id, file.id, 0s, 1s, std::nullopt, std::nullopt, "edited");
  open(project);
  until([&] { return state().stage == WorkspaceStage::playVideo; }, "the video");
  StartEditingVideoCut start;
  start.videoCut = *model().videoCuts().find(edited.id);
  send(start);
  until([&] { return state().stage == WorkspaceStage::editingVideoCut; }, "the editor");

  // The editor leaves (the stage plays the file again) and sends its last batch on the way out.
  PlayVideoFile back;
  back.videoFileId = file.id;
  send(back);
  EditVideoCutTimeReferences times;
  times.start = 500ms;
  times.end = 1800ms;
  times.videoCutId = edited.id;
  send(times);
  // Playing the file again locates its media first, so the times may land while the stage still edits.
  until([&] { return model().videoCuts().find(edited.id)->get()->videoCut.end == Duration(1800ms); }, "the new times");
  until([&] { return state().stage == WorkspaceStage::playVideo; }, "the file playing again");
  auto stored = run([&] { return ma->getVideoCut(edited.id); });
  EXPECT_EQ(stored->start, Duration(500ms));
  EXPECT_EQ(stored->end, Duration(1800ms));
  EXPECT_EQ(model().videoCuts().find(edited.id)->get()->videoCut.end, Duration(1800ms));
}

TEST_F(WorkspaceContainer, TheScopeLoadsAProjectWithItsCoordinateOrNothing) {
  auto project = newProject("Derby");
  auto data = run([&] { return loadMAProjectData(ma, project.id); });
  ASSERT_TRUE(data);
  EXPECT_EQ(data->project.name, "Derby");
  EXPECT_EQ(data->coordinateId, projectCoordinate(project.id));
  EXPECT_FALSE(run([&] { return loadMAProjectData(ma, Tsid(123456)); })) << "no such project";
  // A project whose coordinate went is not opened either.
  run([&] { return ma->deleteCoordinateByArtifactId(project.id, kProjectType); });
  EXPECT_FALSE(run([&] { return loadMAProjectData(ma, project.id); }));

  auto other = newProject("Cup");
  auto otherData = run([&] { return loadMAProjectData(ma, other.id); });
  {
    async::Loop::Scope scope(host.loop);
    bloc = createMAProjectManagementBloc(ma, *otherData);
  }
  until([&] { return state().stage == WorkspaceStage::noVideos; }, "the project loaded by itself");
  EXPECT_EQ(model().projectCoordinateId(), otherData->coordinateId);
}

// Another user's project opens for the workspace only when the users module's access check lets him view it; a
// refusal, through the load and through the list's open action, leaves the project as it was.
TEST_F(WorkspaceContainer, AnotherUsersProjectOpensOnlyForThoseWhoMayViewIt) {
  Tsid owner = user;
  auto project = newProject("Derby");
  auto asset = importedAsset();
  auto first = newVideo(project.id, asset, "first half");
  newCut(project.id, first.id, 1s, 2s);
  Tsid coordinate = projectCoordinate(project.id);
  sql("INSERT INTO authentication_controller__users (id, email, first_name, last_name, external_id) VALUES "
      "(777, 'eva@club.test', 'Eva', 'Lima', 'subject-777')");
  sql("INSERT INTO authentication_controller__functional_roles (id, name) VALUES (20, 'Coach'), (21, 'Scout')");
  sql("INSERT INTO authentication_controller__user_to_functional_roles (id, user_id, functional_role_id) VALUES "
      "(40, 777, 20)");
  // The users module's access check on the same file, for whoever is signed in, as the application wires it.
  bool administrator = false;
  authentication_controller::AuthenticationManagementServicePrivate::Dependencies access;
  access.executor = host.logged;
  access.userProfile = [this] {
    return Future<std::optional<authentication_controller::UserProfile>>::value(
        authentication_controller::UserProfile{user, "First", "Last", "user@club.test", std::nullopt, std::nullopt});
  };
  access.identitySubject = [this] { return std::optional<std::string>("subject-" + user.toDecimal()); };
  access.isAdministrator = [&administrator] { return administrator; };
  auto management = std::make_shared<authentication_controller::AuthenticationManagementServicePrivate>(std::move(access));
  auto deps = ma->dependencies();
  deps.mayView = [management](Tsid c) {
    return management->getEffectivePermissions(c).then([](authentication_controller::PermissionSet granted) {
      return granted.count(p::ArtifactPermissionType::view) > 0 || granted.count(p::ArtifactPermissionType::edit) > 0;
    });
  };
  deps.mayEdit = [management](Tsid c) {
    return management->getEffectivePermissions(c).then([](authentication_controller::PermissionSet granted) {
      return granted.count(p::ArtifactPermissionType::edit) > 0;
    });
  };
  auto guarded = std::make_shared<MatchAnalysisServicePrivate>(std::move(deps));
  // What the project holds, to tell whether a refused open left anything behind.
  auto stored = [&] {
    std::string out;
    for (const char* query :
         {"SELECT group_concat(row, ';') AS s FROM (SELECT id || ':' || name || ':' || ifnull(observations, '-') || "
          "':' || status || ':' || ifnull(teams_placement, '-') AS row FROM match_analysis__ma_projects ORDER BY id)",
          "SELECT group_concat(row, ';') AS s FROM (SELECT id || ':' || ifnull(overrided_file_name, '-') AS row FROM "
          "match_analysis__video_files ORDER BY id)",
          "SELECT group_concat(row, ';') AS s FROM (SELECT id || ':' || name AS row FROM match_analysis__video_cuts "
          "ORDER BY id)"}) {
      out += sql(query).rows.at(0).text("s").value_or("") + "\n";
    }
    return out;
  };
  using T = p::ArtifactPermissionType;
  using K = p::PermissionTargetType;
  struct Case {
    std::string what;
    Tsid signedIn;
    std::optional<K> type;
    std::optional<Tsid> target;
    std::vector<T> permissions;
    bool asAdministrator;
    bool opens;
    // Its workspace offers the project's changes.
    bool edits = false;
  };
  std::int64_t nextId = 900;
  for (const Case& c : std::vector<Case>{
           {"the owner", owner, std::nullopt, std::nullopt, {}, false, true, true},
           {"a member with nothing shared", Tsid(777), std::nullopt, std::nullopt, {}, false, false},
           {"a member with a view given to another", Tsid(777), K::user, Tsid(778), {T::view}, false, false},
           {"a member with a view given to a role he lacks", Tsid(777), K::role, Tsid(21), {T::view}, false, false},
           {"a member with his own view", Tsid(777), K::user, Tsid(777), {T::view}, false, true},
           {"a member viewing through his role", Tsid(777), K::role, Tsid(20), {T::view}, false, true},
           {"a member who may edit, which counts as viewing", Tsid(777), K::user, Tsid(777), {T::edit}, false, true,
            true},
           {"the grant to everyone", Tsid(777), K::all, std::nullopt, {T::view}, false, true},
           {"the tenant's administrator", Tsid(777), std::nullopt, std::nullopt, {}, true, true, true},
       }) {
    sql("DELETE FROM authentication_controller__artifact_permissions WHERE artifact_coordinate_id = " +
        coordinate.toDecimal() + " AND (target_id IS NULL OR target_id != " + owner.toDecimal() + ")");
    if (c.type) {
      p::ArtifactPermission row;
      row.id = Tsid(nextId++);
      row.artifactCoordinateId = coordinate;
      row.targetType = *c.type;
      row.targetId = c.target;
      row.permissions = c.permissions;
      transaction<p::PermissionsDao>([row](auto dao) { return dao->createArtifactPermission(row); });
    }
    user = c.signedIn;
    administrator = c.asAdministrator;
    auto before = stored();
    bool loaded = false;
    try {
      auto data = run([&] { return loadMAProjectData(guarded, project.id); });
      loaded = data.has_value();
      if (data) {
        EXPECT_EQ(data->coordinateId, coordinate) << c.what;
        EXPECT_EQ(data->mayEdit, c.edits) << c.what;
      }
    } catch (const ProjectAccessDeniedException& e) {
      EXPECT_EQ(e.message, "You have no access to this project.") << c.what;
    }
    EXPECT_EQ(loaded, c.opens) << c.what;
    // The list's open action asks before it routes: without a view to open from it gets past the check only when
    // the user may view the project.
    bool refused = false;
    try {
      run([&] { return guarded->openProjectAction(coordinate, nullptr); });
    } catch (const ProjectAccessDeniedException&) {
      refused = true;
    } catch (const core::ActionException&) {
    }
    EXPECT_EQ(refused, !c.opens) << c.what;
    EXPECT_EQ(stored(), before) << c.what;
  }
  // A refusal comes in the user's language.
  administrator = false;
  user = Tsid(777);
  sql("DELETE FROM authentication_controller__artifact_permissions WHERE target_id = 777 OR target_id IS NULL");
  configuredLocale = core::Locale("pt");
  try {
    run([&] { return loadMAProjectData(guarded, project.id); });
    ADD_FAILURE() << "a member with nothing opened the project";
  } catch (const ProjectAccessDeniedException& e) {
    EXPECT_EQ(e.message, "Não tem acesso a este projecto.");
  }
}

}  // namespace
}  // namespace veltra::match_analysis
