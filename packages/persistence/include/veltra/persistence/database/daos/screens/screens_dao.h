#pragma once
// The apps builder's screens (one of them the main screen), the containers that lay them out and the elements
// placed in the containers.

#include "veltra/persistence/database/daos/common_forms.h"
#include "veltra/persistence/tables/screens__elements.h"
#include "veltra/persistence/tables/screens__screen_containers.h"
#include "veltra/persistence/tables/screens__screens.h"

namespace veltra::persistence {

class ScreensDao : public DatabaseAccessor {
 public:
  using DatabaseAccessor::DatabaseAccessor;

  std::shared_ptr<const ScreensTable> screens() const { return tables().screens(); }
  std::shared_ptr<const ScreenContainersTable> screenContainers() const { return tables().screenContainers(); }
  std::shared_ptr<const ElementsTable> elements() const { return tables().elements(); }

  // Screens; the reads see active screens only.
  Future<std::vector<Screen>> getAllScreens() const;
  Future<std::optional<Screen>> getScreen(Tsid id) const;
  Future<std::vector<ArtifactMetadataProperties>> getScreensMetadata(std::vector<Tsid> ids) const;
  Future<std::optional<ArtifactMetadataProperties>> getScreenMetadataById(Tsid id) const;
  Future<std::int64_t> insertScreen(Screen screen) const;
  Future<Screen> updateScreenName(Tsid id, std::string name) const;
  // Moves the main flag from the current main screen to `screenId`, both active, in one transaction.
  Future<Screen> updateMainScreen(Tsid screenId, Tsid currentMainScreenId) const;
  // Soft delete of an active screen that is not the main one.
  Future<Screen> deleteScreen(Tsid id) const;

  // Containers.
  // The containers of active screens.
  Future<std::vector<ScreenContainer>> getAllScreenContainers() const;
  Future<std::optional<ScreenContainer>> getScreenContainer(Tsid id) const;
  Future<std::int64_t> insertScreenContainer(ScreenContainer container) const;
  Future<ScreenContainer> updateScreenContainerMeta(Tsid id, ScreenMetadata meta) const;
  Future<ScreenContainer> updateScreenContainerRect(Tsid id, ScreenContainerRect rect) const;
  Future<ScreenContainer> deleteScreenContainer(Tsid id) const;

  // Elements.
  // The elements of active screens.
  Future<std::vector<Element>> getAllElements() const;
  // Oldest first (identifiers are time-sorted).
  Future<std::vector<Element>> getElementsByScreenContainer(Tsid screenContainerId) const;
  Future<std::optional<Element>> getElement(Tsid id) const;
  Future<std::int64_t> insertElement(Element element) const;
  Future<Element> deleteElement(Tsid id) const;
};

}  // namespace veltra::persistence
