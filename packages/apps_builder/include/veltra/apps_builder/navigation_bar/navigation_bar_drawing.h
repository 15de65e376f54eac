#pragma once
// The navigation bar as a built app shows it, drawn only in the editor's device preview: the device and its screen,
// the page at 1/1.85 with the bar where its type puts it, the tiles as pure geometry with their hit test (pointer
// positions map back through the same scale), and the icons decoded safely (SVG text without outside references, a
// pixel cap on every picture).

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "veltra/apps_builder/navigation_bar/navigation_models.h"
#include "veltra/apps_builder/screens/screen_preview_layout.h"
#include "veltra/core/shared/theme/color_schemes.h"

typedef struct _cairo cairo_t;

namespace veltra::apps_builder {

inline constexpr double kPreviewPageScale = 1.85;
inline constexpr double kDeviceRatio = 0.715;
inline constexpr double kBarExtendedWidth = 320;
inline constexpr double kBarCollapsedWidth = 82;
inline constexpr double kHorizontalBarHeight = 80;
inline constexpr double kTileHeight = 48;
// The largest picture an icon may decode to.
inline constexpr std::int64_t kIconPixelCap = 4096LL * 4096LL;

struct DeviceGeometry {
  PreviewRect device;
  PreviewRect screen;
  bool upright = true;
};
// The device sized from the width the section is given, centred in it: size (width - 160) x 0.2.
DeviceGeometry devicePreviewGeometry(double availableWidth, bool upright);

// The device as the preview area `areaWidth` wide draws it: sized from the dashboard's width, centred in the area,
// 8 below its top.
DeviceGeometry previewDeviceIn(double dashboardWidth, double areaWidth, bool upright);
// The point of the preview area over a point of the previewed page (page units).
std::pair<double, double> previewPointOf(const DeviceGeometry& device, double pageX, double pageY);

enum class BarTileKind { entry, submenu, menuButton, logout, connectivity, drawerClose, drawerBack, listClose, listBack };

struct BarTile {
  BarTileKind kind = BarTileKind::entry;
  std::optional<Tsid> id;
  std::string title;
  std::optional<EntryIconDto> icon;
  int level = 0;
  bool open = false;      // a submenu shown with its children
  bool selected = false;  // the bottom bar's chosen destination
  bool active = false;    // a vertical bar's entry of the current route
  bool inList = false;    // a row of the bottom bar's list of a submenu
  bool hovered = false;   // a vertical bar's tile under the pointer
  PreviewRect rect;
};

inline constexpr double kDrawerWidth = 559;
inline constexpr double kListRowHeight = 72;

// What the bar keeps between drawings: open submenus, its width (the top bar: its drawer open), the bottom bar's
// destination, and the submenus the top bar's drawer walked into, the current one last.
struct BarViewState {
  bool extended = false;
  std::set<Tsid> open;
  int bottomIndex = 0;
  std::vector<Tsid> drawerPath;
  // The bottom bar's list of the chosen submenu: closed by its cross, and the submenus walked into below it.
  bool listClosed = false;
  std::vector<Tsid> listPath;
  // A vertical bar: hidden on another module's request (0 wide), how far its entries are scrolled (page units), and
  // the tile under the pointer.
  bool hidden = false;
  double scroll = 0;
  std::optional<BarTileKind> hoveredKind;
  std::optional<Tsid> hoveredId;
  friend bool operator==(const BarViewState&, const BarViewState&) = default;
};

// An open submenu of a vertical bar with its children, on a ground lighter by `step` than the highlight colour.
struct BarExpansion {
  PreviewRect rect;
  int step = 1;
};

struct BarPage {
  PreviewRect bar;
  PreviewRect body;
  std::vector<BarTile> tiles;
  std::vector<BarExpansion> expansions;  // outer ones first
  PreviewRect logo;
  PreviewRect drawer;  // empty while the top bar's drawer is closed
  PreviewRect list;    // the bottom bar's list above it, empty while none shows
  std::string listTitle;
  // A vertical bar's entries: the area between the header and the footer they scroll in, and their whole height.
  PreviewRect entriesArea;
  double entriesHeight = 0;
};

// The texts the bars draw.
struct BarLabels {
  std::string goBackTo = "Go back to";
  std::string navigationBar = "Navigation Bar";
  std::string logout = "Logout";
  std::string connected = "Connected access";
  std::string disconnected = "Disconnected access";
  bool online = true;
};

// The page of the given size (in page units, 1.85 times the screen) for the bar. A vertical bar marks the entry of
// the current route (`routeNames`, innermost first) as active, found through `entryRoutes`.
BarPage layoutBarPage(const NavigationBarDto& bar, double width, double height, const BarViewState& state,
                      const BarLabels& labels = {}, const EntryRoutes& entryRoutes = noEntryRoutes(),
                      const std::vector<std::string>& routeNames = {});
// The state with every submenu above the active entry open, as a vertical bar starts or as it is given a path that
// newly holds the active entry; the user's own opening and closing stay otherwise.
BarViewState openedOnPath(const BarViewState& state, const ActiveEntryPath& path);
// The bottom bar's destination kept inside the root list.
int clampedBottomIndex(int index, std::size_t rootCount);
// The tile under a page point, or none. A vertical bar's entries are reached only inside the area they scroll in.
const BarTile* tileAt(const BarPage& page, double x, double y);
// A vertical bar's entries scrolled by `dy` page units, kept between their top and their end.
BarViewState scrolledBy(const BarViewState& state, const BarPage& page, double dy);
// The tile of a vertical bar under the pointer at a page point (none off every tile).
BarViewState hoveredAt(const BarViewState& state, const BarPage& page, double x, double y);
// What a tap on the tile does to the bar's own state; entries never navigate in the preview.
BarViewState tapped(const BarViewState& state, const BarTile& tile, const NavigationBarDto& bar);
// A press on the page beside a vertical bar of the collapsed behaviour, while its menu button has widened it, narrows
// it again; any other press beside a bar changes nothing.
BarViewState pressedBesideTheBar(const BarViewState& state, const BarPage& page, const NavigationBarDto& bar, double x,
                                 double y);
// A vertical bar given another behaviour starts again at that behaviour's width; the user's widening is forgotten.
BarViewState withBehaviourOf(const BarViewState& state, const NavigationBarDto& before, const NavigationBarDto& now);
// The bar's missing colours from the scheme: surface, on-surface, inverse primary, primary.
NavigationBarDto withSchemeColors(const NavigationBarDto& bar);

// The colour scheme a bar's sheets are drawn in: its background colour for the surface, its text colour for text on
// it, its focused background for the inverse primary and its focused text for the tertiary colour, where set.
core::ColorScheme navigationBarScheme(const core::ColorScheme& base, const NavigationBarConfigurations& confs);

// Why an icon cannot be shown, or none when it can.
std::optional<std::string> iconProblem(const EntryIconDto& icon);

// Draws the icon fitted into the square at (x, y); one that cannot be shown as a crossed-out picture in `color`.
void paintEntryIcon(cairo_t* cr, const std::optional<EntryIconDto>& icon, double x, double y, double size,
                    const Color& color);

// Draws the device, its screen and the page scaled into it.
void paintDevicePreview(cairo_t* cr, const DeviceGeometry& device, const NavigationBarDto& bar, const BarViewState& state,
                        const BarLabels& labels = {}, const EntryRoutes& entryRoutes = noEntryRoutes(),
                        const std::vector<std::string>& routeNames = {});

}  // namespace veltra::apps_builder
