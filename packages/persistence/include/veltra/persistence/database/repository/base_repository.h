#pragma once
// The base of every module's repository: reads, watched reads and writes through one executor, a deletion that
// is refused while a live artifact still references the deleted one, and the insertion of a row together with
// the coordinates of its new artifacts and the owner's permission on each, in one transaction.

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "veltra/persistence/database/artifact_liveness/artifact_liveness.h"
#include "veltra/persistence/database/database_connection/database_executor.h"
#include "veltra/platform/async/zone.h"
#include "veltra/platform/locator/locator.h"

namespace veltra::persistence {

class ArtifactHasReferencesException : public std::runtime_error {
 public:
  ArtifactHasReferencesException()
      : std::runtime_error("This operation is not allowed when at least one Reference is pointing to the Artifact") {}
};

// Where the coordinates of a new artifact and the owner's permission on it are made: the factories that the
// references service ("createArtifactCoordinate") and authentication ("createPermissions", "currentUserId")
// register in the main locator.
inline constexpr const char* kCreateArtifactCoordinateName = "createArtifactCoordinate";
inline constexpr const char* kCreatePermissionsName = "createPermissions";

// The coordinate of the artifact whose insertion is running in the calling zone, inside its transaction: the one
// artifact an owner's permission may be written for.
inline constexpr const char* kArtifactBeingCreatedKey = "persistenceArtifactBeingCreated";
std::optional<Tsid> artifactBeingCreated();
template <class F>
decltype(auto) whileCreatingArtifact(Tsid coordinateId, F&& body) {
  return platform::async::runZoned({{kArtifactBeingCreatedKey, coordinateId}}, std::forward<F>(body));
}

class BaseRepository {
 public:
  // `owners` names the modules that decide whether a referencing artifact still exists; without it they are the
  // module services of the main locator, and without that every referencing artifact counts as unknown, which
  // keeps the referenced one.
  explicit BaseRepository(std::shared_ptr<DatabaseExecutor> executor, ArtifactOwnersLookup owners = {},
                          platform::locator::Locator* mainLocator = nullptr);
  // Out of line: the class's vtable and destructor are compiled once.
  virtual ~BaseRepository();

  std::shared_ptr<DatabaseExecutor> executor;

  template <class R>
  Future<R> select(std::function<Future<R>(std::shared_ptr<DatabaseHandle>)> action) {
    return executor->select<R>(std::move(action));
  }
  template <class T>
  platform::async::Stream<T> watchSelect(
      std::function<platform::async::Stream<T>(std::shared_ptr<DatabaseHandle>)> action) {
    return executor->watch<T>(std::move(action));
  }
  template <class R>
  Future<R> insert(std::function<Future<R>(std::shared_ptr<DatabaseHandle>)> action) {
    return executor->transaction<R>(std::move(action));
  }
  template <class R>
  Future<R> update(std::function<Future<R>(std::shared_ptr<DatabaseHandle>)> action) {
    return executor->transaction<R>(std::move(action));
  }
  // With the identifier of the artifact whose row the action deletes, refused while something alive refers to it.
  template <class R>
  Future<R> remove(std::function<Future<R>(std::shared_ptr<DatabaseHandle>)> action,
                   std::optional<Tsid> artifactId = std::nullopt);
  template <class R>
  Future<R> transaction(std::function<Future<R>()> action) {
    return executor->transaction<R>(std::move(action));
  }
  template <class R>
  Future<R> transactionWithoutForeignKeys(std::function<Future<R>()> action) {
    std::function<Future<R>(std::shared_ptr<DatabaseHandle>)> body = [action](std::shared_ptr<DatabaseHandle>) {
      return action();
    };
    return executor->transactionWithoutForeignKeys<R>(std::move(body));
  }

  // The row, then for each coordinate in order its stored coordinate and the current user's owner permission,
  // then the optional second action; all or nothing.
  template <class Coordinate, class R>
  Future<R> insertWithArtifact(std::vector<Coordinate> coordinates,
                               std::function<Future<R>(std::shared_ptr<DatabaseHandle>)> action,
                               std::function<Future<void>(std::shared_ptr<DatabaseHandle>)> insert = {},
                               bool requiresIdentity = true);

  Future<void> refuseWhileStillReferenced(Tsid artifactId);
  // The coordinates of the artifacts that reference the artifact.
  static Future<std::vector<LivenessCoordinate>> sourceCoordinatesByDestinationArtifactId(
      std::shared_ptr<DatabaseHandle> db, Tsid artifactId);

 protected:
  ArtifactOwnersLookup owners_;
  platform::locator::Locator* mainLocator_;
};

namespace detail {
template <class R>
Future<R> removeAfterCheck(BaseRepository* self, std::shared_ptr<DatabaseExecutor> executor,
                           std::function<Future<R>(std::shared_ptr<DatabaseHandle>)> action,
                           std::optional<Tsid> artifactId) {
  if (artifactId) co_await self->refuseWhileStillReferenced(*artifactId);
  if constexpr (std::is_void_v<R>) {
    co_await executor->transaction<R>(std::move(action));
  } else {
    co_return co_await executor->transaction<R>(std::move(action));
  }
}

template <class Coordinate, class R>
Future<void> insertArtifactBody(platform::locator::Locator* locator, std::shared_ptr<DatabaseHandle> db,
                                std::vector<Coordinate> coordinates,
                                std::function<Future<R>(std::shared_ptr<DatabaseHandle>)> action,
                                std::function<Future<void>(std::shared_ptr<DatabaseHandle>)> insert,
                                bool requiresIdentity, std::shared_ptr<std::optional<R>> result) {
  static_assert(!std::is_void_v<R>, "the row action of insertWithArtifact returns the inserted row");
  R value = co_await action(db);
  result->emplace(std::move(value));
  for (auto& coordinate : coordinates) {
    if (!locator) throw platform::locator::LocatorStateError("No main locator to create artifact coordinates with");
    auto creating = locator->getWithParams<Future<Coordinate>, Coordinate, bool>(coordinate, requiresIdentity,
                                                                                 kCreateArtifactCoordinateName);
    Coordinate created = co_await *creating;
    auto userId = locator->get<Tsid>("currentUserId");
    Tsid coordinateId = created.id;
    auto permission = whileCreatingArtifact(coordinateId, [&] {
      return locator->getWithParams<Future<void>, Tsid, Tsid>(coordinateId, *userId, kCreatePermissionsName);
    });
    co_await *permission;
  }
  if (insert) co_await insert(db);
}
}  // namespace detail

template <class R>
Future<R> BaseRepository::remove(std::function<Future<R>(std::shared_ptr<DatabaseHandle>)> action,
                                 std::optional<Tsid> artifactId) {
  return detail::removeAfterCheck<R>(this, executor, std::move(action), artifactId);
}

template <class Coordinate, class R>
Future<R> BaseRepository::insertWithArtifact(std::vector<Coordinate> coordinates,
                                             std::function<Future<R>(std::shared_ptr<DatabaseHandle>)> action,
                                             std::function<Future<void>(std::shared_ptr<DatabaseHandle>)> insert,
                                             bool requiresIdentity) {
  auto result = std::make_shared<std::optional<R>>();
  auto locator = mainLocator_;
  std::function<Future<void>(std::shared_ptr<DatabaseHandle>)> body =
      [locator, coordinates = std::move(coordinates), action = std::move(action), insert = std::move(insert),
       requiresIdentity, result](std::shared_ptr<DatabaseHandle> db) {
        return detail::insertArtifactBody<Coordinate, R>(locator, db, coordinates, action, insert, requiresIdentity,
                                                         result);
      };
  auto done = executor->transaction<void>(std::move(body));
  return done.then([result]() { return std::move(**result); });
}

}  // namespace veltra::persistence
