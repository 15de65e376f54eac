// The manual team dialog in a real window over a real encrypted file: a team of three typed in by hand from the
// teams tab, the list growing under the typing, a row left invalid keeping Create off, and the same team edited
// with a player cleared out of it.

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <algorithm>

#include <unistd.h>

#include <filesystem>
#include <functional>

#include "display/screen_window.h"
#include "veltra/assets_manager/file_helpers.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/testing/menu_style_checks.h"
#include "veltra/match_analysis/dashboard_settings/asset_image_widget.h"
#include "veltra/match_analysis/dashboard_settings/teams/edit_player_dialog.h"
#include "veltra/match_analysis/dashboard_settings/teams/manual_team_dialog.h"
#include "veltra/match_analysis/dashboard_settings/teams/teams_tab.h"
#include "veltra/match_analysis/shared_views.h"
#include "veltra/match_analysis/testing/match_analysis_test_window.h"

namespace veltra::match_analysis {
namespace {

namespace ut = platform::ui::testing;
namespace fs = std::filesystem;
using tags::testing::keyed;
using MTD = ManualTeamDialog;

class ManualTeam : public testing::ScreenWindow {
 protected:
  ~ManualTeam() override {
    if (bloc) {
      bloc->close().ignore();
      for (int i = 0; i < 50 && bloc.use_count() > 1; ++i) {
        ut::drain();
        host.loop.runOnce();
      }
    }
  }
  void open() {
    auto project = newProject();
    bloc = std::make_shared<TeamsManagementBloc>(project.id, ma);
    tab = Gtk::make_managed<TeamsTab>(bloc, false);
    show(tab);
    bloc->send(LoadTeams{});
    ASSERT_TRUE(until([&] { return bloc->state().kind == TeamsStateKind::loaded; }));
  }
  MTD* dialog() {
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (auto* d = dynamic_cast<MTD*>(w); d && d->get_visible()) return d;
    }
    return nullptr;
  }
  // "Edit team" from the team header's menu, once it may be pressed.
  // The configure menu's entry that makes a team by hand, pressed.
  void createManually() {
    press(*keyed(window, TeamsTab::kConfigureTeamKey));
    Gtk::Widget* create = nullptr;
    ASSERT_TRUE(until([&] {
      create = tab->configureMenu() ? core::findByKey(*tab->configureMenu(), TeamsTab::kCreateManuallyKey) : nullptr;
      return create && create->get_mapped();
    }));
    press(*create);
  }
  void editTeam() {
    Gtk::Widget* button = nullptr;
    ASSERT_TRUE(until([&] { return (button = keyed(window, TeamsTab::kTeamMenuKey)) && button->get_mapped(); }));
    Gtk::Widget* edit = nullptr;
    ASSERT_TRUE(until([&] {
      edit = tab->teamMenu() ? core::findByKey(*tab->teamMenu(), TeamsTab::kEditTeamKey) : nullptr;
      return edit && edit->get_sensitive();
    }));
    press(*button);
    press(*edit);
  }
  Gtk::Widget* inDialog(const std::string& key) { return dialog() ? core::findByKey(*dialog(), key) : nullptr; }
  void press(Gtk::Widget& w) {
    ASSERT_TRUE(until([&] { return w.get_mapped() && w.get_allocated_width() > 1; }));
    // A row's button may lie in the scrolled part of the list: scroll it into view first, so the click lands on it.
    if (auto* scroll = dynamic_cast<Gtk::ScrolledWindow*>(w.get_ancestor(GTK_TYPE_SCROLLED_WINDOW))) {
      int x = 0, y = 0;
      if (w.translate_coordinates(*scroll->get_child(), 0, 0, x, y)) {
        auto v = scroll->get_vadjustment();
        v->set_value(std::clamp<double>(y - 8, v->get_lower(), v->get_upper() - v->get_page_size()));
      }
      ut::drain();
    }
    settled(w);
    ut::click(w);
  }
  void type(const std::string& key, const std::string& text) {
    auto* entry = dynamic_cast<Gtk::Entry*>(inDialog(key));
    ASSERT_TRUE(entry) << key;
    ASSERT_TRUE(until([&] { return entry->get_mapped(); }));
    auto* top = dynamic_cast<Gtk::Window*>(entry->get_toplevel());
    ASSERT_TRUE(top);
    // The dialog takes the keys as the window manager's active window, which a loaded machine may hand it late.
    ut::activate(*top);
    entry->grab_focus();
    ASSERT_TRUE(until([&] { return entry->has_focus(); }));
    // Focus from the keyboard selects the whole text; typing goes after it instead.
    entry->set_position(-1);
    for (gunichar c : Glib::ustring(text)) ut::pressKey(*top, c == ' ' ? GDK_KEY_space : gdk_unicode_to_keyval(c));
    ut::drain();
  }
  Tsid rowKey(std::size_t i) { return dialog()->rows().rows().at(i).key; }

  std::shared_ptr<TeamsManagementBloc> bloc;
  TeamsTab* tab = nullptr;
};

TEST_F(ManualTeam, ATeamOfThreeIsTypedInAndEditedByHand) {
  open();
  ASSERT_NO_FATAL_FAILURE(createManually());
  ASSERT_TRUE(until([&] { return dialog() && inDialog(MTD::kSubmitKey); }));
  EXPECT_FALSE(inDialog(MTD::kSubmitKey)->get_sensitive()) << "no name yet";
  EXPECT_EQ(bloc->state().model.selectedTeamData(), std::nullopt);

  type(MTD::kNameKey, " Lions ");
  ASSERT_TRUE(until([&] { return inDialog(MTD::kSubmitKey)->get_sensitive(); })) << "no rows filled: still a team";
  // Typing into the last row adds the next one.
  const char* players[][2] = {{"Ana", "1"}, {"Rui", "7"}, {"Zé", "9"}};
  for (std::size_t i = 0; i < 3; ++i) {
    type(MTD::nameKey(rowKey(i)), players[i][0]);
    ASSERT_TRUE(until([&] { return dialog()->rows().rows().size() == i + 2; }));
    type(MTD::numberKey(rowKey(i)), players[i][1]);
  }
  // Letters cannot be typed into a number; "0" is refused by the check and keeps Create off.
  type(MTD::numberKey(rowKey(2)), "x");
  EXPECT_EQ(dynamic_cast<Gtk::Entry*>(inDialog(MTD::numberKey(rowKey(2))))->get_text().raw(), "9");
  type(MTD::numberKey(rowKey(3)), "0");
  ASSERT_TRUE(until([&] { return !inDialog(MTD::kSubmitKey)->get_sensitive(); }));
  const std::string rowError = dynamic_cast<Gtk::Label*>(inDialog(MTD::errorKey(rowKey(3))))->get_text();
  EXPECT_NE(rowError.find("Jersey number must be at least 1"), std::string::npos) << rowError;
  EXPECT_NE(rowError.find("Mandatory field"), std::string::npos) << "the row's name: " << rowError;
  EXPECT_EQ(dynamic_cast<Gtk::Label*>(inDialog(MTD::errorKey(rowKey(4))))->get_text(), "") << "an untouched row";
  ASSERT_EQ(dialog()->rows().rows().size(), 5u);
  EXPECT_FALSE(inDialog(MTD::deleteKey(rowKey(4)))->get_sensitive()) << "the place for the next player";
  // A filled field keeps its label above it; an empty one shows it inside.
  auto labelShown = [&](const std::string& field) {
    auto* label = dynamic_cast<Gtk::Label*>(inDialog(MTD::fieldLabelKey(field)));
    return label && label->get_mapped() && label->get_opacity() > 0.5;
  };
  EXPECT_TRUE(labelShown(MTD::nameKey(rowKey(0))));
  EXPECT_TRUE(labelShown(MTD::numberKey(rowKey(0))));
  EXPECT_FALSE(labelShown(MTD::positionKey(rowKey(0))));
  EXPECT_EQ(dynamic_cast<Gtk::Entry*>(inDialog(MTD::positionKey(rowKey(0))))->get_placeholder_text().raw(), "Position");
  EXPECT_FALSE(labelShown(MTD::nameKey(rowKey(4))));
  // The name, number and position share the row as 40 : 15 : 15 (each with its gap of 8 but the last).
  const double nameWidth = inDialog(MTD::nameKey(rowKey(0)))->get_allocated_width() + 8;
  const double numberWidth = inDialog(MTD::numberKey(rowKey(0)))->get_allocated_width() + 8;
  const double positionWidth = inDialog(MTD::positionKey(rowKey(0)))->get_allocated_width();
  EXPECT_NEAR(nameWidth / numberWidth, 40.0 / 15.0, 0.1);
  EXPECT_NEAR(numberWidth / positionWidth, 1.0, 0.1);
  auto png = (fs::temp_directory_path() / ("ma-" + std::to_string(::getpid()) + "-manual-team.png")).string();
  ASSERT_TRUE(ut::snapshot(*dialog(), png));
  EXPECT_GT(ut::imageStats(png).distinctColours, 10);
  press(*inDialog(MTD::deleteKey(rowKey(3))));
  ASSERT_TRUE(until([&] { return inDialog(MTD::kSubmitKey)->get_sensitive(); }));

  press(*inDialog(MTD::kSubmitKey));
  ASSERT_TRUE(until([&] { return dialog() == nullptr && bloc->state().model.selectedTeamData().has_value(); }));
  EXPECT_EQ(bloc->state().model.selectedTeamData()->name, "Lions");
  auto stored = bloc->state().model.selectedTeamPlayers();
  ASSERT_EQ(stored.size(), 3u);
  std::set<std::string> names;
  for (const auto& p : stored) names.insert(p.name + "#" + std::to_string(p.jerseyNumber));
  EXPECT_EQ(names, (std::set<std::string>{"Ana#1", "Rui#7", "Zé#9"}));
  ASSERT_TRUE(until([&] { return ut::showsText(*tab, "Lions"); }));

  // Edit: the rows come filled; a row cleared out removes its player.
  editTeam();
  ASSERT_TRUE(until([&] { return dialog() && dialog()->rows().rows().size() == 4; }));
  std::size_t rui = 0;
  while (dialog()->rows().rows()[rui].name != "Rui") ++rui;
  auto* name = dynamic_cast<Gtk::Entry*>(inDialog(MTD::nameKey(rowKey(rui))));
  auto* number = dynamic_cast<Gtk::Entry*>(inDialog(MTD::numberKey(rowKey(rui))));
  name->set_text("");
  number->set_text("");
  ASSERT_TRUE(until([&] { return inDialog(MTD::kSubmitKey)->get_sensitive(); }));
  press(*inDialog(MTD::kSubmitKey));
  ASSERT_TRUE(until([&] { return dialog() == nullptr && bloc->state().model.selectedTeamPlayers().size() == 2; }));
  for (const auto& p : bloc->state().model.selectedTeamPlayers()) EXPECT_NE(p.name, "Rui");

  // Opened again right after, the dialog stays: the last edit's outcome is not this dialog's.
  editTeam();
  ASSERT_TRUE(until([&] { return dialog() && dialog()->rows().rows().size() == 3; }));
  for (int i = 0; i < 5; ++i) {
    ut::drain();
    host.loop.runOnce();
  }
  ASSERT_NE(dialog(), nullptr);
  press(*inDialog(MTD::kCancelKey));
  ASSERT_TRUE(until([&] { return dialog() == nullptr; }));
}

// One player edited from its menu in the side panel: the checks of the number, a change typed back is no change,
// the trimmed texts stored; another player deleted from its menu once confirmed.
// On the dashboard's dark page the tab's menus are dark menus: before a team, its configure menu in the theme's menu
// style; with one, the team's and each player's menus in the darker menu style of the match-analysis screens.
TEST_F(ManualTeam, TheTabsMenusAreDarkMenusInTheirMenuStyles) {
  open();
  core::applyAltTheme(GTK_WIDGET(tab->gobj()));
  const core::ThemeContext dark(core::altTheme());
  struct Case {
    const char* what;
    std::function<Gtk::Widget*()> opener;
    std::function<Gtk::Popover*()> menu;
    std::string firstEntry;
    core::MenuStyle style;
  };
  auto check = [&](const Case& c) {
    SCOPED_TRACE(c.what);
    Gtk::Widget* opener = nullptr;
    ASSERT_TRUE(until([&] { return (opener = c.opener()) && opener->get_mapped(); }));
    press(*opener);
    Gtk::Widget* entry = nullptr;
    ASSERT_TRUE(until([&] {
      entry = c.menu() ? core::findByKey(*c.menu(), c.firstEntry) : nullptr;
      return entry && entry->get_mapped() && entry->get_allocated_height() > 1;
    }));
    core::testing::expectMenuStyle(*c.menu(), *entry, c.style, std::string("ma-teams-") + c.what);
    c.menu()->popdown();
    ASSERT_TRUE(until([&] { return !c.menu()->get_mapped(); }));
  };
  check({"configure", [&] { return keyed(window, TeamsTab::kConfigureTeamKey); }, [&] { return tab->configureMenu(); },
         TeamsTab::kCreateManuallyKey, core::menuStyle(dark)});

  CreateTeamFromManualCreation create;
  create.response.team.name = "Lions";
  create.response.players = {PlayerResponse{std::nullopt, "Ana", "GK", 1, std::nullopt}};
  bloc->send(create);
  ASSERT_TRUE(until([&] { return bloc->state().kind == TeamsStateKind::teamCreatedFromManualCreation; }));
  const Tsid ana = bloc->state().model.selectedTeamPlayers().at(0).id;
  for (const Case& c : {Case{"team", [&] { return keyed(window, TeamsTab::kTeamMenuKey); },
                             [&] { return tab->teamMenu(); }, TeamsTab::kEditTeamKey, darkerMenuStyle(dark)},
                        Case{"player", [&] { return keyed(window, TeamsTab::playerMenuKey(ana)); },
                             [&] { return tab->playerMenu(ana); }, TeamsTab::editPlayerKey(ana), darkerMenuStyle(dark)}})
    check(c);
  // Its entries read alike: a label-only entry does not take a page's text-button colour beside the others.
  auto textColour = [&](const std::string& key, const std::string& text) {
    Gdk::RGBA found;
    std::function<void(Gtk::Widget&)> look = [&](Gtk::Widget& w) {
      if (auto* label = dynamic_cast<Gtk::Label*>(&w); label && label->get_text() == text)
        found = label->get_style_context()->get_color(label->get_style_context()->get_state());
      if (auto* box = dynamic_cast<Gtk::Container*>(&w))
        for (auto* child : box->get_children()) look(*child);
    };
    look(*core::findByKey(*tab->playerMenu(ana), key));
    return found.to_string();
  };
  EXPECT_EQ(textColour(TeamsTab::editPlayerKey(ana), "Edit player"), textColour(TeamsTab::deletePlayerKey(ana), "Delete"));
}

TEST_F(ManualTeam, APlayerIsEditedAndAnotherDeletedFromTheirMenus) {
  using EPD = EditPlayerDialog;
  open();
  CreateTeamFromManualCreation create;
  create.response.team.name = "Lions";
  create.response.players = {PlayerResponse{std::nullopt, "Ana", "GK", 1, std::nullopt},
                             PlayerResponse{std::nullopt, "Rui", "", 7, std::nullopt}};
  bloc->send(create);
  ASSERT_TRUE(until([&] { return bloc->state().kind == TeamsStateKind::teamCreatedFromManualCreation; }));
  Tsid ana, rui;
  for (const auto& p : bloc->state().model.selectedTeamPlayers()) (p.name == "Ana" ? ana : rui) = p.id;
  auto editor = [&]() -> EPD* {
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (auto* d = dynamic_cast<EPD*>(w); d && d->get_visible()) return d;
    }
    return nullptr;
  };
  auto inEditor = [&](const std::string& key) { return editor() ? core::findByKey(*editor(), key) : nullptr; };
  auto entryOf = [&](const std::string& key) -> Gtk::Entry& { return dynamic_cast<Gtk::Entry&>(*inEditor(key)); };
  auto retype = [&](const std::string& key, const std::string& text) {
    auto& entry = entryOf(key);
    auto* top = dynamic_cast<Gtk::Window*>(entry.get_toplevel());
    ut::activate(*top);
    entry.grab_focus();
    ASSERT_TRUE(until([&] { return entry.has_focus(); }));
    entry.set_position(-1);
    for (int i = 0; i < 6; ++i) ut::pressKey(*top, GDK_KEY_BackSpace);
    for (gunichar c : Glib::ustring(text)) ut::pressKey(*top, c == ' ' ? GDK_KEY_space : gdk_unicode_to_keyval(c));
    ut::drain();
  };
  auto saveable = [&] { return inEditor(EPD::kSaveKey)->get_sensitive(); };
  auto openMenuEntry = [&](Tsid player, const std::string& entryKey) {
    Gtk::Widget* button = nullptr;
    ASSERT_TRUE(until([&] { return (button = keyed(window, TeamsTab::playerMenuKey(player))) && button->get_mapped(); }));
    press(*button);
    Gtk::Widget* entry = nullptr;
    ASSERT_TRUE(until([&] {
      auto* menu = tab->playerMenu(player);
      entry = menu ? core::findByKey(*menu, entryKey) : nullptr;
      return entry && entry->get_mapped();
    }));
    press(*entry);
  };

  openMenuEntry(rui, TeamsTab::editPlayerKey(rui));
  ASSERT_TRUE(until([&] { return inEditor(EPD::kSaveKey) != nullptr; }));
  EXPECT_EQ(entryOf(EPD::kNameKey).get_text(), "Rui");
  EXPECT_EQ(entryOf(EPD::kNumberKey).get_text(), "7");
  EXPECT_FALSE(saveable()) << "nothing changed yet";
  retype(EPD::kNumberKey, "70");
  EXPECT_TRUE(saveable());
  retype(EPD::kNumberKey, "7");
  EXPECT_FALSE(saveable()) << "changed back";
  retype(EPD::kNumberKey, "0");
  EXPECT_FALSE(saveable());
  EXPECT_EQ(dynamic_cast<Gtk::Label*>(inEditor(EPD::errorKey(EPD::kNumberKey)))->get_text(),
            "Jersey number must be at least 1");
  retype(EPD::kNumberKey, "1234");
  EXPECT_EQ(entryOf(EPD::kNumberKey).get_text(), "123") << "three digits at most";
  retype(EPD::kNumberKey, "10");
  retype(EPD::kPositionKey, "ST");
  retype(EPD::kNameKey, "Rui ");
  ASSERT_TRUE(saveable());
  auto png = (fs::temp_directory_path() / ("ma-" + std::to_string(::getpid()) + "-edit-player.png")).string();
  ASSERT_TRUE(ut::snapshot(*editor(), png));
  press(*inEditor(EPD::kSaveKey));
  ASSERT_TRUE(until([&] { return bloc->state().kind == TeamsStateKind::playerUpdated; }));
  ASSERT_TRUE(until([&] { return editor() == nullptr; })) << "closes once stored";
  // Opened again right after, the dialog stays: the last save's outcome is not this dialog's.
  openMenuEntry(rui, TeamsTab::editPlayerKey(rui));
  ASSERT_TRUE(until([&] { return inEditor(EPD::kSaveKey) != nullptr; }));
  for (int i = 0; i < 5; ++i) {
    ut::drain();
    host.loop.runOnce();
  }
  ASSERT_NE(editor(), nullptr);
  EXPECT_EQ(entryOf(EPD::kNumberKey).get_text(), "10");
  press(*inEditor(EPD::kCancelKey));
  ASSERT_TRUE(until([&] { return editor() == nullptr; }));
  for (const auto& p : bloc->state().model.selectedTeamPlayers()) {
    if (p.id != rui) continue;
    EXPECT_EQ(p.name, "Rui");
    EXPECT_EQ(p.jerseyNumber, 10);
    EXPECT_EQ(p.fieldPosition, std::optional<std::string>("ST"));
  }

  openMenuEntry(ana, TeamsTab::deletePlayerKey(ana));
  Gtk::Widget* confirm = nullptr;
  ASSERT_TRUE(until([&] {
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (w->get_visible() && (confirm = core::findByKey(*w, TeamsTab::kDeletePlayerConfirmKey))) return true;
    }
    return false;
  }));
  EXPECT_TRUE(ut::showsText(*confirm->get_toplevel(), "Are you sure you want to delete player Ana from the team?"));
  press(*confirm);
  ASSERT_TRUE(until([&] { return bloc->state().kind == TeamsStateKind::playerDeleted; }));
  ASSERT_EQ(bloc->state().model.selectedTeamPlayers().size(), 1u);
  EXPECT_EQ(bloc->state().model.selectedTeamPlayers().at(0).id, rui);

  // The player deleted elsewhere while its dialog is open: once the change is read back, the dialog closes.
  openMenuEntry(rui, TeamsTab::editPlayerKey(rui));
  ASSERT_TRUE(until([&] { return inEditor(EPD::kSaveKey) != nullptr; }));
  run([&] { return ma->deleteMAPlayer(rui); });
  bloc->send(TeamsSyncUpdate{});
  ut::drain();
  host.loop.runUntilIdle();
  // The window's clock is a fake one: the reload's debounce passes when it is moved on.
  host.loop.advance(kTeamsSyncDebounce + std::chrono::milliseconds(50));
  ASSERT_TRUE(until([&] { return bloc->state().kind == TeamsStateKind::editedItemDeletedRemotely; }));
  ASSERT_TRUE(until([&] { return editor() == nullptr; }));
}

// A player's photo is drawn in its editor from the asset library; removed, the photo gives way to the load button.
TEST_F(ManualTeam, APlayersPhotoIsDrawnInItsEditorUntilRemoved) {
  using EPD = EditPlayerDialog;
  open();
  tab->assets = assets;
  const auto face = importedFile("png", "face.png");
  CreateTeamFromManualCreation create;
  create.response.team.name = "Lions";
  create.response.players = {PlayerResponse{std::nullopt, "Ana", "GK", 1, face.coordinate}};
  bloc->send(create);
  ASSERT_TRUE(until([&] { return bloc->state().kind == TeamsStateKind::teamCreatedFromManualCreation; }));
  const Tsid ana = bloc->state().model.selectedTeamPlayers().at(0).id;
  Gtk::Widget* button = nullptr;
  ASSERT_TRUE(until([&] { return (button = keyed(window, TeamsTab::playerMenuKey(ana))) && button->get_mapped(); }));
  press(*button);
  Gtk::Widget* entry = nullptr;
  ASSERT_TRUE(until([&] {
    auto* menu = tab->playerMenu(ana);
    entry = menu ? core::findByKey(*menu, TeamsTab::editPlayerKey(ana)) : nullptr;
    return entry && entry->get_mapped();
  }));
  press(*entry);
  auto editor = [&]() -> EPD* {
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (auto* d = dynamic_cast<EPD*>(w); d && d->get_visible()) return d;
    }
    return nullptr;
  };
  auto inEditor = [&](const std::string& key) { return editor() ? core::findByKey(*editor(), key) : nullptr; };
  AssetImageWidget* picture = nullptr;
  ASSERT_TRUE(until([&] {
    picture = dynamic_cast<AssetImageWidget*>(inEditor(EPD::kPhotoPictureKey));
    auto* drawn = picture ? keyed(*picture, "assets_individual_picture") : nullptr;
    return drawn && drawn->get_mapped() && picture->picture().individual().shown() &&
           picture->picture().individual().shown()->id == face.asset.id;
  }));
  EXPECT_EQ(picture->coordinateId(), face.coordinate);
  // Laid out, not only mapped.
  ASSERT_TRUE(until([&] { return picture->get_allocated_width() > 1; }));
  EXPECT_EQ(picture->get_allocated_width(), 56);
  EXPECT_EQ(inEditor(EPD::kPhotoLoadKey), nullptr);
  // Named by its asset once the service has it, with the asset's size below.
  ASSERT_FALSE(face.asset.name.empty());
  Gtk::Label* name = nullptr;
  ASSERT_TRUE(until([&] {
    name = dynamic_cast<Gtk::Label*>(inEditor(EPD::kPhotoNameKey));
    return name && name->get_text() == face.asset.name;
  })) << (name ? std::string(name->get_text()) : "no name");
  auto* size = dynamic_cast<Gtk::Label*>(inEditor(EPD::kPhotoSizeKey));
  ASSERT_TRUE(size);
  EXPECT_EQ(std::string(size->get_text()), assets_manager::formatBytes(face.asset.size));
  EXPECT_GT(face.asset.size, 0);
  ut::drain();
  auto png = (fs::temp_directory_path() / ("ma-" + std::to_string(::getpid()) + "-edit-player-photo.png")).string();
  ASSERT_TRUE(ut::snapshot(*editor(), png));

  press(*inEditor(EPD::kPhotoRemoveKey));
  ASSERT_TRUE(until([&] { return inEditor(EPD::kPhotoLoadKey) != nullptr; }));
  EXPECT_EQ(inEditor(EPD::kPhotoPictureKey), nullptr);
  EXPECT_FALSE(editor()->form().photo);
  press(*inEditor(EPD::kCancelKey));
  ASSERT_TRUE(until([&] { return editor() == nullptr; }));
}

// An edited team's stored logo is named by its asset once the service has it; removed, it gives way to the load
// button, and cancelling leaves the stored logo as it was.
TEST_F(ManualTeam, AnEditedTeamsLogoIsNamedByItsAsset) {
  open();
  const auto crest = importedFile("png", "crest.png");
  ASSERT_FALSE(crest.asset.name.empty());
  CreateTeamFromManualCreation create;
  create.response.team = TeamResponse{"Lions", crest.coordinate};
  create.response.players = {PlayerResponse{std::nullopt, "Ana", "GK", 1, std::nullopt}};
  bloc->send(create);
  ASSERT_TRUE(until([&] { return bloc->state().kind == TeamsStateKind::teamCreatedFromManualCreation; }));
  ASSERT_TRUE(bloc->state().model.selectedTeamData()->logo);

  editTeam();
  Gtk::Label* name = nullptr;
  ASSERT_TRUE(until([&] {
    name = dynamic_cast<Gtk::Label*>(inDialog(MTD::kLogoNameKey));
    return name && name->get_mapped() && name->get_text() == crest.asset.name;
  })) << (name ? std::string(name->get_text()) : "no name");
  // Laid out, not only mapped, before it is drawn.
  ASSERT_TRUE(until([&] { return name->get_allocated_width() > 1 && dialog()->get_allocated_width() > 1; }));
  EXPECT_TRUE(ut::showsText(*dialog(), "Upload successful"));
  EXPECT_EQ(inDialog(MTD::kLogoLoadKey), nullptr);
  ut::drain();
  auto png = (fs::temp_directory_path() / ("ma-" + std::to_string(::getpid()) + "-team-logo.png")).string();
  ASSERT_TRUE(ut::snapshot(*dialog(), png));
  EXPECT_GT(ut::imageStats(png).distinctColours, 10);

  press(*inDialog(MTD::kLogoRemoveKey));
  ASSERT_TRUE(until([&] { return inDialog(MTD::kLogoLoadKey) != nullptr; }));
  EXPECT_EQ(inDialog(MTD::kLogoNameKey), nullptr);
  press(*inDialog(MTD::kCancelKey));
  ASSERT_TRUE(until([&] { return dialog() == nullptr; }));
  ASSERT_TRUE(bloc->state().model.selectedTeamData()->logo);
  EXPECT_EQ(bloc->state().model.selectedTeamData()->logo->destinationArtifactCoordinateId, crest.coordinate);
}

// The team header's menu deletes the side's team once the question is confirmed; cancelled, nothing goes.
TEST_F(ManualTeam, TheTeamIsDeletedFromItsHeadersMenuOnlyOnConfirm) {
  open();
  CreateTeamFromManualCreation create;
  create.response.team = TeamResponse{"Lions & Co", std::nullopt};
  create.response.players = {PlayerResponse{std::nullopt, "Ana", "GK", 1, std::nullopt}};
  bloc->send(create);
  ASSERT_TRUE(until([&] { return bloc->state().kind == TeamsStateKind::teamCreatedFromManualCreation; }));
  auto shownButton = [&](const char* key) -> Gtk::Widget* {
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (!w->get_visible()) continue;
      if (auto* found = core::findByKey(*w, key)) return found;
    }
    return nullptr;
  };
  auto confirmDialog = [&](const char* key) {
    Gtk::Widget* found = nullptr;
    EXPECT_TRUE(until([&] { return (found = shownButton(key)) != nullptr; }));
    return found;
  };
  auto askToDelete = [&] {
    Gtk::Widget* button = nullptr;
    ASSERT_TRUE(until([&] { return (button = keyed(window, TeamsTab::kTeamMenuKey)) && button->get_mapped(); }));
    press(*button);
    Gtk::Widget* remove = nullptr;
    ASSERT_TRUE(until([&] {
      remove = tab->teamMenu() ? core::findByKey(*tab->teamMenu(), TeamsTab::kDeleteTeamKey) : nullptr;
      return remove && remove->get_mapped();
    }));
    press(*remove);
  };

  askToDelete();
  auto* confirm = confirmDialog(TeamsTab::kDeleteTeamConfirmKey);
  ASSERT_NE(confirm, nullptr);
  auto* question = confirm->get_toplevel();
  EXPECT_TRUE(ut::showsText(*question, "Delete team"));
  EXPECT_TRUE(ut::showsText(*question, "Are you sure you want to delete team Lions & Co?"));
  auto* cancel = confirmDialog(TeamsTab::kDeleteTeamCancelKey);
  ASSERT_NE(cancel, nullptr);
  press(*cancel);
  ASSERT_TRUE(until([&] { return shownButton(TeamsTab::kDeleteTeamCancelKey) == nullptr; }));
  for (int i = 0; i < 5; ++i) {
    ut::drain();
    host.loop.runOnce();
  }
  EXPECT_TRUE(bloc->state().model.selectedTeamData()) << "a cancelled question deletes nothing";

  askToDelete();
  confirm = confirmDialog(TeamsTab::kDeleteTeamConfirmKey);
  ASSERT_NE(confirm, nullptr);
  press(*confirm);
  ASSERT_TRUE(until([&] { return bloc->state().kind == TeamsStateKind::teamDeleted; }));
  EXPECT_FALSE(bloc->state().model.selectedTeamData());
  EXPECT_TRUE(until([&] { return ut::showsText(*tab, "Home team"); }));
}

// A tap outside closes the team edit and player edit dialogs, never the creation dialog with what was typed in it.
TEST_F(ManualTeam, ATapOutsideClosesTheEditDialogsButNotTheCreationDialog) {
  open();
  // A press as the toolkit hands it on while a modal dialog holds the input: on the window beneath it.
  auto pressBeneath = [&] {
    ut::pressToplevel(window);
    for (int i = 0; i < 5; ++i) {
      ut::drain();
      host.loop.runOnce();
    }
  };
  auto playerEditor = [&]() -> EditPlayerDialog* {
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (auto* d = dynamic_cast<EditPlayerDialog*>(w); d && d->get_visible()) return d;
    }
    return nullptr;
  };

  ASSERT_NO_FATAL_FAILURE(createManually());
  ASSERT_TRUE(until([&] { return dialog() && dialog()->get_mapped(); }));
  pressBeneath();
  ASSERT_NE(dialog(), nullptr) << "the creation dialog stays";
  press(*inDialog(MTD::kCancelKey));
  ASSERT_TRUE(until([&] { return dialog() == nullptr; }));

  CreateTeamFromManualCreation made;
  made.response.team.name = "Lions";
  made.response.players = {PlayerResponse{std::nullopt, "Ana", "GK", 1, std::nullopt}};
  bloc->send(made);
  ASSERT_TRUE(until([&] { return bloc->state().kind == TeamsStateKind::teamCreatedFromManualCreation; }));
  editTeam();
  ASSERT_TRUE(until([&] { return dialog() && dialog()->get_mapped(); }));
  pressBeneath();
  ASSERT_TRUE(until([&] { return dialog() == nullptr; })) << "the team edit dialog closes";

  const Tsid ana = bloc->state().model.selectedTeamPlayers().at(0).id;
  Gtk::Widget* button = nullptr;
  ASSERT_TRUE(until([&] { return (button = keyed(window, TeamsTab::playerMenuKey(ana))) && button->get_mapped(); }));
  press(*button);
  Gtk::Widget* edit = nullptr;
  ASSERT_TRUE(until([&] {
    edit = tab->playerMenu(ana) ? core::findByKey(*tab->playerMenu(ana), TeamsTab::editPlayerKey(ana)) : nullptr;
    return edit && edit->get_mapped();
  }));
  press(*edit);
  ASSERT_TRUE(until([&] { return playerEditor() && playerEditor()->get_mapped(); }));
  pressBeneath();
  ASSERT_TRUE(until([&] { return playerEditor() == nullptr; })) << "the player edit dialog closes";
  EXPECT_EQ(bloc->state().model.selectedTeamPlayers().at(0).name, "Ana") << "closed without a change";
}

}  // namespace
}  // namespace veltra::match_analysis
