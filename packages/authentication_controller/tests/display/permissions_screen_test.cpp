// The permissions of an artifact in a real window over a real encrypted file, driven by clicks: the tree table of
// receivers with its boxes, the artifact selector, ticking and saving, the receivers picker with its search, the
// question before leaving with unsaved edits, an address that names no artifact, and the page in both languages.

#include <gtest/gtest.h>
#include <gdkmm/pixbuf.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <filesystem>

#include "screen_support.h"
#include "veltra/authentication_controller/manage_artifact_permissions_screen.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/persistence/database/daos/authentication_controller/permissions_dao.h"
#include "veltra/persistence/testing/dao_test_support.h"
#include "management_support.h"
#include "veltra/platform/async/function_ref.h"
#include "veltra/platform/tsid/tsid_generator.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::authentication_controller {
namespace {

namespace ut = platform::ui::testing;
using namespace persistence::testing;
using platform::async::Future;
using T = ArtifactPermissionType;
using K = PermissionTargetType;

class PermissionsScreen : public test::ManagementTest {
 protected:
  static void SetUpTestSuite() { test::setUpScreens(); }
  PermissionsScreen() {
    usages[Tsid(700)] = {Tsid(701)};
    management = makeService();
    sql("INSERT INTO authentication_controller__users (id, email, first_name, last_name) VALUES "
        "(10, 'ana@club.pt', 'Ana', 'Silva'), (11, 'rui@club.pt', 'Rui', 'Costa'), (12, NULL, 'Eva', 'Lima')");
    sql("INSERT INTO authentication_controller__functional_roles (id, name) VALUES (20, 'Coach'), (21, 'Scout')");
    sql("INSERT INTO authentication_controller__functional_groups (id, name) VALUES (30, 'Seniors')");
    sql("INSERT INTO authentication_controller__user_to_functional_roles (id, user_id, functional_role_id) VALUES "
        "(40, 12, 20)");
    sql("INSERT INTO authentication_controller__functional_group_to_functional_roles (id, functional_group_id, "
        "functional_role_id) VALUES (60, 30, 20), (61, 30, 21)");
    sql("INSERT INTO references_manager__artifact_coordinates (id, artifact_id, module, module_artifact_type, path, "
        "type, creation_date) VALUES (700, 7, 'dossier', 'divider', '/', 'MODULE', 1), "
        "(701, 8, 'documents', 'document', '/', 'MODULE', 1)");
    metadata.emplace(Tsid(700), core::ArtifactMetadata(Tsid(700), "Season", "dossier", core::IconData{}));
    metadata.emplace(Tsid(701), core::ArtifactMetadata(Tsid(701), "Plan", "documents", core::IconData{}));
    // Rui may view, edit and share both; Eva holds Coach, which may view the divider.
    grant(Tsid(700), K::user, Tsid(11), {T::view, T::edit, T::share});
    grant(Tsid(700), K::role, Tsid(20), {T::view});
    grant(Tsid(700), K::userInRole, Tsid(40), {T::view});
    grant(Tsid(701), K::user, Tsid(11), {T::view, T::edit, T::share});
    signIn(Tsid(11), "sub-rui");
    window.set_default_size(1280, 800);
  }
  ~PermissionsScreen() override {
    test::hideOtherWindows(window);
    closeScreen();
    window.hide();
  }
  void open(const std::string& id, bool portuguese = false, bool waitForLoad = true) {
    ManageArtifactPermissionsContext context;
    context.management = management;
    context.portuguese = portuguese;
    context.onBack = [this] { ++backs; };
    {
      platform::async::Loop::Scope scope(host.loop);
      screen = new ManageArtifactPermissionsScreen(id, context);
    }
    window.add(*screen);
    window.show_all();
    ut::activate(window);
    if (waitForLoad) {
      ASSERT_TRUE(until([&] { return screen->loaded() && !screen->shownRows().empty(); }));
    }
  }
  void closeScreen() {
    if (!screen) return;
    window.remove();
    {
      platform::async::Loop::Scope scope(host.loop);
      delete screen;
    }
    screen = nullptr;
    settle();
  }
  bool until(platform::async::FunctionRef<bool()> done) {
    return ut::iterateWithUntil([this] { return host.loop.runOnce(); }, done);
  }
  void clickWhenStill(Gtk::Widget& widget) {
    ut::waitUntilStill(widget, window, [this] { return host.loop.runOnce(); });
    ut::click(widget);
    ut::drain();
  }
  std::optional<std::size_t> rowOf(const std::string& name, int depth) {
    auto rows = screen->shownRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].name == name && rows[i].depth == depth) return i;
    }
    return std::nullopt;
  }
  std::set<T> stored(Tsid artifact, K type, Tsid target) {
    auto rows = read<persistence::PermissionsDao>(
        [artifact](auto dao) { return dao->getArtifactPermissionsByArtifactCoordinateId(artifact); });
    for (const auto& r : rows) {
      if (r.targetType == type && r.targetId == std::optional<Tsid>(target)) {
        return std::set<T>(r.permissions.begin(), r.permissions.end());
      }
    }
    return {};
  }
  std::string shot(const std::string& name) {
    std::string dir = std::string(VELTRA_SOURCE_DIR) + "/build/test/auth-screens";
    std::filesystem::create_directories(dir);
    std::string path = dir + "/" + name + ".png";
    ut::iterateFrames(window);
    EXPECT_TRUE(ut::snapshot(window, path)) << path;
    auto stats = ut::imageStats(path);
    EXPECT_GE(stats.width, 1000) << path;
    EXPECT_GT(stats.distinctColours, 8) << path;
    EXPECT_GT(stats.nonBackgroundShare, 0.001) << path;
    return path;
  }

  std::shared_ptr<AuthenticationManagementServicePrivate> management;
  Gtk::Window window;
  ManageArtifactPermissionsScreen* screen = nullptr;
  int backs = 0;
};

TEST_F(PermissionsScreen, TheTableShowsEachReceiversBoxesAndTheSelectorSwitchesToAnAssociatedArtifact) {
  open(Tsid(700).toString());
  struct Case {
    std::string name;
    int depth;
    bool view, edit, share;
  };
  for (const Case& c : std::vector<Case>{
           {"Rui Costa", 0, true, true, true},
           {"Coach", 0, true, false, false},
       }) {
    auto at = rowOf(c.name, c.depth);
    ASSERT_TRUE(at.has_value()) << c.name;
    auto row = screen->shownRows()[*at];
    EXPECT_EQ(row.view, c.view) << c.name;
    EXPECT_EQ(row.edit, c.edit) << c.name;
    EXPECT_EQ(row.share, c.share) << c.name;
  }
  // Eva holds Coach: she shows under the role.
  auto rows = screen->shownRows();
  bool evaUnderCoach = false;
  for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
    if (rows[i].name == "Coach" && rows[i].depth == 0) {
      for (std::size_t j = i + 1; j < rows.size() && rows[j].depth > 0; ++j) evaUnderCoach |= rows[j].name == "Eva Lima";
    }
  }
  EXPECT_TRUE(evaUnderCoach);
  EXPECT_FALSE(screen->saveButton().get_sensitive()) << "nothing changed yet";
  EXPECT_TRUE(screen->addButton().get_sensitive()) << "Rui may share";
  // The table's column headings are drawn above its rows.
  for (int column = 0; column < 5; ++column) {
    auto* heading = screen->table().get_column(column)->get_button();
    ASSERT_NE(heading, nullptr) << column;
    EXPECT_TRUE(heading->get_mapped()) << column;
    EXPECT_GT(heading->get_allocated_height(), 10) << column;
  }
  EXPECT_EQ(screen->table().get_column(2)->get_title(), "View");
  shot("en-artifact-permissions");
  // Drawn off the screen the table leaves its headings out (they live on a window of their own): the window
  // as the screen shows it has them.
  {
    ut::iterateUntil([] { return false; }, 300);
    auto pixbuf = Gdk::Pixbuf::create(window.get_window(), 0, 0, window.get_width(), window.get_height());
    ASSERT_TRUE(pixbuf);
    pixbuf->save(std::string(VELTRA_SOURCE_DIR) + "/build/test/auth-screens/en-artifact-permissions-on-screen.png",
                 "png");
  }

  // The associated document: only Rui's row is its own.
  screen->artifactSelector().set_active(1);
  ut::drain();
  auto plan = rowOf("Coach", 0);
  ASSERT_TRUE(plan.has_value());
  EXPECT_FALSE(screen->shownRows()[*plan].view) << "Coach may not view the document";
  auto rui = rowOf("Rui Costa", 0);
  ASSERT_TRUE(rui.has_value());
  EXPECT_TRUE(screen->shownRows()[*rui].share);
}

TEST_F(PermissionsScreen, ATickedBoxIsSavedAndLeavingWithUnsavedEditsAsksFirst) {
  open(Tsid(700).toDecimal());
  auto coach = rowOf("Coach", 0);
  ASSERT_TRUE(coach.has_value());
  screen->toggle(*coach, 1);
  ASSERT_TRUE(until([&] { return screen->saveButton().get_sensitive(); }));
  EXPECT_TRUE(screen->shownRows()[*rowOf("Coach", 0)].edit);
  EXPECT_EQ(stored(Tsid(700), K::role, Tsid(20)), std::set<T>{T::view}) << "not saved before the save";

  // Back asks; staying keeps the edit on the screen.
  clickWhenStill(screen->backButton());
  ASSERT_NE(screen->leaveDialog(), nullptr);
  EXPECT_TRUE(screen->leaveDialog()->get_visible());
  shot("en-unsaved-permissions");
  screen->leaveDialog()->response(Gtk::RESPONSE_CANCEL);
  ut::drain();
  EXPECT_EQ(backs, 0);
  EXPECT_TRUE(screen->saveButton().get_sensitive());

  clickWhenStill(screen->saveButton());
  ASSERT_TRUE(until([&] { return !screen->saveButton().get_sensitive() && stored(Tsid(700), K::role, Tsid(20)).count(T::edit); }));
  EXPECT_EQ(stored(Tsid(700), K::role, Tsid(20)), (std::set<T>{T::view, T::edit}));
  EXPECT_EQ(screen->messageLabel().get_text(), "Permissions saved.");
  // Nothing unsaved: back leaves at once.
  clickWhenStill(screen->backButton());
  EXPECT_EQ(backs, 1);
}

// The shown dialog of this title and, in it, the widget of this name.
Gtk::Widget* permissionsWidgetNamed(Gtk::Widget& root, const std::string& name) {
  if (root.get_name() == name) return &root;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (auto* child : container->get_children()) {
      if (auto* found = permissionsWidgetNamed(*child, name)) return found;
    }
  }
  return nullptr;
}
Gtk::Window* shownDialogTitled(const std::string& title) {
  for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
    if (w->get_visible() && w->get_title() == title) return w;
  }
  return nullptr;
}

// The bin of a receiver asks first, naming the receiver; cancelled, nothing changes; confirmed, the receiver leaves
// the table and, saved, its stored permission is gone. The bin is usable only as the signed-in user's rights allow.
TEST_F(PermissionsScreen, ABinAsksThenTakesTheReceiverOff) {
  open(Tsid(700).toDecimal());
  auto coach = rowOf("Coach", 0);
  ASSERT_TRUE(coach.has_value());
  EXPECT_TRUE(screen->shownRows()[*coach].removable) << "Rui may share and holds all Coach holds";
  const std::string title = "Remove permission from role \"Coach\"";
  for (const char* answer : {"permissions_remove_cancel", "permissions_remove_confirm"}) {
    SCOPED_TRACE(answer);
    screen->askToRemove(*rowOf("Coach", 0));
    ASSERT_TRUE(until([&] { return shownDialogTitled(title) != nullptr; }));
    Gtk::Window* dialog = shownDialogTitled(title);
    EXPECT_TRUE(ut::showsText(*dialog, "By removing permission from role \"Coach\", all users in this role will lose "
                                       "access to this artifact. All permissions for this role within groups will also "
                                       "be removed. All changes made to associated contents will be discarded. Are you "
                                       "sure you want to remove the permission?"));
    auto* button = permissionsWidgetNamed(*dialog, answer);
    ASSERT_NE(button, nullptr);
    ut::click(*button);
    ASSERT_TRUE(until([&] { return shownDialogTitled(title) == nullptr; }));
    ut::drain();
    settle();
    if (std::string(answer) == "permissions_remove_cancel") {
      EXPECT_TRUE(rowOf("Coach", 0).has_value());
      EXPECT_FALSE(screen->saveButton().get_sensitive()) << "a cancelled question changes nothing";
    }
  }
  ASSERT_TRUE(until([&] { return !rowOf("Coach", 0).has_value() && screen->saveButton().get_sensitive(); }));
  clickWhenStill(screen->saveButton());
  ASSERT_TRUE(until([&] { return stored(Tsid(700), K::role, Tsid(20)).empty() && !screen->saveButton().get_sensitive(); }));
  EXPECT_EQ(screen->messageLabel().get_text(), "Permissions saved.");

  // Ana may only view: another's bin is dimmed and does nothing, her own is usable.
  closeScreen();
  grant(Tsid(700), K::user, Tsid(10), {T::view});
  signIn(Tsid(10), "sub-ana");
  open(Tsid(700).toDecimal());
  auto rui = rowOf("Rui Costa", 0);
  auto ana = rowOf("Ana Silva", 0);
  ASSERT_TRUE(rui && ana);
  EXPECT_FALSE(screen->shownRows()[*rui].removable);
  EXPECT_TRUE(screen->shownRows()[*ana].removable);
  screen->askToRemove(*rui);
  ut::drain();
  EXPECT_EQ(shownDialogTitled("Remove permission from user \"Rui Costa\""), nullptr);
}

// Each kind of receiver is named as the question gives it, in both languages.
TEST(PermissionsRemovalTexts, EachKindIsNamedAsTheQuestionGivesIt) {
  using K = PermissionTargetType;
  struct Case {
    PermissionReceiverModel receiver;
    bool portuguese;
    std::string title, description;
  } cases[] = {
      {PermissionReceiverModel::make(Tsid(1), "Ana Silva", K::userInRole, {}, "Coach", Tsid(2)), false,
       "Remove permission from user \"Ana Silva\"",
       "By removing permission from user \"Ana Silva\" in role \"Coach\", this user will lose access to this artifact. "
       "All changes made to associated contents will be discarded. Are you sure you want to remove the permission?"},
      {PermissionReceiverModel::make(Tsid(3), "Seniors", K::roleInGroup, {}, "Coach", Tsid(2), Tsid(4)), true,
       "Remover permissão ao grupo \"Seniors\"",
       "Ao remover a permissão à função \"Coach\" no grupo \"Seniors\", todos os utilizadores desta função neste grupo "
       "perderão o acesso a este artefacto. Todas as alterações realizadas aos conteúdos associados serão descartadas. "
       "Tem a certeza que pretende remover a permissão?"},
      {PermissionReceiverModel::make(std::nullopt, "Todos", K::all), true, "Remover permissão pública",
       "Ao remover a permissão pública, todos os utilizadores que não tenham permissão específica para este artefacto "
       "perderão o acesso a este artefacto. Todas as alterações realizadas aos conteúdos associados serão descartadas. "
       "Tem a certeza que pretende remover a permissão?"},
      {PermissionReceiverModel::make(Tsid(4), "Seniors", K::group), false, "Remove permission from group \"Seniors\"",
       "By removing permission from group \"Seniors\", all users in this group will lose access to this artifact. All "
       "role permissions within this group will also be removed. All changes made to associated contents will be "
       "discarded. Are you sure you want to remove the permission?"},
  };
  for (const auto& c : cases) {
    auto t = receiverRemovalTexts(c.receiver, c.portuguese);
    EXPECT_EQ(t.title, c.title);
    EXPECT_EQ(t.description, c.description);
  }
}

TEST_F(PermissionsScreen, ThePickerFindsReceiversByTheTypedTextAndAddsTheTickedOnes) {
  const int complaintsBefore = test::objectComplaints();
  open(Tsid(700).toString());
  ASSERT_FALSE(rowOf("Ana Silva", 0).has_value());
  clickWhenStill(screen->addButton());
  auto* picker = screen->picker();
  ASSERT_NE(picker, nullptr);
  ASSERT_TRUE(until([&] { return picker->get_visible(); }));
  auto all = picker->shownOptions();
  // Everyone is offered once, first.
  std::vector<std::string> everyone;
  for (std::size_t i : all) {
    const auto* text = dynamic_cast<const Gtk::Label*>(picker->check(i).get_child());
    if (text && text->get_text() == "Everyone") everyone.push_back(std::to_string(i));
  }
  EXPECT_EQ(everyone, std::vector<std::string>{"0"});
  picker->searchEntry().set_text("SILVA");
  ut::drain();
  auto shown = picker->shownOptions();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_LT(shown.size(), all.size());
  EXPECT_FALSE(picker->confirmButton().get_sensitive()) << "nothing ticked";
  picker->check(shown[0]).set_active(true);
  shot("en-receivers-picker");
  // The tick survives a search that hides it.
  picker->searchEntry().set_text("zzz");
  ut::drain();
  EXPECT_TRUE(picker->shownOptions().empty());
  picker->searchEntry().set_text("");
  ut::drain();
  EXPECT_EQ(picker->chosenOptions(), shown);
  clickWhenStill(picker->confirmButton());
  ASSERT_TRUE(until([&] { return rowOf("Ana Silva", 0).has_value(); }));
  EXPECT_TRUE(screen->saveButton().get_sensitive());
  // Taken out of the window and then deleted, as a page that is left: its picker goes cleanly.
  closeScreen();
  EXPECT_EQ(test::objectComplaints(), complaintsBefore);
}

TEST_F(PermissionsScreen, AViewerWithoutShareCannotAddReceivers) {
  grant(Tsid(700), K::user, Tsid(10), {T::view});
  signIn(Tsid(10), "sub-ana");
  open(Tsid(700).toString());
  EXPECT_FALSE(screen->addButton().get_sensitive());
}

TEST_F(PermissionsScreen, AnAddressThatNamesNoArtifactSaysSoInTheUsersLanguage) {
  struct Case {
    std::string id;
    bool portuguese;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{
           {"xyz", false, "This address does not name an artifact."},
           {"", false, "This address does not name an artifact."},
           {"-5", true, "Este endereço não indica um artefacto."},
           {"0", true, "Este endereço não indica um artefacto."},
       }) {
    open(c.id, c.portuguese, false);
    EXPECT_EQ(screen->bloc(), nullptr) << c.id;
    EXPECT_EQ(screen->messageLabel().get_text(), c.message) << c.id;
    EXPECT_FALSE(screen->saveButton().get_sensitive()) << c.id;
    closeScreen();
  }
  // Both forms of an id name the same artifact.
  EXPECT_EQ(ManageArtifactPermissionsScreen::parseId(Tsid(700).toString()), std::optional<Tsid>(Tsid(700)));
  EXPECT_EQ(ManageArtifactPermissionsScreen::parseId("700"), std::optional<Tsid>(Tsid(700)));
}

TEST_F(PermissionsScreen, ThePageInPortuguese) {
  open(Tsid(700).toString(), true);
  std::vector<std::string> headings;
  for (int i = 0; i < 5; ++i) headings.push_back(screen->table().get_column(i)->get_title());
  EXPECT_EQ(headings, (std::vector<std::string>{"Recetor", "Detalhes", "Ver", "Editar", "Partilhar"}));
  EXPECT_TRUE(ut::showsText(*screen, "Guardar"));
  EXPECT_TRUE(ut::showsText(*screen, "Adicionar recetores"));
  shot("pt-artifact-permissions");
}

}  // namespace
}  // namespace veltra::authentication_controller
