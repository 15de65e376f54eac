#pragma once
// Streams: single-subscription (buffering until listened) and broadcast controllers, subscriptions that pause,
// resume and cancel, and the transformations the application uses. Delivery is asynchronous and in order; an
// error thrown by one listener goes to that listener's zone and affects nobody else.
//
// Lifetimes: a controller keeps its listeners alive (a subscription handle may be dropped); a subscription handle
// keeps the controllers behind it alive, so a holder of only a weak reference to a controller sees it go once the
// last subscription handle and the producer are gone. An object that keeps its own subscription must not be
// captured strongly by that subscription's callbacks (capture it weakly), or the pair keeps itself alive.

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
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

class StreamSubscription {
 public:
  StreamSubscription() = default;
  StreamSubscription(std::shared_ptr<detail::SubscriptionImpl> impl, std::shared_ptr<void> anchor)
      : impl_(std::move(impl)), anchor_(std::move(anchor)) {}

  void pause() {
    if (impl_) impl_->pause();
  }
  void resume() {
    if (impl_) impl_->resume();
  }
  // Stops delivery at once; events not yet delivered are dropped.
  Future<void> cancel() {
    if (impl_) impl_->cancel();
    anchor_.reset();
    return Future<void>::value();
  }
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

// A listener's and a controller's queues hold the kind of each event (and its error) here; the values of data
// events wait in the typed part, in the same order. Delivery, pausing, cancelling and the bookkeeping of
// listeners do not depend on the value type, so they are compiled once (stream.cpp) rather than once per type.
enum class StreamEventKind { data, error, done };

struct QueuedEvent {
  StreamEventKind kind;
  std::exception_ptr error;
};

struct UntypedHandlers {
  std::function<void(std::exception_ptr)> onError;
  std::function<void()> onDone;
  bool cancelOnError = false;
};

template <class T>
struct TypedHandlers : UntypedHandlers {
  std::function<void(T)> onData;
};

class ListenerBase;

// What a listener reports back to its source.
struct ListenerHost {
  virtual ~ListenerHost() = default;
  virtual void listenerPaused(ListenerBase*) {}
  virtual void listenerResumed(ListenerBase*) {}
  virtual void listenerCancelled(ListenerBase*) {}
  virtual void listenerDone(ListenerBase*) {}
};

class ListenerBase : public SubscriptionImpl, public std::enable_shared_from_this<ListenerBase> {
 public:
  ListenerBase(std::shared_ptr<UntypedHandlers> handlers, bool sync, std::weak_ptr<ListenerHost> host);
  ~ListenerBase() override;

  void enqueueError(std::exception_ptr e);
  void enqueueDone();

  void pause() override;
  void resume() override;
  void cancel() override;
  bool isPaused() const override { return pauseCount_ > 0; }
  bool isActive() const override { return !cancelled_ && !done_; }

 protected:
  bool accepting() const { return !cancelled_ && !done_; }
  // Queues an event the caller found accepted (a data event's value is already queued).
  void enqueue(StreamEventKind kind, std::exception_ptr error);
  // Takes the first queued value and hands it to the data handler, if there still is one.
  virtual void deliverValue(UntypedHandlers* handlers) = 0;
  virtual void dropValues() = 0;
  void reportError(std::exception_ptr e) const;

 private:
  void schedule();
  void scheduleAsync();
  void deliver();
  void dispatch(QueuedEvent& e);
  void release() { handlers_.reset(); }

  std::shared_ptr<UntypedHandlers> handlers_;
  bool sync_;
  std::weak_ptr<ListenerHost> host_;
  ZonePtr zone_;
  LoopRef loop_;
  std::deque<QueuedEvent> pending_;
  int pauseCount_ = 0;
  bool cancelled_ = false;
  bool done_ = false;
  bool scheduled_ = false;
  bool delivering_ = false;
};

template <class T>
class ListenerImpl final : public ListenerBase {
 public:
  ListenerImpl(StreamHandlers<T> h, bool sync, std::weak_ptr<ListenerHost> host)
      : ListenerBase(handlersOf(std::move(h)), sync, std::move(host)) {}

  void enqueueData(T v) {
    if (!accepting()) return;
    values_.push_back(std::move(v));
    enqueue(StreamEventKind::data, nullptr);
  }

 private:
  static std::shared_ptr<UntypedHandlers> handlersOf(StreamHandlers<T> h) {
    auto out = std::make_shared<TypedHandlers<T>>();
    out->onData = std::move(h.onData);
    out->onError = std::move(h.onError);
    out->onDone = std::move(h.onDone);
    out->cancelOnError = h.cancelOnError;
    return out;
  }
  void deliverValue(UntypedHandlers* handlers) override {
    T v = std::move(values_.front());
    values_.pop_front();
    if (!handlers) return;
    auto& onData = static_cast<TypedHandlers<T>*>(handlers)->onData;
    if (!onData) return;
    try {
      onData(std::move(v));
    } catch (...) {
      reportError(std::current_exception());
    }
  }
  void dropValues() override { values_.clear(); }

  std::deque<T> values_;
};

template <class T>
class StreamSource {
 public:
  virtual ~StreamSource() = default;
  virtual StreamSubscription listen(StreamHandlers<T> handlers) = 0;
  virtual bool isBroadcast() const = 0;
};

class ControllerBase : public ListenerHost, public std::enable_shared_from_this<ControllerBase> {
 public:
  ControllerBase(bool broadcast, bool sync);
  ~ControllerBase() override;

  void addError(std::exception_ptr e);
  Future<void> close();

  bool isClosed() const { return closed_; }
  bool hasListener() const { return !listeners_.empty(); }
  bool isPaused() const;
  Future<void> done() const { return done_.future(); }

  std::function<void()> onListen, onPause, onResume, onCancel;

  void listenerPaused(ListenerBase*) override;
  void listenerResumed(ListenerBase*) override;
  void listenerCancelled(ListenerBase* l) override;
  void listenerDone(ListenerBase* l) override;

 protected:
  bool broadcast() const { return broadcast_; }
  bool sync() const { return sync_; }
  // Refuses a second listener of a single-subscription stream; a listen starts here.
  void beginListen();
  // Adds the listener and hands it what it is owed: a closed broadcast stream's end, or what was buffered.
  void attach(const std::shared_ptr<ListenerBase>& l);
  void requireOpen() const;
  // Before the one listener of a single-subscription stream comes, events are buffered.
  bool buffering() const { return !broadcast_ && !everListened_; }
  void bufferData() { buffer_.push_back({StreamEventKind::data, nullptr}); }
  std::vector<std::shared_ptr<ListenerBase>> targets() const { return listeners_; }
  // Takes the first buffered value and queues it on l.
  virtual void replayValue(ListenerBase& l) = 0;

 private:
  void push(StreamEventKind kind, std::exception_ptr error);
  void remove(ListenerBase* l);

  bool broadcast_;
  bool sync_;
  bool closed_ = false;
  bool everListened_ = false;
  std::vector<std::shared_ptr<ListenerBase>> listeners_;
  std::deque<QueuedEvent> buffer_;
  Completer<void> done_;
};

template <class T>
class ControllerCore final : public StreamSource<T>, public ControllerBase {
 public:
  ControllerCore(bool broadcast, bool sync) : ControllerBase(broadcast, sync) {}

  StreamSubscription listen(StreamHandlers<T> handlers) override {
    beginListen();
    std::shared_ptr<ControllerBase> self = shared_from_this();
    auto l = std::make_shared<ListenerImpl<T>>(std::move(handlers), sync(), std::weak_ptr<ListenerHost>(self));
    attach(l);
    return StreamSubscription(std::move(l), std::move(self));
  }
  bool isBroadcast() const override { return broadcast(); }

  void add(T v) {
    requireOpen();
    if (buffering()) {
      values_.push_back(std::move(v));
      bufferData();
      return;
    }
    for (auto& l : targets()) static_cast<ListenerImpl<T>&>(*l).enqueueData(v);
  }

 private:
  void replayValue(ListenerBase& l) override {
    T v = std::move(values_.front());
    values_.pop_front();
    static_cast<ListenerImpl<T>&>(l).enqueueData(std::move(v));
  }

  std::deque<T> values_;
};

// A stream whose listen builds a fresh pipeline; used by every transformation.
template <class T>
class LazySource : public StreamSource<T> {
 public:
  LazySource(std::function<StreamSubscription(StreamHandlers<T>)> listen, bool broadcast)
      : listen_(std::move(listen)), broadcast_(broadcast) {}
  StreamSubscription listen(StreamHandlers<T> h) override {
    if (!broadcast_ && listened_) throw StateError("Stream has already been listened to.");
    listened_ = true;
    return listen_(std::move(h));
  }
  bool isBroadcast() const override { return broadcast_; }

 private:
  std::function<StreamSubscription(StreamHandlers<T>)> listen_;
  bool broadcast_;
  bool listened_ = false;
};

}  // namespace detail

template <class T>
class Stream {
 public:
  using value_type = T;

  Stream() = default;
  explicit Stream(std::shared_ptr<detail::StreamSource<T>> source) : source_(std::move(source)) {}

  bool valid() const { return static_cast<bool>(source_); }
  bool isBroadcast() const { return source_ && source_->isBroadcast(); }

  StreamSubscription listen(std::function<void(T)> onData, std::function<void(std::exception_ptr)> onError = {},
                            std::function<void()> onDone = {}, bool cancelOnError = false) const {
    return listen(StreamHandlers<T>{std::move(onData), std::move(onError), std::move(onDone), cancelOnError});
  }
  StreamSubscription listen(StreamHandlers<T> handlers) const {
    if (!source_) throw StateError("Stream has no source");
    return source_->listen(std::move(handlers));
  }

  static Stream fromValues(std::vector<T> values);
  static Stream value(T v) { return fromValues({std::move(v)}); }
  static Stream empty() { return fromValues({}); }
  static Stream error(std::exception_ptr e);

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
  Stream handleError(std::function<void(std::exception_ptr)> handler) const;
  template <class R>
  Stream<R> asyncExpand(std::function<Stream<R>(T)> f) const;
  // A broadcast stream over this one: subscribes on the first listen and keeps the subscription afterwards.
  Stream asBroadcastStream() const;

  Future<T> first() const;
  Future<std::vector<T>> toList() const;

 private:
  std::shared_ptr<detail::StreamSource<T>> source_;
};

template <class T>
class StreamController {
 public:
  // An asynchronous controller; broadcast controllers drop events while nobody listens, single-subscription
  // ones buffer until their one listener arrives. A synchronous controller delivers inside add(): only for
  // forwarding events that already arrive asynchronously.
  explicit StreamController(bool broadcast = false, bool sync = false)
      : core_(std::make_shared<detail::ControllerCore<T>>(broadcast, sync)) {}
  static StreamController broadcast(bool sync = false) { return StreamController(true, sync); }

  Stream<T> stream() const { return Stream<T>(core_); }
  void add(T v) const { core_->add(std::move(v)); }
  void addError(std::exception_ptr e) const { core_->addError(std::move(e)); }
  template <class E>
  void addException(E e) const {
    addError(std::make_exception_ptr(std::move(e)));
  }
  Future<void> close() const { return core_->close(); }
  Future<void> done() const { return core_->done(); }
  bool isClosed() const { return core_->isClosed(); }
  bool hasListener() const { return core_->hasListener(); }
  bool isPaused() const { return core_->isPaused(); }

  void setOnListen(std::function<void()> f) const { core_->onListen = bindZone(std::move(f)); }
  void setOnCancel(std::function<void()> f) const { core_->onCancel = bindZone(std::move(f)); }
  void setOnPause(std::function<void()> f) const { core_->onPause = bindZone(std::move(f)); }
  void setOnResume(std::function<void()> f) const { core_->onResume = bindZone(std::move(f)); }

  using Weak = std::weak_ptr<detail::ControllerCore<T>>;
  Weak weak() const { return core_; }
  static std::optional<StreamController> lock(const Weak& w) {
    if (auto c = w.lock()) return StreamController(std::move(c));
    return std::nullopt;
  }
  bool operator==(const StreamController& o) const { return core_ == o.core_; }

 private:
  explicit StreamController(std::shared_ptr<detail::ControllerCore<T>> c) : core_(std::move(c)) {}
  std::shared_ptr<detail::ControllerCore<T>> core_;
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
Stream<T> Stream<T>::error(std::exception_ptr e) {
  StreamController<T> c;
  c.addError(std::move(e));
  c.close().ignore();
  return c.stream();
}

template <class T>
template <class R>
Stream<R> Stream<T>::pipe(std::function<void(StreamController<R>&, T)> onData,
                          std::function<void(StreamController<R>&)> onDone) const {
  auto upstream = *this;
  bool broadcast = isBroadcast();
  auto listen = [upstream, onData, onDone](StreamHandlers<R> downstream) -> StreamSubscription {
    // The downstream controller is synchronous: upstream events already arrive asynchronously.
    auto out = std::make_shared<StreamController<R>>(false, true);
    StreamHandlers<T> up;
    up.onData = [out, onData](T v) {
      try {
        onData(*out, std::move(v));
      } catch (...) {
        if (!out->isClosed()) out->addError(std::current_exception());
      }
    };
    up.onError = [out](std::exception_ptr e) {
      if (!out->isClosed()) out->addError(e);
    };
    up.onDone = [out, onDone] {
      if (out->isClosed()) return;
      if (onDone) onDone(*out);
      if (!out->isClosed()) out->close().ignore();
    };
    StreamSubscription downSub = out->stream().listen(std::move(downstream));
    StreamSubscription s = upstream.listen(std::move(up));
    // The pipeline holds its upstream subscription weakly (the upstream keeps the pipeline alive instead).
    std::weak_ptr<detail::SubscriptionImpl> weakUp = s.impl();
    out->setOnPause([weakUp] {
      if (auto u = weakUp.lock()) u->pause();
    });
    out->setOnResume([weakUp] {
      if (auto u = weakUp.lock()) u->resume();
    });
    out->setOnCancel([weakUp] {
      if (auto u = weakUp.lock()) u->cancel();
    });
    auto anchor = std::make_shared<std::pair<std::shared_ptr<void>, std::shared_ptr<void>>>(downSub.anchor(),
                                                                                            s.anchor());
    return StreamSubscription(downSub.impl(), anchor);
  };
  return Stream<R>(std::make_shared<detail::LazySource<R>>(std::move(listen), broadcast));
}

template <class T>
template <class F>
auto Stream<T>::map(F f) const -> Stream<std::invoke_result_t<F, T>> {
  using R = std::invoke_result_t<F, T>;
  return pipe<R>([f](StreamController<R>& out, T v) { out.add(f(std::move(v))); });
}

template <class T>
Stream<T> Stream<T>::where(std::function<bool(const T&)> pred) const {
  return pipe<T>([pred](StreamController<T>& out, T v) {
    if (pred(v)) out.add(std::move(v));
  });
}

template <class T>
Stream<T> Stream<T>::distinct(std::function<bool(const T&, const T&)> equals) const {
  if (!equals) equals = [](const T& a, const T& b) { return a == b; };
  auto upstream = *this;
  // Each listen gets its own memory of the previous value.
  auto listen = [upstream, equals](StreamHandlers<T> h) {
    auto prev = std::make_shared<std::optional<T>>();
    return upstream
        .template pipe<T>([prev, equals](StreamController<T>& out, T v) {
          if (*prev && equals(**prev, v)) return;
          *prev = v;
          out.add(std::move(v));
        })
        .listen(std::move(h));
  };
  return Stream<T>(std::make_shared<detail::LazySource<T>>(std::move(listen), isBroadcast()));
}

template <class T>
Stream<T> Stream<T>::debounce(Duration d) const {
  auto upstream = *this;
  auto listen = [upstream, d](StreamHandlers<T> h) {
    struct State {
      std::optional<T> latest;
      Timer timer;
    };
    auto st = std::make_shared<State>();
    return upstream
        .template pipe<T>(
            [st, d](StreamController<T>& out, T v) {
              st->latest = std::move(v);
              st->timer.cancel();
              auto outCopy = out;
              std::weak_ptr<State> weak = st;
              st->timer = Timer::run(d, [weak, outCopy] {
                auto s = weak.lock();
                if (!s || !s->latest || outCopy.isClosed()) return;
                T value = std::move(*s->latest);
                s->latest.reset();
                outCopy.add(std::move(value));
              });
            },
            [st](StreamController<T>& out) {
              st->timer.cancel();
              if (st->latest) {
                out.add(std::move(*st->latest));
                st->latest.reset();
              }
            })
        .listen(std::move(h));
  };
  return Stream<T>(std::make_shared<detail::LazySource<T>>(std::move(listen), isBroadcast()));
}

template <class T>
Stream<T> Stream<T>::handleError(std::function<void(std::exception_ptr)> handler) const {
  auto upstream = *this;
  auto listen = [upstream, handler](StreamHandlers<T> h) {
    auto out = std::make_shared<StreamController<T>>(false, true);
    StreamSubscription down = out->stream().listen(std::move(h));
    StreamSubscription up = upstream.listen(
        [out](T v) { out->add(std::move(v)); },
        [out, handler](std::exception_ptr e) {
          try {
            handler(e);
          } catch (...) {
            out->addError(std::current_exception());
          }
        },
        [out] { out->close().ignore(); });
    std::weak_ptr<detail::SubscriptionImpl> weakUp = up.impl();
    out->setOnPause([weakUp] { if (auto u = weakUp.lock()) u->pause(); });
    out->setOnResume([weakUp] { if (auto u = weakUp.lock()) u->resume(); });
    out->setOnCancel([weakUp] { if (auto u = weakUp.lock()) u->cancel(); });
    return StreamSubscription(down.impl(), std::make_shared<std::pair<std::shared_ptr<void>, std::shared_ptr<void>>>(
                                               down.anchor(), up.anchor()));
  };
  return Stream<T>(std::make_shared<detail::LazySource<T>>(std::move(listen), isBroadcast()));
}

template <class T>
template <class R>
Stream<R> Stream<T>::asyncExpand(std::function<Stream<R>(T)> f) const {
  auto upstream = *this;
  auto listen = [upstream, f](StreamHandlers<R> h) {
    struct State {
      StreamSubscription inner;
      bool upstreamDone = false;
      bool innerActive = false;
    };
    auto st = std::make_shared<State>();
    auto out = std::make_shared<StreamController<R>>(false, true);
    StreamSubscription down = out->stream().listen(std::move(h));
    auto upHolder = std::make_shared<std::weak_ptr<detail::SubscriptionImpl>>();
    StreamSubscription up = upstream.listen(
        [st, out, f, upHolder](T v) {
          Stream<R> inner;
          try {
            inner = f(std::move(v));
          } catch (...) {
            out->addError(std::current_exception());
            return;
          }
          // One inner stream at a time: the upstream waits until it ends.
          if (auto u = upHolder->lock()) u->pause();
          st->innerActive = true;
          std::weak_ptr<State> weakSt = st;
          st->inner = inner.listen([out](R r) { out->add(std::move(r)); },
                                   [out](std::exception_ptr e) { out->addError(e); },
                                   [weakSt, out, upHolder] {
                                     auto s = weakSt.lock();
                                     if (!s) return;
                                     s->innerActive = false;
                                     s->inner = {};
                                     if (s->upstreamDone) {
                                       if (!out->isClosed()) out->close().ignore();
                                     } else if (auto u = upHolder->lock()) {
                                       u->resume();
                                     }
                                   });
        },
        [out](std::exception_ptr e) { out->addError(e); },
        [st, out] {
          st->upstreamDone = true;
          if (!st->innerActive && !out->isClosed()) out->close().ignore();
        });
    *upHolder = up.impl();
    std::weak_ptr<detail::SubscriptionImpl> weakUp = up.impl();
    std::weak_ptr<State> weakSt = st;
    out->setOnPause([weakUp, weakSt] {
      if (auto u = weakUp.lock()) u->pause();
      if (auto s = weakSt.lock()) s->inner.pause();
    });
    out->setOnResume([weakUp, weakSt] {
      if (auto u = weakUp.lock()) u->resume();
      if (auto s = weakSt.lock()) s->inner.resume();
    });
    out->setOnCancel([weakUp, weakSt] {
      if (auto u = weakUp.lock()) u->cancel();
      if (auto s = weakSt.lock()) s->inner.cancel().ignore();
    });
    return StreamSubscription(down.impl(), std::make_shared<std::pair<std::shared_ptr<void>, std::shared_ptr<void>>>(
                                               down.anchor(), up.anchor()));
  };
  return Stream<R>(std::make_shared<detail::LazySource<R>>(std::move(listen), isBroadcast()));
}

template <class T>
Stream<T> Stream<T>::asBroadcastStream() const {
  auto upstream = *this;
  auto ctrl = StreamController<T>::broadcast(true);
  auto sub = std::make_shared<StreamSubscription>();
  auto weakCore = ctrl.weak();
  ctrl.setOnListen([upstream, sub, weakCore] {
    if (*sub) return;
    auto c = StreamController<T>::lock(weakCore);
    if (!c) return;
    auto w = weakCore;
    *sub = upstream.listen(
        [w](T v) { if (auto c = StreamController<T>::lock(w)) c->add(std::move(v)); },
        [w](std::exception_ptr e) { if (auto c = StreamController<T>::lock(w)) c->addError(e); },
        [w] { if (auto c = StreamController<T>::lock(w)) c->close().ignore(); });
  });
  // The broadcast controller owns the upstream subscription for as long as it lives.
  auto holder = std::make_shared<std::pair<StreamController<T>, std::shared_ptr<StreamSubscription>>>(ctrl, sub);
  auto listen = [holder](StreamHandlers<T> h) {
    auto s = holder->first.stream().listen(std::move(h));
    return StreamSubscription(s.impl(), std::make_shared<std::pair<std::shared_ptr<void>, std::shared_ptr<void>>>(
                                            s.anchor(), holder));
  };
  return Stream<T>(std::make_shared<detail::LazySource<T>>(std::move(listen), true));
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
