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

  Future<void> acquire();
  // The lock passes straight to the next waiter, if any.
  void release();
};

template <class F>
using LockResult = typename ThenResult<void, F>::type::value_type;

// Runs `body` (taken over) under the lock, or at once when `reentrant` and the current zone holds it; the state
// returned completes with what the body gave once the body's future has completed.
std::shared_ptr<FutureStateBase> startLocked(const std::shared_ptr<LockState>& lock, bool reentrant, Step* body,
                                             const ValueKind& kind);

// What both locks hold; made and tested in the library.
class LockBase {
 public:
  bool locked() const { return state_->locked; }

 protected:
  LockBase();
  bool held() const;
  template <class F>
  auto run(F body, bool reentrant) -> Future<LockResult<F>> {
    return Future<LockResult<F>>(
        startLocked(state_, reentrant, new StepOf<void, F>(std::move(body)), valueKindOf<LockResult<F>>));
  }

  std::shared_ptr<LockState> state_;
};

}  // namespace detail

class Lock : private detail::LockBase {
 public:
  // Runs body under the lock; body returns a value or a Future.
  template <class F>
  auto synchronized(F body) -> Future<detail::LockResult<F>> {
    return run(std::move(body), true);
  }
  using LockBase::locked;
  // True inside the locked computation.
  bool inLock() const { return held(); }
};

class FifoLock : private detail::LockBase {
 public:
  template <class F>
  auto synchronized(F body) -> Future<detail::LockResult<F>> {
    return run(std::move(body), false);
  }
  using LockBase::locked;
};

}  // namespace veltra::platform::async
