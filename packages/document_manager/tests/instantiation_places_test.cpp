// The places a template can be instantiated from, as a window offers them on the template's setup screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "local_references.h"
#include "veltra/calendar/calendar_service.h"
#include "veltra/core/shared/utils/instance_names.h"
#include "veltra/document_manager/document_setup/instantiation_places.h"
#include "veltra/dossier/dossier_service.h"
#include "veltra/persistence/testing/dao_test_support.h"

namespace veltra::document_manager {
namespace {

using namespace persistence::testing;

const Tsid kPlacesUser(93);

class InstantiationPlacesTest : public DaoTest {
 protected:
  // The places a window offers, its calendar registered or not and its page shown or not.
  std::vector<std::string> placeNames(bool calendarRegistered, bool calendarPageShown) {
    platform::async::Loop::Scope scope(host.loop);
    auto locator = std::make_unique<platform::locator::Locator>();
    locator->registerSingleton<artifacts_references::ReferencesService>(testing::localReferences(host, *locator, kPlacesUser));
    locator->registerSingleton<core::EventBroker>(host.broker);
    if (calendarRegistered) calendar::registerPackage(*locator);
    if (calendarPageShown) calendar::CalendarServicePrivate::instance(*locator);
    std::vector<std::string> names;
    for (const auto& place : windowInstantiationPlaces(*locator, nullptr, core::Locale("en", "GB")))
      names.push_back(place.instanceName);
    windows.push_back(std::move(locator));
    return names;
  }
  std::vector<std::unique_ptr<platform::locator::Locator>> windows;
};

// The dossier registers its place as the calendar does; the setup screen offers both, each under its own name and
// its label in the window's language.
TEST_F(InstantiationPlacesTest, TheDossierIsOfferedBesideTheCalendarOnceItRegisters) {
  struct Case {
    const char* what;
    bool dossier;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases{
      {"the calendar alone", false, {core::kCalendarRelatedArtifactsLocation}},
      {"the dossier and the calendar", true,
       {core::kDossierRelatedArtifactsLocation, core::kCalendarRelatedArtifactsLocation}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::async::Loop::Scope scope(host.loop);
    auto locator = std::make_unique<platform::locator::Locator>();
    // As the application's window: every module registers its own list of routes.
    locator->setAllowMultipleUnnamed(true);
    locator->registerSingleton<artifacts_references::ReferencesService>(testing::localReferences(host, *locator, kPlacesUser));
    locator->registerSingleton<core::EventBroker>(host.broker);
    std::int64_t next = 5000;
    locator->registerSingleton<settings_manager::SettingsManagerService>(
        std::make_shared<settings_manager::SettingsManagerRepository>(host.logged, [next]() mutable {
          return Future<Tsid>::value(Tsid(++next));
        }));
    if (c.dossier) dossier::registerPackage(*locator);
    calendar::registerPackage(*locator);
    for (const char* language : {"en", "pt"}) {
      std::vector<std::string> names;
      for (const auto& place : windowInstantiationPlaces(*locator, nullptr, core::Locale(language))) {
        names.push_back(place.instanceName);
        if (place.instanceName == core::kDossierRelatedArtifactsLocation) {
          EXPECT_EQ(place.label, dossier::lookupDossierLocalizations(core::Locale(language))->dossier()) << language;
          EXPECT_TRUE(place.chooser && place.hasRelated && place.removeAll) << language;
        }
      }
      EXPECT_EQ(names, c.names) << language;
    }
    windows.push_back(std::move(locator));
  }
}

// The calendar registers its place at start but makes its service only when its page is first shown: the setup
// screen of a window whose calendar was never opened offered no place at all.
TEST_F(InstantiationPlacesTest, TheCalendarIsOfferedOnceRegisteredWhetherOrNotItsPageWasEverShown) {
  struct Case {
    const char* what;
    bool registered;
    bool pageShown;
    bool offered;
  };
  const std::vector<Case> cases{
      {"no calendar in the window", false, false, false},
      {"registered, its page never shown", true, false, true},
      {"registered, its page shown", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto names = placeNames(c.registered, c.pageShown);
    EXPECT_EQ(std::count(names.begin(), names.end(), core::kCalendarRelatedArtifactsLocation), c.offered ? 1 : 0);
  }
}

}  // namespace
}  // namespace veltra::document_manager
