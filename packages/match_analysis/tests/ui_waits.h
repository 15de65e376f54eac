#pragma once
// The toolkit's test helpers as the module's display tests use them, with the wait taking a borrowed condition:
// the toolkit's own takes a std::function, which each lambda instantiated anew; here it is made once per program.
// Everything else is the toolkit's (found through the using-directive).

#include "veltra/match_analysis/testing/function_ref.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::match_analysis::testing::ui {

using namespace platform::ui::testing;

// platform::ui::testing::iterateUntil.
inline bool iterateUntil(FunctionRef<bool()> done) { return platform::ui::testing::iterateUntil(done); }
inline bool iterateUntil(FunctionRef<bool()> done, int timeoutMs) {
  return platform::ui::testing::iterateUntil(done, timeoutMs);
}

}  // namespace veltra::match_analysis::testing::ui
