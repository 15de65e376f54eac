// A player identifier's choice of player on screen: the team list opens on the assigned player's team, another team
// empties the player shown until one is chosen, a choice names the label and is stored (or rolled back when
// storing fails), the teams follow the workspace, and without teams nothing can be chosen. The two pictures of the
// kinds' toolbar buttons draw in the tint they are given.

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <cstring>
#include <stdexcept>

#include "ui_waits.h"
#include "annotate_video_cut/game/annotations/field_of_view/field_of_view.h"
#include "annotate_video_cut/game/annotations/player_identifier/assignable_player_control.h"
#include "annotate_video_cut/game/helpers/configuration_controls.h"
#include "veltra/core/shared/l10n/localization.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/platform/async/async.h"
#include "veltra/platform/ui/svg.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::match_analysis::game {
namespace {

namespace uit = match_analysis::testing::ui;

ProjectManagementTeamData teamRecord(std::int64_t id, std::string name,
                                     std::vector<std::pair<std::int64_t, std::string>> players) {
  MATeamDto team;
  team.id = Tsid(id);
  team.name = std::move(name);
  std::vector<MAPlayerDto> squad;
  for (auto& [pid, pname] : players) {
    MAPlayerDto p;
    p.id = Tsid(pid);
    p.name = pname;
    p.jerseyNumber = pid % 100;
    p.teamId = Tsid(id);
    squad.push_back(p);
  }
  return ProjectManagementTeamData::fromLists(team, squad, {}, {}, {});
}

template <class W>
W* firstWidget(Gtk::Widget& root) {
  if (auto* w = dynamic_cast<W*>(&root)) return w;
  if (auto* c = dynamic_cast<Gtk::Container*>(&root)) {
    for (auto* child : c->get_children()) {
      if (auto* w = firstWidget<W>(*child)) return w;
    }
  }
  return nullptr;
}

struct PlayerChoiceTest : ::testing::Test {
  PlayerChoiceTest() {
    uit::initToolkit();
    loop.attach();
  }
  ~PlayerChoiceTest() override { loop.detach(); }

  // Opens the drop-down and clicks the entry with the given text.
  void choose(Gtk::Window& window, PlayerChoiceDropDown& list, const std::string& entry) {
    auto turn = [this] { return loop.runOnce(); };
    uit::waitUntilStill(list, window, turn);
    uit::click(list);
    ASSERT_TRUE(uit::iterateUntil([&] { return list.get_popover() && list.get_popover()->get_mapped(); }, 20000));
    Gtk::Button* hit = nullptr;
    for (auto* b : list.entries()) {
      if (uit::showsText(*b, entry)) hit = b;
    }
    ASSERT_NE(hit, nullptr) << entry;
    // The list slides open: pressed once it stands still.
    uit::waitUntilStill(*hit, window, turn);
    uit::click(*hit);
    ASSERT_TRUE(uit::iterateUntil([&] { return !list.get_popover()->get_visible(); }, 20000));
    uit::drain();
  }

  platform::async::Loop loop;
  platform::async::Loop::Scope scope{loop};
  std::shared_ptr<const MatchAnalysisLocalizations> en = lookupMatchAnalysisLocalizations(core::Locale("en", "GB"));
  PlayerAssignmentHost::Teams teams{teamRecord(1, "Home", {{101, "Ana"}, {102, "Bia"}}),
                                    teamRecord(2, "Away", {{201, "Caio"}})};
  std::function<void()> teamsChanged;
  std::vector<ID::AssignPlayerToAnnotation> stored;
  bool storingFails = false;

  std::shared_ptr<PlayerAssignmentHost> host() {
    auto h = std::make_shared<PlayerAssignmentHost>();
    h->teams = [this] { return teams; };
    h->watchTeams = [this](std::function<void()> f) -> std::shared_ptr<void> {
      teamsChanged = std::move(f);
      return std::make_shared<int>(0);
    };
    h->assign = [this](ID::AssignPlayerToAnnotation request) {
      stored.push_back(request);
      if (storingFails) {
        return platform::async::Future<void>::error(std::make_exception_ptr(std::runtime_error("disk full")));
      }
      return platform::async::Future<void>::value();
    };
    return h;
  }
};

TEST_F(PlayerChoiceTest, TheTeamAndPlayerListsChooseStoreAndFollowTheWorkspace) {
  auto id = ID::init("id", Tsid(7), 0, 10, 1, en.get());
  id->playerId = Tsid(201);  // an away player
  Gtk::Window window;
  window.set_default_size(700, 160);
  auto groups = configurationsOf(*id);
  ASSERT_FALSE(groups.empty());
  ConfigurationsPanel panel(std::move(groups[0]), en, host());
  window.add(panel);
  window.show_all();
  ASSERT_TRUE(uit::iterateUntil([&] { return panel.get_allocated_width() > 1; }, 20000));
  auto* control = firstWidget<AssignablePlayerControl>(panel);
  ASSERT_NE(control, nullptr);
  ASSERT_TRUE(uit::iterateUntil([&] { return control->teams().shown() == "Away"; }, 20000));
  EXPECT_EQ(control->players().shown(), "Caio");
  EXPECT_TRUE(control->players().get_sensitive());
  EXPECT_EQ(control->teams().entries().size(), 2u);

  // The other team: no player shown until one is chosen.
  choose(window, control->teams(), "Home");
  ASSERT_TRUE(uit::iterateUntil([&] { return control->players().entries().size() == 2; }, 20000))
      << control->teams().shown() << " " << control->players().entries().size() << " "
      << control->selection().state().model.selectedTeam.has_value();
  EXPECT_EQ(control->teams().shown(), "Home");
  EXPECT_TRUE(control->players().showsHint());
  EXPECT_EQ(control->players().shown(), "Player");
  EXPECT_EQ(id->playerId, Tsid(201));  // nothing chosen yet, nothing changed

  // A player: the label names him and the editor is asked to store him with the refreshed metadata.
  choose(window, control->players(), "Bia");
  ASSERT_TRUE(uit::iterateUntil([&] { return stored.size() == 1; }, 20000));
  EXPECT_EQ(stored[0].annotationId, Tsid(7));
  EXPECT_EQ(stored[0].playerId, Tsid(102));
  EXPECT_EQ(stored[0].metadata["player_name"], "Bia");
  EXPECT_EQ(stored[0].metadata["player_number"], 2);
  EXPECT_EQ(id->playerName(), "Bia");
  ASSERT_TRUE(uit::iterateUntil([&] { return control->players().shown() == "Bia"; }, 20000));
  EXPECT_FALSE(control->players().showsHint());
  EXPECT_TRUE(control->players().get_sensitive());
  EXPECT_EQ(firstWidget<Gtk::Label>(control->players())->get_opacity(), 1);
  uit::activate(window);
  window.queue_draw();
  uit::drain();
  const char* png = "player_choice.png";
  ASSERT_TRUE(uit::snapshot(window, png));

  // Storing fails: the label and the list go back to the player stored.
  storingFails = true;
  choose(window, control->players(), "Ana");
  ASSERT_TRUE(uit::iterateUntil([&] { return stored.size() == 2 && control->players().shown() == "Bia"; }, 20000));
  EXPECT_EQ(stored[1].playerId, Tsid(101));
  EXPECT_EQ(id->playerId, Tsid(102));
  EXPECT_EQ(id->playerName(), "Bia");

  // The workspace drops its away team and renames the home team: the team list follows; a name too long for the
  // button is cut with an ellipsis.
  teams.second.reset();
  teams.first->team.name = "Associação Desportiva da Cidade Velha e Arredores";
  ASSERT_TRUE(teamsChanged);
  teamsChanged();
  ASSERT_TRUE(uit::iterateUntil([&] { return control->teams().entries().size() == 1; }, 20000));
  EXPECT_EQ(control->teams().shown(), teams.first->team.name);
  uit::drain();
  auto* shownLabel = firstWidget<Gtk::Label>(control->teams());
  ASSERT_NE(shownLabel, nullptr);
  EXPECT_TRUE(shownLabel->get_layout()->is_ellipsized());
}

TEST_F(PlayerChoiceTest, WithoutTeamsBothListsAreEmptyAndThePlayerListIsDisabled) {
  struct Case {
    const char* what;
    PlayerAssignmentHost::Teams teams;
    std::optional<Tsid> assigned;
    std::size_t teamEntries;
  } cases[] = {
      {"no teams", {}, Tsid(101), 0},
      {"a player of neither team", teams, Tsid(999), 2},
      {"nobody assigned", teams, std::nullopt, 2},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(k.what);
    teams = k.teams;
    auto id = ID::init("id", Tsid(8), 0, 10, 1, en.get());
    id->playerId = k.assigned;
    Gtk::Window window;
    auto groups = configurationsOf(*id);
    ConfigurationsPanel panel(std::move(groups[0]), en, host());
    window.add(panel);
    window.show_all();
    ASSERT_TRUE(uit::iterateUntil([&] { return panel.get_allocated_width() > 1; }, 20000));
    auto* control = firstWidget<AssignablePlayerControl>(panel);
    ASSERT_NE(control, nullptr);
    uit::drain();
    EXPECT_EQ(control->teams().entries().size(), k.teamEntries);
    EXPECT_TRUE(control->teams().showsHint());
    EXPECT_EQ(control->teams().shown(), "Team");
    EXPECT_FALSE(control->players().get_sensitive());
    EXPECT_TRUE(control->players().entries().empty());
    EXPECT_EQ(id->playerId, k.assigned);  // the assignment itself stays
  }
}

TEST(KindIconsTest, ThePlayerIdentifierAndFieldOfViewPicturesDrawInTheirTint) {
  core::setAssetsRoot(std::string(VELTRA_SOURCE_DIR) + "/assets");
  auto id = ID::init("id", Tsid(1), 0, 1, 1);
  auto cone = FieldOfView::init("f", Tsid(2), 0, 1, 1);
  for (auto* kind : std::initializer_list<GameAnnotation*>{id.get(), cone.get()}) {
    auto groups = configurationsOf(*kind);
    ASSERT_FALSE(groups.empty());
    std::string asset = groups[0]->iconAsset();
    SCOPED_TRACE(asset);
    ASSERT_FALSE(asset.empty());
    auto picture = platform::ui::SvgPicture::fromFile(core::assetFile(asset));
    EXPECT_EQ(picture.width(), 24);
    constexpr int kSide = 96;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
    cairo_t* cr = cairo_create(s);
    picture.draw(cr, 0, 0, kSide, kSide, platform::ui::Argb{0xFF2196F3});
    cairo_surface_flush(s);
    int inked = 0, offTint = 0;
    auto* data = cairo_image_surface_get_data(s);
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        std::uint32_t v;
        std::memcpy(&v, data + y * cairo_image_surface_get_stride(s) + x * 4, 4);
        std::uint32_t a = v >> 24;
        if (a < 255) continue;  // edges blend with the background
        ++inked;
        offTint += (v & 0xFFFFFF) != 0x2196F3;
      }
    }
    EXPECT_GT(inked, kSide * kSide / 10);  // a picture, not a speck
    EXPECT_EQ(offTint, 0);           // every opaque pixel in the tint
    cairo_surface_write_to_png(s, (asset.substr(asset.rfind('/') + 1) + ".png").c_str());
    cairo_destroy(cr);
    cairo_surface_destroy(s);
  }
}

}  // namespace
}  // namespace veltra::match_analysis::game
