#pragma once
// Asynchronous locks. `Lock` is re-entrant within the zone that holds it: code started from inside the locked
// computation (awaited or not) passes straight through. `FifoLock` is not re-entrant. Both serve waiters in order.

#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <type_traits>

#include "veltra/platform/async/future.h"

namespace veltra::platform::async {
namespace detail {

struct LockState {
  std::string key;
  bool locked = false;
  std::deque<Completer<void>> waiters;

  Future<void> acquire() {
    if (!locked) {
      locked = true;
      return Future<void>::value();
    }
    waiters.emplace_back();
    return waiters.back().future();
  }
  void release() {
    if (!waiters.empty()) {
      auto next = std::move(waiters.front());
      waiters.pop_front();
      next.complete();  // the lock passes straight to the next waiter
    } else {
      locked = false;
    }
  }
};

template <class F>
auto invokeAsFuture(F& body) {
  using Raw = std::invoke_result_t<F&>;
  if constexpr (IsFuture<Raw>::value) {
    return body();
  } else if constexpr (std::is_void_v<Raw>) {
    body();
    return Future<void>::value();
  } else {
    return Future<Raw>::value(body());
  }
}

template <class F>
using LockResult = typename decltype(invokeAsFuture(std::declval<F&>()))::value_type;

template <class R, class F>
Future<R> runLocked(std::shared_ptr<LockState> st, F body, bool reentrant) {
  if (reentrant && Zone::current()->find(st->key)) {
    if constexpr (std::is_void_v<R>) {
      co_await invokeAsFuture(body);
      co_return;
    } else {
      co_return co_await invokeAsFuture(body);
    }
  }
  co_await st->acquire();
  struct Release {
    std::shared_ptr<LockState> st;
    ~Release() { st->release(); }
  } release{st};
  auto inner = runZoned({{st->key, true}}, [&] { return invokeAsFuture(body); });
  if constexpr (std::is_void_v<R>) {
    co_await inner;
  } else {
    co_return co_await inner;
  }
}

inline std::string nextLockKey() {
  static std::atomic<unsigned long long> counter{0};
  return "veltra.lock." + std::to_string(++counter);
}

}  // namespace detail

class Lock {
 public:
  Lock() : state_(std::make_shared<detail::LockState>()) { state_->key = detail::nextLockKey(); }

  // Runs body under the lock; body returns a value or a Future.
  template <class F>
  auto synchronized(F body) -> Future<detail::LockResult<F>> {
    return detail::runLocked<detail::LockResult<F>>(state_, std::move(body), true);
  }
  bool locked() const { return state_->locked; }
  // True inside the locked computation.
  bool inLock() const { return Zone::current()->find(state_->key) != nullptr; }

 private:
  std::shared_ptr<detail::LockState> state_;
};

class FifoLock {
 public:
  FifoLock() : state_(std::make_shared<detail::LockState>()) { state_->key = detail::nextLockKey(); }

  template <class F>
  auto synchronized(F body) -> Future<detail::LockResult<F>> {
    return detail::runLocked<detail::LockResult<F>>(state_, std::move(body), false);
  }
  bool locked() const { return state_->locked; }

 private:
  std::shared_ptr<detail::LockState> state_;
};

}  // namespace veltra::platform::async
