#pragma once
// The cut dashboard's teams: the project's two teams as they stand for the teams placement, each a team button
// and its field players' jersey numbers grouped in the zones between its vertical markings. A press chooses the
// team or player of the next cut in the recording manager; nothing can be pressed while a cut is recorded. The
// actions at the end swap the placement.

#include <gtkmm/box.h>

#include <map>
#include <memory>
#include <optional>

#include "veltra/match_analysis/project_management/ma_project_management_bloc.h"
#include "veltra/match_analysis/project_management/video_cut_recording.h"

namespace Gtk {
class Button;
}

namespace veltra::assets_manager {
class AssetsManagerServicePrivate;
}

namespace veltra::match_analysis {

class CutDashboardTeamToolbar : public Gtk::Box {
 public:
  CutDashboardTeamToolbar(std::shared_ptr<MAProjectManagementBloc> bloc,
                          std::shared_ptr<VideoCutRecordingManager> manager);
  ~CutDashboardTeamToolbar() override;

  // The buttons now on screen, for tests: a team's, a player's, the placement swap.
  Gtk::Button* teamButton(Tsid teamId) const;
  Gtk::Button* playerButton(Tsid playerId) const;
  Gtk::Button* swapButton() const { return swap_; }
  // The asset library that shows the teams' logos on their buttons; without it the buttons show the names.
  void setAssets(std::shared_ptr<assets_manager::AssetsManagerServicePrivate> assets);
  static constexpr const char* kTeamLogoKey = "team_button_logo";
  // The teams from left to right as shown (none for an empty place).
  std::pair<std::optional<Tsid>, std::optional<Tsid>> sides() const { return sides_; }

 private:
  struct Shown {
    OptionalTeam home, away;
    persistence::TeamsPlacement placement{};
    bool operator==(const Shown&) const = default;
  };
  void onState(const MAProjectManagementState& state);
  void rebuild();
  Gtk::Widget* teamToolbar(const ProjectManagementTeamData& team, bool mirrored, bool enabled);

  std::shared_ptr<MAProjectManagementBloc> bloc_;
  std::shared_ptr<VideoCutRecordingManager> manager_;
  std::shared_ptr<assets_manager::AssetsManagerServicePrivate> assets_;
  // The logos by team and logo, kept across rebuilds (every press rebuilds), so that none is loaded again.
  std::map<std::pair<Tsid, Tsid>, std::unique_ptr<Gtk::Widget>> logos_;
  std::optional<Shown> shown_;
  Gtk::Box* teams_ = nullptr;
  Gtk::Button* swap_ = nullptr;
  Gtk::Box* actions_ = nullptr;
  std::map<Tsid, Gtk::Button*> teamButtons_;
  std::map<Tsid, Gtk::Button*> playerButtons_;
  std::pair<std::optional<Tsid>, std::optional<Tsid>> sides_;
  std::uint64_t managerListener_ = 0;
  platform::async::StreamSubscription states_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::match_analysis
