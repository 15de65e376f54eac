#pragma once
// Waiting, without blocking, for the first state of a container after the current one that matches a condition:
// a view that sends an event learns how the container answered it. The wait ends with an error when the container
// closes first; the current state itself never counts, even when it matches. And listening to the later states
// only, for a view opened over a container whose current state answered someone else.

#include <memory>
#include <optional>
#include <utility>

#include "veltra/platform/bloc/bloc.h"

namespace veltra::platform::bloc {

template <class State, class Matches>
async::Future<State> firstLaterState(const Cubit<State>& container, Matches matches) {
  struct Wait {
    async::Completer<State> done;
    async::StreamSubscription subscription;
    bool skippedCurrent = false;
    bool finished = false;
  };
  auto wait = std::make_shared<Wait>();
  auto future = wait->done.future();
  std::weak_ptr<Wait> weak = wait;
  // The subscription is kept by the wait and the wait by the handlers, until the first match or the end.
  wait->subscription = container.stream().listen(
      [wait, matches](State state) mutable {
        if (wait->finished) return;
        if (!wait->skippedCurrent) {
          wait->skippedCurrent = true;
          return;
        }
        if (!matches(state)) return;
        wait->finished = true;
        wait->done.complete(std::move(state));
        wait->subscription.cancel().ignore();
      },
      {},
      [weak] {
        auto w = weak.lock();
        if (!w || w->finished) return;
        w->finished = true;
        w->done.completeException(BlocError("The container closed before a matching state"));
        w->subscription.cancel().ignore();
      });
  return future;
}

// Every state after the one current now, in order, until the subscription is cancelled or the container closes.
// The state stream hands the current one back first; that delivery is skipped, a later equal state is not.
template <class State, class OnState>
async::StreamSubscription listenToLaterStates(const Cubit<State>& container, OnState onState) {
  auto replayed = std::make_shared<bool>(true);
  return container.stream().listen([replayed, onState = std::move(onState)](State state) mutable {
    if (*replayed) {
      *replayed = false;
      return;
    }
    onState(std::move(state));
  });
}

}  // namespace veltra::platform::bloc
