#include "veltra/match_analysis/testing/device_services.h"

#include <string>

namespace veltra::match_analysis::testing {

NodeIds::NodeIds(std::int64_t node) : generator(node, 10) {}

Future<Tsid> NodeIds::getTsid(std::optional<p::IdentityValues>, bool) { return Future<Tsid>::value(generator.next()); }

MatchAnalysisOn::MatchAnalysisOn(const Device& d, AssetsSource assets)
    : user(d.user), ids(std::make_shared<NodeIds>(d.node)) {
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

MatchAnalysisOn::~MatchAnalysisOn() { locator.reset(); }

}  // namespace veltra::match_analysis::testing
