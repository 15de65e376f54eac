#include "veltra/platform/async/stream.h"

#include <cstddef>
#include <deque>
#include <new>
#include <stdexcept>

#include "veltra/platform/async/loop.h"
#include "veltra/platform/async/zone.h"

namespace veltra::platform::async {

StreamSubscription::StreamSubscription() noexcept = default;
StreamSubscription::StreamSubscription(std::shared_ptr<detail::SubscriptionImpl> impl,
                                       std::shared_ptr<void> anchor) noexcept
    : impl_(std::move(impl)), anchor_(std::move(anchor)) {}
StreamSubscription::StreamSubscription(const StreamSubscription&) noexcept = default;
StreamSubscription::StreamSubscription(StreamSubscription&&) noexcept = default;
StreamSubscription& StreamSubscription::operator=(const StreamSubscription&) noexcept = default;
StreamSubscription& StreamSubscription::operator=(StreamSubscription&&) noexcept = default;
StreamSubscription::~StreamSubscription() = default;

Future<void> StreamSubscription::cancel() {
  if (impl_) impl_->cancel();
  anchor_.reset();
  return Future<void>::value();
}

namespace detail {

namespace {

// Room for one value taken off a queue while its callback runs; small values stay on the stack.
class ValueSlot {
 public:
  explicit ValueSlot(const ValueOps& ops) : ops_(ops) {
    if (ops.size <= sizeof(local_) && ops.align <= alignof(std::max_align_t)) {
      ptr_ = local_;
    } else {
      ptr_ = ::operator new(ops.size, std::align_val_t(ops.align));
    }
  }
  ValueSlot(const ValueSlot&) = delete;
  ValueSlot& operator=(const ValueSlot&) = delete;
  ~ValueSlot() {
    if (full_) ops_.destroy(ptr_);
    if (ptr_ != local_) ::operator delete(ptr_, std::align_val_t(ops_.align));
  }
  void* ptr() const { return ptr_; }
  void fill(ValueQueue& from) {
    from.popInto(ptr_);
    full_ = true;
  }

 private:
  const ValueOps& ops_;
  void* ptr_;
  bool full_ = false;
  alignas(std::max_align_t) unsigned char local_[64];
};

}  // namespace

// ---- values ---------------------------------------------------------------------------------------------

ValueQueue::~ValueQueue() {
  clear();
  if (data_) ::operator delete(data_, std::align_val_t(ops_->align));
}

void* ValueQueue::at(std::size_t i) const { return data_ + ((head_ + i) & (capacity_ - 1)) * ops_->size; }

void ValueQueue::grow() {
  std::size_t capacity = capacity_ ? capacity_ * 2 : 4;
  auto* data = static_cast<unsigned char*>(::operator new(capacity * ops_->size, std::align_val_t(ops_->align)));
  std::size_t moved = 0;
  try {
    for (; moved < count_; ++moved) ops_->keep(data + moved * ops_->size, at(moved));
  } catch (...) {
    for (std::size_t i = 0; i < moved; ++i) ops_->destroy(data + i * ops_->size);
    ::operator delete(data, std::align_val_t(ops_->align));
    throw;
  }
  for (std::size_t i = 0; i < count_; ++i) ops_->destroy(at(i));
  if (data_) ::operator delete(data_, std::align_val_t(ops_->align));
  data_ = data;
  capacity_ = capacity;
  head_ = 0;
}

void ValueQueue::push(void* value, bool move) {
  if (count_ == capacity_) grow();
  void* slot = at(count_);
  if (move) {
    ops_->move(slot, value);
  } else {
    ops_->copy(slot, value);
  }
  ++count_;
}

void ValueQueue::popInto(void* to) {
  void* front = at(0);
  ops_->move(to, front);
  ops_->destroy(front);
  head_ = (head_ + 1) & (capacity_ - 1);
  if (--count_ == 0) head_ = 0;
}

void ValueQueue::clear() noexcept {
  for (std::size_t i = 0; i < count_; ++i) ops_->destroy(at(i));
  head_ = 0;
  count_ = 0;
}

// ---- handlers -------------------------------------------------------------------------------------------

Handlers::~Handlers() { clearData(); }

void Handlers::clearData() noexcept {
  if (hasFunction_) {
    hasFunction_ = false;
    ops_->destroyFunction(function_);
  }
}

void Handlers::deliver(void* value) {
  if (hasFunction_) {
    ops_->call(function_, value);
  } else if (onValue) {
    onValue(value);
  }
}

void Handlers::setData(void* function) {
  clearData();
  hasFunction_ = ops_->moveFunction(function_, function);
}

HandlersPtr newHandlers(const ValueOps& ops) { return std::make_shared<Handlers>(ops); }

StreamSubscription listenTo(SourceBase* source, HandlersPtr handlers) {
  if (!source) throw StateError("Stream has no source");
  return source->listen(std::move(handlers));
}

void throwListenedTwice() { throw StateError("Stream has already been listened to."); }

// ---- listeners ------------------------------------------------------------------------------------------

class Listener final : public SubscriptionImpl, public std::enable_shared_from_this<Listener> {
 public:
  Listener(const ValueOps& ops, HandlersPtr handlers, bool sync, std::weak_ptr<Controller> host);

  void enqueueValue(void* value, bool move) {
    if (!accepting()) return;
    values_.push(value, move);
    enqueue(StreamEventKind::data, nullptr);
  }
  void enqueueError(std::exception_ptr e) {
    if (accepting()) enqueue(StreamEventKind::error, std::move(e));
  }
  void enqueueDone() {
    if (accepting()) enqueue(StreamEventKind::done, nullptr);
  }

  void pause() override;
  void resume() override;
  void cancel() override;
  bool isPaused() const override { return pauseCount_ > 0; }
  bool isActive() const override { return !cancelled_ && !done_; }

 private:
  bool accepting() const { return !cancelled_ && !done_; }
  // Queues an event the caller found accepted (a data event's value is already queued).
  void enqueue(StreamEventKind kind, std::exception_ptr error);
  void schedule();
  void scheduleAsync();
  void deliver();
  void dispatch(QueuedEvent& e);
  void deliverValue(Handlers* handlers);
  void release() { handlers_.reset(); }

  HandlersPtr handlers_;
  bool sync_;
  std::weak_ptr<Controller> host_;
  ZonePtr zone_;
  LoopRef loop_;
  std::deque<QueuedEvent> pending_;
  ValueQueue values_;
  int pauseCount_ = 0;
  bool cancelled_ = false;
  bool done_ = false;
  bool scheduled_ = false;
  bool delivering_ = false;
};

Listener::Listener(const ValueOps& ops, HandlersPtr handlers, bool sync, std::weak_ptr<Controller> host)
    : handlers_(std::move(handlers)), sync_(sync), host_(std::move(host)), zone_(Zone::current()), values_(ops) {
  if (Loop* l = Loop::currentOrNull()) {
    loop_ = l->ref();
  } else if (!sync) {
    throw std::logic_error("listening to a stream needs a current event loop");
  }
}

void Listener::enqueue(StreamEventKind kind, std::exception_ptr error) {
  pending_.push_back({kind, std::move(error)});
  if (sync_) {
    deliver();
  } else {
    schedule();
  }
}

void Listener::pause() {
  if (cancelled_ || done_) return;
  if (pauseCount_++ == 0) {
    if (auto h = host_.lock()) h->listenerPaused();
  }
}

void Listener::resume() {
  if (cancelled_ || done_ || pauseCount_ == 0) return;
  if (--pauseCount_ == 0) {
    if (auto h = host_.lock()) h->listenerResumed();
    if (sync_) {
      // Deliver later, not inside the caller of resume.
      scheduleAsync();
    } else {
      schedule();
    }
  }
}

void Listener::cancel() {
  if (cancelled_ || done_) return;
  cancelled_ = true;
  pending_.clear();
  values_.clear();
  auto self = shared_from_this();
  if (auto h = host_.lock()) h->listenerCancelled(this);
  release();
}

void Listener::schedule() {
  if (scheduled_ || pauseCount_ > 0 || cancelled_ || pending_.empty()) return;
  scheduleAsync();
}

void Listener::scheduleAsync() {
  if (scheduled_ || pending_.empty()) return;
  scheduled_ = true;
  // The queued delivery keeps the listener and its source alive until it ran.
  auto self = shared_from_this();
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

void Listener::deliver() {
  if (delivering_) return;  // a handler that adds re-enters here; the running loop picks the event up
  delivering_ = true;
  auto self = shared_from_this();
  while (!pending_.empty() && pauseCount_ == 0 && !cancelled_ && !done_) {
    QueuedEvent e = std::move(pending_.front());
    pending_.pop_front();
    dispatch(e);
  }
  delivering_ = false;
}

void Listener::deliverValue(Handlers* handlers) {
  // The value leaves the queue before its callback runs, which may add, pause or cancel.
  ValueSlot value(values_.ops());
  value.fill(values_);
  if (!handlers || !handlers->hasData()) return;
  try {
    handlers->deliver(value.ptr());
  } catch (...) {
    auto& to = handlers->errorsTo;
    if (!to) {
      zone_->reportError(std::current_exception());
      return;
    }
    try {
      if (!handlers->errorsToIfOpen || !to->isClosed()) to->addError(std::current_exception());
    } catch (...) {
      zone_->reportError(std::current_exception());
    }
  }
}

void Listener::dispatch(QueuedEvent& e) {
  Zone::Enter enter(zone_);
  // A handler may cancel its own subscription: keep the handlers alive until it returns.
  auto handlers = handlers_;
  // A data event's value is taken from the queue even when nobody is left to receive it.
  if (e.kind == StreamEventKind::data) {
    deliverValue(handlers.get());
    return;
  }
  if (!handlers) return;
  if (e.kind == StreamEventKind::error) {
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
    return;
  }
  done_ = true;
  pending_.clear();
  values_.clear();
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
}

// ---- controllers ----------------------------------------------------------------------------------------

Controller::Controller(const ValueOps& ops, bool broadcast, bool sync)
    : broadcast_(broadcast), sync_(sync), values_(ops) {}

Controller::~Controller() = default;

ControllerPtr newController(const ValueOps& ops, bool broadcast, bool sync) {
  return std::make_shared<Controller>(ops, broadcast, sync);
}

StreamSubscription Controller::listen(HandlersPtr handlers) {
  if (!broadcast_ && everListened_) throwListenedTwice();
  everListened_ = true;
  auto self = shared_from_this();
  auto l = std::make_shared<Listener>(values_.ops(), std::move(handlers), sync_, std::weak_ptr<Controller>(self));
  attach(l);
  return StreamSubscription(std::move(l), std::move(self));
}

void Controller::attach(const std::shared_ptr<Listener>& l) {
  listeners_.push_back(l);
  if (broadcast_) {
    if (closed_) l->enqueueDone();
    if (listeners_.size() == 1 && onListen_) onListen_();
    return;
  }
  if (onListen_) onListen_();
  auto buffered = std::move(buffer_);
  buffer_.clear();
  for (auto& e : buffered) {
    switch (e.kind) {
      case StreamEventKind::data: {
        ValueSlot value(values_.ops());
        value.fill(values_);
        l->enqueueValue(value.ptr(), true);
        break;
      }
      case StreamEventKind::error: l->enqueueError(std::move(e.error)); break;
      case StreamEventKind::done: l->enqueueDone(); break;
    }
  }
}

void Controller::requireOpen() const {
  if (closed_) throw StateError("Cannot add event after closing");
}

void Controller::addValue(void* value) {
  requireOpen();
  if (buffering()) {
    values_.push(value, true);
    buffer_.push_back({StreamEventKind::data, nullptr});
    return;
  }
  // Every listener but the last gets a copy; the last takes the value itself.
  auto targets = listeners_;
  for (std::size_t i = 0; i < targets.size(); ++i) targets[i]->enqueueValue(value, i + 1 == targets.size());
}

void Controller::addError(std::exception_ptr e) {
  requireOpen();
  push(StreamEventKind::error, std::move(e));
}

Future<void> Controller::close() {
  if (!closed_) {
    closed_ = true;
    push(StreamEventKind::done, nullptr);
    if (listeners_.empty() && (broadcast_ || everListened_) && !done_.isCompleted()) done_.complete();
  }
  return done_.future();
}

bool Controller::isPaused() const {
  if (broadcast_ || listeners_.empty()) return false;
  return listeners_.front()->isPaused();
}

void Controller::setOnListen(std::function<void()> f) { onListen_ = bindZone(std::move(f)); }
void Controller::setOnPause(std::function<void()> f) { onPause_ = bindZone(std::move(f)); }
void Controller::setOnResume(std::function<void()> f) { onResume_ = bindZone(std::move(f)); }
void Controller::setOnCancel(std::function<void()> f) { onCancel_ = bindZone(std::move(f)); }

void Controller::listenerPaused() {
  if (!broadcast_ && onPause_) onPause_();
}

void Controller::listenerResumed() {
  if (!broadcast_ && onResume_) onResume_();
}

void Controller::listenerCancelled(Listener* l) {
  remove(l);
  // A listener that leaves after the close, before its done event came, ends the wait for the close as well:
  // nobody is left to deliver it to.
  if (listeners_.empty() && closed_ && !done_.isCompleted()) done_.complete();
  if (listeners_.empty() && onCancel_) onCancel_();
}

void Controller::listenerDone(Listener* l) {
  remove(l);
  if (listeners_.empty() && closed_ && !done_.isCompleted()) done_.complete();
}

void Controller::push(StreamEventKind kind, std::exception_ptr error) {
  if (buffering()) {
    buffer_.push_back({kind, std::move(error)});
    return;
  }
  auto targets = listeners_;
  for (auto& l : targets) {
    if (kind == StreamEventKind::error) {
      l->enqueueError(error);
    } else {
      l->enqueueDone();
    }
  }
}

void Controller::remove(Listener* l) {
  for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
    if (it->get() == l) {
      auto keep = *it;  // the listener finishes its call before it may go
      listeners_.erase(it);
      return;
    }
  }
}

// ---- handles --------------------------------------------------------------------------------------------

StreamHandle::StreamHandle() noexcept = default;
StreamHandle::StreamHandle(SourcePtr source) noexcept : source_(std::move(source)) {}
StreamHandle::StreamHandle(const StreamHandle&) noexcept = default;
StreamHandle::StreamHandle(StreamHandle&&) noexcept = default;
StreamHandle& StreamHandle::operator=(const StreamHandle&) noexcept = default;
StreamHandle& StreamHandle::operator=(StreamHandle&&) noexcept = default;
StreamHandle::~StreamHandle() = default;

bool StreamHandle::isBroadcast() const { return source_ && source_->isBroadcast(); }

StreamSubscription StreamHandle::listenWith(const ValueOps& ops, void* onData,
                                            std::function<void(std::exception_ptr)>&& onError,
                                            std::function<void()>&& onDone, bool cancelOnError) const {
  HandlersPtr h = newHandlers(ops);
  h->setData(onData);
  h->onError = std::move(onError);
  h->onDone = std::move(onDone);
  h->cancelOnError = cancelOnError;
  return listenTo(source_.get(), std::move(h));
}

ControllerHandle::ControllerHandle(const ValueOps& ops, bool broadcast, bool sync)
    : core_(newController(ops, broadcast, sync)) {}
ControllerHandle::ControllerHandle(ControllerPtr core) noexcept : core_(std::move(core)) {}
ControllerHandle::ControllerHandle(const ControllerHandle&) noexcept = default;
ControllerHandle::ControllerHandle(ControllerHandle&&) noexcept = default;
ControllerHandle& ControllerHandle::operator=(const ControllerHandle&) noexcept = default;
ControllerHandle& ControllerHandle::operator=(ControllerHandle&&) noexcept = default;
ControllerHandle::~ControllerHandle() = default;

void ControllerHandle::addValue(void* value) const { core_->addValue(value); }
void ControllerHandle::addError(std::exception_ptr e) const { core_->addError(std::move(e)); }
Future<void> ControllerHandle::close() const { return core_->close(); }
Future<void> ControllerHandle::done() const { return core_->done(); }
bool ControllerHandle::isClosed() const { return core_->isClosed(); }
bool ControllerHandle::hasListener() const { return core_->hasListener(); }
bool ControllerHandle::isPaused() const { return core_->isPaused(); }
void ControllerHandle::setOnListen(std::function<void()> f) const { core_->setOnListen(std::move(f)); }
void ControllerHandle::setOnCancel(std::function<void()> f) const { core_->setOnCancel(std::move(f)); }
void ControllerHandle::setOnPause(std::function<void()> f) const { core_->setOnPause(std::move(f)); }
void ControllerHandle::setOnResume(std::function<void()> f) const { core_->setOnResume(std::move(f)); }
SourcePtr ControllerHandle::source() const noexcept { return core_; }
std::weak_ptr<Controller> ControllerHandle::weakCore() const noexcept { return core_; }
ControllerPtr ControllerHandle::lockCore(const std::weak_ptr<Controller>& weak) noexcept { return weak.lock(); }

// ---- transformations ------------------------------------------------------------------------------------

namespace {

// A source whose every listen builds a fresh pipeline.
class PipelineSource final : public SourceBase {
 public:
  PipelineSource(std::function<StreamSubscription(HandlersPtr)> listen, bool broadcast)
      : listen_(std::move(listen)), broadcast_(broadcast) {}
  StreamSubscription listen(HandlersPtr h) override {
    if (!broadcast_ && listened_) throwListenedTwice();
    listened_ = true;
    return listen_(std::move(h));
  }
  bool isBroadcast() const override { return broadcast_; }

 private:
  std::function<StreamSubscription(HandlersPtr)> listen_;
  bool broadcast_;
  bool listened_ = false;
};

bool broadcastOf(const SourcePtr& s) { return s && s->isBroadcast(); }

// The subscription handed downstream keeps both ends of a pipeline alive.
StreamSubscription joined(const StreamSubscription& down, std::shared_ptr<void> other) {
  return StreamSubscription(down.impl(),
                            std::make_shared<std::pair<std::shared_ptr<void>, std::shared_ptr<void>>>(
                                down.anchor(), std::move(other)));
}

// A pipeline holds its upstream subscription weakly (the upstream keeps the pipeline alive instead).
void forwardControl(Controller& out, const std::shared_ptr<SubscriptionImpl>& up) {
  std::weak_ptr<SubscriptionImpl> weakUp = up;
  out.setOnPause([weakUp] {
    if (auto u = weakUp.lock()) u->pause();
  });
  out.setOnResume([weakUp] {
    if (auto u = weakUp.lock()) u->resume();
  });
  out.setOnCancel([weakUp] {
    if (auto u = weakUp.lock()) u->cancel();
  });
}

}  // namespace

SourcePtr stageSource(SourcePtr upstream, const ValueOps& in, const ValueOps& out, StageSetup setup) {
  bool broadcast = broadcastOf(upstream);
  auto listen = [upstream, in = &in, outOps = &out, setup = std::move(setup)](HandlersPtr down) {
    // The downstream controller is synchronous: upstream events already arrive asynchronously.
    ControllerPtr out = newController(*outOps, false, true);
    HandlersPtr up = newHandlers(*in);
    std::function<void()> end = setup(*up, out);
    up->errorsTo = out;
    up->onError = [out](std::exception_ptr e) {
      if (!out->isClosed()) out->addError(e);
    };
    up->onDone = [out, end] {
      if (out->isClosed()) return;
      if (end) end();
      if (!out->isClosed()) out->close().ignore();
    };
    StreamSubscription downSub = out->listen(std::move(down));
    StreamSubscription s = listenTo(upstream.get(), std::move(up));
    forwardControl(*out, s.impl());
    return joined(downSub, s.anchor());
  };
  return std::make_shared<PipelineSource>(std::move(listen), broadcast);
}

SourcePtr errorSource(const ValueOps& ops, std::exception_ptr e) {
  ControllerPtr c = newController(ops, false, false);
  c->addError(std::move(e));
  c->close().ignore();
  return c;
}

SourcePtr handleErrorSource(SourcePtr upstream, const ValueOps& ops,
                            std::function<void(std::exception_ptr)> handler) {
  bool broadcast = broadcastOf(upstream);
  auto listen = [upstream, ops = &ops, handler = std::move(handler)](HandlersPtr h) {
    ControllerPtr out = newController(*ops, false, true);
    StreamSubscription down = out->listen(std::move(h));
    HandlersPtr up = newHandlers(*ops);
    up->onValue = [out](void* v) { out->addValue(v); };
    up->onError = [out, handler](std::exception_ptr e) {
      try {
        handler(e);
      } catch (...) {
        out->addError(std::current_exception());
      }
    };
    up->onDone = [out] { out->close().ignore(); };
    StreamSubscription s = listenTo(upstream.get(), std::move(up));
    forwardControl(*out, s.impl());
    return joined(down, s.anchor());
  };
  return std::make_shared<PipelineSource>(std::move(listen), broadcast);
}

SourcePtr expandSource(SourcePtr upstream, const ValueOps& in, const ValueOps& out, InnerSource inner) {
  bool broadcast = broadcastOf(upstream);
  auto listen = [upstream, in = &in, outOps = &out, inner = std::move(inner)](HandlersPtr h) {
    struct State {
      StreamSubscription inner;
      bool upstreamDone = false;
      bool innerActive = false;
    };
    auto st = std::make_shared<State>();
    ControllerPtr out = newController(*outOps, false, true);
    StreamSubscription down = out->listen(std::move(h));
    auto upHolder = std::make_shared<std::weak_ptr<SubscriptionImpl>>();
    HandlersPtr up = newHandlers(*in);
    up->onValue = [st, out, outOps, make = inner, upHolder](void* v) {
      SourcePtr source;
      try {
        source = make(v);
      } catch (...) {
        out->addError(std::current_exception());
        return;
      }
      // One inner stream at a time: the upstream waits until it ends.
      if (auto u = upHolder->lock()) u->pause();
      st->innerActive = true;
      std::weak_ptr<State> weakSt = st;
      HandlersPtr ih = newHandlers(*outOps);
      ih->onValue = [out](void* r) { out->addValue(r); };
      ih->onError = [out](std::exception_ptr e) { out->addError(e); };
      ih->onDone = [weakSt, out, upHolder] {
        auto s = weakSt.lock();
        if (!s) return;
        s->innerActive = false;
        s->inner = {};
        if (s->upstreamDone) {
          if (!out->isClosed()) out->close().ignore();
        } else if (auto u = upHolder->lock()) {
          u->resume();
        }
      };
      st->inner = listenTo(source.get(), std::move(ih));
    };
    up->onError = [out](std::exception_ptr e) { out->addError(e); };
    up->onDone = [st, out] {
      st->upstreamDone = true;
      if (!st->innerActive && !out->isClosed()) out->close().ignore();
    };
    StreamSubscription s = listenTo(upstream.get(), std::move(up));
    *upHolder = s.impl();
    std::weak_ptr<SubscriptionImpl> weakUp = s.impl();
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
    return joined(down, s.anchor());
  };
  return std::make_shared<PipelineSource>(std::move(listen), broadcast);
}

SourcePtr broadcastSource(SourcePtr upstream, const ValueOps& ops) {
  ControllerPtr ctrl = newController(ops, true, true);
  auto sub = std::make_shared<StreamSubscription>();
  std::weak_ptr<Controller> weakCore = ctrl;
  ctrl->setOnListen([upstream, sub, weakCore, ops = &ops] {
    if (*sub) return;
    auto c = weakCore.lock();
    if (!c) return;
    auto w = weakCore;
    HandlersPtr h = newHandlers(*ops);
    h->onValue = [w](void* v) {
      if (auto c = w.lock()) c->addValue(v);
    };
    h->onError = [w](std::exception_ptr e) {
      if (auto c = w.lock()) c->addError(e);
    };
    h->onDone = [w] {
      if (auto c = w.lock()) c->close().ignore();
    };
    *sub = listenTo(upstream.get(), std::move(h));
  });
  // The broadcast controller owns the upstream subscription for as long as it lives.
  auto holder = std::make_shared<std::pair<ControllerPtr, std::shared_ptr<StreamSubscription>>>(ctrl, sub);
  auto listen = [holder](HandlersPtr h) { return joined(holder->first->listen(std::move(h)), holder); };
  return std::make_shared<PipelineSource>(std::move(listen), true);
}

}  // namespace detail

}  // namespace veltra::platform::async
