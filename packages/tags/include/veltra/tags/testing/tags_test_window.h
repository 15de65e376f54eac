#pragma once
// For tests of the tags module and its users: the access-object test windows (one encrypted file with the whole
// schema) with a main locator that makes coordinates and owner permissions, a references service, an identifier
// source that plays the backend when asked to, and the tags private service of the host window.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "veltra/artifacts_references/references.h"
#include "veltra/persistence/testing/dao_test_support.h"
#include "veltra/platform/async/function_ref.h"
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
  Future<Tsid> getTsid(std::optional<persistence::IdentityValues> identity, bool requiresIdentity) override;

 private:
  platform::tsid::TsidGenerator generator;
};

// A stand-in "documents" module for the modules that link or file other modules' artifacts: it names the
// coordinates in `names`, under one icon, and offers no module actions.
class StandInDocuments : public core::BaseServiceWithArtifacts,
                         public core::ServiceWithActionsAvailableForExternalModules {
 public:
  std::map<Tsid, std::string> names;  // by coordinate id

  Future<std::vector<core::ActionModel>> getModuleActions() override;
  std::string moduleName() const override;
  std::string getModuleShortName(const core::Locale&) const override;
  Future<std::optional<core::ArtifactMetadata>> getArtifactMetadataByCoordinate(
      persistence::ArtifactCoordinateDto coordinate) override;
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinates(
      std::vector<persistence::ArtifactCoordinateDto> coordinates) override;
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinatesIds(std::vector<Tsid> ids) override;

 protected:
  explicit StandInDocuments(core::IconData icon);
  core::ArtifactMetadata metadata(Tsid id) const;

 private:
  core::IconData icon_;
};

// One window's references service for `user` on its locator: the signed-in user, the coordinate factory the
// repositories call, and the owner permissions of new artifacts.
std::shared_ptr<artifacts_references::ReferencesService> makeWindowReferences(
    platform::locator::Locator& locator, std::shared_ptr<persistence::DatabaseExecutor> executor,
    std::shared_ptr<core::EventBroker> broker, std::function<Tsid()> user);

class TagsTestWindow : public persistence::testing::DaoTest {
 protected:
  TagsTestWindow();
  ~TagsTestWindow() override;

  // Runs f with the host window's loop current and waits (pumping both windows) for the future it returns. Per
  // lambda only the call of f is compiled, the wait once, and taking the value once per value type.
  template <class F>
  auto run(F f) {
    using T = typename std::invoke_result_t<F&>::value_type;
    return takeValue<T>(runStarted([&f] { return futureState(f()); }));
  }
  FutureState runStarted(platform::async::FunctionRef<FutureState()> start);

  TagDto newTag(const std::string& name);

  Tsid user{kUser};
  std::optional<core::Locale> configuredLocale;
  platform::locator::Locator locator;
  std::shared_ptr<TestIds> ids = std::make_shared<TestIds>();
  std::shared_ptr<artifacts_references::ReferencesService> references;
  std::shared_ptr<TagsRepository> repository;
  std::shared_ptr<TagsServicePrivate> service;
};

}  // namespace veltra::tags::testing
