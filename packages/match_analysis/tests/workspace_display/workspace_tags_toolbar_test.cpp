// Live tagging in a real window: digit keys and clicks on the tags toolbar record cuts of the open project; the
// toolbar keeps the focus after clicks on other controls, and digits typed into a text field record nothing.

#include <gtest/gtest.h>

#include <functional>

#include <algorithm>
#include <map>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "workspace_window.h"
#include "veltra/match_analysis/testing/made_clips.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/match_analysis/project_management/cut_dashboard_view.h"
#include "veltra/match_analysis/project_management/tags_toolbar_view.h"
#include "veltra/match_analysis/project_management/workspace_player_view.h"
#include "veltra/match_analysis/project_management/tag_colors.h"
#include "veltra/match_analysis/project_management/tag_feedback_views.h"
#include "veltra/match_analysis/project_management/tag_shortcut_keycap.h"
#include "veltra/platform/ui/widget_image.h"
#include "veltra/match_analysis/shortcuts/ma_intents.h"
#include "veltra/platform/ui/frame_clock.h"
#include "veltra/platform/video/video_player.h"
#include "veltra/tags/testing/screen_test_window.h"

namespace veltra::match_analysis {
namespace {

namespace ut = platform::ui::testing;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A player standing where the test puts it.
struct StandingPlayer final : RecordingPlayer {
  VideoValue current;
  StandingPlayer() {
    current.isInitialized = true;
    current.duration = 2s;
  }
  VideoValue value() const override { return current; }
  Future<std::optional<Duration>> position() override {
    return Future<std::optional<Duration>>::value(current.position);
  }
  Future<void> seekTo(Duration p) override {
    current.position = p;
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

class TagsToolbarView : public testing::WorkspaceWindow {
 protected:
  // Nothing more happens for a while (only to assert that something did not).
  void quiet() {
    platform::async::Loop::Scope scope(host.loop);
    auto since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - since < 300ms) {
      ut::drain();
      if (host.loop.runOnce()) since = std::chrono::steady_clock::now();
    }
  }
  std::size_t stored() { return storedCuts(project.id).size(); }
  void key(guint keyval) {
    platform::async::Loop::Scope scope(host.loop);
    ut::pressKey(window, keyval);
  }
  void clickOn(Gtk::Widget& w) {
    platform::async::Loop::Scope scope(host.loop);
    ut::click(w);
  }
  // A 30 s, 25 fps H.264 MP4 made by ffmpeg, imported and opened as the project's one file, with the tag list.
  std::string openMatchVideo(const fs::path& folder) {
    fs::create_directories(folder);
    auto video = testing::madeClip("testsrc2=size=320x240:rate=25:duration=30");
    auto update = importOne(pick(video, "match.mp4"));
    EXPECT_TRUE(update.newAsset);
    auto coordinate = run([&] { return assets->getArtifactCoordinate(update.newAsset->id); });
    EXPECT_TRUE(coordinate);
    openWithTagList(coordinate->id);
    return video;
  }
  // The match video opened as above, and a player of it made ready.
  void openMatchPlayer(const fs::path& folder, std::shared_ptr<platform::video::VideoPlayer>& player) {
    openMatchVideo(folder);
    {
      platform::async::Loop::Scope scope(host.loop);
      player = platform::video::VideoPlayer::create(model().currentVideo()->assetLocation->path, {.playAudio = false});
    }
    auto initialized = [&] {
      platform::async::Loop::Scope scope(host.loop);
      return player->initialize();
    }();
    turn([&] { return initialized.isCompleted(); }, "the player ready");
    ASSERT_FALSE(initialized.hasError());
  }
  // The player let go and the video's folder removed, at a test's end.
  void letGo(platform::video::VideoPlayer& player, const fs::path& folder) {
    {
      platform::async::Loop::Scope scope(host.loop);
      player.dispose();
    }
    fs::remove_all(folder);
  }
  Tsid tagNamed(const std::string& name) {
    for (const auto& h : model().hierarchy()->videoCutTagHierarchies) {
      for (const auto& t : h.videoCutTags) {
        if (t.tag.displayName == name) return t.id;
      }
    }
    ADD_FAILURE() << "no tag " << name;
    return Tsid(0);
  }
};

TEST_F(TagsToolbarView, DigitsAndClicksRecordCutsAndTheToolbarKeepsTheFocus) {
  openWithTagList();
  auto player = std::make_shared<StandingPlayer>();
  auto manager = VideoCutRecordingManager::create();
  auto* column = new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8);
  auto* search = Gtk::manage(new Gtk::Entry());
  search->set_placeholder_text("Search cuts");
  auto* play = Gtk::manage(new Gtk::Button("Play"));
  play->set_focus_on_click(false);
  int plays = 0;
  play->signal_clicked().connect([&] { ++plays; });
  CutDashboardTagsToolbarView* toolbar = nullptr;
  std::vector<TagFiredNotice> fired;
  {
    platform::async::Loop::Scope scope(host.loop);
    toolbar = Gtk::manage(new CutDashboardTagsToolbarView(bloc, player, manager));
  }
  toolbar->onTagFired = [&](const TagFiredNotice& n) { fired.push_back(n); };
  column->pack_start(*search, false, false);
  column->pack_start(*play, false, false);
  column->pack_start(*toolbar, false, false);
  column->set_border_width(12);
  showOwned(column);
  Tsid goal = tagNamed("Goal"), press = tagNamed("Press"), attack = tagNamed("Attack");
  turn([&] { return toolbar->buttonOf(goal) && toolbar->has_focus(); }, "the toolbar with its tags and the focus");

  // The predefined leaf's digit: [p - pre, p + post].
  player->current.position = 1200ms;
  key(GDK_KEY_1);
  turn([&] { return stored() == 1; }, "the cut of the digit");
  auto cuts = storedCuts(project.id);
  EXPECT_EQ(cuts[0].start, Duration(200ms));
  EXPECT_EQ(cuts[0].end, Duration(1700ms));
  turn([&] { return fired.size() == 1; }, "the notice for the toast");
  EXPECT_EQ(fired[0].shortcutNumber, std::optional<int>(1));

  // A click on another control leaves the focus where it was: the digit still records, and never clicks.
  clickOn(*play);
  EXPECT_EQ(plays, 1);
  EXPECT_TRUE(toolbar->has_focus());
  player->current.position = 500ms;
  key(GDK_KEY_1);
  turn([&] { return stored() == 2; }, "the cut after the click");
  EXPECT_EQ(plays, 1);

  // The recording leaf: its digit starts, its record segment stops.
  player->current.position = 300ms;
  key(GDK_KEY_2);
  turn([&] { return manager->isRecording(); }, "the recording");
  // The row is drawn again with the segment as a stop button.
  turn([&] {
         auto* segment = toolbar->recordSegmentOf(press);
         return segment && toolbar->recordSegmentShowsStop(press) && segment->get_mapped() && segment->get_allocated_width() > 1;
       },
       "the stop segment laid out");
  // Tags not recording are dimmed, once their fade has run.
  turn([&] { return toolbar->buttonOf(goal)->get_parent()->get_opacity() == 0.4; }, "the other tags dimmed");
  player->current.position = 1500ms;
  clickOn(*toolbar->recordSegmentOf(press));
  turn([&] { return stored() == 3; }, "the recorded cut");
  cuts = storedCuts(project.id);
  ASSERT_EQ(cuts.size(), 3u);
  EXPECT_EQ(cuts[2].start, Duration(300ms));
  EXPECT_EQ(cuts[2].end, Duration(1500ms));
  EXPECT_TRUE(toolbar->has_focus()) << "the segment did not take the focus";

  // The parent's digit opens its row; 0 goes back.
  key(GDK_KEY_3);
  turn([&] { return toolbar->buttonOf(tagNamed("Cross")) != nullptr; }, "the row of Attack");
  EXPECT_FALSE(toolbar->buttonOf(goal));
  EXPECT_TRUE(toolbar->backButton().get_visible());
  auto shot = (fs::temp_directory_path() / ("workspace-tags-toolbar-" + std::to_string(::getpid()) + ".png")).string();
  ASSERT_TRUE(ut::snapshot(window, shot));
  EXPECT_GT(ut::imageStats(shot).distinctColours, 20);
  key(GDK_KEY_0);
  turn([&] { return toolbar->buttonOf(attack) != nullptr; }, "the roots again");

  // With the caret in the search field the digits are text.
  search->grab_focus();
  ut::drain();
  key(GDK_KEY_1);
  quiet();
  EXPECT_EQ(stored(), 3u);
  EXPECT_EQ(search->get_text(), "1");
  if (!std::getenv("VELTRA_KEEP_SNAPSHOTS")) fs::remove(shot);
}

}  // namespace
}  // namespace veltra::match_analysis

namespace veltra::match_analysis {
namespace {

struct Rgba {
  std::vector<std::uint8_t> bytes;
};

// The frame ffmpeg decodes at `at`, as RGBA of the given size.
Rgba ffmpegFrame(const std::string& video, Duration at, int width, int height, const fs::path& folder) {
  auto out = folder / ("frame-" + std::to_string(at.count()) + ".rgba");
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.6f", at.count() / 1e6);
  std::vector<std::string> args{"ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-i", video, "-ss", seconds,
                                "-frames:v", "1", "-s", std::to_string(width) + "x" + std::to_string(height), "-f",
                                "rawvideo", "-pix_fmt", "rgba", out.string()};
  EXPECT_TRUE(assets_manager::testing::runProgram(args));
  std::ifstream in(out, std::ios::binary);
  return {std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {})};
}

double meanDifference(const platform::video::Frame& frame, const Rgba& other) {
  if (frame.rgba.size() != other.bytes.size() || frame.rgba.empty()) return 255;
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < frame.rgba.size(); i += 4) {
    for (int c = 0; c < 3; ++c) sum += std::abs(int(frame.rgba[i + c]) - int(other.bytes[i + c]));
    n += 3;
  }
  return sum / double(n);
}

TEST_F(TagsToolbarView, DigitsRecordWhileARealVideoPlaysAndTheCutsFirstFrameIsTheVideosFrameThere) {
  auto folder = fs::temp_directory_path() / ("workspace-live-" + std::to_string(::getpid()));
  auto video = openMatchVideo(folder);
  ASSERT_TRUE(model().currentVideo() && model().currentVideo()->assetLocation);
  std::string path = model().currentVideo()->assetLocation->path;

  std::shared_ptr<platform::video::VideoPlayer> player;
  CutDashboardTagsToolbarView* toolbar = nullptr;
  auto manager = VideoCutRecordingManager::create();
  {
    platform::async::Loop::Scope scope(host.loop);
    player = platform::video::VideoPlayer::create(path, {.playAudio = false});
    toolbar = new CutDashboardTagsToolbarView(bloc, recordingPlayerOf(player), manager);
  }
  auto initialized = [&] {
    platform::async::Loop::Scope scope(host.loop);
    return player->initialize();
  }();
  turn([&] { return initialized.isCompleted(); }, "the player ready");
  ASSERT_FALSE(initialized.hasError());
  showOwned(toolbar);
  Tsid goal = tagNamed("Goal");
  turn([&] { return toolbar->buttonOf(goal) && toolbar->has_focus(); }, "the toolbar");

  {
    platform::async::Loop::Scope scope(host.loop);
    player->play();
  }
  turn([&] { return player->value().position > 3s; }, "three seconds of play");
  Duration p = player->value().position;
  key(GDK_KEY_1);
  turn([&] { return stored() == 1; }, "the cut of the digit");
  auto cut = storedCuts(project.id)[0];
  // Goal: one second before, half a second after the position at the key (within a frame of 40 ms).
  EXPECT_LE(std::abs((cut.start + 1s - p).count()), 40000) << cut.start.count() << " for " << p.count();
  EXPECT_EQ(cut.end - cut.start, Duration(1500ms));
  EXPECT_EQ(cut.name, "Match_Goal_00");

  // The cut's first frame, as its player shows it, is the frame ffmpeg decodes at its start.
  {
    platform::async::Loop::Scope scope(host.loop);
    player->pause();
  }
  auto sought = [&] {
    platform::async::Loop::Scope scope(host.loop);
    return player->seekTo(cut.start);
  }();
  turn([&] { return sought.isCompleted(); }, "the seek to the cut's start");
  ASSERT_FALSE(sought.hasError());
  // The frame shown after the seek: the one at the cut's start.
  turn([&] {
         auto f = player->snapshot();
         return f && f->position <= cut.start && cut.start - f->position < 40ms;
       },
       "the frame at the cut's start");
  auto frame = player->snapshot();
  // The frame that covers the start (25 a second) or, at a boundary, the next one; never one 10 frames on.
  Duration frameStart = cut.start - cut.start % 40000us;
  double same = std::min(meanDifference(*frame, ffmpegFrame(video, frameStart, frame->width, frame->height, folder)),
                         meanDifference(*frame, ffmpegFrame(video, frameStart + 40ms, frame->width, frame->height, folder)));
  EXPECT_LT(same, 8.0);
  EXPECT_GT(meanDifference(*frame, ffmpegFrame(video, frameStart + 400ms, frame->width, frame->height, folder)), same + 4);
  letGo(*player, folder);
}

}  // namespace
}  // namespace veltra::match_analysis

namespace veltra::match_analysis {
namespace {

TEST_F(TagsToolbarView, ThePlayersKeysPlayPauseSeekWithinARecordingAndStopItButNotWhileTyping) {
  auto folder = fs::temp_directory_path() / ("workspace-keys-" + std::to_string(::getpid()));
  std::shared_ptr<platform::video::VideoPlayer> player;
  ASSERT_NO_FATAL_FAILURE(openMatchPlayer(folder, player));
  WorkspacePlayerView* view = nullptr;
  // In the workspace's shortcut scope, under the window's provider: the keys reach the player as intents.
  core::KeyboardShortcutsScope* keys = nullptr;
  {
    platform::async::Loop::Scope scope(host.loop);
    view = Gtk::manage(new WorkspacePlayerView(bloc, player, host.broker));
    keys = new core::KeyboardShortcutsScope(workspaceShortcuts(), {});
    keys->add(*view);
  }
  showWithShortcuts(keys);
  auto& toolbar = view->tagsToolbar();
  turn([&] { return toolbar.buttonOf(tagNamed("Press")) && toolbar.has_focus() && keys->isRegistered(); },
       "the player with its tags and its keys");

  key(GDK_KEY_space);
  turn([&] { return player->value().isPlaying && player->value().position > 2s; }, "play from Space");
  key(GDK_KEY_space);
  turn([&] { return !player->value().isPlaying; }, "pause from Space");

  // The recording tag's digit, then play on; Shift+Left goes no further back than the start; Ctrl+R stops.
  key(GDK_KEY_2);
  turn([&] { return view->recordingManager()->isRecording(); }, "the recording");
  Duration start = view->recordingManager()->recordingStartDuration();
  turn([&] { return player->value().position > start + 1500ms; }, "a second and a half recorded");
  {
    platform::async::Loop::Scope scope(host.loop);
    ut::pressKey(window, GDK_KEY_Left, GDK_SHIFT_MASK);
  }
  turn([&] { return player->value().position < start + 1000ms; }, "the seek back");
  EXPECT_GE(player->value().position, start - 40ms) << "not before the recording's start";
  turn([&] { return player->value().position > start + 800ms; }, "more play");
  {
    platform::async::Loop::Scope scope(host.loop);
    ut::pressKey(window, GDK_KEY_r, GDK_CONTROL_MASK);
  }
  turn([&] { return stored() == 1; }, "the cut of Ctrl+R");
  auto cut = storedCuts(project.id)[0];
  // Stored to the millisecond.
  EXPECT_LE(std::abs((cut.start - start).count()), 1000);
  EXPECT_GT(cut.end, cut.start + 500ms);
  EXPECT_EQ(cut.name, "Match_Press_00");

  // With the caret in a record-time field, digits and Space are text and nothing else happens: a paused player
  // stays paused.
  {
    platform::async::Loop::Scope scope(host.loop);
    player->pause();
  }
  turn([&] { return !player->value().isPlaying; }, "the pause");
  view->preTimeField().grab_focus();
  ut::drain();
  key(GDK_KEY_1);
  key(GDK_KEY_space);
  quiet();
  EXPECT_EQ(stored(), 1u);
  EXPECT_FALSE(player->value().isPlaying);
  // Space was typed as text; the field keeps whole seconds only.
  EXPECT_EQ(view->preTimeField().get_text(), "1");

  auto shot = (fs::temp_directory_path() / ("workspace-player-" + std::to_string(::getpid()) + ".png")).string();
  ASSERT_TRUE(ut::snapshot(window, shot));
  EXPECT_GT(ut::imageStats(shot).distinctColours, 100) << "the picture is drawn";
  if (!std::getenv("VELTRA_KEEP_SNAPSHOTS")) fs::remove(shot);
  letGo(*player, folder);
}

}  // namespace
}  // namespace veltra::match_analysis

namespace veltra::match_analysis {
namespace {

TEST_F(TagsToolbarView, TheBarSeeksWhereClickedPausesWhileDraggedAndDigitsStillRecord) {
  auto folder = fs::temp_directory_path() / ("workspace-bar-" + std::to_string(::getpid()));
  std::shared_ptr<platform::video::VideoPlayer> player;
  ASSERT_NO_FATAL_FAILURE(openMatchPlayer(folder, player));
  WorkspacePlayerView* view = nullptr;
  {
    platform::async::Loop::Scope scope(host.loop);
    view = new WorkspacePlayerView(bloc, player);
  }
  showOwned(view);
  auto& toolbar = view->tagsToolbar();
  turn([&] { return toolbar.buttonOf(tagNamed("Goal")) && toolbar.has_focus(); }, "the player with its tags");
  auto& bar = view->progressBar();
  auto& scrubber = bar.scrubber();
  turn([&] { return scrubber.get_allocated_width() > 100 && bar.drawing().fraction().has_value(); }, "the bar");
  EXPECT_EQ(*bar.drawing().fraction(), 0.0);
  const double w = scrubber.get_allocated_width(), y = scrubber.get_allocated_height() / 2.0;

  // A click at a quarter of the 30 s file's bar goes to 7.5 s, and the toolbar keeps the focus: a digit records.
  {
    platform::async::Loop::Scope scope(host.loop);
    ut::click(scrubber, w * 0.25, y);
  }
  turn([&] { return !player->value().isSeeking && bar.drawing().fraction() > 0.2; }, "the seek of the click");
  EXPECT_LE(std::abs((player->value().position - Duration(7500ms)).count()), 100000)
      << player->value().position.count();
  EXPECT_NEAR(*bar.drawing().fraction(), 0.25, 0.01);
  EXPECT_TRUE(toolbar.has_focus());
  key(GDK_KEY_1);
  turn([&] { return stored() == 1; }, "the cut of the digit after the click");

  // A drag over the bar of a playing video pauses it while it lasts and plays on from where it let go.
  std::vector<bool> playing;
  player->addListener([&] {
    if (playing.empty() || playing.back() != player->value().isPlaying) playing.push_back(player->value().isPlaying);
  });
  {
    platform::async::Loop::Scope scope(host.loop);
    player->play();
  }
  turn([&] { return player->value().position > 8500ms; }, "play on");
  {
    platform::async::Loop::Scope scope(host.loop);
    ut::drag(scrubber, w * 0.25, y, scrubber, w * 0.6, y);
  }
  turn([&] { return player->value().isPlaying && !player->value().isSeeking && player->value().position > 17s; },
       "play after the drag");
  EXPECT_EQ(playing, (std::vector<bool>{true, false, true}));
  EXPECT_LT(player->value().position, 25s);
  EXPECT_TRUE(toolbar.has_focus());

  auto shot = (fs::temp_directory_path() / ("workspace-bar-" + std::to_string(::getpid()) + ".png")).string();
  ASSERT_TRUE(ut::snapshot(window, shot));
  EXPECT_GT(ut::imageStats(shot).distinctColours, 100);
  letGo(*player, folder);
}

}  // namespace
}  // namespace veltra::match_analysis

namespace veltra::match_analysis {
namespace {

// The confirmation on a fake clock: the root's button flashes and its ring pulses for 700 ms, the keycap in the
// fired colours after a digit; then the button is drawn in its own colours again.
TEST_F(TagsToolbarView, AConfirmedTagFlashesAndPulsesOnTheFrameClockThenSettles) {
  openWithTagList();
  auto player = std::make_shared<StandingPlayer>();
  auto manager = VideoCutRecordingManager::create();
  auto clock = std::make_shared<platform::ui::FakeFrameClock>();
  CutDashboardTagsToolbarView* toolbar = nullptr;
  {
    platform::async::Loop::Scope scope(host.loop);
    toolbar = new CutDashboardTagsToolbarView(bloc, player, manager, clock, platform::ui::MotionPreference::full);
  }
  showOwned(toolbar);
  Tsid goal = tagNamed("Goal");
  turn([&] { return toolbar->buttonOf(goal) && toolbar->has_focus(); }, "the toolbar with its tags and the focus");
  auto base = TagColors::from(0xFF1E88E5);
  EXPECT_EQ(toolbar->drawnColorsOf(goal), base) << "the tag's own colours at rest";
  player->current.position = 1200ms;
  key(GDK_KEY_1);
  turn([&] { return stored() == 1; }, "the cut of the digit");
  // The confirmation waits for the next frame.
  turn([&] {
    clock->pump();
    return toolbar->pulsingTag() == goal;
  }, "the confirmation on Goal's button");
  auto early = *toolbar->drawnColorsOf(goal);
  EXPECT_NE(early.background, base.background) << "brightened";
  EXPECT_EQ(toolbar->keycapColorsOf(goal), early.firedKeycap) << "a digit fired it: the fired keycap";
  clock->advance(350);
  EXPECT_TRUE(toolbar->pulsingTag());
  EXPECT_GT(toolbar->pulseValue(), 0.3);
  auto later = *toolbar->drawnColorsOf(goal);
  EXPECT_LT(later.background & 0xFF, early.background & 0xFF) << "the flash fades";
  clock->advance(400);
  EXPECT_FALSE(toolbar->pulsingTag());
  EXPECT_EQ(toolbar->drawnColorsOf(goal), base);
  EXPECT_EQ(toolbar->keycapColorsOf(goal), base.keycap);
  auto shot = (fs::temp_directory_path() / ("workspace-tag-colours-" + std::to_string(::getpid()) + ".png")).string();
  ASSERT_TRUE(ut::snapshot(window, shot));
}

// During a tag's recording the other tags fade to 0.4 over 180 ms on the frame clock, and back to full once it ends;
// with reduced motion the change is at once.
TEST_F(TagsToolbarView, TagsNotRecordingFadeToTheirDimmedOpacityAndBack) {
  openWithTagList();
  for (auto motion : {platform::ui::MotionPreference::full, platform::ui::MotionPreference::reduced}) {
    const bool reduced = motion == platform::ui::MotionPreference::reduced;
    SCOPED_TRACE(reduced ? "reduced motion" : "full motion");
    auto player = std::make_shared<StandingPlayer>();
    auto manager = VideoCutRecordingManager::create();
    auto clock = std::make_shared<platform::ui::FakeFrameClock>();
    CutDashboardTagsToolbarView* toolbar = nullptr;
    {
      platform::async::Loop::Scope scope(host.loop);
      toolbar = new CutDashboardTagsToolbarView(bloc, player, manager, clock, motion);
    }
    showOwned(toolbar);
    Tsid goal = tagNamed("Goal"), press = tagNamed("Press");
    turn([&] { return toolbar->buttonOf(goal) && toolbar->has_focus(); }, "the toolbar with its tags and the focus");
    EXPECT_EQ(toolbar->itemOpacityOf(goal), 1.0);
    player->current.position = 300ms;
    key(GDK_KEY_2);
    turn([&] { return manager->isRecording() && toolbar->recordSegmentShowsStop(press); }, "the recording on Press");
    EXPECT_EQ(toolbar->itemOpacityOf(press), 1.0) << "the recording tag stays at full opacity";
    if (!reduced) {
      EXPECT_EQ(toolbar->itemOpacityOf(goal), 1.0) << "the fade starts on the next frame";
      clock->pump();
      clock->advance(90);
      EXPECT_GT(*toolbar->itemOpacityOf(goal), 0.45);
      EXPECT_LT(*toolbar->itemOpacityOf(goal), 0.95);
      clock->advance(120);
    }
    EXPECT_DOUBLE_EQ(*toolbar->itemOpacityOf(goal), 0.4);
    player->current.position = 1500ms;
    clickOn(*toolbar->recordSegmentOf(press));
    turn([&] { return !manager->isRecording() && toolbar->buttonOf(goal) && !toolbar->recordSegmentShowsStop(press); },
         "the recording ended");
    if (!reduced) {
      EXPECT_LT(*toolbar->itemOpacityOf(goal), 0.5) << "it fades back rather than jumping";
      clock->pump();
      clock->advance(200);
    }
    EXPECT_DOUBLE_EQ(*toolbar->itemOpacityOf(goal), 1.0);
    turn([&] { return stored() >= 1; }, "the recorded cut");
  }
}

// The pixel of a keycap drawn on its own, as opaque ARGB, at (x, y) of its allocation.
std::uint32_t keycapPixel(const platform::ui::WidgetPixels& p, int x, int y) {
  std::uint32_t v = 0;
  std::memcpy(&v, p.data.data() + static_cast<std::size_t>(y) * p.stride + static_cast<std::size_t>(x) * 4, 4);
  return v | 0xFF000000u;
}

// A digit presses its keycap for 160 ms on the frame clock: the cap sits one pixel lower, one pixel shorter, its
// bottom edge one pixel thin; then it stands as before.
TEST_F(TagsToolbarView, ADigitPressesItsKeycapForAMomentOnTheFrameClock) {
  openWithTagList();
  auto player = std::make_shared<StandingPlayer>();
  auto manager = VideoCutRecordingManager::create();
  auto clock = std::make_shared<platform::ui::FakeFrameClock>();
  CutDashboardTagsToolbarView* toolbar = nullptr;
  {
    platform::async::Loop::Scope scope(host.loop);
    toolbar = new CutDashboardTagsToolbarView(bloc, player, manager, clock, platform::ui::MotionPreference::full);
  }
  showOwned(toolbar);
  Tsid goal = tagNamed("Goal");
  turn([&] {
    auto* c = toolbar->keycapOf(goal);
    return c && c->get_mapped() && c->get_allocated_height() > 1 && toolbar->has_focus();
  }, "Goal's keycap laid out, and the focus");
  // The row is built again as the project's state moves: the keycap is asked for each time.
  auto cap = [&] { return toolbar->keycapOf(goal); };
  ut::iterateFrames(*cap());
  const auto colours = TagColors::from(0xFF1E88E5).keycap;
  struct Look {
    Gtk::Allocation box;
    std::uint32_t lastRow = 0, rowAbove = 0;
  };
  auto look = [&] {
    Look l;
    l.box = cap()->get_allocation();
    auto pixels = platform::ui::drawWidgetPixels(*cap(), 1);
    EXPECT_TRUE(pixels && pixels->height >= 2);
    if (!pixels || pixels->height < 2) return l;
    l.lastRow = keycapPixel(*pixels, pixels->width / 2, pixels->height - 1);
    l.rowAbove = keycapPixel(*pixels, pixels->width / 2, pixels->height - 2);
    return l;
  };
  const Look rest = look();
  EXPECT_EQ(rest.box.get_height(), TagShortcutKeycap::kHeight);
  EXPECT_GE(rest.box.get_width(), TagShortcutKeycap::kHeight);
  EXPECT_EQ(rest.lastRow, colours.bottomEdge | 0xFF000000u);
  EXPECT_EQ(rest.rowAbove, colours.bottomEdge | 0xFF000000u) << "a bottom edge two pixels thick at rest";

  key(GDK_KEY_1);
  turn([&] { return cap()->pressed() && cap()->get_allocation().get_height() != rest.box.get_height(); },
       "the pressed keycap laid out");
  ut::iterateFrames(*cap());
  const Look pressed = look();
  EXPECT_EQ(pressed.box.get_y(), rest.box.get_y() + 1) << "lowered by one";
  EXPECT_EQ(pressed.box.get_height(), rest.box.get_height() - 1);
  EXPECT_EQ(pressed.box.get_y() + pressed.box.get_height(), rest.box.get_y() + rest.box.get_height())
      << "its foot stays where it stood";
  EXPECT_EQ(pressed.lastRow, colours.bottomEdge | 0xFF000000u);
  EXPECT_EQ(pressed.rowAbove, colours.fill | 0xFF000000u) << "a bottom edge one pixel thin while pressed";

  clock->advance(CutDashboardTagsToolbarView::kKeyPressMs - 40);
  EXPECT_TRUE(cap()->pressed()) << "still pressed before its time is up";
  clock->advance(60);
  turn([&] { return !cap()->pressed() && cap()->get_allocation().get_height() == rest.box.get_height(); },
       "the keycap standing again");
  EXPECT_EQ(cap()->get_allocation().get_y(), rest.box.get_y());
}

// A keycap is at least as wide as it is high; a two-character label has less space at its sides.
TEST_F(TagsToolbarView, AKeycapFitsItsLabelWithTighterSidesForTwoCharacters) {
  auto* row = new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8);
  const auto colours = TagColors::from(0xFF1E88E5).keycap;
  struct Case {
    const char* label;
    int side;
  };
  const std::vector<Case> cases{{"7", 5}, {"10", 2}, {"99", 2}, {"100", 5}, {"Shift", 5}};
  std::vector<TagShortcutKeycap*> caps;
  for (const auto& c : cases) {
    caps.push_back(Gtk::make_managed<TagShortcutKeycap>(c.label, colours));
    row->pack_start(*caps.back(), false, false);
  }
  showOwned(row);
  turn([&] { return caps.back()->get_mapped() && caps.back()->get_allocated_width() > 1; }, "the keycaps laid out");
  ut::iterateFrames(*row);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    int textWidth = 0, textHeight = 0;
    caps[i]->get_layout()->get_pixel_size(textWidth, textHeight);
    EXPECT_EQ(caps[i]->sideSpacing(), cases[i].side) << cases[i].label;
    // The text, the side spacing on both sides and the two side edges; never narrower than high.
    EXPECT_EQ(caps[i]->get_allocated_width(), std::max(TagShortcutKeycap::kHeight, textWidth + 2 * cases[i].side + 2))
        << cases[i].label;
    EXPECT_EQ(caps[i]->get_allocated_height(), TagShortcutKeycap::kHeight) << cases[i].label;
  }
}

// The toast on a fake clock: it fades and slides in, holds, fades out and takes no space; a new notice starts it
// again; each source shows its own way.
TEST_F(TagsToolbarView, TheToastFadesInHoldsAndGoesAndShowsHowTheTagWasFired) {
  openWithTagList();
  auto clock = std::make_shared<platform::ui::FakeFrameClock>();
  TagFiredToast* toast = nullptr;
  {
    platform::async::Loop::Scope scope(host.loop);
    toast = new TagFiredToast(bloc->texts(), clock, platform::ui::MotionPreference::full);
  }
  showOwned(toast);
  TagFiredNotice notice;
  notice.tagName = "Goal";
  notice.color = persistence::Color::fromArgb(0xFF1E88E5);
  notice.source = TagTriggerSource::shortcut;
  notice.shortcutNumber = 1;
  notice.position = 72s;
  toast->showNotice(notice);
  ut::drain();
  EXPECT_TRUE(toast->get_visible());
  EXPECT_EQ(toast->shownText(), "Goal recorded \u00b7 01:12 Shortcut: 1");
  {
    // The digit's keycap is announced with its number; nothing pops up over the video.
    std::function<TagShortcutKeycap*(Gtk::Widget&)> capIn = [&](Gtk::Widget& w) -> TagShortcutKeycap* {
      if (auto* cap = dynamic_cast<TagShortcutKeycap*>(&w)) return cap;
      if (auto* box = dynamic_cast<Gtk::Container*>(&w))
        for (auto* child : box->get_children())
          if (auto* found = capIn(*child)) return found;
      return nullptr;
    };
    auto* cap = capIn(*toast);
    ASSERT_NE(cap, nullptr);
    const char* name = atk_object_get_name(gtk_widget_get_accessible(GTK_WIDGET(cap->gobj())));
    EXPECT_STREQ(name, "Shortcut: 1");
    EXPECT_FALSE(cap->get_has_tooltip());
  }
  EXPECT_LT(toast->get_opacity(), 0.05);
  clock->advance(100);
  EXPECT_GT(toast->get_opacity(), 0.2);
  EXPECT_LT(toast->get_opacity(), 0.8);
  EXPECT_LT(toast->offset(), 0.0) << "still sliding in";
  clock->advance(900);
  EXPECT_DOUBLE_EQ(toast->get_opacity(), 1.0);
  EXPECT_EQ(toast->offset(), 0.0);
  auto shot = (fs::temp_directory_path() / ("workspace-toast-" + std::to_string(::getpid()) + ".png")).string();
  ASSERT_TRUE(ut::snapshot(window, shot));

  // A second notice replaces the first and starts again.
  notice.tagName = "Press";
  notice.source = TagTriggerSource::recording;
  toast->showNotice(notice);
  EXPECT_EQ(toast->shownText(), "Press recorded \u00b7 01:12 Recording");
  EXPECT_LT(toast->get_opacity(), 0.05);
  clock->advance(1000);
  EXPECT_TRUE(toast->notice());
  clock->advance(900);
  EXPECT_FALSE(toast->notice());
  EXPECT_FALSE(toast->get_visible()) << "gone, taking no space";

  notice.source = TagTriggerSource::shortcut;
  notice.shortcutNumber.reset();
  toast->showNotice(notice);
  EXPECT_EQ(toast->shownText(), "Press recorded \u00b7 01:12 Tap") << "a shortcut without its digit shows a tap";
}

// Whatever the tag's colour, the toast's texts read on its ground: an olive Corner as well as a light yellow one.
TEST_F(TagsToolbarView, TheToastsTextsReadWhateverTheTagsColour) {
  openWithTagList();
  auto clock = std::make_shared<platform::ui::FakeFrameClock>();
  TagFiredToast* toast = nullptr;
  {
    platform::async::Loop::Scope scope(host.loop);
    toast = new TagFiredToast(bloc->texts(), clock, platform::ui::MotionPreference::full);
  }
  showOwned(toast);
  for (std::uint32_t colour : {0xFF808000u, 0xFF6B8E23u, 0xFFFFF59Du}) {
    SCOPED_TRACE(colour);
    TagFiredNotice notice;
    notice.tagName = "Corner";
    notice.color = persistence::Color::fromArgb(colour);
    notice.source = TagTriggerSource::tap;
    notice.position = 72s;
    toast->showNotice(notice);
    clock->advance(1000);
    ut::drain();
    ASSERT_DOUBLE_EQ(toast->get_opacity(), 1.0);
    auto* content = keyed(*toast, "tag_fired_toast_content");
    ASSERT_NE(content, nullptr);
    auto png = (fs::temp_directory_path() / ("workspace-toast-colour-" + std::to_string(::getpid()) + ".png")).string();
    ASSERT_TRUE(ut::snapshot(window, png));
    ut::PngPixels pixels(png);
    int left = 0, top = 0;
    content->translate_coordinates(window, 0, 0, left, top);
    std::map<std::uint32_t, int> counts;
    for (int y = top + 8; y < top + content->get_allocated_height() - 8; ++y)
      for (int x = left + 24; x < left + content->get_allocated_width() - 8; ++x) ++counts[pixels.at(x, y)];
    ASSERT_FALSE(counts.empty());
    auto ground = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; });
    double best = 1;
    for (auto& [c, n] : counts)
      if (n >= 3) best = std::max(best, ut::contrastRatio(c, ground->first));
    EXPECT_GE(best, 4.5) << std::hex << "ground " << ground->first;
  }
}

// Left to the system, the toast slides only while the desktop's animations are on, and it fades either way; each
// notice is announced to screen readers as a notification coming into view, named by what it shows.
TEST_F(TagsToolbarView, TheToastFollowsTheDesktopsAnimationsAndIsAnnouncedEachTime) {
  openWithTagList();
  auto clock = std::make_shared<platform::ui::FakeFrameClock>();
  TagFiredToast* toast = nullptr;
  {
    platform::async::Loop::Scope scope(host.loop);
    toast = new TagFiredToast(bloc->texts(), clock);
  }
  showOwned(toast);
  AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(toast->gobj()));
  ASSERT_NE(accessible, nullptr);
  std::vector<std::string> announced;
  auto onState = +[](AtkObject* object, gchar* name, gboolean value, gpointer data) {
    if (value && std::string(name) == "showing") {
      static_cast<std::vector<std::string>*>(data)->push_back(atk_object_get_name(object) ? atk_object_get_name(object) : "");
    }
  };
  gulong handler = g_signal_connect(accessible, "state-change", G_CALLBACK(onState), &announced);
  GtkSettings* settings = gtk_settings_get_default();
  gboolean before = FALSE;
  g_object_get(settings, "gtk-enable-animations", &before, nullptr);

  TagFiredNotice notice;
  notice.tagName = "Goal";
  notice.color = persistence::Color::fromArgb(0xFF1E88E5);
  notice.source = TagTriggerSource::recording;
  notice.position = 72s;
  struct Case {
    const char* name;
    gboolean animations;
    const char* tag;
    bool slides;
  };
  for (const auto& c : std::vector<Case>{{"animations on", TRUE, "Goal", true},
                                         {"animations off: no slide, still a fade", FALSE, "Press", false},
                                         {"on again, while the last is still shown", TRUE, "Corner", true}}) {
    g_object_set(settings, "gtk-enable-animations", c.animations, nullptr);
    notice.tagName = c.tag;
    toast->showNotice(notice);
    ut::drain();
    clock->advance(100);
    EXPECT_GT(toast->get_opacity(), 0.2) << c.name;
    EXPECT_LT(toast->get_opacity(), 0.8) << c.name;
    if (c.slides) {
      EXPECT_LT(toast->offset(), 0.0) << c.name;
    } else {
      EXPECT_EQ(toast->offset(), 0.0) << c.name;
    }
    EXPECT_EQ(atk_object_get_role(accessible), ATK_ROLE_NOTIFICATION) << c.name;
    EXPECT_EQ(std::string(atk_object_get_name(accessible)), toast->shownText()) << c.name;
    ASSERT_FALSE(announced.empty()) << c.name;
    EXPECT_EQ(announced.back(), toast->shownText()) << c.name << ": announced with its own text";
  }
  EXPECT_EQ(announced.size(), 3u) << "once per notice";
  g_signal_handler_disconnect(accessible, handler);
  g_object_set(settings, "gtk-enable-animations", before, nullptr);
}

}  // namespace
}  // namespace veltra::match_analysis

namespace veltra::match_analysis {
namespace {

// The dashboard leads to the project's settings whatever its tag list: without one ("Configure dashboard"), with
// an empty one (its notice and "Edit tag list"), and from the toolbar's row of roots; keycaps explain themselves
// only when asked, and each button is announced with its digit.
TEST_F(TagsToolbarView, TheDashboardLeadsToTheSettingsWithoutAListWithAnEmptyOneAndFromTheToolbar) {
  project = newProject();
  file = newVideo(project.id, importedAsset(), "Match");
  open(project);
  turn([&] { return state().stage == WorkspaceStage::playVideo; }, "the project without a tag list");
  auto player = std::make_shared<StandingPlayer>();
  CutDashboardWidget* dashboard = nullptr;
  {
    platform::async::Loop::Scope scope(host.loop);
    dashboard = Gtk::manage(new CutDashboardWidget(bloc, player, VideoCutRecordingManager::create()));
  }
  int opened = 0;
  dashboard->onOpenDashboardSettings = [&] { ++opened; };
  showOwned(dashboard);
  using Area = CutDashboardWidget::TagsArea;
  turn([&] { return dashboard->tagsArea() == Area::configure && dashboard->configureButton().get_mapped(); },
       "the offer to configure");
  EXPECT_EQ(dashboard->configureButton().get_label(), "Configure dashboard");
  EXPECT_FALSE(dashboard->tagsToolbar().get_visible());
  EXPECT_TRUE(ut::showsText(*dashboard, "No teams have been defined for this project yet.")) << "the team area first";
  clickOn(dashboard->configureButton());
  turn([&] { return opened == 1; }, "the settings from Configure dashboard");

  auto templates = ma->templateTags();
  Tsid empty = run([&] { return templates->createMATemplateTagsHierarchy("Empty"); }).id;
  auto chooseList = [&](Tsid id) {
    SetProjectHierarchy set;
    set.hierarchyId = id;
    send(std::move(set));
  };
  chooseList(empty);
  turn([&] { return model().hierarchy() && dashboard->tagsArea() == Area::noTags; }, "the empty list");
  turn([&] { return dashboard->noTagsText().get_mapped(); }, "the notice");
  EXPECT_EQ(dashboard->noTagsText().get_text(), "The list does not yet contain tags.");
  EXPECT_FALSE(dashboard->configureButton().get_visible());
  EXPECT_EQ(dashboard->editTagListButton().get_tooltip_text(), "Edit tag list");
  clickOn(dashboard->editTagListButton());
  turn([&] { return opened == 2; }, "the settings from the empty list");

  Tsid list = run([&] { return templates->createMATemplateTagsHierarchy("Match tags"); }).id;
  run([&] { return templates->createVideoCutTagHierarchy(0xFF1E88E5, std::nullopt, list, list, 500ms, 1s, tagOf("Goal")); });
  auto attack =
      run([&] { return templates->createVideoCutTagHierarchy(0xFFE53935, std::nullopt, list, list, 0s, 0s, tagOf("Attack")); });
  run([&] {
    return templates->addVideoCutTag(std::nullopt, list, 0, attack.videoCutTags.at(0).id, 0s, 0s, tagOf("Shot"),
                                     attack.tagHierarchy.artifactCoordinateId, attack.id);
  });
  chooseList(list);
  auto& toolbar = dashboard->tagsToolbar();
  Tsid goal, attackTag;
  turn([&] {
    if (dashboard->tagsArea() != Area::toolbar || !model().hierarchy()) return false;
    for (const auto& h : model().hierarchy()->videoCutTagHierarchies) {
      for (const auto& t : h.videoCutTags) {
        if (t.tag.displayName == "Goal") goal = t.id;
        if (t.tag.displayName == "Attack") attackTag = t.id;
      }
    }
    return toolbar.buttonOf(goal) && toolbar.buttonOf(attackTag) && toolbar.get_mapped();
  }, "the toolbar");
  EXPECT_FALSE(dashboard->noTagsText().get_mapped());
  // A tag button is rounded 4 all round, only on the right after a record segment, and held down it shows the
  // pressed overlay over its colour.
  // The radius of the top left corner.
  auto corner = [](Gtk::Widget& w) {
    int radius = -1;
    gtk_style_context_get(w.get_style_context()->gobj(), GTK_STATE_FLAG_NORMAL, "border-radius", &radius, nullptr);
    return radius;
  };
  // The button's ground at its centre, drawn at rest and held down.
  auto groundAt = [](Gtk::Widget& w, bool held) {
    auto* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 40);
    auto* cr = cairo_create(surface);
    if (held) w.set_state_flags(Gtk::STATE_FLAG_ACTIVE, false);
    gtk_render_background(w.get_style_context()->gobj(), cr, 0, 0, 40, 40);
    if (held) w.unset_state_flags(Gtk::STATE_FLAG_ACTIVE);
    cairo_surface_flush(surface);
    auto pixel = *reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface) +
                                                         20 * cairo_image_surface_get_stride(surface) + 20 * 4);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return pixel;
  };
  // A tag's button is a filled button of the band's height, not stretched by its neighbours; the back and edit
  // buttons stand no higher, and the toolbar adds only the pulse ring's room around them.
  turn([&] { return toolbar.buttonOf(goal)->get_allocated_height() > 1; }, "the tag buttons laid out");
  const int buttonHeight = toolbar.buttonOf(goal)->get_allocated_height();
  EXPECT_LE(buttonHeight, 40);
  EXPECT_GE(buttonHeight, toolbar.keycapOf(goal)->get_allocated_height());
  EXPECT_LE(toolbar.editButton().get_allocated_height(), buttonHeight);
  EXPECT_LE(toolbar.get_allocated_height(), buttonHeight + 2 * 6);
  EXPECT_EQ(corner(*toolbar.buttonOf(goal)), 4);
  EXPECT_NE(groundAt(*toolbar.buttonOf(goal), true), groundAt(*toolbar.buttonOf(goal), false))
      << "held down, the pressed overlay lies over the tag's colour";
  auto accessibleName = [](Gtk::Widget& w) {
    const char* name = atk_object_get_name(gtk_widget_get_accessible(w.gobj()));
    return std::string(name ? name : "");
  };
  EXPECT_EQ(accessibleName(toolbar.rowList()), "Cut tags");
  EXPECT_EQ(accessibleName(*toolbar.buttonOf(goal)), "Goal, shortcut 1");
  EXPECT_EQ(accessibleName(*toolbar.buttonOf(attackTag)), "Attack, shortcut 2");
  ASSERT_TRUE(toolbar.keycapOf(goal));
  EXPECT_EQ(toolbar.keycapOf(goal)->tooltipOnRequest(), "Shortcut: 1");
  EXPECT_FALSE(toolbar.buttonOf(goal)->get_has_tooltip()) << "nothing pops up over a tag under the pointer";
  EXPECT_TRUE(toolbar.editButton().get_mapped());
  EXPECT_FALSE(toolbar.backButton().get_visible());
  EXPECT_EQ(toolbar.editButton().get_tooltip_text(), "Edit tag list");
  clickOn(toolbar.editButton());
  turn([&] { return opened == 3; }, "the settings from the toolbar");

  // A row of children: the back button instead.
  clickOn(*toolbar.buttonOf(attackTag));
  turn([&] { return toolbar.backButton().get_mapped(); }, "the row of Attack");
  EXPECT_FALSE(toolbar.editButton().get_visible());
  EXPECT_EQ(accessibleName(toolbar.backButton()), "Back, shortcut 0");
  EXPECT_EQ(toolbar.backKeycap().tooltipOnRequest(), "Shortcut: 0");
  turn([&] { return toolbar.rowsOnScreen() == 1; }, "the row of roots gone once faded");
  Tsid shotTag = tagNamed("Shot");
  ASSERT_TRUE(toolbar.recordSegmentOf(shotTag) && toolbar.buttonOf(shotTag));
  EXPECT_EQ(corner(*toolbar.buttonOf(shotTag)), 0) << "after its record segment, square on the left";

  auto shot = (fs::temp_directory_path() / ("workspace-dashboard-" + std::to_string(::getpid()) + ".png")).string();
  ASSERT_TRUE(ut::snapshot(window, shot));
  if (!std::getenv("VELTRA_KEEP_SNAPSHOTS")) fs::remove(shot);
}

// The controls of a real video: what each is called, the record-time fields kept to whole seconds up to 300
// with a 0 in one bringing the other to 0, REC turning into STOP with the time recorded, and the speed menu.
TEST_F(TagsToolbarView, ThePlayerControlsNameTheirActionsKeepRecordTimesInRangeAndChooseASpeed) {
  auto folder = fs::temp_directory_path() / ("workspace-controls-" + std::to_string(::getpid()));
  std::shared_ptr<platform::video::VideoPlayer> player;
  ASSERT_NO_FATAL_FAILURE(openMatchPlayer(folder, player));
  WorkspacePlayerView* view = nullptr;
  {
    platform::async::Loop::Scope scope(host.loop);
    view = Gtk::manage(new WorkspacePlayerView(bloc, player, host.broker));
  }
  showOwned(view);
  auto& controls = view->playerControls();
  turn([&] { return controls.get_mapped() && controls.positionText().get_text() == "00:00 / 00:30"; },
       "the controls heading the player");
  EXPECT_EQ(controls.previousButton().get_tooltip_text(), "Previous video");
  EXPECT_EQ(controls.nextButton().get_tooltip_text(), "Next video");
  EXPECT_FALSE(controls.previousButton().get_sensitive()) << "the project's only file";
  EXPECT_FALSE(controls.nextButton().get_sensitive());
  EXPECT_EQ(controls.speedButton().get_tooltip_text(), "Speed");
  EXPECT_FALSE(controls.editCutButton().get_mapped()) << "a file, not a cut";
  EXPECT_EQ(controls.recordText(), "REC");
  EXPECT_EQ(controls.playButton().get_tooltip_text(), "Play");
  clickOn(controls.playButton());
  turn([&] { return controls.playButton().get_tooltip_text() == "Pause"; }, "playing");
  clickOn(controls.playButton());
  turn([&] { return !player->value().isPlaying && controls.playButton().get_tooltip_text() == "Play"; }, "paused");

  struct Typed {
    const char* text;
    const char* kept;
  };
  auto& pre = controls.preTimeField();
  const Typed typed[] = {{"007", "7"}, {"400", "300"}, {"30a", "300"}, {"", "0"}, {"12", "12"}};
  for (const auto& t : typed) {
    pre.set_text(t.text);
    ut::drain();
    EXPECT_EQ(pre.get_text(), t.kept) << t.text;
  }
  EXPECT_EQ(view->controls().preTimeText, "12");
  controls.postTimeField().set_text("3");
  ut::drain();
  pre.set_text("0");
  ut::drain();
  EXPECT_EQ(controls.postTimeField().get_text(), "0") << "a 0 records until stopped: the other follows";
  EXPECT_EQ(view->controls().postTimeText, "0");

  clickOn(controls.recordButton());
  turn([&] { return view->recordingManager()->isRecording(); }, "recording from REC");
  turn([&] { return controls.recordText() == "STOP 00:01"; }, "STOP with a second recorded");
  EXPECT_FALSE(pre.get_sensitive());
  EXPECT_FALSE(controls.postTimeField().get_sensitive());
  EXPECT_FALSE(controls.previousButton().get_sensitive());
  clickOn(controls.recordButton());
  turn([&] { return stored() == 1 && controls.recordText() == "REC"; }, "the cut of STOP");
  EXPECT_TRUE(pre.get_sensitive());

  clickOn(controls.speedButton());
  auto& menu = controls.speedMenu();
  turn([&] { return controls.speedPopover().get_visible() && menu.speedRow().get_mapped(); }, "the speed menu");
  EXPECT_EQ(menu.selectedLabel().get_text(), "Normal");
  clickOn(menu.speedRow());
  turn([&] { return menu.onSpeedsPage() && menu.rowOf(3).get_mapped(); }, "the speeds");
  EXPECT_TRUE(menu.checked(1));
  clickOn(menu.rowOf(3));
  turn([&] { return player->value().playbackSpeed == 0.25 && !menu.onSpeedsPage(); }, "slower, back on the first page");
  EXPECT_EQ(menu.selectedLabel().get_text(), "Slower");
  EXPECT_TRUE(controls.speedPopover().get_visible()) << "the menu stays open";
  EXPECT_TRUE(menu.checked(3));
  EXPECT_FALSE(menu.checked(1));
  {
    platform::async::Loop::Scope scope(host.loop);
    player->setPlaybackSpeed(1.5);
  }
  turn([&] { return menu.selectedSpeed() == 1.5; }, "a speed from elsewhere");
  EXPECT_EQ(menu.selectedLabel().get_text(), "") << "not in the table";
  EXPECT_EQ(VideoPlayerSettingsMenu::labelOf(0.25, true), "Mais lento");
  EXPECT_EQ(VideoPlayerSettingsMenu::labelOf(2.0, true), "Rápido");

  auto shot = (fs::temp_directory_path() / ("workspace-controls-" + std::to_string(::getpid()) + ".png")).string();
  ASSERT_TRUE(ut::snapshot(window, shot));
  if (!std::getenv("VELTRA_KEEP_SNAPSHOTS")) fs::remove(shot);
  letGo(*player, folder);
}

}  // namespace
}  // namespace veltra::match_analysis
