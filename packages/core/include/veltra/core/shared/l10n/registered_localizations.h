#pragma once
// The window's texts gathered from the localisation records that the packages registered.

#include <memory>

#include "veltra/core/shared/l10n/localization.h"

namespace veltra::platform::locator {
class Locator;
}

namespace veltra::core {

// Adds to `loaded` the texts of every localisation record registered in the window's locator whose delegate supports
// the locale, after what it holds already (the application's and the core's); each is in once its load completes,
// which the delegates do at once. A record that cannot be loaded is left out and logged.
void addRegisteredLocalizations(platform::locator::Locator& locator, const Locale& locale,
                                std::shared_ptr<LoadedLocalizations> loaded);

}  // namespace veltra::core
