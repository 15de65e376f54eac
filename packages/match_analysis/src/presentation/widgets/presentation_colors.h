#pragma once
// The presentation is drawn on the module's dark page, so its own colours come from the dark theme.

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/theme/color_schemes.h"

namespace veltra::match_analysis::presentation {

inline const core::ColorScheme& presentationScheme() { return core::altTheme().colorScheme; }

}  // namespace veltra::match_analysis::presentation
