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

template <class T>
struct StreamEvent {
  enum class Kind { data, error, done } kind;
  std::optional<T> value;
  std::exception_ptr error;
};

template <class T>
class ListenerImpl;

// What a listener reports back to its source.
template <class T>
struct ListenerHost {
  virtual ~ListenerHost() = default;
  virtual void listenerPaused(ListenerImpl<T>*) {}
  virtual void listenerResumed(ListenerImpl<T>*) {}
  virtual void listenerCancelled(ListenerImpl<T>*) {}
  virtual void listenerDone(ListenerImpl<T>*) {}
};

template <class T>
class ListenerImpl : public SubscriptionImpl, public std::enable_shared_from_this<ListenerImpl<T>> {
 public:
  ListenerImpl(StreamHandlers<T> h, bool sync, std::weak_ptr<ListenerHost<T>> host)
      : handlers_(std::make_shared<StreamHandlers<T>>(std::move(h))), sync_(sync), host_(std::move(host)), zone_(Zone::current()) {
    if (Loop* l = Loop::currentOrNull()) {
      loop_ = l->ref();
    } else if (!sync) {
      throw std::logic_error("listening to a stream needs a current event loop");
    }
  }

  void enqueue(StreamEvent<T> e) {
    if (cancelled_ || done_) return;
    pending_.push_back(std::move(e));
    if (sync_) {
      deliver();
    } else {
      schedule();
    }
  }

  void pause() override {
    if (cancelled_ || done_) return;
    if (pauseCount_++ == 0) {
      if (auto h = host_.lock()) h->listenerPaused(this);
    }
  }
  void resume() override {
    if (cancelled_ || done_ || pauseCount_ == 0) return;
    if (--pauseCount_ == 0) {
      if (auto h = host_.lock()) h->listenerResumed(this);
      if (sync_) {
        // Deliver later, not inside the caller of resume.
        scheduleAsync();
      } else {
        schedule();
      }
    }
  }
  void cancel() override {
    if (cancelled_ || done_) return;
    cancelled_ = true;
    pending_.clear();
    auto self = this->shared_from_this();
    if (auto h = host_.lock()) h->listenerCancelled(this);
    release();
  }
  bool isPaused() const override { return pauseCount_ > 0; }
  bool isActive() const override { return !cancelled_ && !done_; }

 private:
  void schedule() {
    if (scheduled_ || pauseCount_ > 0 || cancelled_ || pending_.empty()) return;
    scheduleAsync();
  }
  void scheduleAsync() {
    if (scheduled_ || pending_.empty()) return;
    scheduled_ = true;
    // The queued delivery keeps the listener and its source alive until it ran.
    auto self = this->shared_from_this();
    auto host = host_.lock();
    if (!loop_.schedule(
            [self, host] {
              self->scheduled_ = false;
              self->deliver();
            },
            zone_)) {
      scheduled_ = false;
    }
  }

  void deliver() {
    if (delivering_) return;  // a handler that adds re-enters here; the running loop picks the event up
    delivering_ = true;
    auto self = this->shared_from_this();
    while (!pending_.empty() && pauseCount_ == 0 && !cancelled_ && !done_) {
      StreamEvent<T> e = std::move(pending_.front());
      pending_.pop_front();
      dispatch(e);
    }
    delivering_ = false;
  }

  void dispatch(StreamEvent<T>& e) {
    Zone::Enter enter(zone_);
    // A handler may cancel its own subscription: keep the handlers alive until it returns.
    auto handlers = handlers_;
    if (!handlers) return;
    switch (e.kind) {
      case StreamEvent<T>::Kind::data:
        if (handlers->onData) {
          try {
            handlers->onData(std::move(*e.value));
          } catch (...) {
            zone_->reportError(std::current_exception());
          }
        }
        break;
      case StreamEvent<T>::Kind::error:
        if (handlers->onError) {
          try {
            handlers->onError(e.error);
          } catch (...) {
            zone_->reportError(std::current_exception());
          }
        } else {
          zone_->reportError(e.error);
        }
        if (handlers->cancelOnError) cancel();
        break;
      case StreamEvent<T>::Kind::done: {
        done_ = true;
        pending_.clear();
        auto onDone = handlers->onDone;
        if (auto h = host_.lock()) h->listenerDone(this);
        release();
        if (onDone) {
          try {
            onDone();
          } catch (...) {
            zone_->reportError(std::current_exception());
          }
        }
        break;
      }
    }
  }

  void release() { handlers_.reset(); }

  std::shared_ptr<StreamHandlers<T>> handlers_;
  bool sync_;
  std::weak_ptr<ListenerHost<T>> host_;
  ZonePtr zone_;
  LoopRef loop_;
  std::deque<StreamEvent<T>> pending_;
  int pauseCount_ = 0;
  bool cancelled_ = false;
  bool done_ = false;
  bool scheduled_ = false;
  bool delivering_ = false;
};

template <class T>
class StreamSource {
 public:
  virtual ~StreamSource() = default;
  virtual StreamSubscription listen(StreamHandlers<T> handlers) = 0;
  virtual bool isBroadcast() const = 0;
};

template <class T>
class ControllerCore : public StreamSource<T>,
                       public ListenerHost<T>,
                       public std::enable_shared_from_this<ControllerCore<T>> {
 public:
  ControllerCore(bool broadcast, bool sync) : broadcast_(broadcast), sync_(sync) {}

  StreamSubscription listen(StreamHandlers<T> handlers) override {
    if (!broadcast_ && everListened_) throw StateError("Stream has already been listened to.");
    everListened_ = true;
    auto self = this->shared_from_this();
    auto l = std::make_shared<ListenerImpl<T>>(std::move(handlers), sync_,
                                               std::static_pointer_cast<ListenerHost<T>>(self));
    if (broadcast_) {
      listeners_.push_back(l);
      if (closed_) l->enqueue({StreamEvent<T>::Kind::done, std::nullopt, nullptr});
      if (listeners_.size() == 1 && onListen) onListen();
    } else {
      listeners_.push_back(l);
      if (onListen) onListen();
      auto buffered = std::move(buffer_);
      buffer_.clear();
      for (auto& e : buffered) l->enqueue(std::move(e));
    }
    return StreamSubscription(l, self);
  }
  bool isBroadcast() const override { return broadcast_; }

  void add(T v) {
    if (closed_) throw StateError("Cannot add event after closing");
    push({StreamEvent<T>::Kind::data, std::move(v), nullptr});
  }
  void addError(std::exception_ptr e) {
    if (closed_) throw StateError("Cannot add event after closing");
    push({StreamEvent<T>::Kind::error, std::nullopt, std::move(e)});
  }
  Future<void> close() {
    if (!closed_) {
      closed_ = true;
      push({StreamEvent<T>::Kind::done, std::nullopt, nullptr});
      if (listeners_.empty() && (broadcast_ || everListened_) && !done_.isCompleted()) done_.complete();
    }
    return done_.future();
  }

  bool isClosed() const { return closed_; }
  bool hasListener() const { return !listeners_.empty(); }
  bool isPaused() const {
    if (broadcast_ || listeners_.empty()) return false;
    return listeners_.front()->isPaused();
  }
  Future<void> done() const { return done_.future(); }

  std::function<void()> onListen, onPause, onResume, onCancel;

  void listenerPaused(ListenerImpl<T>*) override {
    if (!broadcast_ && onPause) onPause();
  }
  void listenerResumed(ListenerImpl<T>*) override {
    if (!broadcast_ && onResume) onResume();
  }
  void listenerCancelled(ListenerImpl<T>* l) override {
    remove(l);
    if (listeners_.empty() && onCancel) onCancel();
  }
  void listenerDone(ListenerImpl<T>* l) override {
    remove(l);
    if (listeners_.empty() && closed_ && !done_.isCompleted()) done_.complete();
  }

 private:
  void push(StreamEvent<T> e) {
    if (!broadcast_ && !everListened_) {
      buffer_.push_back(std::move(e));
      return;
    }
    auto targets = listeners_;
    for (auto& l : targets) l->enqueue(e);
  }
  void remove(ListenerImpl<T>* l) {
    for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
      if (it->get() == l) {
        auto keep = *it;  // the listener finishes its call before it may go
        listeners_.erase(it);
        return;
      }
    }
  }

  bool broadcast_;
  bool sync_;
  bool closed_ = false;
  bool everListened_ = false;
  std::vector<std::shared_ptr<ListenerImpl<T>>> listeners_;
  std::deque<StreamEvent<T>> buffer_;
  Completer<void> done_;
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
