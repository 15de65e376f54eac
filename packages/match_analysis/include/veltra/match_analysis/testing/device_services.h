#pragma once
// The module's services over one device's files, as a window holds them, for tests that sync two devices through
// the backend stand-in.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "veltra/artifacts_references/references.h"
#include "veltra/assets_manager/assets_service.h"
#include "veltra/match_analysis/match_analysis_service.h"
#include "veltra/match_analysis/testing/function_ref.h"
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
  explicit NodeIds(std::int64_t node);
  Future<Tsid> getTsid(std::optional<p::IdentityValues>, bool) override;
  platform::tsid::TsidGenerator generator;
};

struct MatchAnalysisOn {
  using AssetsSource = std::function<std::shared_ptr<assets_manager::AssetsManagerServiceInterface>()>;
  // What of a device the services are made over.
  struct Device {
    std::int64_t user;
    std::int64_t node;
    std::shared_ptr<p::DatabaseExecutor> logged;
    std::shared_ptr<core::EventBroker> broker;
  };
  // `assets`: the asset library the service asks about files' media (none by default).
  explicit MatchAnalysisOn(SyncedDevice& d, AssetsSource assets = {})
      : MatchAnalysisOn(Device{d.session.userId, d.session.node, d.logged, d.broker}, std::move(assets)) {}
  MatchAnalysisOn(const Device& d, AssetsSource assets);
  ~MatchAnalysisOn();

  Tsid user;
  std::shared_ptr<NodeIds> ids;
  platform::locator::Locator locator;
  std::shared_ptr<artifacts_references::ReferencesService> references;
  // The device's asset library, when a test gives one.
  std::shared_ptr<assets_manager::AssetsManagerServiceInterface> assets;
  std::shared_ptr<MatchAnalysisServicePrivate> service;
};

// A device's read or write for the devices' `await`, which takes a std::function: converted from a borrowed
// callable, the std::function is instantiated once per result type instead of once per lambda.
template <class T>
std::function<Future<T>()> borrowedStart(FunctionRef<Future<T>()> start) {
  return start;
}

}  // namespace veltra::match_analysis::testing
