#include "veltra/persistence/id_generator/id_generator.h"

#include "veltra/core/shared/application_mode/application_modes.h"
#include "veltra/persistence/http_requests/backend_http_requests.h"
#include "veltra/platform/locator/locator.h"

namespace veltra::persistence {

IdGeneratorImp::IdGeneratorImp(Dependencies dependencies) : deps_(std::move(dependencies)) {}

IdGeneratorImp::~IdGeneratorImp() { loginSubscription_.cancel().ignore(); }

std::shared_ptr<IdGeneratorImp> IdGeneratorImp::create(Dependencies dependencies) {
  auto self = std::shared_ptr<IdGeneratorImp>(new IdGeneratorImp(std::move(dependencies)));
  if (self->deps_.eventBroker && !self->subscribed_) {
    self->subscribed_ = true;
    std::weak_ptr<IdGeneratorImp> weak = self;
    self->loginSubscription_ =
        self->deps_.eventBroker
            ->subscribe("persistence", "tsid-generator-node-auth", core::eventTypes<core::LoggedInEvent>())
            .listen([weak](core::EventPtr) {
              if (auto s = weak.lock()) s->onLoggedIn();
            });
  }
  return self;
}

std::shared_ptr<IdGeneratorImp> IdGeneratorImp::fromLocator(platform::locator::Locator& main) {
  Dependencies deps;
  auto* locator = &main;
  std::shared_ptr<BackendHttpRequests> requests;
  deps.backendTsid = [locator, requests](IdentityValues values) mutable {
    if (!requests) requests = BackendHttpRequests::fromLocator(*locator);
    return requests->getTsid(std::move(values));
  };
  deps.isOffline = [locator] { return locator->get<core::ApplicationModes>()->isOffline(); };
  deps.eventBroker = main.get<core::EventBroker>();
  deps.nodeId = [locator] { return *locator->get<std::int64_t>("TsidsGeneratorNodeId"); };
  return create(std::move(deps));
}

void IdGeneratorImp::onLoggedIn() {
  if (!deps_.nodeId) return;
  try {
    generator_ = platform::tsid::TsidGenerator(deps_.nodeId());
  } catch (...) {
    // A node the identifier layout cannot hold keeps the node in use rather than stopping every write.
    logger_.severe("Cannot make identifiers on the user's node; keeping node " + std::to_string(generator_.node()),
                   platform::logging::errorText(std::current_exception()));
  }
}

Future<Tsid> IdGeneratorImp::getTsid(std::optional<IdentityValues> identityValues, bool requiresIdentity) {
  if (requiresIdentity && identityValues && !identityValues->empty() && deps_.isOffline && !deps_.isOffline()) {
    return deps_.backendTsid(std::move(*identityValues));
  }
  return Future<Tsid>::value(generator_.next());
}

}  // namespace veltra::persistence
