#include "veltra/apps_builder/screens/screens_service.h"
#include "veltra/persistence/database/daos/screens/screens_dao.h"

namespace veltra::apps_builder {

using persistence::DatabaseHandle;
using persistence::ScreensDao;

namespace {

using ScreensDb = std::shared_ptr<DatabaseHandle>;

template <class R, class F>
std::function<Future<R>(ScreensDb)> withScreensDao(F f) {
  return [f](ScreensDb db) -> Future<R> { return f(db->accessObject<ScreensDao>()); };
}

// The operation's own message in place of the access object's failure; a refusal because of live references
// passes unchanged.
template <class R>
Future<R> withMessage(Future<R> running, std::string message, bool keepCause = false) {
  try {
    co_return co_await running;
  } catch (const persistence::ArtifactHasReferencesException&) {
    throw;
  } catch (const std::exception& e) {
    if (keepCause) throw ScreensException(message + e.what());
    throw ScreensException(message);
  }
}

Future<Screen> deleteScreenSteps(ScreensRepository* self, Tsid id) {
  co_await self->refuseWhileStillReferenced(id);
  auto mark = withScreensDao<Screen>([id](auto dao) { return dao->deleteScreen(id); });
  co_return co_await self->update<Screen>(mark);
}

Future<std::int64_t> createScreenSteps(ScreensRepository* self, Screen screen) {
  std::vector<persistence::ArtifactCoordinateDto> coordinates;
  coordinates.emplace_back(screen.id, kScreensModule, kScreenArtifactType, "/");
  auto insertRow = withScreensDao<std::int64_t>([screen](auto dao) { return dao->insertScreen(screen); });
  co_return co_await self->insertWithArtifact<persistence::ArtifactCoordinateDto, std::int64_t>(coordinates, insertRow);
}

}  // namespace

ScreensRepository::ScreensRepository(std::shared_ptr<persistence::DatabaseExecutor> executor,
                                     platform::locator::Locator* mainLocator)
    : BaseRepository(std::move(executor), {}, mainLocator) {}

Future<std::vector<Screen>> ScreensRepository::getAllScreens() {
  return select<std::vector<Screen>>(withScreensDao<std::vector<Screen>>([](auto dao) { return dao->getAllScreens(); }));
}

Future<std::vector<ScreenContainer>> ScreensRepository::getAllScreenContainers() {
  return select<std::vector<ScreenContainer>>(
      withScreensDao<std::vector<ScreenContainer>>([](auto dao) { return dao->getAllScreenContainers(); }));
}

Future<std::vector<Element>> ScreensRepository::getAllElements() {
  return select<std::vector<Element>>(withScreensDao<std::vector<Element>>([](auto dao) { return dao->getAllElements(); }));
}

Future<std::optional<Screen>> ScreensRepository::getScreenById(Tsid id) {
  return withMessage(select<std::optional<Screen>>(
                         withScreensDao<std::optional<Screen>>([id](auto dao) { return dao->getScreen(id); })),
                     "Error getting screen by id.");
}

Future<std::vector<persistence::ArtifactMetadataProperties>> ScreensRepository::getScreensMetadata(std::vector<Tsid> ids) {
  using Rows = std::vector<persistence::ArtifactMetadataProperties>;
  if (ids.empty()) return Future<Rows>::value(Rows{});
  if (ids.size() == 1) {
    return select<Rows>(withScreensDao<Rows>([id = ids.front()](auto dao) {
      return dao->getScreenMetadataById(id).then(
          [](std::optional<persistence::ArtifactMetadataProperties> found) { return found ? Rows{*found} : Rows{}; });
    }));
  }
  return select<Rows>(withScreensDao<Rows>([ids](auto dao) { return dao->getScreensMetadata(ids); }));
}

Future<std::int64_t> ScreensRepository::createScreen(Screen screen) {
  return withMessage(createScreenSteps(this, std::move(screen)), "Error creating screen.");
}

Future<std::int64_t> ScreensRepository::createScreenContainer(ScreenContainer container) {
  return withMessage(insert<std::int64_t>(withScreensDao<std::int64_t>(
                         [container](auto dao) { return dao->insertScreenContainer(container); })),
                     "Error creating screen container: ", true);
}

Future<ScreenContainer> ScreensRepository::updateScreenContainerRect(Tsid id, ScreenContainerRect rect) {
  return withMessage(update<ScreenContainer>(withScreensDao<ScreenContainer>(
                         [id, rect](auto dao) { return dao->updateScreenContainerRect(id, rect); })),
                     "Error updating screen container rect.");
}

Future<ScreenContainer> ScreensRepository::updateScreenContainerMeta(Tsid id, ScreenMetadata meta) {
  return withMessage(update<ScreenContainer>(withScreensDao<ScreenContainer>(
                         [id, meta](auto dao) { return dao->updateScreenContainerMeta(id, meta); })),
                     "Error updating screen container meta.");
}

Future<ScreenContainer> ScreensRepository::deleteScreenContainer(Tsid id) {
  return withMessage(remove<ScreenContainer>(
                         withScreensDao<ScreenContainer>([id](auto dao) { return dao->deleteScreenContainer(id); }), id),
                     "Error deleting screen container.");
}

Future<std::vector<Element>> ScreensRepository::getElementsByScreenContainer(Tsid containerId) {
  return select<std::vector<Element>>(
      withScreensDao<std::vector<Element>>([containerId](auto dao) { return dao->getElementsByScreenContainer(containerId); }));
}

Future<std::int64_t> ScreensRepository::createElement(Element element) {
  return withMessage(
      insert<std::int64_t>(withScreensDao<std::int64_t>([element](auto dao) { return dao->insertElement(element); })),
      "Error creating element.");
}

Future<Element> ScreensRepository::deleteElement(Tsid id) {
  return withMessage(remove<Element>(withScreensDao<Element>([id](auto dao) { return dao->deleteElement(id); }), id),
                     "Error deleting element.");
}

Future<Screen> ScreensRepository::deleteScreen(Tsid id) {
  return withMessage(deleteScreenSteps(this, id), "Error deleting screen.");
}

Future<Screen> ScreensRepository::updateScreenName(Tsid id, std::string name) {
  return withMessage(
      update<Screen>(withScreensDao<Screen>([id, name](auto dao) { return dao->updateScreenName(id, name); })),
      "Error updating screen name.");
}

Future<Screen> ScreensRepository::updateMainScreen(Tsid newMainId, Tsid currentMainId) {
  return withMessage(update<Screen>(withScreensDao<Screen>([newMainId, currentMainId](auto dao) {
                       return dao->updateMainScreen(newMainId, currentMainId);
                     })),
                     "Error updating main screen.");
}

}  // namespace veltra::apps_builder
