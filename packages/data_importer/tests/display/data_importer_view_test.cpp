// The module's page as the route builds it, shown in a window under the application's theme.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/label.h>
#include <gtkmm/main.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include "data_importer_view.h"
#include "support/fake_app_configurations.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/data_importer/data_importer.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/router/router.h"
#include "veltra/platform/ui/cut_theme.h"

namespace veltra::data_importer {
namespace {

using core::Locale;

struct DataImporterViewTest : ::testing::Test {
  static void SetUpTestSuite() {
    gtk_init(nullptr, nullptr);
    platform::ui::testing::useCutTheme();
    Gtk::Main::init_gtkmm_internals();
    core::installTheme(gdk_screen_get_default());
  }

  template <class Pred>
  static bool iterateUntil(Pred pred) {
    for (int i = 0; i < 100000 && !pred(); ++i) gtk_main_iteration_do(FALSE);
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    return pred();
  }
};

TEST_F(DataImporterViewTest, ThePageShowsOnlyTheLocalisedTitleInTheSmallHeadlineWith24PixelsAround) {
  auto configurations = std::make_shared<testing::FakeAppConfigurations>();
  configurations->setLocale(Locale("pt", "PT"));
  platform::locator::Locator locator;
  locator.registerSingleton<core::AppConfigurations>(configurations);
  registerPackage(locator);
  auto router = platform::router::Router::create(*locator.get<platform::router::RouteList>());

  {
    Gtk::Window window;
    window.set_default_size(800, 600);
    Gtk::Widget* page = router->match(router->namedLocation(kRouteName)).buildPage();
    ASSERT_NE(page, nullptr);
    auto* view = dynamic_cast<DataImporterView*>(page);
    ASSERT_NE(view, nullptr);
    window.add(*page);
    window.show_all();
    ASSERT_TRUE(iterateUntil([&] { return view->get_allocated_width() > 100; }));

    auto children = view->get_children();
    ASSERT_EQ(children.size(), 1u);
    auto* title = dynamic_cast<Gtk::Label*>(children[0]);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->get_text(), "Importador de Dados");
    EXPECT_TRUE(title->get_visible());

    EXPECT_EQ(title->get_margin_start(), 24);
    EXPECT_EQ(title->get_margin_end(), 24);
    EXPECT_EQ(title->get_margin_top(), 24);
    EXPECT_EQ(title->get_margin_bottom(), 24);
    // Where the toolkit placed it: 24 pixels in from the page's top-left corner.
    Gtk::Allocation pageArea = view->get_allocation();
    Gtk::Allocation titleArea = title->get_allocation();
    EXPECT_EQ(titleArea.get_x() - pageArea.get_x(), 24);
    EXPECT_EQ(titleArea.get_y() - pageArea.get_y(), 24);
    EXPECT_GE(pageArea.get_width(), titleArea.get_width() + 48);

    // The theme's small headline: Montserrat at 24 pixels (which the toolkit reports in points, at 96 pixels to
    // the inch), regular weight.
    auto style = title->get_style_context();
    EXPECT_TRUE(style->has_class("headline-small"));
    PangoFontDescription* font = nullptr;
    gtk_style_context_get(style->gobj(), gtk_style_context_get_state(style->gobj()), "font", &font, nullptr);
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(pango_font_description_get_family(font), "Montserrat");
    EXPECT_FALSE(pango_font_description_get_size_is_absolute(font));
    EXPECT_EQ(pango_font_description_get_size(font), 24 * PANGO_SCALE * 72 / 96);
    EXPECT_EQ(pango_font_description_get_weight(font), PANGO_WEIGHT_NORMAL);
    pango_font_description_free(font);

    // A change of language while the page is shown retitles it.
    configurations->setLocale(Locale("en", "GB"));
    EXPECT_EQ(title->get_text(), "Data Importer");
    EXPECT_EQ(configurations->listenerCount(), 1u);
  }
  // Gone with its window, the page no longer listens.
  EXPECT_EQ(configurations->listenerCount(), 0u);
}

}  // namespace
}  // namespace veltra::data_importer
