#pragma once
// The module's services over one device's files, as a window holds them, for tests that sync two devices through
// the backend stand-in.

#include <memory>
#include <optional>
#include <string>

#include "veltra/artifacts_references/references.h"
#include "veltra/assets_manager/assets_service.h"
#include "veltra/match_analysis/match_analysis_service.h"
#include "veltra/persistence/testing/stand_in_devices.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/tsid/tsid_generator.h"
#include "veltra/tags/tags_service.h"

namespace veltra::match_analysis::testing {

using persistence::testing::SyncedDevice;
using platform::async::Future;
using platform::tsid::Tsid;
namespace p = persistence;

struct NodeIds final : p::IdGenerator {
  explicit NodeIds(std::int64_t node) : generator(node, 10) {}
  Future<Tsid> getTsid(std::optional<p::IdentityValues>, bool) override { return Future<Tsid>::value(generator.next()); }
  platform::tsid::TsidGenerator generator;
};

struct MatchAnalysisOn {
  using AssetsSource = std::function<std::shared_ptr<assets_manager::AssetsManagerServiceInterface>()>;
  // `assets`: the asset library the service asks about files' media (none by default).
  explicit MatchAnalysisOn(SyncedDevice& d, AssetsSource assets = {})
      : user(d.session.userId), ids(std::make_shared<NodeIds>(d.session.node)) {
    auto u = user;
    locator.registerFactory<Tsid>([u] { return std::make_shared<Tsid>(u); }, "currentUserId");
    references = std::make_shared<artifacts_references::ReferencesServiceImplementation>(
        std::make_shared<artifacts_references::ReferencesRepository>(d.logged, d.broker, artifacts_references::localIdGenerator(),
                                                                      p::ArtifactOwnersLookup{}, &locator),
        &locator);
    locator.registerSingleton<artifacts_references::ReferencesService>(references);
    auto refs = references;
    locator.registerFactoryParam<Future<p::ArtifactCoordinateDto>, p::ArtifactCoordinateDto, bool>(
        [refs](p::ArtifactCoordinateDto c, bool identity) {
          return std::make_shared<Future<p::ArtifactCoordinateDto>>(
              refs->createArtifactCoordinate(c.artifactId, c.module, c.moduleArtifactType, c.path, identity));
        },
        p::kCreateArtifactCoordinateName);
    tags::ensureOwnerPermissionsFactory(locator, d.logged);
    MatchAnalysisServicePrivate::Dependencies deps;
    deps.repository = std::make_shared<MatchAnalysisRepository>(d.logged, ids, &locator, d.broker);
    deps.tagsRepository = std::make_shared<MatchAnalysisTagsRepository>(d.logged, ids, &locator, d.broker);
    deps.references = [refs] { return refs; };
    deps.currentUserId = [u] { return u; };
    deps.userBaseDir = [] { return Future<std::string>::value("/nonexistent"); };
    // Without a source, the library a test puts in `assets` later.
    if (assets)
      deps.assets = std::move(assets);
    else
      deps.assets = [this] { return this->assets; };
    service = std::make_shared<MatchAnalysisServicePrivate>(std::move(deps));
  }
  ~MatchAnalysisOn() { locator.reset(); }

  Tsid user;
  std::shared_ptr<NodeIds> ids;
  platform::locator::Locator locator;
  std::shared_ptr<artifacts_references::ReferencesService> references;
  // The device's asset library, when a test gives one.
  std::shared_ptr<assets_manager::AssetsManagerServiceInterface> assets;
  std::shared_ptr<MatchAnalysisServicePrivate> service;
};

}  // namespace veltra::match_analysis::testing
