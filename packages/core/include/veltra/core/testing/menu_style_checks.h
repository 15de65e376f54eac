#pragma once
// For display tests of screens that pop up menus: whether an open menu stands on a menu style's fill, with its
// padding above and below and none at the sides, its first entry readable on it and no frame around it.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/widget.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::core::testing {

// The application's style sheets on the screen for as long as it lives, for a test whose process goes on to run
// others that expect the toolkit's own styles.
class ScreenThemeForTest {
 public:
  ScreenThemeForTest() : theme_(makeThemeProvider()), widgets_(makeSharedWidgetsThemeProvider()) {
    for (auto* provider : {theme_.provider, widgets_.provider})
      gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  ~ScreenThemeForTest() {
    for (auto* provider : {theme_.provider, widgets_.provider})
      gtk_style_context_remove_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider));
  }
  ScreenThemeForTest(const ScreenThemeForTest&) = delete;
  ScreenThemeForTest& operator=(const ScreenThemeForTest&) = delete;

 private:
  ThemeProvider theme_;
  ThemeProvider widgets_;
};

// A picture of the widget once the toolkit has laid it out. A pop-over whose layout is still pending draws nothing
// (the toolkit says so in a warning): its window is laid out again and it is drawn again.
inline bool snapshotLaidOut(Gtk::Widget& widget, const std::string& pngPath) {
  namespace ut = platform::ui::testing;
  for (int attempt = 0; attempt < 50; ++attempt) {
    bool pending = false;
    const guint handler = g_log_set_handler(
        "Gtk", G_LOG_LEVEL_CRITICAL,
        [](const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer into) {
          if (std::string_view(message).find("alloc_needed") != std::string_view::npos) {
            *static_cast<bool*>(into) = true;
          } else {
            g_log_default_handler(domain, level, message, nullptr);
          }
        },
        &pending);
    const bool written = ut::snapshot(widget, pngPath);
    g_log_remove_handler("Gtk", handler);
    if (!written) return false;
    if (!pending) return true;
    // The window lays its pop-overs out when it lays itself out.
    gtk_widget_queue_resize(gtk_widget_get_toplevel(widget.gobj()));
    ut::iterateFrames(widget, 1);
  }
  return false;
}

// `menu` is the open pop-up (a pop-over or a context menu), `firstEntry` its top entry; `name` tells the cases apart
// in failures and names the snapshot. The fill is read in the middle of the padding above that entry, where a
// toolkit fill or a missing padding shows.
inline void expectMenuStyle(Gtk::Widget& menu, Gtk::Widget& firstEntry, const MenuStyle& expected,
                            const std::string& name) {
  namespace ut = platform::ui::testing;
  SCOPED_TRACE("menu " + name);
  // Styles and layout of a pop-up that just opened settle over its first frames.
  ut::iterateFrames(menu);
  ASSERT_TRUE(menu.get_mapped()) << "the menu closed before it was looked at";
  auto style = menu.get_style_context();
  const Gtk::Border padding = style->get_padding(style->get_state());
  EXPECT_EQ(padding.get_top(), expected.padding.top);
  EXPECT_EQ(padding.get_bottom(), expected.padding.bottom);
  EXPECT_EQ(padding.get_left(), 0);
  EXPECT_EQ(padding.get_right(), 0);
  const auto png = (std::filesystem::temp_directory_path() / ("veltra-menu-style-" + name + ".png")).string();
  ASSERT_TRUE(snapshotLaidOut(menu, png));
  ut::PngPixels pixels(png);
  int x = 0, y = 0;
  ASSERT_TRUE(firstEntry.translate_coordinates(menu, 0, 0, x, y));
  const Color fill = expected.background;
  const std::uint32_t rgb = std::uint32_t{fill.red()} << 16 | std::uint32_t{fill.green()} << 8 | fill.blue();
  const int column = x + firstEntry.get_allocated_width() / 2;
  EXPECT_EQ(pixels.at(column, y - int(expected.padding.top) / 2), rgb);
  // The first entry reads on the fill: its most contrasting colour against it, as a text's strokes give it.
  double contrast = 1;
  for (int row = y; row < y + firstEntry.get_allocated_height(); ++row)
    for (int col = x; col < x + firstEntry.get_allocated_width(); ++col)
      contrast = std::max(contrast, ut::contrastRatio(pixels.at(col, row), rgb));
  EXPECT_GE(contrast, 4.5) << "the first entry on the menu's fill";
  // The menu has no frame of the toolkit's around its fill (a grey ring on a light page, a light one on a dark
  // page): the style names none, so a frame it keeps on any side is in the fill's own colour.
  const Gtk::Border border = style->get_border(style->get_state());
  auto channel = [](double c) { return static_cast<std::uint32_t>(std::lround(c * 255)); };
  const std::pair<int, const char*> sides[] = {{border.get_top(), "border-top-color"},
                                               {border.get_bottom(), "border-bottom-color"},
                                               {border.get_left(), "border-left-color"},
                                               {border.get_right(), "border-right-color"}};
  std::string framed;
  for (const auto& [width, property] : sides) {
    if (width <= 0) continue;
    GdkRGBA* frame = nullptr;
    gtk_style_context_get(style->gobj(), GtkStateFlags(style->get_state()), property, &frame, nullptr);
    if (!frame) continue;
    const std::uint32_t colour = channel(frame->red) << 16 | channel(frame->green) << 8 | channel(frame->blue);
    // A see-through frame shows the fill painted beneath it.
    if (channel(frame->alpha) > 0 && colour != rgb) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "#%06X", static_cast<unsigned>(colour));
      framed += std::string(framed.empty() ? "" : ", ") + property + " " + hex;
    }
    gdk_rgba_free(frame);
  }
  EXPECT_EQ(framed, "") << "a frame around the menu's fill";
}

}  // namespace veltra::core::testing
