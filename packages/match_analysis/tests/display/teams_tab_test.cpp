// The teams tab in a real window over a real encrypted file: a team of three made by hand, whose name and players'
// names hold markup characters that are shown as typed, one player placed on the drawn pitch with a marking.

#include <gtest/gtest.h>
#include <gtkmm/entry.h>
#include <gtkmm/popover.h>

#include <array>
#include <cmath>

#include <unistd.h>

#include <filesystem>

#include "display/screen_window.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/match_analysis/dashboard_settings/asset_image_widget.h"
#include "veltra/match_analysis/dashboard_settings/teams/marking_menu.h"
#include "veltra/match_analysis/dashboard_settings/teams/player_avatar.h"
#include "veltra/match_analysis/dashboard_settings/teams/teams_tab.h"
#include "veltra/match_analysis/testing/match_analysis_test_window.h"

namespace veltra::match_analysis {
namespace {

namespace ut = platform::ui::testing;
namespace fs = std::filesystem;
using K = TeamsStateKind;
using tags::testing::keyed;

TEST(TeamNames, MarkupCharactersAreEscapedInsideTheBoldTags) {
  EXPECT_EQ(boldName("<b>Lions</b> & Co"), "<b>&lt;b&gt;Lions&lt;/b&gt; &amp; Co</b>");
  EXPECT_EQ(boldName("Zé"), "<b>Zé</b>");
}

class TeamsTabScreen : public testing::ScreenWindow {
 protected:
  ~TeamsTabScreen() override {
    if (bloc) {
      bloc->close().ignore();
      for (int i = 0; i < 50 && bloc.use_count() > 1; ++i) {
        ut::drain();
        host.loop.runOnce();
      }
    }
  }
  // The teams tab of a new project, shown and asked to load; with the asset library, in a window for its pictures.
  TeamsTab* openTab(bool withAssets = false) {
    bloc = std::make_shared<TeamsManagementBloc>(newProject().id, ma);
    auto* tab = Gtk::make_managed<TeamsTab>(bloc, false);
    if (withAssets) {
      tab->assets = assets;
      window.set_default_size(1300, 900);
    }
    show(tab);
    bloc->send(LoadTeams{});
    return tab;
  }

  std::shared_ptr<TeamsManagementBloc> bloc;
};

TEST_F(TeamsTabScreen, ATeamOfThreeIsListedAsTypedAndAPlacedPlayerIsDrawnWithAMarking) {
  auto* tab = openTab();
  ASSERT_TRUE(until([&] { return bloc->state().kind == K::loaded; }));
  EXPECT_TRUE(ut::showsText(*tab, "No team defined"));

  CreateTeamFromManualCreation create;
  create.response.team.name = "<b>Lions</b> & Co";
  create.response.players = {PlayerResponse{std::nullopt, "Ana <i>", "GK", 1, std::nullopt},
                             PlayerResponse{std::nullopt, "Rui", "", 7, std::nullopt},
                             PlayerResponse{std::nullopt, "Zé", "", 9, std::nullopt}};
  bloc->send(create);
  ASSERT_TRUE(until([&] { return bloc->state().kind == K::teamCreatedFromManualCreation; }));
  ASSERT_TRUE(until([&] { return ut::showsText(*tab, "<b>Lions</b> & Co"); }));
  EXPECT_TRUE(ut::showsText(*tab, "No substitute players.") == false);
  auto ana = bloc->state().model.selectedTeamPlayers().at(0);
  AddPlayerToField place;
  place.playerId = ana.id;
  place.position = {0.25, 0.5};
  bloc->send(place);
  AddMarking marking;
  marking.position = 0.5;
  marking.type = persistence::MarkingType::vertical;
  bloc->send(marking);
  ASSERT_TRUE(until([&] {
    return bloc->state().model.selectedTeamFieldPlayers().size() == 1 && bloc->state().model.selectedTeamMarkings().size() == 1;
  }));
  ASSERT_TRUE(until([&] { return tab->paintedTokens() == 1 && tab->paintedMarkings() == 1; }));
  EXPECT_TRUE(ut::showsText(*tab, "On the field"));
  EXPECT_TRUE(ut::showsText(*tab, "Substitutes"));
  auto labels = ut::labelsUnder(*tab);
  EXPECT_NE(std::find(labels.begin(), labels.end(), "1  Ana <i>"), labels.end()) << "the player's name as typed";

  auto png = (fs::temp_directory_path() / ("ma-" + std::to_string(::getpid()) + "-teams-tab.png")).string();
  ASSERT_TRUE(ut::snapshot(window, png));
  EXPECT_GT(ut::imageStats(png).distinctColours, 20);
}

TEST_F(TeamsTabScreen, TheTeamsLogoIsShownBesideItsNameWhileItHasOne) {
  auto* tab = openTab(true);
  ASSERT_TRUE(until([&] { return bloc->state().kind == K::loaded; }));
  auto* logo = keyed(*tab, TeamsTab::kTeamLogoKey);
  ASSERT_NE(logo, nullptr);
  EXPECT_FALSE(logo->get_visible()) << "no team, no logo";

  const auto crest = importedFile("png", "crest.png");
  CreateTeamFromManualCreation create;
  create.response.team.name = "Lions";
  create.response.team.logo = crest.coordinate;
  create.response.players = {PlayerResponse{std::nullopt, "Ana", "GK", 1, std::nullopt}};
  bloc->send(create);
  ASSERT_TRUE(until([&] { return bloc->state().kind == K::teamCreatedFromManualCreation; }));
  ASSERT_TRUE(until([&] { return tab->shownLogo() == std::optional<Tsid>(crest.coordinate); }));
  auto* image = dynamic_cast<AssetImageWidget*>(keyed(*logo, "asset_image"));
  ASSERT_NE(image, nullptr);
  ASSERT_TRUE(until([&] {
    auto* picture = keyed(*image, "assets_individual_picture");
    return logo->get_mapped() && picture && picture->get_mapped() && image->picture().individual().shown() &&
           image->picture().individual().shown()->id == crest.asset.id;
  }));
  // Laid out, not only mapped.
  ASSERT_TRUE(until([&] { return logo->get_allocated_width() > 1 && image->get_allocated_width() > 1; }));
  EXPECT_EQ(logo->get_allocated_width(), 40);
  EXPECT_EQ(logo->get_allocated_height(), 40);
  EXPECT_EQ(image->get_allocated_width(), 24) << "fitted into 24 x 24 in the circle";
  ut::drain();
  auto png = (fs::temp_directory_path() / ("ma-" + std::to_string(::getpid()) + "-teams-logo.png")).string();
  ASSERT_TRUE(ut::snapshot(window, png));

  // Another team on the other side has no logo: none is shown there.
  SelectTeamSide away;
  away.side = persistence::TeamSide::away;
  bloc->send(away);
  ASSERT_TRUE(until([&] { return !bloc->state().model.selectedTeamData(); }));
  ASSERT_TRUE(until([&] { return !logo->get_visible(); }));
  EXPECT_FALSE(tab->shownLogo());
}

// The switch above the panel names each side's team, or shows its logo while it has one; a press on the other
// side selects it, a press on the selected one sends nothing.
TEST_F(TeamsTabScreen, TheSideSwitchShowsEachTeamsNameOrLogoAndSelectsTheOtherSide) {
  using Side = persistence::TeamSide;
  auto* tab = openTab(true);
  ASSERT_TRUE(until([&] { return bloc->state().kind == K::loaded; }));
  auto& sides = tab->sideSwitch();
  auto text = [&](Side side) {
    auto* button = sides.buttonOf(side);
    auto labels = button ? ut::labelsUnder(*button) : std::vector<std::string>{};
    return labels.size() == 1 ? labels.front() : std::string("?");
  };
  ASSERT_TRUE(until([&] { return text(Side::home) == "Home" && text(Side::away) == "Away"; }));
  EXPECT_EQ(sides.selectedChoice(), Side::home);
  ASSERT_TRUE(until([&] { return sides.buttonOf(Side::home)->get_style_context()->has_class("selected"); }));

  const auto crest = importedFile("png", "crest.png");
  CreateTeamFromManualCreation create;
  create.response.team.name = "Lions";
  create.response.team.logo = crest.coordinate;
  bloc->send(create);
  ASSERT_TRUE(until([&] { return bloc->state().kind == K::teamCreatedFromManualCreation; }));
  AssetImageWidget* logo = nullptr;
  ASSERT_TRUE(until([&] {
    auto* button = sides.buttonOf(Side::home);
    logo = button ? dynamic_cast<AssetImageWidget*>(keyed(*button, TeamsTab::kSideLogoKey)) : nullptr;
    return logo && logo->get_mapped() && logo->picture().individual().shown() &&
           logo->picture().individual().shown()->id == crest.asset.id;
  }));
  EXPECT_EQ(logo->coordinateId(), crest.coordinate);
  EXPECT_TRUE(sides.showsIcon(Side::home));
  EXPECT_EQ(text(Side::away), "Away");
  ut::drain();
  auto png = (fs::temp_directory_path() / ("ma-" + std::to_string(::getpid()) + "-teams-switch.png")).string();
  ASSERT_TRUE(ut::snapshot(window, png));

  // A press on the selected side sends nothing; on the other, that side is selected.
  std::size_t selections = 0;
  auto heard = bloc->stream().listen([&](TeamsManagementState s) {
    if (s.model.selectedSide() == Side::away) ++selections;
  });
  ut::click(*sides.buttonOf(Side::home));
  ut::drain();
  EXPECT_EQ(sides.selectedChoice(), Side::home);
  ut::click(*sides.buttonOf(Side::away));
  ASSERT_TRUE(until([&] { return bloc->state().model.selectedSide() == Side::away && selections >= 1; }));
  ut::drain();
  EXPECT_EQ(selections, 1u);
  EXPECT_EQ(sides.selectedChoice(), Side::away);
  EXPECT_TRUE(sides.buttonOf(Side::away)->get_style_context()->has_class("selected"));
  EXPECT_FALSE(sides.buttonOf(Side::home)->get_style_context()->has_class("selected"));
  EXPECT_TRUE(until([&] { return ut::showsText(*tab, "No team defined"); })) << "the away side has no team";
  heard.cancel().ignore();
}

// Each player's row starts with a round picture: the photo's thumbnail cut to a circle, or the placeholder figure.
TEST_F(TeamsTabScreen, EachPlayersRowShowsTheirPhotoInACircleOrThePlaceholder) {
  auto* tab = openTab(true);
  ASSERT_TRUE(until([&] { return bloc->state().kind == K::loaded; }));
  const auto face = importedFile("png", "face.png");
  CreateTeamFromManualCreation create;
  create.response.team.name = "Lions";
  create.response.players = {PlayerResponse{std::nullopt, "Ana", "GK", 1, face.coordinate},
                             PlayerResponse{std::nullopt, "Rui", "", 7, std::nullopt}};
  bloc->send(create);
  ASSERT_TRUE(until([&] { return bloc->state().kind == K::teamCreatedFromManualCreation; }));
  std::optional<Tsid> ana, rui;
  for (const auto& p : bloc->state().model.selectedTeamPlayers()) (p.name == "Ana" ? ana : rui) = p.id;
  ASSERT_TRUE(ana && rui);
  PlayerAvatar *photo = nullptr, *placeholder = nullptr;
  ASSERT_TRUE(until([&] {
    photo = dynamic_cast<PlayerAvatar*>(keyed(*tab, TeamsTab::avatarKey(*ana)));
    placeholder = dynamic_cast<PlayerAvatar*>(keyed(*tab, TeamsTab::avatarKey(*rui)));
    return photo && placeholder && photo->showsPhoto() && photo->get_allocated_width() > 1 &&
           placeholder->get_allocated_width() > 1;
  }));
  EXPECT_FALSE(placeholder->showsPhoto()) << "no photo: the placeholder";
  for (auto* avatar : {photo, placeholder}) {
    EXPECT_EQ(avatar->get_allocated_width(), TeamsTab::kRowAvatarSize);
    EXPECT_EQ(avatar->get_allocated_height(), TeamsTab::kRowAvatarSize);
  }
  ut::drain();
  const auto dir = fs::temp_directory_path() / ("ma-" + std::to_string(::getpid()));
  const auto photoPng = dir.string() + "-avatar-photo.png", placeholderPng = dir.string() + "-avatar-placeholder.png";
  ASSERT_TRUE(ut::snapshot(*photo, photoPng));
  ASSERT_TRUE(ut::snapshot(*placeholder, placeholderPng));
  ASSERT_TRUE(ut::snapshot(window, dir.string() + "-teams-avatars.png"));
  auto a = Gdk::Pixbuf::create_from_file(photoPng), b = Gdk::Pixbuf::create_from_file(placeholderPng);
  auto pixel = [](const Glib::RefPtr<Gdk::Pixbuf>& p, int x, int y) {
    const guint8* at = p->get_pixels() + y * p->get_rowstride() + x * p->get_n_channels();
    return std::array<int, 3>{at[0], at[1], at[2]};
  };
  // Outside the circle both show the row behind them; inside, the photo is not the placeholder's figure.
  EXPECT_EQ(pixel(a, 1, 1), pixel(b, 1, 1)) << "the photo is cut to the circle";
  const int c = TeamsTab::kRowAvatarSize / 2;
  EXPECT_NE(pixel(a, c, c), pixel(b, c, c));
  EXPECT_NE(pixel(b, 3, c), pixel(b, 1, 1)) << "the placeholder's disc is drawn";
}

TEST(TeamsDrops, ADropPointIsItsShareOfThePitchKeptOnIt) {
  struct Case {
    double x, y, dx, dy;
  };
  const Case cases[] = {{300, 200, 0.25, 0.5}, {0, 0, 0, 0}, {1200, 400, 1, 1}, {-10, 500, 0, 1}};
  for (const auto& c : cases) {
    auto at = dropPosition(c.x, c.y, 1200, 400);
    EXPECT_DOUBLE_EQ(at.dx, c.dx) << c.x;
    EXPECT_DOUBLE_EQ(at.dy, c.dy) << c.y;
  }
}

// A substitute dragged with the real pointer from the side panel onto the pitch is placed where it was dropped.
TEST_F(TeamsTabScreen, ASubstituteDraggedOntoThePitchIsPlacedWhereItIsDropped) {
  auto* tab = openTab();
  ASSERT_TRUE(until([&] { return bloc->state().kind == K::loaded; }));
  CreateTeamFromManualCreation create;
  create.response.team.name = "Lions";
  create.response.players = {PlayerResponse{std::nullopt, "Ana", "GK", 1, std::nullopt},
                             PlayerResponse{std::nullopt, "Rui", "", 7, std::nullopt}};
  bloc->send(create);
  ASSERT_TRUE(until([&] { return bloc->state().kind == K::teamCreatedFromManualCreation; }));
  Tsid rui;
  for (const auto& p : bloc->state().model.selectedTeamPlayers()) {
    if (p.name == "Rui") rui = p.id;
  }
  Gtk::Widget* from = nullptr;
  ASSERT_TRUE(until([&] {
    from = tags::testing::keyed(window, TeamsTab::substituteKey(rui));
    return from && from->get_mapped();
  }));
  auto* layer = tags::testing::keyed(window, TeamsTab::kLayerKey);
  ASSERT_TRUE(layer);
  settled(*layer);
  const int w = layer->get_allocated_width(), h = layer->get_allocated_height();
  ut::pointerDrag(*from, 10, from->get_allocated_height() / 2, *layer, w / 4, h / 2);
  ASSERT_TRUE(until([&] { return bloc->state().model.selectedTeamFieldPlayers().size() == 1; }));
  auto placed = bloc->state().model.selectedTeamFieldPlayers().at(0);
  EXPECT_EQ(placed.player.id, rui);
  EXPECT_NEAR(placed.position().dx, 0.25, 4.0 / w);
  EXPECT_NEAR(placed.position().dy, 0.5, 4.0 / h);
  ASSERT_TRUE(until([&] { return tab->paintedTokens() == 1; }));
  EXPECT_EQ(tags::testing::keyed(window, TeamsTab::substituteKey(rui)), nullptr) << "no longer a substitute";

  // A second drag from the rebuilt list works the same.
  Tsid ana;
  for (const auto& p : bloc->state().model.selectedTeamPlayers()) {
    if (p.name == "Ana") ana = p.id;
  }
  ASSERT_TRUE(until([&] {
    from = tags::testing::keyed(window, TeamsTab::substituteKey(ana));
    return from && from->get_mapped();
  }));
  settled(*from);
  ut::pointerDrag(*from, 10, from->get_allocated_height() / 2, *layer, w / 10, h / 2);
  ASSERT_TRUE(until([&] { return bloc->state().model.selectedTeamFieldPlayers().size() == 2; }));
  ASSERT_TRUE(until([&] { return tab->paintedTokens() == 2; }));
}

// A marking made with an add button and dragged with the real pointer moves in half-metre steps and is stored
// where it was let go.
TEST_F(TeamsTabScreen, AMarkingAddedOnTheEdgeAndDraggedIsStoredInHalfMetreSteps) {
  auto* tab = openTab();
  ASSERT_TRUE(until([&] { return bloc->state().kind == K::loaded; }));
  CreateTeamFromManualCreation create;
  create.response.team.name = "Lions";
  bloc->send(create);
  ASSERT_TRUE(until([&] { return bloc->state().kind == K::teamCreatedFromManualCreation; }));
  auto* layer = tags::testing::keyed(window, TeamsTab::kLayerKey);
  ASSERT_TRUE(until([&] { return tab->paintedButtons() == 12; })) << "a custom field offers its add buttons";
  settled(*layer);
  const int w = layer->get_allocated_width(), h = layer->get_allocated_height();
  // The top button of the middle line creates a vertical marking there, measured from the middle.
  ut::pointerDrag(*layer, w / 2, 3, *layer, w / 2, 3);
  ASSERT_TRUE(until([&] { return bloc->state().model.selectedTeamMarkings().size() == 1 && tab->paintedMarkings() == 1; }));
  EXPECT_DOUBLE_EQ(bloc->state().model.selectedTeamMarkings().at(0).position, 0.5);
  EXPECT_DOUBLE_EQ(bloc->state().model.selectedTeamMarkings().at(0).createdFrom, 0.5);
  const auto field = *bloc->state().model.field();
  // Pressed a few pixels beside the line, let go a fifth of the pitch further right.
  ut::pointerDrag(*layer, w / 2 + 3, h / 3, *layer, w / 2 + 3 + w / 5, h / 3);
  ASSERT_TRUE(until([&] { return bloc->state().kind == K::markingUpdated; }));
  const double stored = bloc->state().model.selectedTeamMarkings().at(0).position;
  EXPECT_NEAR(stored, 0.7, 0.01);
  const double halves = (stored - 0.5) * field.depth * 2;
  EXPECT_NEAR(halves, std::round(halves), 1e-6) << "a whole number of half metres from where it was made";

  // A press far from any line moves nothing.
  ut::pointerDrag(*layer, 20, h / 3, *layer, 120, h / 3);
  ut::drain();
  EXPECT_DOUBLE_EQ(bloc->state().model.selectedTeamMarkings().at(0).position, stored);
}

// A marking picked on the pitch shows its menu: its two sides named through the form (a side already named by the
// neighbour is shown, not editable), the names drawn above the pitch, the marking deleted, a press elsewhere letting go.
TEST_F(TeamsTabScreen, APickedMarkingIsNamedOnBothSidesAndDeletedFromItsMenu) {
  using Form = MarkingSideNamesFormView;
  window.set_default_size(1300, 800);
  auto* tab = openTab();
  ASSERT_TRUE(until([&] { return bloc->state().kind == K::loaded; }));
  CreateTeamFromManualCreation create;
  create.response.team.name = "Lions";
  bloc->send(create);
  ASSERT_TRUE(until([&] { return bloc->state().kind == K::teamCreatedFromManualCreation; }));
  for (double at : {0.3, 0.6}) {
    AddMarking marking;
    marking.position = at;
    marking.type = persistence::MarkingType::vertical;
    bloc->send(marking);
  }
  ASSERT_TRUE(until([&] { return tab->paintedMarkings() == 2; }));
  auto idAt = [&](double position) {
    for (const auto& m : bloc->state().model.selectedTeamMarkings()) {
      if (std::abs(m.position - position) < 1e-9) return m.id;
    }
    return Tsid();
  };
  const Tsid left = idAt(0.3), right = idAt(0.6);
  auto* layer = tags::testing::keyed(window, TeamsTab::kLayerKey);
  settled(*layer);
  const int w = layer->get_allocated_width(), h = layer->get_allocated_height();
  // The layer tracks the pointer itself: presses on it come from the server's own pointer.
  auto pickAt = [&](double x, double y) {
    ut::pointerDrag(*layer, static_cast<int>(x), static_cast<int>(y), *layer, static_cast<int>(x), static_cast<int>(y));
    ut::drain();
  };
  auto inMenu = [&](Gtk::Popover* menu, const std::string& key) -> Gtk::Widget* {
    auto* found = menu ? core::findByKey(*menu, key) : nullptr;
    return found && found->get_mapped() ? found : nullptr;
  };
  auto press = [&](Gtk::Widget& widget) {
    ASSERT_TRUE(until([&] { return widget.get_mapped() && widget.get_allocated_width() > 1; }));
    settled(widget);
    ut::click(widget);
  };
  auto typeInto = [&](Gtk::Entry& entry, const std::string& text) {
    entry.grab_focus();
    ASSERT_TRUE(until([&] { return entry.has_focus(); }));
    entry.set_position(-1);
    auto* top = dynamic_cast<Gtk::Window*>(entry.get_toplevel());
    for (gunichar c : Glib::ustring(text)) ut::pressKey(*top, gdk_unicode_to_keyval(c));
    ut::drain();
  };
  auto openForm = [&] {
    Gtk::Widget* names = nullptr;
    ASSERT_TRUE(until([&] { return (names = inMenu(tab->markingMenu(), MarkingMenuBar::kSideNamesKey)) != nullptr; }));
    press(*names);
    ASSERT_TRUE(until([&] { return inMenu(tab->sideNamesMenu(), Form::kConfirmKey) != nullptr; }));
  };
  auto entryOf = [&](const char* key) -> Gtk::Entry& {
    return dynamic_cast<Gtk::Entry&>(*inMenu(tab->sideNamesMenu(), key));
  };

  // A press beside the right line picks it and shows its menu; the left side has no neighbour's name yet.
  pickAt(w * 0.6 + 2, h / 3.0);
  ASSERT_TRUE(until([&] { return tab->selectedMarking() == right; })) << (tab->selectedMarking() ? tab->selectedMarking()->toDecimal() : "none");
  ASSERT_TRUE(until([&] { return tab->markingMenu()->get_visible(); }));
  EXPECT_TRUE(ut::showsText(*tab->markingMenu(), "1 line selected"));
  EXPECT_TRUE(ut::showsText(*tab->markingMenu(), "Sectors"));
  openForm();
  EXPECT_TRUE(entryOf(Form::kSideAKey).get_sensitive());
  EXPECT_FALSE(inMenu(tab->sideNamesMenu(), Form::kConfirmKey)->get_sensitive()) << "nothing changed yet";
  typeInto(entryOf(Form::kSideAKey), "Centro");
  ASSERT_TRUE(until([&] { return inMenu(tab->sideNamesMenu(), Form::kConfirmKey)->get_sensitive(); }));
  press(*inMenu(tab->sideNamesMenu(), Form::kConfirmKey));
  ASSERT_TRUE(until([&] { return bloc->state().kind == K::markingSidesNamesUpdated; }));
  EXPECT_EQ(tab->selectedMarking(), right) << "naming keeps the marking picked";
  ASSERT_TRUE(until([&] { return tab->paintedNameChips() == 1; }));

  // The left line's right side is the zone the right line named: shown, not editable, with the reason.
  pickAt(w * 0.3 - 2, h / 2.0);
  ASSERT_TRUE(until([&] { return tab->selectedMarking() == left; }));
  openForm();
  EXPECT_FALSE(entryOf(Form::kSideBKey).get_sensitive());
  EXPECT_EQ(entryOf(Form::kSideBKey).get_text(), "Centro");
  EXPECT_TRUE(inMenu(tab->sideNamesMenu(), Form::hintKey(false)) != nullptr);
  EXPECT_TRUE(inMenu(tab->sideNamesMenu(), Form::hintKey(true)) == nullptr);
  typeInto(entryOf(Form::kSideAKey), "Defesa");
  press(*inMenu(tab->sideNamesMenu(), Form::kConfirmKey));
  ASSERT_TRUE(until([&] {
    for (const auto& m : bloc->state().model.selectedTeamMarkings()) {
      if (m.id == left) return m.sidesNames.sideA == "Defesa" && m.sidesNames.sideB.empty();
    }
    return false;
  }));
  ASSERT_TRUE(until([&] { return tab->paintedNameChips() == 2; }));
  auto png = (fs::temp_directory_path() / ("ma-" + std::to_string(::getpid()) + "-marking-menu.png")).string();
  ASSERT_TRUE(ut::snapshot(window, png));

  // Deleting lets go at once; the other marking and the right line's name stay.
  Gtk::Widget* remove = nullptr;
  ASSERT_TRUE(until([&] { return (remove = inMenu(tab->markingMenu(), MarkingMenuBar::kDeleteKey)) != nullptr; }));
  press(*remove);
  EXPECT_EQ(tab->selectedMarking(), std::nullopt);
  ASSERT_TRUE(until([&] { return bloc->state().model.selectedTeamMarkings().size() == 1; }));
  EXPECT_EQ(bloc->state().model.selectedTeamMarkings().at(0).id, right);
  ASSERT_TRUE(until([&] { return tab->paintedNameChips() == 1; }));

  // A press away from every line lets go of the picked one.
  pickAt(w * 0.6, h / 2.0);
  ASSERT_TRUE(until([&] { return tab->selectedMarking() == right; }));
  pickAt(w * 0.1, h / 2.0);
  ASSERT_TRUE(until([&] { return tab->selectedMarking() == std::nullopt && !tab->markingMenu()->get_visible(); }));
  png = (fs::temp_directory_path() / ("ma-" + std::to_string(::getpid()) + "-side-names.png")).string();
  ASSERT_TRUE(ut::snapshot(window, png));
}

}  // namespace
}  // namespace veltra::match_analysis
