#pragma once
// The module's names for platform/ui's signal connections through one slot type per signature.

#include "veltra/match_analysis/held_call.h"
#include "veltra/platform/ui/signal_handlers.h"

namespace veltra::match_analysis {

using platform::ui::connectHandler;
using platform::ui::onIdleOnce;

}  // namespace veltra::match_analysis
