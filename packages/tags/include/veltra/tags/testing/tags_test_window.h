#pragma once
// For tests of the tags module and its users: the access-object test windows (one encrypted file with the whole
// schema) with a main locator that makes coordinates and owner permissions, a references service, an identifier
// source that plays the backend when asked to, and the tags private service of the host window.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "veltra/artifacts_references/references.h"
#include "veltra/persistence/testing/dao_test_support.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/tsid/tsid_generator.h"
#include "veltra/tags/tags_service.h"

namespace veltra::tags::testing {

using namespace persistence::testing;

// Local identifiers, or while `online` the "backend's" one for identity values: the same values, the same id.
class TestIds final : public persistence::IdGenerator {
 public:
  bool online = false;
  std::vector<persistence::IdentityValues> asked;
  std::map<std::string, Tsid> issued;
  Future<Tsid> getTsid(std::optional<persistence::IdentityValues> identity, bool requiresIdentity) override {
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

 private:
  platform::tsid::TsidGenerator generator;
};

// A stand-in "documents" module for the modules that link or file other modules' artifacts: it names the
// coordinates in `names`, under one icon, and offers no module actions.
class StandInDocuments : public core::BaseServiceWithArtifacts,
                         public core::ServiceWithActionsAvailableForExternalModules {
 public:
  std::map<Tsid, std::string> names;  // by coordinate id

  Future<std::vector<core::ActionModel>> getModuleActions() override {
    return Future<std::vector<core::ActionModel>>::value({});
  }
  std::string moduleName() const override { return "documents"; }
  std::string getModuleShortName(const core::Locale&) const override { return "Documents"; }
  Future<std::optional<core::ArtifactMetadata>> getArtifactMetadataByCoordinate(
      persistence::ArtifactCoordinateDto coordinate) override {
    auto found = names.find(coordinate.id);
    if (found == names.end()) return Future<std::optional<core::ArtifactMetadata>>::value(std::nullopt);
    return Future<std::optional<core::ArtifactMetadata>>::value(metadata(found->first));
  }
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinates(
      std::vector<persistence::ArtifactCoordinateDto> coordinates) override {
    std::vector<Tsid> ids;
    for (const auto& c : coordinates) ids.push_back(c.id);
    return getArtifactMetadataByCoordinatesIds(ids);
  }
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinatesIds(std::vector<Tsid> ids) override {
    core::ArtifactMetadataById out;
    for (Tsid id : ids) {
      if (names.count(id)) out.emplace(id, metadata(id));
    }
    return Future<core::ArtifactMetadataById>::value(out);
  }

 protected:
  explicit StandInDocuments(core::IconData icon) : icon_(std::move(icon)) {}
  core::ArtifactMetadata metadata(Tsid id) const { return core::ArtifactMetadata(id, names.at(id), "documents", icon_); }

 private:
  core::IconData icon_;
};

// One window's references service for `user` on its locator: the signed-in user, the coordinate factory the
// repositories call, and the owner permissions of new artifacts.
inline std::shared_ptr<artifacts_references::ReferencesService> makeWindowReferences(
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

class TagsTestWindow : public persistence::testing::DaoTest {
 protected:
  TagsTestWindow() {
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

  template <class F>
  auto run(F f) {
    return inWindow(host, all(), f);
  }

  TagDto newTag(const std::string& name) {
    return run([&] { return service->createTag(Tag::init(name, user)); });
  }

  Tsid user{kUser};
  std::optional<core::Locale> configuredLocale;
  platform::locator::Locator locator;
  std::shared_ptr<TestIds> ids = std::make_shared<TestIds>();
  std::shared_ptr<artifacts_references::ReferencesService> references;
  std::shared_ptr<TagsRepository> repository;
  std::shared_ptr<TagsServicePrivate> service;
};

}  // namespace veltra::tags::testing
