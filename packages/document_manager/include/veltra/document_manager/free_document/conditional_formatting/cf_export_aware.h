#pragma once
// Warning views that must never reach a PDF: built for the export's running flag and built again whenever it changes.

#include <functional>
#include <memory>

namespace Gtk {
class Widget;
}
namespace veltra::platform::locator {
class Locator;
}

namespace veltra::document_manager {

// A managed widget showing builder(exporting), or nothing while the builder gives none. Without an export service
// in the locator, builder(false) once.
Gtk::Widget* buildExportAware(platform::locator::Locator& locator, std::function<Gtk::Widget*(bool)> builder);

// Where a window's PDF export is found: the documents module's own locator of the window when it has one, else the
// window's locator itself.
platform::locator::Locator& cfExportLocatorOf(platform::locator::Locator& windowLocator);
// Whether a PDF export of the window runs now, and a way to hear when that changes; none without an export service.
class ExportPdfService;
std::shared_ptr<ExportPdfService> cfExportServiceOf(platform::locator::Locator* windowLocator);

}  // namespace veltra::document_manager
