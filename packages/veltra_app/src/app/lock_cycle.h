#pragma once
// The user's place across a lock: the route stack saved when the session locks and re-opened after the unlock.
// A sign-out drops it, so that the next user who unlocks never lands in the previous user's screens.

#include <functional>
#include <optional>
#include <vector>

#include "multi_window/service.h"
#include "veltra/authentication_controller/auth_controller_bloc.h"

namespace veltra::core {
class MultiWindowHydratedStorage;
}

namespace veltra::app {

class PreLockState {
 public:
  const std::vector<RouteEntry>& entries() const { return entries_; }
  void capture(std::vector<RouteEntry> entries) { entries_ = std::move(entries); }
  void clear() { entries_.clear(); }

 private:
  std::vector<RouteEntry> entries_;
};

class LockCycle {
 public:
  struct Hooks {
    // The window's route stack, oldest first.
    std::function<std::vector<RouteEntry>()> currentStack;
    std::function<void()> resetStack;
    // Re-opens a saved stack (after the next frame, once the database is open).
    std::function<void(std::vector<RouteEntry>)> restore;
    // The window's saved screen states; deletes are held while locked.
    std::function<core::MultiWindowHydratedStorage*()> storage;
  };

  explicit LockCycle(Hooks hooks) : hooks_(std::move(hooks)) {}
  void onState(authentication_controller::AuthStateKind next);
  const PreLockState& saved() const { return saved_; }

 private:
  Hooks hooks_;
  PreLockState saved_;
  std::optional<authentication_controller::AuthStateKind> previous_;
};

}  // namespace veltra::app
