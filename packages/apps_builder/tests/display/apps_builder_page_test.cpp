// The module's own page, as the registration makes it for the rail's entry: its buttons lead to the two editors
// through the window's router, and each route they name is one the registration has put on that router.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <filesystem>

#include "veltra/apps_builder/apps_builder.h"
#include "veltra/apps_builder/apps_builder_view.h"
#include "veltra/apps_builder/navigation_bar/navigation_bar_view.h"
#include "veltra/apps_builder/testing/apps_builder_test_window.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/router/router.h"
#include "veltra/tags/testing/screen_test_window.h"

namespace veltra::apps_builder {
namespace {

using tags::testing::keyed;

class AppsBuilderPageTest : public tags::testing::ScreenTestWindow<testing::AppsBuilderTestWindow> {
 protected:
  AppsBuilderPageTest() {
    // As the window's locator is: every module adds a route list of its own.
    module.setAllowMultipleUnnamed(true);
    registerPackage(module);
    platform::router::RouteList all;
    for (const auto& list : module.getAll<platform::router::RouteList>()) all.insert(all.end(), list->begin(), list->end());
    router = platform::router::Router::create(std::move(all));
    module.registerSingleton<platform::router::Router>(router);
  }
  std::string shownRouteName() const {
    return router->current() && router->current()->matched() ? router->current()->route().name.value_or("") : std::string();
  }
  void openModulePage() {
    bool moved = false;
    router->goNamed(kAppsBuilderRouteName).then([&moved](bool m) { moved = m; }).ignore();
    ASSERT_TRUE(until([&] { return moved; }));
    ASSERT_EQ(shownRouteName(), kAppsBuilderRouteName);
  }

  platform::locator::Locator module;
  std::shared_ptr<platform::router::Router> router;
};

TEST_F(AppsBuilderPageTest, EachEditorIsReachedFromTheModulePage) {
  openModulePage();
  auto* page = router->current()->buildPage();
  show(page);
  ASSERT_NE(dynamic_cast<AppsBuilderView*>(page), nullptr) << "the module's route shows its page view";
  EXPECT_TRUE(platform::ui::testing::showsText(*page, "Apps Builder"));
  {
    std::string dir = std::string(VELTRA_SOURCE_DIR) + "/build/test/apps-builder-screens";
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(platform::ui::testing::snapshot(window, dir + "/module-page.png"));
  }
  struct Case {
    const char* key;
    const char* label;
    const char* routeName;
  };
  for (const Case& c : {Case{"apps_builder_open_screens", "Screens", kScreensRouteName},
                        Case{"apps_builder_open_navigation_bar", "Navigation Bar", kNavigationBarRouteName}}) {
    SCOPED_TRACE(c.key);
    auto* button = dynamic_cast<Gtk::Button*>(keyed(window, c.key));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->is_visible() && button->get_sensitive());
    EXPECT_TRUE(platform::ui::testing::showsText(*button, c.label)) << "the button does not say " << c.label;
    // A real click through the toolkit, as the pointer gives it.
    platform::ui::testing::click(*button);
    ASSERT_TRUE(until([&] { return shownRouteName() == c.routeName; })) << "shown: " << shownRouteName();
    // The editor lies over the module's page, so the rail keeps the module's entry selected.
    ASSERT_TRUE(router->configuration().has_value());
    EXPECT_EQ(router->configuration()->base.route().name.value_or(""), kAppsBuilderRouteName);
    bool popped = false;
    router->pop().then([&popped](bool p) { popped = p; }).ignore();
    ASSERT_TRUE(until([&] { return popped; }));
    EXPECT_EQ(shownRouteName(), kAppsBuilderRouteName);
  }
}

}  // namespace
}  // namespace veltra::apps_builder
