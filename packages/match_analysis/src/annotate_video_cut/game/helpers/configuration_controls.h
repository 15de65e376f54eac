#pragma once
// The controls of one configuration group side by side: sliders, switches, colour rows and option buttons.

#include <gtkmm/box.h>
#include <gtkmm/popover.h>

#include <memory>
#include <optional>
#include <vector>

#include "annotate_video_cut/game/helpers/annotations_configurations.h"

namespace veltra::match_analysis::game {

struct PlayerAssignmentHost;

// A colour control: the current colour, seven recent colours, transparent, and a picker with Cancel and
// "Select color". The recent colours start from the constant list each time the row is built anew.
class ColourRow : public Gtk::Box {
 public:
  ColourRow(ColorConfiguration& configuration, bool portuguese);
  ~ColourRow() override;
  const std::vector<std::uint32_t>& recentColours() const { return recent_; }
  // What a chosen colour becomes on the current one.
  static std::uint32_t applied(std::uint32_t current, std::uint32_t chosen);
  // The colour being replaced goes to the front of the recent ones (the count stays), unless it is already there or
  // fully transparent.
  static void remember(std::vector<std::uint32_t>& recent, std::uint32_t old);
  void setColour(std::uint32_t colour);
  Gtk::Popover* picker() const { return picker_; }

 private:
  void build();
  void openPicker(Gtk::Widget& anchor);
  ColorConfiguration& configuration_;
  bool pt_;
  std::vector<std::uint32_t> recent_;
  std::optional<std::uint32_t> picked_;
  void forgetPicker();
  // The toolkit's: it goes with the picker button, and this pointer is cleared then.
  Gtk::Popover* picker_ = nullptr;
  gulong pickerGone_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class ConfigurationsPanel : public Gtk::Box {
 public:
  // `players` serves a player identifier's choice of player; without it that choice lists nothing.
  ConfigurationsPanel(std::unique_ptr<ConfigurationsAgregator> group,
                      std::shared_ptr<const MatchAnalysisLocalizations> texts,
                      std::shared_ptr<PlayerAssignmentHost> players = nullptr);
  // Builds every control again from the group (each reads its value and enabled state anew).
  void rebuild();
  const Configurations& configurations() const { return configurations_; }

  // The recent colours a colour row starts from.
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
