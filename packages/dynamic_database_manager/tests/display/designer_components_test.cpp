// The designer's pieces that documents show, each alone in a real window: a field's name with its multiple-values
// suffix, which drops its label first when the line is narrow, and the data source's empty state, whose button
// opens the designer on a new table and runs its return action once that page is closed.

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <veltra/platform/async/loop.h>
#include <veltra/platform/router/router.h>
#include <veltra/platform/ui/testing.h>

#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/dynamic_database_manager/designer/designer_components.h"
#include "veltra/dynamic_database_manager/dynamic_database_manager_registration.h"

namespace veltra::dynamic_database_manager {
namespace {

namespace ut = platform::ui::testing;

class DesignerComponents : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ut::initToolkit();
    core::installTheme(gdk_screen_get_default());
  }
  ~DesignerComponents() override {
    window.remove();
    ut::drain();
    for (int i = 0; i < 20; ++i) loop.runOnce();
    window.hide();
  }
  bool until(const std::function<bool()>& done) {
    return ut::iterateWithUntil([this] { return loop.runOnce(); }, done, 10000);
  }
  bool moved(platform::async::Future<bool> f) {
    return until([&] { return f.isCompleted(); }) && !f.errorPtr() && f.result();
  }

  platform::async::Loop loop;
  platform::async::Loop::Scope scope{loop};
  Gtk::Window window;
};

TEST(MultiValueSuffix, TheLabelGivesWayBeforeTheCount) {
  struct Case {
    double width, textWidth;
    bool icon;
    double suffix;
    double reserved;
    bool label;
  };
  const std::vector<Case> cases = {
      {300, 100, false, 80, 100, true},
      {184, 100, false, 80, 100, true},  // exactly fits: 300 - 100 - 4 - 80 = 0 left over
      {183, 100, false, 80, 100, false},
      {120, 400, false, 10, 400, false},  // a name wider than the line
      {120, 400, true, 80, 28, true},     // an icon reserves 28 whatever the name
      {100, 0, true, 80, 28, false},
  };
  for (const auto& c : cases) {
    const auto fit = multiValueSuffixFit(c.width, c.textWidth, c.icon, c.suffix);
    EXPECT_EQ(fit.reserved, c.reserved) << c.width;
    EXPECT_EQ(fit.showsLabel, c.label) << c.width;
  }
}

TEST_F(DesignerComponents, ANarrowLineKeepsTheCountAndCutsTheName) {
  auto* text = Gtk::manage(new MultiValueOverflowText("Players of the first team", nullptr, "Text, multi value ", "[5]"));
  window.add(*text);
  window.set_default_size(600, 40);
  window.show_all();
  ASSERT_TRUE(until([&] { return text->get_allocated_width() > 500; }));
  ASSERT_TRUE(until([&] { return text->showsLabel(); }));
  EXPECT_TRUE(ut::showsText(window, "Players of the first team"));
  EXPECT_EQ(text->suffix().get_text(), "Text, multi value [5]");

  window.resize(150, 40);
  ASSERT_TRUE(until([&] { return text->get_allocated_width() <= 160 && !text->showsLabel(); }));
  EXPECT_EQ(text->suffix().get_text(), "[5]") << "the count stays";
  ASSERT_TRUE(until([&] { return text->suffix().get_allocated_width() > 0; }));
  EXPECT_LE(text->suffix().get_allocated_width() + 4, text->get_allocated_width());
}

TEST_F(DesignerComponents, GoingToTheDesignerRunsTheReturnActionOnceItsPageCloses) {
  platform::router::RouteList routes;
  routes.push_back({"/documents", std::string("document_manager-setup"), nullptr, nullptr, nullptr, {}});
  routes.push_back({"/create-table", std::string(kCreateTableRouteName), nullptr, nullptr, nullptr, {}});
  auto router = platform::router::Router::create(routes);
  ASSERT_TRUE(moved(router->go("/documents")));
  int returns = 0;
  auto* empty = Gtk::manage(new DataSourceEmptyState(router, [&] { ++returns; }, "en"));
  window.add(*empty);
  window.show_all();
  EXPECT_TRUE(ut::showsText(window, "Create your first table"));
  EXPECT_TRUE(ut::showsText(window, "You haven't created any tables in Database yet, to create a new table just click "
                                    "go to Database and you can create your table"));
  ASSERT_TRUE(until([&] { return empty->goTo().get_mapped(); }));
  EXPECT_EQ(empty->goTo().get_label(), "Go to Database");
  ut::click(empty->goTo());
  ASSERT_TRUE(until([&] { return router->current() && router->current()->state.matchedLocation == "/create-table"; }));
  for (int i = 0; i < 10; ++i) loop.runOnce();
  EXPECT_EQ(returns, 0) << "not while the new table's page is open";
  ASSERT_TRUE(moved(router->pop()));
  ASSERT_TRUE(until([&] { return returns == 1; }));
  ASSERT_TRUE(moved(router->go("/documents")));
  for (int i = 0; i < 10; ++i) loop.runOnce();
  EXPECT_EQ(returns, 1) << "once";

  DataSourceEmptyState portuguese(router, [] {}, "pt");
  EXPECT_EQ(portuguese.goTo().get_label(), "Ir para Base de dados");
}

}  // namespace
}  // namespace veltra::dynamic_database_manager
