#include "veltra/match_analysis/project_management/team_toolbar_view.h"

#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/stylecontext.h>

#include "veltra/core/shared/widgets/icons.h"
#include "veltra/match_analysis/dashboard_settings/asset_image_widget.h"
#include "veltra/match_analysis/signal_handlers.h"

namespace veltra::match_analysis {

namespace {

void style(Gtk::Widget& w, const std::string& css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  w.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

Gtk::Button* compact(Gtk::Button* b) {
  b->set_focus_on_click(false);
  b->set_can_focus(false);
  return b;
}

}  // namespace

CutDashboardTeamToolbar::CutDashboardTeamToolbar(std::shared_ptr<MAProjectManagementBloc> bloc,
                                                 std::shared_ptr<VideoCutRecordingManager> manager)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8), bloc_(std::move(bloc)), manager_(std::move(manager)) {
  set_name("team_toolbar");
  std::weak_ptr<bool> alive = alive_;
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  teams_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 24);
  teams_->set_valign(Gtk::ALIGN_CENTER);
  scroll->add(*teams_);
  pack_start(*scroll, true, true);
  // The actions: the placement swap, and two that do nothing yet.
  auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  actions->set_valign(Gtk::ALIGN_CENTER);
  // Only beside teams: a project without any shows its one line instead.
  actions->set_no_show_all(true);
  actions_ = actions;
  swap_ = compact(Gtk::make_managed<Gtk::Button>());
  swap_->set_name("team_toolbar_swap");
  swap_->add(*Gtk::make_managed<core::IconLabel>(0xE8D4, 18));  // swap horizontal
  connectHandler(swap_->signal_clicked(), [this] { bloc_->send(ToggleTeamsPlacement{}); });
  actions->pack_start(*swap_, false, false);
  for (std::uint32_t glyph : {0xE5D5u, 0xE7FDu}) {  // refresh, person
    auto* b = compact(Gtk::make_managed<Gtk::Button>());
    b->add(*Gtk::make_managed<core::IconLabel>(glyph, 18));
    b->set_sensitive(false);
    actions->pack_start(*b, false, false);
  }
  for (auto* child : actions->get_children()) child->show_all();
  pack_end(*actions, false, false);
  managerListener_ = manager_->addListener([this, alive] {
    if (!alive.lock()) return;
    onIdleOnce([this, alive] {
      if (alive.lock()) rebuild();
    });
  });
  states_ = bloc_->stream().listen([this, alive](MAProjectManagementState s) {
    if (alive.lock()) onState(s);
  });
  onState(bloc_->state());
}

CutDashboardTeamToolbar::~CutDashboardTeamToolbar() {
  *alive_ = false;
  manager_->removeListener(managerListener_);
  states_.cancel().ignore();
}

Gtk::Button* CutDashboardTeamToolbar::teamButton(Tsid teamId) const {
  auto found = teamButtons_.find(teamId);
  return found == teamButtons_.end() ? nullptr : found->second;
}

Gtk::Button* CutDashboardTeamToolbar::playerButton(Tsid playerId) const {
  auto found = playerButtons_.find(playerId);
  return found == playerButtons_.end() ? nullptr : found->second;
}

void CutDashboardTeamToolbar::setAssets(std::shared_ptr<assets_manager::AssetsManagerServicePrivate> assets) {
  assets_ = std::move(assets);
  rebuild();
}

void CutDashboardTeamToolbar::onState(const MAProjectManagementState& state) {
  const auto& m = state.model;
  Shown now{m.homeTeam(), m.awayTeam(), m.project().teamsPlacement};
  if (shown_ && *shown_ == now) return;
  shown_ = std::move(now);
  std::weak_ptr<bool> alive = alive_;
  onIdleOnce([this, alive] {
    if (alive.lock()) rebuild();
  });
}

void CutDashboardTeamToolbar::rebuild() {
  if (!shown_) return;
  for (auto& [key, logo] : logos_) {
    if (auto* parent = logo->get_parent()) parent->remove(*logo);
  }
  for (auto* child : teams_->get_children()) delete child;
  for (auto it = logos_.begin(); it != logos_.end();) {
    auto hasLogo = [&](const OptionalTeam& team) {
      return team && team->team.id == it->first.first && team->team.logo &&
             team->team.logo->destinationArtifactCoordinateId == it->first.second;
    };
    it = hasLogo(shown_->home) || hasLogo(shown_->away) ? std::next(it) : logos_.erase(it);
  }
  teamButtons_.clear();
  playerButtons_.clear();
  const auto& t = bloc_->texts()->workspaceScreen();
  swap_->set_sensitive(shown_->home || shown_->away);
  actions_->set_visible(shown_->home || shown_->away);
  if (!shown_->home && !shown_->away) {
    auto* none = Gtk::make_managed<Gtk::Label>(t.noTeamsDefined);
    none->set_name("team_toolbar_no_teams");
    none->set_size_request(-1, 40);
    teams_->pack_start(*none, true, true);
    sides_ = {};
    teams_->show_all();
    return;
  }
  bool homeLeft = shown_->placement != persistence::TeamsPlacement::awayHome;
  const OptionalTeam& left = homeLeft ? shown_->home : shown_->away;
  const OptionalTeam& right = homeLeft ? shown_->away : shown_->home;
  // No choice while a cut is recorded.
  bool enabled = !manager_->isRecording();
  auto* leftPlace = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  auto* rightPlace = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  if (left) leftPlace->pack_start(*teamToolbar(*left, false, enabled), false, false);
  if (right) rightPlace->pack_start(*teamToolbar(*right, true, enabled), false, false);
  teams_->pack_start(*leftPlace, false, false);
  teams_->pack_start(*rightPlace, false, false);
  sides_ = {left ? std::optional<Tsid>(left->team.id) : std::nullopt,
            right ? std::optional<Tsid>(right->team.id) : std::nullopt};
  teams_->show_all();
}

Gtk::Widget* CutDashboardTeamToolbar::teamToolbar(const ProjectManagementTeamData& team, bool mirrored,
                                                  bool enabled) {
  const auto& t = bloc_->texts()->workspaceScreen();
  auto selectedTeam = manager_->selectedTeamId();
  auto selectedPlayer = manager_->selectedPlayerId();
  Tsid teamId = team.team.id;
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  box->set_name(mirrored ? "team_toolbar_right" : "team_toolbar_left");
  style(*box, "box { background-color: alpha(@theme_fg_color, 0.05); border-radius: 8px; padding: 4px 8px; }");
  auto* button = compact(Gtk::make_managed<Gtk::Button>());
  // The team's logo while it has one, else its name.
  if (team.team.logo && assets_) {
    const Tsid coordinate = team.team.logo->destinationArtifactCoordinateId;
    auto& logo = logos_[{teamId, coordinate}];
    if (!logo) {
      logo = std::make_unique<AssetImageWidget>(coordinate, assets_, core::Locale(bloc_->texts()->localeName()), 24,
                                                24, assets_manager::PictureFit::contain);
      logo->set_name(kTeamLogoKey);
      logo->set_halign(Gtk::ALIGN_CENTER);
      logo->set_valign(Gtk::ALIGN_CENTER);
    }
    button->add(*logo);
    button->set_tooltip_text(team.team.name);
  } else {
    button->set_label(team.team.name);
  }
  bool selected = selectedTeam && *selectedTeam == teamId;
  button->set_name(selected ? "team_button_selected" : "team_button");
  // The left team's button is tonal, the right one's outlined; a chosen one is filled or ringed in the primary.
  std::string look = mirrored ? (selected ? "border: 2px solid #2364AA;" : "border: 1px solid #74777F;")
                              : (selected ? "background: #D6E3FF; border: none;" : "border: 1px solid #74777F;");
  style(*button, "button { " + look + " }");
  button->set_sensitive(enabled);
  connectHandler(button->signal_clicked(), [this, teamId] { pressTeam(*manager_, teamId); });
  teamButtons_[teamId] = button;

  auto* zones = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  auto sectors = team.fieldPlayersBySectors();
  if (sectors.empty()) {
    zones->pack_start(*Gtk::make_managed<Gtk::Label>(t.noPlayersOnField), false, false);
  } else {
    zones->set_size_request(-1, 40);
    for (std::size_t z = 0; z < sectors.size(); ++z) {
      if (z > 0) {
        auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_VERTICAL);
        divider->set_margin_start(20);
        divider->set_margin_end(20);
        zones->pack_start(*divider, false, false);
      }
      auto* zone = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
      zone->set_name("team_zone");
      for (const auto& p : sectors[z].players) {
        Tsid playerId = p.player.id;
        bool chosen = selectedPlayer && *selectedPlayer == playerId;
        auto* b = compact(Gtk::make_managed<Gtk::Button>(std::to_string(p.player.jerseyNumber)));
        b->set_name(chosen ? "team_player_selected" : "team_player");
        b->set_size_request(24, 24);
        b->set_valign(Gtk::ALIGN_CENTER);
        style(*b, std::string("button { min-width: 24px; min-height: 24px; padding: 0; border-radius: 12px; color: "
                              "white; font-size: smaller; background: ") +
                      (chosen ? "#2364AA" : "#44474F") + "; }");
        // The number in white on the round fill (a provider on the button does not reach its label).
        if (auto* number = dynamic_cast<Gtk::Label*>(b->get_child())) number->override_color(Gdk::RGBA("#FFFFFF"));
        b->set_sensitive(enabled);
        connectHandler(b->signal_clicked(), [this, teamId, playerId] { pressPlayer(*manager_, teamId, playerId); });
        playerButtons_[playerId] = b;
        zone->pack_start(*b, false, false);
      }
      zones->pack_start(*zone, false, false);
    }
  }
  if (mirrored) {
    box->pack_start(*zones, false, false);
    box->pack_start(*button, false, false);
  } else {
    box->pack_start(*button, false, false);
    box->pack_start(*zones, false, false);
  }
  return box;
}

}  // namespace veltra::match_analysis
