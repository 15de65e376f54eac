// The dossier as the place a document is made from: registered for the other modules under its instance name, and
// filing what they make from a divider into that divider on a real encrypted file.

#include <gtest/gtest.h>

#include "veltra/dossier/dossier_location.h"
#include "veltra/dossier/testing/dossier_test_window.h"
#include "veltra/platform/locator/locator.h"

namespace veltra::dossier {
namespace {

using testing::DossierTestWindow;
using Place = core::LocationThatSupportsActionsForRelatedArtifacts;

class Location : public DossierTestWindow {
 protected:
  // The names of what the divider holds outside its folders.
  std::vector<std::string> outsideFolders(Tsid dividerId) {
    std::vector<std::string> out;
    for (const auto& a : reread(dividerId).notAssociatedArtifacts) out.push_back(a.name);
    std::sort(out.begin(), out.end());
    return out;
  }
  Tsid coordinateOf(const DividerDto& d) {
    auto found = run([&] { return dossier->getDividerCoordinateId(d.id); });
    if (!found) throw std::runtime_error("divider without a coordinate");
    return *found;
  }
  // The failure's message, or "" when the call succeeded.
  std::string failureOf(std::function<Future<void>()> call) {
    try {
      run([&] { return call(); });
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
  std::shared_ptr<DossierLocationThatSupportsActionsForRelatedArtifacts> location =
      std::make_shared<DossierLocationThatSupportsActionsForRelatedArtifacts>(dossier);
  // As the documents and forms modules reach it.
  Place& place = *location;
};

TEST_F(Location, TheModuleRegistersOnePlaceUnderItsInstanceNameOverTheWindowsPrivateService) {
  platform::locator::Locator window;
  window.registerSingleton<artifacts_references::ReferencesService>(references);
  window.registerSingleton<settings_manager::SettingsManagerService>(settings);
  window.registerSingleton<core::EventBroker>(host.broker);
  EXPECT_FALSE(window.isRegistered<Place>(core::kDossierRelatedArtifactsLocation));
  {
    platform::async::Loop::Scope scope(host.loop);
    registerPackage(window);
  }
  ASSERT_TRUE(window.isRegistered<Place>(core::kDossierRelatedArtifactsLocation));
  auto general = window.get<Place>(core::kDossierRelatedArtifactsLocation);
  auto own = window.get<DossierLocationThatSupportsActionsForRelatedArtifacts>(core::kDossierRelatedArtifactsLocation);
  EXPECT_EQ(general.get(), static_cast<Place*>(own.get())) << "one place per window";
  EXPECT_EQ(window.get<Place>(core::kDossierRelatedArtifactsLocation).get(), general.get());
  EXPECT_EQ(general->getLocatorInstanceName(), Place::getLocatorInstanceName(kModuleName, kDividerArtifactType));
  EXPECT_EQ(own->service(), window.get<DossierServicePrivate>("dossier-private-service"));
  for (const char* language : {"en", "pt"}) {
    EXPECT_EQ(own->label(core::Locale(language)), lookupDossierLocalizations(core::Locale(language))->dossier())
        << language;
  }
  EXPECT_EQ(own->label(core::Locale("en")), "Dossier");
}

TEST_F(Location, AnArtifactMadeFromADividerIsFiledInItOutsideItsFoldersOnceHoweverOftenItIsTold) {
  auto season = divider("Season");
  auto matches = folder(season.id, "Matches");
  Tsid earlier = document(61, "Earlier");
  run([&] { return dossier->addArtifactToDivider(earlier, season.id, matches.id); });
  Tsid report = document(62, "Match report");
  const Tsid trigger = coordinateOf(season);

  core::MetadataMap metadata;
  metadata.emplace("ignored", nlohmann::json(1));
  run([&] { return place.onCreateRelatedArtifact(metadata, "open", report, trigger); });
  EXPECT_EQ(outsideFolders(season.id), (std::vector<std::string>{"Match report"}));
  EXPECT_EQ(count("dossier__divider_to_artifacts"), 2);
  // Told again (another action, no metadata): still filed once, the folder's artifact untouched.
  run([&] { return place.onCreateRelatedArtifact(std::nullopt, "instantiateOrOpen", report, trigger); });
  EXPECT_EQ(count("dossier__divider_to_artifacts"), 2);
  EXPECT_EQ(outsideFolders(season.id), (std::vector<std::string>{"Match report"}));
  auto folderNow = run([&] { return dossier->getFolder(matches.id); });
  ASSERT_TRUE(folderNow.has_value());
  ASSERT_EQ(folderNow->artifacts.size(), 1u);
  EXPECT_EQ(folderNow->artifacts.front().name, "Earlier");
  // It can be removed as any filed artifact.
  run([&] { return dossier->removeArtifactFromDivider(report, season.id, std::nullopt, false); });
  EXPECT_TRUE(outsideFolders(season.id).empty());
}

TEST_F(Location, APlaceThatIsNoVisibleDividerOfTheUserFilesNothing) {
  auto season = divider("Season");
  const Tsid seasonCoordinate = coordinateOf(season);
  Tsid report = document(62, "Match report");
  Tsid other = document(63, "Other document");
  auto gone = divider("Gone");
  const Tsid goneCoordinate = coordinateOf(gone);
  sql("DELETE FROM dossier__divider WHERE id = ?", persistence::sqlArgs(gone.id.toLong()));
  struct Case {
    const char* what;
    std::optional<Tsid> trigger;
    std::string failure;
  };
  const Tsid unknown(987654321);
  const std::vector<Case> cases{
      {"no place given", std::nullopt, ""},
      {"another module's artifact", other, ""},
      {"an unknown coordinate", unknown, "Source artifact coordinate with id " + unknown.toDecimal() + " not found"},
      {"a divider deleted since", goneCoordinate, "Divider with id " + gone.id.toDecimal() + " not found"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failureOf([&] { return place.onCreateRelatedArtifact(std::nullopt, "open", report, c.trigger); }), c.failure)
        << c.what;
  }
  EXPECT_EQ(count("dossier__divider_to_artifacts"), 0);

  // Another user's divider takes the artifact only with an edit permission; the refusal stores nothing.
  sql("INSERT INTO authentication_controller__users (id, email, first_name, last_name, external_id) VALUES "
      "(777, 'eva@club.test', 'Eva', 'Lima', 'subject-777')");
  const std::string fromSeason = "source_artifact_coordinate_id = " + seasonCoordinate.toDecimal();
  const auto referencesBefore = count("references_manager__artifact_references", fromSeason);
  user = Tsid(777);
  EXPECT_NE(failureOf([&] { return place.onCreateRelatedArtifact(std::nullopt, "open", report, seasonCoordinate); }), "");
  EXPECT_EQ(count("dossier__divider_to_artifacts"), 0);
  EXPECT_EQ(count("references_manager__artifact_references", fromSeason), referencesBefore);
}

// A divider that files an artifact and offers actions on it keeps one reference for them all: withdrawing one action
// once deleted that reference and took the other action and the filing with it.
TEST_F(Location, TheActionsDividersOfferOnAnArtifactAreSeenAndWithdrawnThroughThePlaceAndOnlyThoseGo) {
  auto first = divider("First");
  auto second = divider("Second");
  Tsid offered = document(64, "Template");
  Tsid kept = document(65, "Another template");
  run([&] { return dossier->addArtifactToDivider(offered, first.id, std::nullopt); });
  run([&] { return dossier->insertDividerAction("open", first.id, offered); });
  run([&] { return dossier->insertDividerAction("open", second.id, offered); });
  run([&] { return dossier->insertDividerAction("open", first.id, kept); });
  run([&] { return dossier->insertDividerAction("instantiateOrOpen", first.id, offered); });
  struct Case {
    Tsid artifact;
    std::string action;
    bool offered;
  };
  auto check = [&](const std::vector<Case>& cases) {
    for (const auto& c : cases) {
      EXPECT_EQ(run([&] { return location->hasRelatedArtifactsForArtifactCoordinateId(c.artifact, c.action); }), c.offered)
          << c.artifact.toDecimal() << " " << c.action;
    }
  };
  check({{offered, "open", true}, {kept, "open", true}, {offered, "instantiateOrOpen", true}, {kept, "other", false}});
  run([&] { return location->removeAllRelatedArtifactsForArtifactCoordinateId(offered, "open"); });
  check({{offered, "open", false}, {kept, "open", true}, {offered, "instantiateOrOpen", true}});
  EXPECT_EQ(count("dossier__divider_to_actions"), 2);
  EXPECT_EQ(outsideFolders(first.id), (std::vector<std::string>{"Template"})) << "still filed";
  // Taken out of the divider, its remaining action stays; withdrawn too, nothing of the pair is left.
  run([&] { return dossier->removeArtifactFromDivider(offered, first.id, std::nullopt, false); });
  EXPECT_TRUE(outsideFolders(first.id).empty());
  check({{offered, "instantiateOrOpen", true}});
  run([&] { return location->removeAllRelatedArtifactsForArtifactCoordinateId(offered, "instantiateOrOpen"); });
  check({{offered, "instantiateOrOpen", false}, {kept, "open", true}});
  auto firstCoordinate = coordinateOf(first);
  EXPECT_EQ(count("references_manager__artifact_references",
                  "source_artifact_coordinate_id = " + firstCoordinate.toDecimal() +
                      " AND destination_artifact_coordinate_id = " + offered.toDecimal()),
            0);
}

}  // namespace
}  // namespace veltra::dossier
