#pragma once
// The window's one source of new row identifiers: time-sorted identifiers made here on the user's node, or, for
// a row whose identity columns decide it while the application is online, the backend's identifier for those
// values, so that every device creating the same logical row gets the same identifier.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "veltra/core/events_broker/event_broker.h"
#include "veltra/persistence/id_generator/identity_values.h"
#include "veltra/platform/async/future.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/tsid/tsid_generator.h"

namespace veltra::platform::locator {
class Locator;
}

namespace veltra::persistence {

using platform::tsid::Tsid;

class IdGenerator {
 public:
  virtual ~IdGenerator() = default;
  virtual Future<Tsid> getTsid(std::optional<IdentityValues> identityValues = std::nullopt,
                               bool requiresIdentity = true) = 0;
};

class IdGeneratorImp final : public IdGenerator, public std::enable_shared_from_this<IdGeneratorImp> {
 public:
  struct Dependencies {
    // The backend's identifier for identity values (BackendHttpRequests::getTsid).
    std::function<Future<Tsid>(IdentityValues)> backendTsid;
    std::function<bool()> isOffline;
    std::shared_ptr<core::EventBroker> eventBroker;
    // "TsidsGeneratorNodeId" at the moment of each log-in.
    std::function<std::int64_t()> nodeId;
  };

  // Subscribes to log-ins at once.
  static std::shared_ptr<IdGeneratorImp> create(Dependencies dependencies);
  // The window's generator from its locator (requests, application modes, broker and node factory).
  static std::shared_ptr<IdGeneratorImp> fromLocator(platform::locator::Locator& mainLocator);
  ~IdGeneratorImp() override;

  // With identity values that are not empty, requiresIdentity and the application online: the backend's
  // identifier, its failure passed on (no local fallback). Otherwise a local identifier.
  Future<Tsid> getTsid(std::optional<IdentityValues> identityValues = std::nullopt,
                       bool requiresIdentity = true) override;

  std::int64_t node() const { return generator_.node(); }

 private:
  explicit IdGeneratorImp(Dependencies dependencies);
  void onLoggedIn();

  Dependencies deps_;
  platform::tsid::TsidGenerator generator_;
  platform::async::StreamSubscription loginSubscription_;
  bool subscribed_ = false;
  platform::logging::Logger logger_{"IdGeneratorImp"};
};

}  // namespace veltra::persistence
