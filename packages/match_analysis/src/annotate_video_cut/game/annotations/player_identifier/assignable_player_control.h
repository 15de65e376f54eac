#pragma once
// The player choice on screen: a drop-down of the project's teams, a divider and a drop-down of the chosen team's
// players (disabled until a team is chosen). Choosing a player names the label and asks the editor to store it.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "annotate_video_cut/game/annotations/player_identifier/assignable_player_configuration.h"
#include "veltra/platform/async/stream.h"

namespace veltra::match_analysis::game {

// A button showing the chosen entry (or its hint, dimmed) that opens the list of entries; labels are cut with an
// ellipsis.
class PlayerChoiceDropDown : public Gtk::MenuButton {
 public:
  explicit PlayerChoiceDropDown(std::string hint);
  void setEntries(const std::vector<std::string>& labels, std::optional<std::size_t> selected,
                  std::function<void(std::size_t)> onChoose);
  std::string shown() const { return label_.get_text(); }
  bool showsHint() const { return !selected_; }
  // The entries' buttons, in the popover.
  const std::vector<Gtk::Button*>& entries() const { return entries_; }

 private:
  std::string hint_;
  Gtk::Label label_;
  Gtk::Popover popover_;
  Gtk::Box list_{Gtk::ORIENTATION_VERTICAL, 0};
  std::vector<Gtk::Button*> entries_;
  std::optional<std::size_t> selected_;
  std::function<void(std::size_t)> onChoose_;
};

class AssignablePlayerControl : public Gtk::Box {
 public:
  AssignablePlayerControl(const AssignablePlayerConfiguration& configuration,
                          std::shared_ptr<PlayerAssignmentHost> host,
                          std::shared_ptr<const MatchAnalysisLocalizations> texts);
  ~AssignablePlayerControl() override;

  PlayerChoiceDropDown& teams() { return teams_; }
  PlayerChoiceDropDown& players() { return players_; }
  const AnnotationPlayerSelectionBloc& selection() const { return *selection_; }

 private:
  void refresh();
  void choosePlayer(const MAPlayerDto& player);

  std::weak_ptr<platform::scene::Component> annotation_;
  std::shared_ptr<PlayerAssignmentHost> host_;
  std::shared_ptr<const MatchAnalysisLocalizations> texts_;
  PlayerChoiceDropDown teams_, players_;
  std::shared_ptr<AnnotationPlayerSelectionBloc> selection_;
  platform::async::StreamSubscription states_;
  std::shared_ptr<void> teamsWatch_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::match_analysis::game
