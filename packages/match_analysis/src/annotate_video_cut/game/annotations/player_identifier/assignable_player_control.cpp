#include "annotate_video_cut/game/annotations/player_identifier/assignable_player_control.h"

#include <glibmm/main.h>
#include <gtkmm/separator.h>

#include "veltra/core/shared/widgets/icons.h"
#include "veltra/match_analysis/localizations.h"
#include "veltra/match_analysis/signal_handlers.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::match_analysis::game {

namespace {

constexpr int kLabelChars = 14;
constexpr double kHintOpacity = 0.55;
constexpr std::uint32_t kDropDownArrow = 0xE5C5;

// Stores the choice; when storing fails the label has gone back and the editor tells the user, so the control only
// shows again what the identifier holds.
platform::async::Future<void> assignAndShow(std::shared_ptr<ID> id, ID::AssignedPlayer player, ID::AssignPlayer assign,
                                            std::shared_ptr<const MatchAnalysisLocalizations> texts,
                                            std::function<void()> show) {
  auto pending = ID::onPlayerChange(id, player, std::move(assign), texts.get());
  try {
    co_await pending;
  } catch (const std::exception& e) {
    platform::logging::Logger("AssignablePlayerConfiguration").warning("Unable to assign player", e.what());
  }
  show();
}

}  // namespace

PlayerChoiceDropDown::PlayerChoiceDropDown(std::string hint) : hint_(std::move(hint)) {
  label_.set_ellipsize(Pango::ELLIPSIZE_END);
  label_.set_max_width_chars(kLabelChars);
  label_.set_width_chars(kLabelChars);
  label_.set_xalign(0);
  auto* face = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  face->pack_start(label_, true, true);
  face->pack_start(*Gtk::make_managed<core::IconLabel>(kDropDownArrow, 18), false, false);
  add(*face);
  list_.set_border_width(4);
  popover_.add(list_);
  popover_.set_relative_to(*this);
  set_popover(popover_);
  setEntries({}, std::nullopt, nullptr);
}

void PlayerChoiceDropDown::setEntries(const std::vector<std::string>& labels, std::optional<std::size_t> selected,
                                      std::function<void(std::size_t)> onChoose) {
  for (auto* child : list_.get_children()) {
    list_.remove(*child);
    delete child;
  }
  entries_.clear();
  onChoose_ = std::move(onChoose);
  selected_ = selected && *selected < labels.size() ? selected : std::nullopt;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    auto* b = new Gtk::Button();
    b->set_relief(Gtk::RELIEF_NONE);
    auto* l = Gtk::make_managed<Gtk::Label>(labels[i]);
    l->set_ellipsize(Pango::ELLIPSIZE_END);
    l->set_max_width_chars(kLabelChars);
    l->set_xalign(0);
    b->add(*l);
    connectHandler(b->signal_clicked(), [this, i] {
      popover_.popdown();
      // The handler may replace these entries: not from inside the clicked one's handler.
      if (auto f = onChoose_) onIdleOnce([f, i] { f(i); });
    });
    list_.pack_start(*b, false, false);
    entries_.push_back(b);
  }
  list_.show_all();
  label_.set_text(selected_ ? labels[*selected_] : hint_);
  label_.set_opacity(selected_ ? 1 : kHintOpacity);
}

AssignablePlayerControl::AssignablePlayerControl(const AssignablePlayerConfiguration& configuration,
                                                 std::shared_ptr<PlayerAssignmentHost> host,
                                                 std::shared_ptr<const MatchAnalysisLocalizations> texts)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8),
      host_(std::move(host)),
      texts_(std::move(texts)),
      teams_(texts_->annotationShapes().team),
      players_(texts_->player()),
      selection_(std::make_shared<AnnotationPlayerSelectionBloc>()) {
  auto id = configuration.annotation();
  if (id) annotation_ = id->weak_from_this();
  teams_.set_name("team");
  players_.set_name("player");
  pack_start(teams_, false, false);
  pack_start(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_VERTICAL), false, false);
  pack_start(players_, false, false);

  // The team records are read once here; the list of teams follows the workspace.
  PlayerAssignmentHost::Teams teams;
  if (host_ && host_->teams) teams = host_->teams();
  selection_->add(LoadTeamsData(AssignablePlayerConfiguration::toAnnotationTeamData(teams.first),
                                AssignablePlayerConfiguration::toAnnotationTeamData(teams.second),
                                id ? id->playerId : std::nullopt));
  auto alive = alive_;
  states_ = selection_->stream().listen([this, alive](const AnnotationPlayerSelectionState&) {
    if (*alive) refresh();
  });
  if (host_ && host_->watchTeams) {
    teamsWatch_ = host_->watchTeams([this, alive] {
      if (*alive) refresh();
    });
  }
  refresh();
}

AssignablePlayerControl::~AssignablePlayerControl() {
  *alive_ = false;
  states_.cancel().ignore();
  teamsWatch_.reset();
  selection_->close().ignore();
}

void AssignablePlayerControl::refresh() {
  auto& model = selection_->state().model;
  // The teams offered: home then away, each while the workspace has it.
  PlayerAssignmentHost::Teams live;
  if (host_ && host_->teams) live = host_->teams();
  std::vector<MATeamDto> offered;
  for (auto* record : {&live.first, &live.second}) {
    if (*record) offered.push_back((*record)->team);
  }
  std::vector<std::string> teamLabels;
  std::optional<std::size_t> chosenTeam;
  for (std::size_t i = 0; i < offered.size(); ++i) {
    teamLabels.push_back(offered[i].name);
    if (model.selectedTeam && model.selectedTeam->id == offered[i].id) chosenTeam = i;
  }
  auto selection = selection_;
  teams_.setEntries(teamLabels, chosenTeam, [selection, offered](std::size_t i) {
    if (!selection->isClosed()) selection->add(SelectTeam(offered[i]));
  });

  auto players = model.selectedTeamPlayers();
  auto id = std::dynamic_pointer_cast<ID>(annotation_.lock());
  std::vector<std::string> playerLabels;
  std::optional<std::size_t> chosenPlayer;
  for (std::size_t i = 0; i < players.size(); ++i) {
    playerLabels.push_back(players[i].name);
    if (!chosenPlayer && id && id->playerId == players[i].id) chosenPlayer = i;
  }
  // Without a team the player list takes no choice.
  bool open = model.selectedTeam.has_value();
  if (!open) playerLabels.clear();
  auto alive = alive_;
  players_.setEntries(playerLabels, open ? chosenPlayer : std::nullopt, [this, alive, players](std::size_t i) {
    if (*alive) choosePlayer(players[i]);
  });
  players_.set_sensitive(open);
}

void AssignablePlayerControl::choosePlayer(const MAPlayerDto& player) {
  auto id = std::dynamic_pointer_cast<ID>(annotation_.lock());
  if (!id || !host_ || !host_->assign) return;
  auto alive = alive_;
  assignAndShow(id, ID::AssignedPlayer{player.id, player.name, player.jerseyNumber}, host_->assign, texts_,
                [this, alive] {
                  if (*alive) refresh();
                })
      .ignore();
  refresh();  // the label and the list show the choice at once
}

}  // namespace veltra::match_analysis::game
