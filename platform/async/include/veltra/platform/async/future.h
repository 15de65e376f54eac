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
    destroyValue_ = destroyerFor<T>;
    finish();
  }

  // Construction now, completion later: a Stored<T> built where clearStorage() says (by work on another thread
  // too, before the completion is handed over) and recorded by noteStored<T>() is what succeedStored() completes
  // with, on the future's loop. Built in place by its maker, the value is never moved on the way. A value stored
  // again replaces the first (clearStorage destroys it).
  void* clearStorage() noexcept;
  template <class T>
  void noteStored() noexcept {
    noteStored(destroyerFor<T>);
  }
  bool hasStored() const { return stored_; }
  void succeedStored();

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
  using Destroyer = void (*)(void*) noexcept;
  template <class T>
  static void destroyStored(void* p) noexcept {
    std::launder(static_cast<Stored<T>*>(p))->~Stored<T>();
  }
  // One function per value type, whichever way the value got there; none for values with nothing to destroy.
  template <class T>
  static constexpr Destroyer destroyerOf() {
    if constexpr (std::is_trivially_destructible_v<Stored<T>>) {
      return nullptr;
    } else {
      return &destroyStored<T>;
    }
  }
  template <class T>
  static constexpr Destroyer destroyerFor = destroyerOf<T>();
  void noteStored(Destroyer destroy) noexcept;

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
  Destroyer destroyValue_ = nullptr;
  bool stored_ = false;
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
  explicit ProducerToken(std::shared_ptr<FutureStateBase> s);
  ProducerToken(const ProducerToken&) = delete;
  ProducerToken& operator=(const ProducerToken&) = delete;
  ~ProducerToken();
};

std::shared_ptr<ProducerToken> newProducerToken(std::shared_ptr<FutureStateBase> state);

// Completes a state of a Future<void>.
void succeedVoid(FutureStateBase& state);

// What a coroutine's promise does whatever the value type, compiled once: it makes the state and counts as its
// producer while the frame lives.
struct PromiseCore {
  std::shared_ptr<FutureStateBase> state;
  PromiseCore(std::size_t size, std::size_t align);
  PromiseCore(const PromiseCore&) = delete;
  PromiseCore& operator=(const PromiseCore&) = delete;
  ~PromiseCore();
  std::suspend_never initial_suspend() noexcept { return {}; }
  std::suspend_never final_suspend() noexcept { return {}; }
  void unhandled_exception();
};

template <class T>
struct PromiseBase : PromiseCore {
  PromiseBase() : PromiseCore(sizeof(Stored<T>), alignof(Stored<T>)) {}
  Future<T> get_return_object();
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
  void return_void();
};

// The part of an onComplete callback that depends on the value type; queueing it is compiled once.
class Completion {
 public:
  Completion() = default;
  Completion(const Completion&) = delete;
  Completion& operator=(const Completion&) = delete;
  virtual ~Completion();
  virtual void run() = 0;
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
  // Throws the StateError of a future with no state.
  [[noreturn]] static void throwNoState();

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
  void forward(std::function<void(std::exception_ptr)> cb) const;
  // Queues c (taken over) on the calling loop once the future is complete; marks errors as handled.
  void whenComplete(Completion* c) const;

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

// Hands the value of a completed state on to another state of the same value type: taken when `last` (nothing
// else holds the source), copied otherwise.
using Relay = void (*)(FutureStateBase& from, bool last, FutureStateBase& to);
void relayVoid(FutureStateBase& from, bool last, FutureStateBase& to);
template <class R>
void relayValue(FutureStateBase& from, bool last, FutureStateBase& to) {
  if (last) {
    to.succeed<R>(std::move(from.value<R>()));
  } else {
    to.succeed<R>(from.value<R>());
  }
}

// What the code compiled once needs to know of a value type: the room for it and how to hand it on.
struct ValueKind {
  std::size_t size;
  std::size_t align;
  Relay relay;
};
template <class R>
constexpr Relay relayOf() {
  if constexpr (std::is_void_v<R>) {
    return &relayVoid;
  } else {
    return &relayValue<R>;
  }
}
template <class R>
inline constexpr ValueKind valueKindOf{sizeof(Stored<R>), alignof(Stored<R>), relayOf<R>()};

struct FutureAccess {
  // The state of f; an empty future fails, as awaiting it does.
  template <class X>
  static std::shared_ptr<FutureStateBase> take(Future<X>&& f) {
    f.requireState();
    return std::move(f.state_);
  }
};

// The part of a continuation that depends on its callable: runs it (with the value of `from`, unless the value
// type is void) and completes `out` with what it returned, or returns the state of the future it returned for
// the caller to await. The coroutines that await are compiled once (future.cpp, lock.cpp), not per callable.
class Step {
 public:
  Step() = default;
  Step(const Step&) = delete;
  Step& operator=(const Step&) = delete;
  virtual ~Step();
  virtual std::shared_ptr<FutureStateBase> run(FutureStateBase* from, bool last, FutureStateBase& out) = 0;
};

template <class T, class F>
class StepOf final : public Step {
 public:
  explicit StepOf(F&& f) : f_(std::move(f)) {}

  std::shared_ptr<FutureStateBase> run([[maybe_unused]] FutureStateBase* from, [[maybe_unused]] bool last,
                                       FutureStateBase& out) override {
    if constexpr (std::is_void_v<T>) {
      return call(out);
    } else if (last) {
      return call(out, std::move(from->value<T>()));
    } else {
      return call(out, T(from->value<T>()));
    }
  }

 private:
  template <class... A>
  std::shared_ptr<FutureStateBase> call(FutureStateBase& out, A&&... a) {
    using Raw = std::invoke_result_t<F&, A...>;
    if constexpr (IsFuture<Raw>::value) {
      return FutureAccess::take(f_(std::forward<A>(a)...));
    } else if constexpr (std::is_void_v<Raw>) {
      f_(std::forward<A>(a)...);
      succeedVoid(out);
      return nullptr;
    } else {
      out.succeed<Raw>(f_(std::forward<A>(a)...));
      return nullptr;
    }
  }

  F f_;
};

// Runs `step` (taken over) with the value of `from` once that completes, queued on the calling loop in the
// calling zone; returns the state that completes with what the step gave, or fails with the error of `from` or
// of the step.
std::shared_ptr<FutureStateBase> startThen(const std::shared_ptr<FutureStateBase>& from, Step* step,
                                           const ValueKind& kind);

}  // namespace detail

template <class T>
class [[nodiscard]] Future : private detail::FutureHandle {
  friend struct detail::FutureAccess;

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
  void onComplete(std::function<void(const Future&)> cb) const { whenComplete(new Callback(*this, std::move(cb))); }

  // Low-level: hands this future's outcome (null or its error) to cb the moment it completes, with no turn of
  // the loop, to complete another future from it; marks errors as handled. Never for user code: continuations
  // are queued, never run inline with a completion.
  using FutureHandle::forward;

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

 private:
  struct Callback;
};

template <class T>
struct Future<T>::Callback final : detail::Completion {
  Callback(const Future& f, std::function<void(const Future&)>&& c) : self(f), cb(std::move(c)) {}
  void run() override { cb(self); }
  Future self;
  std::function<void(const Future&)> cb;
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
}  // namespace detail

template <class T>
template <class F>
auto Future<T>::then(F f) const {
  using Out = typename detail::ThenResult<T, F>::type;
  return Out(detail::startThen(state_, new detail::StepOf<T, F>(std::move(f)),
                               detail::valueKindOf<typename Out::value_type>));
}

namespace detail {
// What a Completer holds whatever its value type; copying and dropping one is compiled once.
class CompleterCore {
 public:
  bool isCompleted() const { return state_->completed(); }
  void completeError(std::exception_ptr e) { state_->fail(std::move(e)); }

 protected:
  CompleterCore(std::size_t size, std::size_t align);
  CompleterCore(const CompleterCore&);
  CompleterCore(CompleterCore&&) noexcept;
  CompleterCore& operator=(const CompleterCore&);
  CompleterCore& operator=(CompleterCore&&) noexcept;
  ~CompleterCore();

  std::shared_ptr<FutureStateBase> state_;
  std::shared_ptr<ProducerToken> token_;
};

// The same for a UniqueCompleter: the sole producer of its state.
class UniqueCompleterCore {
 public:
  UniqueCompleterCore(const UniqueCompleterCore&) = delete;
  UniqueCompleterCore& operator=(const UniqueCompleterCore&) = delete;
  bool isCompleted() const { return state_->completed(); }
  void completeError(std::exception_ptr e) { state_->fail(std::move(e)); }

 protected:
  UniqueCompleterCore(std::size_t size, std::size_t align);
  UniqueCompleterCore(UniqueCompleterCore&& other) noexcept;
  UniqueCompleterCore& operator=(UniqueCompleterCore&& other) noexcept;
  ~UniqueCompleterCore();

  std::shared_ptr<FutureStateBase> state_;
};
}  // namespace detail

template <class T>
class Completer : private detail::CompleterCore {
 public:
  Completer() : CompleterCore(sizeof(detail::Stored<T>), alignof(detail::Stored<T>)) {}

  Future<T> future() const { return Future<T>(state_); }
  using CompleterCore::completeError;
  using CompleterCore::isCompleted;

  template <class U = detail::Stored<T>>
  void complete(U&& v) requires(!std::is_void_v<T>) {
    state_->template succeed<T>(detail::Stored<T>(std::forward<U>(v)));
  }
  void complete() requires(std::is_void_v<T>) { detail::succeedVoid(*state_); }
  template <class E>
  void completeException(E e) {
    completeError(std::make_exception_ptr(std::move(e)));
  }
};

// A completer with one owner, moved and never copied: one allocation where a Completer makes two (for work that
// completes many futures a second). Dropped uncompleted, it lets the future's waiters go, as the last Completer
// does.
template <class T>
class UniqueCompleter : private detail::UniqueCompleterCore {
 public:
  UniqueCompleter() : UniqueCompleterCore(sizeof(detail::Stored<T>), alignof(detail::Stored<T>)) {}

  Future<T> future() const { return Future<T>(state_); }
  using UniqueCompleterCore::completeError;
  using UniqueCompleterCore::isCompleted;

  template <class U = detail::Stored<T>>
  void complete(U&& v) requires(!std::is_void_v<T>) {
    state_->template succeed<T>(detail::Stored<T>(std::forward<U>(v)));
  }
  void complete() requires(std::is_void_v<T>) { detail::succeedVoid(*state_); }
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
