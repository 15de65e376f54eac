#pragma once
// The screens module's store access (repository), its private service (load, create with layout, save the
// difference of one screen, clone, delete, rename, main screen) and the public service other modules reach under
// "service-screens".

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "veltra/apps_builder/apps_builder_localizations.h"
#include "veltra/apps_builder/screens/screens_models.h"
#include "veltra/artifacts_references/references.h"
#include "veltra/core/shared/interfaces/module_services.h"
#include "veltra/persistence/database/daos/common_forms.h"
#include "veltra/persistence/database/repository/base_repository.h"
#include "veltra/persistence/models/permissions/permission_types.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::apps_builder {

using platform::async::Future;

inline constexpr const char* kScreensModule = "screens";
inline constexpr const char* kScreenArtifactType = "screen";
inline constexpr const char* kScreenActive = "ACTIVE";

class ScreensException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ScreenDto {
  Tsid id;
  std::string name;
  core::DateTime creationDate;
  core::DateTime modifiedDate;
  bool isMain = false;
  persistence::ArtifactCoordinateDto artifactCoordinate;
  Tsid ownerId;
  friend bool operator==(const ScreenDto&, const ScreenDto&) = default;
};

struct ClonedScreen {
  std::vector<ScreenContainer> containers;
  std::vector<Element> elements;
  Screen screen;
};

// Every write goes through the change-logged executor; each operation's own message replaces the access
// object's failure where it has one.
class ScreensRepository : public persistence::BaseRepository {
 public:
  ScreensRepository(std::shared_ptr<persistence::DatabaseExecutor> executor, platform::locator::Locator* mainLocator);

  Future<std::vector<Screen>> getAllScreens();
  Future<std::vector<ScreenContainer>> getAllScreenContainers();
  Future<std::vector<Element>> getAllElements();
  Future<std::optional<Screen>> getScreenById(Tsid id);
  Future<std::vector<persistence::ArtifactMetadataProperties>> getScreensMetadata(std::vector<Tsid> ids);
  // The row, its coordinate and the owner's permissions, in one transaction; the row id the insert reports.
  Future<std::int64_t> createScreen(Screen screen);
  Future<std::int64_t> createScreenContainer(ScreenContainer container);
  Future<ScreenContainer> updateScreenContainerRect(Tsid id, ScreenContainerRect rect);
  Future<ScreenContainer> updateScreenContainerMeta(Tsid id, ScreenMetadata meta);
  Future<ScreenContainer> deleteScreenContainer(Tsid id);
  Future<std::vector<Element>> getElementsByScreenContainer(Tsid containerId);
  Future<std::int64_t> createElement(Element element);
  Future<Element> deleteElement(Tsid id);
  // Refused with ArtifactHasReferencesException while a live artifact references the screen.
  Future<Screen> deleteScreen(Tsid id);
  Future<Screen> updateScreenName(Tsid id, std::string name);
  Future<Screen> updateMainScreen(Tsid newMainId, Tsid currentMainId);

  template <class R>
  Future<R> inTransaction(std::function<Future<R>()> body) {
    return transaction<R>(std::move(body));
  }
};

struct LoadedScreens {
  std::vector<Screen> screens;
  std::vector<ScreenContainer> containers;
  std::vector<Element> elements;
};

class ScreensServicePrivate : public std::enable_shared_from_this<ScreensServicePrivate> {
 public:
  using Granted = std::map<Tsid, std::set<persistence::ArtifactPermissionType>>;
  struct Dependencies {
    std::shared_ptr<ScreensRepository> repository;
    std::shared_ptr<artifacts_references::ReferencesService> references;
    // The signed-in user's id; throws when nobody is signed in.
    std::function<Tsid()> currentUserId;
    // The application's configured locale, or none.
    std::function<std::optional<core::Locale>()> configuredLocale;
    // What the signed-in user may do on each coordinate; without it every coordinate may be viewed.
    std::function<Future<Granted>(std::vector<Tsid>)> effectivePermissions;
  };
  explicit ScreensServicePrivate(Dependencies dependencies);

  // The window's one private service, made on first use from the main locator.
  static std::shared_ptr<ScreensServicePrivate> instance(platform::locator::Locator& mainLocator);

  Future<std::vector<Screen>> getAllScreens() { return deps_.repository->getAllScreens(); }
  Future<std::vector<ScreenContainer>> getAllScreenContainers() { return deps_.repository->getAllScreenContainers(); }
  Future<std::vector<Element>> getAllElements() { return deps_.repository->getAllElements(); }
  // The three reads of an editor load, run at once; the first failure (screens, containers, elements) is thrown.
  Future<LoadedScreens> loadAll();

  static OrderedMap<Screen> buildScreensMap(std::vector<Screen> screens);
  static OrderedMap<ScreenContainer> buildScreenContainersMap(std::vector<ScreenContainer> containers);
  // The later of two elements of one container wins.
  static OrderedMap<Element> buildElementByScreenContainerMap(std::vector<Element> elements);

  // None when the insert reports a row id below 1.
  Future<std::optional<Screen>> createScreen(std::string name, bool isMain);
  Future<std::vector<ScreenContainer>> createScreenLayout(ScreenLayout layout, Tsid screenId);
  // The screen and its layout's containers in one transaction: a failed layout leaves no screen behind.
  Future<std::pair<Screen, std::vector<ScreenContainer>>> createScreenWithLayout(std::string name, bool isMain,
                                                                                 ScreenLayout layout);
  // Writes the difference between the saved and the current content of the screen in one transaction;
  // completes with the new saved content.
  Future<ScreenContent> saveScreen(Tsid screenId, ScreenContent current, ScreenContent saved);
  // None when the screen does not exist or the clone failed (nothing of it is stored then).
  Future<std::optional<ClonedScreen>> cloneScreen(Tsid screenId);
  Future<Screen> deleteScreen(Tsid id) { return deps_.repository->deleteScreen(id); }
  Future<Screen> updateScreenName(Tsid id, std::string name) {
    return deps_.repository->updateScreenName(id, std::move(name));
  }
  Future<Screen> updateMainScreen(Tsid newMainId, Tsid currentMainId) {
    return deps_.repository->updateMainScreen(newMainId, currentMainId);
  }
  Future<std::optional<Tsid>> getReferencedArtifactCoordinateId(Tsid referenceId);
  // Whether the signed-in user may view the artifact of the coordinate.
  Future<bool> mayView(Tsid coordinateId);

  // For other modules.
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinates(
      std::vector<persistence::ArtifactCoordinateDto> coordinates);
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinatesIds(std::vector<Tsid> ids);
  Future<std::vector<ScreenDto>> getAvailableScreensDetails();

  Tsid currentOwnerId() const { return deps_.currentUserId(); }
  std::shared_ptr<const AppsBuilderLocalizations> texts() const;
  const Dependencies& dependencies() const { return deps_; }

  // Seen by tests: a failure thrown inside the save's transaction once the containers are written.
  std::function<void()> afterContainersWrittenForTesting;

 private:
  Dependencies deps_;
  platform::logging::Logger logger_{"Screens Service"};
};

class ScreensService : public core::BaseServiceWithArtifacts {
 public:
  static constexpr const char* serviceName = "service-screens";
  virtual Future<std::vector<ScreenDto>> getAvailableScreensDetails() = 0;
};

class ScreensServicePublic final : public ScreensService {
 public:
  explicit ScreensServicePublic(std::shared_ptr<ScreensServicePrivate> inner) : inner_(std::move(inner)) {}
  std::string moduleName() const override { return kScreensModule; }
  std::string getModuleShortName(const core::Locale& locale) const override {
    return lookupAppsBuilderLocalizations(locale)->screens;
  }
  std::vector<std::string> handledArtifactTypes() const override { return {kScreenArtifactType}; }
  Future<std::optional<core::ArtifactMetadata>> getArtifactMetadataByCoordinate(
      persistence::ArtifactCoordinateDto coordinate) override;
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinates(
      std::vector<persistence::ArtifactCoordinateDto> coordinates) override {
    return inner_->getArtifactMetadataByCoordinates(std::move(coordinates));
  }
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinatesIds(std::vector<Tsid> ids) override {
    return inner_->getArtifactMetadataByCoordinatesIds(std::move(ids));
  }
  Future<std::vector<ScreenDto>> getAvailableScreensDetails() override { return inner_->getAvailableScreensDetails(); }
  const std::shared_ptr<ScreensServicePrivate>& privateService() const { return inner_; }

 private:
  std::shared_ptr<ScreensServicePrivate> inner_;
};

}  // namespace veltra::apps_builder
