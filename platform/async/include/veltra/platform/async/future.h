#pragma once
// Future<T>: the return type of an asynchronous function (a coroutine that starts at once and runs up to its
// first suspension) and the awaitable of its result. Completer<T> completes one by hand. Continuations are
// always queued on the awaiting loop, in the zone that awaited, never run inline with the completion.

#include <coroutine>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "veltra/platform/async/loop.h"
#include "veltra/platform/async/zone.h"

namespace veltra::platform::async {

class StateError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

template <class T>
class Future;
template <class T>
class Completer;

namespace detail {

template <class T>
using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

// Owns a suspended coroutine until it is resumed; a coroutine whose awaited future can never complete is
// destroyed with the last reference, so its frame is not leaked.
struct Resumer {
  std::coroutine_handle<> handle;
  explicit Resumer(std::coroutine_handle<> h) : handle(h) {}
  Resumer(const Resumer&) = delete;
  Resumer& operator=(const Resumer&) = delete;
  ~Resumer() {
    if (handle) handle.destroy();
  }
  void resume() {
    auto h = std::exchange(handle, {});
    if (h) h.resume();
  }
};

// A future's state: completion, error, listeners, producers, and the value in storage that comes with the
// state's allocation. Nothing here depends on the value type: the state is made by newState, compiled once, so
// the shared pointer's control block and the state's special members are not generated for every value type.
class FutureStateBase {
 public:
  FutureStateBase(const FutureStateBase&) = delete;
  FutureStateBase& operator=(const FutureStateBase&) = delete;

  bool completed() const { return completed_; }
  bool failed() const { return completed_ && error_ != nullptr; }
  const std::exception_ptr& error() const { return error_; }
  void markHandled() { handled_ = true; }

  void fail(std::exception_ptr e);

  // The value a successful completion stored, as Stored<T> of the future's type.
  template <class T>
  Stored<T>& value() {
    return *std::launder(static_cast<Stored<T>*>(storage_));
  }
  template <class T, class U>
  void succeed(U&& v) {
    requireIncomplete();
    ::new (storage_) Stored<T>(std::forward<U>(v));
    if constexpr (!std::is_trivially_destructible_v<Stored<T>>) {
      destroyValue_ = [](void* p) noexcept { std::launder(static_cast<Stored<T>*>(p))->~Stored<T>(); };
    }
    finish();
  }

  // Runs cb on the calling loop, in the calling zone, once the future is complete (never inline).
  void onComplete(Task cb);
  // Runs cb with the completion itself, before any continuation, on the completing thread: only to hand the
  // outcome on to another future, whose own continuations are queued as usual.
  void onCompleteInline(Task cb);
  // Resumes h as onComplete runs a callback; the frame is destroyed with the last reference if it never is.
  void resumeOnComplete(std::coroutine_handle<> h);

  void addProducer() { ++producers_; }
  void releaseProducer();

 protected:
  explicit FutureStateBase(void* storage);
  ~FutureStateBase();
  void destroyValue() noexcept;

 private:
  struct Listener {
    LoopRef loop;
    ZonePtr zone;
    Task cb;
    bool inlined = false;
  };

  void requireIncomplete() const {
    if (completed_) throwCompleted();
  }
  void finish();
  [[noreturn]] static void throwCompleted();
  void listen(Listener l);
  static void notify(Listener& l);

  ZonePtr zone_;
  std::exception_ptr error_;
  bool completed_ = false;
  bool handled_ = false;
  int producers_ = 0;
  // Most futures have one listener: it is kept in place, with no vector of its own.
  std::optional<Listener> first_;
  std::vector<Listener> more_;
  void* storage_;
  void (*destroyValue_)(void*) noexcept = nullptr;
};

// A state with room for a value of `size` bytes aligned to `align`.
std::shared_ptr<FutureStateBase> newState(std::size_t size, std::size_t align);

template <class T>
std::shared_ptr<FutureStateBase> newStateFor() {
  return newState(sizeof(Stored<T>), alignof(Stored<T>));
}

// Keeps a future's producer count up while a Completer (or one of its copies) lives.
struct ProducerToken {
  std::shared_ptr<FutureStateBase> state;
  explicit ProducerToken(std::shared_ptr<FutureStateBase> s) : state(std::move(s)) { state->addProducer(); }
  ProducerToken(const ProducerToken&) = delete;
  ProducerToken& operator=(const ProducerToken&) = delete;
  ~ProducerToken() { state->releaseProducer(); }
};

std::shared_ptr<ProducerToken> newProducerToken(std::shared_ptr<FutureStateBase> state);

template <class T>
struct PromiseBase {
  std::shared_ptr<FutureStateBase> state = newStateFor<T>();
  PromiseBase() { state->addProducer(); }
  ~PromiseBase() { state->releaseProducer(); }
  Future<T> get_return_object();
  std::suspend_never initial_suspend() noexcept { return {}; }
  std::suspend_never final_suspend() noexcept { return {}; }
  void unhandled_exception() { state->fail(std::current_exception()); }
};

template <class T>
struct Promise : PromiseBase<T> {
  template <class U = T>
  void return_value(U&& v) {
    this->state->template succeed<T>(T(std::forward<U>(v)));
  }
};

template <>
struct Promise<void> : PromiseBase<void> {
  void return_void() { this->state->succeed<void>(std::monostate{}); }
};

// What a future holds whatever its value type.
class FutureHandle {
 public:
  bool valid() const { return static_cast<bool>(state_); }
  bool isCompleted() const { return state_ && state_->completed(); }
  bool hasError() const { return state_ && state_->failed(); }
  std::exception_ptr errorPtr() const { return state_ ? state_->error() : nullptr; }
  // Marks an error as seen, so that it is not reported as unhandled.
  void ignore() const {
    if (state_) state_->markHandled();
  }

 protected:
  FutureHandle() = default;
  // Compiled once: inlined, the shared pointer's reference counting is most of the code of every copy and await.
  explicit FutureHandle(const std::shared_ptr<FutureStateBase>& state);
  explicit FutureHandle(std::shared_ptr<FutureStateBase>&& state) noexcept;
  FutureHandle(const FutureHandle&);
  FutureHandle(FutureHandle&&) noexcept;
  FutureHandle& operator=(const FutureHandle&);
  FutureHandle& operator=(FutureHandle&&) noexcept;
  ~FutureHandle();
  void requireState() const {
    if (!state_) throwNoState();
  }
  void requireCompleted() const;
  [[noreturn]] static void throwNoState();

  std::shared_ptr<FutureStateBase> state_;
};

// The awaiter's members are compiled once, not at every co_await.
struct AwaiterBase {
  std::shared_ptr<FutureStateBase> state;
  AwaiterBase(const std::shared_ptr<FutureStateBase>& s);
  AwaiterBase(std::shared_ptr<FutureStateBase>&& s) noexcept;
  AwaiterBase(AwaiterBase&&) noexcept;
  ~AwaiterBase();
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h);
  // Rethrows the future's error; otherwise true when this awaiter holds the last reference, so that the value
  // may be taken instead of copied.
  bool rethrowOrLast();
};

// A state that failed with e: it holds no value, whatever the future's type.
std::shared_ptr<FutureStateBase> newFailedState(std::exception_ptr e);
// A state completed with no value, for Future<void>.
std::shared_ptr<FutureStateBase> newVoidState();

template <class F, class... A>
struct FlatResult {
  using type = std::invoke_result_t<F, A...>;
};

template <class X>
struct IsFuture : std::false_type {};
template <class X>
struct IsFuture<Future<X>> : std::true_type {
  using inner = X;
};

}  // namespace detail

template <class T>
class [[nodiscard]] Future : private detail::FutureHandle {
 public:
  using value_type = T;
  using promise_type = detail::Promise<T>;

  Future() = default;
  explicit Future(const std::shared_ptr<detail::FutureStateBase>& state) : FutureHandle(state) {}
  explicit Future(std::shared_ptr<detail::FutureStateBase>&& state) noexcept : FutureHandle(std::move(state)) {}

  using FutureHandle::errorPtr;
  using FutureHandle::hasError;
  using FutureHandle::ignore;
  using FutureHandle::isCompleted;
  using FutureHandle::valid;

  static Future value(detail::Stored<T> v = {}) requires(!std::is_void_v<T>) {
    auto s = detail::newStateFor<T>();
    s->template succeed<T>(std::move(v));
    return Future(std::move(s));
  }
  static Future value() requires(std::is_void_v<T>) { return Future(detail::newVoidState()); }
  static Future error(std::exception_ptr e) { return Future(detail::newFailedState(std::move(e))); }
  template <class E>
  static Future failWith(E e) {
    return error(std::make_exception_ptr(std::move(e)));
  }

  // Low-level: cb runs (queued on the calling loop) once the future is complete; marks errors as handled.
  void onComplete(std::function<void(const Future&)> cb) const {
    requireState();
    state_->markHandled();
    state_->onComplete([self = *this, cb = std::move(cb)] { cb(self); });
  }

  // Low-level: hands this future's outcome (null or its error) to cb the moment it completes, with no turn of
  // the loop, to complete another future from it; marks errors as handled. Never for user code: continuations
  // are queued, never run inline with a completion.
  void forward(std::function<void(std::exception_ptr)> cb) const {
    requireState();
    state_->markHandled();
    detail::FutureStateBase* state = state_.get();
    state_->onCompleteInline([state, cb = std::move(cb)] { cb(state->error()); });
  }

  // The result of a completed future: its value, or its error rethrown.
  detail::Stored<T>& result() const {
    requireCompleted();
    return state_->template value<T>();
  }

  struct Awaiter : detail::AwaiterBase {
    T await_resume() {
      bool last = this->rethrowOrLast();
      if constexpr (!std::is_void_v<T>) {
        // The last holder may take the value instead of copying it.
        if (last) return std::move(state->template value<T>());
        return state->template value<T>();
      }
    }
  };
  Awaiter operator co_await() const& {
    requireState();
    return Awaiter{{state_}};
  }
  Awaiter operator co_await() && {
    requireState();
    return Awaiter{{std::move(state_)}};
  }

  // then(f): f gets the value (nothing for Future<void>); a future returned by f is awaited too.
  template <class F>
  auto then(F f) const;
};

template <class T>
Future<T> detail::PromiseBase<T>::get_return_object() {
  return Future<T>(state);
}

namespace detail {
template <class T, class F>
struct ThenResult {
  using raw = std::conditional_t<std::is_void_v<T>, std::invoke_result<F>, std::invoke_result<F, T>>;
  using r = typename raw::type;
  using type = std::conditional_t<IsFuture<r>::value, r, Future<r>>;
};

template <class T, class F>
typename ThenResult<T, F>::type thenImpl(Future<T> self, F f) {
  using R = typename ThenResult<T, F>::type::value_type;
  using Raw = typename ThenResult<T, F>::r;
  if constexpr (std::is_void_v<T>) {
    co_await self;
    if constexpr (IsFuture<Raw>::value) {
      if constexpr (std::is_void_v<R>) co_await f(); else co_return co_await f();
    } else if constexpr (std::is_void_v<R>) {
      f();
    } else {
      co_return f();
    }
  } else {
    T v = co_await self;
    if constexpr (IsFuture<Raw>::value) {
      if constexpr (std::is_void_v<R>) co_await f(std::move(v)); else co_return co_await f(std::move(v));
    } else if constexpr (std::is_void_v<R>) {
      f(std::move(v));
    } else {
      co_return f(std::move(v));
    }
  }
}
}  // namespace detail

template <class T>
template <class F>
auto Future<T>::then(F f) const {
  return detail::thenImpl<T, F>(*this, std::move(f));
}

template <class T>
class Completer {
 public:
  Completer() : state_(detail::newStateFor<T>()), token_(detail::newProducerToken(state_)) {}

  Future<T> future() const { return Future<T>(state_); }
  bool isCompleted() const { return state_->completed(); }

  template <class U = detail::Stored<T>>
  void complete(U&& v) requires(!std::is_void_v<T>) {
    state_->template succeed<T>(detail::Stored<T>(std::forward<U>(v)));
  }
  void complete() requires(std::is_void_v<T>) { state_->template succeed<T>(std::monostate{}); }
  void completeError(std::exception_ptr e) { state_->fail(std::move(e)); }
  template <class E>
  void completeException(E e) {
    completeError(std::make_exception_ptr(std::move(e)));
  }

 private:
  std::shared_ptr<detail::FutureStateBase> state_;
  std::shared_ptr<detail::ProducerToken> token_;
};

// A completer with one owner, moved and never copied: one allocation where a Completer makes two (for work that
// completes many futures a second). Dropped uncompleted, it lets the future's waiters go, as the last Completer
// does.
template <class T>
class UniqueCompleter {
 public:
  UniqueCompleter() : state_(detail::newStateFor<T>()) { state_->addProducer(); }
  UniqueCompleter(UniqueCompleter&& other) noexcept : state_(std::move(other.state_)) {}
  UniqueCompleter& operator=(UniqueCompleter&& other) noexcept {
    if (this != &other) {
      release();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  UniqueCompleter(const UniqueCompleter&) = delete;
  UniqueCompleter& operator=(const UniqueCompleter&) = delete;
  ~UniqueCompleter() { release(); }

  Future<T> future() const { return Future<T>(state_); }
  bool isCompleted() const { return state_->completed(); }

  template <class U = detail::Stored<T>>
  void complete(U&& v) requires(!std::is_void_v<T>) {
    state_->template succeed<T>(detail::Stored<T>(std::forward<U>(v)));
  }
  void complete() requires(std::is_void_v<T>) { state_->template succeed<T>(std::monostate{}); }
  void completeError(std::exception_ptr e) { state_->fail(std::move(e)); }

 private:
  void release() {
    if (auto state = std::move(state_)) state->releaseProducer();
  }
  std::shared_ptr<detail::FutureStateBase> state_;
};

// Completes after `d` on the current loop's clock.
Future<void> delay(Duration d);

// Completes with every value in order, or fails with the first error met in that order.
template <class T>
Future<std::vector<T>> whenAll(std::vector<Future<T>> futures) {
  std::vector<T> out;
  out.reserve(futures.size());
  std::exception_ptr first;
  for (auto& f : futures) {
    try {
      out.push_back(co_await f);
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
  co_return out;
}

Future<void> whenAll(std::vector<Future<void>> futures);

// Fails with TimeoutError when `f` has not completed within `d`; the work behind `f` is not stopped.
template <class T>
Future<T> withTimeout(Future<T> f, Duration d, std::string message = "Future not completed in time");

// Starts work in the background: its error, if any, goes to the zone's handler.
template <class T>
void unawaited(Future<T>) {}

// The value types of most futures are compiled once, in the library (future.cpp), instead of in every user.
#define VELTRA_ASYNC_INSTANCES(kind, T)        \
  kind class Future<T>;                        \
  kind struct detail::PromiseBase<T>;          \
  kind struct detail::Promise<T>;              \
  kind class Completer<T>;                     \
  kind class UniqueCompleter<T>;
VELTRA_ASYNC_INSTANCES(extern template, void)
VELTRA_ASYNC_INSTANCES(extern template, bool)

}  // namespace veltra::platform::async

#include "veltra/platform/async/timer.h"

namespace veltra::platform::async {

template <class T>
Future<T> withTimeout(Future<T> f, Duration d, std::string message) {
  Completer<T> done;
  auto timer = Timer::run(d, [done, message]() mutable {
    if (!done.isCompleted()) done.completeException(TimeoutError(message));
  });
  f.onComplete([done, timer](const Future<T>& r) mutable {
    timer.cancel();
    if (done.isCompleted()) {
      r.ignore();
      return;
    }
    if (r.hasError()) {
      done.completeError(r.errorPtr());
    } else if constexpr (std::is_void_v<T>) {
      done.complete();
    } else {
      done.complete(r.result());
    }
  });
  return done.future();
}

}  // namespace veltra::platform::async
