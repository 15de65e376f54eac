// The tutorials' per-user choice in a real preferences file, the pages for locales, and the site setting that
// only takes an https host.

#include <gtest/gtest.h>

#include <filesystem>

#include "veltra/match_analysis/tutorials/tutorials.h"
#include "veltra/platform/async/test_support.h"
#include "veltra/platform/prefs/preferences_store.h"

namespace veltra::match_analysis {
namespace {

namespace fs = std::filesystem;
namespace async = platform::async;
using platform::tsid::Tsid;

struct Tutorials : async::testing::LoopFixture {
  Tutorials() {
    dir = fs::temp_directory_path() / ("veltra-tutorials-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    store = platform::prefs::PreferencesStore::forFile(dir / "prefs.json");
    auto user = std::make_shared<core::UserPreferences>(store);
    preferences = std::make_shared<MatchAnalysisPreferences>(user, [this] { return currentUser; });
  }
  ~Tutorials() override { fs::remove_all(dir); }

  // Shows the "dialog": records what it was opened with and closes with the answer.
  std::optional<bool> present(bool onlyIfAutoShow, std::function<bool(bool)> user) {
    std::optional<bool> shownWith;
    TutorialsDialogHost host{[] { return true; }, [&](bool initial) {
                               shownWith = initial;
                               return async::Future<bool>::value(user(initial));
                             }};
    await(presentTutorials(preferences, host, onlyIfAutoShow));
    return shownWith;
  }

  fs::path dir;
  std::shared_ptr<platform::prefs::PreferencesStore> store;
  std::shared_ptr<MatchAnalysisPreferences> preferences;
  Tsid currentUser{41};
};

TEST_F(Tutorials, TheChoiceIsStoredPerUserOnlyWhenItChanged) {
  auto keep = [](bool initial) { return initial; };
  auto tick = [](bool) { return true; };
  auto untick = [](bool) { return false; };

  EXPECT_EQ(present(true, keep), std::optional<bool>(false)) << "nothing stored: shown, box unticked";
  EXPECT_TRUE(await(preferences->shouldShowTutorialsOnOpen()));
  EXPECT_EQ(present(true, tick), std::optional<bool>(false));
  EXPECT_FALSE(await(preferences->shouldShowTutorialsOnOpen()));
  EXPECT_FALSE(present(true, keep)) << "opening a project shows nothing now";
  EXPECT_EQ(present(false, untick), std::optional<bool>(true)) << "from the menu it shows, ticked";
  EXPECT_TRUE(await(preferences->shouldShowTutorialsOnOpen()));

  present(false, tick);
  currentUser = Tsid(42);
  EXPECT_EQ(present(true, keep), std::optional<bool>(false)) << "another user still sees it";
  EXPECT_EQ(core::UserPreferences::preferenceKey("match_analysis", "tutorials_dialog_auto_show", {std::nullopt, Tsid(41)}),
            "match_analysis-tutorials_dialog_auto_show-41");
}

TEST(TutorialsSite, OnlyAnHttpsHostIsTakenAndPortugueseLocalesGetThePortuguesePage) {
  struct Case {
    std::string configured;
    std::optional<std::string> site;
  };
  std::vector<Case> cases = {{"https://tutorials.example.org", "https://tutorials.example.org"},
                             {"https://tutorials.example.org/", "https://tutorials.example.org"},
                             {"http://tutorials.example.org", std::nullopt},
                             {"file:///etc/passwd", std::nullopt},
                             {"javascript:alert(1)", std::nullopt},
                             {"https://user@evil.example", std::nullopt},
                             {"https://example.org/x?y#z", std::nullopt},
                             {"https://", std::nullopt},
                             {"", std::nullopt}};
  for (const auto& k : cases) EXPECT_EQ(tutorialsSite(k.configured), k.site) << k.configured;

  const std::string site = "https://tutorials.example.org";
  EXPECT_EQ(tutorialsUriFor(site, core::Locale("pt", "BR")), site + "/pt/match-analysis/");
  EXPECT_EQ(tutorialsUriFor(site, core::Locale("pt", "PT")), site + "/pt/match-analysis/");
  EXPECT_EQ(tutorialsUriFor(site, core::Locale("en", "GB")), site + "/en/match-analysis/");
  EXPECT_EQ(tutorialsUriFor(site, core::Locale("iw")), site + "/en/match-analysis/");
}

}  // namespace
}  // namespace veltra::match_analysis
