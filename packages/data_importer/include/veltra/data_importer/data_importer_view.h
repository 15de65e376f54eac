#pragma once
// The module's page: its name as a title, in the language the window shows.

#include <memory>

namespace Gtk {
class Widget;
}

namespace veltra::core {
class AppConfigurations;
}

namespace veltra::data_importer {

// A managed widget for the caller to add to a container. It follows the locale of the configurations (English
// without them) while it is shown.
Gtk::Widget* buildDataImporterView(std::shared_ptr<core::AppConfigurations> configurations);

}  // namespace veltra::data_importer
