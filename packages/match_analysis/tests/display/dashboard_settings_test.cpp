// A project's dashboard settings in a real window over a real encrypted file: the teams tab first, clicks on the
// tabs giving each tab a container of its own while it is shown, and the back button leaving the page.

#include <gtest/gtest.h>
#include <gtkmm/button.h>

#include <unistd.h>

#include <filesystem>

#include "display/screen_window.h"
#include "veltra/match_analysis/dashboard_settings/dashboard_settings_ma_tags.h"
#include "veltra/match_analysis/dashboard_settings/dashboard_settings_widget.h"
#include "veltra/match_analysis/dashboard_settings/teams/teams_tab.h"
#include "veltra/match_analysis/testing/match_analysis_test_window.h"

namespace veltra::match_analysis {
namespace {

namespace ut = platform::ui::testing;
namespace fs = std::filesystem;
using tags::testing::keyed;
using DSW = DashboardSettingsWidget;

class DashboardSettings : public testing::ScreenWindow {
 protected:
  ~DashboardSettings() override {
    if (page) {
      overlay.remove();
      page = nullptr;
    }
    for (int i = 0; i < 50; ++i) {
      ut::drain();
      host.loop.runOnce();
    }
  }
  void open(Tsid projectId) {
    DashboardSettingsDependencies deps;
    deps.service = ma;
    deps.onBack = [this] { ++backs; };
    settings = Gtk::make_managed<DSW>(projectId, std::move(deps));
    show(settings);
  }
  void press(const std::string& key) {
    ASSERT_TRUE(until([&] { return keyed(window, key) && keyed(window, key)->get_mapped(); })) << key;
    settled(*keyed(window, key));
    ut::click(*keyed(window, key));
  }

  DSW* settings = nullptr;
  int backs = 0;
};

TEST_F(DashboardSettings, EachTabOwnsItsContainerWhileItIsShownAndBackLeaves) {
  auto project = newProject("Derby");
  open(project.id);
  ASSERT_TRUE(until([&] {
    return settings->teamsBloc() && settings->teamsBloc()->state().isLoaded() && keyed(window, TeamsTab::kTeamNameKey);
  }));
  EXPECT_EQ(settings->selected(), DahsboardSettingsOptions::teams);
  EXPECT_FALSE(settings->tagsBloc());
  std::weak_ptr<TeamsManagementBloc> firstTeams = settings->teamsBloc();
  EXPECT_TRUE(ut::showsText(*settings, "Teams"));
  EXPECT_TRUE(ut::showsText(*settings, "Tags"));
  auto teamsPng = (fs::temp_directory_path() / ("ma-" + std::to_string(::getpid()) + "-dashboard-teams.png")).string();
  ASSERT_TRUE(ut::snapshot(window, teamsPng));

  press(DSW::kTagsTabKey);
  ASSERT_TRUE(until([&] {
    auto* create = keyed(window, DashboardSettingsMATagsWidget::kCreateKey);
    return settings->tagsBloc() && settings->tagsBloc()->state().model.loadStatus() == MATagsLoadStatus::ready &&
           create && create->get_mapped();
  }));
  ut::drain();
  EXPECT_EQ(settings->selected(), DahsboardSettingsOptions::tagHierarchy);
  EXPECT_FALSE(settings->teamsBloc());
  ASSERT_TRUE(until([&] { return firstTeams.expired(); })) << "the teams container went with its tab";
  auto png = (fs::temp_directory_path() / ("ma-" + std::to_string(::getpid()) + "-dashboard-settings.png")).string();
  ASSERT_TRUE(ut::snapshot(window, png));
  EXPECT_GT(ut::imageStats(png).distinctColours, 10);

  // The selected tab tapped again changes nothing; the other one loads anew.
  std::weak_ptr<MATagsBloc> tags = settings->tagsBloc();
  press(DSW::kTagsTabKey);
  ut::drain();
  EXPECT_EQ(settings->tagsBloc(), tags.lock());
  press(DSW::kTeamsTabKey);
  ASSERT_TRUE(until([&] { return settings->teamsBloc() && settings->teamsBloc()->state().isLoaded(); }));
  EXPECT_FALSE(settings->tagsBloc());

  EXPECT_EQ(backs, 0);
  press(DSW::kBackKey);
  ASSERT_TRUE(until([&] { return backs == 1; }));
}

}  // namespace
}  // namespace veltra::match_analysis
