#pragma once
// A state container of the module over the test window: every state it emits is kept, the window is run until a
// condition holds (database answers come from the worker thread), and the container is closed before the window.

#include <gtest/gtest.h>

#include <thread>

#include "veltra/match_analysis/testing/match_analysis_test_window.h"
#include "veltra/platform/async/idle_pause.h"

namespace veltra::match_analysis::testing {

template <class Container, class State>
class ContainerOnWindow : public MatchAnalysisTestWindow {
 protected:
  ~ContainerOnWindow() override {
    if (!bloc) return;
    {
      platform::async::Loop::Scope scope(host.loop);
      bloc->close().ignore();
      subscription.cancel().ignore();
    }
    // Handlers still waiting for the database (each holds the container) end while the window is there.
    platform::async::Loop::Scope scope(host.loop);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    platform::async::testing::IdlePause pause;
    while (bloc.use_count() > 1 && std::chrono::steady_clock::now() < deadline) pause.after(host.loop.runOnce());
    host.loop.runUntilIdle();
    bloc.reset();
  }

  template <class... Args>
  void start(Args&&... args) {
    platform::async::Loop::Scope scope(host.loop);
    bloc = std::make_shared<Container>(std::forward<Args>(args)...);
    subscription = bloc->stream().listen([this](State s) { states.push_back(std::move(s)); });
  }

  template <class E>
  void send(E event) {
    platform::async::Loop::Scope scope(host.loop);
    bloc->send(std::move(event));
  }
  // Sends the event and runs the window until a later state meets the condition; that state.
  template <class E>
  const State& sendUntil(E event, const std::function<bool(const State&)>& wanted) {
    std::size_t before = states.size();
    send(std::move(event));
    until([&] {
      for (std::size_t i = before; i < states.size(); ++i) {
        if (wanted(states[i])) return true;
      }
      return false;
    }, "the awaited state");
    return states.back();
  }
  // Sends the event and runs the window until it emitted something.
  template <class E>
  const State& sendForNext(E event) {
    return sendUntil(std::move(event), [](const State&) { return true; });
  }

  void until(const std::function<bool()>& condition, const char* what) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    platform::async::Loop::Scope scope(host.loop);
    platform::async::testing::IdlePause pause;
    while (!condition()) {
      bool ran = host.loop.runOnce();
      if (!ran) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "waited in vain for: " << what;
      }
      pause.after(ran);
    }
    host.loop.runUntilIdle();
  }
  // Before asserting that nothing changed: runs until the loop has been idle for a while (a late answer could only
  // let such a test pass wrongly, never fail it).
  void settle() {
    platform::async::Loop::Scope scope(host.loop);
    auto quietSince = std::chrono::steady_clock::now();
    platform::async::testing::IdlePause pause;
    while (std::chrono::steady_clock::now() - quietSince < std::chrono::milliseconds(300)) {
      bool ran = host.loop.runOnce();
      if (ran) quietSince = std::chrono::steady_clock::now();
      pause.after(ran);
    }
  }

  // The window's loop runs on a fake clock: timers (debounces) fire when it is moved on.
  void passTime(std::chrono::milliseconds d) {
    platform::async::Loop::Scope scope(host.loop);
    host.loop.advance(d);
  }

  const State& state() const { return bloc->state(); }

  std::shared_ptr<Container> bloc;
  platform::async::StreamSubscription subscription;
  std::vector<State> states;
};

}  // namespace veltra::match_analysis::testing
