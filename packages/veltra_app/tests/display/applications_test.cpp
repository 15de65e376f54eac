// The applications grid in a window: a tile per application, in the order given, the heading only with tiles.

#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <filesystem>

#include "routes/rail_entries.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/platform/ui/testing.h"
#include "widgets/applications.h"

namespace veltra::app {
namespace {

namespace ui = platform::ui::testing;
using core::NavigationRailEntry;
using core::NavigationRailEntryType;

NavigationRailEntry tile(std::string id, std::string route, NavigationRailEntryType type, std::string title) {
  NavigationRailEntry e;
  e.id = std::move(id);
  e.routeName = std::move(route);
  e.type = type;
  e.title = title;
  e.description = title + " keeps the club's work in one place.";
  e.label = title;
  e.image = core::AssetImage{"assets/icons/icon.png", std::nullopt};
  return e;
}

TEST(ApplicationsGrid, TilesForApplicationsOnlyAndATapOpensTheRoute) {
  ui::initToolkit();
  core::installTheme(gdk_screen_get_default());
  core::setAssetsRoot(VELTRA_STAGE_DATA_DIR);
  std::vector<NavigationRailEntry> entries{
      tile("applications", kApplicationsRouteName, NavigationRailEntryType::menu, "Applications"),
      tile("dossierManager", "dossier-dossier", NavigationRailEntryType::application, "Dossier"),
      tile("matchAnalysis", "match_analysis-match-analysis", NavigationRailEntryType::both, "Match Analysis"),
      tile("tagsManager", "tags-tags", NavigationRailEntryType::menu, "Tags")};
  std::vector<std::string> opened;
  Gtk::Window window;
  window.set_default_size(1280, 720);
  auto* grid = Gtk::make_managed<ApplicationsWidget>(entries, "Applications", [&](const std::string& r) { opened.push_back(r); });
  window.add(*grid);
  window.show_all();
  ui::iterateUntil([] { return false; }, 200);
  EXPECT_TRUE(grid->headingShown());
  EXPECT_EQ(grid->tileRoutes(), (std::vector<std::string>{"dossier-dossier", "match_analysis-match-analysis"}));
  ASSERT_NE(grid->preview("match_analysis-match-analysis"), nullptr);
  EXPECT_EQ(grid->preview("match_analysis-match-analysis")->get_name(), "app_card_match_analysis-match-analysis");
  EXPECT_EQ(grid->preview("tags-tags"), nullptr);
  EXPECT_EQ(grid->preview("dossier-dossier")->get_allocated_width(), kApplicationTileWidth);
  EXPECT_EQ(grid->preview("dossier-dossier")->get_allocated_height(), kApplicationPreviewHeight);
  // Side by side in a wide window, at least 50 apart (the flow box spreads a row's spare pixels).
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  grid->preview("dossier-dossier")->translate_coordinates(*grid, 0, 0, x1, y1);
  grid->preview("match_analysis-match-analysis")->translate_coordinates(*grid, 0, 0, x2, y2);
  EXPECT_EQ(y1, y2);
  EXPECT_GE(x2 - x1, kApplicationTileWidth + 50);
  EXPECT_LT(x2 - x1, 2 * kApplicationTileWidth);
  std::string dir = std::string(VELTRA_SOURCE_DIR) + "/build/test/app-screens";
  std::filesystem::create_directories(dir);
  std::string path = dir + "/6-applications-grid.png";
  ASSERT_TRUE(ui::snapshot(window, path));
  EXPECT_GT(ui::imageStats(path).distinctColours, 16);
  {
    // The card is filled in the surface-container colour, beside the picture in its middle.
    int px = 0, py = 0;
    grid->preview("dossier-dossier")->translate_coordinates(window, 0, 0, px, py);
    ui::PngPixels pixels(path);
    ASSERT_TRUE(pixels.ok());
    const core::Color fill = core::mainTheme().colorScheme.surfaceContainer;
    EXPECT_EQ(pixels.at(px + 40, py + kApplicationPreviewHeight / 2), fill.value & 0xFFFFFFu);
  }
  ui::click(*grid->preview("match_analysis-match-analysis"));
  EXPECT_EQ(opened, std::vector<std::string>{"match_analysis-match-analysis"});

  // Without an application the screen stays empty.
  window.remove();
  auto* empty = Gtk::make_managed<ApplicationsWidget>(std::vector<NavigationRailEntry>{entries[0], entries[3]}, "Applications",
                                                      [&](const std::string& r) { opened.push_back(r); });
  window.add(*empty);
  window.show_all();
  ui::drain();
  EXPECT_FALSE(empty->headingShown());
  EXPECT_TRUE(empty->tileRoutes().empty());
  window.hide();
  ui::drain();
}

}  // namespace
}  // namespace veltra::app
