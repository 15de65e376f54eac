#pragma once
// The module's name for the held callables of platform/ui.

#include "veltra/platform/ui/held_call.h"

namespace veltra::match_analysis::detail {

using platform::ui::detail::HeldCall;
using platform::ui::detail::HeldHandler;
using platform::ui::detail::hold;

}  // namespace veltra::match_analysis::detail
