#include "veltra/platform/async/future.h"

namespace veltra::platform::async::detail {

FutureStateBase::FutureStateBase() : zone_(Zone::current()) {}

FutureStateBase::~FutureStateBase() {
  if (error_ && !handled_) zone_->reportError(error_);
}

void FutureStateBase::throwCompleted() { throw StateError("Future already completed"); }

void FutureStateBase::fail(std::exception_ptr e) {
  requireIncomplete();
  error_ = std::move(e);
  finish();
}

void FutureStateBase::onComplete(Task cb) {
  Loop* loop = Loop::currentOrNull();
  if (!loop) throw std::logic_error("awaiting a future needs a current event loop");
  Listener l{loop->ref(), Zone::current(), std::move(cb)};
  if (completed_) {
    l.loop.schedule(std::move(l.cb), std::move(l.zone));
  } else {
    listen(std::move(l));
  }
}

void FutureStateBase::onCompleteInline(Task cb) {
  if (completed_) {
    cb();
  } else {
    listen(Listener{{}, nullptr, std::move(cb), true});
  }
}

void FutureStateBase::resumeOnComplete(std::coroutine_handle<> h) {
  auto resumer = std::make_shared<Resumer>(h);
  onComplete([resumer] { resumer->resume(); });
}

void FutureStateBase::releaseProducer() {
  if (--producers_ == 0 && !completed_) {
    // Nobody can complete this future any more: drop its listeners, and with them the waiting frames.
    auto first = std::exchange(first_, std::nullopt);
    auto more = std::move(more_);
    more_.clear();
  }
}

void FutureStateBase::listen(Listener l) {
  if (!first_) {
    first_.emplace(std::move(l));
  } else {
    more_.push_back(std::move(l));
  }
}

void FutureStateBase::notify(Listener& l) {
  if (l.inlined) {
    l.cb();
  } else {
    l.loop.schedule(std::move(l.cb), std::move(l.zone));
  }
}

void FutureStateBase::finish() {
  completed_ = true;
  auto first = std::exchange(first_, std::nullopt);
  auto more = std::move(more_);
  more_.clear();
  if (first) notify(*first);
  for (auto& l : more) notify(l);
}

}  // namespace veltra::platform::async::detail
