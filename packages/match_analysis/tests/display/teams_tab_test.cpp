// The teams tab in a real window over a real encrypted file: a team of three made by hand, whose name and players'
// names hold markup characters that are shown as typed, one player placed on the drawn pitch with a marking.

#include <gtest/gtest.h>
#include <gtkmm/entry.h>
#include <gtkmm/popover.h>
#include <gtkmm/revealer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include <unistd.h>

#include <filesystem>

#include "display/screen_window.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/keyboard_shortcuts_views.h"
#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/match_analysis/dashboard_settings/asset_image_widget.h"
#include "veltra/match_analysis/dashboard_settings/markings.h"
#include "veltra/match_analysis/dashboard_settings/teams/field_configurations.h"
#include "veltra/match_analysis/dashboard_settings/teams/marking_menu.h"
#include "veltra/match_analysis/dashboard_settings/teams/player_avatar.h"
#include "veltra/match_analysis/dashboard_settings/teams/tactical_system.h"
#include "veltra/match_analysis/dashboard_settings/teams/teams_tab.h"
#include "veltra/match_analysis/testing/match_analysis_test_window.h"
#include "veltra/pitch/soccer_field.h"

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

// The pitch as the field draws it, in the pixels of a widget laid over it (which may reach beyond its lines).
struct PitchRect {
  int x = 0, y = 0, w = 0, h = 0;
};
PitchRect pitchUnder(Gtk::Widget& layer) {
  PitchRect r;
  auto* field = dynamic_cast<pitch::SoccerField*>(layer.get_parent());
  int fx = 0, fy = 0;
  if (!field || !layer.translate_coordinates(*field, 0, 0, fx, fy)) return r;
  const auto l = field->layout();
  r.x = static_cast<int>(std::lround(l.pitchLeft())) - fx;
  r.y = static_cast<int>(std::lround(l.pitchTop())) - fy;
  r.w = static_cast<int>(std::lround(l.fieldWidth));
  r.h = static_cast<int>(std::lround(l.fieldHeight));
  return r;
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
  // With `withShortcuts`, inside the window's shortcut provider, as the application shows its screens.
  TeamsTab* openTab(bool withAssets = false, bool withShortcuts = false) {
    bloc = std::make_shared<TeamsManagementBloc>(newProject().id, ma);
    auto* tab = Gtk::make_managed<TeamsTab>(bloc, false);
    if (withAssets) {
      tab->assets = assets;
      window.set_default_size(1300, 900);
    }
    if (withShortcuts) {
      auto loaded = std::make_shared<core::LoadedLocalizations>();
      loaded->add<core::CoreLocalizations>(core::lookupCoreLocalizations(core::Locale("en")));
      shortcuts = std::make_unique<core::KeyboardShortcutsProvider>(
          std::make_shared<core::KeyboardShortcutsService>(host.broker), loaded);
      shortcuts->add(*tab);
      show(shortcuts.get());
    } else {
      show(tab);
    }
    bloc->send(LoadTeams{});
    return tab;
  }

  // A team made by hand, as its dialog sends it, once the bloc has created it.
  void createTeam(std::string name, std::vector<PlayerResponse> players = {},
                  std::optional<Tsid> logo = std::nullopt) {
    CreateTeamFromManualCreation create;
    create.response.team.name = std::move(name);
    create.response.team.logoArtifactCoordinateId = logo;
    create.response.players = std::move(players);
    bloc->send(create);
    ASSERT_TRUE(until([&] { return bloc->state().kind == K::teamCreatedFromManualCreation; }));
  }

  std::shared_ptr<TeamsManagementBloc> bloc;
  std::unique_ptr<core::KeyboardShortcutsProvider> shortcuts;
};

TEST_F(TeamsTabScreen, ATeamOfThreeIsListedAsTypedAndAPlacedPlayerIsDrawnWithAMarking) {
  auto* tab = openTab();
  ASSERT_TRUE(until([&] { return bloc->state().kind == K::loaded; }));
  EXPECT_TRUE(ut::showsText(*tab, "Home team"));
  EXPECT_TRUE(ut::showsText(*tab, "No team configured. To configure a team, click the \"Configure team\" button"));

  ASSERT_NO_FATAL_FAILURE(
      createTeam("<b>Lions</b> & Co", {PlayerResponse{std::nullopt, "Ana <i>", "GK", 1, std::nullopt},
                                       PlayerResponse{std::nullopt, "Rui", "", 7, std::nullopt},
                                       PlayerResponse{std::nullopt, "Zé", "", 9, std::nullopt}}));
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
  EXPECT_TRUE(ut::showsText(*tab, "Players on field"));
  EXPECT_TRUE(ut::showsText(*tab, "Substitutes"));
  EXPECT_TRUE(ut::showsText(*tab, "3 players"));
  auto labels = ut::labelsUnder(*tab);
  auto shown = [&](const std::string& text) { return std::find(labels.begin(), labels.end(), text) != labels.end(); };
  EXPECT_TRUE(shown("Ana <i>")) << "the player's name as typed";
  EXPECT_TRUE(shown("GK · N°1")) << "position and number under the name";
  EXPECT_TRUE(shown("N°7")) << "the number alone without a position";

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
  ASSERT_NO_FATAL_FAILURE(
      createTeam("Lions", {PlayerResponse{std::nullopt, "Ana", "GK", 1, std::nullopt}}, crest.coordinate));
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
  ASSERT_NO_FATAL_FAILURE(createTeam("Lions", {}, crest.coordinate));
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
  EXPECT_TRUE(until([&] { return ut::showsText(*tab, "Away team"); })) << "the away side has no team";
  heard.cancel().ignore();
}

// The two lists fold under their headers and stay folded while the same team's data changes; a squad longer than
// the window scrolls inside the panel rather than stretching the screen.
TEST_F(TeamsTabScreen, ThePlayerListsFoldUnderTheirHeadersAndALongSquadScrollsInThePanel) {
  auto* tab = openTab();
  window.set_default_size(1200, 800);
  ASSERT_TRUE(until([&] { return bloc->state().kind == K::loaded; }));
  std::vector<PlayerResponse> squad;
  for (int i = 1; i <= 25; ++i) squad.push_back(PlayerResponse{std::nullopt, "Player " + std::to_string(i), "", i, std::nullopt});
  ASSERT_NO_FATAL_FAILURE(createTeam("Lions", squad));
  ASSERT_TRUE(until([&] { return ut::showsText(*tab, "Player 25"); }));
  auto rows = [&](const char* list) { return dynamic_cast<Gtk::Box*>(keyed(*tab, TeamsTab::listRowsKey(list))); };
  auto unfolded = [&](const char* list) {
    auto* r = rows(list);
    auto* revealer = r ? dynamic_cast<Gtk::Revealer*>(r->get_parent()) : nullptr;
    return revealer && revealer->get_reveal_child();
  };
  EXPECT_TRUE(unfolded(TeamsTab::kOnFieldListKey)) << "unfolded at first";
  EXPECT_TRUE(unfolded(TeamsTab::kSubstitutesListKey));
  EXPECT_TRUE(ut::showsText(*rows(TeamsTab::kOnFieldListKey), "No players on field."));

  ut::drain();
  EXPECT_LE(window.get_allocated_height(), 800) << "the squad stretched the window";
  EXPECT_LE(tab->get_allocated_height(), window.get_allocated_height());
  auto png = (fs::temp_directory_path() / ("ma-" + std::to_string(::getpid()) + "-teams-lists.png")).string();
  ASSERT_TRUE(ut::snapshot(window, png));

  auto* header = keyed(*tab, TeamsTab::listHeaderKey(TeamsTab::kSubstitutesListKey));
  ASSERT_NE(header, nullptr);
  ut::click(*header);
  ASSERT_TRUE(until([&] { return !unfolded(TeamsTab::kSubstitutesListKey); }));
  EXPECT_TRUE(unfolded(TeamsTab::kOnFieldListKey)) << "each list folds on its own";
  // A player put on the field rebuilds both lists; the folded one stays folded.
  AddPlayerToField place;
  place.playerId = bloc->state().model.selectedTeamPlayers().at(0).id;
  place.position = {0.5, 0.5};
  bloc->send(place);
  ASSERT_TRUE(until([&] { return bloc->state().kind == K::playerAddedToField; }));
  ASSERT_TRUE(until([&] { return rows(TeamsTab::kOnFieldListKey) && ut::showsText(*rows(TeamsTab::kOnFieldListKey), "Player 1"); }));
  EXPECT_FALSE(unfolded(TeamsTab::kSubstitutesListKey));
  ut::click(*keyed(*tab, TeamsTab::listHeaderKey(TeamsTab::kSubstitutesListKey)));
  ASSERT_TRUE(until([&] { return unfolded(TeamsTab::kSubstitutesListKey); }));
}

// Each player's row starts with a round picture: the photo's thumbnail cut to a circle, or the placeholder figure.
TEST_F(TeamsTabScreen, EachPlayersRowShowsTheirPhotoInACircleOrThePlaceholder) {
  auto* tab = openTab(true);
  ASSERT_TRUE(until([&] { return bloc->state().kind == K::loaded; }));
  const auto face = importedFile("png", "face.png");
  ASSERT_NO_FATAL_FAILURE(createTeam("Lions", {PlayerResponse{std::nullopt, "Ana", "GK", 1, face.coordinate},
                                               PlayerResponse{std::nullopt, "Rui", "", 7, std::nullopt}}));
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

TEST(TeamsPanelTexts, APlayersRowShowsThePositionBeforeTheNumberOnlyWhenItHasOne) {
  EXPECT_EQ(playerRowDetails(std::string("GK"), 1), "GK · N°1");
  EXPECT_EQ(playerRowDetails(std::string(""), 7), "N°7");
  EXPECT_EQ(playerRowDetails(std::nullopt, 10), "N°10");
}

// A dragged substitute shows a bare token as the pitch draws one: a white disc without border, its number in black.
TEST(TeamsDrops, TheDragImageIsABareWhiteTokenWithTheNumberInBlack) {
  auto image = tokenImage(7);
  ASSERT_TRUE(image);
  ASSERT_EQ(image->get_width(), kTokenImageSize);
  ASSERT_EQ(image->get_height(), kTokenImageSize);
  ASSERT_TRUE(image->get_has_alpha());
  const int stride = image->get_rowstride(), channels = image->get_n_channels();
  const guint8* pixels = image->get_pixels();
  auto at = [&](int x, int y) { return pixels + y * stride + x * channels; };
  int white = 0, black = 0, clear = 0, other = 0;
  for (int y = 0; y < kTokenImageSize; ++y) {
    for (int x = 0; x < kTokenImageSize; ++x) {
      const double dx = x + 0.5 - kTokenImageSize / 2.0, dy = y + 0.5 - kTokenImageSize / 2.0;
      const double fromCentre = std::sqrt(dx * dx + dy * dy);
      const guint8* p = at(x, y);
      if (fromCentre > kTokenImageSize / 2.0 + 1) {
        if (p[3] == 0) ++clear;
        continue;
      }
      if (fromCentre > kTokenImageSize / 2.0 - 2) continue;  // the disc's soft edge
      if (p[3] == 255 && p[0] == 255 && p[1] == 255 && p[2] == 255) {
        ++white;
      } else if (p[3] == 255 && p[0] < 40 && p[1] < 40 && p[2] < 40) {
        ++black;
      } else if (p[3] == 255 && !(p[0] == p[1] && p[1] == p[2])) {
        ++other;  // a coloured pixel: a fill or a border that a bare token has not
      }
    }
  }
  EXPECT_GT(clear, 0) << "the corners stay clear";
  EXPECT_GT(white, 1500) << "a white disc";
  EXPECT_GT(black, 20) << "the number in black";
  EXPECT_EQ(other, 0);
  // At the top, just inside the edge, the disc is white: no border ring.
  const guint8* rim = at(kTokenImageSize / 2, 3);
  EXPECT_EQ(rim[0], 255);
  EXPECT_EQ(rim[1], 255);
  EXPECT_EQ(rim[2], 255);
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

TEST(TacticalSystemGeometry, TheCardStaysOnThePitchAboveOrBelowItsToken) {
  // A pitch of 600 x 400 and a card 200 wide.
  struct Case {
    const char* what;
    double x, y, left, top;
  };
  const Case cases[] = {
      {"above the token, from its left edge", 0.5, 0.5, 270, 200 - 30 - 48 - 8},
      {"near the top: below the token", 0.5, 0.05, 270, 20 + 30 + 8},
      {"near the right edge: 8 before it", 0.95, 0.5, 600 - 200 - 8, 114},
      {"near the left edge: 8 from it", 0.02, 0.5, 8, 114},
      {"below would leave the pitch: 8 above its bottom", 0.5, 0.0, 270, 38},
  };
  for (const auto& c : cases) {
    auto at = tacticalCardPlacement({c.x, c.y}, 200, 600, 400);
    EXPECT_DOUBLE_EQ(at.left, c.left) << c.what;
    EXPECT_DOUBLE_EQ(at.top, c.top) << c.what;
  }
  auto squeezed = tacticalCardPlacement({0.5, 0.0}, 200, 600, 80);
  EXPECT_DOUBLE_EQ(squeezed.top, 80 - 48 - 8) << "a pitch too low for the card below keeps it inside";
  EXPECT_DOUBLE_EQ(tacticalCardWidth(100, 20), 282);
  EXPECT_DOUBLE_EQ(tacticalCardWidth(100, 0), 262);
}

TEST(TacticalSystemGeometry, ADraggedTokenStopsOnThePitchsEdgesAndTheTopmostTokenIsHit) {
  struct Case {
    double dx, dy, x, y;
  };
  const Case cases[] = {{60, -40, 0.6, 0.4}, {-1000, 0, 0, 0.5}, {0, 1000, 0.5, 1}, {500, -500, 1, 0}};
  for (const auto& c : cases) {
    auto at = tacticalDragCandidate({0.5, 0.5}, c.dx, c.dy, 600, 400);
    EXPECT_DOUBLE_EQ(at.dx, c.x) << c.dx;
    EXPECT_DOUBLE_EQ(at.dy, c.y) << c.dy;
  }
  PositionedPlayer a, b;
  a.fieldPlayer.id = Tsid(1);
  a.fieldPlayer.position = {0.5, 0.5};
  b.fieldPlayer.id = Tsid(2);
  b.fieldPlayer.position = {0.55, 0.5};
  EXPECT_EQ(tacticalTokenAt({a, b}, 310, 200, 600, 400), Tsid(2)) << "the later token covers the earlier";
  EXPECT_EQ(tacticalTokenAt({a, b}, 275, 200, 600, 400), Tsid(1));
  EXPECT_EQ(tacticalTokenAt({a, b}, 100, 100, 600, 400), std::nullopt);
  // awayHome: stored (0.2, 0.3) is drawn at (0.8, 0.7).
  a.teamsPlacement = persistence::TeamsPlacement::awayHome;
  a.fieldPlayer.position = {0.2, 0.3};
  EXPECT_EQ(tacticalTokenAt({a}, 480, 280, 600, 400), Tsid(1));
}

TEST(TacticalSystemGeometry, TheDropDownsHeightAndASubstitutesSecondLine) {
  const std::pair<std::size_t, double> heights[] = {{0, 273}, {1, 201}, {4, 417}, {5, 480}, {10, 480}};
  for (auto [n, h] : heights) EXPECT_DOUBLE_EQ(substitutesMenuHeight(n), h) << n;
  MAPlayerDto p;
  p.jerseyNumber = 4;
  p.fieldPosition = "DC";
  EXPECT_EQ(substituteDetail(p), "DC \u00B7 N\u00B04");
  p.fieldPosition = "";
  EXPECT_EQ(substituteDetail(p), "N\u00B04");
  p.fieldPosition.reset();
  EXPECT_EQ(substituteDetail(p), "N\u00B04");
}

TEST_F(TeamsTabScreen, TheDropDownWithoutSubstitutesSaysSoAndAChoiceGoneFromTheListIsCleared) {
  std::optional<Tsid> replaced;
  auto* empty = Gtk::make_managed<SubstituesMenu>(std::vector<MAPlayerDto>{}, 200, false, nullptr, [] {},
                                                  [&](const MAPlayerDto& p) { replaced = p.id; });
  auto* both = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  both->pack_start(*empty, false, false);
  show(both);
  settled(*empty);
  EXPECT_TRUE(empty->showsNoSubstitutes());
  EXPECT_TRUE(ut::showsText(*empty, "No substitutes"));
  EXPECT_TRUE(ut::showsText(*empty, "No substitutes available"));
  EXPECT_FALSE(ut::showsText(*empty, "Substitute player"));
  EXPECT_FALSE(empty->replaceButton().get_sensitive());
  EXPECT_EQ(empty->height(), 273);
  EXPECT_EQ(empty->get_allocated_width(), 300) << "at least 300 wide";

  std::vector<MAPlayerDto> bench;
  for (int i = 1; i <= 10; ++i) {
    MAPlayerDto p;
    p.id = Tsid(100 + i);
    p.name = "Player " + std::to_string(i);
    p.jerseyNumber = i;
    bench.push_back(p);
  }
  auto* ten = Gtk::make_managed<SubstituesMenu>(bench, 340, true, nullptr, [] {},
                                                [&](const MAPlayerDto& p) { replaced = p.id; });
  both->pack_start(*ten, false, false);
  ten->show_all();
  settled(*ten);
  EXPECT_EQ(ten->height(), 480);
  EXPECT_EQ(ten->get_allocated_height(), 480) << "and scrolls";
  EXPECT_TRUE(ut::showsText(*ten, "Substituir jogador"));
  EXPECT_TRUE(ut::showsText(*ten, "N\u00B03"));
  EXPECT_FALSE(ten->replaceButton().get_sensitive());
  ut::click(*ten->rowOf(Tsid(103)));
  ASSERT_TRUE(until([&] { return ten->chosen() == Tsid(103) && ten->replaceButton().get_sensitive(); }));
  // Placed on the field elsewhere: no longer a substitute, so no longer chosen.
  auto without = bench;
  without.erase(without.begin() + 2);
  ten->setSubstitutes(without);
  EXPECT_EQ(ten->chosen(), std::nullopt);
  EXPECT_FALSE(ten->replaceButton().get_sensitive());
  ut::click(*ten->rowOf(Tsid(104)));
  ASSERT_TRUE(until([&] { return ten->replaceButton().get_sensitive(); }));
  ten->setSubstitutes(without);
  EXPECT_EQ(ten->chosen(), Tsid(104)) << "still in the list: still chosen";
  ut::click(ten->replaceButton());
  ASSERT_TRUE(until([&] { return replaced == Tsid(104); }));
}

// A placed player picked on the pitch shows its card; dragged, it is stored where it was let go; its card's
// substitute brings a bench player in at its place; the delete key takes it off.
TEST_F(TeamsTabScreen, APlacedPlayerIsPickedMovedSubstitutedAndRemovedOnThePitch) {
  window.set_default_size(1300, 800);
  auto* tab = openTab(false, true);
  ASSERT_TRUE(until([&] { return bloc->state().kind == K::loaded; }));
  ASSERT_NO_FATAL_FAILURE(createTeam("Lions", {PlayerResponse{std::nullopt, "Ana", "GK", 1, std::nullopt},
                                               PlayerResponse{std::nullopt, "Rui", "", 7, std::nullopt},
                                               PlayerResponse{std::nullopt, "Zé", "DC", 9, std::nullopt}}));
  std::map<std::string, Tsid> ids;
  for (const auto& p : bloc->state().model.selectedTeamPlayers()) ids[p.name] = p.id;
  AddPlayerToField place;
  place.playerId = ids["Ana"];
  place.position = {0.25, 0.5};
  bloc->send(place);
  ASSERT_TRUE(until([&] { return tab->paintedTokens() == 1; }));
  const Tsid fieldPlayer = bloc->state().model.selectedTeamFieldPlayers().at(0).fieldPlayer.id;
  auto* layer = tags::testing::keyed(window, TeamsTab::kLayerKey);
  settled(*layer);
  const auto pitch = pitchUnder(*layer);
  const int w = pitch.w, h = pitch.h, px = pitch.x, py = pitch.y;
  ASSERT_GT(w, 0);

  // A press beside the token picks nothing; on it, the card.
  ut::pointerDrag(*layer, px + w / 4 + 40, py + h / 2, *layer, px + w / 4 + 40, py + h / 2);
  ut::drain();
  EXPECT_EQ(tab->selectedFieldPlayer(), std::nullopt);
  ut::pointerDrag(*layer, px + w / 4 + 10, py + h / 2, *layer, px + w / 4 + 10, py + h / 2);
  ASSERT_TRUE(until([&] { return tab->selectedFieldPlayer() == fieldPlayer && tab->playerCard()->get_visible(); }));
  EXPECT_TRUE(ut::showsText(*tab->playerCardContent(), "Ana"));
  EXPECT_EQ(tab->playerCardContent()->shownFieldPosition(), "GK");
  ASSERT_TRUE(tab->cardPlacement());
  EXPECT_DOUBLE_EQ(tab->cardPlacement()->top, h / 2.0 - 30 - 48 - 8) << "the card above the token";

  // Dragged to the middle of the top half: stored there, held back from sync meanwhile.
  std::vector<K> kinds;
  auto heard = bloc->stream().listen([&](TeamsManagementState s) { kinds.push_back(s.kind); });
  ut::pointerDrag(*layer, px + w / 4, py + h / 2, *layer, px + w / 2, py + h / 4);
  ASSERT_TRUE(until([&] { return bloc->state().kind == K::fieldPlayerPositionUpdated; }));
  auto moved = bloc->state().model.selectedTeamFieldPlayers().at(0);
  EXPECT_NEAR(moved.position().dx, 0.5, 3.0 / w);
  EXPECT_NEAR(moved.position().dy, 0.25, 3.0 / h);
  EXPECT_EQ(tab->selectedFieldPlayer(), fieldPlayer) << "still picked after the drag";

  // The card's substitute: the bench in the drop-down, Replace once one is chosen.
  ASSERT_TRUE(until([&] { return tab->playerCard()->get_visible(); }));
  ut::click(tab->playerCardContent()->substituteButton());
  ASSERT_TRUE(until([&] { return tab->substitutesPopover()->get_visible() && tab->substitutesMenu(); }));
  auto* menu = tab->substitutesMenu();
  ASSERT_TRUE(until([&] { return menu->rowOf(ids["Rui"]) && menu->rowOf(ids["Rui"])->get_mapped(); }))
      << "substitutes: " << bloc->state().model.selectedTeamPlayersByType().substitutes.size()
      << (menu->showsNoSubstitutes() ? ", shown as none" : "");
  EXPECT_TRUE(ut::showsText(*menu, "Substitute player"));
  EXPECT_TRUE(ut::showsText(*menu, "N\u00B07"));
  EXPECT_TRUE(ut::showsText(*menu, "DC \u00B7 N\u00B09"));
  EXPECT_FALSE(menu->replaceButton().get_sensitive());
  ut::click(*menu->rowOf(ids["Rui"]));
  ASSERT_TRUE(until([&] { return menu->replaceButton().get_sensitive(); }));
  auto png = (fs::temp_directory_path() / ("ma-" + std::to_string(::getpid()) + "-tactical.png")).string();
  ASSERT_TRUE(ut::snapshot(window, png));
  ut::click(menu->replaceButton());
  ASSERT_TRUE(until([&] { return bloc->state().kind == K::playerSubstituted; }));
  ASSERT_TRUE(until([&] { return !tab->selectedFieldPlayer() && !tab->playerCard()->get_visible(); }));
  auto swapped = bloc->state().model.selectedTeamFieldPlayers().at(0);
  EXPECT_EQ(swapped.fieldPlayer.id, fieldPlayer) << "the same place on the field";
  EXPECT_EQ(swapped.player.id, ids["Rui"]);
  EXPECT_NEAR(swapped.position().dx, moved.position().dx, 1e-9);

  // Picked again, the delete key takes it off the field.
  settled(*layer);
  ut::pointerDrag(*layer, px + w / 2, py + h / 4, *layer, px + w / 2, py + h / 4);
  ASSERT_TRUE(until([&] { return tab->selectedFieldPlayer() == fieldPlayer; }));
  ut::pressKey(window, GDK_KEY_Delete);
  ASSERT_TRUE(until([&] { return bloc->state().model.selectedTeamFieldPlayers().empty(); }));
  EXPECT_EQ(tab->selectedFieldPlayer(), std::nullopt);
  heard.cancel().ignore();
  const auto started = std::count(kinds.begin(), kinds.end(), K::fieldPlayerPositionUpdated);
  EXPECT_EQ(started, 1) << "one drag, one stored position";
}

// A substitute dragged with the real pointer from the side panel onto the pitch is placed where it was dropped.
TEST_F(TeamsTabScreen, ASubstituteDraggedOntoThePitchIsPlacedWhereItIsDropped) {
  auto* tab = openTab();
  ASSERT_TRUE(until([&] { return bloc->state().kind == K::loaded; }));
  ASSERT_NO_FATAL_FAILURE(createTeam("Lions", {PlayerResponse{std::nullopt, "Ana", "GK", 1, std::nullopt},
                                               PlayerResponse{std::nullopt, "Rui", "", 7, std::nullopt}}));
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
  const auto pitch = pitchUnder(*layer);
  const int w = pitch.w, h = pitch.h, px = pitch.x, py = pitch.y;
  ASSERT_GT(w, 0);
  ut::pointerDrag(*from, 10, from->get_allocated_height() / 2, *layer, px + w / 4, py + h / 2);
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
  ut::pointerDrag(*from, 10, from->get_allocated_height() / 2, *layer, px + w / 10, py + h / 2);
  ASSERT_TRUE(until([&] { return bloc->state().model.selectedTeamFieldPlayers().size() == 2; }));
  ASSERT_TRUE(until([&] { return tab->paintedTokens() == 2; }));
}

// A marking made with an add button and dragged with the real pointer moves in half-metre steps and is stored
// where it was let go.
TEST_F(TeamsTabScreen, AMarkingAddedOnTheEdgeAndDraggedIsStoredInHalfMetreSteps) {
  auto* tab = openTab();
  ASSERT_TRUE(until([&] { return bloc->state().kind == K::loaded; }));
  ASSERT_NO_FATAL_FAILURE(createTeam("Lions"));
  auto* layer = tags::testing::keyed(window, TeamsTab::kLayerKey);
  ASSERT_TRUE(until([&] { return tab->paintedButtons() == 12; })) << "a custom field offers its add buttons";
  settled(*layer);
  const auto pitch = pitchUnder(*layer);
  const int w = pitch.w, h = pitch.h, px = pitch.x, py = pitch.y;
  ASSERT_GT(w, 0);
  // The top button of the middle line creates a vertical marking there, measured from the middle.
  ut::pointerDrag(*layer, px + w / 2, py + 3, *layer, px + w / 2, py + 3);
  ASSERT_TRUE(until([&] { return bloc->state().model.selectedTeamMarkings().size() == 1 && tab->paintedMarkings() == 1; }));
  EXPECT_DOUBLE_EQ(bloc->state().model.selectedTeamMarkings().at(0).position, 0.5);
  EXPECT_DOUBLE_EQ(bloc->state().model.selectedTeamMarkings().at(0).createdFrom, 0.5);
  const auto field = *bloc->state().model.field();
  // Pressed a few pixels beside the line, let go a fifth of the pitch further right.
  ut::pointerDrag(*layer, px + w / 2 + 3, py + h / 3, *layer, px + w / 2 + 3 + w / 5, py + h / 3);
  ASSERT_TRUE(until([&] { return bloc->state().kind == K::markingUpdated; }));
  const double stored = bloc->state().model.selectedTeamMarkings().at(0).position;
  EXPECT_NEAR(stored, 0.7, 0.01);
  const double halves = (stored - 0.5) * field.depth * 2;
  EXPECT_NEAR(halves, std::round(halves), 1e-6) << "a whole number of half metres from where it was made";
  // Drawn in red with its distance from the middle beside it, in metres with a decimal comma.
  char metres[32];
  std::snprintf(metres, sizeof metres, "%.2fm", (stored - 0.5) * field.depth);
  std::string expected = metres;
  std::replace(expected.begin(), expected.end(), '.', ',');
  ASSERT_TRUE(until([&] { return tab->paintedMarkingLabels() == std::vector<std::string>{expected}; }))
      << (tab->paintedMarkingLabels().empty() ? "no label" : tab->paintedMarkingLabels().front());
  ut::drain();
  auto png = (fs::temp_directory_path() / ("ma-" + std::to_string(::getpid()) + "-marking-line.png")).string();
  ASSERT_TRUE(ut::snapshot(*layer, png));
  ut::PngPixels pixels(png);
  int red = 0;
  const int lineX = static_cast<int>(std::lround(px + stored * w));
  for (int y = 0; y < h; ++y) {
    const std::uint32_t c = pixels.at(lineX, py + y);
    const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    if (std::abs(r - 0xBA) < 24 && g < 60 && b < 60) ++red;
  }
  EXPECT_GT(red, h / 3) << "the dashed line is red along its length";
  EXPECT_LT(red, h) << "with gaps between its dashes";

  // A press far from any line moves nothing.
  ut::pointerDrag(*layer, px + 20, py + h / 3, *layer, px + 120, py + h / 3);
  ut::drain();
  EXPECT_DOUBLE_EQ(bloc->state().model.selectedTeamMarkings().at(0).position, stored);

  // The move pointer shows where a press takes hold of a line: on the one that may be shifted, not beside it, and
  // on none of a built-in field's fixed lines.
  auto movePointerAt = [&](int x, int y) {
    // A motion over the layer's own window, as the pointer gives it.
    GdkEvent* motion = gdk_event_new(GDK_MOTION_NOTIFY);
    motion->motion.window = GDK_WINDOW(g_object_ref(layer->get_window()->gobj()));
    motion->motion.time = GDK_CURRENT_TIME;
    motion->motion.x = x;
    motion->motion.y = y;
    gdk_event_set_device(motion, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_main_do_event(motion);
    gdk_event_free(motion);
    ut::drain();
    return static_cast<bool>(layer->get_window()->get_cursor());
  };
  EXPECT_TRUE(movePointerAt(lineX, py + h / 3)) << "on the line";
  EXPECT_TRUE(movePointerAt(lineX + 3, py + h / 3)) << "a few pixels beside it, where a press still takes it";
  EXPECT_FALSE(movePointerAt(px + 20, py + h / 3)) << "far from it";
  SetFieldConfigurationFromPredefined standard;
  standard.field = standardField();
  bloc->send(standard);
  ASSERT_TRUE(until([&] { return bloc->state().model.selectedTeamMarkings().size() == 8 && tab->paintedMarkings() == 8; }));
  settled(*layer);
  for (const auto& fixed : bloc->state().model.selectedTeamMarkings()) {
    ASSERT_EQ(fixed.behaviour, persistence::MarkingBehaviour::fixed);
    const MarkingDtoAdapter shown(fixed, bloc->state().model.teamsPlacement());
    const bool vertical = fixed.type == persistence::MarkingType::vertical;
    // Away from the lines' ends, where the add buttons sit, and from the other lines crossing it.
    const int x = vertical ? static_cast<int>(std::lround(px + shown.position() * w)) : px + w / 3 + 7;
    const int y = vertical ? py + h / 2 + 11 : static_cast<int>(std::lround(py + shown.position() * h));
    EXPECT_FALSE(movePointerAt(x, y)) << "a fixed line at " << shown.position();
  }
}

// The add buttons lie whole across the pitch's edges: drawn on both sides of the line, and a press on their half
// beyond it adds the marking as a press inside does; the rest of the rim beyond the lines adds nothing.
TEST_F(TeamsTabScreen, TheAddButtonsAreWholeAcrossTheEdgesAndPressedOnTheirOuterHalf) {
  using T = persistence::MarkingType;
  auto* tab = openTab();
  ASSERT_TRUE(until([&] { return bloc->state().kind == K::loaded; }));
  CreateTeamFromManualCreation create;
  create.response.team.name = "Lions";
  bloc->send(create);
  ASSERT_TRUE(until([&] { return bloc->state().kind == K::teamCreatedFromManualCreation; }));
  auto* layer = tags::testing::keyed(window, TeamsTab::kLayerKey);
  ASSERT_TRUE(until([&] { return tab->paintedButtons() == 12 && tab->addButtonsEnabled(); }));
  settled(*layer);
  const auto pitch = pitchUnder(*layer);
  ASSERT_GT(pitch.w, 0);
  const double w = pitch.w, h = pitch.h;
  // Each button's centre on the pitch, the way out of the pitch there, and the marking it makes.
  struct Case {
    const char* zone;
    double cx, cy;
    int nx, ny;
    T type;
    double position, createdFrom;
  };
  const Case cases[] = {
      {"top_middle", w / 2, 0, 0, -1, T::vertical, 0.5, 0.5},
      {"bottom_left", 16, h, 0, 1, T::vertical, 16 / w, 0},
      {"left_middle", 0, h / 2, -1, 0, T::horizontal, 0.5, 0.5},
      {"right_bottom", w, h - 16, 1, 0, T::horizontal, (h - 16) / h, 1},
  };

  // What the field shows: each disc in the button colour inside the lines and beyond them.
  auto* field = layer->get_parent();
  int lx = 0, ly = 0;
  ASSERT_TRUE(layer->translate_coordinates(*field, 0, 0, lx, ly));
  ut::drain();
  auto png = (fs::temp_directory_path() / ("ma-" + std::to_string(::getpid()) + "-add-buttons.png")).string();
  ASSERT_TRUE(ut::snapshot(*field, png));
  ut::PngPixels pixels(png);
  ASSERT_TRUE(pixels.ok());
  for (const auto& c : cases) {
    const int cx = lx + pitch.x + static_cast<int>(std::lround(c.cx));
    const int cy = ly + pitch.y + static_cast<int>(std::lround(c.cy));
    int outer = 0, inner = 0;
    for (int dy = -6; dy <= 6; ++dy) {
      for (int dx = -6; dx <= 6; ++dx) {
        if (dx * dx + dy * dy > 36) continue;
        const std::uint32_t colour = pixels.at(cx + dx, cy + dy);
        const int r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
        if (std::abs(r - 0xBA) >= 24 || g >= 60 || b >= 60) continue;
        const int out = dx * c.nx + dy * c.ny;
        if (out >= 2) ++outer;
        if (out <= -2) ++inner;
      }
    }
    EXPECT_GT(inner, 12) << c.zone << ": the disc's half on the pitch";
    EXPECT_GT(outer, 12) << c.zone << ": the disc's half beyond the line";
  }

  // Pressed 5 pixels beyond the line, each adds its marking.
  std::size_t added = 0;
  for (const auto& c : cases) {
    const int x = pitch.x + static_cast<int>(std::lround(c.cx)) + 5 * c.nx;
    const int y = pitch.y + static_cast<int>(std::lround(c.cy)) + 5 * c.ny;
    ut::pointerDrag(*layer, x, y, *layer, x, y);
    ++added;
    ASSERT_TRUE(until([&] { return bloc->state().model.selectedTeamMarkings().size() == added; }))
        << c.zone << ": " << bloc->state().model.selectedTeamMarkings().size() << " markings";
    bool made = false;
    const auto& model = bloc->state().model;
    for (const auto& m : model.selectedTeamMarkings()) {
      const MarkingDtoAdapter shown(m, model.teamsPlacement());
      made = made || (m.type == c.type && std::abs(shown.position() - c.position) < 1e-6 &&
                      std::abs(shown.createdFrom() - c.createdFrom) < 1e-9);
    }
    EXPECT_TRUE(made) << c.zone << ": the marking of its line";
  }

  // Beyond the lines away from the buttons a press adds nothing.
  const int x = pitch.x + static_cast<int>(w / 4), y = pitch.y - 5;
  ut::pointerDrag(*layer, x, y, *layer, x, y);
  ut::drain();
  EXPECT_EQ(bloc->state().model.selectedTeamMarkings().size(), added);
}

// A marking picked on the pitch shows its menu: its two sides named through the form (a side already named by the
// neighbour is shown, not editable), the names drawn above the pitch, the marking deleted, a press elsewhere letting go.
TEST_F(TeamsTabScreen, APickedMarkingIsNamedOnBothSidesAndDeletedFromItsMenu) {
  using Form = MarkingSideNamesFormView;
  window.set_default_size(1300, 800);
  auto* tab = openTab();
  ASSERT_TRUE(until([&] { return bloc->state().kind == K::loaded; }));
  ASSERT_NO_FATAL_FAILURE(createTeam("Lions"));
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
  const auto pitch = pitchUnder(*layer);
  const int w = pitch.w, h = pitch.h, px = pitch.x, py = pitch.y;
  ASSERT_GT(w, 0);
  // The layer tracks the pointer itself: presses on it come from the server's own pointer.
  auto pickAt = [&](double x, double y) {
    const int atX = px + static_cast<int>(x), atY = py + static_cast<int>(y);
    ut::pointerDrag(*layer, atX, atY, *layer, atX, atY);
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
  // The bar lies above the pitch, clear of the add buttons on its top edge.
  {
    auto* bar = tab->markingMenu()->get_child();
    ASSERT_NE(bar, nullptr);
    settled(*bar);
    int bx = 0, by = 0;
    ASSERT_TRUE(bar->translate_coordinates(*layer, 0, 0, bx, by));
    EXPECT_LE(by + bar->get_allocated_height(), py - static_cast<int>(kMarkingButtonSize) / 2)
        << "the menu covers the pitch's top edge";
  }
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
  // A name changed elsewhere while the form is open fills it again: without the neighbour's name the side is the
  // marking's own; with it back, the neighbour's again, with the reason.
  auto nameRightLine = [&](const std::string& sideA) {
    UpdateMarkingSidesNames update;
    update.markingId = right;
    update.sidesNames = {sideA, ""};
    bloc->send(update);
  };
  nameRightLine("");
  ASSERT_TRUE(until([&] { return entryOf(Form::kSideBKey).get_sensitive(); }));
  EXPECT_EQ(entryOf(Form::kSideBKey).get_text(), "");
  ASSERT_TRUE(until([&] { return inMenu(tab->sideNamesMenu(), Form::hintKey(false)) == nullptr; }));
  nameRightLine("Centro");
  ASSERT_TRUE(until([&] { return !entryOf(Form::kSideBKey).get_sensitive(); }));
  EXPECT_EQ(entryOf(Form::kSideBKey).get_text(), "Centro");
  ASSERT_TRUE(until([&] { return inMenu(tab->sideNamesMenu(), Form::hintKey(false)) != nullptr; }));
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
