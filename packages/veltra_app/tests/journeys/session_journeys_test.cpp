// The signed-in session when the backend goes away and comes back, as a user meets it in the assembled application.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "journey.h"

namespace veltra::app::journeys {

namespace {

using Clock = std::chrono::steady_clock;

// Fails the step when the window shows the synchronisation's error dialog.
void noErrorDialog(Journey& j) {
  if (j.findNow(label("Oops!"))) j.fail("the window shows the synchronisation's error dialog");
}

// What the user comes to first in each module: the rail's own entries, then the cards of the applications' page.
struct ModuleScreen {
  std::string module;
  Find open;
  Find shown;
};

const std::vector<ModuleScreen>& railScreens() {
  static const std::vector<ModuleScreen> screens{
      {"database designer", label("Database"), namedFrom("ddm_create_table_button")},
      {"data importer", label("Data Importer"), namedFrom("data_importer_page")},
      {"user management", label("User management"), namedFrom("usermgmt_tab_roles")},
      {"apps builder", label("Apps Builder"), namedFrom("apps_builder_open_screens")},
      {"gallery", label("Gallery"), namedFrom("gallery_dropzone")},
      {"tags", label("Tags"), namedFrom("tags_manager")},
  };
  return screens;
}

const std::vector<ModuleScreen>& cardScreens() {
  static const std::vector<ModuleScreen> screens{
      {"dossier", namedFrom("app_card_dossier-dossier"), namedFrom("dossier_create_divider_button")},
      {"calendar", namedFrom("app_card_calendar-calendar"), namedFrom("calendar_view")},
      {"documents", namedFrom("app_card_document_manager-setup"), namedFrom("dm_home")},
      {"exercises", namedFrom("app_card_exercises_editor-exercises-editor"), namedFrom("ex_home")},
      {"match analysis", namedFrom("app_card_match_analysis-match-analysis"), namedFrom("ma_project_create")},
  };
  return screens;
}

// Every module's first screen, each from the rail or from its card on the applications' page; a card this list
// does not know fails, so that a new module is walked too.
void visitEveryModule(Journey& j) {
  j.step("the applications' page lists the modules this list knows");
  j.click(label("Applications"));
  j.waitFor(namedFrom("app_card_"), 30000);
  for (const auto& card : j.findAll(namedFrom("app_card_"))) {
    const std::string name = card.data.value("name", "");
    // A card's access button shares the cards' prefix; it opens no module.
    if (name.rfind("app_card_share:", 0) == 0) continue;
    const bool known = std::any_of(cardScreens().begin(), cardScreens().end(),
                                   [&](const ModuleScreen& s) { return name.rfind(s.open.namePrefix, 0) == 0; });
    if (!known) j.fail("the applications' page shows a module whose first screen this journey does not know: " + name);
  }
  for (const auto& screen : cardScreens()) {
    j.step("the first screen of the " + screen.module + ", from its card");
    j.click(label("Applications"));
    j.click(screen.open, 30000);
    j.waitFor(screen.shown, 30000);
  }
  for (const auto& screen : railScreens()) {
    j.step("the first screen of the " + screen.module + ", from the rail");
    j.click(screen.open, 30000);
    j.waitFor(screen.shown, 30000);
  }
}

}  // namespace

// The program that scripts/run builds, as a new user first meets it (scripts/test runs this journey on the run
// build's own program and stand-in too, with glibc's heap checks): the sign-in on a fresh home through the stand-in's
// page, the PIN, the home, every module's first screen; then a second computer of the same user and a member's
// computer sign in beside it, and each window, closed, ends the program cleanly.
TEST(SessionJourney, AFirstUseOnTwoComputersAndAMemberEndsCleanly) {
  Journey office("first-use");
  office.start();
  office.signIn();
  office.waitFor(label("Connected access"), 30000);
  visitEveryModule(office);

  Journey laptop("second-computer", office);
  laptop.start();
  laptop.signIn();
  laptop.waitFor(label("Applications"), 30000);
  laptop.step("the second computer's applications' page");
  laptop.click(label("Applications"));
  laptop.waitFor(namedFrom("app_card_"), 30000);

  Journey member("members-computer", office);
  member.start();
  member.signIn("sam@veltra.test");
  member.step("the member's applications' page");
  member.click(label("Applications"));
  member.waitFor(namedFrom("app_card_"), 30000);

  office.step("the first window still answers beside the others");
  office.click(label("Applications"));
  office.waitFor(namedFrom("app_card_"), 30000);

  member.finish();
  laptop.finish();
  office.finish();
  member.quit();
  laptop.quit();
  office.quit();
}

// The backend stopped while the user works: the rail says so within five seconds and no error dialog comes; a
// divider made offline reaches the club's data once the backend is back.
TEST(SessionJourney, OfflineAndBackWithoutAnErrorDialog) {
  Journey j("offline-and-back");
  // The window notices that the backend is back at its next status poll: every two seconds here, not every thirty
  // as shipped, so the journey does not wait half a minute for it.
  j.setConfiguration("/backend/connectivityCheckInterval", 2);
  j.start();
  j.signIn();
  j.waitFor(label("Connected access"), 30000);
  // The user is at work: the first synchronisation after sign-in has come and gone (its dialog may open a moment
  // after the window shows), so the window has been free of it for three seconds.
  {
    const auto since = Clock::now();
    auto quietSince = Clock::now();
    while (Clock::now() - quietSince < std::chrono::seconds(3)) {
      if (j.findNow(label("Synchronizing data"))) quietSince = Clock::now();
      if (Clock::now() - since > std::chrono::seconds(90)) j.fail("the first synchronisation did not end");
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  j.step("the backend goes away: the rail says so");
  const int port = j.backend().port();
  j.backend().stop();
  const auto stopped = Clock::now();
  j.waitFor(label("Disconnected access"), 5000);
  const auto noticed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - stopped).count();
  std::printf("journey offline-and-back: disconnected shown %lld ms after the backend stopped\n",
              static_cast<long long>(noticed));

  j.step("offline: the window stays usable and no error dialog comes");
  // The dialog came within fifteen seconds of the backend going away.
  while (Clock::now() - stopped < std::chrono::seconds(20)) {
    noErrorDialog(j);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  j.waitGone(label("Synchronizing data"), 10000);

  j.step("work offline: a divider in the dossier");
  openDossier(j);
  createDivider(j, "Away days");
  noErrorDialog(j);

  j.step("the backend is back: the divider reaches the club's data");
  j.backend().start(port);
  // The status is polled at the configured interval.
  j.waitFor(label("Connected access"), 60000);
  j.waitUntil("the club's data holds the divider", [&] {
    return !j.standInRows("SELECT id FROM dossier__divider WHERE name = 'Away days'").empty();
  }, 90000);
  // The synchronisation that going online starts ends, and the window is the user's again.
  j.waitGone(label("Synchronizing data"), 60000);
  noErrorDialog(j);
  j.waitFor(inside(namedFrom("dossier_divider_row:"), label("Away days")), 30000);
  j.finish();
}

// A first start without a network: the identity provider cannot be reached and nothing of it was kept, so the
// window asks to check the connection. Once the backend answers, sign-in is offered without a restart.
TEST(SessionJourney, FirstStartOfflineOffersSignInOnceTheBackendAnswers) {
  Journey j("first-start-offline");
  j.setConfiguration("/backend/connectivityCheckInterval", 2);
  j.startWithStandInDown();
  j.step("no backend: the window asks to check the connection");
  j.waitFor(namedFrom("veltra-error-page"), 60000);
  if (j.findNow(label("Login"))) j.fail("sign-in is offered with no identity provider to reach");

  j.step("the backend answers: sign-in is offered in the same window");
  j.startStandIn();
  // The status is polled every two seconds; going online sets the identity provider up again.
  j.waitFor(label("Login"), 60000);
  j.signIn();
  j.waitFor(label("Connected access"), 30000);
  j.finish();
}

// The login screen's hidden wipe: a long press on the logo, "Yes", and the program ends; started again on the same
// data folder it holds none of the user's databases and asks for the sign-in.
TEST(SessionJourney, ClearingAllDataFromTheLoginScreenEndsTheProgramAndKeepsNothing) {
  Journey j("clear-all-data");
  j.start();
  j.signIn();
  j.waitFor(label("Connected access"), 30000);
  const auto databases = j.encryptedDatabases();
  j.signOut();

  j.step("a long press on the logo offers to clear the data");
  auto logo = j.waitFor(namedFrom("login_logo"), 30000);
  j.press(logo.x() + logo.width() / 2, logo.y() + logo.height() / 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  j.release();
  j.waitFor(label("Are you sure you want to delete all data in the app?"), 10000);

  j.step("yes: the data goes and the program ends");
  j.click(label("Yes"));
  j.waitUntil("the program has ended", [&] { return !j.applicationRunning(); }, 30000);
  for (const auto& path : databases) {
    if (std::filesystem::exists(path)) j.fail("the database " + path + " is still there");
  }

  j.restartApplication();
  j.step("started again: the sign-in");
  j.waitFor(label("Login"), 60000);
  j.finish();
}

}  // namespace veltra::app::journeys
