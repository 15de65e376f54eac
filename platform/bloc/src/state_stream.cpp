#include <memory>
#include <utility>

#include "veltra/platform/bloc/bloc.h"

namespace veltra::platform::bloc::detail {

namespace {

namespace ad = async::detail;

class StateSource final : public ad::SourceBase {
 public:
  StateSource(const ad::ValueOps& ops, StateStart start) : ops_(ops), start_(std::move(start)) {}

  async::StreamSubscription listen(ad::HandlersPtr h) override {
    ad::ControllerPtr out = ad::newController(ops_, false, false);
    ad::SourcePtr later = start_(out);
    if (!later) {
      out->close().ignore();
      return out->listen(std::move(h));
    }
    async::StreamSubscription down = out->listen(std::move(h));
    ad::HandlersPtr up = ad::newHandlers(ops_);
    up->onValue = [out](void* v) {
      if (!out->isClosed()) out->addValue(v);
    };
    up->onDone = [out] {
      if (!out->isClosed()) out->close().ignore();
    };
    async::StreamSubscription s = ad::listenTo(later.get(), std::move(up));
    std::weak_ptr<ad::SubscriptionImpl> weakUp = s.impl();
    out->setOnCancel([weakUp] {
      if (auto u = weakUp.lock()) u->cancel();
    });
    return async::StreamSubscription(
        down.impl(), std::make_shared<std::pair<std::shared_ptr<void>, std::shared_ptr<void>>>(down.anchor(),
                                                                                               s.anchor()));
  }
  bool isBroadcast() const override { return true; }

 private:
  const ad::ValueOps& ops_;
  StateStart start_;
};

}  // namespace

ad::SourcePtr stateSource(const ad::ValueOps& ops, StateStart start) {
  return std::make_shared<StateSource>(ops, std::move(start));
}

}  // namespace veltra::platform::bloc::detail
