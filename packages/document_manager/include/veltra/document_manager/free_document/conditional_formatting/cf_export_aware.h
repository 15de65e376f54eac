#pragma once
// Warning views that must never reach a PDF: built for the export's running flag and built again whenever it changes.

#include <functional>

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

}  // namespace veltra::document_manager
