#pragma once
// For tests of the apps builder: the tags test window (one encrypted file with the whole schema, references, owner
// permissions), the screens module's private service of the host window, stand-in documents of the document
// module (coordinates only) and short ways to make screens, place elements and read the stored rows.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "veltra/apps_builder/navigation_bar/navigation_bar_bloc.h"
#include "veltra/apps_builder/screens/screens_bloc.h"
#include "veltra/apps_builder/screens/screens_service.h"
#include "veltra/tags/testing/tags_test_window.h"

namespace veltra::apps_builder::testing {

class AppsBuilderTestWindow : public tags::testing::TagsTestWindow {
 protected:
  AppsBuilderTestWindow() {
    screensRepository = std::make_shared<ScreensRepository>(host.logged, &locator);
    ScreensServicePrivate::Dependencies deps;
    deps.repository = screensRepository;
    deps.references = references;
    Tsid signedIn = user;
    deps.currentUserId = [signedIn] { return signedIn; };
    deps.configuredLocale = [locale = &configuredLocale] { return *locale; };
    deps.effectivePermissions = [denied = &notViewable](std::vector<Tsid> ids) {
      ScreensServicePrivate::Granted out;
      for (Tsid id : ids) {
        if (!denied->count(id)) out[id] = {persistence::ArtifactPermissionType::view};
      }
      return Future<ScreensServicePrivate::Granted>::value(out);
    };
    screens = std::make_shared<ScreensServicePrivate>(std::move(deps));

    NavigationBarServicePrivate::Dependencies bar;
    bar.repository = std::make_shared<NavigationBarRepository>(host.logged, &locator);
    bar.references = references;
    bar.loadIcon = [stored = &iconFiles](Tsid id) {
      auto found = stored->find(id);
      if (found == stored->end()) return Future<std::optional<EntryIconData>>::value(std::nullopt);
      return Future<std::optional<EntryIconData>>::value(found->second);
    };
    navigation = std::make_shared<NavigationBarServicePrivate>(std::move(bar));
  }

  // An image asset of the asset library (its coordinate only) whose bytes the icon loader gives.
  Tsid iconAsset(std::int64_t id, std::string extension = "svg", std::optional<std::vector<std::uint8_t>> bytes =
                                                                      std::vector<std::uint8_t>{'<', 's', 'v', 'g', '/', '>'}) {
    auto coordinate =
        run([&] { return references->createArtifactCoordinate(Tsid(id), "assets_manager", "asset", "/", false); });
    assets_manager::AssetDto asset;
    asset.coordinateId = coordinate.id;
    asset.name = "icon " + std::to_string(id);
    asset.extension = extension;
    iconFiles.insert_or_assign(coordinate.id, EntryIconData{asset, coordinate, std::move(bytes)});
    return coordinate.id;
  }
  // The coordinate of a stored screen.
  Tsid screenCoordinate(Tsid screenId) {
    return run([&] {
             return references->getArtifactCoordinate(
                 artifacts_references::ArtifactCoordinateIdentity{screenId, "screen", "screens"});
           })
        ->id;
  }

  // A stored screen made from a layout; its containers in storing order.
  std::pair<Screen, std::vector<ScreenContainer>> newScreen(const std::string& name, std::int64_t layout,
                                                            bool isMain = false) {
    return run([&] { return screens->createScreenWithLayout(name, isMain, *predefinedLayout(layout)); });
  }
  // A document instance of the document module: its coordinate id.
  Tsid document(std::int64_t id, std::string type = "free_instance") {
    return run([&] { return references->createArtifactCoordinate(Tsid(id), "document_manager", type, "/", false); }).id;
  }
  ScreensBlocModel load() { return modelFromLoad(run([&] { return screens->loadAll(); })); }

  // A module element's cell, or an artifact's, for a container.
  static CellElement moduleCell(const ScreenContainer& c, const std::string& instance) {
    Element e;
    e.id = newTsid();
    e.locatorInstanceName = instance;
    e.screenContainerId = c.id;
    return CellElement{e, std::nullopt};
  }
  static CellElement documentCell(const ScreenContainer& c, Tsid coordinate) {
    Element e;
    e.id = newTsid();
    e.screenContainerId = c.id;
    return CellElement{e, coordinate};
  }
  // Saves the model's draft of the screen and marks it saved.
  ScreensBlocModel save(const ScreensBlocModel& model, Tsid screenId) {
    auto result = run([&] {
      return screens->saveScreen(screenId, model.draft.contentOf(screenId), model.saved.contentOf(screenId));
    });
    return model.markSaved(screenId, result);
  }
  std::int64_t containersOfScreen(Tsid screen) {
    return count("screens__screen_containers", "screen_id = " + std::to_string(screen.toLong()));
  }
  // Change-log rows written so far, of all tables.
  std::int64_t writes() { return count("persistence__change_logs"); }

  std::shared_ptr<ScreensRepository> screensRepository;
  std::shared_ptr<ScreensServicePrivate> screens;
  std::set<Tsid> notViewable;
  std::shared_ptr<NavigationBarServicePrivate> navigation;
  IconMap iconFiles;
};

}  // namespace veltra::apps_builder::testing
