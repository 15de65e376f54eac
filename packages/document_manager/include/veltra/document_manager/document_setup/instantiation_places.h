#pragma once
// The instantiation places of a window: the dossier's divider chooser and the calendar's colour chooser, each over
// its module's private service, their pending choices kept in the window's saved states.

#include <memory>
#include <vector>

#include "veltra/document_manager/document_setup/doc_manager_view.h"

namespace veltra::platform::bloc {
class HydratedStorage;
}

namespace veltra::document_manager {

// The places registered in the window (by their location names), the dossier's first.
std::vector<InstantiationPlace> windowInstantiationPlaces(platform::locator::Locator& mainLocator,
                                                          std::shared_ptr<platform::bloc::HydratedStorage> storage,
                                                          const core::Locale& locale);

// Whether the saved states hold pending choices: dividers ("pendingDividerIds", a non-empty list) or a colour
// ("pendingColor", an integer).
bool hasPendingDividers(const platform::bloc::HydratedStorage& storage);
bool hasPendingColor(const platform::bloc::HydratedStorage& storage);

}  // namespace veltra::document_manager
