#pragma once
// The documents module's entry into a window: its own locator (the repository, the free-document service, the PDF
// export, the permission checks) and what the window's locator hands to other modules (the texts, the public
// free-document service under its three names, the derived data views' source, the formulas' path resolvers of
// documents and text boxes).

#include <memory>

namespace veltra::platform::locator {
class Locator;
}
namespace veltra::core {
struct NavigationRailEntry;
}

namespace veltra::document_manager {

inline constexpr const char* kDMLocatorName = "DMLocator";
inline constexpr const char* kDocumentManagerRailEntryId = "documentManager";

class ExportPdfWindowService;
class FreeDocumentServicePrivate;
struct DMFormatViewDependencies;
struct FormTransientDeps;
struct TemplateFormatContext;

// The module's locator of this window, made on first use and registered in the window's locator.
platform::locator::Locator& dmLocator(platform::locator::Locator& mainLocator);

void registerPackage(platform::locator::Locator& mainLocator);

// The window's export and printing of free documents, as the module's locator holds it: its dialogs belong to the
// window the locator serves (core::WindowAccess), none when it serves none.
std::shared_ptr<ExportPdfWindowService> makeExportPdfWindowService(platform::locator::Locator& mainLocator);

// What the module's routes give, in this window, a document's frame and the screen of a transient form: the
// window's services, its reference lookups and chooser among them. The module must be registered.
DMFormatViewDependencies documentViewDependencies(platform::locator::Locator& mainLocator);
FormTransientDeps formTransientDependencies(platform::locator::Locator& mainLocator);
// What a free-document editor of this window is built over: among it the lock that serialises the data-view
// updates of every editor of the window.
TemplateFormatContext templateFormatContext(platform::locator::Locator& mainLocator);

// The module's entry of the navigation rail and the applications grid, to "/setup".
core::NavigationRailEntry documentManagerRailEntry(bool portuguese);

}  // namespace veltra::document_manager
