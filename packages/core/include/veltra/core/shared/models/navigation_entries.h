#pragma once
// How a module can be reached: an entry in the navigation rail, a tile in the applications grid, or both; and
// the records the apps builder's navigation bars share with the core.

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "veltra/core/shared/models/enum_members.h"
#include "veltra/core/shared/models/icon_data.h"

namespace veltra::core {

// A strict JSON reader met a missing or unreadable key.
class JsonReadError : public std::runtime_error {
 public:
  JsonReadError(const std::string& record, const std::string& key, const std::string& problem)
      : std::runtime_error(record + ": key \"" + key + "\" " + problem), record(record), key(key) {}
  std::string record;
  std::string key;
};

struct RailRoute {
  // The module's name, "-" and the route's own name ("data_importer-data-importer").
  std::string routeName;
  // The entry's key: the instance name under which the module registered it.
  std::string id;

  friend bool operator==(const RailRoute&, const RailRoute&) = default;
};

enum class NavigationRailEntryType { menu, application, both };

template <>
struct EnumMembers<NavigationRailEntryType> {
  static constexpr std::string_view name = "NavigationRailEntryType";
  static constexpr std::array<std::pair<NavigationRailEntryType, std::string_view>, 3> members{{
      {NavigationRailEntryType::menu, "menu"},
      {NavigationRailEntryType::application, "application"},
      {NavigationRailEntryType::both, "both"},
  }};
};

// An image among the assets of a package.
struct AssetImage {
  std::string assetName;
  std::optional<std::string> package;
  friend bool operator==(const AssetImage&, const AssetImage&) = default;
};

// The shell's own entry, never shown as a tile.
inline constexpr const char* kApplicationsEntryId = "applications";

struct NavigationRailEntry : RailRoute {
  // Out of line: every module builds and copies one, and its members' code is then compiled once.
  NavigationRailEntry();
  NavigationRailEntry(const NavigationRailEntry&);
  NavigationRailEntry(NavigationRailEntry&&) noexcept;
  NavigationRailEntry& operator=(const NavigationRailEntry&);
  NavigationRailEntry& operator=(NavigationRailEntry&&) noexcept;
  ~NavigationRailEntry();

  // Smallest first, in the rail and in the grid.
  std::int64_t order = 0;
  NavigationRailEntryType type = NavigationRailEntryType::menu;
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::optional<std::string> label;
  std::optional<AssetImage> image;
  std::optional<IconData> icon;
  std::optional<IconData> selectedIcon;

  friend bool operator==(const NavigationRailEntry&, const NavigationRailEntry&);
};

bool showsInRail(const NavigationRailEntry& entry);
bool showsInApplicationsGrid(const NavigationRailEntry& entry);
// Sorted by order; entries of one order keep the order they came in.
std::vector<NavigationRailEntry> orderedEntries(std::vector<NavigationRailEntry> entries);

// A navigation target that a module offers to the navigation bars of the apps builder.
struct NavigationEntry : RailRoute {};

enum class NavigationEntryType { entry, submenu };

template <>
struct EnumMembers<NavigationEntryType> {
  static constexpr std::string_view name = "NavigationEntryType";
  static constexpr std::array<std::pair<NavigationEntryType, std::string_view>, 2> members{{
      {NavigationEntryType::entry, "entry"},
      {NavigationEntryType::submenu, "submenu"},
  }};
};

enum class NavigationDisplayBehavior { collapsed, expanded };

template <>
struct EnumMembers<NavigationDisplayBehavior> {
  static constexpr std::string_view name = "NavigationDisplayBehavior";
  static constexpr std::array<std::pair<NavigationDisplayBehavior, std::string_view>, 2> members{{
      {NavigationDisplayBehavior::collapsed, "collapsed"},
      {NavigationDisplayBehavior::expanded, "expanded"},
  }};
};

// The display settings stored with a navigation-bar entry.
struct NavigationEntryConfigurations {
  NavigationDisplayBehavior submenuBehavior = NavigationDisplayBehavior::collapsed;

  nlohmann::json toJson() const;
  // Strict: a missing key or an unknown value throws JsonReadError.
  static NavigationEntryConfigurations fromJson(const nlohmann::json& json);

  friend bool operator==(const NavigationEntryConfigurations&, const NavigationEntryConfigurations&) = default;
};

}  // namespace veltra::core
