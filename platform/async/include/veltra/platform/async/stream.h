#pragma once
// Streams: single-subscription (buffering until listened) and broadcast controllers, subscriptions that pause,
// resume and cancel, and the transformations the application uses. Delivery is asynchronous and in order; an
// error thrown by one listener goes to that listener's zone and affects nobody else.
//
// Lifetimes: a controller keeps its listeners alive (a subscription handle may be dropped); a subscription handle
// keeps the controllers behind it alive, so a holder of only a weak reference to a controller sees it go once the
// last subscription handle and the producer are gone. An object that keeps its own subscription must not be
// captured strongly by that subscription's callbacks (capture it weakly), or the pair keeps itself alive.
//
// Controllers, listeners, their queues and the pipelines of the transformations hold values as bytes handled
// through a small table of operations per value type (ValueOps); everything else is compiled once, in the runtime
// library, rather than once per value type in every object that uses a stream.

#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "veltra/platform/async/future.h"
#include "veltra/platform/async/timer.h"

namespace veltra::platform::async {

template <class T>
class Stream;
template <class T>
class StreamController;

namespace detail {

class SubscriptionImpl {
 public:
  virtual ~SubscriptionImpl() = default;
  virtual void pause() = 0;
  virtual void resume() = 0;
  virtual void cancel() = 0;
  virtual bool isPaused() const = 0;
  virtual bool isActive() const = 0;
};

}  // namespace detail

// Its special members are compiled once, in the runtime, not in every object that holds a subscription.
class StreamSubscription {
 public:
  StreamSubscription() noexcept;
  StreamSubscription(std::shared_ptr<detail::SubscriptionImpl> impl, std::shared_ptr<void> anchor) noexcept;
  StreamSubscription(const StreamSubscription&) noexcept;
  StreamSubscription(StreamSubscription&&) noexcept;
  StreamSubscription& operator=(const StreamSubscription&) noexcept;
  StreamSubscription& operator=(StreamSubscription&&) noexcept;
  ~StreamSubscription();

  void pause() {
    if (impl_) impl_->pause();
  }
  void resume() {
    if (impl_) impl_->resume();
  }
  // Stops delivery at once; events not yet delivered are dropped.
  Future<void> cancel();
  bool isPaused() const { return impl_ && impl_->isPaused(); }
  // Still receiving: neither cancelled nor done.
  bool isActive() const { return impl_ && impl_->isActive(); }
  explicit operator bool() const { return static_cast<bool>(impl_); }

  const std::shared_ptr<detail::SubscriptionImpl>& impl() const { return impl_; }
  const std::shared_ptr<void>& anchor() const { return anchor_; }

 private:
  std::shared_ptr<detail::SubscriptionImpl> impl_;
  std::shared_ptr<void> anchor_;
};

template <class T>
struct StreamHandlers {
  std::function<void(T)> onData;
  std::function<void(std::exception_ptr)> onError;
  std::function<void()> onDone;
  bool cancelOnError = false;
};

namespace detail {

// What the untyped runtime needs to know of a value type.
struct ValueOps {
  std::size_t size;
  std::size_t align;
  void (*move)(void* to, void* from);                // constructs *to from *from, moved
  void (*keep)(void* to, void* from);                // the same, copying when moving could throw (queue growth)
  void (*copy)(void* to, const void* from);          // constructs *to as a copy of *from
  void (*destroy)(void* p) noexcept;
  void (*call)(void* function, void* value);         // calls a std::function<void(T)> with the value, moved
  // Constructs the std::function<void(T)> *to from *from, moved, unless that is empty (then false).
  bool (*moveFunction)(void* to, void* from) noexcept;
  void (*destroyFunction)(void* function) noexcept;  // destroys a std::function<void(T)>
};

template <class T>
struct ValueOpsOf {
  using F = std::function<void(T)>;
  static void move(void* to, void* from) { ::new (to) T(std::move(*static_cast<T*>(from))); }
  static void keepByCopy(void* to, void* from) { ::new (to) T(std::move_if_noexcept(*static_cast<T*>(from))); }
  static constexpr auto keep = std::is_nothrow_move_constructible_v<T> ? &move : &keepByCopy;
  static void copy(void* to, const void* from) {
    if constexpr (std::is_copy_constructible_v<T>) {
      ::new (to) T(*static_cast<const T*>(from));
    } else {
      throw std::logic_error("stream value cannot be copied");
    }
  }
  static void destroy(void* p) noexcept { static_cast<T*>(p)->~T(); }
  static void call(void* function, void* value) { (*static_cast<F*>(function))(std::move(*static_cast<T*>(value))); }
  static bool moveFunction(void* to, void* from) noexcept {
    auto& f = *static_cast<F*>(from);
    if (!f) return false;
    ::new (to) F(std::move(f));
    return true;
  }
  static void destroyFunction(void* function) noexcept { static_cast<F*>(function)->~F(); }
  static constexpr ValueOps ops{sizeof(T), alignof(T), &move,         keep,           &copy,
                                &destroy,  &call,      &moveFunction, &destroyFunction};
};

template <class T>
constexpr const ValueOps& valueOps() {
  return ValueOpsOf<T>::ops;
}

// A first-in first-out queue of values of one type, in one ring of storage.
class ValueQueue {
 public:
  explicit ValueQueue(const ValueOps& ops) : ops_(&ops) {}
  ValueQueue(const ValueQueue&) = delete;
  ValueQueue& operator=(const ValueQueue&) = delete;
  ~ValueQueue();

  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  // Appends a value moved (or copied) from *value.
  void push(void* value, bool move);
  // Moves the first value to the uninitialised storage `to` and drops it from the queue.
  void popInto(void* to);
  void clear() noexcept;
  const ValueOps& ops() const { return *ops_; }

 private:
  void* at(std::size_t i) const;
  void grow();

  const ValueOps* ops_;
  unsigned char* data_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t head_ = 0;
  std::size_t count_ = 0;
};

class Controller;

// A listener's and a controller's queues hold the kind of each event (and its error) here; the values of data
// events wait in a ValueQueue beside it, in the same order.
enum class StreamEventKind { data, error, done };

struct QueuedEvent {
  StreamEventKind kind;
  std::exception_ptr error;
};

// A listen's callbacks with the data callback's type erased: either a std::function<void(T)> kept in place and
// called through the value operations, or a function of the runtime's own that takes the value's address.
class Handlers {
 public:
  explicit Handlers(const ValueOps& ops) : ops_(&ops) {}
  Handlers(const Handlers&) = delete;
  Handlers& operator=(const Handlers&) = delete;
  ~Handlers();

  std::function<void(std::exception_ptr)> onError;
  std::function<void()> onDone;
  bool cancelOnError = false;
  // Called with the address of a value it may move from.
  std::function<void(void*)> onValue;
  // Errors thrown by the data callback go to this controller rather than to the listener's zone; `ifOpen` drops
  // them once it is closed.
  std::shared_ptr<Controller> errorsTo;
  bool errorsToIfOpen = true;

  const ValueOps& ops() const { return *ops_; }

  // Takes the std::function<void(T)> at `function` (T the handlers' value type), moved.
  void setData(void* function);
  template <class T>
  void setData(std::function<void(T)> f) {
    static_assert(sizeof(std::function<void(T)>) == sizeof(Function) &&
                  alignof(std::function<void(T)>) <= alignof(Function));
    setData(static_cast<void*>(&f));
  }
  template <class T>
  std::function<void(T)> takeData() {
    if (!hasFunction_) return {};
    auto& f = *std::launder(reinterpret_cast<std::function<void(T)>*>(function_));
    std::function<void(T)> out = std::move(f);
    clearData();
    return out;
  }
  bool hasData() const { return hasFunction_ || static_cast<bool>(onValue); }
  // Hands the value at `value` to the data callback (a no-op without one).
  void deliver(void* value);

 private:
  using Function = std::function<void()>;
  void clearData() noexcept;

  const ValueOps* ops_;
  bool hasFunction_ = false;
  alignas(Function) unsigned char function_[sizeof(Function)];
};

using HandlersPtr = std::shared_ptr<Handlers>;

HandlersPtr newHandlers(const ValueOps& ops);

template <class T>
StreamHandlers<T> typedHandlers(Handlers& h) {
  StreamHandlers<T> out;
  out.onData = h.takeData<T>();
  out.onError = std::move(h.onError);
  out.onDone = std::move(h.onDone);
  out.cancelOnError = h.cancelOnError;
  return out;
}

// Where a stream's events come from; any value type.
class SourceBase {
 public:
  virtual ~SourceBase() = default;
  virtual StreamSubscription listen(HandlersPtr handlers) = 0;
  virtual bool isBroadcast() const = 0;
};

using SourcePtr = std::shared_ptr<SourceBase>;

// A source of values of type T, for sources written outside the runtime.
template <class T>
class StreamSource : public SourceBase {};

StreamSubscription listenTo(SourceBase* source, HandlersPtr handlers);

class Listener;

class Controller final : public SourceBase, public std::enable_shared_from_this<Controller> {
 public:
  Controller(const ValueOps& ops, bool broadcast, bool sync);
  ~Controller() override;

  StreamSubscription listen(HandlersPtr handlers) override;
  bool isBroadcast() const override { return broadcast_; }

  // Adds the value at `value`, moving from it.
  void addValue(void* value);
  void addError(std::exception_ptr e);
  Future<void> close();

  bool isClosed() const { return closed_; }
  bool hasListener() const { return !listeners_.empty(); }
  bool isPaused() const;
  Future<void> done() const { return done_.future(); }

  // Run in the zone current when they are set.
  void setOnListen(std::function<void()> f);
  void setOnPause(std::function<void()> f);
  void setOnResume(std::function<void()> f);
  void setOnCancel(std::function<void()> f);

  void listenerPaused();
  void listenerResumed();
  void listenerCancelled(Listener* l);
  void listenerDone(Listener* l);

 private:
  void requireOpen() const;
  // Before the one listener of a single-subscription stream comes, events are buffered.
  bool buffering() const { return !broadcast_ && !everListened_; }
  void attach(const std::shared_ptr<Listener>& l);
  void push(StreamEventKind kind, std::exception_ptr error);
  void remove(Listener* l);

  bool broadcast_;
  bool sync_;
  bool closed_ = false;
  bool everListened_ = false;
  std::vector<std::shared_ptr<Listener>> listeners_;
  std::deque<QueuedEvent> buffer_;
  ValueQueue values_;
  Completer<void> done_;
  std::function<void()> onListen_, onPause_, onResume_, onCancel_;
};

using ControllerPtr = std::shared_ptr<Controller>;

ControllerPtr newController(const ValueOps& ops, bool broadcast, bool sync);

[[noreturn]] void throwListenedTwice();

// A stream whose listen builds a fresh pipeline, for sources written outside the runtime.
template <class T>
class LazySource final : public StreamSource<T> {
 public:
  LazySource(std::function<StreamSubscription(StreamHandlers<T>)> listen, bool broadcast)
      : listen_(std::move(listen)), broadcast_(broadcast) {}
  StreamSubscription listen(HandlersPtr h) override {
    if (!broadcast_ && listened_) throwListenedTwice();
    listened_ = true;
    return listen_(typedHandlers<T>(*h));
  }
  bool isBroadcast() const override { return broadcast_; }

 private:
  std::function<StreamSubscription(StreamHandlers<T>)> listen_;
  bool broadcast_;
  bool listened_ = false;
};


// One listen of a pipeline stage: the typed part fills in the data callback of the upstream handlers, which
// writes to `out` (a synchronous single-subscription controller), and returns what to run when the upstream ends,
// before `out` closes (or nothing).
using StageSetup = std::function<std::function<void()>(Handlers& up, const ControllerPtr& out)>;

// Each listen subscribes to the upstream once; errors of the upstream and of the data callback go downstream;
// pause, resume and cancel go upstream.
SourcePtr stageSource(SourcePtr upstream, const ValueOps& in, const ValueOps& out, StageSetup setup);
SourcePtr errorSource(const ValueOps& ops, std::exception_ptr e);
SourcePtr handleErrorSource(SourcePtr upstream, const ValueOps& ops, std::function<void(std::exception_ptr)> handler);
// Each datum of the upstream becomes, through `inner` (given the datum's address, to move from), a source whose
// events are passed on before the next datum's.
using InnerSource = std::function<SourcePtr(void* value)>;
SourcePtr expandSource(SourcePtr upstream, const ValueOps& in, const ValueOps& out, InnerSource inner);
SourcePtr broadcastSource(SourcePtr upstream, const ValueOps& ops);

// What a stream holds whatever its value type; compiled once, in the runtime.
class StreamHandle {
 public:
  bool valid() const noexcept { return static_cast<bool>(source_); }
  bool isBroadcast() const;

 protected:
  StreamHandle() noexcept;
  explicit StreamHandle(SourcePtr source) noexcept;
  StreamHandle(const StreamHandle&) noexcept;
  StreamHandle(StreamHandle&&) noexcept;
  StreamHandle& operator=(const StreamHandle&) noexcept;
  StreamHandle& operator=(StreamHandle&&) noexcept;
  ~StreamHandle();

  // Listens with the std::function<void(T)> at `onData` (moved from) and the other callbacks.
  StreamSubscription listenWith(const ValueOps& ops, void* onData, std::function<void(std::exception_ptr)>&& onError,
                                std::function<void()>&& onDone, bool cancelOnError) const;

  SourcePtr source_;

 private:
  friend struct StreamAccess;
};

// What a controller holds whatever its value type; compiled once, in the runtime.
class ControllerHandle {
 public:
  void addError(std::exception_ptr e) const;
  Future<void> close() const;
  Future<void> done() const;
  bool isClosed() const;
  bool hasListener() const;
  bool isPaused() const;

  void setOnListen(std::function<void()> f) const;
  void setOnCancel(std::function<void()> f) const;
  void setOnPause(std::function<void()> f) const;
  void setOnResume(std::function<void()> f) const;

 protected:
  ControllerHandle(const ValueOps& ops, bool broadcast, bool sync);
  explicit ControllerHandle(ControllerPtr core) noexcept;
  ControllerHandle(const ControllerHandle&) noexcept;
  ControllerHandle(ControllerHandle&&) noexcept;
  ControllerHandle& operator=(const ControllerHandle&) noexcept;
  ControllerHandle& operator=(ControllerHandle&&) noexcept;
  ~ControllerHandle();

  // Adds the value at `value`, moving from it.
  void addValue(void* value) const;
  SourcePtr source() const noexcept;
  std::weak_ptr<Controller> weakCore() const noexcept;
  static ControllerPtr lockCore(const std::weak_ptr<Controller>& weak) noexcept;
  bool sameAs(const ControllerHandle& o) const noexcept { return core_ == o.core_; }

 private:
  ControllerPtr core_;
};

struct StreamAccess {
  static const SourcePtr& source(const StreamHandle& s) { return s.source_; }
  template <class T>
  static Stream<T> stream(SourcePtr s) {
    return Stream<T>(std::move(s), 0);
  }
  template <class T>
  static StreamController<T> controller(ControllerPtr c) {
    return StreamController<T>(std::move(c));
  }
};

}  // namespace detail

template <class T>
class Stream : public detail::StreamHandle {
 public:
  using value_type = T;

  Stream() = default;
  explicit Stream(std::shared_ptr<detail::StreamSource<T>> source) : StreamHandle(std::move(source)) {}

  StreamSubscription listen(std::function<void(T)> onData, std::function<void(std::exception_ptr)> onError = {},
                            std::function<void()> onDone = {}, bool cancelOnError = false) const {
    return listenWith(detail::valueOps<T>(), &onData, std::move(onError), std::move(onDone), cancelOnError);
  }
  StreamSubscription listen(StreamHandlers<T> h) const {
    return listenWith(detail::valueOps<T>(), &h.onData, std::move(h.onError), std::move(h.onDone), h.cancelOnError);
  }

  static Stream fromValues(std::vector<T> values);
  static Stream value(T v) { return fromValues({std::move(v)}); }
  static Stream empty() { return fromValues({}); }
  static Stream error(std::exception_ptr e) { return Stream(detail::errorSource(detail::valueOps<T>(), e), 0); }

  // Builds a stream from a "sink" set-up: setup gets a synchronous controller and returns the clean-up to run on
  // cancel. Each transformation below is such a pipeline: one upstream subscription per listen.
  template <class R>
  Stream<R> pipe(std::function<void(StreamController<R>&, T)> onData,
                 std::function<void(StreamController<R>&)> onDone = {}) const;

  template <class F>
  auto map(F f) const -> Stream<std::invoke_result_t<F, T>>;
  Stream where(std::function<bool(const T&)> pred) const;
  Stream distinct(std::function<bool(const T&, const T&)> equals = {}) const;
  Stream debounce(Duration d) const;
  Stream handleError(std::function<void(std::exception_ptr)> handler) const {
    return Stream(detail::handleErrorSource(source_, detail::valueOps<T>(), std::move(handler)), 0);
  }
  template <class R>
  Stream<R> asyncExpand(std::function<Stream<R>(T)> f) const;
  // A broadcast stream over this one: subscribes on the first listen and keeps the subscription afterwards.
  Stream asBroadcastStream() const { return Stream(detail::broadcastSource(source_, detail::valueOps<T>()), 0); }

  Future<T> first() const;
  Future<std::vector<T>> toList() const;

 private:
  friend struct detail::StreamAccess;
  template <class>
  friend class StreamController;
  Stream(detail::SourcePtr source, int) noexcept : StreamHandle(std::move(source)) {}
};

template <class T>
class StreamController : public detail::ControllerHandle {
 public:
  // An asynchronous controller; broadcast controllers drop events while nobody listens, single-subscription
  // ones buffer until their one listener arrives. A synchronous controller delivers inside add(): only for
  // forwarding events that already arrive asynchronously.
  explicit StreamController(bool broadcast = false, bool sync = false)
      : ControllerHandle(detail::valueOps<T>(), broadcast, sync) {}
  static StreamController broadcast(bool sync = false) { return StreamController(true, sync); }

  Stream<T> stream() const { return Stream<T>(source(), 0); }
  void add(T v) const { addValue(&v); }
  template <class E>
  void addException(E e) const {
    addError(std::make_exception_ptr(std::move(e)));
  }

  // A weak reference to a controller of this value type.
  class Weak {
   public:
    Weak() = default;

   private:
    friend class StreamController;
    explicit Weak(std::weak_ptr<detail::Controller> c) noexcept : core_(std::move(c)) {}
    std::weak_ptr<detail::Controller> core_;
  };
  Weak weak() const { return Weak(weakCore()); }
  static std::optional<StreamController> lock(const Weak& w) {
    if (auto c = lockCore(w.core_)) return StreamController(std::move(c));
    return std::nullopt;
  }
  bool operator==(const StreamController& o) const { return sameAs(o); }

 private:
  friend struct detail::StreamAccess;
  explicit StreamController(detail::ControllerPtr c) noexcept : ControllerHandle(std::move(c)) {}
};

// ---- implementation -------------------------------------------------------------------------------------

template <class T>
Stream<T> Stream<T>::fromValues(std::vector<T> values) {
  StreamController<T> c;
  for (auto& v : values) c.add(std::move(v));
  c.close().ignore();
  return c.stream();
}

template <class T>
template <class R>
Stream<R> Stream<T>::pipe(std::function<void(StreamController<R>&, T)> onData,
                          std::function<void(StreamController<R>&)> onDone) const {
  detail::StageSetup setup = [onData = std::move(onData), onDone = std::move(onDone)](
                                 detail::Handlers& up, const detail::ControllerPtr& out) -> std::function<void()> {
    auto c = detail::StreamAccess::controller<R>(out);
    up.setData<T>([c, onData](T v) mutable { onData(c, std::move(v)); });
    if (!onDone) return {};
    return [c, onDone]() mutable { onDone(c); };
  };
  return detail::StreamAccess::stream<R>(
      detail::stageSource(source_, detail::valueOps<T>(), detail::valueOps<R>(), std::move(setup)));
}

template <class T>
template <class F>
auto Stream<T>::map(F f) const -> Stream<std::invoke_result_t<F, T>> {
  using R = std::invoke_result_t<F, T>;
  detail::StageSetup setup = [f = std::move(f)](detail::Handlers& up,
                                                const detail::ControllerPtr& out) -> std::function<void()> {
    up.setData<T>([c = detail::StreamAccess::controller<R>(out), f](T v) { c.add(f(std::move(v))); });
    return {};
  };
  return detail::StreamAccess::stream<R>(
      detail::stageSource(source_, detail::valueOps<T>(), detail::valueOps<R>(), std::move(setup)));
}

template <class T>
Stream<T> Stream<T>::where(std::function<bool(const T&)> pred) const {
  detail::StageSetup setup = [pred = std::move(pred)](detail::Handlers& up,
                                                      const detail::ControllerPtr& out) -> std::function<void()> {
    up.setData<T>([c = detail::StreamAccess::controller<T>(out), pred](T v) {
      if (pred(v)) c.add(std::move(v));
    });
    return {};
  };
  return Stream(detail::stageSource(source_, detail::valueOps<T>(), detail::valueOps<T>(), std::move(setup)), 0);
}

template <class T>
Stream<T> Stream<T>::distinct(std::function<bool(const T&, const T&)> equals) const {
  if (!equals) equals = [](const T& a, const T& b) { return a == b; };
  // Each listen gets its own memory of the previous value.
  detail::StageSetup setup = [equals = std::move(equals)](detail::Handlers& up,
                                                          const detail::ControllerPtr& out) -> std::function<void()> {
    auto prev = std::make_shared<std::optional<T>>();
    up.setData<T>([c = detail::StreamAccess::controller<T>(out), equals, prev](T v) {
      if (*prev && equals(**prev, v)) return;
      *prev = v;
      c.add(std::move(v));
    });
    return {};
  };
  return Stream(detail::stageSource(source_, detail::valueOps<T>(), detail::valueOps<T>(), std::move(setup)), 0);
}

template <class T>
Stream<T> Stream<T>::debounce(Duration d) const {
  detail::StageSetup setup = [d](detail::Handlers& up, const detail::ControllerPtr& out) -> std::function<void()> {
    struct State {
      std::optional<T> latest;
      Timer timer;
    };
    auto st = std::make_shared<State>();
    auto c = detail::StreamAccess::controller<T>(out);
    up.setData<T>([st, d, c](T v) {
      st->latest = std::move(v);
      st->timer.cancel();
      std::weak_ptr<State> weak = st;
      st->timer = Timer::run(d, [weak, c] {
        auto s = weak.lock();
        if (!s || !s->latest || c.isClosed()) return;
        T value = std::move(*s->latest);
        s->latest.reset();
        c.add(std::move(value));
      });
    });
    return [st, c] {
      st->timer.cancel();
      if (st->latest) {
        c.add(std::move(*st->latest));
        st->latest.reset();
      }
    };
  };
  return Stream(detail::stageSource(source_, detail::valueOps<T>(), detail::valueOps<T>(), std::move(setup)), 0);
}

template <class T>
template <class R>
Stream<R> Stream<T>::asyncExpand(std::function<Stream<R>(T)> f) const {
  detail::InnerSource inner = [f = std::move(f)](void* value) {
    return detail::StreamAccess::source(f(std::move(*static_cast<T*>(value))));
  };
  return detail::StreamAccess::stream<R>(detail::expandSource(source_, detail::valueOps<T>(), detail::valueOps<R>(), std::move(inner)));
}

template <class T>
Future<T> Stream<T>::first() const {
  Completer<T> c;
  auto sub = std::make_shared<StreamSubscription>();
  *sub = listen(
      [c, sub](T v) mutable {
        if (c.isCompleted()) return;
        c.complete(std::move(v));
        sub->cancel().ignore();
        *sub = {};
      },
      [c, sub](std::exception_ptr e) mutable {
        if (c.isCompleted()) return;
        c.completeError(e);
        sub->cancel().ignore();
        *sub = {};
      },
      [c, sub]() mutable {
        if (!c.isCompleted()) c.completeException(StateError("No element"));
        *sub = {};
      });
  return c.future();
}

template <class T>
Future<std::vector<T>> Stream<T>::toList() const {
  Completer<std::vector<T>> c;
  auto items = std::make_shared<std::vector<T>>();
  auto sub = std::make_shared<StreamSubscription>();
  *sub = listen([items](T v) { items->push_back(std::move(v)); },
                [c, sub](std::exception_ptr e) mutable {
                  if (!c.isCompleted()) c.completeError(e);
                  sub->cancel().ignore();
                  *sub = {};
                },
                [c, items, sub]() mutable {
                  if (!c.isCompleted()) c.complete(std::move(*items));
                  *sub = {};
                });
  return c.future();
}

}  // namespace veltra::platform::async
