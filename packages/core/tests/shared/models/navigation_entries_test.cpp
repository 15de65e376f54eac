#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "veltra/core/shared/models/navigation_entries.h"

namespace veltra::core {
namespace {

NavigationRailEntry entry(std::string id, NavigationRailEntryType type, std::int64_t order) {
  NavigationRailEntry e;
  e.id = std::move(id);
  e.routeName = "module-" + e.id;
  e.type = type;
  e.order = order;
  return e;
}

TEST(NavigationRailEntries, ShowWhereTheirTypeSaysAndInOrder) {
  std::vector<NavigationRailEntry> all{
      entry("calendar", NavigationRailEntryType::both, 7),
      entry("dataImporter", NavigationRailEntryType::application, 99),
      entry("applications", NavigationRailEntryType::both, 0),
      entry("dossier", NavigationRailEntryType::menu, 3),
      entry("tags", NavigationRailEntryType::menu, 7),
  };
  std::vector<std::string> rail;
  std::vector<std::string> grid;
  for (const auto& e : orderedEntries(all)) {
    if (showsInRail(e)) rail.push_back(e.id);
    if (showsInApplicationsGrid(e)) grid.push_back(e.id);
  }
  EXPECT_EQ(rail, (std::vector<std::string>{"applications", "dossier", "calendar", "tags"}));
  EXPECT_EQ(grid, (std::vector<std::string>{"calendar", "dataImporter"}));
  EXPECT_FALSE(showsInApplicationsGrid(entry("applications", NavigationRailEntryType::application, 0)));
}

TEST(NavigationEntryConfigurations, JsonRoundTripAndStrictReading) {
  NavigationEntryConfigurations expanded{NavigationDisplayBehavior::expanded};
  auto json = expanded.toJson();
  EXPECT_EQ(json, (nlohmann::json{{"submenuBehavior", "expanded"}}));
  EXPECT_EQ(NavigationEntryConfigurations::fromJson(json), expanded);
  EXPECT_EQ(NavigationEntryConfigurations::fromJson(nlohmann::json{{"submenuBehavior", "collapsed"}}).submenuBehavior,
            NavigationDisplayBehavior::collapsed);

  for (const auto& bad : {nlohmann::json::object(), nlohmann::json{{"submenuBehavior", "open"}},
                          nlohmann::json{{"submenuBehavior", nullptr}}, nlohmann::json{{"submenuBehavior", 1}},
                          nlohmann::json::array(), nlohmann::json{{"submenuBehaviour", "expanded"}}}) {
    try {
      NavigationEntryConfigurations::fromJson(bad);
      ADD_FAILURE() << bad.dump() << " was read";
    } catch (const JsonReadError& e) {
      EXPECT_EQ(e.record, "NavigationEntryConfigurations");
      EXPECT_EQ(e.key, "submenuBehavior");
      EXPECT_NE(std::string(e.what()).find("NavigationEntryConfigurations"), std::string::npos);
    }
  }
  EXPECT_EQ(enumText(NavigationDisplayBehavior::expanded), "NavigationDisplayBehavior.expanded");
  EXPECT_EQ(enumText(NavigationEntryType::submenu), "NavigationEntryType.submenu");
  EXPECT_EQ(enumText(NavigationRailEntryType::both), "NavigationRailEntryType.both");
}

}  // namespace
}  // namespace veltra::core
