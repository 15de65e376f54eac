#include "veltra/persistence/database/daos/navigation_bar/navigation_bar_dao.h"

namespace veltra::persistence {

Future<std::vector<NavigationBar>> NavigationBarDao::getAllNavigationBars() const {
  return list(selectFrom(navigationBars()));
}

Future<std::int64_t> NavigationBarDao::insertNavigationBar(NavigationBar bar) const {
  return insertRow(navigationBars(), std::move(bar));
}

Future<bool> NavigationBarDao::updateNavigationBar(NavigationBarsCompanion bar) const {
  auto id = bar.id.valueOr(Tsid());
  return update(navigationBars(), std::move(bar), where("id = ?", id)).then([](std::int64_t n) { return n == 1; });
}

Future<std::vector<NavigationEntry>> NavigationBarDao::getAllNavigationEntries() const {
  return list(selectFrom(navigationEntries()));
}

Future<std::int64_t> NavigationBarDao::insertNavigationEntry(NavigationEntry entry) const {
  return insertRow(navigationEntries(), std::move(entry));
}

Future<bool> NavigationBarDao::updateNavigationEntry(NavigationEntriesCompanion entry) const {
  auto id = entry.id.valueOr(Tsid());
  return update(navigationEntries(), std::move(entry), where("id = ?", id)).then([](std::int64_t n) { return n == 1; });
}

Future<std::int64_t> NavigationBarDao::deleteNavigationEntry(Tsid id) const {
  return remove(navigationEntries(), where("id = ?", id));
}

}  // namespace veltra::persistence
