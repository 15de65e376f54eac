// The user profile in a real window over a real encrypted file, driven by clicks: the roles and groups tabs with
// their creation sheets, the PIN change sheet and the clear-PIN dialog, what a viewer who is not an administrator
// is offered, and the page as drawn in both languages.

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/popover.h>
#include <gtkmm/entry.h>
#include <gtkmm/window.h>

#include <filesystem>

#include "screen_support.h"
#include "veltra/authentication_controller/profile_views.h"
#include "veltra/core/testing/menu_style_checks.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/persistence/testing/dao_test_support.h"
#include "veltra/platform/async/function_ref.h"
#include "veltra/platform/tsid/tsid_generator.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::authentication_controller {
namespace {

namespace ut = platform::ui::testing;
using namespace persistence::testing;
using platform::async::Future;

Gtk::Widget* keyed(Gtk::Widget& root, const std::string& key) { return core::findByKey(root, key); }

// The text of a drop-down entry: a plain label button, or an icon and a label.
std::string entryText(Gtk::Button& entry) {
  if (!entry.get_label().empty()) return entry.get_label();
  if (auto* box = dynamic_cast<Gtk::Box*>(entry.get_child())) {
    for (auto* child : box->get_children()) {
      if (auto* label = dynamic_cast<Gtk::Label*>(child)) return label->get_text();
    }
  }
  return {};
}

class ProfileScreen : public DaoTest {
 protected:
  static void SetUpTestSuite() { test::setUpScreens(); }
  ProfileScreen() {
    sql("INSERT INTO authentication_controller__users (id, email, first_name, last_name) VALUES "
        "(10, 'ana.silva@club.pt', 'Ana', 'Silva'), (11, 'rui@club.pt', 'Rui', 'Costa')");
    sql("INSERT INTO authentication_controller__functional_roles (id, name) VALUES (1, 'admin'), (20, 'Coach'), "
        "(21, 'Scout'), (22, 'Analyst')");
    sql("INSERT INTO authentication_controller__functional_groups (id, name) VALUES (30, 'Seniors'), (31, 'Youth')");
    sql("INSERT INTO authentication_controller__user_to_functional_roles (id, user_id, functional_role_id) VALUES "
        "(40, 10, 20), (41, 10, 21), (43, 11, 20)");
    sql("INSERT INTO authentication_controller__user_to_functional_role_to_functional_groups "
        "(id, user_to_functional_role_id, functional_group_id) VALUES (50, 40, 30)");
    AuthenticationManagementServicePrivate::Dependencies deps;
    deps.executor = host.logged;
    deps.newId = [this] { return Future<Tsid>::value(ids.next()); };
    deps.userProfile = [] {
      return Future<std::optional<UserProfile>>::value(
          UserProfile{Tsid(10), "Ana", "Silva", "ana.silva@club.pt", std::nullopt, std::nullopt});
    };
    deps.identitySubject = [] { return std::optional<std::string>("sub-ana"); };
    deps.isAdministrator = [this] { return admin; };
    management = std::make_shared<AuthenticationManagementServicePrivate>(std::move(deps));
    window.set_default_size(1100, 760);
    window.add(overlay);
  }
  ~ProfileScreen() override {
    overlay.closePopups();
    test::hideOtherWindows(window);
    if (screen) {
      overlay.remove();
      delete screen;
    }
    ut::drain();
    if (bloc) inWindow(host, all(), [&] { return bloc->close(); });
    window.hide();
  }

  void open(Tsid userId, const char* language = "en") {
    bloc = std::make_shared<AuthControllerInternalBloc>(management);
    bloc->add<AuthControllerInternalInit>();
    UserProfileContext context;
    context.management = management;
    context.bloc = bloc;
    context.changePinCode = [this](std::string current, std::string next, std::string confirmation) {
      pinChanges.push_back({current, next, confirmation});
      return Future<PinChangeResult>::value(pinAnswer);
    };
    context.resetPinCode = [this](Tsid user) {
      cleared.push_back(user);
      return Future<bool>::value(clearAnswer);
    };
    context.locale = core::Locale(language);
    context.l10n = lookupAuthenticationControllerLocalizations(context.locale);
    screen = new UserProfileScreen(userId, context);
    overlay.add(*screen);
    window.show_all();
    ut::activate(window);
    ASSERT_TRUE(until([&] { return screen->loaded() && (!screen->tab() || screen->tab()->table()); }));
  }
  void closeScreen() {
    overlay.remove();
    delete screen;
    screen = nullptr;
    inWindow(host, all(), [&] { return bloc->close(); });
  }
  // The toolkit and the window's loop (with the database worker's answers) turned until `done` holds.
  bool until(platform::async::FunctionRef<bool()> done) {
    return ut::iterateWithUntil([this] { return host.loop.runOnce(); }, done);
  }
  void clickWhenStill(Gtk::Widget& widget) {
    ut::waitUntilStill(widget, window, [this] { return host.loop.runOnce(); });
    ut::click(widget);
    ut::drain();
  }
  CustomStringTable& table() { return *screen->tab()->table(); }
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < table().rowCount(); ++i) out.push_back(std::to_string(i));
    return out;
  }
  // The labels of the open drop-down of a column, its create entry last.
  std::vector<std::string> offered(int column) {
    std::vector<std::string> out;
    for (auto* entry : table().dropDownEntries(column)) out.push_back(entryText(*entry));
    return out;
  }
  void chooseInDropDown(int column, const std::string& name, const std::string& shotName = {}) {
    clickWhenStill(*table().dropDown(column));
    Gtk::Button* wanted = nullptr;
    for (auto* entry : table().dropDownEntries(column)) {
      if (entryText(*entry) == name) wanted = entry;
    }
    ASSERT_NE(wanted, nullptr) << name;
    ASSERT_TRUE(until([&] { return wanted->get_mapped(); })) << name;
    if (!shotName.empty()) {
      shot(shotName);
      // The drop-down's list is a menu in the theme's menu style.
      Gtk::Widget& first = *table().dropDownEntries(column).front();
      auto* menu = dynamic_cast<Gtk::Popover*>(first.get_ancestor(GTK_TYPE_POPOVER));
      ASSERT_NE(menu, nullptr);
      core::testing::expectMenuStyle(*menu, first, core::menuStyle(core::ThemeContext()), shotName);
    }
    clickWhenStill(*wanted);
  }
  std::string shot(const std::string& name) {
    std::string dir = std::string(VELTRA_SOURCE_DIR) + "/build/test/auth-screens";
    std::filesystem::create_directories(dir);
    std::string path = dir + "/" + name + ".png";
    ut::iterateFrames(window);
    EXPECT_TRUE(ut::snapshot(window, path)) << path;
    return path;
  }
  std::vector<Tsid> rolesOf(Tsid user) {
    auto links = bloc->state().model.userToRoles;
    return links.count(user) ? links.at(user) : std::vector<Tsid>{};
  }
  Gtk::Entry* entry(const std::string& key) { return dynamic_cast<Gtk::Entry*>(keyed(window, key)); }
  void typeDigits(Gtk::Entry& field, const std::string& digits) {
    field.grab_focus();
    ut::drain();
    field.select_region(-1, -1);
    field.set_position(-1);
    for (char c : digits) ut::pressKey(window, GDK_KEY_0 + (c - '0'));
    ut::drain();
  }

  platform::async::Loop::Scope scope{host.loop};
  platform::tsid::TsidGenerator ids;
  bool admin = true;
  std::shared_ptr<AuthenticationManagementServicePrivate> management;
  std::shared_ptr<AuthControllerInternalBloc> bloc;
  struct PinChange {
    std::string current, next, confirmation;
  };
  std::vector<PinChange> pinChanges;
  PinChangeResult pinAnswer = PinChangeResult::changed;
  std::vector<Tsid> cleared;
  bool clearAnswer = true;
  Gtk::Window window;
  platform::ui::OverlayHost overlay;
  UserProfileScreen* screen = nullptr;
};

TEST_F(ProfileScreen, AnAdministratorGivesAndTakesRolesAndCreatesOneThroughTheSheet) {
  const int complaintsBefore = test::objectComplaints();
  open(Tsid(11));
  EXPECT_FALSE(screen->ownProfile());
  ASSERT_NE(screen->pinButton(), nullptr);
  EXPECT_TRUE(ut::showsText(*screen->pinButton(), "Clear PIN code"));
  EXPECT_FALSE(ut::showsText(*screen, "Change PIN code"));
  EXPECT_TRUE(ut::showsText(*screen, "Rui Costa"));
  EXPECT_TRUE(ut::showsText(*screen, "rui@club.pt"));
  EXPECT_TRUE(screen->avatarShown());

  // Rui's only role cannot be taken; the drop-down offers the others (never the administrator role).
  ASSERT_EQ(table().rowCount(), 1u);
  EXPECT_FALSE(table().deleteButton(0)->get_sensitive());
  EXPECT_EQ(table().deleteButton(0)->get_tooltip_text(), "Cannot delete the last role.");
  EXPECT_EQ(offered(0), (std::vector<std::string>{"Scout", "Analyst", "Create role"}));
  shot("en-profile-roles");
  // The heading and each row are 56 high, the creation row 72, each cell with 8 above and below.
  {
    int x = 0, y = 0;
    table().dropDown(0)->translate_coordinates(table(), 0, 0, x, y);
    EXPECT_EQ(y - 8, 56 + 56);
    EXPECT_EQ(table().dropDown(0)->get_allocated_height(), 72 - 16);
    // An outlined field on the page: inside its frame the page shows, not the toolkit's grey button; the frame is
    // in the outline colour.
    int wx = 0, wy = 0;
    table().dropDown(0)->translate_coordinates(window, 0, 0, wx, wy);
    // Not under the pointer, which takes the hover tint.
    ut::leave(*table().dropDown(0), 1, 1);
    ut::PngPixels pixels(shot("en-profile-roles-drop-down"));
    const int middle = wy + table().dropDown(0)->get_allocated_height() / 2;
    EXPECT_EQ(pixels.at(wx + 3, middle), pixels.at(wx - 3, middle)) << "inside and beside the drop-down";
    const core::Color outline = core::mainTheme().colorScheme.outline;
    EXPECT_EQ(pixels.at(wx, middle), outline.value & 0xFFFFFFu) << "its frame";
  }

  chooseInDropDown(0, "Scout", "en-roles-drop-down");
  ASSERT_TRUE(until([&] { return table().rowCount() == 2; }));
  EXPECT_EQ(rolesOf(Tsid(11)), (std::vector<Tsid>{Tsid(20), Tsid(21)}));
  EXPECT_TRUE(table().deleteButton(0)->get_sensitive());
  EXPECT_TRUE(table().deleteButton(1)->get_sensitive());
  EXPECT_EQ(offered(0), (std::vector<std::string>{"Analyst", "Create role"}));

  // Taking Coach leaves Scout, which can no longer be taken.
  clickWhenStill(*table().deleteButton(0));
  ASSERT_TRUE(until([&] { return table().rowCount() == 1; }));
  EXPECT_EQ(rolesOf(Tsid(11)), (std::vector<Tsid>{Tsid(21)}));
  EXPECT_FALSE(table().deleteButton(0)->get_sensitive());
  EXPECT_EQ(count("authentication_controller__user_to_functional_roles", "user_id = 11"), 1);

  // "Add": the name needs 3 characters of the allowed ones; the new role is offered, not given.
  clickWhenStill(*screen->tab()->addButton());
  ASSERT_TRUE(until([&] { return entry("role_creation_name") && entry("role_creation_name")->get_mapped(); }));
  auto* create = dynamic_cast<ConfirmButton*>(keyed(window, "role_creation_create"));
  ASSERT_NE(create, nullptr);
  EXPECT_FALSE(create->get_sensitive());
  EXPECT_TRUE(ut::showsText(overlay, "Create role"));
  entry("role_creation_name")->set_text("P!");
  ut::drain();
  EXPECT_EQ(entry("role_creation_name")->get_text(), "P");
  EXPECT_FALSE(create->get_sensitive());
  entry("role_creation_name")->set_text("Physio-2 b");
  ut::drain();
  EXPECT_TRUE(create->get_sensitive());
  shot("en-role-creation");
  clickWhenStill(*create);
  ASSERT_TRUE(until([&] { return overlay.openSideSheets() == 0; }));
  ASSERT_TRUE(until([&] { return offered(0).size() == 4; }));
  EXPECT_EQ(offered(0), (std::vector<std::string>{"Coach", "Analyst", "Physio-2 b", "Create role"}));
  EXPECT_EQ(rolesOf(Tsid(11)), (std::vector<Tsid>{Tsid(21)}));
  EXPECT_EQ(test::objectComplaints(), complaintsBefore) << "each table built again let its drop-down menus go cleanly";
}

TEST_F(ProfileScreen, TheGroupsTabGivesARoleInAGroupAndTakesItInPortuguese) {
  open(Tsid(10), "pt");
  clickWhenStill(*screen->tabButton(1));
  ASSERT_TRUE(until([&] { return screen->tab() && screen->tab()->table() && table().rowCount() == 1; }));
  EXPECT_TRUE(ut::showsText(*screen, "Grupo"));
  EXPECT_TRUE(ut::showsText(*screen, "Função"));
  EXPECT_TRUE(ut::showsText(*screen, "Seniors"));
  EXPECT_TRUE(ut::showsText(*screen, "Adicionar"));
  // Ana's own profile offers the PIN change in Portuguese.
  EXPECT_TRUE(ut::showsText(*screen->pinButton(), "Alterar código PIN"));
  EXPECT_EQ(offered(0), (std::vector<std::string>{"Seniors", "Youth", "Criar grupo"}));
  EXPECT_EQ(offered(1), (std::vector<std::string>{"Coach", "Scout", "Analyst", "Criar função"}));

  chooseInDropDown(0, "Youth");
  EXPECT_EQ(table().rowCount(), 1u);  // a group alone gives nothing yet
  chooseInDropDown(1, "Analyst");
  ASSERT_TRUE(until([&] { return table().rowCount() == 2; }));
  auto groups = bloc->state().model.userToGroupsToRoles.at(Tsid(10));
  EXPECT_EQ(groups.at(Tsid(31)), (std::vector<Tsid>{Tsid(22)}));
  shot("pt-profile-groups");

  // The row's bin takes the role in that group; Ana keeps Analyst itself.
  clickWhenStill(*table().deleteButton(1));
  ASSERT_TRUE(until([&] { return table().rowCount() == 1; }));
  EXPECT_FALSE(bloc->state().model.userToGroupsToRoles.at(Tsid(10)).count(Tsid(31)));
  auto roles = rolesOf(Tsid(10));
  EXPECT_NE(std::find(roles.begin(), roles.end(), Tsid(22)), roles.end());

  // The tab's "Adicionar" opens the group sheet in Portuguese.
  clickWhenStill(*screen->tab()->addButton());
  ASSERT_TRUE(until([&] { return entry("group_creation_name") && entry("group_creation_name")->get_mapped(); }));
  EXPECT_EQ(entry("group_creation_name")->get_placeholder_text(), "Nome*");
  EXPECT_TRUE(ut::showsText(overlay, "Criar grupo"));
  EXPECT_TRUE(ut::showsText(overlay, "Cancelar"));
  clickWhenStill(*keyed(window, "group_creation_cancel"));
  ASSERT_TRUE(until([&] { return overlay.openSideSheets() == 0; }));
}

TEST_F(ProfileScreen, TheGroupsTabKeepsItsChoicesWhileOthersChangeAndAfterAPairIsGiven) {
  open(Tsid(10));
  clickWhenStill(*screen->tabButton(1));
  ASSERT_TRUE(until([&] { return screen->tab() && screen->tab()->table() && table().rowCount() == 1; }));
  chooseInDropDown(0, "Youth");
  auto* before = &table();

  // Another user's role changes the container's state, not what this tab shows: the half-made choice stays.
  bloc->add<AuthControllerInternalAssignFunctionalRoleToUser>(Tsid(11), Tsid(22));
  ASSERT_TRUE(until([&] { return rolesOf(Tsid(11)).size() == 2; }));
  ut::drain();
  EXPECT_EQ(&table(), before);
  EXPECT_EQ(table().choice(0), std::optional<std::string>("Youth"));

  // The pair is given and both choices stay, so one more role in that group is one choice away.
  chooseInDropDown(1, "Analyst");
  ASSERT_TRUE(until([&] { return table().rowCount() == 2; }));
  EXPECT_EQ(table().choice(0), std::optional<std::string>("Youth"));
  EXPECT_EQ(table().choice(1), std::optional<std::string>("Analyst"));
  EXPECT_TRUE(ut::showsText(*table().dropDown(0), "Youth"));
  chooseInDropDown(1, "Scout");
  ASSERT_TRUE(until([&] { return table().rowCount() == 3; }));
  EXPECT_EQ(bloc->state().model.userToGroupsToRoles.at(Tsid(10)).at(Tsid(31)), (std::vector<Tsid>{Tsid(22), Tsid(21)}));

  // The full name is the theme's large headline, in bold.
  auto* name = keyed(*screen, "profile_full_name");
  ASSERT_NE(name, nullptr);
  PangoFontDescription* font = nullptr;
  auto style = name->get_style_context();
  gtk_style_context_get(style->gobj(), gtk_style_context_get_state(style->gobj()), "font", &font, nullptr);
  ASSERT_NE(font, nullptr);
  const double large = core::mainTheme().textTheme.headlineLarge.fontSize;
  EXPECT_EQ(pango_font_description_get_size(font), static_cast<int>(large * PANGO_SCALE * 72 / 96));
  EXPECT_GE(pango_font_description_get_weight(font), PANGO_WEIGHT_BOLD);
  pango_font_description_free(font);
}

TEST_F(ProfileScreen, ThePinChangeNeedsAMatchingConfirmationAndTellsTheOutcome) {
  open(Tsid(10));
  EXPECT_TRUE(screen->ownProfile());
  ASSERT_NE(screen->pinButton(), nullptr);
  EXPECT_TRUE(ut::showsText(*screen->pinButton(), "Change PIN code"));
  EXPECT_FALSE(ut::showsText(*screen, "Clear PIN code"));

  // Cancel, a text button beside the filled "Update code", drops what was typed: the sheet opens empty again.
  clickWhenStill(*screen->pinButton());
  ASSERT_TRUE(until([&] { return screen->pinSheet() && screen->pinSheet()->get_mapped(); }));
  typeDigits(screen->pinSheet()->current().entry(), "1111");
  typeDigits(screen->pinSheet()->next().entry(), "2468");
  auto* cancel = keyed(overlay, "update_pin_cancel");
  ASSERT_NE(cancel, nullptr);
  EXPECT_TRUE(cancel->get_style_context()->has_class("text-button"));
  EXPECT_FALSE(cancel->get_style_context()->has_class("secondary-button"));
  clickWhenStill(*cancel);
  ASSERT_TRUE(until([&] { return overlay.openSideSheets() == 0; }));
  EXPECT_TRUE(pinChanges.empty());

  struct Case {
    PinChangeResult answer;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{{PinChangeResult::currentIncorrect, "The current PIN code is incorrect. Please try again."},
                                         {PinChangeResult::changed, "PIN code has been changed successfully."},
                                         {PinChangeResult::failed, "Error changing PIN code. Please try again."}}) {
    SCOPED_TRACE(c.message);
    pinAnswer = c.answer;
    clickWhenStill(*screen->pinButton());
    ASSERT_TRUE(until([&] { return screen->pinSheet() && screen->pinSheet()->get_mapped(); }));
    auto& sheet = *screen->pinSheet();
    // A new sheet starts empty.
    EXPECT_EQ(sheet.current().text(), "");
    EXPECT_EQ(sheet.next().text(), "");
    EXPECT_EQ(sheet.confirmation().text(), "");
    EXPECT_FALSE(screen->pinConfirm()->get_sensitive());
    typeDigits(sheet.current().entry(), "1111");
    typeDigits(sheet.next().entry(), "2468");
    // A new PIN that keeps the rule is not enough: it must be confirmed.
    EXPECT_TRUE(sheet.requirementIsMet());
    EXPECT_FALSE(screen->pinConfirm()->get_sensitive());
    typeDigits(sheet.confirmation().entry(), "2469");
    EXPECT_EQ(sheet.confirmation().error(), std::optional<std::string>("PIN codes do not match"));
    EXPECT_FALSE(screen->pinConfirm()->get_sensitive());
    if (c.answer == PinChangeResult::currentIncorrect) shot("en-pin-change-mismatch");
    sheet.confirmation().entry().set_text("");
    typeDigits(sheet.confirmation().entry(), "2468");
    EXPECT_EQ(sheet.confirmation().error(), std::nullopt);
    ASSERT_TRUE(screen->pinConfirm()->get_sensitive());
    clickWhenStill(*screen->pinConfirm());
    ASSERT_TRUE(until([&] { return overlay.openSideSheets() == 0; }));
    ASSERT_TRUE(until([&] { return ut::showsText(overlay, c.message); }));
    ASSERT_FALSE(pinChanges.empty());
    EXPECT_EQ(pinChanges.back().current, "1111");
    EXPECT_EQ(pinChanges.back().next, "2468");
    EXPECT_EQ(pinChanges.back().confirmation, "2468");
    overlay.clearSnackBars();
  }
  EXPECT_EQ(pinChanges.size(), 3u);
}

TEST_F(ProfileScreen, OnlyAnAdministratorIsOfferedToClearAPinAndEditRoles) {
  // An administrator: the dialog asks, stays while the request runs, and tells the answer.
  open(Tsid(11));
  clearAnswer = false;
  clickWhenStill(*screen->pinButton());
  ASSERT_TRUE(until([&] { return screen->clearPinDialog() && screen->clearPinDialog()->get_mapped(); }));
  auto* dialog = screen->clearPinDialog();
  EXPECT_TRUE(ut::showsText(*dialog, "Are you sure you want to clear the user's PIN code?"));
  EXPECT_EQ(dialog->get_title(), "Clear PIN code");
  clickWhenStill(*keyed(*dialog, "clear_pin_confirm"));
  ASSERT_TRUE(until([&] { return !dialog->get_visible(); }));
  EXPECT_EQ(cleared, std::vector<Tsid>{Tsid(11)});
  EXPECT_TRUE(until([&] { return ut::showsText(overlay, "Error clearing PIN code. Please try again."); }));
  closeScreen();

  // Anybody else sees the roles only: no PIN action, no "Add", no bins, no drop-down.
  admin = false;
  open(Tsid(11));
  EXPECT_EQ(screen->pinButton(), nullptr);
  EXPECT_EQ(screen->tab()->addButton(), nullptr);
  EXPECT_EQ(table().rowCount(), 1u);
  EXPECT_EQ(table().deleteButton(0), nullptr);
  EXPECT_EQ(table().dropDown(0), nullptr);
  EXPECT_TRUE(ut::showsText(*screen, "Coach"));
}

TEST_F(ProfileScreen, AnUnknownUserIsNotFoundAndANarrowHeaderHasNoAvatar) {
  open(Tsid(99));
  EXPECT_TRUE(until([&] { return ut::showsText(*screen, "User not found"); }));
  EXPECT_TRUE(ut::showsText(*screen, "Oops!"));
  closeScreen();

  open(Tsid(10));
  EXPECT_TRUE(screen->avatarShown());
  window.resize(600, 700);
  ASSERT_TRUE(until([&] { return !screen->avatarShown(); }));
  window.resize(1100, 760);
  ASSERT_TRUE(until([&] { return screen->avatarShown(); }));
}

TEST(ConfirmButtons, TheNameLengthAndTheTakenNamesDecide) {
  ut::initToolkit();
  auto controller = std::make_shared<core::TextController>();
  int confirmed = 0, closed = 0;
  ConfirmButton button(controller, {"Coach"}, "Create", [&] { ++confirmed; });
  button.closeSheet = [&] {
    EXPECT_EQ(confirmed, closed + 1);  // the action runs before the sheet closes
    ++closed;
  };
  EXPECT_FALSE(button.active());
  struct Case {
    std::string text;
    bool active;
  };
  std::string astral = "\xF0\x9F\x98\x80";  // two UTF-16 units
  for (const Case& c : std::vector<Case>{{"ab", false},
                                         {"abc", true},
                                         {"  a", true},
                                         {std::string(255, 'x'), true},
                                         {std::string(256, 'x'), false},
                                         {"coach", false},
                                         {"COACH", false},
                                         {"coaches", true},
                                         {"a" + astral, true},
                                         {std::string(254, 'x') + astral, false},
                                         {"", false}}) {
    controller->setText(c.text);
    EXPECT_EQ(button.active(), c.active) << c.text.size();
    EXPECT_EQ(button.get_sensitive(), c.active) << c.text.size();
  }
  button.clicked();
  EXPECT_EQ(confirmed, 0);  // disabled: nothing happens
  controller->setText("Physio");
  button.clicked();
  EXPECT_EQ(confirmed, 1);
  EXPECT_EQ(closed, 1);
}

}  // namespace
}  // namespace veltra::authentication_controller
