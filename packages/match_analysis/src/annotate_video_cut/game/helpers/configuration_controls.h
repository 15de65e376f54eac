#pragma once
// The controls of one configuration group side by side: sliders, switches, colour rows and option buttons.

#include <gtkmm/box.h>

#include <memory>

#include "annotate_video_cut/game/helpers/annotations_configurations.h"

namespace veltra::match_analysis::game {

struct PlayerAssignmentHost;

class ConfigurationsPanel : public Gtk::Box {
 public:
  // `players` serves a player identifier's choice of player; without it that choice lists nothing.
  ConfigurationsPanel(std::unique_ptr<ConfigurationsAgregator> group,
                      std::shared_ptr<const MatchAnalysisLocalizations> texts,
                      std::shared_ptr<PlayerAssignmentHost> players = nullptr);
  // Builds every control again from the group (each reads its value and enabled state anew).
  void rebuild();
  const Configurations& configurations() const { return configurations_; }

  // The colours the colour rows offer.
  static const std::vector<std::uint32_t>& palette();

 private:
  Gtk::Widget* build(ConcreteConfiguration& c);
  void requestRebuild();
  std::unique_ptr<ConfigurationsAgregator> group_;
  std::shared_ptr<const MatchAnalysisLocalizations> texts_;
  std::shared_ptr<PlayerAssignmentHost> players_;
  Configurations configurations_;
  bool rebuildQueued_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

 public:
  ~ConfigurationsPanel() override { *alive_ = false; }
};

}  // namespace veltra::match_analysis::game
