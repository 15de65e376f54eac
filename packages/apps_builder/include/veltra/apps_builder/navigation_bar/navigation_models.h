#pragma once
// The navigation-bar editor's values: one bar with its entries as a tree, the editor's model over the stored and
// the edited content, the loaded icons, the entry form's value, and the drawing values the bars are painted from.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "veltra/assets_manager/models.h"
#include "veltra/core/shared/utils/instance_names.h"
#include "veltra/persistence/models/references_manager/artifact_coordinate_dto.h"
#include "veltra/persistence/tables/navigation_bar__navigation_bars.h"
#include "veltra/persistence/tables/navigation_bar__navigation_entries.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::platform::router {
class Router;
}

namespace veltra::apps_builder {

using persistence::Action;
using persistence::ActionType;
using persistence::Color;
using persistence::NavigationBar;
using persistence::NavigationBarConfigurations;
using persistence::NavigationBarType;
using persistence::NavigationDisplayBehavior;
using persistence::NavigationEntry;
using persistence::NavigationEntryConfigurations;
using persistence::NavigationEntryType;
using platform::tsid::Tsid;

inline constexpr const char* kNavigationBarModule = "NavigationBar";
inline constexpr const char* kNavigationBarArtifactType = "navigation-bar";
inline constexpr const char* kNavigationEntryArtifactType = "navigation-entry";
inline constexpr std::size_t kEntryTitleMaxLength = 40;

// One bar and its entries; the tree of children by parent is computed once, on first use.
class NavigationContent {
 public:
  using Tree = std::map<Tsid, std::vector<NavigationEntry>>;

  // A bar without text gets the empty text; a submenu without settings gets an expanded one. A repeated id: the
  // later row wins in the earlier one's place.
  explicit NavigationContent(NavigationBar bar, const std::vector<NavigationEntry>& entries = {});

  const NavigationBar& bar() const { return bar_; }
  // In insertion order.
  const std::vector<NavigationEntry>& entries() const { return entries_; }
  const NavigationEntry* entry(Tsid id) const;
  bool contains(Tsid id) const { return entry(id) != nullptr; }
  // Children by parent id, root entries under the bar's id.
  const Tree& tree() const;

  // Parents before children from the roots, then whatever that walk did not reach, in the entries' order.
  std::vector<NavigationEntry> entriesTopDown() const;
  // The entry then its children's subtrees; empty for an unknown id; a cycle stops where it comes back.
  std::vector<NavigationEntry> subtreeOf(Tsid id) const;
  NavigationContent withEntry(const NavigationEntry& entry) const;
  NavigationContent withoutEntry(Tsid id) const;
  NavigationContent withBar(const NavigationBar& bar) const;

  friend bool operator==(const NavigationContent& a, const NavigationContent& b) {
    return a.bar_ == b.bar_ && a.entries_ == b.entries_;
  }

 private:
  NavigationBar bar_;
  std::vector<NavigationEntry> entries_;
  mutable std::shared_ptr<const Tree> tree_;
};

struct EntryIconData {
  assets_manager::AssetDto asset;
  persistence::ArtifactCoordinateDto coordinate;
  std::optional<std::vector<std::uint8_t>> bytes;
  friend bool operator==(const EntryIconData&, const EntryIconData&) = default;
};
using IconMap = std::map<Tsid, EntryIconData>;

struct ActionWithCoordinate {
  std::optional<Action> action;
  friend bool operator==(const ActionWithCoordinate&, const ActionWithCoordinate&) = default;
};

enum class HelperStage { zero, one, two };

struct AppsBuilderLocalizations;
std::string helperStageMessage(HelperStage stage, const AppsBuilderLocalizations& texts);

struct NavigationBarBlocModel {
  std::optional<NavigationContent> saved;
  std::optional<NavigationContent> draft;
  bool isSaving = false;
  bool previewIsVertical = true;
  IconMap icons;

  static NavigationBarBlocModel init(std::optional<NavigationContent> content = std::nullopt);
  // None keeps the current value.
  NavigationBarBlocModel copyWith(std::optional<NavigationContent> saved = std::nullopt,
                                  std::optional<NavigationContent> draft = std::nullopt,
                                  std::optional<bool> isSaving = std::nullopt,
                                  std::optional<bool> previewIsVertical = std::nullopt,
                                  std::optional<IconMap> icons = std::nullopt) const;
  bool hasChanges() const { return !(draft == saved); }
  HelperStage helperStage() const;
  NavigationContent::Tree draftTree() const;
  NavigationBarBlocModel discardChanges() const;
  template <class F>
  NavigationBarBlocModel updateDraft(F change) const {
    if (!draft) return *this;
    return copyWith(std::nullopt, change(*draft));
  }
  friend bool operator==(const NavigationBarBlocModel&, const NavigationBarBlocModel&) = default;
};

// A new bar row with a fresh id.
NavigationBar newNavigationBar(NavigationBarConfigurations configurations, std::optional<Tsid> icon);

// ---- the entry form's value ----------------------------------------------------------------------------------

struct EntryForm {
  std::optional<std::string> name;
  std::optional<ActionType> type;  // none: a submenu
  std::optional<ActionWithCoordinate> action;
  std::optional<NavigationDisplayBehavior> navigationDisplayBehavior;
  std::optional<Tsid> icon;

  static EntryForm fromEntry(const NavigationEntry& entry);
  NavigationEntry applyTo(const NavigationEntry& entry) const;
  // A name of 1 to 40 characters (UTF-16 code units).
  bool isValid() const;
  friend bool operator==(const EntryForm&, const EntryForm&) = default;
};

// UTF-16 code units of a UTF-8 text.
std::size_t utf16Length(const std::string& text);

// ---- drawing values --------------------------------------------------------------------------------------------

struct EntryIconDto {
  std::string extension;
  std::optional<std::vector<std::uint8_t>> bytes;
  friend bool operator==(const EntryIconDto&, const EntryIconDto&) = default;
};

struct ActionDto {
  ActionType type = ActionType::screen;
  Tsid artifactId;
  std::optional<std::string> metadata;
  friend bool operator==(const ActionDto&, const ActionDto&) = default;
};

struct NavigationEntryDto {
  Tsid id;
  std::string title;
  std::optional<EntryIconDto> icon;
  std::optional<Tsid> associatedParentEntryId;
  std::optional<ActionDto> action;
  NavigationEntryType type = NavigationEntryType::entry;
  friend bool operator==(const NavigationEntryDto&, const NavigationEntryDto&) = default;
};

struct NavigationBarDto {
  Tsid id;
  std::optional<EntryIconDto> icon;
  NavigationBarType type = NavigationBarType::verticalLeft;
  NavigationDisplayBehavior behavior = NavigationDisplayBehavior::collapsed;
  std::optional<Color> backgroundColor;
  std::optional<Color> textColor;
  std::optional<Color> hoverBackgroundColor;
  std::optional<Color> hoverTextColor;
  std::string navigationBarText;
  std::map<Tsid, std::vector<NavigationEntryDto>> entries;

  // Exactly the four colours replaced, none included.
  NavigationBarDto copyWith(std::optional<Color> backgroundColor, std::optional<Color> textColor,
                            std::optional<Color> hoverBackgroundColor, std::optional<Color> hoverTextColor) const;
  const std::vector<NavigationEntryDto>& childrenOf(Tsid parent) const;
  friend bool operator==(const NavigationBarDto&, const NavigationBarDto&) = default;
};

// The route each entry opens, in the order the map was given; an earlier pair wins over a later one of the same name.
using EntryRoutes = std::vector<std::pair<Tsid, core::VeltraRoute>>;
// What the editor's preview passes: its entries open no route.
const EntryRoutes& noEntryRoutes();

// The route an entry opens: the first pair for its id, or none.
std::optional<core::VeltraRoute> routeOfEntry(const EntryRoutes& entryRoutes, Tsid entryId);
// A tap on an entry: the router goes to the entry's route by its name, without parameters. False, nothing done, when
// there is no router or the entry opens no route (always the case in the editor's preview).
bool goToEntryRoute(platform::router::Router* router, const EntryRoutes& entryRoutes, Tsid entryId);

// The entry of the current route and the submenus above it.
class ActiveEntryPath {
 public:
  static const ActiveEntryPath& empty();
  // The names of the pages the router's current location matched, innermost first; grouping nodes (a shell around
  // pages) and routes without a name are left out. None without a router or before its first navigation.
  static std::vector<std::string> routeNamesOf(const platform::router::Router* router);
  // The path for the router's current location.
  static ActiveEntryPath of(const platform::router::Router* router, const EntryRoutes& entryRoutes,
                            const std::map<Tsid, std::vector<NavigationEntryDto>>& entries);
  // `routeNames` innermost first; the first that an entry opens makes it active. The walk up the parents stops at an
  // id that names no entry or one already collected.
  static ActiveEntryPath fromRouteNames(const std::vector<std::string>& routeNames, const EntryRoutes& entryRoutes,
                                        const std::map<Tsid, std::vector<NavigationEntryDto>>& entries);

  const std::optional<Tsid>& activeEntryId() const { return activeEntryId_; }
  const std::set<Tsid>& ancestorIds() const { return ancestorIds_; }
  bool isActive(Tsid id) const { return activeEntryId_ == id; }
  bool isInside(Tsid id) const { return ancestorIds_.count(id) > 0; }
  friend bool operator==(const ActiveEntryPath&, const ActiveEntryPath&) = default;

 private:
  std::optional<Tsid> activeEntryId_;
  std::set<Tsid> ancestorIds_;
};

struct NavigationBarConverter {
  static NavigationBarDto convertToDto(const NavigationContent::Tree& tree, const IconMap& icons, const NavigationBar& bar);
};

}  // namespace veltra::apps_builder
