#pragma once
// Drives one state container of the dossier's editors on the test window's loop and records every state it emits.

#include <memory>
#include <vector>

#include "veltra/dossier/testing/dossier_test_window.h"
#include "veltra/platform/async/function_ref.h"

namespace veltra::dossier::testing {

template <class B, class S>
class EditorBlocTest : public DossierTestWindow {
 protected:
  ~EditorBlocTest() override { closeBloc(); }

  template <class... Args>
  void makeBloc(Args&&... args) {
    platform::async::Loop::Scope scope(host.loop);
    bloc = std::make_shared<B>(std::forward<Args>(args)...);
    states = std::make_shared<std::vector<S>>();
    auto out = states;
    subscription = bloc->stream().listen([out](S s) { out->push_back(std::move(s)); });
  }
  // Adds on the window's loop, then runs it for a short quiet time; with `done`, first until it holds.
  void send(platform::async::FunctionRef<void()> add) {
    post(add);
    settle(std::chrono::milliseconds(60));
  }
  void send(platform::async::FunctionRef<void()> add, platform::async::FunctionRef<bool()> done) {
    post(add);
    ASSERT_TRUE(pumpUntil(done));
    settle(std::chrono::milliseconds(60));
  }
  void post(platform::async::FunctionRef<void()> add) {
    platform::async::Loop::Scope scope(host.loop);
    add();
  }
  void closeBloc() {
    if (!bloc) return;
    std::optional<Future<void>> closing;
    {
      platform::async::Loop::Scope scope(host.loop);
      subscription.cancel().ignore();
      closing.emplace(bloc->close());
    }
    pumpUntil([&] { return closing->isCompleted(); });
    bloc.reset();
  }
  const S& state() const { return bloc->state(); }

  std::shared_ptr<B> bloc;
  std::shared_ptr<std::vector<S>> states;
  platform::async::StreamSubscription subscription;
};

}  // namespace veltra::dossier::testing
