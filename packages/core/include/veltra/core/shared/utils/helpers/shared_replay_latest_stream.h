#pragma once
// Shares one subscription to an expensive source among any number of listeners; each new listener gets the
// latest value at once. Values that arrive while nobody listens are not queued: only the latest is kept.

#include <memory>
#include <optional>
#include <vector>

#include "veltra/platform/async/stream.h"

namespace veltra::core {

template <class T>
class SharedReplayLatestStream {
 public:
  explicit SharedReplayLatestStream(platform::async::Stream<T> source) : state_(std::make_shared<State>()) {
    std::weak_ptr<State> weak = state_;
    state_->source = source.listen(
        [weak](T v) {
          if (auto s = weak.lock()) s->onData(std::move(v));
        },
        [weak](std::exception_ptr e) {
          if (auto s = weak.lock()) s->onError(e);
        },
        [weak] {
          if (auto s = weak.lock()) s->finish();
        });
  }
  ~SharedReplayLatestStream() {
    if (state_) state_->source.cancel().ignore();
  }
  SharedReplayLatestStream(const SharedReplayLatestStream&) = delete;
  SharedReplayLatestStream& operator=(const SharedReplayLatestStream&) = delete;

  // May be listened to any number of times; each listen gets its own controller.
  platform::async::Stream<T> stream() const {
    std::weak_ptr<State> weak = state_;
    auto listen = [weak](platform::async::StreamHandlers<T> h) {
      platform::async::StreamController<T> c;
      auto s = weak.lock();
      if (s && s->latest) c.add(*s->latest);
      if (!s || s->closed) {
        c.close().ignore();
        return c.stream().listen(std::move(h));
      }
      s->listeners.push_back(c);
      std::weak_ptr<State> w = s;
      auto wc = c.weak();  // weak: the controller must not keep itself alive through its own callback
      c.setOnCancel([w, wc] {
        auto st = w.lock();
        auto self = platform::async::StreamController<T>::lock(wc);
        if (st && self) std::erase(st->listeners, *self);
      });
      return c.stream().listen(std::move(h));
    };
    return platform::async::Stream<T>(
        std::make_shared<platform::async::detail::LazySource<T>>(std::move(listen), true));
  }

  platform::async::Future<void> close() {
    state_->finish();
    state_->source.cancel().ignore();
    return platform::async::Future<void>::value();
  }

  bool hasValue() const { return state_->latest.has_value(); }
  bool isClosed() const { return state_->closed; }

 private:
  struct State {
    platform::async::StreamSubscription source;
    std::optional<T> latest;
    bool closed = false;
    std::vector<platform::async::StreamController<T>> listeners;

    void onData(T v) {
      latest = v;
      for (auto& c : std::vector(listeners)) c.add(v);
    }
    void onError(std::exception_ptr e) {
      for (auto& c : std::vector(listeners)) c.addError(e);
    }
    void finish() {
      if (closed) return;
      closed = true;
      auto ls = std::move(listeners);
      listeners.clear();
      for (auto& c : ls) c.close().ignore();
    }
  };
  std::shared_ptr<State> state_;
};

}  // namespace veltra::core
