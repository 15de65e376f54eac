#include "app/lock_cycle.h"

#include "veltra/core/shared/multi_window/multi_window_hydrated_storage.h"

namespace veltra::app {

using authentication_controller::AuthStateKind;

void LockCycle::onState(AuthStateKind next) {
  auto* storage = hooks_.storage ? hooks_.storage() : nullptr;
  if (previous_ == AuthStateKind::authenticated && next == AuthStateKind::locked) {
    if (storage) storage->setHoldDeletes(true);
    auto stack = hooks_.currentStack ? hooks_.currentStack() : std::vector<RouteEntry>{};
    if (!stack.empty()) {
      saved_.capture(std::move(stack));
      if (hooks_.resetStack) hooks_.resetStack();
    }
  } else if (previous_ == AuthStateKind::locked) {
    if (storage) storage->setHoldDeletes(false);
    if (next == AuthStateKind::authenticated) {
      auto entries = saved_.entries();
      saved_.clear();
      if (!entries.empty() && hooks_.restore) hooks_.restore(std::move(entries));
    }
  }
  // Signed out: the saved place belonged to that session.
  if (next == AuthStateKind::unauthenticated) {
    saved_.clear();
    if (storage) storage->setHoldDeletes(false);
  }
  previous_ = next;
}

}  // namespace veltra::app
