// The access button of an application card in a real window: its "Manage access" sheet lists the users with their
// options, finds a user to add by name, and stores nothing.

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <filesystem>

#include "screen_support.h"
#include "management_support.h"
#include "veltra/authentication_controller/module_permissions.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/testing/menu_style_checks.h"
#include "veltra/platform/async/function_ref.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::authentication_controller {
namespace {

namespace ut = platform::ui::testing;

User user(std::int64_t id, std::string first, std::string last) {
  return User{Tsid(id), first + "@club.pt", std::move(first), std::move(last), ""};
}

// Letter case does not matter; accents and blanks do, as typed.
TEST(ModuleUserSuggestions, TheFullNameHoldsTheTypedTextInAnyCase) {
  const std::vector<User> users{user(1, "José", "Alves"), user(2, "Ana", "Silva"), user(3, "Jose", "Costa")};
  struct Case {
    std::string typed;
    std::vector<std::int64_t> found;
  } cases[] = {
      {"", {}},
      {"jos", {1, 3}},
      {"JOSÉ", {1}},
      {"jose", {3}},
      {"a s", {2}},
      {" ana", {}},
      {"silva", {2}},
  };
  for (const auto& c : cases) {
    std::vector<std::int64_t> found;
    for (const auto& u : moduleUserSuggestions(users, c.typed)) found.push_back(u.id.toLong());
    EXPECT_EQ(found, c.found) << c.typed;
  }
  EXPECT_EQ(addUserPermissionLogLine("Write", users[1]),
            "Add Write permission for User(id: " + Tsid(2).toString() +
                ", email: Ana@club.pt, firstName: Ana, lastName: Silva)");
  EXPECT_EQ(addUserPermissionLogLine("", users[1]).rfind("Add  permission for User(", 0), 0u);
}

class ModulePermissionsSheet : public test::ManagementTest {
 protected:
  static void SetUpTestSuite() { test::setUpScreens(); }
  ModulePermissionsSheet() {
    service = makeService();
    signIn(Tsid(10), "sub-ana");
    sql("INSERT INTO authentication_controller__users (id, email, first_name, last_name) VALUES "
        "(10, 'ana@club.pt', 'Ana', 'Silva'), (11, 'rui@club.pt', 'Rui', 'Costa'), (12, 'eva@club.pt', 'Éva', 'Lima')");
    window.set_default_size(1280, 720);
    window.add(overlay);
    {
      platform::async::Loop::Scope scope(host.loop);
      button = Gtk::manage(new ModulePermissionsButton([this] { return service; }, false, "app_card_share:x"));
    }
    button->set_halign(Gtk::ALIGN_START);
    button->set_valign(Gtk::ALIGN_START);
    overlay.add(*button);
    window.show_all();
    ut::activate(window);
  }
  ~ModulePermissionsSheet() override {
    overlay.closePopups();
    test::hideOtherWindows(window);
    if (auto* sheet = button->sheet()) sheet->close();
    settle();
    window.hide();
  }
  bool until(platform::async::FunctionRef<bool()> done) {
    return ut::iterateWithUntil([this] { return host.loop.runOnce(); }, done);
  }
  void clickWhenStill(Gtk::Widget& widget) {
    ut::waitUntilStill(widget, window, [this] { return host.loop.runOnce(); });
    ut::click(widget);
    ut::drain();
  }
  void openSheet() {
    clickWhenStill(*button);
    ASSERT_TRUE(until([&] { return button->panel() && button->panel()->rows().size() == 3; }));
  }
  std::vector<std::string> labels() {
    std::vector<std::string> out;
    for (const auto& [name, options] : button->panel()->rows()) out.push_back(options->shownLabel());
    return out;
  }

  std::shared_ptr<AuthenticationManagementServicePrivate> service;
  Gtk::Window window;
  platform::ui::OverlayHost overlay;
  ModulePermissionsButton* button = nullptr;
};

// Every user shows "Access"; choosing "Write" on one row changes that label only, "Remove permission" none, and no
// permission row is stored. Reopened, the sheet shows "Access" again.
TEST_F(ModulePermissionsSheet, TheUsersListShowsAccessAndTheMenuChangesOnlyItsOwnLabel) {
  EXPECT_EQ(button->get_allocated_width(), 40);
  openSheet();
  EXPECT_TRUE(ut::showsText(overlay, "Manage access"));
  EXPECT_EQ(button->panel()->addField().field().get_placeholder_text(), "Add user");
  EXPECT_TRUE(ut::showsText(*button->panel(), "Access"));
  std::vector<std::string> names;
  for (const auto& [name, options] : button->panel()->rows()) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"Ana Silva", "Rui Costa", "Éva Lima"}));
  EXPECT_EQ(labels(), (std::vector<std::string>{"Access", "Access", "Access"}));
  auto* second = button->panel()->rows()[1].second;
  clickWhenStill(*second);
  ASSERT_TRUE(until([&] { return second->menuOpen(); }));
  {
    Gtk::Widget* write = nullptr;
    ASSERT_TRUE(until([&] {
      return (write = core::findByKey(*second->menu(), "module_permissions_write")) && write->get_mapped();
    }));
    core::testing::expectMenuStyle(*second->menu(), *write, core::menuStyle(core::ThemeContext()),
                                   "module-permissions");
  }
  second->choose(0);
  EXPECT_EQ(labels(), (std::vector<std::string>{"Access", "Write", "Access"}));
  EXPECT_FALSE(second->menuOpen());
  second->toggleMenu();
  second->choose(2);
  EXPECT_FALSE(second->menuOpen());
  EXPECT_EQ(labels(), (std::vector<std::string>{"Access", "Write", "Access"})) << "removing changes no label";
  EXPECT_EQ(*sql("SELECT COUNT(*) AS n FROM authentication_controller__module_application_permissions").rows.at(0).integer("n"), 0);
  std::filesystem::create_directories(std::string(VELTRA_SOURCE_DIR) + "/build/test/auth-screens");
  ut::iterateFrames(window);
  EXPECT_TRUE(ut::snapshot(window, std::string(VELTRA_SOURCE_DIR) + "/build/test/auth-screens/en-manage-access.png"));

  button->sheet()->close();
  ASSERT_TRUE(until([&] { return button->panel() == nullptr; }));
  openSheet();
  EXPECT_EQ(labels(), (std::vector<std::string>{"Access", "Access", "Access"}));
}

// A picked suggestion fills the field and enables the add button; typing again disables it. An accent typed plainly
// finds nobody.
TEST_F(ModulePermissionsSheet, APickedUserEnablesTheAddButtonUntilTheTextChanges) {
  openSheet();
  auto& add = button->panel()->addField();
  EXPECT_FALSE(add.addButton().get_sensitive());
  add.field().set_text("eva");
  ut::drain();
  EXPECT_TRUE(add.suggestions().empty()) << "a plain e does not find É";
  add.field().set_text("RUI");
  ut::drain();
  ASSERT_EQ(add.suggestions().size(), 1u);
  EXPECT_TRUE(add.suggestionsPanel().get_visible());
  add.pick(0);
  EXPECT_EQ(add.field().get_text(), "Rui Costa");
  ASSERT_TRUE(add.selectedUser().has_value());
  EXPECT_EQ(add.selectedUser()->id, Tsid(11));
  EXPECT_TRUE(add.addButton().get_sensitive());
  add.options().toggleMenu();
  add.options().choose(0);
  EXPECT_EQ(add.chosenPermission(), "Write");
  // "Remove permission" leaves the chosen permission.
  add.options().toggleMenu();
  add.options().choose(2);
  EXPECT_EQ(add.chosenPermission(), "Write");
  clickWhenStill(add.addButton());
  EXPECT_EQ(add.field().get_text(), "Rui Costa") << "the add button changes nothing";
  EXPECT_TRUE(add.selectedUser().has_value());
  add.field().set_text("Rui Cost");
  ut::drain();
  EXPECT_FALSE(add.selectedUser().has_value());
  EXPECT_FALSE(add.addButton().get_sensitive());
}

}  // namespace
}  // namespace veltra::authentication_controller
