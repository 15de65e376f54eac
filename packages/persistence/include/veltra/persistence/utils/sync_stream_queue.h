#pragma once
// Handles the events of the backend's stream one at a time, in arrival order. Events that arrive while one is
// being handled wait in `eventsWaitingForProcessing` (in arrival order), where a gap search can look at them; a
// second listener can watch new arrivals through `stream()`. A failed handling turns processing off: later
// events are dropped and onError hears of the failure.

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "veltra/platform/async/future.h"
#include "veltra/platform/async/lock.h"
#include "veltra/platform/async/stream.h"

namespace veltra::persistence {

template <class E>
class SyncStreamQueue : public std::enable_shared_from_this<SyncStreamQueue<E>> {
 public:
  using OnEvent = std::function<platform::async::Future<void>(E)>;
  using OnError = std::function<platform::async::Future<void>(std::exception_ptr)>;

  static std::shared_ptr<SyncStreamQueue> create(OnEvent onEvent, OnError onError) {
    return std::shared_ptr<SyncStreamQueue>(new SyncStreamQueue(std::move(onEvent), std::move(onError)));
  }

  void addEvent(E event) {
    if (!controller_.isClosed()) controller_.add(std::move(event));
  }

  void startProcessing() {
    if (subscription_) return;
    std::weak_ptr<SyncStreamQueue> weak = this->shared_from_this();
    subscription_ = stream_.listen([weak](E event) {
      if (auto self = weak.lock()) platform::async::unawaited(processEvent(self, std::move(event)));
    });
  }

  platform::async::Future<void> stopProcessing() {
    processing_ = false;
    return controller_.close();
  }

  bool processing() const { return processing_; }
  const std::vector<E>& eventsWaitingForProcessing() const { return waiting_; }
  platform::async::Stream<E> stream() const { return stream_; }

 private:
  SyncStreamQueue(OnEvent onEvent, OnError onError)
      : onEvent_(std::move(onEvent)), onError_(std::move(onError)), stream_(controller_.stream().asBroadcastStream()) {}

  static platform::async::Future<void> processEvent(std::shared_ptr<SyncStreamQueue> self, E event) {
    // Appended before waiting for the lock, so the waiting list always shows what arrived behind the event
    // being handled.
    self->waiting_.push_back(event);
    auto body = [self, event]() -> platform::async::Future<void> { return self->handle(event); };
    co_await self->lock_.synchronized(body);
  }

  platform::async::Future<void> handle(E event) {
    auto self = this->shared_from_this();
    auto at = std::find(waiting_.begin(), waiting_.end(), event);
    if (at != waiting_.end()) waiting_.erase(at);
    if (!processing_) co_return;
    std::exception_ptr failure;
    try {
      co_await onEvent_(event);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      processing_ = false;
      if (onError_) platform::async::unawaited(onError_(failure));
    }
  }

  OnEvent onEvent_;
  OnError onError_;
  platform::async::StreamController<E> controller_;
  platform::async::Stream<E> stream_;
  platform::async::StreamSubscription subscription_;
  std::vector<E> waiting_;
  platform::async::FifoLock lock_;
  bool processing_ = true;
};

}  // namespace veltra::persistence
