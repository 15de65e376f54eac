#pragma once
// The runtime's borrowed callable, under the name these tests use.

#include "veltra/platform/async/function_ref.h"

namespace veltra::match_analysis::testing {

using platform::async::FunctionRef;

}  // namespace veltra::match_analysis::testing
