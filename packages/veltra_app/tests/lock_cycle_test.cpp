// The user's place across a lock: saved at Authenticated to Locked, re-opened at Locked to Authenticated, kept
// through other changes of a locked session, dropped at sign-out; saved states are not deleted while locked.

#include <gtest/gtest.h>

#include "app/lock_cycle.h"
#include "veltra/core/shared/multi_window/multi_window_hydrated_storage.h"

namespace veltra::app {
namespace {

using authentication_controller::AuthStateKind;

struct Place {
  std::vector<std::string> stack;
  int resets = 0;
  std::vector<std::vector<std::string>> restored;
  core::MultiWindowHydratedStorage storage;

  LockCycle cycle() {
    LockCycle::Hooks h;
    h.currentStack = [this] {
      std::vector<RouteEntry> out;
      for (const auto& uri : stack) out.push_back({uri, {}});
      return out;
    };
    h.resetStack = [this] { ++resets; };
    h.restore = [this](std::vector<RouteEntry> entries) {
      std::vector<std::string> uris;
      for (const auto& e : entries) uris.push_back(e.uri);
      restored.push_back(uris);
    };
    h.storage = [this] { return &storage; };
    return LockCycle(h);
  }
};

TEST(LockCycles, SavesAtLockReopensAtUnlockAndForgetsAtSignOut) {
  using K = AuthStateKind;
  struct Case {
    const char* what;
    std::vector<std::pair<K, std::vector<std::string>>> steps;  // state, stack shown before it
    std::vector<std::vector<std::string>> restored;
  };
  std::vector<Case> cases{
      {"lock and unlock", {{K::authenticated, {}}, {K::locked, {"/a", "/b", "/c"}}, {K::authenticated, {}}}, {{"/a", "/b", "/c"}}},
      {"nothing to save", {{K::authenticated, {}}, {K::locked, {}}, {K::authenticated, {}}}, {}},
      {"locked at start", {{K::locked, {"/a"}}, {K::authenticated, {}}}, {}},
      {"a sign-out drops the saved place",
       {{K::authenticated, {}}, {K::locked, {"/a"}}, {K::unauthenticated, {}}, {K::authenticated, {}}, {K::locked, {}},
        {K::authenticated, {}}},
       {}},
      {"a later lock replaces the saved place",
       {{K::authenticated, {}}, {K::locked, {"/a"}}, {K::authenticated, {}}, {K::locked, {"/b"}}, {K::authenticated, {}}},
       {{"/a"}, {"/b"}}},
  };
  for (const auto& c : cases) {
    Place run;
    auto cycle = run.cycle();
    std::optional<K> previous;
    bool held = false;
    for (const auto& [state, stack] : c.steps) {
      run.stack = stack;
      cycle.onState(state);
      // Deletes are held from a lock of a signed-in session until the session leaves the lock.
      if (previous == K::authenticated && state == K::locked) held = true;
      else if (previous == K::locked) held = false;
      previous = state;
      run.storage.write("k", 1);
      run.storage.remove("k");
      EXPECT_EQ(run.storage.read("k").has_value(), held) << c.what;
      EXPECT_EQ(run.storage.holdDeletes(), held) << c.what;
    }
    EXPECT_EQ(run.restored, c.restored) << c.what;
    EXPECT_TRUE(cycle.saved().entries().empty()) << c.what;
  }
}

TEST(LockCycles, ALockedSessionThatChangesStateKeepsItsPlaceUntilTheUnlock) {
  Place run;
  auto cycle = run.cycle();
  cycle.onState(AuthStateKind::authenticated);
  run.stack = {"/data-importer"};
  cycle.onState(AuthStateKind::locked);
  EXPECT_EQ(run.resets, 1);
  cycle.onState(AuthStateKind::authenticating);
  ASSERT_EQ(cycle.saved().entries().size(), 1u);
  EXPECT_FALSE(run.storage.holdDeletes());
  cycle.onState(AuthStateKind::locked);
  cycle.onState(AuthStateKind::authenticated);
  // Authenticating to Locked is no new lock: the place saved first is still the one re-opened.
  EXPECT_EQ(run.restored, (std::vector<std::vector<std::string>>{{"/data-importer"}}));
}

}  // namespace
}  // namespace veltra::app
