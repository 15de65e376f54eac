#pragma once
// The references service of a test window, with artifact coordinates drawn locally instead of by the backend.

#include <memory>
#include <string>

#include "veltra/artifacts_references/references.h"
#include "veltra/persistence/testing/database_windows.h"
#include "veltra/platform/async/future.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::document_manager::testing {

using platform::async::Future;
using platform::tsid::Tsid;

// Replaces any coordinate factory already registered: the documents' coordinates come from `references`.
inline void drawCoordinatesLocally(platform::locator::Locator& locator,
                                   artifacts_references::ReferencesService* references) {
  using Coordinate = persistence::ArtifactCoordinateDto;
  if (locator.isRegistered<Future<Coordinate>>(persistence::kCreateArtifactCoordinateName))
    locator.unregister<Future<Coordinate>>(persistence::kCreateArtifactCoordinateName);
  locator.registerFactoryParam<Future<Coordinate>, Coordinate, bool>(
      [references](Coordinate c, bool requiresIdentity) {
        return std::make_shared<Future<Coordinate>>(references->createArtifactCoordinate(
            c.artifactId, c.module, c.moduleArtifactType, c.path, requiresIdentity));
      },
      persistence::kCreateArtifactCoordinateName);
}

// `user` signed in, owner permissions granted without a word, and a references service over the database of
// `host` (a test window or a synced device: anything holding its change-logged executor and broker).
template <class Host = persistence::testing::Window>
std::shared_ptr<artifacts_references::ReferencesService> localReferences(
    Host& host, platform::locator::Locator& locator, Tsid user, bool registerPermissions = true) {
  locator.registerFactory<Tsid>([user] { return std::make_shared<Tsid>(user); }, "currentUserId");
  if (registerPermissions)
    locator.registerFactoryParam<Future<void>, Tsid, Tsid>(
        [](Tsid, Tsid) { return std::make_shared<Future<void>>(Future<void>::value()); },
        persistence::kCreatePermissionsName);
  auto references = std::make_shared<artifacts_references::ReferencesServiceImplementation>(
      std::make_shared<artifacts_references::ReferencesRepository>(
          host.logged, host.broker, artifacts_references::localIdGenerator(), persistence::ArtifactOwnersLookup{},
          &locator),
      &locator);
  drawCoordinatesLocally(locator, references.get());
  return references;
}

}  // namespace veltra::document_manager::testing
