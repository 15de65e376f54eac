#pragma once
// The pages of the module's routes: the designer (the graph of the tables), a table's details and the details of a
// new table. The pages of one window share one designer container, kept in the module's locator while a page uses
// it.

#include <memory>

#include "veltra/dynamic_database_manager/designer/dynamic_database_manager_bloc.h"

namespace Gtk {
class Widget;
}

namespace veltra::platform::locator {
class Locator;
}

namespace veltra::dynamic_database_manager {

struct DesignerContainer {
  std::shared_ptr<DynamicDatabaseManagerBloc> bloc;
  // Held by each page; the last one to let go takes the container out of the module's locator and closes it.
  std::shared_ptr<void> use;
  // Made for this page rather than in use already.
  bool created = false;
};

// The window's designer container: the one in use, or a new one (registered in the module's locator, loading the
// tables, making a new table when asked, and following other windows' changes).
DesignerContainer useDesignerContainer(platform::locator::Locator& mainLocator, bool createTable = false);

// The designer's page: the graph of the tables, loaded with their stored positions.
Gtk::Widget* buildDynamicDatabaseManagerPage(platform::locator::Locator& mainLocator);
// The selected table's details; for a new table, those of a table made for the page.
Gtk::Widget* buildTableDetailsPage(platform::locator::Locator& mainLocator, bool newTable);

}  // namespace veltra::dynamic_database_manager
