#pragma once

#include <memory>

#include "veltra/core/shared/app_configurations/app_configurations.h"
#include "veltra/core/shared/l10n/locale.h"

namespace veltra::platform::locator {
class Locator;
}

namespace veltra::data_importer {

// The window's locale settings, or null before the core has registered them.
std::shared_ptr<core::AppConfigurations> appConfigurationsOf(platform::locator::Locator& locator);

// The locale the window's views show: the user's (English when none), settled among the supported locales as
// the toolkit settles it, so a stored language without texts never reaches a lookup.
core::Locale shownLocale(const core::AppConfigurations* configurations);

}  // namespace veltra::data_importer
