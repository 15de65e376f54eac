// The gallery page under a real display: every section is there and its picture is not blank.

#include <gtest/gtest.h>

#include <filesystem>

#include "gallery_page.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::ui_gallery {
namespace {

namespace ut = platform::ui::testing;

TEST(GalleryTest, ThePageShowsEverySectionAndItsScreenshotIsNotBlank) {
  ut::initToolkit();
  core::installTheme(gdk_screen_get_default());
  core::setAssetsRoot(VELTRA_SOURCE_ASSETS_DIR);
  GalleryWindow window;
  window.show_all();
  ASSERT_TRUE(ut::iterateUntil([&] { return window.get_allocated_width() >= 1000; }));
  ut::iterateUntil([] { return false; }, 300);
  EXPECT_EQ(window.sections(), (std::vector<std::string>{"Buttons", "Keyboard shortcuts", "Snack bars",
                                                         "Dialogs and side sheets", "Tooltips", "Search fields", "Number fields",
                                                         "Icons",
                                                         "Lists", "Filters", "Small views",
                                                         "Progress and drawer", "Connectivity and language", "Screens",
                                                         "Colour pickers", "Eyedropper", "Date-range picker", "Split view",
                                                         "Expandable actions, editable name, associated items",
                                                         "Pieces of module screens"}));
  auto path = std::filesystem::temp_directory_path() / "veltra-ui-gallery.png";
  ASSERT_TRUE(window.snapshotPage(path.string()));
  auto stats = ut::imageStats(path.string());
  EXPECT_GE(stats.width, 1000);
  EXPECT_GT(stats.height, 600);
  // Text, coloured snack bars and buttons: many colours and a good share of drawn pixels.
  EXPECT_GT(stats.distinctColours, 50);
  EXPECT_GT(stats.nonBackgroundShare, 0.05);
  window.hide();
}

}  // namespace
}  // namespace veltra::ui_gallery
