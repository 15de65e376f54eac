#pragma once
// The teams tab of the dashboard settings: the selected side's pitch with its markings and the players placed on
// it, and beside it the side panel with the team's name and its players on the field and on the bench.

#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>

#include <memory>

#include "veltra/match_analysis/dashboard_settings/teams/teams_management_bloc.h"

namespace veltra::pitch {
class SoccerField;
}

namespace veltra::match_analysis {

// A name between bold tags, the name's own markup characters escaped.
std::string boldName(const std::string& name);

class TeamsTab : public Gtk::Box {
 public:
  static constexpr const char* kTeamNameKey = "ma_teams_team_name";
  static constexpr const char* kLayerKey = "ma_teams_field_layer";
  TeamsTab(std::shared_ptr<TeamsManagementBloc> bloc, bool portuguese);
  ~TeamsTab() override;
  int paintedTokens() const { return paintedTokens_; }
  int paintedMarkings() const { return paintedMarkings_; }

 private:
  void show(const TeamsManagementState& state);
  bool drawLayer(const Cairo::RefPtr<Cairo::Context>& cr);

  std::shared_ptr<TeamsManagementBloc> bloc_;
  bool pt_;
  platform::async::StreamSubscription subscription_;
  pitch::SoccerField* field_ = nullptr;
  Gtk::DrawingArea layer_;
  Gtk::Box panel_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Label teamName_;
  Gtk::Box players_{Gtk::ORIENTATION_VERTICAL, 4};
  int paintedTokens_ = 0;
  int paintedMarkings_ = 0;
};

}  // namespace veltra::match_analysis
