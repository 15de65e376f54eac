// The gallery page under a real display: every section is there and its picture is not blank.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "gallery_page.h"
#include "veltra/match_analysis/annotate_video_cut/annotation_samples.h"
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
                                                         "Pieces of module screens", "Annotation shapes"}));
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

Gtk::Widget* named(Gtk::Widget& root, const std::string& name) {
  if (root.get_name() == name) return &root;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (auto* child : container->get_children()) {
      if (auto* found = named(*child, name)) return found;
    }
  }
  return nullptr;
}

// A sample drawn over black; its pixels as 0xRRGGBB.
std::vector<std::uint32_t> sampleOf(persistence::AnnotationType type, bool editing, bool* drawn = nullptr) {
  constexpr int w = 240, h = 135;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(s);
  bool ok = match_analysis::drawAnnotationSample(cr, type, w, h, editing);
  if (drawn) *drawn = ok;
  cairo_destroy(cr);
  cairo_surface_flush(s);
  std::vector<std::uint32_t> pixels;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint32_t v;
      std::memcpy(&v, cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) + x * 4, 4);
      pixels.push_back(v & 0xFFFFFF);
    }
  }
  cairo_surface_destroy(s);
  return pixels;
}

TEST(GalleryTest, EveryAnnotationKindIsOnThePageAndDrawnIdleAndWithItsHandles) {
  ut::initToolkit();
  core::installTheme(gdk_screen_get_default());
  core::setAssetsRoot(VELTRA_SOURCE_ASSETS_DIR);
  GalleryWindow window;
  window.show_all();
  ASSERT_TRUE(ut::iterateUntil([&] { return window.get_allocated_width() >= 1000; }));
  auto kinds = match_analysis::annotationSampleKinds();
  EXPECT_EQ(kinds.size(), 13u) << "every kind but the pause";
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.title);
    for (const char* mode : {"idle_", "editing_"}) {
      auto* view = named(window, std::string("annotation_sample_") + mode + std::to_string(static_cast<int>(kind.type)));
      ASSERT_NE(view, nullptr) << mode;
      EXPECT_GE(view->get_allocated_width(), 240) << mode;
    }
    bool drawn = false;
    auto idle = sampleOf(kind.type, false, &drawn);
    auto editing = sampleOf(kind.type, true);
    EXPECT_TRUE(drawn);
    auto count = [](const std::vector<std::uint32_t>& p, const std::function<bool(std::size_t)>& f) {
      std::size_t n = 0;
      for (std::size_t i = 0; i < p.size(); ++i) n += f(i);
      return n;
    };
    // The shape covers a visible part of its box, and edit mode adds what idle does not show.
    EXPECT_GT(count(idle, [&](std::size_t i) { return idle[i] != 0; }), idle.size() / 200);
    EXPECT_GT(count(idle, [&](std::size_t i) { return editing[i] != idle[i]; }), 20u);
  }
  bool drawn = true;
  sampleOf(persistence::AnnotationType::pause, false, &drawn);
  EXPECT_FALSE(drawn) << "a pause draws nothing";
  window.hide();
}

}  // namespace
}  // namespace veltra::ui_gallery
