#pragma once
// The stream plumbing of records: several trigger streams merged into one, and a read run once per trigger event,
// one read at a time, its results delivered in the order the events came.

#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "veltra/platform/async/future.h"
#include "veltra/platform/async/stream.h"

namespace veltra::document_manager::detail {

namespace rs_async = platform::async;

struct MergedTriggers {
  std::vector<rs_async::StreamSubscription> subscriptions;
  std::size_t open = 0;
};

// Ends when every source has ended.
inline rs_async::Stream<int> mergeTriggers(std::vector<rs_async::Stream<int>> sources) {
  auto listen = [sources](rs_async::StreamHandlers<int> h) {
    rs_async::StreamController<int> c;
    auto state = std::make_shared<MergedTriggers>();
    state->open = sources.size();
    auto wc = c.weak();
    std::weak_ptr<MergedTriggers> ws = state;
    for (const auto& s : sources) {
      rs_async::StreamHandlers<int> up;
      up.onData = [wc](int v) {
        if (auto out = rs_async::StreamController<int>::lock(wc); out && !out->isClosed()) out->add(v);
      };
      up.onError = [wc](std::exception_ptr e) {
        if (auto out = rs_async::StreamController<int>::lock(wc); out && !out->isClosed()) out->addError(e);
      };
      up.onDone = [wc, ws] {
        auto st = ws.lock();
        if (!st || --st->open != 0) return;
        if (auto out = rs_async::StreamController<int>::lock(wc); out && !out->isClosed()) out->close().ignore();
      };
      state->subscriptions.push_back(s.listen(std::move(up)));
    }
    c.setOnCancel([state] {
      for (auto& s : state->subscriptions) s.cancel().ignore();
      state->subscriptions.clear();
    });
    if (sources.empty()) c.close().ignore();
    return c.stream().listen(std::move(h));
  };
  return rs_async::Stream<int>(std::make_shared<rs_async::detail::LazySource<int>>(std::move(listen), false));
}

template <class T>
rs_async::Future<void> readAfter(rs_async::Future<void> previous, std::function<rs_async::Future<T>()> read,
                                 typename rs_async::StreamController<T>::Weak out) {
  try {
    co_await previous;
  } catch (...) {
  }
  {
    auto c = rs_async::StreamController<T>::lock(out);
    if (!c || c->isClosed()) co_return;
  }
  try {
    T value = co_await read();
    if (auto c = rs_async::StreamController<T>::lock(out); c && !c->isClosed()) c->add(std::move(value));
  } catch (...) {
    if (auto c = rs_async::StreamController<T>::lock(out); c && !c->isClosed()) c->addError(std::current_exception());
  }
}

template <class T>
rs_async::Future<void> closeAfter(rs_async::Future<void> previous, typename rs_async::StreamController<T>::Weak out) {
  try {
    co_await previous;
  } catch (...) {
  }
  if (auto c = rs_async::StreamController<T>::lock(out); c && !c->isClosed()) co_await c->close();
}

struct SequentialReads {
  rs_async::StreamSubscription subscription;
  rs_async::Future<void> tail = rs_async::Future<void>::value();
};

template <class T>
rs_async::Stream<T> sequentialReads(std::vector<rs_async::Stream<int>> sources,
                                    std::function<rs_async::Future<T>()> read) {
  auto merged = mergeTriggers(std::move(sources));
  auto listen = [merged, read](rs_async::StreamHandlers<T> h) {
    rs_async::StreamController<T> c;
    auto state = std::make_shared<SequentialReads>();
    auto wc = c.weak();
    std::weak_ptr<SequentialReads> ws = state;
    rs_async::StreamHandlers<int> up;
    up.onData = [wc, ws, read](int) {
      if (auto st = ws.lock()) st->tail = readAfter<T>(st->tail, read, wc);
    };
    up.onError = [wc](std::exception_ptr e) {
      if (auto out = rs_async::StreamController<T>::lock(wc); out && !out->isClosed()) out->addError(e);
    };
    up.onDone = [wc, ws] {
      if (auto st = ws.lock()) st->tail = closeAfter<T>(st->tail, wc);
    };
    state->subscription = merged.listen(std::move(up));
    c.setOnCancel([state] { state->subscription.cancel().ignore(); });
    return c.stream().listen(std::move(h));
  };
  return rs_async::Stream<T>(std::make_shared<rs_async::detail::LazySource<T>>(std::move(listen), false));
}

}  // namespace veltra::document_manager::detail
