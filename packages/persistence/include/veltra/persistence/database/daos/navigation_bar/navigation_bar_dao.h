#pragma once
// The navigation bars of built apps and their entries (plain entries and submenus nested through a parent).

#include "veltra/persistence/database/daos/common_forms.h"
#include "veltra/persistence/tables/navigation_bar__navigation_bars.h"
#include "veltra/persistence/tables/navigation_bar__navigation_entries.h"

namespace veltra::persistence {

class NavigationBarDao : public WholeRowAccessor {
 public:
  using WholeRowAccessor::WholeRowAccessor;

  std::shared_ptr<const NavigationBarsTable> navigationBars() const { return tables().navigationBars(); }
  std::shared_ptr<const NavigationEntriesTable> navigationEntries() const { return tables().navigationEntries(); }

  Future<std::vector<NavigationBar>> getAllNavigationBars() const;
  Future<std::int64_t> insertNavigationBar(NavigationBar bar) const;
  // Writes every column over the stored row with the same identifier; whether there was one.
  Future<bool> updateNavigationBar(NavigationBarsCompanion bar) const;
  Future<std::vector<NavigationEntry>> getAllNavigationEntries() const;
  Future<std::int64_t> insertNavigationEntry(NavigationEntry entry) const;
  Future<bool> updateNavigationEntry(NavigationEntriesCompanion entry) const;
  // The entry only: entries nested under it keep naming it.
  Future<std::int64_t> deleteNavigationEntry(Tsid id) const;
};

}  // namespace veltra::persistence
