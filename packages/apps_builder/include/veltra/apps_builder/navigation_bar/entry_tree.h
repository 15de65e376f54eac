#pragma once
// What the entry dashboard and the entry form show, as plain values: the root entries a search leaves, the rows of
// the entry tree with their depth while submenus are unfolded, the name's validation, and the icon grid's cells.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "veltra/apps_builder/navigation_bar/navigation_models.h"
#include "veltra/core/shared/models/artifact_models.h"
#include "veltra/platform/async/async.h"

namespace veltra::platform::locator {
class Locator;
}

namespace veltra::apps_builder {

struct AppsBuilderLocalizations;

// The dashboard shows the preview beside the tree from this width on.
inline constexpr double kDashboardPreviewMinWidth = 800;
inline constexpr int kIconGridColumns = 6;
inline constexpr double kIconGridHeight = 200;

// The root entries under the bar; a search keeps those whose title contains it (letter case counts, not trimmed).
std::vector<NavigationEntry> shownRootEntries(const NavigationContent::Tree& tree, Tsid barId,
                                              const std::string& search);

struct EntryTreeRow {
  NavigationEntry entry;
  int depth = 1;  // 1 for a root entry
  bool submenu = false;
  bool unfolded = false;
};
// The tiles from top to bottom: each root, then, while it is an unfolded submenu, its children one level deeper.
// An entry never shows children; a cycle stops where it comes back.
std::vector<EntryTreeRow> entryTreeRows(const NavigationContent::Tree& tree, const std::vector<NavigationEntry>& roots,
                                        const std::set<Tsid>& unfolded);
// Whether the tree lists at least one child under the entry.
bool hasChildren(const NavigationContent::Tree& tree, Tsid id);

// The name field's error: empty, or longer than 40 UTF-16 code units; none when valid.
std::optional<std::string> entryNameError(const std::string& name, const AppsBuilderLocalizations& texts);
// The dashboard header's title for the bar's placement.
const std::string& dashboardTitle(NavigationBarType type, const AppsBuilderLocalizations& texts);

// The cell under (x, y) of a grid `width` wide with square cells, six a row, or none past the last icon.
std::optional<std::size_t> iconGridIndexAt(double x, double y, double width, std::size_t count);
// The grid's height for `count` icons.
double iconGridContentHeight(double width, std::size_t count);

// A document an entry may open: an offered document instance or form with its coordinate.
struct NavigationDocument {
  core::ArtifactMetadata metadata;
  persistence::ArtifactCoordinateDto coordinate;
};
// The offered artifacts of the document module, in the offered order (by name), whose coordinate is a free or form
// instance.
platform::async::Future<std::vector<NavigationDocument>> loadNavigationDocuments(platform::locator::Locator* locator);

// What a tap on a kind card does: the tapped kind, or none when it was the highlighted one.
std::optional<ActionType> tappedKind(std::optional<ActionType> highlighted, ActionType tapped);

}  // namespace veltra::apps_builder
