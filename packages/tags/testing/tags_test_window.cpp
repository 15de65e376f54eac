#include "veltra/tags/testing/tags_test_window.h"

namespace veltra::tags::testing {

Future<Tsid> TestIds::getTsid(std::optional<persistence::IdentityValues> identity, bool requiresIdentity) {
  if (identity) asked.push_back(*identity);
  if (online && identity && !identity->empty() && requiresIdentity) {
    std::string key = identity->table;
    for (auto& [c, v] : identity->columns) key += "|" + c + "=" + std::get<std::string>(v);
    auto it = issued.find(key);
    if (it == issued.end()) it = issued.emplace(key, Tsid(9000000 + static_cast<std::int64_t>(issued.size()))).first;
    return Future<Tsid>::value(it->second);
  }
  return Future<Tsid>::value(generator.next());
}

Future<std::vector<core::ActionModel>> StandInDocuments::getModuleActions() {
  return Future<std::vector<core::ActionModel>>::value({});
}

std::string StandInDocuments::moduleName() const { return "documents"; }

std::string StandInDocuments::getModuleShortName(const core::Locale&) const { return "Documents"; }

Future<std::optional<core::ArtifactMetadata>> StandInDocuments::getArtifactMetadataByCoordinate(
    persistence::ArtifactCoordinateDto coordinate) {
  auto found = names.find(coordinate.id);
  if (found == names.end()) return Future<std::optional<core::ArtifactMetadata>>::value(std::nullopt);
  return Future<std::optional<core::ArtifactMetadata>>::value(metadata(found->first));
}

Future<core::ArtifactMetadataById> StandInDocuments::getArtifactMetadataByCoordinates(
    std::vector<persistence::ArtifactCoordinateDto> coordinates) {
  std::vector<Tsid> ids;
  for (const auto& c : coordinates) ids.push_back(c.id);
  return getArtifactMetadataByCoordinatesIds(ids);
}

Future<core::ArtifactMetadataById> StandInDocuments::getArtifactMetadataByCoordinatesIds(std::vector<Tsid> ids) {
  core::ArtifactMetadataById out;
  for (Tsid id : ids) {
    if (names.count(id)) out.emplace(id, metadata(id));
  }
  return Future<core::ArtifactMetadataById>::value(out);
}

StandInDocuments::StandInDocuments(core::IconData icon) : icon_(std::move(icon)) {}

core::ArtifactMetadata StandInDocuments::metadata(Tsid id) const {
  return core::ArtifactMetadata(id, names.at(id), "documents", icon_);
}

std::shared_ptr<artifacts_references::ReferencesService> makeWindowReferences(
    platform::locator::Locator& locator, std::shared_ptr<persistence::DatabaseExecutor> executor,
    std::shared_ptr<core::EventBroker> broker, std::function<Tsid()> user) {
  locator.registerFactory<Tsid>([user] { return std::make_shared<Tsid>(user()); }, "currentUserId");
  std::shared_ptr<artifacts_references::ReferencesService> refs =
      std::make_shared<artifacts_references::ReferencesServiceImplementation>(
          std::make_shared<artifacts_references::ReferencesRepository>(executor, broker,
                                                                        artifacts_references::localIdGenerator(),
                                                                        persistence::ArtifactOwnersLookup{}, &locator),
          &locator);
  locator.registerFactoryParam<Future<ArtifactCoordinateDto>, ArtifactCoordinateDto, bool>(
      [refs](ArtifactCoordinateDto c, bool requiresIdentity) {
        return std::make_shared<Future<ArtifactCoordinateDto>>(
            refs->createArtifactCoordinate(c.artifactId, c.module, c.moduleArtifactType, c.path, requiresIdentity));
      },
      persistence::kCreateArtifactCoordinateName);
  ensureOwnerPermissionsFactory(locator, executor);
  return refs;
}

FutureState TagsTestWindow::runStarted(platform::async::FunctionRef<FutureState()> start) {
  using Start = platform::async::FunctionRef<FutureState()>;
  return callAndPump(
      host.loop, loopsOf(all()), [](void* context) { return (*static_cast<Start*>(context))(); }, &start);
}

TagsTestWindow::TagsTestWindow() {
  references = makeWindowReferences(locator, host.logged, host.broker, [this] { return user; });
  locator.registerSingleton<artifacts_references::ReferencesService>(references);
  repository = std::make_shared<TagsRepository>(host.logged, ids, &locator, host.broker);
  TagsServicePrivate::Dependencies deps;
  deps.repository = repository;
  deps.references = references;
  deps.broker = host.broker;
  deps.currentUserId = [this] { return user; };
  deps.configuredLocale = [this] { return configuredLocale; };
  service = std::make_shared<TagsServicePrivate>(std::move(deps));
}

TagsTestWindow::~TagsTestWindow() = default;

TagDto TagsTestWindow::newTag(const std::string& name) {
  return run([&] { return service->createTag(Tag::init(name, user)); });
}

}  // namespace veltra::tags::testing
