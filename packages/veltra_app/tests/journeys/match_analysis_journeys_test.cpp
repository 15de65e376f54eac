// Match analysis as a user works it, in the assembled application: each journey one main path, from the signed-in
// window to what the club's data holds afterwards.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "journey.h"

namespace veltra::app::journeys {
namespace {

// Opens the match-analysis home from its tile among the applications.
void openMatchAnalysis(Journey& j) {
  j.step("open match analysis from the applications");
  j.click(namedFrom("app_card_match_analysis-match-analysis"));
  j.waitFor(label("ma_project_create"), 30000);
}

// Creates a project named `name` with one video imported through the chooser's file chooser; ends in its workspace.
// With `typedAtOnce` the name is typed as the form opens, without a click into its field first.
void createProjectWithVideo(Journey& j, const std::string& name, const std::string& video, bool typedAtOnce = false) {
  j.step("start a new project");
  j.click(label("ma_project_create"));
  if (typedAtOnce) {
    j.waitFor(namedFrom("ma_setup_name"));
    j.type(name);
    j.waitUntil("the name field holds what was typed", [&] { return j.waitFor(namedFrom("ma_setup_name")).text() == name; });
    j.screenshot("the-name-typed-at-once");
  } else {
    j.clickToType(label("Project name"));
    j.type(name);
  }
  j.step("add files: the video chooser");
  j.click(label("+  Add Files"));
  j.waitFor(label("Add videos"));
  j.step("import a video through the file chooser");
  j.click(namedFrom("assets_choice_import"));
  Find fileChooser = ofType("GtkFileChooserDialog");
  j.waitFor(fileChooser);
  // The location field takes a typed path.
  j.typeLocation(fileChooser, video);
  j.click(inside(fileChooser, label("_Open")));
  j.waitGone(fileChooser);
  j.step("the imported video comes chosen");
  j.waitFor(namedFrom("assets_choice_tile:"), 60000);
  // Imported from the chooser, it is ticked already: Select takes it as it is.
  j.waitFor(namedFrom("assets_choice_confirm"), 60000, true);
  j.click(namedFrom("assets_choice_confirm"));
  j.waitGone(label("Add videos"));
  std::string file = video.substr(video.rfind('/') + 1);
  j.waitUntil("the form lists the video", [&] {
    return j.findNow(label(file)) || j.findNow(label(file.substr(0, file.rfind('.'))));
  });
  j.step("create the project");
  j.click(namedFrom("ma_setup_create"));
  j.waitFor(namedFrom("workspace_view"), 60000);
}

// From the signed-in window to the workspace of a new project with the video, the tutorials' offer closed.
void workspaceOfANewProject(Journey& j, const std::string& name, const std::string& video) {
  openMatchAnalysis(j);
  createProjectWithVideo(j, name, video);
  j.click(namedFrom("tutorials_close"));
}

// The cut dashboard is the workspace's top panel: "Cut" on the rail slides it down over the stage, opening the
// rail first when it is closed. ("workspace_rail_cut" would find the cuts library's entry too.)
void showCutDashboard(Journey& j) {
  j.waitFor(label("Play"), 30000);
  if (j.findNow(namedFrom("cut_dashboard"))) return;
  if (!j.findNow(namedFrom("workspace_rail_videos"))) j.click(namedFrom("workspace_rail_toggle"));
  j.click(inside(namedFrom("workspace_rail_slide"), label("Cut")));
  j.waitFor(namedFrom("cut_dashboard"), 30000);
}

// The player's REC turned into STOP with the time recorded ("STOP 00:00").
void waitForStop(Journey& j, int timeoutMs = 10000) {
  j.waitUntil("REC turned into STOP", [&] {
    auto record = j.findNow(namedFrom("video_player_record"));
    return record && record->data.value("a11y", std::string()).rfind("STOP ", 0) == 0;
  }, timeoutMs);
}

// Records a cut of about two seconds with the player's REC and STOP; waits until the stand-in holds it.
void recordACut(Journey& j) {
  j.step("record a cut with REC and STOP");
  j.click(label("REC"));
  waitForStop(j);
  // The player's time reads "00:02 / 00:20  ● 00:02" two seconds into the recording.
  j.waitUntil("the recording runs two seconds", [&] {
    for (const auto& seen : j.findAll(ofType("GtkLabel"))) {
      if (seen.text().rfind("00:02 / ", 0) == 0 || seen.text().rfind("00:03 / ", 0) == 0) return true;
    }
    return false;
  });
  j.click(namedFrom("video_player_record"));
  j.waitUntil("the stand-in holds the cut", [&] {
    return !j.standInRows("SELECT id FROM match_analysis__video_cuts").empty();
  }, 60000);
}

// The cut's editor opened from the cuts library; answers the picture's drawing layer.
Seen openTheCutsEditor(Journey& j) {
  j.step("open the cut's editor from the cuts library");
  j.click(namedFrom("workspace_rail_cuts"));
  j.click(namedFrom("cuts_library_cut_annotate"));
  j.waitFor(namedFrom("annotate_video_cut_widget"), 30000);
  return j.waitFor(namedFrom("annotated_video_scene"), 30000);
}

// The editor's tool `n`, brought into the tools bar's sight with the wheel (down for the tools past the band's end,
// up for the first ones), then pressed.
void pickEditorTool(Journey& j, int n) {
  Find tool = inside(namedFrom("annotations_tools_bar"), namedFrom("tool_" + std::to_string(n)));
  Seen band = j.waitFor(namedFrom("annotations_tools_bar"), 30000);
  j.waitUntil("tool " + std::to_string(n) + " lies inside the band", [&] {
    auto seen = j.findNow(tool);
    if (!seen) return false;
    if (seen->x() >= band.x() && seen->x() + seen->width() <= band.x() + band.width()) return true;
    j.wheel(band, seen->x() < band.x() ? -3 : 3);
    return false;
  });
  j.click(tool);
}

// The play button's symbol: the play glyph while stopped.
bool editorPlaying(Journey& j) {
  auto symbol = j.findNow(inside(namedFrom("annotations_play_button"), ofType("gtkmm__GtkLabel")));
  return symbol && symbol->text() != "\xee\x80\xb7";
}

bool overlapping(const Seen& a, const Seen& b) {
  return a.x() < b.x() + b.width() && b.x() < a.x() + a.width() && a.y() < b.y() + b.height() &&
         b.y() < a.y() + a.height();
}

// The contrast of two colours (0xRRGGBB) as the accessibility guidelines measure it, from 1 to 21.
double contrastRatio(std::uint32_t a, std::uint32_t b) {
  auto luminance = [](std::uint32_t rgb) {
    auto channel = [](std::uint32_t v) {
      const double c = static_cast<double>(v & 0xFFu) / 255.0;
      return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(rgb >> 16) + 0.7152 * channel(rgb >> 8) + 0.0722 * channel(rgb);
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool nearColour(std::uint32_t a, std::uint32_t b, int tolerance) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance) return false;
  }
  return true;
}


// The stored cut's start and end in milliseconds.
std::pair<long long, long long> storedCutBounds(Journey& j) {
  auto rows = j.standInRows("SELECT start_duration, end_duration FROM match_analysis__video_cuts");
  if (rows.size() != 1 || rows[0].size() != 2) j.fail("the stand-in does not hold exactly one cut");
  return {std::stoll(rows[0][0]), std::stoll(rows[0][1])};
}

// Where the editor's ruler shows the cut's trim tabs, read off the screen: the ruler lies right of the cut's summary
// at its height, and the trim accent's solid runs there are the IN line with its tab on its right and the OUT line
// with its tab on its left.
struct TrimTabsSeen {
  int inLine = -1;
  int outLine = -1;
  int y = 0;
};
TrimTabsSeen trimTabsOnTheRuler(Journey& j) {
  Seen summary = j.waitFor(namedFrom("cut_summary"), 30000);
  Seen editor = j.waitFor(namedFrom("annotate_video_cut_widget"));
  TrimTabsSeen seen;
  // Below the flags, which fill the ruler's upper half and write their times in the accent.
  seen.y = summary.y() + summary.height() / 2;
  int first = -1, last = -1;
  for (int x = summary.x() + summary.width(); x < editor.x() + editor.width(); ++x) {
    std::uint32_t colour = j.pixelAt(x, seen.y);
    // The dark and the light timeline's accents.
    if (nearColour(colour, 0xF5A524, 24) || nearColour(colour, 0xE08A00, 24)) {
      if (first < 0) first = x;
      last = x;
    }
  }
  if (first < 0 || last - first < 20) j.fail("the ruler shows no trim tabs");
  // The lines are 2 px wide, centred on the edge's x.
  seen.inLine = first + 1;
  seen.outLine = last - 1;
  return seen;
}
// The workspace hides the rail that tells the mode: the application's log tells when the synchronisation that a
// change of mode starts has ended, by the line it ends with.
const std::string kOffline = "Offline database is prepared";
const std::string kOnline = "Online Initial Sync is complete";
std::size_t timesLogged(Journey& j, const std::string& line) {
  const auto log = j.applicationLog();
  std::size_t n = 0;
  for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
  return n;
}
// Until the synchronisation has ended with `line`, seen more often than `before`, and its notice has gone.
void synchronised(Journey& j, const std::string& line, std::size_t before) {
  j.waitUntil("the synchronisation ended with \"" + line + "\"", [&] { return timesLogged(j, line) > before; }, 90000);
  j.waitGone(label("Synchronizing data"), 90000);
}

}  // namespace

// A project made from the home: its name typed as the form opens, a video added; then, back home, a second project
// without videos, and the first one's summary: its videos in a table, and a rename to the second's name told that
// the project took another name.
TEST(MatchAnalysisJourney, NewProjectWithAVideoAndItsSummary) {
  Journey j("new-project-with-a-video");
  j.start();
  j.signIn();
  std::string video = j.makeVideo("derby.mp4");
  openMatchAnalysis(j);
  j.step("the shortcuts help lists the home's own key by the module's title for it");
  j.type("?");
  Find helpEntry = label("Create project");
  helpEntry.window = "Keyboard Shortcuts";
  j.waitFor(helpEntry);
  j.key("Escape");
  j.waitGone(helpEntry);
  createProjectWithVideo(j, "Derby", video, true);
  j.step("the club's data holds the project and its video");
  j.waitUntil("the stand-in holds the project", [&] {
    return !j.standInRows("SELECT name FROM match_analysis__ma_projects WHERE name = 'Derby'").empty();
  }, 60000);
  j.waitUntil("the stand-in holds the project's video", [&] {
    return !j.standInRows("SELECT id FROM match_analysis__video_files").empty();
  }, 60000);
  EXPECT_FALSE(j.encryptedDatabases().empty());
  j.step("back home: a second project, without videos");
  j.click(namedFrom("tutorials_close"), 30000);
  j.click(namedFrom("workspace_rail_exit"));
  j.waitFor(label("ma_project_create"), 30000);
  j.click(label("ma_project_create"));
  j.waitFor(namedFrom("ma_setup_name"));
  j.type("Cup");
  j.click(namedFrom("ma_setup_create"), 20000);
  // Without videos the project opens on what to do first, its menu folded.
  j.waitFor(label("There are no videos in this project yet"), 60000);
  j.click(namedFrom("tutorials_close"), 30000);
  if (!j.findNow(namedFrom("workspace_rail_exit"))) j.click(namedFrom("workspace_rail_toggle"));
  j.click(namedFrom("workspace_rail_exit"));
  j.waitFor(label("ma_project_create"), 30000);
  j.step("the second project's summary: no videos, and where to add them");
  j.click(label("Cup"), 30000);
  j.waitFor(namedFrom("ma_summary_no_videos"), 30000);
  j.waitFor(label("There are no videos yet"));
  j.waitFor(namedFrom("ma_summary_add_first_videos"));
  j.step("the first project's summary: its videos table");
  j.click(label("Derby"), 30000);
  const Seen table = j.waitFor(namedFrom("ma_summary_videos"), 30000);
  for (const char* text : {"Name", "Date", "Duration", "Size", "00:00:04"}) {
    j.waitFor(inside(namedFrom("ma_summary_videos"), label(text)));
  }
  j.waitUntil("the table names the video", [&] {
    return j.findNow(inside(namedFrom("ma_summary_videos"), label("derby"))) ||
           j.findNow(inside(namedFrom("ma_summary_videos"), label("derby.mp4")));
  });
  EXPECT_GT(table.width(), 300);
  j.screenshot("the-videos-table");
  j.step("renamed to the second project's name: told it took another");
  j.click(namedFrom("ma_summary_edit_name"));
  j.waitFor(namedFrom("ma_summary_name"));
  j.key("a", {"Control_L"});
  j.type("Cup");
  j.key("Return");
  j.waitFor(label("The name \"Cup\" already exists, the project was created with the name \"Cup 1\""), 30000);
  j.waitFor(label("Cup 1"), 30000);
  j.waitUntil("the stand-in holds the new name", [&] {
    return !j.standInRows("SELECT name FROM match_analysis__ma_projects WHERE name = 'Cup 1'").empty();
  }, 60000);
  j.step("renamed to a taken name and left by a click on the other project: told all the same");
  j.waitGone(label("The name \"Cup\" already exists, the project was created with the name \"Cup 1\""), 30000);
  j.click(namedFrom("ma_summary_edit_name"));
  j.waitFor(namedFrom("ma_summary_name"));
  j.key("a", {"Control_L"});
  j.type("Cup");
  j.click(label("Cup"));
  j.waitFor(label("The name \"Cup\" already exists, the project was created with the name \"Cup 1\""), 30000);
  j.finish();
}

// A tag list made in the dashboard settings and applied to the project, then cuts made with its key while the video
// plays.
TEST(MatchAnalysisJourney, ATagListAppliedAndLiveTagging) {
  Journey j("tag-list-and-live-tagging");
  j.start();
  j.signIn();
  workspaceOfANewProject(j, "Cup final", j.makeVideo("final.mp4", 20));
  j.step("the project's tags in the dashboard settings");
  j.click(namedFrom("workspace_rail_settings"));
  j.click(namedFrom("ma_dashboard_tab_tags"));
  {
    // The tab's page fades in and the tabs change colour: the step ends once the bar down to the page's button
    // reads the same in three looks in a row.
    const Seen create = j.waitFor(label("Create Hierarchy"), 30000);
    std::vector<std::uint32_t> last;
    int same = 0;
    j.waitUntil("the tags page stands drawn", [&] {
      const int left = std::max(0, create.x() - 1100), top = std::max(0, create.y() - 100);
      const Picture now = j.screenArea(left, top, create.x() + create.width() - left, create.y() + create.height() - top);
      same = now.rgb == last ? same + 1 : 0;
      last = now.rgb;
      return same >= 2;
    });
  }
  j.step("create a tag list with a tag");
  j.click(label("Create Hierarchy"));
  j.clickToType(namedFrom("ma_tags_list_name"));
  j.screenshot("the-list-name-field");
  // The field comes with a name of its own: the user's replaces it.
  j.key("a", {"Control_L"});
  j.type("Match tags");
  j.click(namedFrom("ma_tags_add_tag"));
  // The new row's name takes the keys as it opens.
  j.waitFor(namedFrom("ma_tags_new_tag"));
  j.screenshot("the-new-tag-row");
  j.type("Goal");
  j.waitUntil("the new tag's name holds what was typed", [&] { return j.waitFor(namedFrom("ma_tags_new_tag")).text() == "Goal"; });
  j.clickToType(namedFrom("ma_tags_new_pre"));
  j.type("5");
  j.clickToType(namedFrom("ma_tags_new_post"));
  j.type("3");
  j.step("the typed times replace the shown 0");
  for (auto [field, shown] : {std::pair{"ma_tags_new_pre", "5"}, std::pair{"ma_tags_new_post", "3"}}) {
    std::string text = j.waitFor(namedFrom(field)).text();
    if (text != shown) j.fail(std::string(field) + " shows \"" + text + "\" after typing " + shown);
  }
  j.clickToType(namedFrom("ma_tags_new_tag"));
  j.key("Return");
  j.step("the tag row shows its times");
  j.waitFor(label("Goal"));
  j.waitFor(label("00:05"));
  j.waitFor(label("00:03"));
  j.step("apply the new list to the project");
  j.click(namedFrom("ma_tags_back"));
  j.waitFor(label("Create Hierarchy"));
  j.step("choose the list");
  j.click(namedFrom("ma_tags_radio_"));
  j.click(label("Save"));
  j.waitFor(namedFrom("workspace_view"), 30000);
  // The workspace loaded, not its spinner: the player's controls are shown.
  j.waitFor(label("Play"), 30000);
  j.step("live tagging: the tag's key while the video plays");
  showCutDashboard(j);
  j.click(label("Play"));
  j.waitFor(label("Pause"));
  j.key("1");
  j.waitUntil("the stand-in holds the cut", [&] {
    return !j.standInRows("SELECT id FROM match_analysis__video_cuts").empty();
  }, 60000);
  j.step("the tags module lists the list's tag, its name readable");
  // Playing folds the workspace's menu away.
  if (!j.findNow(namedFrom("workspace_rail_exit"))) j.click(namedFrom("workspace_rail_toggle"));
  j.click(namedFrom("workspace_rail_exit"));
  j.waitFor(label("ma_project_create"), 30000);
  j.click(namedFrom("nav_rail_tags"));
  const Seen name = j.waitFor(inside(namedFrom("tags_row:"), label("Goal")), 30000);
  // The name's letters against the row's ground: the ground is the commonest colour, the letters the colour
  // farthest from it in contrast.
  const Picture shown = j.screenArea(name.x(), name.y(), name.width(), name.height());
  std::map<std::uint32_t, int> counts;
  for (std::uint32_t colour : shown.rgb) ++counts[colour & 0xFFFFFFu];
  const auto ground =
      std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  double best = 1;
  for (const auto& [colour, n] : counts) {
    if (n >= 3) best = std::max(best, contrastRatio(colour, ground->first));
  }
  if (best < 4.5) j.fail("the tag's name reads at " + std::to_string(best) + ":1 against its row");
  j.finish();
}

// The cut dashboard leads to the settings: "Configure dashboard" without a tag list, where a team of two is made
// by hand, one placed on the pitch and swapped for the other through the token's card; then an empty tag list's
// "Edit tag list"; back in the workspace, the player's controls: play and pause, a slower speed, REC and STOP.
TEST(MatchAnalysisJourney, TheDashboardsButtonsASubstitutionOnThePitchAndThePlayersControls) {
  Journey j("dashboard-substitution-and-controls");
  j.start();
  j.signIn();
  workspaceOfANewProject(j, "Derby", j.makeVideo("derby.mp4", 20));
  j.step("without a tag list the dashboard offers to configure it");
  showCutDashboard(j);
  j.waitFor(label("Configure dashboard"), 30000);
  j.waitFor(label("No teams have been defined for this project yet."));
  j.screenshot("configure-dashboard");
  j.click(label("Configure dashboard"));
  j.waitFor(namedFrom("ma_dashboard_settings"), 30000);

  j.step("a team of two made by hand");
  j.click(namedFrom("ma_dashboard_tab_teams"));
  j.click(namedFrom("ma_teams_configure_team"), 30000);
  j.click(namedFrom("ma_teams_create_manually"));
  j.clickToType(namedFrom("ma_team_dialog_name"));
  j.type("Lions");
  const std::pair<const char*, const char*> players[] = {{"Ana", "1"}, {"Rui", "7"}};
  for (int i = 0; i < 2; ++i) {
    j.clickToType(namedFrom("ma_player_row_name_", i));
    j.type(players[i].first);
    j.clickToType(namedFrom("ma_player_row_number_", i));
    j.type(players[i].second);
  }
  j.clickToType(namedFrom("ma_player_row_position_", 0));
  j.type("GK");
  j.click(namedFrom("ma_team_dialog_submit"), 20000);
  j.waitGone(namedFrom("ma_team_dialog_name"), 30000);
  j.waitUntil("the stand-in holds both players", [&] {
    return j.standInRows("SELECT id FROM match_analysis__ma_players").size() == 2;
  }, 60000);

  j.step("Ana dragged from the bench onto the pitch");
  const Seen pitch = j.waitFor(namedFrom("ma_teams_field_layer"));
  const Seen ana = j.waitFor(inside(namedFrom("ma_teams_substitute_"), label("Ana")), 30000);
  j.dragOnto(ana, 10, ana.height() / 2, namedFrom("ma_teams_field_layer"), pitch.width() / 3, pitch.height() / 2);
  auto onTheField = [&] {
    return j.standInRows("SELECT p.name FROM match_analysis__field_players f JOIN match_analysis__ma_players p "
                         "ON p.id = f.player_id");
  };
  j.waitUntil("the stand-in holds Ana on the field", [&] {
    auto rows = onTheField();
    return rows.size() == 1 && rows[0][0] == "Ana";
  }, 60000);

  j.step("her token's card: substitute, Rui chosen, Replace");
  j.waitGone(namedFrom("ma_teams_substitute_", 1));
  j.clickAt(j.waitFor(namedFrom("ma_teams_field_layer")), pitch.width() / 3, pitch.height() / 2);
  j.waitFor(inside(namedFrom("ma_tactical_player_card"), label("Ana")), 20000);
  j.waitFor(inside(namedFrom("ma_tactical_player_card"), label("GK")));
  j.click(namedFrom("ma_tactical_card_substitute"));
  j.waitFor(label("Substitute player"));
  j.click(inside(namedFrom("ma_tactical_substitute_"), label("Rui")));
  j.waitFor(namedFrom("ma_tactical_substitutes_replace"), 20000, true);
  // The choice's tick and the button's fill fade in.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  j.screenshot("the-substitutes-drop-down");
  j.click(namedFrom("ma_tactical_substitutes_replace"));
  j.waitGone(label("Substitute player"));
  j.waitUntil("the stand-in holds Rui where Ana stood", [&] {
    auto rows = onTheField();
    return rows.size() == 1 && rows[0][0] == "Rui";
  }, 60000);
  j.waitFor(inside(namedFrom("ma_teams_substitute_"), label("Ana")), 30000);
  j.screenshot("rui-on-the-pitch");

  j.step("an empty tag list chosen for the project");
  j.click(namedFrom("ma_dashboard_tab_tags"));
  j.click(label("Create Hierarchy"), 30000);
  j.clickToType(namedFrom("ma_tags_list_name"));
  j.key("a", {"Control_L"});
  j.type("Empty list");
  j.click(namedFrom("ma_tags_back"));
  j.waitFor(label("Create Hierarchy"));
  j.click(namedFrom("ma_tags_radio_"));
  j.click(label("Save"));
  j.waitFor(namedFrom("workspace_view"), 30000);
  j.step("the empty list says so and offers its editing");
  showCutDashboard(j);
  j.waitFor(label("The list does not yet contain tags."), 30000);
  j.waitGone(label("Configure dashboard"));
  j.screenshot("the-empty-tag-list");
  j.click(label("Edit tag list"));
  j.waitFor(namedFrom("ma_dashboard_settings"), 30000);
  j.click(namedFrom("ma_dashboard_back"));
  j.waitFor(namedFrom("workspace_view"), 30000);

  j.step("the player's controls: play and pause");
  j.waitFor(label("Previous video"), 30000);
  j.waitFor(label("Next video"));
  j.click(label("Play"));
  j.waitFor(label("Pause"));
  j.click(label("Pause"));
  j.waitFor(label("Play"));
  j.step("a slower speed from the speed menu");
  j.click(namedFrom("video_player_speed_button"));
  j.waitFor(label("Normal"));
  j.click(namedFrom("video_player_speed_row"));
  j.click(label("Slow"));
  j.waitUntil("the menu's first page reads Slow", [&] {
    auto shown = j.findNow(namedFrom("video_player_speed_label"));
    return shown && shown->text() == "Slow";
  });
  j.screenshot("the-speed-menu");
  j.key("Escape");
  j.waitGone(namedFrom("video_player_speed_row"));
  j.step("REC, then STOP: a cut at the slower speed");
  j.click(label("REC"));
  waitForStop(j);
  j.waitUntil("a second recorded", [&] {
    auto record = j.findNow(namedFrom("video_player_record"));
    return record && record->data.value("a11y", std::string()) >= "STOP 00:01";
  }, 20000);
  j.screenshot("recording");
  j.click(namedFrom("video_player_record"));
  j.waitFor(label("REC"), 30000);
  j.waitUntil("the stand-in holds the cut", [&] {
    return !j.standInRows("SELECT id FROM match_analysis__video_cuts").empty();
  }, 60000);
  j.screenshot("the-cut-recorded");
  j.finish();
}

// Typing at the first click, as a user types: in the designer, a column's name left by a click straight into the new
// column's name, whose word is typed at once while the first is stored; in a project's tags, after a first tag, one
// "Add tag" opens the next row and the name typed at once is the tag added.
TEST(MatchAnalysisJourney, ANewColumnAndANewTagRowTypedAtTheFirstClick) {
  Journey j("a-new-column-and-a-new-tag-row-typed-at-the-first-click");
  j.start();
  j.signIn();
  j.step("the designer: the first column named, then a click straight into the new column's name");
  makeFirstDesignerTable(j, "Kit");
  j.click(namedFrom("ddm_add_column"), 30000);
  j.waitFor(namedFrom("ddm_column_type:", 1), 30000);
  j.clickToType(namedFrom("ddm_column_name:", 0));
  j.key("a", {"Control_L"});
  j.type("Shirt");
  // No Enter: the click into the new column's name leaves the first one, and the word follows the click at once.
  j.click(namedFrom("ddm_column_name:", 1));
  j.type("Socks");
  j.waitUntil("the new column's name holds the word typed", [&] {
    const auto field = j.findNow(namedFrom("ddm_column_name:", 1));
    return field && field->text() == "Socks";
  });
  j.screenshot("the-new-column-named-at-the-first-click");
  j.waitUntil("the club's data holds the first name", [&] {
    return !j.standInRows("SELECT id FROM dynamic_column_properties WHERE name = 'Shirt'").empty();
  }, 60000);
  pickDraftType(j, 1, "Home", "Down", 1);
  j.waitUntil("the club's data holds the new column", [&] { return storedColumns(j, "Kit") == 2; }, 60000);
  j.waitFor(namedShowing("ddm_column_name:", "Socks"), 30000);
  j.click(namedFrom("ddm_table_back"));

  j.click(label("Applications"));
  workspaceOfANewProject(j, "Cup final", j.makeVideo("final.mp4", 20));
  j.step("the project's tags: a list with a first tag");
  j.click(namedFrom("workspace_rail_settings"));
  j.click(namedFrom("ma_dashboard_tab_tags"));
  j.click(label("Create Hierarchy"), 30000);
  j.waitFor(namedFrom("ma_tags_list_name"), 30000);
  j.click(namedFrom("ma_tags_add_tag"));
  j.waitFor(namedFrom("ma_tags_new_tag"));
  j.type("Goal");
  j.waitUntil("the first tag's name holds what was typed", [&] {
    const auto field = j.findNow(namedFrom("ma_tags_new_tag"));
    return field && field->text() == "Goal";
  });
  j.key("Return");
  j.waitFor(label("Goal"), 30000);
  j.waitGone(namedFrom("ma_tags_new_tag"), 30000);
  j.step("one click on Add tag: the next row, its name typed at once");
  j.click(namedFrom("ma_tags_add_tag"));
  j.type("Corner");
  j.waitUntil("the next tag's name holds what was typed", [&] {
    const auto field = j.findNow(namedFrom("ma_tags_new_tag"));
    return field && field->text() == "Corner";
  }, 20000);
  // The first tag's synchronisation comes meanwhile: the row and its name stay.
  j.waitUntil("the club's data holds the first tag", [&] {
    return !j.standInRows("SELECT id FROM tags__tags WHERE display_name = 'Goal'").empty();
  }, 60000);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const auto field = j.findNow(namedFrom("ma_tags_new_tag"));
  if (!field || field->text() != "Corner") j.fail("the next tag's row lost its name");
  j.screenshot("the-next-tag-typed-at-the-first-click");
  j.key("Return");
  j.waitFor(label("Corner"), 30000);
  j.waitGone(namedFrom("ma_tags_new_tag"), 30000);
  j.finish();
}

// A cut recorded with REC and Stop, then its row's controls in the cuts library: the options open their menu and
// Annotate opens the cut's editor, neither of them playing the cut instead.
TEST(MatchAnalysisJourney, ARecordedCutOpenedFromTheCutsLibrary) {
  Journey j("recorded-cut-in-the-library");
  j.start();
  j.signIn();
  workspaceOfANewProject(j, "Training",
                         j.makeVideoOfPicture("training.mp4", "/usr/share/darknet/data/person.jpg", 20));
  recordACut(j);
  j.step("the cut's options in the cuts library");
  j.click(namedFrom("workspace_rail_cuts"));
  j.click(namedFrom("cuts_library_cut_options"));
  j.waitFor(namedFrom("cuts_library_edit_name"));
  // The row's symbol is marked while its cut is the stage's playable.
  if (j.findNow(namedFrom("cuts_library_cut_playing"))) j.fail("opening the cut's options played the cut");
  j.key("Escape");
  j.waitGone(namedFrom("cuts_library_edit_name"));
  j.step("Annotate opens the cut's editor");
  j.click(namedFrom("cuts_library_cut_annotate"));
  j.waitFor(namedFrom("annotate_video_cut_widget"), 30000);
  j.finish();
}

// The cut's Edit name dialog takes the keys at once, its old name selected, and Enter saves the new name.
TEST(MatchAnalysisJourney, ACutRenamedWithTheKeyboardAlone) {
  Journey j("a-cut-renamed-with-the-keyboard");
  j.start();
  j.signIn();
  workspaceOfANewProject(j, "Friendly", j.makeVideo("friendly.mp4", 20));
  recordACut(j);
  j.step("Edit name from the cut's options");
  j.click(namedFrom("workspace_rail_cuts"));
  j.click(namedFrom("cuts_library_cut_options"));
  j.click(namedFrom("cuts_library_edit_name"));
  j.waitFor(namedFrom("generic_input_field_0"), 30000);
  j.waitUntil("the name field holds the focus", [&] {
    auto field = j.findNow(namedFrom("generic_input_field_0"));
    return field && field->data.value("focus", false);
  });
  j.step("typed into at once, saved with Enter");
  j.type("Corner kick");
  j.key("Return");
  j.waitGone(namedFrom("generic_input_field_0"), 30000);
  j.waitUntil("the stand-in holds the new name", [&] {
    return !j.standInRows("SELECT id FROM match_analysis__video_cuts WHERE name = 'Corner kick'").empty();
  }, 60000);
  j.waitFor(label("Corner kick"), 30000);
  j.finish();
}

// A cut ticked in the cuts library and sent to the presentation, the presentation played, then exported to a folder
// as an MP4.
TEST(MatchAnalysisJourney, ATickedCutPresentedAndExported) {
  Journey j("ticked-cut-presented-and-exported");
  j.start();
  j.signIn();
  workspaceOfANewProject(j, "Friendly",
                         j.makeVideoOfPicture("friendly.mp4", "/usr/share/darknet/data/person.jpg", 20));
  recordACut(j);
  j.step("tick the cut in the cuts library");
  j.click(namedFrom("workspace_rail_cuts"));
  j.click(namedFrom("cuts_library_cut_selected"));
  j.waitFor(namedFrom("cuts_library_draft_count"));
  // Ticking selects the cut for the presentation; it does not play it.
  if (j.findNow(namedFrom("cuts_library_cut_playing"))) j.fail("ticking the cut played it");
  j.step("send the ticked cut to the presentation");
  // The new cut's notice, while it shows, stands clear of the send arrow and of the player's controls.
  for (const char* part : {"snack_bar_message", "snack_bar_close"}) {
    auto notice = j.findNow(namedFrom(part));
    if (!notice) continue;
    for (const Find& kept : {namedFrom("cuts_library_draft_send"), label("REC")}) {
      Seen under = j.waitFor(kept);
      if (overlapping(*notice, under)) j.fail("the new cut's notice covers " + kept.describe());
    }
  }
  j.click(namedFrom("cuts_library_draft_send"));
  j.waitFor(namedFrom("presentation_view"), 30000);
  j.waitFor(namedFrom("presentation_tile_handle"), 30000);
  j.step("play the presentation");
  std::string before = j.waitFor(namedFrom("presentation_position")).text();
  j.click(namedFrom("presentation_play_button"));
  j.waitUntil("the presentation's time runs", [&] {
    auto now = j.findNow(namedFrom("presentation_position"));
    return now && now->text() != before;
  }, 30000);
  j.click(namedFrom("presentation_play_button"));
  j.step("the Save presentation dialog: its file name takes the keys, its texts whole");
  j.click(namedFrom("presentation_save_button"));
  j.waitFor(namedFrom("presentation_save_dialog"), 20000);
  j.step("the Save presentation dialog open");
  j.screenshot("the-save-dialog");
  {
    // Every text of the single video form whole: inside the dialog and given at least the width it needs.
    const auto answer = j.windows();
    for (const char* text : {"presentation_save_title", "presentation_save_prompt", "choice_title", "choice_description",
                             "presentation_save_description_label", "presentation_save_name_label",
                             "presentation_save_name", "presentation_save_mandatory"}) {
      const auto shown = j.findAll(namedFrom(text));
      if (shown.empty()) j.fail(std::string(text) + " is not shown in the Save presentation dialog");
      for (const auto& seen : shown) {
        const auto& window = answer["windows"][seen.window];
        const int wx = window.value("x", 0), wy = window.value("y", 0), ww = window.value("w", 0),
                  wh = window.value("h", 0);
        if (seen.x() < wx || seen.y() < wy || seen.x() + seen.width() > wx + ww || seen.y() + seen.height() > wy + wh)
          j.fail(std::string(text) + " \"" + seen.text() + "\" is cut by the dialog's edge");
        // A wrapping text's least height is for its least width: only its width can be read against its need.
        if (seen.width() < seen.data.value("minW", 0))
          j.fail(std::string(text) + " \"" + seen.text() + "\" is given less width than it needs");
      }
    }
  }
  {
    Find separate = namedFrom("choice_1");
    separate.window = "Save presentation";
    j.click(separate, 20000);
  }
  j.waitFor(namedFrom("presentation_save_no_name_text"), 20000);
  j.step("the Save presentation dialog for separate cuts");
  {
    // Every text of the dialog stands whole inside it, and a card's description inside its card.
    const auto answer = j.windows();
    for (const char* text : {"choice_description", "presentation_save_no_name_text", "presentation_save_prompt"}) {
      for (const auto& shown : j.findAll(namedFrom(text))) {
        const auto& window = answer["windows"][shown.window];
        const int wx = window.value("x", 0), wy = window.value("y", 0), ww = window.value("w", 0),
                  wh = window.value("h", 0);
        if (shown.x() < wx || shown.y() < wy || shown.x() + shown.width() > wx + ww ||
            shown.y() + shown.height() > wy + wh)
          j.fail(std::string(text) + " \"" + shown.text() + "\" is cut by the dialog's edge");
      }
    }
    for (const char* card : {"choice_0", "choice_1"}) {
      const Seen frame = j.waitFor(namedFrom(card));
      const Seen words = j.waitFor(inside(namedFrom(card), namedFrom("choice_description")));
      if (words.x() + words.width() > frame.x() + frame.width() || words.y() + words.height() > frame.y() + frame.height())
        j.fail(std::string("the description of ") + card + " is cut by its card");
    }
  }
  j.screenshot("the-save-dialog-separate");
  j.click(namedFrom("presentation_save_cancel"), 20000);
  j.waitGone(namedFrom("presentation_save_dialog"), 20000);
  j.step("export the presentation: the dialog");
  j.click(namedFrom("video-export-button"));
  Find dialog = namedFrom("export-configuration-dialog");
  j.waitFor(dialog);
  j.step("export: the destination folder through the chooser");
  std::string folder = j.home() + "/Exports";
  std::filesystem::create_directories(folder);
  j.click(inside(dialog, label("Select")));
  Find chooser = ofType("GtkFileChooserDialog");
  j.waitFor(chooser);
  // The chooser opens on its recent files, where no folder can be chosen: the user goes home and names the folder.
  j.click(inside(chooser, label("Home")));
  j.typeLocation(chooser, "Exports");
  j.click(inside(chooser, label("_Open")));
  j.waitGone(chooser);
  j.waitFor(inside(dialog, label(folder)));
  j.step("export: the file's name and Start");
  j.clickToType(inside(dialog, ofType("GtkEntry")));
  j.type("friendly");
  j.click(inside(dialog, label("Start Export")));
  j.waitGone(dialog);
  j.step("the folder holds the exported video");
  std::string video = folder + "/friendly.mp4";
  j.waitUntil("the export wrote " + video, [&] {
    std::error_code ec;
    return std::filesystem::file_size(video, ec) > 1000 && !ec;
  }, 180000);
  // An MP4 begins with its file-type box.
  std::string head(8, '\0');
  std::ifstream(video, std::ios::binary).read(head.data(), 8);
  if (head.substr(4, 4) != "ftyp") j.fail(video + " is not an MP4");
  j.finish();
}

// Detection and tracking of the players and the ball started from a cut's editor, on a photo of a person.
TEST(MatchAnalysisJourney, DetectionStartedFromTheEditor) {
  Journey j("detection-from-the-editor");
  j.start();
  j.signIn();
  workspaceOfANewProject(j, "Scouting",
                         j.makeVideoOfPicture("scouting.mp4", "/usr/share/darknet/data/person.jpg", 20));
  recordACut(j);
  j.step("open the cut's editor from the cuts library");
  j.click(namedFrom("workspace_rail_cuts"));
  j.click(namedFrom("cuts_library_cut_annotate"));
  j.waitFor(namedFrom("annotate_video_cut_widget"), 30000);
  j.step("bring the tracking tool into sight with the wheel");
  Find tracking = inside(namedFrom("annotations_tools_bar"), namedFrom("tool_13"));
  j.waitFor(namedFrom("annotations_tools_bar"), 30000);
  // The editor may still be laying itself out: the band is looked at anew each time, and wheeled only once it lies
  // still, or the wheel turns over what is no longer the band.
  std::optional<Seen> lastBand;
  j.waitUntil("the tracking tool lies inside the band", [&] {
    auto band = j.findNow(namedFrom("annotations_tools_bar"));
    auto tool = j.findNow(tracking);
    const bool still = band && lastBand && band->x() == lastBand->x() && band->y() == lastBand->y() &&
                       band->width() == lastBand->width() && band->height() == lastBand->height();
    lastBand = band;
    if (!band || !tool || !still) return false;
    if (tool->x() >= band->x() && tool->x() + tool->width() <= band->x() + band->width()) return true;
    j.wheel(*band, 3);
    // The next look is at the band as the wheel left it.
    lastBand.reset();
    return false;
  }, 30000);
  j.step("start the tracking");
  j.click(tracking);
  j.step("the tracks of the person are drawn over the picture");
  // The boxes are painted on the editor's canvas, which names no widget: the editor's account of what it drew.
  j.waitUntil("the editor draws the found tracks", [&] {
    std::string log = j.applicationLog();
    auto at = log.find("Created TrackDataStore with ");
    return at != std::string::npos && log.compare(at + 28, 2, "0 ") != 0;
  }, 200000);
  if (j.applicationLog().find("Unable to process local tracking") != std::string::npos) j.fail("the tracking failed");
  j.finish();
}


// The cut's editor at the window's default 1280 x 720: the tools band is narrower than its tools, and its arrows,
// pressed with the pointer, bring each tool into sight in turn, to Auto tracking and Pause at its end; Pause then
// adds its annotation.
TEST(MatchAnalysisJourney, EveryEditorToolReachedAtTheDefaultSize) {
  Journey j("every-editor-tool-reached");
  j.start();
  j.signIn();
  workspaceOfANewProject(j, "Analysis", j.makeVideo("analysis.mp4", 20));
  recordACut(j);
  openTheCutsEditor(j);
  j.step("the band's arrows at the default size");
  Seen more = j.waitFor(namedFrom("annotations_tools_more"), 30000);
  j.waitFor(namedFrom("annotations_tools_back"));
  (void)more;
  j.step("each tool brought into sight by the arrows");
  for (int n = 0; n <= 14; ++n) {
    Find tool = inside(namedFrom("annotations_tools_bar"), namedFrom("tool_" + std::to_string(n)));
    j.waitUntil("tool " + std::to_string(n) + " lies in sight", [&] {
      auto band = j.findNow(namedFrom("annotations_tools_bar"));
      auto seen = j.findNow(tool);
      if (!band || !seen) return false;
      // The band's tools lie between its two arrows.
      auto back = j.findNow(namedFrom("annotations_tools_back"));
      auto forth = j.findNow(namedFrom("annotations_tools_more"));
      const int left = back ? back->x() + back->width() : band->x();
      const int right = forth ? forth->x() : band->x() + band->width();
      if (seen->x() >= left && seen->x() + seen->width() <= right) return true;
      if (seen->x() + seen->width() > right) {
        if (!forth || !forth->sensitive()) j.fail("tool " + std::to_string(n) + " lies past the band and cannot be reached");
        j.clickAt(*forth);
      } else {
        if (!back || !back->sensitive()) j.fail("tool " + std::to_string(n) + " lies before the band and cannot be reached");
        j.clickAt(*back);
      }
      return false;
    }, 30000);
  }
  j.step("Pause, at the band's end, adds its annotation");
  j.click(inside(namedFrom("annotations_tools_bar"), namedFrom("tool_14")));
  j.waitUntil("the stand-in holds the pause", [&] {
    return !j.standInRows("SELECT id FROM match_analysis__annotations").empty();
  }, 60000);
  j.finish();
}

// Drawings in a cut's editor: a text typed into the box its tool makes (the typed space stays in the text and does
// not play the video), then an arrow drawn and moved on the picture, nothing left at its old place.
TEST(MatchAnalysisJourney, DrawingsInTheEditor) {
  Journey j("drawings-in-the-editor");
  j.start();
  j.signIn();
  workspaceOfANewProject(j, "Analysis",
                         j.makeVideoOfPicture("analysis.mp4", "/usr/share/darknet/data/person.jpg", 20));
  recordACut(j);
  Seen scene = openTheCutsEditor(j);
  auto annotations = [&](const std::string& type) {
    return j.standInRows("SELECT metadata FROM match_analysis__annotations WHERE type = '" + type + "'");
  };
  j.step("the text tool makes a box on the picture");
  pickEditorTool(j, 3);
  Find field = namedFrom("annotation_text_field");
  // The tool is armed once the editor has taken the press: a tap before that is a tap with the select tool.
  // Taps a second apart, so that none is taken for a double tap.
  auto lastTap = std::chrono::steady_clock::now();
  j.waitUntil("a tap on the picture opens the text box", [&] {
    if (j.findNow(field)) return true;
    if (std::chrono::steady_clock::now() - lastTap > std::chrono::seconds(1)) {
      // Where the picture lies now: the editor lays itself out again once the video's size is known.
      scene = j.waitFor(namedFrom("annotated_video_scene"));
      j.clickAt(scene, scene.width() / 4, scene.height() / 4);
      lastTap = std::chrono::steady_clock::now();
    }
    return false;
  });
  j.step("a text typed with a space");
  j.type("Press high");
  std::string typed = j.waitFor(field).text();
  if (typed != "Press high") j.fail("the text box shows \"" + typed + "\" after typing \"Press high\"");
  if (editorPlaying(j)) j.fail("the space typed into the text played the video");
  j.key("Return");
  j.waitGone(field);
  j.waitUntil("the stand-in holds the text", [&] { return !annotations("TEXT").empty(); }, 60000);

  j.step("an arrow drawn across the picture");
  scene = j.waitFor(namedFrom("annotated_video_scene"));
  const int y = scene.y() + scene.height() * 2 / 3;
  const int x0 = scene.x() + scene.width() / 4, x1 = scene.x() + scene.width() * 3 / 4, mid = (x0 + x1) / 2;
  const int above = y - scene.height() / 3;
  const std::uint32_t pictureAtLine = j.pixelAt(mid, y), pictureAbove = j.pixelAt(mid, above);
  pickEditorTool(j, 4);
  j.drag(x0, y, x1, y);
  j.waitUntil("the stand-in holds the arrow", [&] { return !annotations("ARROW").empty(); }, 60000);
  j.waitUntil("the arrow is drawn", [&] { return !nearColour(j.pixelAt(mid, y), pictureAtLine, 40); });
  const std::string drawnAt = annotations("ARROW")[0][0];

  j.step("the arrow moved up with the select tool");
  pickEditorTool(j, 0);
  j.clickScreen(mid, y);
  j.drag(mid, y, mid, above);
  j.waitUntil("the stand-in holds the arrow's new place", [&] {
    auto rows = annotations("ARROW");
    return !rows.empty() && rows[0][0] != drawnAt;
  }, 60000);
  j.waitUntil("the arrow is drawn at its new place", [&] { return !nearColour(j.pixelAt(mid, above), pictureAbove, 40); });
  j.step("nothing is left at the arrow's old place");
  std::uint32_t left = j.pixelAt(mid, y);
  if (!nearColour(left, pictureAtLine, 24)) {
    char seen[64];
    std::snprintf(seen, sizeof seen, "the old place shows %06x where the picture showed %06x", left, pictureAtLine);
    j.fail(seen);
  }
  j.finish();
}

// A recorded cut trimmed in its editor by dragging the ruler's OUT tab, then its IN tab: the stored end, then the
// stored start, move by the time the drag covered on the timeline, the other edge kept.
TEST(MatchAnalysisJourney, ACutTrimmedOnTheRuler) {
  Journey j("cut-trimmed-on-the-ruler");
  j.start();
  j.signIn();
  workspaceOfANewProject(j, "Derby", j.makeVideoOfPicture("derby.mp4", "/usr/share/darknet/data/person.jpg", 20));
  recordACut(j);
  auto [recordedStart, recordedEnd] = storedCutBounds(j);
  long long start = recordedStart;
  long long end = recordedEnd;
  if (end - start < 1000) j.fail("the recorded cut lasts " + std::to_string(end - start) + " ms");
  openTheCutsEditor(j);
  // Each drag covers a third of the cut's shown length toward its middle: the new edge stays inside the video.
  for (bool outEdge : {true, false}) {
    j.step(outEdge ? "drag the OUT tab toward the cut's middle" : "drag the IN tab toward the cut's middle");
    TrimTabsSeen tabs = trimTabsOnTheRuler(j);
    double pixelsPerMs = static_cast<double>(tabs.outLine - tabs.inLine) / static_cast<double>(end - start);
    int shift = (tabs.outLine - tabs.inLine) / 3;
    // The tabs hang inside the cut: IN's right of its line, OUT's left of it.
    int grab = outEdge ? tabs.outLine - 4 : tabs.inLine + 4;
    j.drag(grab, tabs.y, outEdge ? grab - shift : grab + shift, tabs.y);
    long long expected = outEdge ? end - std::llround(shift / pixelsPerMs) : start + std::llround(shift / pixelsPerMs);
    // A frame (the edge keeps to whole frames) and two pixels either way.
    long long tolerance = 40 + std::llround(2 / pixelsPerMs);
    std::pair<long long, long long> now{start, end};
    j.waitUntil("the stand-in holds the dragged edge", [&] {
      now = storedCutBounds(j);
      return (outEdge ? now.second : now.first) != (outEdge ? end : start);
    }, 60000);
    long long moved = outEdge ? now.second : now.first;
    if (std::llabs(moved - expected) > tolerance) {
      j.fail(std::string(outEdge ? "end" : "start") + " stored as " + std::to_string(moved) + " ms, the drag says " +
             std::to_string(expected) + " ms");
    }
    long long kept = outEdge ? now.first : now.second;
    if (kept != (outEdge ? start : end)) j.fail("the other edge moved too, to " + std::to_string(kept) + " ms");
    start = now.first;
    end = now.second;
  }
  j.finish();
}

// An arrow drawn in a cut's editor, then its bar on the editor's timeline moved by dragging its middle and made
// longer by dragging its end: the stored start and end follow the time each drag covered, read off the ruler's scale
// (the cut's trim tabs stand at its stored start and end).
TEST(MatchAnalysisJourney, AnAnnotationBarMovedAndResizedOnTheTimeline) {
  Journey j("annotation-bar-on-the-timeline");
  j.start();
  j.signIn();
  workspaceOfANewProject(j, "Derby", j.makeVideoOfPicture("derby.mp4", "/usr/share/darknet/data/person.jpg", 20));
  recordACut(j);
  auto [cutStart, cutEnd] = storedCutBounds(j);
  Seen scene = openTheCutsEditor(j);
  auto storedArrow = [&] {
    auto rows = j.standInRows("SELECT start_duration, end_duration FROM match_analysis__annotations WHERE type = 'ARROW'");
    if (rows.size() != 1 || rows[0].size() != 2) j.fail("the stand-in does not hold exactly one arrow");
    return std::pair<long long, long long>{std::stoll(rows[0][0]), std::stoll(rows[0][1])};
  };

  j.step("an arrow drawn across the picture");
  pickEditorTool(j, 4);
  scene = j.waitFor(namedFrom("annotated_video_scene"));
  const int y = scene.y() + scene.height() / 2;
  j.drag(scene.x() + scene.width() / 4, y, scene.x() + scene.width() * 3 / 4, y);
  j.waitUntil("the stand-in holds the arrow", [&] {
    return !j.standInRows("SELECT id FROM match_analysis__annotations WHERE type = 'ARROW'").empty();
  }, 60000);
  pickEditorTool(j, 0);

  j.step("the arrow's bar on the timeline");
  TrimTabsSeen tabs = trimTabsOnTheRuler(j);
  const double pixelsPerMs = static_cast<double>(tabs.outLine - tabs.inLine) / static_cast<double>(cutEnd - cutStart);
  auto xOf = [&](long long ms) { return tabs.inLine + static_cast<int>(std::lround((ms - cutStart) * pixelsPerMs)); };
  // The bar is the first row's, centred in it.
  Seen tracks = j.waitFor(namedFrom("timeline_tracks"));
  const int barY = tracks.y() + 11;
  // Two pixels either way where the pointer was pressed and released, and a whole millisecond of rounding.
  const long long tolerance = 1 + std::llround(4 / pixelsPerMs);
  auto expectStored = [&](const std::string& what, std::pair<long long, long long> expected) {
    std::pair<long long, long long> now;
    j.waitUntil("the stand-in holds the " + what, [&] {
      now = storedArrow();
      return std::llabs(now.first - expected.first) <= tolerance && std::llabs(now.second - expected.second) <= tolerance;
    }, 30000);
  };
  auto [start, end] = storedArrow();
  if (xOf(end) - xOf(start) < 24) j.fail("the arrow's bar is " + std::to_string(xOf(end) - xOf(start)) + " px wide");

  j.step("drag the bar's middle to the right");
  // A quarter of the cut's shown length: the bar stays inside what the timeline shows.
  int shift = (tabs.outLine - tabs.inLine) / 4;
  int middle = (xOf(start) + xOf(end)) / 2;
  j.drag(middle, barY, middle + shift, barY);
  long long moved = std::llround(shift / pixelsPerMs);
  expectStored("moved arrow", {start + moved, end + moved});
  std::tie(start, end) = storedArrow();

  j.step("drag the selected bar's end to the right");
  // Its edges take a drag once it is selected: a tap selects it.
  middle = (xOf(start) + xOf(end)) / 2;
  j.clickScreen(middle, barY);
  shift = (tabs.outLine - tabs.inLine) / 8;
  j.drag(xOf(end), barY, xOf(end) + shift, barY);
  expectStored("longer arrow", {start, end + std::llround(shift / pixelsPerMs)});
  j.finish();
}

// A pause added at the cut's start, an arrow drawn on the frozen clock after it, then the pause tapped on the
// ruler and removed: the arrow comes back by the pause's length, so it stays on the same picture.
TEST(MatchAnalysisJourney, APauseRemovedShiftsTheArrowAfterIt) {
  Journey j("pause-removed-shifts-the-arrow");
  j.start();
  j.signIn();
  workspaceOfANewProject(j, "Derby", j.makeVideoOfPicture("derby.mp4", "/usr/share/darknet/data/person.jpg", 20));
  recordACut(j);
  auto [cutStart, cutEnd] = storedCutBounds(j);
  openTheCutsEditor(j);
  auto stored = [&](const std::string& type) {
    auto rows = j.standInRows("SELECT start_duration, end_duration FROM match_analysis__annotations WHERE type = '" +
                              type + "'");
    if (rows.size() != 1 || rows[0].size() != 2) return std::optional<std::pair<long long, long long>>();
    return std::optional<std::pair<long long, long long>>({std::stoll(rows[0][0]), std::stoll(rows[0][1])});
  };

  j.step("a pause added at the cut's start");
  pickEditorTool(j, 14);
  // A press before the editor has its video is not taken; a second one at the same place adds no second pause.
  auto lastPress = std::chrono::steady_clock::now();
  j.waitUntil("the stand-in holds the pause", [&] {
    if (stored("PAUSE")) return true;
    if (std::chrono::steady_clock::now() - lastPress > std::chrono::seconds(3)) {
      j.click(inside(namedFrom("annotations_tools_bar"), namedFrom("tool_14")));
      lastPress = std::chrono::steady_clock::now();
    }
    return false;
  }, 60000);
  auto pause = *stored("PAUSE");

  j.step("the playhead moved past the pause on the ruler");
  // The ruler shows the cut's clock, the pause's frozen time included, between its IN and OUT lines.
  TrimTabsSeen tabs{};
  const long long clock = (cutEnd - cutStart) + (pause.second - pause.first);
  double pixelsPerMs = 0;
  j.waitUntil("the ruler shows the pause's time", [&] {
    tabs = trimTabsOnTheRuler(j);
    pixelsPerMs = static_cast<double>(tabs.outLine - tabs.inLine) / static_cast<double>(clock);
    return pixelsPerMs > 0;
  });
  auto xOf = [&](long long ms) { return tabs.inLine + static_cast<int>(std::lround(ms * pixelsPerMs)); };
  j.clickScreen(xOf(pause.second + (clock - pause.second) / 3), tabs.y);

  j.step("an arrow drawn after the pause");
  pickEditorTool(j, 4);
  Seen scene = j.waitFor(namedFrom("annotated_video_scene"));
  const int y = scene.y() + scene.height() / 2;
  j.drag(scene.x() + scene.width() / 4, y, scene.x() + scene.width() * 3 / 4, y);
  j.waitUntil("the stand-in holds the arrow", [&] { return stored("ARROW").has_value(); }, 60000);
  auto arrow = *stored("ARROW");
  if (arrow.first < pause.second) j.fail("the arrow starts at " + std::to_string(arrow.first) + " ms, inside the pause");
  pickEditorTool(j, 0);

  j.step("the pause tapped on the ruler and removed");
  j.clickScreen(xOf((pause.first + pause.second) / 2), tabs.y);
  j.click(label("\xee\xa4\xae"));
  const long long length = pause.second - pause.first;
  j.waitUntil("the stand-in holds no pause and the arrow shifted back by its length", [&] {
    auto now = stored("ARROW");
    return !stored("PAUSE") && now && std::llabs(now->first - (arrow.first - length)) <= 1 &&
           std::llabs(now->second - (arrow.second - length)) <= 1;
  }, 60000);
  j.finish();
}

// Leaving a project from each of the workspace's panels, the cuts library with a cut's menus opened first: the
// window stays, the home is back, and the project opens again for the next panel.
TEST(MatchAnalysisJourney, AProjectLeftFromEveryPanel) {
  Journey j("a-project-left-from-every-panel");
  j.start();
  j.signIn();
  workspaceOfANewProject(j, "Derby", j.makeVideoOfPicture("derby.mp4", "/usr/share/darknet/data/person.jpg", 20));
  recordACut(j);
  struct Panel {
    const char* name;
    std::function<void()> open;
  };
  const std::vector<Panel> panels{
      {"the cuts library, its play menu, a cut's options and its tag menu opened",
       [&] {
         j.click(namedFrom("workspace_rail_cuts"));
         j.click(namedFrom("cuts_library_play"));
         j.waitFor(namedFrom("cuts_library_play_all"));
         j.key("Escape");
         j.waitGone(namedFrom("cuts_library_play_all"));
         j.click(namedFrom("cuts_library_cut_options"));
         // The tag menu is there once the project has a tag list.
         if (j.waitFor(namedFrom("cuts_library_associate_tag")).sensitive()) {
           j.click(namedFrom("cuts_library_associate_tag"));
           j.waitFor(namedFrom("ma_tags_menu"));
           j.key("Escape");
         }
         j.key("Escape");
         j.waitGone(namedFrom("cuts_library_edit_name"));
       }},
      {"the videos library", [&] { j.click(namedFrom("workspace_rail_videos")); }},
      {"the cut dashboard", [&] { j.click(namedFrom("workspace_rail_cut")); }},
      {"the cut's editor",
       [&] {
         j.click(namedFrom("workspace_rail_cuts"));
         j.click(namedFrom("cuts_library_cut_annotate"));
         j.waitFor(namedFrom("annotate_video_cut_widget"), 30000);
       }},
      {"the presentation", [&] { j.click(namedFrom("workspace_rail_presentation")); }},
      {"the help menu opened",
       [&] {
         j.click(namedFrom("workspace_rail_help"));
         j.waitFor(namedFrom("workspace_help_tutorials"));
         j.key("Escape");
         j.waitGone(namedFrom("workspace_help_tutorials"));
       }},
  };
  for (std::size_t i = 0; i < panels.size(); ++i) {
    const auto& panel = panels[i];
    j.step(std::string("leave the project from ") + panel.name);
    panel.open();
    j.click(namedFrom("workspace_rail_exit"));
    j.waitFor(label("ma_project_create"), 30000);
    j.waitGone(namedFrom("workspace_view"), 30000);
    if (!j.applicationRunning()) j.fail(std::string("the window went away leaving from ") + panel.name);
    if (i + 1 == panels.size()) break;
    j.step("open the project again");
    j.click(label("Derby"), 30000);
    j.click(namedFrom("ma_summary_open"), 30000);
    j.waitFor(namedFrom("workspace_view"), 60000);
    // The tutorials' offer comes with every opening, a moment after the workspace shows: a look at once can miss it,
    // and it then covers the next panel.
    j.click(namedFrom("tutorials_close"), 30000);
  }
  j.finish();
}

// The session's tokens cannot be renewed while a cut is being recorded: the recording ends and is kept as a cut,
// then the sign-in page says why the user must sign in again; signed in again, the club's data gets the cut.
TEST(MatchAnalysisJourney, ARenewalThatFailsMidRecordingKeepsTheCut) {
  Journey j("a-renewal-failing-mid-recording");
  j.start();
  j.signIn();
  workspaceOfANewProject(j, "Final", j.makeVideoOfPicture("final.mp4", "/usr/share/darknet/data/person.jpg", 60));
  j.step("REC: a recording under way");
  j.click(label("REC"));
  waitForStop(j);
  j.waitUntil("the recording runs two seconds", [&] {
    for (const auto& seen : j.findAll(ofType("GtkLabel"))) {
      if (seen.text().rfind("00:02 / ", 0) == 0 || seen.text().rfind("00:03 / ", 0) == 0) return true;
    }
    return false;
  });
  j.step("the tokens can no longer be renewed");
  // The event stream's next connection is refused as unauthorised, and the renewal that follows fails.
  j.standInControl("PUT", "/control/faults",
                   {{"rules",
                     {{{"kind", "status"}, {"path", "/sse/v1"}, {"status", 401}, {"count", -1}},
                      {{"kind", "status"}, {"path", "/idp/token"}, {"status", 400}, {"count", -1}}}}});
  j.standInControl("POST", "/control/close-streams");
  j.step("the sign-in page says why");
  j.waitFor(label("Login"), 60000);
  j.waitFor(label("Your session could not be renewed, so you need to sign in again. What you were doing was saved."),
            20000);
  j.screenshot("the-sign-in-page-with-its-reason");
  j.step("signed in again: the club's data gets the cut");
  j.standInControl("DELETE", "/control/faults");
  j.signIn();
  j.waitUntil("the stand-in holds the cut", [&] {
    return !j.standInRows("SELECT id FROM match_analysis__video_cuts").empty();
  }, 90000);
  j.finish();
}

// A recording survives the connection going and coming back: REC online, the stand-in stopped mid-recording, Stop
// once the window is offline; then REC offline, the stand-in started again mid-recording, Stop once the window is
// back online. Each cut is in the library, and the club's data ends with both.
TEST(MatchAnalysisJourney, RecordingsKeptAcrossTheStandInStoppedAndStartedAgain) {
  Journey j("recordings-across-the-stand-in-stopped-and-started");
  // The status is polled every two seconds, not every thirty as shipped.
  j.setConfiguration("/backend/connectivityCheckInterval", 2);
  j.start();
  j.signIn();
  workspaceOfANewProject(j, "Away day", j.makeVideoOfPicture("away.mp4", "/usr/share/darknet/data/person.jpg", 90));
  auto recordingRuns = [&](const std::string& what) {
    waitForStop(j, 30000);
    // STOP reads the time recorded: "STOP 00:02" and on.
    j.waitUntil(what, [&] {
      auto record = j.findNow(namedFrom("video_player_record"));
      const std::string text = record ? record->data.value("a11y", std::string()) : std::string();
      return text.rfind("STOP ", 0) == 0 && text.size() == 10 && text.substr(5) >= "00:02";
    }, 30000);
  };
  auto cutsInTheLibrary = [&](std::size_t n) {
    if (!j.findNow(namedFrom("cuts_library"))) j.click(namedFrom("workspace_rail_cuts"), 30000);
    j.waitUntil("the library lists " + std::to_string(n) + " cut(s)", [&] {
      return j.findAll(namedFrom("cuts_library_cut_options")).size() == n;
    }, 30000);
  };

  j.step("REC online");
  j.click(label("REC"));
  recordingRuns("the recording runs two seconds");
  j.step("the stand-in stops while recording: the recording goes on offline");
  const int port = j.backend().port();
  const auto offlineBefore = timesLogged(j, kOffline);
  j.backend().stop();
  synchronised(j, kOffline, offlineBefore);
  waitForStop(j, 5000);
  const Find told = label("The data was synchronised while you recorded: the cut was kept and the project is shown again.");
  j.step("Stop offline: the cut is in the library, and the window says why the project was shown again");
  j.click(namedFrom("video_player_record"));
  j.waitFor(label("REC"), 30000);
  j.waitFor(told, 30000);
  cutsInTheLibrary(1);

  j.step("REC offline");
  j.click(label("REC"));
  recordingRuns("the offline recording runs two seconds");
  j.step("the stand-in is back while recording: the recording goes on online");
  const auto onlineBefore = timesLogged(j, kOnline);
  j.backend().start(port);
  synchronised(j, kOnline, onlineBefore);
  waitForStop(j, 5000);
  j.step("Stop online: both cuts in the library and in the club's data");
  j.click(namedFrom("video_player_record"));
  j.waitFor(label("REC"), 30000);
  j.waitFor(told, 30000);
  cutsInTheLibrary(2);
  j.waitUntil("the stand-in holds both cuts", [&] {
    return j.standInRows("SELECT id FROM match_analysis__video_cuts").size() == 2;
  }, 90000);
  cutsInTheLibrary(2);
  j.finish();
}

// The player goes on through every change of connection: playing, the stand-in stopped and the window offline, a
// cut recorded offline, the stand-in started again and the window online; each time the time runs on from where it
// was, never from 00:00, and the video keeps playing.
TEST(MatchAnalysisJourney, ThePlayerKeepsItsPlaceAcrossConnectionChangesAndAnOfflineCut) {
  Journey j("the-player-across-connection-changes");
  j.setConfiguration("/backend/connectivityCheckInterval", 2);
  j.start();
  j.signIn();
  workspaceOfANewProject(j, "Replay", j.makeVideoOfPicture("replay.mp4", "/usr/share/darknet/data/person.jpg", 120));
  // The player's time, "01:05 / 02:00", in seconds.
  auto shownSeconds = [&]() -> std::optional<int> {
    for (const auto& seen : j.findAll(ofType("GtkLabel"))) {
      const auto text = seen.text();
      if (text.size() < 13 || text[2] != ':' || text.substr(5, 3) != " / ") continue;
      try {
        return std::stoi(text.substr(0, 2)) * 60 + std::stoi(text.substr(3, 2));
      } catch (const std::exception&) {
      }
    }
    return std::nullopt;
  };
  auto reaches = [&](const std::string& what, int seconds) {
    j.waitUntil(what, [&] {
      auto at = shownSeconds();
      return at && *at >= seconds;
    }, 30000);
  };
  // Still playing from `from` on: the button offers Pause and the time has gone on, not back.
  auto goesOnFrom = [&](const std::string& what, int from) {
    j.step(what);
    j.waitFor(label("Pause"), 10000);
    auto now = shownSeconds();
    if (!now || *now < from) j.fail(what + ": the player went back to " + std::to_string(now.value_or(-1)) + " s from " + std::to_string(from) + " s");
    reaches(what + ": the time runs on", *now + 2);
    return *shownSeconds();
  };

  j.step("play");
  j.click(label("Play"));
  reaches("the video plays three seconds", 3);
  const int port = j.backend().port();

  j.step("the stand-in stops: the window goes offline");
  int at = *shownSeconds();
  const auto offlineBefore = timesLogged(j, kOffline);
  j.backend().stop();
  synchronised(j, kOffline, offlineBefore);
  at = goesOnFrom("offline, the player goes on", at);

  j.step("a cut recorded offline");
  j.click(label("REC"));
  waitForStop(j, 10000);
  reaches("the recording runs two seconds", at + 2);
  j.click(namedFrom("video_player_record"));
  j.waitFor(label("REC"), 30000);
  at = goesOnFrom("after the offline cut, the player goes on", at);

  j.step("the stand-in is back: the window goes online");
  const auto onlineBefore = timesLogged(j, kOnline);
  j.backend().start(port);
  synchronised(j, kOnline, onlineBefore);
  at = goesOnFrom("online again, the player goes on", at);
  j.waitUntil("the stand-in holds the offline cut", [&] {
    return !j.standInRows("SELECT id FROM match_analysis__video_cuts").empty();
  }, 90000);
  goesOnFrom("with the cut sent, the player goes on", at);
  j.screenshot("the-player-still-playing-after-the-connection-changes");
  j.finish();
}

// A gallery photo of one colour, then a project whose match video is a picture of another: the video's card in the
// project's Videos list shows the match frame while the stand-in is stopped and once it is back, never the photo.
TEST(MatchAnalysisJourney, TheVideoCardKeepsItsOwnPictureAcrossAConnectionChange) {
  Journey j("the-video-card-picture-across-a-connection-change");
  j.setConfiguration("/backend/connectivityCheckInterval", 2);
  j.start();
  j.signIn();
  constexpr std::uint32_t kPhoto = 0xC62828, kMatch = 0x1565C0;
  auto pictureOf = [&](const std::string& name, std::uint32_t colour) {
    const std::string folder = j.home() + "/Pictures";
    std::filesystem::create_directories(folder);
    Picture picture;
    picture.width = 320;
    picture.height = 180;
    picture.rgb.assign(static_cast<std::size_t>(picture.width * picture.height), colour);
    writePng(picture, folder + "/" + name);
    return folder + "/" + name;
  };
  j.step("a photo imported into the gallery");
  const std::string photo = pictureOf("training.png", kPhoto);
  j.click(namedFrom("nav_rail_gallery"), 30000);
  j.click(namedFrom("gallery_add_card"), 30000);
  Find chooser = ofType("GtkFileChooserDialog");
  j.waitFor(chooser, 30000);
  j.typeLocation(chooser, photo);
  j.click(inside(chooser, label("_Open")));
  j.waitGone(chooser);
  j.waitFor(inside(namedFrom("gallery_tile:"), label("training.png")), 60000);
  j.click(label("Applications"));
  workspaceOfANewProject(j, "Derby", j.makeVideoOfPicture("derby.mp4", pictureOf("frame.png", kMatch), 20));

  // The card's picture, judged by the mean of its middle: the match's blue or the photo's red; the blue has to stay
  // three seconds, as the reloads that a change of mode brings come in their own time.
  auto cardShows = [&](const std::string& when) {
    const Find picture = inside(namedFrom("videos_library"), namedFrom("asset_representation_thumbnail"));
    std::optional<std::chrono::steady_clock::time_point> blueSince;
    j.waitUntil("the video's card shows the match frame " + when, [&] {
      // The workspace shown again after a change of mode may come without its Videos panel.
      if (!j.findNow(namedFrom("videos_library"))) {
        if (j.findNow(namedFrom("workspace_rail_videos"))) j.click(namedFrom("workspace_rail_videos"));
        j.waitFor(namedFrom("videos_library"), 20000);
        return false;
      }
      const auto seen = j.findNow(picture);
      if (!seen || seen->width() < 40 || seen->height() < 40) return false;
      const Picture shown = j.screenArea(seen->x() + seen->width() / 4, seen->y() + seen->height() / 4,
                                         seen->width() / 2, seen->height() / 2);
      double r = 0, b = 0;
      for (std::uint32_t c : shown.rgb) {
        r += (c >> 16) & 0xFF;
        b += c & 0xFF;
      }
      r /= static_cast<double>(shown.rgb.size());
      b /= static_cast<double>(shown.rgb.size());
      if (r > b + 60) j.fail("the video's card shows the gallery photo " + when);
      if (b <= r + 60) {
        blueSince.reset();
        return false;
      }
      if (!blueSince) blueSince = std::chrono::steady_clock::now();
      return std::chrono::steady_clock::now() - *blueSince >= std::chrono::seconds(3);
    }, 60000);
  };
  j.step("the project's Videos list: the card shows the match frame");
  cardShows("online");
  j.screenshot("the-card-online");

  j.step("the stand-in stopped: offline, the card still shows the match frame");
  const int port = j.backend().port();
  const auto offlineBefore = timesLogged(j, kOffline);
  j.backend().stop();
  synchronised(j, kOffline, offlineBefore);
  cardShows("offline");
  j.screenshot("the-card-offline");
  j.step("the stand-in back: online again, the card still shows the match frame");
  const auto onlineBefore = timesLogged(j, kOnline);
  j.backend().start(port);
  synchronised(j, kOnline, onlineBefore);
  cardShows("after the reconnection");
  j.finish();
}

// A project its owner shares with nobody is listed to a plain member of the club, whose summary of it offers no
// change, and who is told in one line that he has no access when he opens it and stays on the list; the project is
// as its owner left it.
TEST(MatchAnalysisJourney, AnotherUsersUnsharedProjectRefusedToAMember) {
  Journey j("another-users-unshared-project-refused");
  j.start();
  j.signIn();
  workspaceOfANewProject(j, "Derby", j.makeVideo("derby.mp4"));
  j.waitUntil("the stand-in holds the project", [&] {
    return !j.standInRows("SELECT name FROM match_analysis__ma_projects WHERE name = 'Derby'").empty();
  }, 60000);
  j.click(namedFrom("workspace_rail_exit"));
  j.waitFor(label("ma_project_create"), 30000);
  j.signOut();

  j.signIn("sam@veltra.test");
  j.step("the member's list holds the other user's project");
  j.click(label("Applications"));
  openMatchAnalysis(j);
  j.click(label("Derby"), 60000);
  // Its summary offers no change: only its owner may make one.
  j.waitUntil("the summary's edit buttons are off", [&] {
    auto name = j.findNow(namedFrom("ma_summary_edit_name"));
    auto observations = j.findNow(namedFrom("ma_summary_edit_observations"));
    return name && observations && !name->sensitive() && !observations->sensitive();
  }, 30000);
  j.step("the member opens it and is told he has no access");
  j.click(namedFrom("ma_summary_open"), 30000);
  j.waitFor(label("You have no access to this project."), 30000);
  if (j.findNow(namedFrom("workspace_view"))) j.fail("the member's window shows the refused project");
  j.waitFor(label("ma_project_create"), 30000);
  auto rows = j.standInRows("SELECT name, ifnull(observations, '') FROM match_analysis__ma_projects");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "Derby");
  EXPECT_EQ(rows[0][1], "");
  j.finish();
}

// A project its owner's tablet shared with a member for viewing: the member opens it and watches its videos and cuts,
// and the workspace offers nothing that would change it: no recording or tagging, no cutting, annotating or
// dashboard settings, no adding, renaming or deleting of videos and cuts, and the summary adds no videos.
TEST(MatchAnalysisJourney, AProjectSharedForViewingOpensReadOnlyForAMember) {
  Journey j("a-project-shared-for-viewing");
  j.start();
  j.signIn();
  workspaceOfANewProject(j, "Derby", j.makeVideo("derby.mp4"));
  recordACut(j);
  j.click(namedFrom("workspace_rail_exit"));
  j.waitFor(label("ma_project_create"), 30000);
  j.step("the owner adds a video from the project's summary");
  j.click(label("Derby"), 30000);
  j.click(namedFrom("ma_summary_add_videos"), 30000);
  j.waitFor(label("Add videos"));
  j.click(namedFrom("assets_choice_import"));
  Find fileChooser = ofType("GtkFileChooserDialog");
  j.waitFor(fileChooser);
  // Another length: the library takes a file it holds already as that file.
  j.typeLocation(fileChooser, j.makeVideo("second.mp4", 6));
  j.click(inside(fileChooser, label("_Open")));
  j.waitGone(fileChooser);
  // The project's video comes ticked, the imported one too once it is in the library.
  j.waitFor(namedFrom("assets_choice_tile:", 1), 60000);
  j.waitFor(namedFrom("assets_choice_confirm"), 60000, true);
  j.click(namedFrom("assets_choice_confirm"));
  j.waitGone(namedFrom("assets_choice_confirm"));
  j.waitFor(label("second"), 30000);
  j.screenshot("the-summary-with-the-added-video");
  j.waitUntil("the stand-in holds both videos of the project", [&] {
    return j.standInRows("SELECT id FROM match_analysis__video_files").size() == 2;
  }, 60000);
  j.signOut();

  j.step("the owner's tablet lets the member view the project");
  auto one = [&](const std::string& sql) {
    auto rows = j.standInRows(sql);
    if (rows.size() != 1 || rows[0].empty()) j.fail("the stand-in does not hold one row for: " + sql);
    return std::stoll(rows[0][0]);
  };
  const long long coordinate = one(
      "SELECT c.id FROM references_manager__artifact_coordinates c JOIN match_analysis__ma_projects p ON p.id = "
      "c.artifact_id WHERE p.name = 'Derby' AND c.module = 'match_analysis' AND c.module_artifact_type = 'project'");
  const long long member = one("SELECT id FROM authentication_controller__users WHERE email = 'sam@veltra.test'");
  const long long owner = one("SELECT id FROM authentication_controller__users WHERE email = 'dev@veltra.test'");
  const long long permission = 7'600'000'000'001;
  j.sendFromAnotherDevice("device-tablet", {rowOperation("INSERT", "authentication_controller__artifact_permissions",
                                                         {{"id", permission}},
                                                         {{"artifact_coordinate_id", coordinate},
                                                          {"target_type", "USER"},
                                                          {"target_id", member},
                                                          {"permissions", nlohmann::json::array({"VIEW"})},
                                                          {"updated_by_user_id", owner}})});
  j.waitUntil("the stand-in holds the member's view", [&] {
    return !j.standInRows("SELECT id FROM authentication_controller__artifact_permissions WHERE id = " +
                          std::to_string(permission)).empty();
  }, 30000);

  const auto presentations = j.standInRows("SELECT id, position FROM match_analysis__presentations");
  j.signIn("sam@veltra.test");
  j.click(label("Applications"));
  openMatchAnalysis(j);
  j.step("the summary: no change offered, adding videos included");
  j.click(label("Derby"), 60000);
  j.waitUntil("the summary's edit and add buttons are off", [&] {
    for (const char* key : {"ma_summary_edit_name", "ma_summary_edit_observations", "ma_summary_add_videos"}) {
      auto seen = j.findNow(namedFrom(key));
      if (!seen || seen->sensitive()) return false;
    }
    return true;
  }, 30000);
  j.step("opened: the workspace, read-only");
  j.click(namedFrom("ma_summary_open"), 30000);
  j.waitFor(namedFrom("workspace_view"), 60000);
  j.click(namedFrom("tutorials_close"), 30000);
  j.waitFor(namedFrom("workspace_rail_presentation"), 30000);
  // ("workspace_rail_cut" would find the cuts library's entry too.)
  if (j.findNow(inside(namedFrom("workspace_rail_slide"), label("Cut")))) j.fail("the workspace offers cutting to a viewer");
  for (const char* key : {"workspace_rail_annotate", "workspace_rail_settings"}) {
    if (j.findNow(namedFrom(key))) j.fail(std::string("the workspace offers ") + key + " to a viewer");
  }
  j.step("the videos: listed, none to add, rename or delete");
  j.click(namedFrom("workspace_rail_videos"));
  j.waitFor(inside(namedFrom("videos_library"), namedFrom("videos_library_name")), 30000);
  for (const char* key : {"videos_library_add", "videos_library_options"}) {
    if (j.findNow(namedFrom(key))) j.fail(std::string("the videos offer ") + key + " to a viewer");
  }
  j.step("the cuts: the owner's cut, to watch, not to annotate, mark or change");
  j.click(namedFrom("workspace_rail_cuts"));
  j.waitFor(namedFrom("cuts_library_cut_name"), 30000);
  for (const char* key : {"cuts_library_cut_annotate", "cuts_library_cut_star", "cuts_library_cut_options"}) {
    if (j.findNow(namedFrom(key))) j.fail(std::string("the cuts offer ") + key + " to a viewer");
  }
  j.screenshot("the-read-only-workspace");
  j.step("the presentation nobody made yet: nothing to play, and nothing stored for the viewer");
  j.click(namedFrom("workspace_rail_presentation"));
  j.waitFor(namedFrom("presentation_empty"), 30000);
  if (j.findNow(namedFrom("presentation_load_error"))) j.fail("the presentation failed to load for a viewer");
  j.screenshot("the-presentation-for-a-viewer");
  j.click(namedFrom("workspace_rail_exit"));
  j.waitFor(label("ma_project_create"), 30000);
  EXPECT_EQ(j.standInRows("SELECT id, position FROM match_analysis__presentations"), presentations);
  EXPECT_EQ(j.standInRows("SELECT id FROM match_analysis__video_cuts").size(), 1u);
  EXPECT_EQ(j.standInRows("SELECT id FROM match_analysis__video_files").size(), 2u);
  j.finish();
}

}  // namespace veltra::app::journeys
