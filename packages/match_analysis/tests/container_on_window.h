#pragma once
// A state container of the module over the test window: every state it emits is kept, the window is run until a
// condition holds (database answers come from the worker thread), and the container is closed before the window.

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

#include "veltra/match_analysis/testing/container_window.h"
#include "veltra/match_analysis/testing/function_ref.h"

namespace veltra::match_analysis::testing {

template <class Container, class State>
class ContainerOnWindow : public ContainerWindow {
 protected:
  ~ContainerOnWindow() override {
    if (!bloc) return;
    {
      platform::async::Loop::Scope scope(host.loop);
      bloc->close().ignore();
      subscription.cancel().ignore();
    }
    // Handlers still waiting for the database (each holds the container) end while the window is there.
    drainWhile([this] { return bloc.use_count() > 1; });
    platform::async::Loop::Scope scope(host.loop);
    host.loop.runUntilIdle();
    bloc.reset();
  }

  template <class... Args>
  void start(Args&&... args) {
    platform::async::Loop::Scope scope(host.loop);
    bloc = std::make_shared<Container>(std::forward<Args>(args)...);
    subscription = bloc->stream().listen([this](State s) { states.push_back(std::move(s)); });
  }

  // The event is forwarded to the container's own send, which takes its copy: the helpers copy nothing more.
  template <class E>
  void send(E&& event) {
    platform::async::Loop::Scope scope(host.loop);
    bloc->send(std::forward<E>(event));
  }
  // Sends the event and runs the window until a later state meets the condition; that state.
  template <class E>
  const State& sendUntil(E&& event, FunctionRef<bool(const State&)> wanted) {
    std::size_t before = states.size();
    send(std::forward<E>(event));
    return awaitState(before, wanted);
  }
  // Sends the event and runs the window until it emitted something.
  template <class E>
  const State& sendForNext(E&& event) {
    std::size_t before = states.size();
    send(std::forward<E>(event));
    return awaitNext(before);
  }

  const State& state() const { return bloc->state(); }

  std::shared_ptr<Container> bloc;
  platform::async::StreamSubscription subscription;
  std::vector<State> states;

 private:
  // The part of a wait that does not depend on the event, instantiated once per container.
  const State& awaitState(std::size_t before, FunctionRef<bool(const State&)> wanted) {
    until([&] {
      for (std::size_t i = before; i < states.size(); ++i) {
        if (wanted(states[i])) return true;
      }
      return false;
    }, "the awaited state");
    return states.back();
  }
  const State& awaitNext(std::size_t before) {
    until([&] { return states.size() > before; }, "the awaited state");
    return states.back();
  }
};

}  // namespace veltra::match_analysis::testing
