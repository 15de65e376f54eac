#include "veltra/platform/async/stream.h"

namespace veltra::platform::async::detail {

ListenerBase::ListenerBase(std::shared_ptr<UntypedHandlers> handlers, bool sync, std::weak_ptr<ListenerHost> host)
    : handlers_(std::move(handlers)), sync_(sync), host_(std::move(host)), zone_(Zone::current()) {
  if (Loop* l = Loop::currentOrNull()) {
    loop_ = l->ref();
  } else if (!sync) {
    throw std::logic_error("listening to a stream needs a current event loop");
  }
}

ListenerBase::~ListenerBase() = default;

void ListenerBase::enqueueError(std::exception_ptr e) {
  if (accepting()) enqueue(StreamEventKind::error, std::move(e));
}

void ListenerBase::enqueueDone() {
  if (accepting()) enqueue(StreamEventKind::done, nullptr);
}

void ListenerBase::enqueue(StreamEventKind kind, std::exception_ptr error) {
  pending_.push_back({kind, std::move(error)});
  if (sync_) {
    deliver();
  } else {
    schedule();
  }
}

void ListenerBase::pause() {
  if (cancelled_ || done_) return;
  if (pauseCount_++ == 0) {
    if (auto h = host_.lock()) h->listenerPaused(this);
  }
}

void ListenerBase::resume() {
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

void ListenerBase::cancel() {
  if (cancelled_ || done_) return;
  cancelled_ = true;
  pending_.clear();
  dropValues();
  auto self = shared_from_this();
  if (auto h = host_.lock()) h->listenerCancelled(this);
  release();
}

void ListenerBase::reportError(std::exception_ptr e) const { zone_->reportError(std::move(e)); }

void ListenerBase::schedule() {
  if (scheduled_ || pauseCount_ > 0 || cancelled_ || pending_.empty()) return;
  scheduleAsync();
}

void ListenerBase::scheduleAsync() {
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

void ListenerBase::deliver() {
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

void ListenerBase::dispatch(QueuedEvent& e) {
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
  dropValues();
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

ControllerBase::ControllerBase(bool broadcast, bool sync) : broadcast_(broadcast), sync_(sync) {}

ControllerBase::~ControllerBase() = default;

void ControllerBase::beginListen() {
  if (!broadcast_ && everListened_) throw StateError("Stream has already been listened to.");
  everListened_ = true;
}

void ControllerBase::attach(const std::shared_ptr<ListenerBase>& l) {
  listeners_.push_back(l);
  if (broadcast_) {
    if (closed_) l->enqueueDone();
    if (listeners_.size() == 1 && onListen) onListen();
    return;
  }
  if (onListen) onListen();
  auto buffered = std::move(buffer_);
  buffer_.clear();
  for (auto& e : buffered) {
    switch (e.kind) {
      case StreamEventKind::data: replayValue(*l); break;
      case StreamEventKind::error: l->enqueueError(std::move(e.error)); break;
      case StreamEventKind::done: l->enqueueDone(); break;
    }
  }
}

void ControllerBase::requireOpen() const {
  if (closed_) throw StateError("Cannot add event after closing");
}

void ControllerBase::addError(std::exception_ptr e) {
  requireOpen();
  push(StreamEventKind::error, std::move(e));
}

Future<void> ControllerBase::close() {
  if (!closed_) {
    closed_ = true;
    push(StreamEventKind::done, nullptr);
    if (listeners_.empty() && (broadcast_ || everListened_) && !done_.isCompleted()) done_.complete();
  }
  return done_.future();
}

bool ControllerBase::isPaused() const {
  if (broadcast_ || listeners_.empty()) return false;
  return listeners_.front()->isPaused();
}

void ControllerBase::listenerPaused(ListenerBase*) {
  if (!broadcast_ && onPause) onPause();
}

void ControllerBase::listenerResumed(ListenerBase*) {
  if (!broadcast_ && onResume) onResume();
}

void ControllerBase::listenerCancelled(ListenerBase* l) {
  remove(l);
  if (listeners_.empty() && onCancel) onCancel();
}

void ControllerBase::listenerDone(ListenerBase* l) {
  remove(l);
  if (listeners_.empty() && closed_ && !done_.isCompleted()) done_.complete();
}

void ControllerBase::push(StreamEventKind kind, std::exception_ptr error) {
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

void ControllerBase::remove(ListenerBase* l) {
  for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
    if (it->get() == l) {
      auto keep = *it;  // the listener finishes its call before it may go
      listeners_.erase(it);
      return;
    }
  }
}

}  // namespace veltra::platform::async::detail
