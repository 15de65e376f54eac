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

// Each window's ping, by its loop.
std::vector<std::pair<platform::async::LoopRef, std::function<void()>>>& activityPings() {
  static std::vector<std::pair<platform::async::LoopRef, std::function<void()>>> pings;
  return pings;
}

platform::async::LoopRef currentLoopRef() {
  auto* loop = platform::async::Loop::currentOrNull();
  return loop ? loop->ref() : platform::async::LoopRef();
}

struct ConnectivityStatusChanged : ConnectivityEvent {
  explicit ConnectivityStatusChanged(core::ConnectionStatus status) : status(status) {}
  core::ConnectionStatus status;
};

}  // namespace

IdleTimer::IdleTimer(std::chrono::milliseconds timeout, std::function<void()> onIdle)
    : timeout_(timeout), onIdle_(std::move(onIdle)), loop_(currentLoopRef()) {
  instances().push_back(this);
  reset();
}

IdleTimer::~IdleTimer() {
  timer_.cancel();
  std::erase(instances(), this);
}

void IdleTimer::handleUserInteraction() {
  std::function<void()> ping;
  for (const auto& [loop, p] : activityPings()) {
    if (loop == loop_) ping = p;
  }
  if (ping) ping();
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
  auto current = currentLoopRef();
  for (auto* t : std::vector(instances())) {
    if (t->loop_ == current) t->reset();
  }
}

void IdleTimer::setActivityPing(std::function<void()> ping) {
  auto current = currentLoopRef();
  auto& pings = activityPings();
  std::erase_if(pings, [&](const auto& p) { return p.first == current || !p.first.alive(); });
  if (ping) pings.emplace_back(current, std::move(ping));
}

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
