#pragma once
// The tags module's screen window over the module's test window, its wait taking a borrowed condition.

#include "veltra/match_analysis/testing/function_ref.h"
#include "veltra/match_analysis/testing/match_analysis_test_window.h"
#include "veltra/tags/testing/screen_test_window.h"

namespace veltra::match_analysis::testing {

class ScreenWindow : public tags::testing::ScreenTestWindow<MatchAnalysisTestWindow> {
 protected:
  // The screen window's wait, whose std::function is then made once per program instead of once per lambda.
  bool until(FunctionRef<bool()> done) { return ScreenTestWindow::until(done); }
};

}  // namespace veltra::match_analysis::testing
