#pragma once
// Coroutine parts the library's continuations share: compiled here, once, for every value type.

#include <coroutine>
#include <exception>
#include <memory>

#include "veltra/platform/async/future.h"

namespace veltra::platform::async::detail {

// A coroutine that produces the state given as its first parameter, whatever its value type, as a coroutine
// returning a Future would: the state fails with what escapes the body, and a frame dropped without being
// resumed (its awaited future can never complete) lets the state's waiters go.
struct Producing {
  struct promise_type {
    std::shared_ptr<FutureStateBase> out;

    template <class... A>
    explicit promise_type(const std::shared_ptr<FutureStateBase>& produced, A&...) : out(produced) {
      out->addProducer();
    }
    promise_type(const promise_type&) = delete;
    promise_type& operator=(const promise_type&) = delete;
    ~promise_type() { out->releaseProducer(); }
    Producing get_return_object() noexcept { return {}; }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() { out->fail(std::current_exception()); }
  };
};

// Awaits a state held by the frame: resumes through the loop, rethrows the state's error, and yields whether the
// frame holds the last reference (so that the value may be taken).
struct StateWait {
  std::shared_ptr<FutureStateBase>& state;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    state->markHandled();
    state->resumeOnComplete(h);
  }
  bool await_resume() const {
    if (state->failed()) std::rethrow_exception(state->error());
    return state.use_count() == 1;
  }
};

}  // namespace veltra::platform::async::detail
