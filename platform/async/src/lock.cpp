#include "veltra/platform/async/lock.h"

#include <atomic>

#include "producing.h"
#include "veltra/platform/async/zone.h"

namespace veltra::platform::async::detail {

namespace {

std::string nextLockKey() {
  static std::atomic<unsigned long long> counter{0};
  return "veltra.lock." + std::to_string(++counter);
}

// Starts the body: the state of the future it returned, or one holding the value it returned, which is awaited
// all the same (a locked computation always ends through the loop).
std::shared_ptr<FutureStateBase> startBody(Step& body, const ValueKind& kind) {
  auto value = newState(kind.size, kind.align);
  auto returned = body.run(nullptr, false, *value);
  return returned ? returned : value;
}

// The lock is this frame's to release from the moment it is handed over, not from the moment the frame resumes: a
// frame dropped in between (its loop gone with the resumption queued) passes it on, or the bodies queued behind
// it, and what they hold, would wait for good.
struct Release {
  std::shared_ptr<LockState> lock;
  const Future<void>& acquired;
  Release(std::shared_ptr<LockState> held, const Future<void>& handedOver)
      : lock(std::move(held)), acquired(handedOver) {}
  Release(const Release&) = delete;
  Release& operator=(const Release&) = delete;
  ~Release() {
    if (acquired.isCompleted()) lock->release();
  }
};

// The result is completed before the lock passes on, so the caller's continuation is queued ahead of the next
// holder's; on an error the lock is released first, as the frame unwinds.
Producing runLocked(std::shared_ptr<FutureStateBase> out, std::shared_ptr<LockState> lock, bool reentrant,
                    std::unique_ptr<Step> body, ValueKind kind) {
  if (reentrant && Zone::current()->find(lock->key)) {
    std::shared_ptr<FutureStateBase> inner = startBody(*body, kind);
    StateWait done{inner};
    bool last = co_await done;
    kind.relay(*inner, last, *out);
    co_return;
  }
  Future<void> acquired = lock->acquire();
  Release release{lock, acquired};
  co_await acquired;
  std::shared_ptr<FutureStateBase> inner = runZoned({{lock->key, true}}, [&] { return startBody(*body, kind); });
  StateWait done{inner};
  bool last = co_await done;
  kind.relay(*inner, last, *out);
}

}  // namespace

Future<void> LockState::acquire() {
  if (!locked) {
    locked = true;
    return Future<void>::value();
  }
  waiters.emplace_back();
  return waiters.back().future();
}

void LockState::release() {
  if (!waiters.empty()) {
    auto next = std::move(waiters.front());
    waiters.pop_front();
    next.complete();
  } else {
    locked = false;
  }
}

std::shared_ptr<FutureStateBase> startLocked(const std::shared_ptr<LockState>& lock, bool reentrant, Step* body,
                                             const ValueKind& kind) {
  std::unique_ptr<Step> owned(body);
  auto out = newState(kind.size, kind.align);
  runLocked(out, lock, reentrant, std::move(owned), kind);
  return out;
}

LockBase::LockBase() : state_(std::make_shared<LockState>()) { state_->key = nextLockKey(); }

bool LockBase::held() const { return Zone::current()->find(state_->key) != nullptr; }

}  // namespace veltra::platform::async::detail
