// The management of users, roles and groups in a real window over a real encrypted file, driven by clicks and keys:
// the tabs with their search, the creation sheet (Enter, Escape, a taken name, an accented one), deleting from a
// row's menu after the question, renaming and deleting on a role's page, changing a member's role on a group's page,
// addresses that name nothing, and what somebody who does not administer the tenant is offered.

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/entry.h>
#include <gtkmm/window.h>

#include <filesystem>

#include "screen_support.h"
#include "management_support.h"
#include "veltra/authentication_controller/management_views.h"
#include "veltra/authentication_controller/profile_views.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/search_fields.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/core/testing/menu_style_checks.h"
#include "veltra/platform/async/function_ref.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::authentication_controller {
namespace {

namespace ut = platform::ui::testing;

class ManagementScreens : public test::ManagementTest {
 protected:
  static void SetUpTestSuite() { test::setUpScreens(); }
  ManagementScreens() {
    service = makeService();
    admin = true;
    signIn(Tsid(10), "sub-ana");
    sql("INSERT INTO authentication_controller__users (id, email, first_name, last_name, external_id) VALUES "
        "(10, 'ana.silva@club.pt', 'Ana', 'Silva', 'sub-ana'), (11, 'rui@club.pt', 'Rui', 'Costa', NULL), "
        "(12, 'eva@club.pt', 'Eva', 'Lima', NULL)");
    sql("INSERT INTO authentication_controller__functional_roles (id, name) VALUES (1, 'admin'), (20, 'Coach'), "
        "(21, 'Scout'), (22, 'Analyst')");
    sql("INSERT INTO authentication_controller__functional_groups (id, name) VALUES (30, 'Seniors'), (31, 'Youth')");
    // Ana holds Coach and Scout in Seniors; Rui holds Coach directly; Eva holds Scout directly and in Youth.
    sql("INSERT INTO authentication_controller__user_to_functional_roles (id, user_id, functional_role_id) VALUES "
        "(40, 10, 20), (41, 10, 21), (43, 11, 20), (44, 12, 21)");
    sql("INSERT INTO authentication_controller__user_to_functional_role_to_functional_groups "
        "(id, user_to_functional_role_id, functional_group_id) VALUES (50, 40, 30), (51, 41, 30), (52, 44, 31)");
    window.set_default_size(1200, 780);
    window.add(overlay);
  }
  ~ManagementScreens() override {
    overlay.closePopups();
    test::hideOtherWindows(window);
    closePage();
    ut::drain();
    if (bloc) inWindow(host, all(), [&] { return bloc->close(); });
    window.hide();
  }

  ManagementContext context() {
    if (!bloc) {
      bloc = std::make_shared<AuthControllerInternalBloc>(service);
      bloc->add<AuthControllerInternalInit>();
    }
    ManagementContext c;
    c.bloc = bloc;
    c.portuguese = portuguese;
    c.openRole = [this](Tsid id) { opened.push_back("role " + id.toString()); };
    c.openGroup = [this](Tsid id) { opened.push_back("group " + id.toString()); };
    c.openUser = [this](Tsid id) { opened.push_back("user " + id.toString()); };
    c.onBack = [this] { ++backs; };
    return c;
  }
  void show(Gtk::Widget* page) {
    shown = page;
    overlay.add(*page);
    window.show_all();
    ut::activate(window);
  }
  void closePage() {
    if (!shown) return;
    overlay.remove();
    delete shown;
    shown = nullptr;
    view = nullptr;
    details = nullptr;
  }
  void openView() {
    closePage();
    view = new AuthControllerManagementView(context());
    show(view);
  }
  void openDetails(DetailsScreen::Kind kind, const std::string& id) {
    closePage();
    details = new DetailsScreen(kind, id, context());
    show(details);
    ASSERT_TRUE(until([&] { return details->loaded(); }));
  }
  void showTab(int index) {
    clickWhenStill(view->tabButton(index));
    ASSERT_TRUE(until([&] { return view->tab() && view->tab()->loaded(); }));
  }
  bool until(platform::async::FunctionRef<bool()> done) {
    return ut::iterateWithUntil([this] { return host.loop.runOnce(); }, done, 20000);
  }
  void clickWhenStill(Gtk::Widget& widget) {
    ut::waitUntilStill(widget, window, [this] { return host.loop.runOnce(); });
    ut::click(widget);
    ut::drain();
  }
  // Opens a menu and presses one of its items.
  void choose(ActionsMenu& menu, const std::string& key) {
    clickWhenStill(menu);
    Gtk::Button* item = menu.item(key);
    ASSERT_NE(item, nullptr) << key;
    ASSERT_TRUE(until([&] { return item->get_mapped(); })) << key;
    clickWhenStill(*item);
  }
  // The open dialog's button with the key, once it shows.
  Gtk::Widget* dialogButton(const std::string& key) {
    Gtk::Widget* found = nullptr;
    until([&] {
      for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
        if (w == &window || !w->get_visible()) continue;
        if (auto* b = core::findByKey(*w, key); b && b->get_mapped()) found = b;
      }
      return found != nullptr;
    });
    return found;
  }
  bool noDialogOpen() {
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (w != &window && w->get_visible() && w->get_modal()) return false;
    }
    return true;
  }
  Gtk::Entry* entry(const std::string& key) { return dynamic_cast<Gtk::Entry*>(core::findByKey(window, key)); }
  void type(Gtk::Entry& field, const std::string& text) {
    field.grab_focus();
    ut::drain();
    for (gunichar c : Glib::ustring(text)) ut::pressKey(window, gdk_unicode_to_keyval(c));
    ut::drain();
  }
  std::string shot(const std::string& name) {
    std::string dir = std::string(VELTRA_SOURCE_DIR) + "/build/test/auth-screens";
    std::filesystem::create_directories(dir);
    std::string path = dir + "/" + name + ".png";
    ut::iterateFrames(window);
    EXPECT_TRUE(ut::snapshot(window, path)) << path;
    return path;
  }
  std::vector<std::string> shownNames() { return view->tab()->shownNames(); }
  std::optional<Tsid> roleNamed(const std::string& name) {
    for (const auto& [id, role] : bloc->state().model.roles) {
      if (role.name == name) return id;
    }
    return std::nullopt;
  }
  ActionsMenu* rowMenu(Tsid id) {
    return dynamic_cast<ActionsMenu*>(core::findByKey(window, "usermgmt_row_menu:" + id.toString()));
  }

  platform::async::Loop::Scope scope{host.loop};
  std::shared_ptr<AuthenticationManagementServicePrivate> service;
  std::shared_ptr<AuthControllerInternalBloc> bloc;
  bool portuguese = false;
  std::vector<std::string> opened;
  int backs = 0;
  Gtk::Window window;
  platform::ui::OverlayHost overlay;
  Gtk::Widget* shown = nullptr;
  AuthControllerManagementView* view = nullptr;
  DetailsScreen* details = nullptr;
};

TEST_F(ManagementScreens, AnAdministratorCreatesARoleInTheSheetAndDeletesOneAfterTheQuestion) {
  openView();
  ASSERT_TRUE(until([&] { return view->tab() && view->tab()->loaded(); }));
  EXPECT_EQ(view->shownTab(), 0);
  EXPECT_EQ(shownNames(), (std::vector<std::string>{"Ana Silva", "Rui Costa", "Eva Lima"}));
  EXPECT_TRUE(ut::showsText(*view, "ana.silva@club.pt"));
  EXPECT_TRUE(ut::showsText(*view, "Management"));
  shot("en-management-users");
  // A user's arrow opens the profile.
  clickWhenStill(*core::findByKey(*view, "usermgmt_row_menu:" + Tsid(11).toString()));
  EXPECT_EQ(opened, std::vector<std::string>{"user " + Tsid(11).toString()});

  // The roles, the administrator role left out, each with its members.
  showTab(1);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(shownNames(), (std::vector<std::string>{"Coach", "Scout", "Analyst"}));
  EXPECT_EQ(view->tab()->countText(Tsid(20)), "2 Members");
  EXPECT_EQ(view->tab()->countText(Tsid(22)), "0 Members");

  // The sheet: a name taken in another case cannot be confirmed; Escape leaves without creating.
  clickWhenStill(*view->tab()->createButton());
  ASSERT_TRUE(until([&] { return entry("role_creation_name") && entry("role_creation_name")->get_mapped(); }));
  auto* create = dynamic_cast<ConfirmButton*>(core::findByKey(window, "role_creation_create"));
  ASSERT_NE(create, nullptr);
  type(*entry("role_creation_name"), "scout");
  EXPECT_EQ(entry("role_creation_name")->get_text(), "scout");
  EXPECT_FALSE(create->get_sensitive());
  ut::pressKey(window, GDK_KEY_Escape);
  ASSERT_TRUE(until([&] { return overlay.openSideSheets() == 0; }));
  ut::drain();
  EXPECT_EQ(count("authentication_controller__functional_roles"), 4);

  // Reopened, the field is empty; a name with accents and a symbol typed among them keeps the letters; Enter
  // creates it and the row comes last with no members.
  clickWhenStill(*view->tab()->createButton());
  ASSERT_TRUE(until([&] { return entry("role_creation_name") && entry("role_creation_name")->get_mapped(); }));
  EXPECT_EQ(entry("role_creation_name")->get_text(), "");
  type(*entry("role_creation_name"), "Fisioterapêuta!");
  EXPECT_EQ(entry("role_creation_name")->get_text(), "Fisioterapêuta");
  create = dynamic_cast<ConfirmButton*>(core::findByKey(window, "role_creation_create"));
  ASSERT_NE(create, nullptr);
  EXPECT_TRUE(create->get_sensitive());
  shot("en-management-role-creation");
  ut::pressKey(window, GDK_KEY_Return);
  ASSERT_TRUE(until([&] { return overlay.openSideSheets() == 0; }));
  ASSERT_TRUE(until([&] { return shownNames().size() == 4; }));
  EXPECT_EQ(shownNames().back(), "Fisioterapêuta");
  auto made = roleNamed("Fisioterapêuta");
  ASSERT_TRUE(made.has_value());
  EXPECT_EQ(view->tab()->countText(*made), "0 Members");
  EXPECT_EQ(count("authentication_controller__functional_roles", "name = 'Fisioterapêuta'"), 1);

  // The search ignores letter case and an empty one shows everything again.
  type(view->tab()->search().entry(), "SCO");
  ASSERT_TRUE(until([&] { return shownNames() == std::vector<std::string>{"Scout"}; }));
  type(view->tab()->search().entry(), "UTX");
  ASSERT_TRUE(until([&] { return shownNames().empty(); }));
  clickWhenStill(view->tab()->search().clearButton());
  ASSERT_TRUE(until([&] { return shownNames().size() == 4; }));
  shot("en-management-roles");

  // "See details" opens the role's page; "Delete" asks first: "Cancel" keeps the role, "Confirm" deletes it.
  ASSERT_NE(rowMenu(Tsid(21)), nullptr);
  choose(*rowMenu(Tsid(21)), "usermgmt_details:" + Tsid(21).toString());
  EXPECT_EQ(opened.back(), "role " + Tsid(21).toString());
  choose(*rowMenu(Tsid(21)), "usermgmt_delete:" + Tsid(21).toString());
  auto* cancel = dialogButton("usermgmt_delete_dialog_cancel");
  ASSERT_NE(cancel, nullptr);
  shot("en-management-delete-question");
  clickWhenStill(*cancel);
  ASSERT_TRUE(until([&] { return noDialogOpen(); }));
  for (int i = 0; i < 20; ++i) host.loop.runOnce();
  EXPECT_EQ(count("authentication_controller__functional_roles", "id = 21"), 1);
  EXPECT_EQ(shownNames().size(), 4u);
  choose(*rowMenu(Tsid(21)), "usermgmt_delete:" + Tsid(21).toString());
  auto* confirm = dialogButton("usermgmt_delete_dialog_confirm");
  ASSERT_NE(confirm, nullptr);
  clickWhenStill(*confirm);
  ASSERT_TRUE(until([&] { return shownNames().size() == 3; }));
  EXPECT_EQ(shownNames(), (std::vector<std::string>{"Coach", "Analyst", "Fisioterapêuta"}));
  EXPECT_EQ(count("authentication_controller__functional_roles", "id = 21"), 0);
  // The memberships held through the role went with it.
  EXPECT_EQ(count("authentication_controller__user_to_functional_roles", "functional_role_id = 21"), 0);

  // Switching tabs starts the search afresh; the groups count the roles held in them.
  type(view->tab()->search().entry(), "co");
  showTab(2);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(view->tab()->search().entry().get_text(), "");
  EXPECT_EQ(shownNames(), (std::vector<std::string>{"Seniors", "Youth"}));
  EXPECT_EQ(view->tab()->countText(Tsid(30)), "1 Member");
}

TEST_F(ManagementScreens, OnARolesPageTheAdministratorRenamesItAndDeletesItAfterTheQuestion) {
  openDetails(DetailsScreen::Kind::role, Tsid(20).toString());
  ASSERT_FALSE(HasFatalFailure());
  // Rui holds Coach directly; Ana holds it only within Seniors and is not listed.
  ASSERT_EQ(details->rows().size(), 1u);
  EXPECT_EQ(details->rows()[0].name, "Rui Costa");
  EXPECT_EQ(details->name()->label().get_text(), "Coach");
  EXPECT_TRUE(ut::showsText(*details, "User list"));

  // "Edit" shows the field with the name; Enter renames. The search stays in the middle of the bar while the name
  // turns into its field.
  auto* search = core::findByKey(*details, "details_search");
  ASSERT_NE(search, nullptr);
  auto* bar = search->get_parent();
  // The search's place in the bar (both draw on the page's window).
  auto searchPlace = [&] {
    return std::pair{search->get_allocation().get_x() - bar->get_allocation().get_x(),
                     search->get_allocation().get_y() - bar->get_allocation().get_y()};
  };
  ASSERT_TRUE(until([&] { return search->get_mapped() && search->get_allocated_width() > 1; }));
  ut::iterateFrames(window);
  const auto searchBefore = searchPlace();
  EXPECT_NEAR(searchBefore.first + search->get_allocated_width() / 2, bar->get_allocated_width() / 2, 2)
      << "the search is centred in the bar";
  clickWhenStill(*details->editButton());
  ASSERT_TRUE(until([&] { return details->name()->entry().get_mapped(); }));
  EXPECT_EQ(details->name()->entry().get_text(), "Coach");
  ut::iterateFrames(window);
  EXPECT_EQ(searchPlace(), searchBefore) << "the search keeps its place";
  details->name()->entry().select_region(0, -1);
  type(details->name()->entry(), "Head coach");
  shot("en-role-details-renaming");
  ut::pressKey(window, GDK_KEY_Return);
  ASSERT_TRUE(until([&] { return bloc->state().model.roles.at(Tsid(20)).name == "Head coach"; }));
  ASSERT_TRUE(until([&] { return details->name()->label().get_text() == "Head coach" && !details->name()->editing(); }));
  EXPECT_EQ(count("authentication_controller__functional_roles", "name = 'Head coach'"), 1);

  // A rename is held to the creation rule: refused names say why and change nothing.
  struct Case {
    std::string typed;
    std::string why;
  };
  for (const Case& c : std::vector<Case>{{"ab", "The name must have at least 3 characters."},
                                         {std::string(256, 'x'), "The name must have at most 255 characters."},
                                         {"SCOUT", "The name is already taken."}}) {
    clickWhenStill(*details->editButton());
    ASSERT_TRUE(until([&] { return details->name()->entry().get_mapped(); }));
    details->name()->entry().set_text(c.typed);
    ut::drain();
    details->name()->entry().activate();
    ASSERT_TRUE(until([&] { return details->message() == c.why; })) << c.typed.size() << ": " << details->message();
    EXPECT_EQ(bloc->state().model.roles.at(Tsid(20)).name, "Head coach");
    EXPECT_EQ(details->name()->label().get_text(), "Head coach");
  }
  EXPECT_EQ(count("authentication_controller__functional_roles", "name = 'Head coach'"), 1);

  // Taking Rui off the role asks first.
  clickWhenStill(*details->rowControl(0));
  auto* confirm = dialogButton("details_remove_dialog_confirm");
  ASSERT_NE(confirm, nullptr);
  clickWhenStill(*confirm);
  ASSERT_TRUE(until([&] { return details->rows().empty(); }));
  EXPECT_EQ(count("authentication_controller__user_to_functional_roles", "user_id = 11 AND functional_role_id = 20"), 0);

  // "Add" gives the role back: its sheet offers the users who do not hold it yet (Rui and Eva; not Ana, who holds it
  // within a group), confirms nothing until one is chosen, and the chosen one is listed and stored.
  ASSERT_NE(details->addButton(), nullptr);
  clickWhenStill(*details->addButton());
  ASSERT_TRUE(until([&] { return details->userDropDown() && details->userDropDown()->get_mapped(); }));
  EXPECT_FALSE(details->confirmAddButton()->get_sensitive());
  auto* users = details->userDropDown();
  clickWhenStill(*users);
  ASSERT_TRUE(until([&] { return !users->entryButtons().empty() && users->entryButtons()[0]->get_mapped(); }));
  std::vector<std::string> offered;
  Gtk::Button* rui = nullptr;
  for (auto* b : users->entryButtons()) {
    for (const auto& text : ut::labelsUnder(*b)) {
      offered.push_back(text);
      if (text == "Rui Costa") rui = b;
    }
  }
  EXPECT_EQ(offered, (std::vector<std::string>{"Rui Costa", "Eva Lima"}));
  ASSERT_NE(rui, nullptr);
  shot("en-role-add-user");
  clickWhenStill(*rui);
  ASSERT_TRUE(until([&] { return details->confirmAddButton() && details->confirmAddButton()->get_sensitive(); }));
  clickWhenStill(*details->confirmAddButton());
  ASSERT_TRUE(until([&] { return overlay.openSideSheets() == 0 && details->rows().size() == 1; }));
  EXPECT_EQ(details->rows()[0].name, "Rui Costa");
  ASSERT_TRUE(until([&] {
    return count("authentication_controller__user_to_functional_roles", "user_id = 11 AND functional_role_id = 20") == 1;
  }));

  // Delete: "Cancel" keeps it; "Confirm" deletes it and leaves the page.
  clickWhenStill(*details->deleteButton());
  auto* cancel = dialogButton("details_delete_dialog_cancel");
  ASSERT_NE(cancel, nullptr);
  clickWhenStill(*cancel);
  ASSERT_TRUE(until([&] { return noDialogOpen(); }));
  for (int i = 0; i < 20; ++i) host.loop.runOnce();
  EXPECT_EQ(backs, 0);
  EXPECT_EQ(count("authentication_controller__functional_roles", "id = 20"), 1);
  clickWhenStill(*details->deleteButton());
  confirm = dialogButton("details_delete_dialog_confirm");
  ASSERT_NE(confirm, nullptr);
  clickWhenStill(*confirm);
  ASSERT_TRUE(until([&] { return backs == 1 && !bloc->state().model.roles.count(Tsid(20)); }));
  EXPECT_EQ(count("authentication_controller__functional_roles", "id = 20"), 0);
  ASSERT_TRUE(until([&] { return ut::showsText(*details, "Role not found"); }));
}

// The window shows one page at a time: a role's page opened from the tabs is given their container, and the tabs
// are gone while it shows. The container stays open for it, its rename works, and leaving it while the name is being
// edited sends nothing; the container ends with the last page that holds it.
TEST_F(ManagementScreens, ARolesPageOpenedFromTheTabsKeepsTheirContainerAfterTheyGo) {
  auto made = std::make_shared<AuthControllerInternalBloc>(service);
  made->add<AuthControllerInternalInit>();
  std::weak_ptr<AuthControllerInternalBloc> held = made;
  ManagementContext c = context();
  c.bloc = std::move(made);
  closePage();
  view = new AuthControllerManagementView(c);
  show(view);
  ASSERT_TRUE(until([&] { return view->tab() && view->tab()->loaded(); }));
  closePage();
  details = new DetailsScreen(DetailsScreen::Kind::role, Tsid(20).toString(), c);
  c = {};
  show(details);
  ASSERT_TRUE(until([&] { return details->loaded(); }));
  clickWhenStill(*details->editButton());
  ASSERT_TRUE(until([&] { return details->name()->entry().get_mapped(); }));
  details->name()->entry().set_text("Head coach");
  ut::drain();
  details->name()->entry().activate();
  ASSERT_TRUE(until([&] { return count("authentication_controller__functional_roles", "name = 'Head coach'") == 1; }));
  // "Edit" again, then the page goes with the field focused.
  clickWhenStill(*details->editButton());
  ASSERT_TRUE(until([&] { return details->name()->entry().has_focus(); }));
  details->name()->entry().set_text("Assistant");
  EXPECT_NO_THROW(closePage());
  for (int i = 0; i < 20; ++i) host.loop.runOnce();
  EXPECT_EQ(count("authentication_controller__functional_roles", "name = 'Assistant'"), 0);
  EXPECT_TRUE(held.expired());
}

// Back from a page opened from a tab, the management page is built anew on the tab it showed, whichever it was.
TEST_F(ManagementScreens, TheManagementPageComesBackOnTheTabItShowed) {
  auto remembered = std::make_shared<int>(0);
  for (int tab : {1, 2, 0}) {
    SCOPED_TRACE(tab);
    ManagementContext c = context();
    c.shownTab = remembered;
    closePage();
    view = new AuthControllerManagementView(c);
    show(view);
    ASSERT_TRUE(until([&] { return view->tab() && view->tab()->loaded(); }));
    showTab(tab);
    EXPECT_EQ(*remembered, tab);
    closePage();
    view = new AuthControllerManagementView(c);
    show(view);
    ASSERT_TRUE(until([&] { return view->tab() && view->tab()->loaded(); }));
    EXPECT_EQ(view->shownTab(), tab);
    EXPECT_TRUE(view->tabButton(tab).get_active());
  }
}

TEST_F(ManagementScreens, OnAGroupsPageTheAdministratorChangesAMembersRoleAndTakesOneAway) {
  openDetails(DetailsScreen::Kind::group, Tsid(30).toString());
  ASSERT_FALSE(HasFatalFailure());
  using Row = DetailsScreen::ShownRow;
  // Ana holds two roles in Seniors: two rows, each with its role.
  EXPECT_EQ(details->rows(), (std::vector<Row>{{Tsid(10), "Ana Silva", "Coach", Tsid(20)},
                                               {Tsid(10), "Ana Silva", "Scout", Tsid(21)}}));
  EXPECT_TRUE(ut::showsText(*details, "Group members"));
  shot("en-group-details");

  // The row's menu, "Edit role": the roles Ana holds here are disabled but the row's own; Escape leaves it.
  auto* menu = dynamic_cast<ActionsMenu*>(details->rowControl(0));
  ASSERT_NE(menu, nullptr);
  // It is a menu in the theme's menu style, as the role drop-down's list below.
  const core::MenuStyle menuLook = core::menuStyle(core::ThemeContext());
  {
    clickWhenStill(*menu);
    Gtk::Button* item = menu->item("details_edit_role");
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(until([&] { return item->get_mapped(); }));
    Gtk::Widget& first = *dynamic_cast<Gtk::Container&>(*item->get_parent()).get_children().front();
    core::testing::expectMenuStyle(*menu->get_popover(), first, menuLook, "usermgmt-row-menu");
    menu->get_popover()->popdown();
    ASSERT_TRUE(until([&] { return !item->get_mapped(); }));
  }
  choose(*menu, "details_edit_role");
  ASSERT_TRUE(until([&] { return details->roleDropDown() && details->roleDropDown()->get_mapped(); }));
  auto* drop = details->roleDropDown();
  EXPECT_EQ(drop->selected(), std::optional<std::size_t>(0));
  ASSERT_EQ(drop->entryButtons().size(), 3u);  // Coach, Scout, Analyst
  EXPECT_TRUE(drop->entryButtons()[0]->get_sensitive());
  EXPECT_FALSE(drop->entryButtons()[1]->get_sensitive());
  EXPECT_TRUE(drop->entryButtons()[2]->get_sensitive());
  ut::pressKey(window, GDK_KEY_Escape);
  ASSERT_TRUE(until([&] { return overlay.openSideSheets() == 0; }));

  // Saving without a choice changes nothing; choosing Analyst and saving changes the row's role.
  choose(*menu, "details_edit_role");
  ASSERT_TRUE(until([&] { return details->saveRoleButton() && details->saveRoleButton()->get_mapped(); }));
  clickWhenStill(*details->saveRoleButton());
  ASSERT_TRUE(until([&] { return overlay.openSideSheets() == 0; }));
  for (int i = 0; i < 20; ++i) host.loop.runOnce();
  EXPECT_EQ(details->rows().size(), 2u);
  EXPECT_EQ(details->rows()[0].role, "Coach");
  menu = dynamic_cast<ActionsMenu*>(details->rowControl(0));
  choose(*menu, "details_edit_role");
  ASSERT_TRUE(until([&] { return details->roleDropDown() && details->roleDropDown()->get_mapped(); }));
  drop = details->roleDropDown();
  clickWhenStill(*drop);
  ASSERT_TRUE(until([&] { return drop->entryButtons()[2]->get_mapped(); }));
  shot("en-group-edit-role");
  core::testing::expectMenuStyle(*drop->get_popover(), *drop->entryButtons()[0], menuLook, "usermgmt-role-drop-down");
  clickWhenStill(*drop->entryButtons()[2]);
  clickWhenStill(*details->saveRoleButton());
  ASSERT_TRUE(until([&] { return overlay.openSideSheets() == 0; }));
  ASSERT_TRUE(until([&] {
    return details->rows() == std::vector<Row>{{Tsid(10), "Ana Silva", "Scout", Tsid(21)},
                                               {Tsid(10), "Ana Silva", "Analyst", Tsid(22)}};
  }));
  auto held = bloc->state().model.userToGroupsToRoles.at(Tsid(10)).at(Tsid(30));
  std::sort(held.begin(), held.end());
  EXPECT_EQ(held, (std::vector<Tsid>{Tsid(21), Tsid(22)}));

  // "Remove from group" asks first and takes only that row's role.
  menu = dynamic_cast<ActionsMenu*>(details->rowControl(0));
  choose(*menu, "details_remove_from_group");
  auto* confirm = dialogButton("details_remove_dialog_confirm");
  ASSERT_NE(confirm, nullptr);
  clickWhenStill(*confirm);
  ASSERT_TRUE(until([&] { return details->rows().size() == 1; }));
  EXPECT_EQ(details->rows()[0].role, "Analyst");
}

TEST_F(ManagementScreens, AddressesThatNameNothingSayWhyAndSomebodyElseIsOfferedNoChanges) {
  struct Case {
    DetailsScreen::Kind kind;
    std::string id;
    std::string shown;
  };
  for (const Case& c : std::vector<Case>{{DetailsScreen::Kind::role, "xyz", "This address does not name a role."},
                                         {DetailsScreen::Kind::group, "0123456789ABCDEF", "This address does not name a group."},
                                         {DetailsScreen::Kind::role, Tsid(30).toString(), "Role not found"},
                                         {DetailsScreen::Kind::group, Tsid(99).toDecimal(), "Group not found"}}) {
    openDetails(c.kind, c.id);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(until([&] { return ut::showsText(*details, c.shown); })) << c.id;
    EXPECT_TRUE(!details->editButton() || !details->editButton()->get_mapped()) << c.id;
  }
  portuguese = true;
  openDetails(DetailsScreen::Kind::role, "xyz");
  EXPECT_TRUE(until([&] { return ut::showsText(*details, "Este endereço não indica uma função."); }));

  // Somebody who does not administer the tenant sees the lists without "Create", menus, "Edit" or bins.
  admin = false;
  portuguese = false;
  openView();
  showTab(1);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(view->tab()->createButton(), nullptr);
  EXPECT_EQ(rowMenu(Tsid(20)), nullptr);
  EXPECT_EQ(shownNames(), (std::vector<std::string>{"Coach", "Scout", "Analyst"}));
  openDetails(DetailsScreen::Kind::role, Tsid(20).toString());
  EXPECT_EQ(details->editButton(), nullptr);
  EXPECT_EQ(details->deleteButton(), nullptr);
  EXPECT_EQ(details->rowControl(0), nullptr);
  EXPECT_EQ(details->addButton(), nullptr);
}

}  // namespace
}  // namespace veltra::authentication_controller
