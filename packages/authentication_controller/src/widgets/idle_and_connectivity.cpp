#include "veltra/authentication_controller/idle_and_connectivity.h"

#include <algorithm>
#include <vector>

#include "veltra/core/shared/application_mode/application_modes.h"

namespace veltra::authentication_controller {

namespace {

std::vector<IdleTimer*>& instances() {
  static std::vector<IdleTimer*> all;
  return all;
}

std::function<void()>& activityPing() {
  static std::function<void()> ping;
  return ping;
}

struct ConnectivityStatusChanged : ConnectivityEvent {
  explicit ConnectivityStatusChanged(core::ConnectionStatus status) : status(status) {}
  core::ConnectionStatus status;
};

}  // namespace

IdleTimer::IdleTimer(std::chrono::milliseconds timeout, std::function<void()> onIdle)
    : timeout_(timeout), onIdle_(std::move(onIdle)) {
  instances().push_back(this);
  reset();
}

IdleTimer::~IdleTimer() {
  timer_.cancel();
  std::erase(instances(), this);
}

void IdleTimer::handleUserInteraction() {
  if (activityPing()) activityPing()();
  reset();
}

void IdleTimer::reset() {
  timer_.cancel();
  auto onIdle = onIdle_;
  timer_ = platform::async::Timer::run(timeout_, [onIdle] {
    if (onIdle) onIdle();
  });
}

void IdleTimer::resetActiveTimers() {
  for (auto* t : std::vector(instances())) t->reset();
}

void IdleTimer::setActivityPing(std::function<void()> ping) { activityPing() = std::move(ping); }

ConnectivityBloc::ConnectivityBloc(std::shared_ptr<core::ConnectionStatusSource> checker)
    : Bloc(ConnectivityState{}), checker_(std::move(checker)) {
  onSync<ConnectivityStatusChanged>([](const ConnectivityStatusChanged& e, platform::bloc::Emitter<ConnectivityState>& emit) {
    emit(ConnectivityState{e.status});
  });
  auto* self = this;
  auto logger = logger_;
  subscription_ = checker_->connectivityStream().listen(
      [self](core::ConnectionStatus s) {
        if (!self->isClosed()) self->add<ConnectivityStatusChanged>(s);
      },
      [self, logger](std::exception_ptr e) {
        logger.severe("Error in connectivity stream: " + platform::logging::errorText(e));
        if (!self->isClosed()) self->add<ConnectivityStatusChanged>(core::ConnectionStatus::offline);
      });
}

ConnectivityBloc::~ConnectivityBloc() {
  if (subscription_) subscription_->cancel().ignore();
}

platform::async::Future<void> ConnectivityBloc::close() {
  if (subscription_) {
    subscription_->cancel().ignore();
    subscription_.reset();
  }
  return Bloc::close();
}

}  // namespace veltra::authentication_controller
