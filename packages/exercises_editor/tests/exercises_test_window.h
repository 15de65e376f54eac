#pragma once
// The exercises repository and service on a real encrypted file with the whole schema: a main locator that makes
// coordinates, a references service, local identifiers, and access rights the test grants per coordinate.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "repository/ex_editor_repository.h"
#include "veltra/artifacts_references/references.h"
#include "veltra/exercises_editor/exercises_editor_service.h"
#include "veltra/persistence/testing/dao_test_support.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/tsid/tsid_generator.h"

namespace veltra::exercises_editor::testing {

using namespace persistence::testing;

class LocalIds final : public persistence::IdGenerator {
 public:
  Future<Tsid> getTsid(std::optional<persistence::IdentityValues>, bool) override {
    return Future<Tsid>::value(generator.next());
  }

 private:
  platform::tsid::TsidGenerator generator{3};
};

class ExercisesTestWindow : public persistence::testing::DaoTest {
 protected:
  ExercisesTestWindow() {
    locator.registerFactory<Tsid>([this] { return std::make_shared<Tsid>(user); }, "currentUserId");
    references = std::make_shared<artifacts_references::ReferencesServiceImplementation>(
        std::make_shared<artifacts_references::ReferencesRepository>(host.logged, host.broker,
                                                                      artifacts_references::localIdGenerator(),
                                                                      persistence::ArtifactOwnersLookup{}, &locator),
        &locator);
    locator.registerSingleton<artifacts_references::ReferencesService>(references);
    auto refs = references;
    locator.registerFactoryParam<Future<persistence::ArtifactCoordinateDto>, persistence::ArtifactCoordinateDto, bool>(
        [refs](persistence::ArtifactCoordinateDto c, bool requiresIdentity) {
          return std::make_shared<Future<persistence::ArtifactCoordinateDto>>(
              refs->createArtifactCoordinate(c.artifactId, c.module, c.moduleArtifactType, c.path, requiresIdentity));
        },
        persistence::kCreateArtifactCoordinateName);
    locator.registerFactoryParam<Future<void>, Tsid, Tsid>(
        [](Tsid, Tsid) { return std::make_shared<Future<void>>(Future<void>::value()); },
        persistence::kCreatePermissionsName);
    repository = std::make_shared<ExEditorRepository>(host.logged, references, ids, &locator, host.broker);
    ExEditorServicePrivate::Dependencies deps;
    deps.repository = repository;
    deps.references = references;
    deps.ids = ids;
    deps.permissions = [this](Tsid coordinate, std::optional<Tsid> owner) {
      using P = persistence::ArtifactPermissionType;
      if (owner == user) return Future<PermissionSet>::value({P::view, P::edit, P::share});
      auto it = granted.find({coordinate, user});
      return Future<PermissionSet>::value(it == granted.end() ? PermissionSet{} : it->second);
    };
    service = std::make_shared<ExEditorServicePrivate>(std::move(deps));
  }

  template <class F>
  auto run(F f) {
    return inWindow(host, all(), f);
  }

  Tsid user{kUser};
  std::map<std::pair<Tsid, Tsid>, PermissionSet> granted;
  platform::locator::Locator locator;
  std::shared_ptr<LocalIds> ids = std::make_shared<LocalIds>();
  std::shared_ptr<artifacts_references::ReferencesService> references;
  std::shared_ptr<ExEditorRepository> repository;
  std::shared_ptr<ExEditorServicePrivate> service;
};

}  // namespace veltra::exercises_editor::testing
