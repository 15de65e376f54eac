// The timeline's side column in a real window: buttons follow the selection, the zoom field keeps digits only and
// sends what it shows, magnify and reduce step by ten points.

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <vector>

#include "ui_waits.h"
#include "annotate_video_cut/widgets/annotations_timeline/timeline_gtk.h"
#include "annotate_video_cut/widgets/annotations_timeline/timeline_settings_view.h"
#include "veltra/platform/async/async.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/testing/menu_style_checks.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::match_analysis::annotate {
namespace {

namespace uit = match_analysis::testing::ui;

TEST(TimelineSettingsViewTest, TheZoomFieldTakesDigitsOnlyAndTheButtonsFollowTheSelection) {
  uit::initToolkit();
  platform::async::Loop loop;
  loop.attach();
  {
    platform::async::Loop::Scope scope{loop};
    std::vector<double> zooms;
    std::vector<TimelineViewModeChoice> modes;
    int groups = 0, removals = 0, outside = 0, fits = 0;
    TimelineSettingsView::Callbacks callbacks;
    callbacks.zoom = [&](double z) { zooms.push_back(z); };
    callbacks.viewMode = [&](TimelineViewModeChoice m) { modes.push_back(m); };
    callbacks.group = [&] { ++groups; };
    callbacks.removeSelected = [&] { ++removals; };
    callbacks.removeOutsideCut = [&] { ++outside; };
    callbacks.fitCut = [&] { ++fits; };
    Gtk::Window window;
    TimelineSettingsView view(TimelineTheme::dark(), false, 1.0, callbacks);
    window.set_default_size(400, 400);
    window.add(view);
    window.show_all();
    ASSERT_TRUE(uit::iterateUntil([&] { return view.get_allocated_height() > 100; }, 20000));

    EXPECT_FALSE(view.groupButton().get_sensitive());
    EXPECT_FALSE(view.removeButton().get_sensitive());
    EXPECT_EQ(view.groupButton().get_tooltip_text(), "Group selected annotations");
    // Each side button a square of the side button size, one under the other.
    for (Gtk::Button* b : {&view.groupButton(), &view.removeButton(), &view.settingsButton(), &view.fitButton()}) {
      EXPECT_EQ(b->get_allocated_width(), 26) << b->get_tooltip_text();
      EXPECT_EQ(b->get_allocated_height(), 26) << b->get_tooltip_text();
    }
    // Too low for its buttons, the column scrolls instead of asking for more height.
    int minimum = 0, natural = 0;
    view.get_preferred_height(minimum, natural);
    EXPECT_LT(minimum, 26 * 2);
    // A disabled button's icon is the secondary text colour at half strength, not the primary one dimmed.
    {
      auto* icon = dynamic_cast<Gtk::Label*>(view.groupButton().get_child());
      ASSERT_NE(icon, nullptr);
      auto theme = TimelineTheme::dark();
      Gdk::RGBA shown = icon->get_style_context()->get_color(Gtk::STATE_FLAG_INSENSITIVE);
      Gdk::RGBA expected = timelineRgba(platform::scene::withAlpha(theme.textSecondary, 0.5));
      EXPECT_NEAR(shown.get_red(), expected.get_red(), 1e-3);
      EXPECT_NEAR(shown.get_green(), expected.get_green(), 1e-3);
      EXPECT_NEAR(shown.get_blue(), expected.get_blue(), 1e-3);
      EXPECT_NEAR(shown.get_alpha(), 0.5, 0.01);
      Gdk::RGBA enabled = icon->get_style_context()->get_color(Gtk::STATE_FLAG_NORMAL);
      EXPECT_NEAR(enabled.get_red(), timelineRgba(theme.textPrimary).get_red(), 1e-3);
    }
    // The rows pager is set a pixel under the ruler's size (9.5 on desktops).
    {
      PangoAttrIterator* it = pango_attr_list_get_iterator(gtk_label_get_attributes(const_cast<GtkLabel*>(view.pager().gobj())));
      auto* size = reinterpret_cast<PangoAttrSize*>(pango_attr_iterator_get(it, PANGO_ATTR_ABSOLUTE_SIZE));
      ASSERT_NE(size, nullptr);
      EXPECT_EQ(size->size, static_cast<int>(8.5 * PANGO_SCALE));
      pango_attr_iterator_destroy(it);
    }
    view.setSelection(true, true, false);
    uit::click(view.groupButton());
    uit::click(view.removeButton());
    uit::click(view.fitButton());
    EXPECT_EQ(groups, 1);
    EXPECT_EQ(removals, 1);
    EXPECT_EQ(fits, 1);
    EXPECT_FALSE(view.viewSelectedChoice().get_sensitive());

    // Under the editor's dark theme the menu is a dark menu in the theme's menu style.
    core::testing::ScreenThemeForTest screenTheme;
    core::applyAltTheme(GTK_WIDGET(window.gobj()));
    // As the installed theme does for a pop-over anchored on a dark page.
    core::applyAltTheme(GTK_WIDGET(view.menu().gobj()));
    uit::click(view.settingsButton());
    ASSERT_TRUE(uit::iterateUntil([&] { return view.menu().get_visible() && view.zoomEntry().get_mapped(); }, 20000));
    auto* entries = dynamic_cast<Gtk::Container*>(view.menu().get_child());
    ASSERT_NE(entries, nullptr);
    core::testing::expectMenuStyle(view.menu(), *entries->get_children().front(),
                                   core::menuStyle(core::ThemeContext(core::altTheme())), "ma-timeline-settings");
    EXPECT_EQ(view.zoomEntry().get_text(), "100 %");
    ASSERT_TRUE(uit::snapshot(window, "timeline_settings_menu.png"));
    uit::activate(window);
    view.zoomEntry().grab_focus();
    view.zoomEntry().delete_text(0, -1);
    for (guint key : {GDK_KEY_1, GDK_KEY_a, GDK_KEY_5, GDK_KEY_0}) {
      view.zoomEntry().set_position(static_cast<int>(view.zoomEntry().get_text().size()) - 2);
      uit::pressKey(window, key);
    }
    EXPECT_EQ(view.zoomEntry().get_text(), "150 %");
    ASSERT_FALSE(zooms.empty());
    EXPECT_DOUBLE_EQ(zooms.back(), 1.5);
    // Typed inside the number, a refused letter leaves the caret where it was typed, so the next digit goes there.
    view.zoomEntry().set_position(1);
    uit::pressKey(window, GDK_KEY_a);
    EXPECT_EQ(view.zoomEntry().get_text(), "150 %");
    EXPECT_EQ(view.zoomEntry().get_position(), 1);
    uit::pressKey(window, GDK_KEY_2);
    EXPECT_EQ(view.zoomEntry().get_text(), "1250 %");
    EXPECT_DOUBLE_EQ(zooms.back(), 12.5);
    view.zoomEntry().set_text("150 %");
    EXPECT_DOUBLE_EQ(zooms.back(), 1.5);

    // The menu resizes with its text: click once it stands still.
    auto still = [&](Gtk::Widget& w) {
      uit::waitUntilStill(w, window, [] { return gtk_events_pending() && gtk_main_iteration_do(FALSE); });
    };
    still(view.magnifyButton());
    uit::click(view.magnifyButton());
    EXPECT_DOUBLE_EQ(zooms.back(), 1.6);
    view.setZoomConfigured(0.05);
    EXPECT_EQ(view.zoomEntry().get_text(), "5 %");
    std::size_t sent = zooms.size();
    still(view.reduceButton());
    uit::click(view.reduceButton());
    ASSERT_EQ(zooms.size(), sent + 1);
    EXPECT_DOUBLE_EQ(zooms.back(), -0.05);

    view.setSelection(false, true, true);
    still(view.viewSelectedChoice());
    uit::click(view.viewSelectedChoice());
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_EQ(modes[0], TimelineViewModeChoice::selectedAnnotations);
    view.setViewMode(TimelineViewModeChoice::all);
    EXPECT_EQ(modes.size(), 1u);  // a mode from the editor is not sent back

    still(view.removeOutsideButton());
    uit::click(view.removeOutsideButton());
    EXPECT_EQ(outside, 1);
    window.hide();
  }
  loop.detach();
}

}  // namespace
}  // namespace veltra::match_analysis::annotate
