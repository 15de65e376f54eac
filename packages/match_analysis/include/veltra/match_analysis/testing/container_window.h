#pragma once
// The module's test window with the waits of tests that drive a state container on it: database answers come from
// the worker thread, so the window's loop is run until a condition holds.

#include <chrono>

#include "veltra/match_analysis/testing/function_ref.h"
#include "veltra/match_analysis/testing/match_analysis_test_window.h"

namespace veltra::match_analysis::testing {

class ContainerWindow : public MatchAnalysisTestWindow {
 protected:
  // Runs the window until the condition holds; a failure naming `what` after 20 s.
  void until(FunctionRef<bool()> condition, const char* what);
  // Before asserting that nothing changed: runs until the loop has had nothing to do for a while (a late answer
  // could only let such a test pass wrongly, never fail it).
  // Runs until the loop has had nothing to do for `quiet`.
  void settle(std::chrono::milliseconds quiet = std::chrono::milliseconds(300));
  // Runs the window while `held` (a container's handlers still waiting for the database hold it), 30 s at most.
  void drainWhile(FunctionRef<bool()> held);
  // The window's loop runs on a fake clock: timers (debounces) fire when it is moved on.
  void passTime(std::chrono::milliseconds d);
};

}  // namespace veltra::match_analysis::testing
