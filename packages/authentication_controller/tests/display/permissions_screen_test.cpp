// The permissions of an artifact in a real window over a real encrypted file, driven by clicks: the two tabs and their
// tables of receivers with their boxes, the associated contents and their search, ticking and saving, the receivers
// picker with its search, back without a question, an address that names no artifact, and the page in both languages.

#include <gtest/gtest.h>
#include <gdkmm/pixbuf.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <filesystem>

#include "screen_support.h"
#include "veltra/authentication_controller/manage_artifact_permissions_screen.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/value_filters.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/persistence/database/daos/authentication_controller/permissions_dao.h"
#include "veltra/persistence/testing/dao_test_support.h"
#include "management_support.h"
#include "veltra/platform/async/function_ref.h"
#include "veltra/platform/tsid/tsid_generator.h"
#include "veltra/platform/ui/overlay_host.h"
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
    window.add(overlay);
  }
  ~PermissionsScreen() override {
    test::hideOtherWindows(window);
    closeScreen();
    window.hide();
  }
  void open(const std::string& id, bool portuguese = false, bool waitForLoad = true,
            std::shared_ptr<AuthControllerManageArtifactPermissionsBloc> given = nullptr) {
    ManageArtifactPermissionsContext context;
    context.management = management;
    context.bloc = std::move(given);
    context.portuguese = portuguese;
    context.onBack = [this] { ++backs; };
    {
      platform::async::Loop::Scope scope(host.loop);
      screen = new ManageArtifactPermissionsScreen(id, context);
    }
    overlay.add(*screen);
    window.show_all();
    ut::activate(window);
    if (waitForLoad) {
      ASSERT_TRUE(until([&] { return screen->loaded() && !screen->shownRows().empty(); }));
    }
  }
  void showTab(ArtifactsPermissionsTabs tab) {
    clickWhenStill(tab == ArtifactsPermissionsTabs::users ? *core::findByKey(*screen, "permissions_tab_users")
                                                          : *core::findByKey(*screen, "permissions_tab_roles"));
    ASSERT_EQ(screen->tab(), tab);
  }
  void closeScreen() {
    if (!screen) return;
    overlay.closePopups();
    overlay.remove();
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
  platform::ui::OverlayHost overlay;
  ManageArtifactPermissionsScreen* screen = nullptr;
  int backs = 0;
};

// The users tab lists everyone and the users, the roles-and-groups tab the roles (over their users in the role) and the
// groups; the associated document is a collapsed row of its own table, found by a search that ignores case, accents and
// blanks.
TEST_F(PermissionsScreen, EachTabShowsItsReceiversAndTheAssociatedContentsAreSearched) {
  open(Tsid(700).toString());
  EXPECT_EQ(screen->titleLabel().get_text(), "Access permissions \"Season\"");
  EXPECT_FALSE(screen->publicChip().get_visible()) << "nobody is given the divider as everyone";
  struct Case {
    ArtifactsPermissionsTabs tab;
    std::string name;
    int depth;
    bool view, edit, share;
  };
  for (const Case& c : std::vector<Case>{
           {ArtifactsPermissionsTabs::users, "Rui Costa", 0, true, true, true},
           {ArtifactsPermissionsTabs::rolesAndGroups, "Coach", 0, true, false, false},
           {ArtifactsPermissionsTabs::rolesAndGroups, "Eva Lima", 1, true, false, false},
       }) {
    showTab(c.tab);
    auto at = rowOf(c.name, c.depth);
    ASSERT_TRUE(at.has_value()) << c.name;
    auto row = screen->shownRows()[*at];
    EXPECT_EQ(row.view, c.view) << c.name;
    EXPECT_EQ(row.edit, c.edit) << c.name;
    EXPECT_EQ(row.share, c.share) << c.name;
    EXPECT_FALSE(rowOf(c.tab == ArtifactsPermissionsTabs::users ? "Coach" : "Rui Costa", 0).has_value())
        << "a receiver of the other tab";
  }
  // Coach has an entry on the divider: the row opens onto Eva.
  EXPECT_TRUE(screen->table().row_expanded(Gtk::TreePath("0")) || screen->table().row_expanded(Gtk::TreePath("1")));
  EXPECT_FALSE(screen->saveButton().get_sensitive()) << "nothing changed yet";
  EXPECT_TRUE(screen->receiverField().get_sensitive()) << "Rui may share";
  EXPECT_FALSE(screen->addButton().get_sensitive()) << "nobody chosen";
  std::vector<std::string> headings;
  for (int column = 0; column < 4; ++column) {
    auto* heading = screen->table().get_column(column)->get_button();
    ASSERT_NE(heading, nullptr) << column;
    EXPECT_TRUE(heading->get_mapped()) << column;
    headings.push_back(screen->table().get_column(column)->get_title());
  }
  EXPECT_EQ(headings, (std::vector<std::string>{"Name", "View", "Edit", "Share"}));
  // The name takes 2.18 shares of the width, each permission one, in both tables.
  ut::iterateFrames(window);
  ut::drain();
  ut::iterateFrames(window);
  for (Gtk::TreeView* view : {&screen->table(), &screen->associatedTable()}) {
    const double name = view->get_column(0)->get_width();
    for (int column = 1; column < 4; ++column) {
      const double share = view->get_column(column)->get_width();
      ASSERT_GT(share, 0) << column;
      EXPECT_NEAR(name / share, 2.18, 0.05) << view->get_name() << " " << column;
    }
  }
  // The titles keep their own colours, not the header buttons' dimmed one: the name in the text colour, the
  // permissions in the secondary one.
  auto titleColour = [&](int column) {
    auto rgba = screen->table().get_column(column)->get_widget()->get_style_context()->get_color(Gtk::STATE_FLAG_NORMAL);
    auto byte = [](double v) { return static_cast<std::uint32_t>(v * 255.0 + 0.5); };
    return core::Color(0xFF000000u | byte(rgba.get_red()) << 16 | byte(rgba.get_green()) << 8 | byte(rgba.get_blue()));
  };
  const auto& scheme = core::mainTheme().colorScheme;
  EXPECT_EQ(titleColour(0).value, scheme.onSurface.withAlpha(0xFF).value);
  for (int column = 1; column < 4; ++column) EXPECT_EQ(titleColour(column).value, scheme.secondary.withAlpha(0xFF).value) << column;
  EXPECT_TRUE(ut::showsText(*screen, "Users with access"));
  EXPECT_TRUE(ut::showsText(*screen, "Roles and groups with access"));
  EXPECT_TRUE(ut::showsText(*screen, "Associated contents"));
  EXPECT_TRUE(ut::showsText(*screen, "The contents you shared have other associated contents"));
  shot("en-artifact-permissions");

  // The document's row starts collapsed; a search keeps it open, one without a match says so.
  using Rows = std::vector<std::pair<std::string, int>>;
  EXPECT_EQ(screen->shownAssociatedRows(), (Rows{{"Plan", 0}}));
  struct Search {
    std::string text;
    bool found;
  };
  for (const Search& c : std::vector<Search>{{"  PLÁN ", true}, {"zzz", false}, {"", true}}) {
    screen->associatedSearch().set_text(c.text);
    ut::drain();
    auto rows = screen->shownAssociatedRows();
    EXPECT_EQ(!rows.empty() && rows[0].first == "Plan", c.found) << c.text;
    EXPECT_EQ(ut::showsText(screen->associatedSection(), "No results"), !c.found) << c.text;
  }
  // Opened by the search, the row stays open: Coach's row of the document holds nothing of it.
  auto rows = screen->shownAssociatedRows();
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[1], (std::pair<std::string, int>{"Coach", 1}));
}

// Back leaves at once, dropping an unsaved edit; a saved edit is stored and the save is disabled again.
// The receiver who owns the divider is marked by "Owner" in a rounded outline in the primary colour.
TEST_F(PermissionsScreen, TheOwnerIsMarkedByAnOutlinedChip) {
  metadata.insert_or_assign(Tsid(700), core::ArtifactMetadata(Tsid(700), "Season", "dossier", core::IconData{}, Tsid(11)));
  open(Tsid(700).toString());
  const auto rows = screen->shownRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, "Rui Costa");
  EXPECT_TRUE(rows[0].owner);
  const std::string path = shot("en-artifact-permissions-owner");
  Gdk::Rectangle cell;
  screen->table().get_cell_area(Gtk::TreePath("0"), *screen->table().get_column(0), cell);
  int bx = 0, by = 0, x = 0, y = 0;
  screen->table().convert_bin_window_to_widget_coords(cell.get_x(), cell.get_y(), bx, by);
  ASSERT_TRUE(screen->table().translate_coordinates(window, bx, by, x, y));
  // The outline's top and bottom are straight lines of the primary colour far longer than any stroke of the word.
  const std::uint32_t primary = core::mainTheme().colorScheme.primary.value & 0xFFFFFFu;
  auto near = [primary](std::uint32_t rgb) {
    for (int shift : {0, 8, 16}) {
      if (std::abs(int((rgb >> shift) & 0xFF) - int((primary >> shift) & 0xFF)) > 40) return false;
    }
    return true;
  };
  ut::PngPixels pixels(path);
  ASSERT_TRUE(pixels.ok());
  int lines = 0;
  for (int row = y; row < y + cell.get_height(); ++row) {
    int run = 0, longest = 0;
    for (int column = x; column < x + cell.get_width(); ++column) {
      run = near(pixels.at(column, row)) ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    if (longest >= 30) ++lines;
  }
  EXPECT_GE(lines, 2) << "the chip's outline, top and bottom";
}

TEST_F(PermissionsScreen, ATickedBoxIsSavedAndBackDropsUnsavedEditsWithoutAsking) {
  open(Tsid(700).toDecimal());
  showTab(ArtifactsPermissionsTabs::rolesAndGroups);
  auto coach = rowOf("Coach", 0);
  ASSERT_TRUE(coach.has_value());
  screen->toggle(*coach, 1);
  ASSERT_TRUE(until([&] { return screen->saveButton().get_sensitive(); }));
  EXPECT_TRUE(screen->shownRows()[*rowOf("Coach", 0)].edit);
  EXPECT_EQ(stored(Tsid(700), K::role, Tsid(20)), std::set<T>{T::view}) << "not saved before the save";
  // Unticked again, the model equals the loaded one: nothing to save.
  screen->toggle(*rowOf("Coach", 0), 1);
  ASSERT_TRUE(until([&] { return !screen->saveButton().get_sensitive(); }));
  screen->toggle(*rowOf("Coach", 0), 1);
  ASSERT_TRUE(until([&] { return screen->saveButton().get_sensitive(); }));

  clickWhenStill(screen->saveButton());
  ASSERT_TRUE(until([&] { return !screen->saveButton().get_sensitive() && stored(Tsid(700), K::role, Tsid(20)).count(T::edit); }));
  EXPECT_EQ(stored(Tsid(700), K::role, Tsid(20)), (std::set<T>{T::view, T::edit}));

  // An edit left unsaved: back leaves at once and stores nothing.
  screen->toggle(*rowOf("Coach", 0), 2);
  ASSERT_TRUE(until([&] { return screen->saveButton().get_sensitive(); }));
  clickWhenStill(screen->backButton());
  EXPECT_EQ(backs, 1);
  settle();
  EXPECT_EQ(stored(Tsid(700), K::role, Tsid(20)), (std::set<T>{T::view, T::edit}));
}

// "All" gives a type to every receiver of the divider: every row's box of it is ticked and fixed until "Restricted"
// takes it back. Everyone added as a receiver makes the divider public, before saving. Without share, the selectors
// are dimmed.
TEST_F(PermissionsScreen, TheAllReceiversSelectorAndThePublicReceiver) {
  open(Tsid(700).toString());
  showTab(ArtifactsPermissionsTabs::rolesAndGroups);
  auto* edit = screen->allReceiversSelector(T::edit);
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(screen->allReceiversSelectorEnabled(T::edit));
  EXPECT_EQ(edit->look().text, "Restricted");
  for (int option : {0, 1, 1}) {
    clickWhenStill(edit->body());
    ASSERT_TRUE(until([&] { return edit->menuEntry(option) != nullptr && edit->menuEntry(option)->get_mapped(); }));
    EXPECT_GE(edit->menuEntry(option)->get_allocated_height(), 56);
    if (option == 0) shot("en-all-receivers-menu");
    clickWhenStill(*edit->menuEntry(option));
    ASSERT_TRUE(until([&] {
      auto coach = rowOf("Coach", 0);
      return coach && screen->shownRows()[*coach].edit == (option == 0);
    })) << option;
    EXPECT_EQ(edit->look().text, option == 0 ? "All" : "Restricted");
    EXPECT_EQ(screen->shownRows()[*rowOf("Coach", 0)].editChangeable, option != 0) << "given to all: fixed";
  }

  EXPECT_FALSE(screen->publicChip().get_visible());
  auto offered = screen->candidates();
  ASSERT_FALSE(offered.empty());
  EXPECT_EQ(offered[0].targetType, K::all) << "everyone first";
  screen->setSelection({offered[0]});
  clickWhenStill(screen->addButton());
  ASSERT_TRUE(until([&] { return screen->publicChip().get_visible(); }));
  EXPECT_TRUE(ut::showsText(*screen, "Public"));

  closeScreen();
  grant(Tsid(700), K::user, Tsid(10), {T::view});
  signIn(Tsid(10), "sub-ana");
  open(Tsid(700).toString());
  for (T type : {T::view, T::edit, T::share}) {
    EXPECT_FALSE(screen->allReceiversSelectorEnabled(type));
    EXPECT_FALSE(screen->allReceiversSelector(type)->get_sensitive());
  }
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
  showTab(ArtifactsPermissionsTabs::rolesAndGroups);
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

// The field offers the tab's candidates, everyone first; "Select" makes the ticked ones the field's choice and "Add"
// makes them receivers, emptying the field again.
TEST_F(PermissionsScreen, ThePickerFindsReceiversByTheTypedTextAndAddsTheTickedOnes) {
  const int complaintsBefore = test::objectComplaints();
  open(Tsid(700).toString());
  ASSERT_FALSE(rowOf("Ana Silva", 0).has_value());
  EXPECT_TRUE(ut::showsText(screen->receiverField(), "User"));
  clickWhenStill(screen->receiverField());
  auto* picker = screen->picker();
  ASSERT_NE(picker, nullptr);
  ASSERT_TRUE(until([&] { return picker->get_visible(); }));
  auto all = picker->shownOptions();
  ASSERT_FALSE(all.empty());
  const auto* first = dynamic_cast<const Gtk::Label*>(picker->check(all[0]).get_child());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->get_text(), "All") << "everyone first";
  // Accents, case and blanks of the search do not matter; a name's second line is searched too.
  struct Search {
    std::string text;
    std::size_t shown;
  };
  for (const Search& c : std::vector<Search>{{" SÍLVA ", 1}, {"ana@club", 1}, {"zzz", 0}}) {
    picker->searchEntry().set_text(c.text);
    ut::drain();
    EXPECT_EQ(picker->shownOptions().size(), c.shown) << c.text;
    EXPECT_EQ(picker->emptyLine().get_visible() && picker->emptyLine().get_text() == "No results", c.shown == 0)
        << c.text;
  }
  picker->searchEntry().set_text("silva");
  ut::drain();
  auto shown = picker->shownOptions();
  ASSERT_EQ(shown.size(), 1u);
  picker->check(shown[0]).set_active(true);
  shot("en-receivers-picker");
  // The tick survives a search that hides it.
  picker->searchEntry().set_text("zzz");
  ut::drain();
  picker->searchEntry().set_text("");
  ut::drain();
  EXPECT_EQ(picker->chosenOptions(), shown);
  EXPECT_EQ(picker->confirmButton().get_label(), "Select");
  clickWhenStill(picker->confirmButton());
  ASSERT_EQ(screen->selection().size(), 1u);
  EXPECT_TRUE(ut::showsText(screen->receiverField(), "Ana Silva"));
  EXPECT_FALSE(rowOf("Ana Silva", 0).has_value()) << "chosen, not added yet";
  ASSERT_TRUE(screen->addButton().get_sensitive());
  clickWhenStill(screen->addButton());
  ASSERT_TRUE(until([&] { return rowOf("Ana Silva", 0).has_value(); }));
  EXPECT_TRUE(screen->selection().empty());
  EXPECT_FALSE(screen->addButton().get_sensitive()) << "right after adding";
  EXPECT_TRUE(screen->saveButton().get_sensitive());
  // The roles tab offers roles and groups, none of them users.
  showTab(ArtifactsPermissionsTabs::rolesAndGroups);
  EXPECT_TRUE(ut::showsText(screen->receiverField(), "Roles"));
  std::vector<std::string> offered;
  for (const auto& c : screen->candidates()) offered.push_back(c.name);
  EXPECT_TRUE(std::find(offered.begin(), offered.end(), "Scout") != offered.end()) << ::testing::PrintToString(offered);
  EXPECT_TRUE(std::find(offered.begin(), offered.end(), "Ana Silva") == offered.end());
  // Taken out of the window and then deleted, as a page that is left: its picker goes cleanly.
  closeScreen();
  EXPECT_EQ(test::objectComplaints(), complaintsBefore);
}

TEST_F(PermissionsScreen, AViewerWithoutShareSeesThePickerDimmed) {
  grant(Tsid(700), K::user, Tsid(10), {T::view});
  signIn(Tsid(10), "sub-ana");
  open(Tsid(700).toString());
  auto* row = screen->receiverField().get_parent();
  ASSERT_NE(row, nullptr);
  EXPECT_FALSE(row->get_sensitive());
  EXPECT_NEAR(row->get_opacity(), 0.38, 0.005);
  // Another's row is dimmed; her own is not, and its bin is usable.
  auto rui = rowOf("Rui Costa", 0);
  auto ana = rowOf("Ana Silva", 0);
  ASSERT_TRUE(rui && ana);
  EXPECT_FALSE(screen->shownRows()[*rui].changeable);
  EXPECT_TRUE(screen->shownRows()[*ana].changeable);
}

// A container the caller made is shown as it stands, without loading again, and outlives the screen.
TEST_F(PermissionsScreen, AContainerGivenByTheCallerIsShownAndStaysOpen) {
  std::shared_ptr<AuthControllerManageArtifactPermissionsBloc> bloc;
  {
    platform::async::Loop::Scope scope(host.loop);
    bloc = std::make_shared<AuthControllerManageArtifactPermissionsBloc>(management);
    bloc->add<AuthControllerManageArtifactPermissionsInitializerEvent>(Tsid(700));
  }
  ASSERT_TRUE(until([&] { return bloc->state().isLoaded(); }));
  {
    platform::async::Loop::Scope scope(host.loop);
    bloc->add<AddPermissionEvent>(Tsid(700), ReceiverId(Tsid(20)), T::edit);
  }
  ASSERT_TRUE(until([&] { return bloc->state().isLoaded() && bloc->state().model->hasChangesInPermissions(); }));
  open(Tsid(700).toString(), false, true, bloc);
  EXPECT_EQ(screen->bloc(), bloc);
  EXPECT_TRUE(screen->saveButton().get_sensitive()) << "the caller's edit is still there: nothing was loaded anew";
  closeScreen();
  {
    platform::async::Loop::Scope scope(host.loop);
    bloc->add<SavePermissionChangesEvent>();
  }
  ASSERT_TRUE(until([&] { return stored(Tsid(700), K::role, Tsid(20)).count(T::edit) > 0; })) << "still open";
  inWindow(host, all(), [&] { return bloc->close(); });
}

TEST_F(PermissionsScreen, AnAddressThatNamesNoArtifactShowsAnEmptyView) {
  for (const std::string id : {"xyz", "", "-5", "0"}) {
    open(id, false, false);
    EXPECT_EQ(screen->bloc(), nullptr) << id;
    EXPECT_TRUE(screen->get_children().empty()) << id;
    closeScreen();
  }
  // Both forms of an id name the same artifact.
  EXPECT_EQ(ManageArtifactPermissionsScreen::parseId(Tsid(700).toString()), std::optional<Tsid>(Tsid(700)));
  EXPECT_EQ(ManageArtifactPermissionsScreen::parseId("700"), std::optional<Tsid>(Tsid(700)));
}

TEST_F(PermissionsScreen, ThePageInPortuguese) {
  open(Tsid(700).toString(), true);
  std::vector<std::string> headings;
  for (int i = 0; i < 4; ++i) headings.push_back(screen->table().get_column(i)->get_title());
  EXPECT_EQ(headings, (std::vector<std::string>{"Nome", "Ver", "Editar", "Partilhar"}));
  for (const char* text : {"Guardar", "Adicionar", "Utilizadores com acesso", "Funções e grupos com acesso",
                           "Conteúdos associados", "Utilizador", "Restrito"}) {
    EXPECT_TRUE(ut::showsText(*screen, text)) << text;
  }
  EXPECT_EQ(screen->titleLabel().get_text(), "Permissões de acesso \"Season\"");
  shot("pt-artifact-permissions");
}

}  // namespace
}  // namespace veltra::authentication_controller
